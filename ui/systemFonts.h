// Fonts the system's settings name, created for a window that keeps them.
#pragma once
#include <windows.h>

// The caption font of SPI_GETNONCLIENTMETRICS; null when it cannot be had.
// The caller deletes it.
HFONT createCaptionFont();
