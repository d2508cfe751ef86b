// The system's caption font.
#include "ui/systemFonts.h"

// Reads the non-client metrics, whose cbSize must be set first, and creates their caption font.
HFONT createCaptionFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
    return CreateFontIndirectW(&metrics.lfCaptionFont);
}
