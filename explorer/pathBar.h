// pathBar: the breadcrumb across the top of an explorer ("MyPathBar"). Its
// first segment is the host, the others are the folders of the current
// remote path; clicking a segment asks the owner to list that folder. The
// path is kept as the 8-bit parts the server sent, so a name that does not
// survive a round trip through UTF-16 still leads to the right folder; the
// wide texts are only drawn.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/window.h"

class pathBar : public window {
public:
    ~pathBar() override;
    // Remembers the height (scaleX(23)), then creates the window.
    void create(HINSTANCE instance, HWND parent) override;
    // Given left, top and width; the bar keeps its own height.
    void moveTo(const RECT& r) override;
    int height() override { return barHeight; }
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    ATOM registerClass() override;
    const WCHAR* className() override { return L"MyPathBar"; }

    // Called with segmentPath(n) when segment n is clicked.
    void onNavigate(std::function<void(const std::string&)> handler) { navigate = std::move(handler); }

    // Every segment goes; the host becomes segment 0.
    void setHost(const std::string& host);
    // False, and nothing changed, unless path begins with "/".
    bool setPath(const std::string& path);
    std::string currentPath() const { return segmentPath(-1); }
    // "/" and segments 1..n each followed by "/" (all of them when n < 0).
    std::string segmentPath(int n) const;
    // "." the current path, ".." its parent, else the current path + name + "/".
    std::string childPath(const std::string& name) const;
    int segmentCount() const { return int(parts.size()) + 1; }

private:
    void layoutSegments();
    void paint();
    int hitTest(POINT p) const;
    HFONT captionFont();

    std::string host;
    std::vector<std::string> parts;       // the folders, 8-bit
    std::vector<std::u16string> texts;    // segment texts, host first
    std::vector<RECT> rects;
    int hover = -1;
    bool tracking = false;
    int barHeight = 0;
    int margin = 0;
    HFONT font = nullptr;
    HFONT underlined = nullptr;
    std::function<void(const std::string&)> navigate;
};
