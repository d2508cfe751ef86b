// Screen capture and BMP writing for the GUI driver.
#include "tests/gui/driver/Screenshot.h"

#include <cstring>

// Keeps one copy of the screen in memory and answers pixel questions from it or writes it to disk.
// A capture fills pixels_, width_ and height_ together, and the other methods read only that copy,
// so they show the screen as it was then. A failed capture leaves the earlier picture in place.
bool Screenshot::capture() {
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (memory && dib && bits) {
        HGDIOBJ old = SelectObject(memory, dib);
        ok = BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY) != 0;
        // GDI may batch drawing, so it is flushed before the bitmap's memory is read directly.
        GdiFlush();
        if (ok) {
            width_ = w;
            height_ = h;
            pixels_.assign(static_cast<const uint32_t*>(bits),
                           static_cast<const uint32_t*>(bits) + static_cast<size_t>(w) * h);
        }
        SelectObject(memory, old);
    }
    if (dib) DeleteObject(dib);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

COLORREF Screenshot::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFF;
    const uint32_t p = pixels_[static_cast<size_t>(y) * width_ + x];
    // Swaps red and blue: a stored 0x00FF8000 is returned as 0x000080FF.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

double Screenshot::coverage(const RECT& area, COLORREF colour) const {
    long total = 0, same = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            // Positions outside the picture count towards the total but do not match an ordinary
            // colour, so a rectangle half off the screen reaches at most 0.5. An empty rectangle
            // gives 0.
            ++total;
            if (pixel(x, y) == colour) ++same;
        }
    return total ? static_cast<double>(same) / total : 0.0;
}

bool Screenshot::saveBmp(const WCHAR* path) const {
    if (pixels_.empty()) return false;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const DWORD rowBytes = (static_cast<DWORD>(width_) * 3 + 3) & ~3u;
    const DWORD imageBytes = rowBytes * height_;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + imageBytes;
    info.biSize = sizeof(info);
    info.biWidth = width_;
    info.biHeight = height_;  // bottom-up: the form every viewer reads
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = imageBytes;

    // Zero-filled, so the padding bytes at the row ends need no writing.
    std::vector<uint8_t> out(file.bfSize);
    std::memcpy(out.data(), &file, sizeof(file));
    std::memcpy(out.data() + sizeof(file), &info, sizeof(info));
    for (int y = 0; y < height_; ++y) {
        // The stored rows run from the top and the file's from the bottom, so row 0 goes to the
        // end of the file.
        uint8_t* row =
            out.data() + file.bfOffBits + static_cast<size_t>(height_ - 1 - y) * rowBytes;
        for (int x = 0; x < width_; ++x) {
            const uint32_t p = pixels_[static_cast<size_t>(y) * width_ + x];
            row[x * 3 + 0] = p & 0xFF;
            row[x * 3 + 1] = (p >> 8) & 0xFF;
            row[x * 3 + 2] = (p >> 16) & 0xFF;
        }
    }
    HANDLE h =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    CloseHandle(h);
    // A short write counts as a failure too, though the partial file stays on disk.
    return ok && written == out.size();
}
