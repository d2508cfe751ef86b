// DPI scaling of lengths given in 96-DPI units. The screen DPI is read once
// at start-up (readScreenDpi); later DPI changes are not followed.
#pragma once

// GetDeviceCaps(LOGPIXELSX/LOGPIXELSY) of the screen; both stay 96 when the
// screen DC cannot be had.
void readScreenDpi();
// Whether readScreenDpi got the screen DC.
bool screenDpiMeasured();
int screenDpiX();
int screenDpiY();

// MulDiv(n, DPI, 96) for the horizontal and the vertical DPI.
int scaleX(int n);
int scaleY(int n);
