// Screenshot: the whole screen copied with GDI (BitBlt of the screen DC into
// a 32-bit DIB) for pixel checks, and written as a BMP file a person can
// open (scripts convert it to PNG with ImageMagick where wanted).
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

class Screenshot {
public:
    // Captures the screen now. False when GDI fails.
    bool capture();

    int width() const { return width_; }
    int height() const { return height_; }
    // The pixel at screen coordinates as a COLORREF (0x00BBGGRR); 0xFFFFFFFF
    // outside the picture.
    COLORREF pixel(int x, int y) const;
    // Share of the pixels in a screen rectangle that equal colour, 0..1.
    double coverage(const RECT& area, COLORREF colour) const;

    // 24-bit bottom-up BMP at a Windows path.
    bool saveBmp(const WCHAR* path) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;  // top-down rows, 0x00RRGGBB as GDI stores them
};
