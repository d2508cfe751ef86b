// Tests of the terminal pane in-process under Wine, on the suite's display:
// a real "MyShellConsole" window with a Local session in a plain top-level
// host window. What the window draws is checked on screenshots; what it
// sends is seen through a plug-in receive filter (message 2028), which in a
// Local session sees every byte sent, because the local loop echoes it.
#include <unistd.h>  // symlink; before windows.h

#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "config/GlobalSettings.h"
#include "core/ScreenBuffer.h"
#include "ext/pluginMessages.h"
#include "res/resource.h"
#include "tests/gui/RecordingTerminalHost.h"
#include "tests/gui/driver/DesktopHelpers.h"
#include "tests/gui/driver/Screenshot.h"
#include "ui/UiState.h"
#include "ui/program.h"
#include "ui/wideText.h"
#include "view/logFont.h"
#include "view/terminal.h"

namespace {

HINSTANCE module() { return GetModuleHandleW(nullptr); }

// Runs the message loop until cond holds or timeout ms passed.
bool pumpUntil(const std::function<bool()>& cond, DWORD timeout = 30000) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (cond()) return true;
        if (GetTickCount() - start >= timeout) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void pumpFor(DWORD ms) {
    pumpUntil([] { return false; }, ms);
}

// What the receive filter saw: every byte the session sent.
std::mutex gSentLock;
std::string gSent;
std::atomic<bool> gDropEcho{false};

int __cdecl recordingFilter(HWND, const unsigned char* data, int length, unsigned char**, int*) {
    std::lock_guard<std::mutex> lock(gSentLock);
    gSent.append(reinterpret_cast<const char*>(data), size_t(length));
    return gDropEcho.load() ? 1 : 0;
}

std::string sent() {
    std::lock_guard<std::mutex> lock(gSentLock);
    return gSent;
}

std::atomic<int> gClosed{0};
int __cdecl closeRecorder(HWND, int reason) {
    gClosed = reason;
    return 0;
}

COLORREF rgbOf(ColorRef c) { return COLORREF(c); }

class TerminalView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = module();
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"KestrumTerminalHost";
        RegisterClassW(&wc);
        logWriter().start();
    }

    void SetUp() override {
        settings() = GlobalSettings();
        {
            std::lock_guard<std::mutex> lock(gSentLock);
            gSent.clear();
        }
        gDropEcho = false;
        gClosed = 0;
        host = CreateWindowExW(0, L"KestrumTerminalHost", L"terminal host", WS_POPUP | WS_VISIBLE,
                               20, 20, 820, 520, nullptr, nullptr, module(), nullptr);
        ASSERT_NE(host, nullptr);
        open(localSession());
    }

    void TearDown() override {
        closeTerminal();
        DestroyWindow(host);
        pumpFor(20);
    }

    static SessionInfo localSession() {
        SessionInfo s;
        s.protocol = ProtocolKind::Local;
        return s;
    }

    void open(const SessionInfo& session) {
        hostCalls = RecordingTerminalHost();
        hostCalls.window = host;
        term = new terminal(session, hostCalls);
        term->create(module(), host);
        ASSERT_NE(term->hwnd(), nullptr);
        RECT r;
        GetClientRect(host, &r);
        term->moveTo(r);
        SendMessageW(term->hwnd(), pluginMessage::kSetReceiveFilter,
                     reinterpret_cast<WPARAM>(&recordingFilter), 0);
        SendMessageW(term->hwnd(), pluginMessage::kSetCloseNotify,
                     reinterpret_cast<WPARAM>(&closeRecorder), 0);
        ASSERT_EQ(term->connect(), 1);
        ASSERT_TRUE(pumpUntil([&] { return term->connState() == ConnectionState::Connected; }));
        SetFocus(term->hwnd());
    }

    // release() deletes the object once the worker has ended (timer 123).
    void closeTerminal() {
        if (!term) return;
        term->release();
        term = nullptr;
        EXPECT_TRUE(pumpUntil([] { return gClosed.load() == 1; }))
            << "the terminal was not destroyed";
    }

    // Sends bytes through the session (the local loop shows them) and waits
    // until the echo has been drawn.
    void show(const std::string& bytes) {
        const size_t before = sent().size();
        ASSERT_TRUE(term->sendBytes(bytes.data(), int(bytes.size())));
        ASSERT_TRUE(pumpUntil([&] { return sent().size() >= before + bytes.size(); }));
        settle();
    }

    // Lets pending repaints finish.
    void settle() {
        pumpFor(30);
        UpdateWindow(term->hwnd());
        pumpFor(30);
    }

    // Row `row` of the screen (0 = top), not of the scrollback.
    std::u16string lineText(int row) {
        ScreenBuffer& b = term->connection().buffer();
        std::lock_guard<BufferMutex> lock(b.mutex());
        const ScreenLine* l = b.peekLine(b.screenTop() + row);
        return l ? std::u16string(l->chars, size_t(l->length)) : std::u16string();
    }

    // Metrics of the window, read back from what it reports.
    struct Cell {
        int width, height;
    };
    Cell cell() {
        const GlobalSettings& s = settings();
        const SIZE c =
            fontCell(s.font.lfHeight, s.font.lfWeight, s.font.lfCharSet, s.font.lfFaceName);
        return {c.cx, c.cy};
    }

    // Screen rectangle of cell (row, col) .. (row, col + count - 1).
    RECT cells(int row, int col, int count = 1) {
        Cell c = cell();
        POINT p{3 + col * c.width, 3 + row * c.height};
        ClientToScreen(term->hwnd(), &p);
        return {p.x, p.y, p.x + count * c.width, p.y + c.height};
    }

    Screenshot shoot(const char* name) {
        Screenshot shot;
        EXPECT_TRUE(shot.capture());
        const char* dir = std::getenv("KDRIVER_SHOTS");
        if (dir && *dir) {
            std::u16string path =
                u"Z:" + toWide(dir, CP_UTF8) + u"\\" + toWide(name, CP_UTF8) + u".bmp";
            std::replace(path.begin(), path.end(), u'/', u'\\');
            shot.saveBmp(wz(path));
        }
        return shot;
    }

    HWND host = nullptr;
    RecordingTerminalHost hostCalls;  // what the terminal asked of its holder
    terminal* term = nullptr;
};

// ------------------------------------------------------------ modal robots

// Runs action (which opens a modal window on this thread) while robot, on
// a CreateThread thread, finds and answers that window.
void whileModal(const std::function<void()>& action, const std::function<void()>& robot) {
    auto* body = new std::function<void()>(robot);
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) WINAPI -> DWORD {
            auto* f = static_cast<std::function<void()>*>(p);
            (*f)();
            delete f;
            return 0;
        },
        body, 0, nullptr);
    action();
    WaitForSingleObject(thread, 20000);
    CloseHandle(thread);
}

// A visible dialog ("#32770") of this process with that title, waited for.
HWND waitForDialog(const WCHAR* title, DWORD timeout = 10000) {
    HWND found = nullptr;
    const DWORD start = GetTickCount();
    while (!found && GetTickCount() - start < timeout) {
        HWND w = FindWindowW(L"#32770", title);
        DWORD pid = 0;
        if (w) GetWindowThreadProcessId(w, &pid);
        if (w && pid == GetCurrentProcessId() && IsWindowVisible(w))
            found = w;
        else
            Sleep(20);
    }
    return found;
}

std::u16string windowText(HWND w) {
    std::u16string text(size_t(GetWindowTextLengthW(w)) + 1, u'\0');
    int n = GetWindowTextW(w, reinterpret_cast<WCHAR*>(&text[0]), int(text.size()));
    text.resize(size_t(std::max(n, 0)));
    return text;
}

void click(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The static text of a message box (the one static control without an icon).
// ------------------------------------------------------------------ drawing

// Share of the pixels of area that equal colour.
double share(const Screenshot& shot, const RECT& area, COLORREF colour) {
    return shot.coverage(area, colour);
}

// Whether any pixel of area has exactly that colour (a glyph's stems do).
bool anyPixel(const Screenshot& shot, const RECT& area, COLORREF colour) {
    return shot.coverage(area, colour) > 0;
}

TEST_F(TerminalView, TextIsDrawnInFixedPitchWithTheCaretAfterIt) {
    show("MMMMMMMMMM\r\niiiiiiiiii");
    // The caret blinks: the shot is taken again until it shows the caret's
    // visible half (a late shot on a busy machine caught the other).
    Screenshot shot;
    pumpUntil(
        [&] { return share(shot = shoot("fixed-pitch"), cells(1, 10), RGB(255, 255, 255)) > 0.9; });
    const COLORREF black = rgbOf(settings().color(kColorBackground));
    // Ten wide letters fill exactly ten cells; nothing spills into the next.
    EXPECT_FALSE(anyPixel(shot, cells(0, 9), black) && share(shot, cells(0, 9), black) > 0.95)
        << "M in cell 9";
    EXPECT_GT(share(shot, cells(0, 10, 3), black), 0.99) << "the M row runs past ten cells";
    // Ten narrow letters reach cell 9 too.
    EXPECT_LT(share(shot, cells(1, 9), black), 0.99) << "no i in cell 9: proportional advance";
    // The block caret stands on cell 10 of the cursor row, inverting the
    // black background to white.
    EXPECT_GT(share(shot, cells(1, 10), RGB(255, 255, 255)), 0.9) << "no caret after the text";

    // Disconnected: no caret, even with the focus. The holder heard of
    // both states on the GUI thread.
    SendMessageW(term->hwnd(), pluginMessage::kDisconnect, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return term->connState() == ConnectionState::Idle; }));
    ASSERT_TRUE(pumpUntil([&] { return hostCalls.states.size() >= 2; }));
    EXPECT_EQ(hostCalls.states, (std::vector<int>{2, 0}));
    InvalidateRect(term->hwnd(), nullptr, FALSE);
    settle();
    EXPECT_GT(share(shoot("no-caret"), cells(1, 10), black), 0.99)
        << "caret shown while disconnected";
}

// The host of an xterm session shapes the caret (DECSCUSR); a linux
// session's stays a block. The caret blinks: each shot is taken again
// until it shows the caret's visible half.
TEST_F(TerminalView, XtermHostShapesTheCaretALinuxSessionKeepsTheBlock) {
    const COLORREF white = RGB(255, 255, 255), black = rgbOf(settings().color(kColorBackground));
    const RECT r = cells(0, 2);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const RECT whole = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    const RECT bottom = {r.left + 1, r.bottom - 2, r.right - 1, r.bottom};
    const RECT upper = {r.left, r.top, r.right, r.top + h / 2};
    const RECT leftEdge = {r.left, r.top + 1, r.left + 2, r.bottom - 1};
    const RECT rightHalf = {r.left + w / 2, r.top, r.right, r.bottom};
    // Waits for a shot with lit showing the caret and dark (if any) none
    // of it; the echo of the shape may be drawn a little after show().
    auto seen = [&](const char* name, const RECT& lit, const RECT* dark = nullptr) {
        Screenshot shot;
        pumpUntil([&] {
            shot = shoot(name);
            return share(shot, lit, white) > 0.9 && (!dark || share(shot, *dark, black) > 0.99);
        });
        return shot;
    };
    show("ab");
    Screenshot shot = seen("linux-block", whole);
    EXPECT_GT(share(shot, whole, white), 0.9) << "no block caret";

    SessionInfo s = term->session();
    s.terminalType = kTerminalXterm256;
    term->connection().setSession(s, false);
    struct Case {
        const char* name;
        const char* shape;
        RECT lit, dark;
    } cases[] = {
        {"underline", "\x1b[4 q", bottom, upper},
        {"bar", "\x1b[6 q", leftEdge, rightHalf},
        {"steady-underline", "\x1b[3 q", bottom, upper},
        {"blinking-bar", "\x1b[5 q", leftEdge, rightHalf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.shape);
        shot = seen(c.name, c.lit, &c.dark);
        EXPECT_GT(share(shot, c.lit, white), 0.9) << "no caret of that shape";
        EXPECT_GT(share(shot, c.dark, black), 0.99) << "the caret covers more than its shape";
    }
    // Back to a block: the whole cell again.
    show("\x1b[2 q");
    shot = seen("block-again", whole);
    EXPECT_GT(share(shot, whole, white), 0.9);
    // A linux session draws a block whatever shape was asked before.
    show("\x1b[6 q");
    s.terminalType = kTerminalLinux;
    term->connection().setSession(s, false);
    InvalidateRect(term->hwnd(), nullptr, FALSE);
    shot = seen("linux-block-again", whole);
    EXPECT_GT(share(shot, whole, white), 0.9) << "a linux session's caret is no block";
}

// A paint draws only the rows that changed: one far from the cursor, the
// rows it leaves alone, and a part of a row the window was asked to
// draw again (as when a window over it goes away) must all be right.
TEST_F(TerminalView, OnlyChangedRowsAreRedrawnAndTheOthersStay) {
    show("AAAA\r\nBBBB");
    const COLORREF fg = rgbOf(settings().color(kColorFont)),
                   bg = rgbOf(settings().color(kColorBackground));
    // Rows 15 and 0 written by cursor addressing in one go, the cursor
    // back on row 1: two changed rows apart, neither the cursor's.
    show(
        "\x1b"
        "7\x1b[16;1HCCCC\x1b[1;7HDD\x1b"
        "8");
    Screenshot shot = shoot("far-row");
    EXPECT_TRUE(anyPixel(shot, cells(15, 0, 4), fg)) << "the row far from the cursor was not drawn";
    EXPECT_TRUE(anyPixel(shot, cells(0, 6, 2), fg)) << "the second changed row was not drawn";
    EXPECT_TRUE(anyPixel(shot, cells(0, 0, 4), fg)) << "an unchanged row was lost";
    EXPECT_TRUE(anyPixel(shot, cells(1, 0, 4), fg)) << "the cursor row was lost";
    EXPECT_GT(share(shot, cells(8, 0, 4), bg), 0.99) << "a blank row between them shows something";

    show(
        "\x1b"
        "7\x1b[16;1H\x1b[2K\x1b"
        "8");
    shot = shoot("far-row-erased");
    EXPECT_FALSE(anyPixel(shot, cells(15, 0, 4), fg)) << "the erased row still shows its text";
    EXPECT_TRUE(anyPixel(shot, cells(0, 0, 4), fg)) << "an unchanged row was lost";

    // Pixels spoiled behind the window's back in the middle of row 0 come
    // back once that part is invalidated.
    RECT spoiled{3 + cell().width, 3, 3 + 3 * cell().width, 3 + cell().height};
    HDC dc = GetDC(term->hwnd());
    FillRect(dc, &spoiled, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(term->hwnd(), dc);
    InvalidateRect(term->hwnd(), &spoiled, FALSE);
    settle();
    shot = shoot("row-exposed");
    EXPECT_TRUE(anyPixel(shot, cells(0, 1, 2), fg)) << "the exposed cells were not drawn again";
    EXPECT_LT(share(shot, cells(0, 1, 2), RGB(255, 255, 255)), 0.9)
        << "the exposed cells stay white";
    EXPECT_TRUE(anyPixel(shot, cells(1, 0, 4), fg));
}

TEST_F(TerminalView, ColoursFollowTheAttributeRules) {
    // row 0: plain, bold red, bold red on blue, green on default, reverse
    show(
        "HH \x1b[1;31mHH\x1b[0m \x1b[1;31;44mHH\x1b[0m \x1b[32mHH\x1b[0m \x1b[7mHH\x1b[0m "
        "\x1b[4mHH\x1b[0m");
    const GlobalSettings& s = settings();
    const COLORREF fg = rgbOf(s.color(kColorFont)), bg = rgbOf(s.color(kColorBackground));
    const COLORREF redBold = rgbOf(s.color(12)), blue = rgbOf(s.color(7)),
                   green = rgbOf(s.color(5));
    Screenshot shot = shoot("colours");
    EXPECT_TRUE(anyPixel(shot, cells(0, 0, 2), fg));
    EXPECT_GT(share(shot, cells(0, 2), bg), 0.99) << "a default cell was filled";
    EXPECT_TRUE(anyPixel(shot, cells(0, 3, 2), redBold)) << "bold red is not RedBold";
    EXPECT_GT(share(shot, cells(0, 3, 2), bg), 0.3);
    EXPECT_TRUE(anyPixel(shot, cells(0, 6, 2), redBold));
    EXPECT_GT(share(shot, cells(0, 6, 2), blue), 0.4) << "no blue fill behind bold red on blue";
    EXPECT_TRUE(anyPixel(shot, cells(0, 9, 2), green));
    EXPECT_GT(share(shot, cells(0, 12, 2), fg), 0.4)
        << "reverse cell not filled with the text colour";
    EXPECT_TRUE(anyPixel(shot, cells(0, 12, 2), bg)) << "reverse text not in the background colour";
    // Underlined text stays mostly background around its glyphs and line.
    EXPECT_GT(share(shot, cells(0, 15, 2), bg), 0.5);

    // A reverse cell inside a selection shows in normal colours; a plain
    // selected cell is inverted.
    term->connection().buffer().selectRange(0, 0, 0, 13);
    SendMessageW(term->hwnd(), terminal::kRepaint, WPARAM(-1), 0);
    settle();
    shot = shoot("colours-selected");
    EXPECT_GT(share(shot, cells(0, 12, 2), bg), 0.4) << "selected reverse cell is not normal";
    EXPECT_TRUE(anyPixel(shot, cells(0, 12, 2), fg));
    EXPECT_GT(share(shot, cells(0, 0, 2), fg), 0.4) << "selected plain cell is not inverted";
    EXPECT_GT(share(shot, cells(0, 6, 2), redBold), 0.4)
        << "selected red on blue: fill becomes the text colour";
}

TEST_F(TerminalView, ColourRunsAndBlockGraphicsStayInTheirCells) {
    // red AA, green BB, red AA again (one text colour on both sides of
    // another), HHHH, full blocks of the DEC graphics set in yellow then
    // blue (a glyph of another font than the letters'), then a plain M
    show("\x1b[31mAA\x1b[32mBB\x1b[31mAA\x1b[0m HHHH \x1b(0\x1b[33m00\x1b[34m00\x1b(B\x1b[0mM");
    const GlobalSettings& s = settings();
    const COLORREF fg = rgbOf(s.color(kColorFont)), red = rgbOf(s.color(4)),
                   green = rgbOf(s.color(5));
    const COLORREF yellow = rgbOf(s.color(6)), blue = rgbOf(s.color(7));
    Screenshot shot = shoot("colour-runs");
    struct Row {
        int col, count;
        COLORREF present, absent;
        const char* what;
    };
    const Row rows[] = {
        {0, 2, red, green, "first red run"},  {2, 2, green, red, "green between two red runs"},
        {4, 2, red, green, "second red run"}, {12, 2, yellow, blue, "yellow blocks"},
        {14, 2, blue, yellow, "blue blocks"}, {16, 1, fg, blue, "M after the blocks"},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(anyPixel(shot, cells(0, r.col, r.count), r.present)) << r.what;
        EXPECT_FALSE(anyPixel(shot, cells(0, r.col, r.count), r.absent)) << r.what;
    }
    // Every block fills its own cell: none is drawn onto its neighbour.
    for (int col = 12; col < 16; ++col)
        EXPECT_GT(share(shot, cells(0, col), col < 14 ? yellow : blue), 0.5)
            << "block in cell " << col;

    // A selection inside the run of H: only its two cells are inverted.
    term->connection().buffer().selectRange(0, 8, 0, 9);
    SendMessageW(term->hwnd(), terminal::kRepaint, WPARAM(-1), 0);
    settle();
    shot = shoot("colour-runs-selected");
    EXPECT_GT(share(shot, cells(0, 8, 2), fg), 0.4) << "selected middle of a run is not inverted";
    EXPECT_LT(share(shot, cells(0, 7), fg), 0.4)
        << "the run's cell before the selection is inverted";
    EXPECT_LT(share(shot, cells(0, 10), fg), 0.4)
        << "the run's cell after the selection is inverted";
}

// The pixel columns of a rectangle that hold any pixel of colour.
std::vector<int> inkColumns(const Screenshot& shot, const RECT& area, COLORREF colour) {
    std::vector<int> xs;
    for (int x = area.left; x < area.right; ++x)
        for (int y = area.top; y < area.bottom; ++y)
            if (shot.pixel(x, y) == colour) {
                xs.push_back(x - area.left);
                break;
            }
    return xs;
}

TEST_F(TerminalView, EveryGlyphStandsInItsCellAndColoursAreDrawnExactly) {
    // The bar after ten narrow and after ten wide letters; then a 24-bit
    // background, index 208 of the cube as background, and two underlined
    // blanks.
    // Row 3: plain and bold letters, and two struck-through blanks.
    // Row 4: a bold mathematical A (one cell, beyond the BMP), then the
    // replacement character it used to be drawn as.
    // Row 5: twelve letters, each its own 24-bit text and fill colour, the
    // last two underlined (a line of many text colours).
    std::string rainbow;
    auto textOf = [](int k) { return RGB(200 + k * 4, 60 + k * 15, 255 - k * 9); };
    auto fillOf = [](int k) { return RGB(10 + k * 3, 90 - k * 5, 20 + k * 7); };
    for (int k = 0; k < 12; ++k) {
        char sgr[64];
        std::snprintf(sgr, sizeof sgr, "\x1b[%s38;2;%d;%d;%d;48;2;%d;%d;%dm%c", k >= 10 ? "4;" : "",
                      GetRValue(textOf(k)), GetGValue(textOf(k)), GetBValue(textOf(k)),
                      GetRValue(fillOf(k)), GetGValue(fillOf(k)), GetBValue(fillOf(k)),
                      "MWHEXBMWHEXB"[k]);
        rainbow += sgr;
    }
    show(
        "iiiiiiiiii|\r\nMMMMMMMMMM|\r\n\x1b[48;2;18;52;86m  \x1b[0m \x1b[48;5;208m  \x1b[0m "
        "\x1b[4m  \x1b[0m"
        "\r\nHHHH \x1b[1mHHHH\x1b[0m \x1b[9m  \x1b[0m\r\n\xf0\x9d\x90\x80\xef\xbf\xbd\r\n" +
        rainbow + "\x1b[0m");
    const GlobalSettings& s = settings();
    const COLORREF fg = rgbOf(s.color(kColorFont)), bg = rgbOf(s.color(kColorBackground));
    Screenshot shot = shoot("cell-grid");
    const std::vector<int> narrow = inkColumns(shot, cells(0, 10), fg),
                           wide = inkColumns(shot, cells(1, 10), fg);
    EXPECT_FALSE(narrow.empty()) << "no bar after the narrow letters";
    EXPECT_EQ(narrow, wide) << "the two bars stand in different pixel columns";
    EXPECT_GT(share(shot, cells(1, 11, 3), bg), 0.99) << "the wide letters ran past their cells";
    EXPECT_GT(share(shot, cells(2, 0, 2), RGB(18, 52, 86)), 0.99)
        << "24-bit background not drawn as it is";
    EXPECT_GT(share(shot, cells(2, 3, 2), RGB(255, 135, 0)), 0.99)
        << "index 208 is not (255,135,0)";
    EXPECT_TRUE(anyPixel(shot, cells(2, 6, 2), fg)) << "no underline under the blanks";
    EXPECT_GT(share(shot, cells(2, 6, 2), bg), 0.6) << "the underline fills the cells";
    // Bold letters in the bold face cover more of their cells than plain ones.
    EXPECT_LT(share(shot, cells(3, 5, 4), bg), share(shot, cells(3, 0, 4), bg))
        << "bold not drawn bold";
    EXPECT_LT(share(shot, cells(3, 10, 2), bg), 1.0) << "no strike-through over the blanks";
    const RECT letter = cells(4, 0), replacement = cells(4, 1);
    std::vector<bool> inkOfLetter, inkOfReplacement;
    for (int y = letter.top; y < letter.bottom; ++y)
        for (int x = 0; x < letter.right - letter.left; ++x) {
            inkOfLetter.push_back(shot.pixel(letter.left + x, y) != bg);
            inkOfReplacement.push_back(shot.pixel(replacement.left + x, y) != bg);
        }
    EXPECT_TRUE(anyPixel(shot, letter, fg)) << "the letter beyond the BMP is not drawn";
    EXPECT_NE(inkOfLetter, inkOfReplacement) << "the letter beyond the BMP is drawn as U+FFFD";
    // Each letter of many colours in its own text colour on its own fill,
    // none in its neighbour's.
    for (int k = 0; k < 12; ++k) {
        EXPECT_TRUE(anyPixel(shot, cells(5, k), textOf(k)))
            << "letter " << k << " not in its text colour";
        EXPECT_GT(share(shot, cells(5, k), fillOf(k)), 0.3) << "letter " << k << " not on its fill";
        if (k > 0) {
            EXPECT_FALSE(anyPixel(shot, cells(5, k), textOf(k - 1))) << "letter " << k;
        }
        const RECT bottom{cells(5, k).left, cells(5, k).bottom - 3, cells(5, k).right,
                          cells(5, k).bottom};
        if (k >= 10) {
            EXPECT_TRUE(anyPixel(shot, bottom, textOf(k))) << "no underline under letter " << k;
        }
    }
}

TEST(TerminalFont, AFaceNotInstalledFallsBackToAnInstalledFaceOfEqualAdvances) {
    LOGFONTW missing{};
    missing.lfHeight = -15;
    missing.lfWeight = FW_NORMAL;
    lstrcpynW(missing.lfFaceName, L"No Such Face Anywhere", LF_FACESIZE);
    ASSERT_FALSE(faceInstalled(missing.lfFaceName));
    const LOGFONTW chosen = installedLogFont(missing);
    EXPECT_EQ(chosen.lfHeight, -15) << "the size was not kept";
    ASSERT_TRUE(faceInstalled(chosen.lfFaceName)) << "fell back to a face that is not installed";
    // An installed face is kept as it is.
    EXPECT_EQ(lstrcmpW(installedLogFont(chosen).lfFaceName, chosen.lfFaceName), 0);

    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontIndirectW(&chosen);
    HGDIOBJ old = SelectObject(dc, font);
    WCHAR actual[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, actual);
    INT narrow = 0, wide = 0;
    GetCharWidth32W(dc, L'i', L'i', &narrow);
    GetCharWidth32W(dc, L'M', L'M', &wide);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(lstrcmpiW(actual, chosen.lfFaceName), 0) << "GDI drew with another face";
    EXPECT_EQ(narrow, wide) << "the fallback face is proportional";
}

TEST_F(TerminalView, ScrollsIntoTheScrollbackAndJumpsBackOnNewData) {
    std::string text;
    for (int i = 0; i < 80; ++i) text += "line " + std::to_string(i) + "\r\n";
    show(text);
    auto scroll = [&] {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        GetScrollInfo(term->hwnd(), SB_VERT, &si);
        return si;
    };
    const SCROLLINFO bottom = scroll();
    EXPECT_EQ(int(bottom.nPage), term->rows());
    EXPECT_EQ(bottom.nMax, 80);  // 81 used lines
    EXPECT_EQ(bottom.nPos, bottom.nMax - int(bottom.nPage) + 1);

    SendMessageW(term->hwnd(), WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(scroll().nPos, bottom.nPos - term->rows());
    SendMessageW(term->hwnd(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(scroll().nPos, bottom.nPos - term->rows() + 1);
    // Wheel: 120 is three lines, 40 one, 30 none.
    const struct {
        short delta;
        int moved;
    } wheel[] = {{120, -3}, {40, -1}, {30, 0}, {-120, 3}};
    for (const auto& w : wheel) {
        const int before = scroll().nPos;
        SendMessageW(term->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(w.delta)), 0);
        EXPECT_EQ(scroll().nPos - before, w.moved) << "wheel delta " << w.delta;
    }
    SendMessageW(term->hwnd(), WM_VSCROLL, SB_PAGEUP, 0);
    settle();
    // The view shows the older lines: the top row is an earlier line.
    const int top = scroll().nPos;
    ASSERT_LT(top, bottom.nPos);
    Screenshot up = shoot("scrolled-up");
    // Beyond the top the position stays clamped.
    for (int i = 0; i < 10; ++i) SendMessageW(term->hwnd(), WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(scroll().nPos, 0);

    show("new data");
    EXPECT_EQ(scroll().nPos, scroll().nMax - int(scroll().nPage) + 1)
        << "new data did not scroll to the bottom";
    Screenshot down = shoot("back-at-bottom");
    // The cursor row, now at the bottom of the view, shows the new text.
    EXPECT_LT(share(down, cells(term->rows() - 1, 0, 8), rgbOf(settings().color(kColorBackground))),
              0.99);
}

// ----------------------------------------------------------------- keyboard

TEST_F(TerminalView, KeysFollowTheCursorKeyModeAndTheLinuxEntryTypedCharactersGoAsUtf8) {
    gDropEcho = true;  // see what is sent without letting the echo act on the screen
    const WPARAM keys[] = {VK_UP,  VK_DOWN,   VK_RIGHT,  VK_LEFT, VK_HOME,
                           VK_END, VK_DELETE, VK_INSERT, VK_NEXT, VK_F1};
    auto pressAll = [&] {
        for (WPARAM k : keys) SendMessageW(term->hwnd(), WM_KEYDOWN, k, 0);
    };
    pressAll();
    // Delete, Insert, Page Down and F1 as the linux terminfo entry has them.
    const std::string linuxKeys = "\x1b[3~\x1b[2~\x1b[6~\x1b[[A";
    const std::string normal = "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[1~\x1b[4~" + linuxKeys;
    ASSERT_TRUE(pumpUntil([&] { return sent().size() >= normal.size(); }));
    pumpFor(50);
    EXPECT_EQ(sent(), normal);

    gDropEcho = false;
    show("\x1b[?1h");  // DEC mode 1: application cursor keys
    gDropEcho = true;
    const size_t mark = sent().size();
    pressAll();
    const std::string application = "\x1bOA\x1bOB\x1bOC\x1bOD\x1bO1~\x1bO4~" + linuxKeys;
    ASSERT_TRUE(pumpUntil([&] { return sent().size() >= mark + application.size(); }));
    pumpFor(50);
    EXPECT_EQ(sent().substr(mark), application);

    // Characters as UTF-8, control characters as they come; Alt+b and
    // Alt+Delete with Meta's ESC before them.
    const size_t mark2 = sent().size();
    for (WPARAM ch : {WPARAM('a'), WPARAM(0x03), WPARAM(0x263A), WPARAM(0xE9)})
        SendMessageW(term->hwnd(), WM_CHAR, ch, 1);
    SendMessageW(term->hwnd(), WM_SYSCHAR, 'b', 1 << 29);
    SendMessageW(term->hwnd(), WM_SYSKEYDOWN, VK_DELETE, 1 << 29);
    const std::string typed = std::string(
        "a\x03\xe2\x98\xba\xc3\xa9\x1b"
        "b\x1b\x1b[3~");
    ASSERT_TRUE(pumpUntil([&] { return sent().size() >= mark2 + typed.size(); }));
    EXPECT_EQ(sent().substr(mark2), typed);
}

// Holds the modifier keys down in this thread's key state (what GetKeyState reads).
void holdKeys(std::initializer_list<int> keys) {
    BYTE state[256];
    GetKeyboardState(state);
    for (int k : {VK_CONTROL, VK_SHIFT, VK_MENU}) state[k] = 0;
    for (int k : keys) state[k] = 0x80;
    SetKeyboardState(state);
}

TEST_F(TerminalView, BackspaceShiftTabCtrlSpaceAndF10SendTheirOwnBytes) {
    gDropEcho = true;
    // A key press and the character TranslateMessage makes of it: only the
    // key's bytes go out.
    auto press = [&](WPARAM key, WPARAM ch, std::initializer_list<int> held) {
        holdKeys(held);
        SendMessageW(term->hwnd(), WM_KEYDOWN, key, 1);
        if (ch != WPARAM(-1)) SendMessageW(term->hwnd(), WM_CHAR, ch, 1);
        holdKeys({});
    };
    auto keys = [&] {
        press(VK_BACK, 0x08, {});
        press(VK_BACK, 0x7F, {VK_CONTROL});
        press(VK_TAB, '\t', {VK_SHIFT});
        press(VK_SPACE, ' ', {VK_CONTROL});
        press('A', 'a', {});
        // F10 comes as a system key without Alt; it sends the linux entry's
        // kf10 alone, and its release opens no menu.
        SendMessageW(term->hwnd(), WM_SYSKEYDOWN, VK_F10, 1);
        SendMessageW(term->hwnd(), WM_SYSKEYUP, VK_F10, 1);
        press(VK_TAB, '\t', {});
    };
    const std::string tail = std::string("\x1b[Z\0a\x1b[21~\t", 11);
    struct Case {
        bool swapped;
        std::string bytes;
    } cases[] = {{false, "\x7f\x08" + tail}, {true, "\x08\x7f" + tail}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swapped ? "Backspace sends ^H" : "default");
        SessionInfo s = term->session();
        s.backspaceSendsCtrlH = c.swapped;
        term->connection().setSession(s, false);
        const size_t mark = sent().size();
        keys();
        EXPECT_TRUE(pumpUntil([&] { return sent().size() >= mark + c.bytes.size(); }));
        pumpFor(50);
        EXPECT_EQ(sent().substr(mark), c.bytes);
    }
    EXPECT_EQ(GetMenu(host), nullptr);
}

// A session of the xterm type: the keys of that entry, xterm's modifier
// forms for Shift, Ctrl and Alt, and the cursor key mode.
TEST_F(TerminalView, XtermSessionSendsTheXtermEntrysKeysWithModifiers) {
    SessionInfo s = term->session();
    s.terminalType = kTerminalXterm256;
    term->connection().setSession(s, false);
    gDropEcho = true;
    const WPARAM keys[] = {VK_UP, VK_HOME, VK_END, VK_DELETE, VK_F1, VK_F5};
    auto pressAll = [&](std::initializer_list<int> held) {
        holdKeys(held);
        for (WPARAM k : keys) SendMessageW(term->hwnd(), WM_KEYDOWN, k, 0);
        holdKeys({});
    };
    auto expectSent = [&](size_t mark, const std::string& bytes) {
        EXPECT_TRUE(pumpUntil([&] { return sent().size() >= mark + bytes.size(); }));
        pumpFor(50);
        EXPECT_EQ(sent().substr(mark), bytes);
    };
    size_t mark = sent().size();
    pressAll({});
    expectSent(mark, "\x1b[A\x1b[H\x1b[F\x1b[3~\x1bOP\x1b[15~");
    mark = sent().size();
    pressAll({VK_CONTROL});
    expectSent(mark, "\x1b[1;5A\x1b[1;5H\x1b[1;5F\x1b[3;5~\x1b[1;5P\x1b[15;5~");
    mark = sent().size();
    SendMessageW(term->hwnd(), WM_SYSKEYDOWN, VK_RIGHT, 1 << 29);
    SendMessageW(term->hwnd(), WM_SYSKEYDOWN, VK_DELETE, 1 << 29);
    expectSent(mark, "\x1b[1;3C\x1b[3;3~");
    gDropEcho = false;
    show("\x1b[?1h");
    gDropEcho = true;
    mark = sent().size();
    pressAll({});
    expectSent(mark, "\x1bOA\x1bOH\x1bOF\x1b[3~\x1bOP\x1b[15~");

    // The numeric keypad: its characters, then in application keypad
    // mode its SS3 strings alone (keypad Enter by its extended flag).
    auto keypad = [&] {
        const std::pair<WPARAM, WPARAM> keys[] = {
            {VK_NUMPAD7, '7'}, {VK_ADD, '+'}, {VK_DECIMAL, '.'}};
        for (const auto& k : keys) {
            SendMessageW(term->hwnd(), WM_KEYDOWN, k.first, 1);
            SendMessageW(term->hwnd(), WM_CHAR, k.second, 1);
        }
        SendMessageW(term->hwnd(), WM_KEYDOWN, VK_RETURN, 1 | (1 << 24));
        SendMessageW(term->hwnd(), WM_CHAR, '\r', 1 | (1 << 24));
    };
    mark = sent().size();
    keypad();
    expectSent(mark, "7+.\r");
    gDropEcho = false;
    show("\x1b=");
    gDropEcho = true;
    mark = sent().size();
    keypad();
    expectSent(mark, "\x1bOw\x1bOk\x1bOn\x1bOM");
}

TEST_F(TerminalView, HostTitleIsToldToTheHolderWithControlsAsBlanks) {
    show("\x1b]0;build\t42\x07");
    ASSERT_TRUE(pumpUntil([&] { return hostCalls.titlesChanged == 1; }));
    EXPECT_EQ(term->titleFromHost(), u"build 42");
    // A new connection starts without the last one's title.
    SendMessageW(term->hwnd(), pluginMessage::kDisconnect, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return !term->connection().disconnecting(); }, 5000));
    ASSERT_EQ(term->connect(), 1);
    EXPECT_EQ(term->titleFromHost(), u"");
}

TEST_F(TerminalView, EnterReconnectsAnIdleTerminalAndQueuedKeysGoOutThen) {
    SendMessageW(term->hwnd(), pluginMessage::kDisconnect, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return term->connState() == ConnectionState::Idle; }));
    gDropEcho = true;
    const size_t mark = sent().size();
    SendMessageW(term->hwnd(), WM_CHAR, 'x', 1);         // ignored while idle
    SendMessageW(term->hwnd(), WM_KEYDOWN, VK_LEFT, 0);  // queued while idle
    // The disconnect still polls its worker (timer 123, 2.1 s at least);
    // Enter reconnects once it has finished.
    ASSERT_TRUE(pumpUntil([&] { return !term->connection().disconnecting(); }));
    SendMessageW(term->hwnd(), WM_CHAR, '\r', 1);
    ASSERT_TRUE(pumpUntil([&] { return term->connState() == ConnectionState::Connected; }));
    ASSERT_TRUE(pumpUntil([&] { return sent().size() >= mark + 3; }));
    pumpFor(50);
    EXPECT_EQ(sent().substr(mark), "\x1b[D");
}

// ------------------------------------------------------------------- mouse

TEST_F(TerminalView, DragSelectsAndCopiesAClickOnlyClears) {
    show("hello world");
    Cell c = cell();
    auto at = [&](int row, int col) {
        return MAKELPARAM(3 + col * c.width + c.width / 2, 3 + row * c.height + c.height / 2);
    };
    SendMessageW(term->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(0, 0));
    SendMessageW(term->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(0, 2));
    SendMessageW(term->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(0, 4));
    SendMessageW(term->hwnd(), WM_LBUTTONUP, 0, at(0, 4));
    EXPECT_TRUE(term->hasSelection());
    EXPECT_EQ(clipboardUnicode(), u"hello")
        << "CopyOnSelect: the selection is on the clipboard at button up";
    // The copy went through the holder's clipboard owner, and the holder
    // refreshed its commands (Copy is enabled now) - only while the
    // terminal is its active pane.
    EXPECT_GT(hostCalls.clipboardAsks, 0);
    EXPECT_FALSE(hostCalls.refreshes.empty());
    hostCalls.refreshes.clear();
    hostCalls.active = false;
    SendMessageW(term->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(0, 0));
    SendMessageW(term->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(0, 4));
    SendMessageW(term->hwnd(), WM_LBUTTONUP, 0, at(0, 4));
    EXPECT_TRUE(term->hasSelection());
    EXPECT_TRUE(hostCalls.refreshes.empty()) << "an inactive pane refreshed the holder's commands";
    hostCalls.active = true;
    settle();
    Screenshot shot = shoot("drag-selection");
    const COLORREF fg = rgbOf(settings().color(kColorFont)),
                   bg = rgbOf(settings().color(kColorBackground));
    EXPECT_GT(share(shot, cells(0, 0, 5), fg), 0.4) << "selected cells are not inverted";
    EXPECT_GT(share(shot, cells(0, 6, 5), bg), 0.5) << "unselected cells are inverted";

    // Dragging backwards selects from the earlier cell; a click clears.
    SendMessageW(term->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(0, 10));
    SendMessageW(term->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(0, 6));
    SendMessageW(term->hwnd(), WM_LBUTTONUP, 0, at(0, 6));
    EXPECT_EQ(clipboardUnicode(), u"world");
    SendMessageW(term->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(0, 3));
    SendMessageW(term->hwnd(), WM_LBUTTONUP, 0, at(0, 3));
    EXPECT_FALSE(term->hasSelection());
    EXPECT_EQ(clipboardUnicode(), u"world") << "a plain click changed the clipboard";
}

// An xterm session whose host asked for drags in the SGR form: a click, a
// drag and the wheel are reported; with Shift held they select as ever.
TEST_F(TerminalView, XtermMouseReportsReachTheHostAndShiftStillSelects) {
    SessionInfo s = term->session();
    s.terminalType = kTerminalXterm256;
    term->connection().setSession(s, false);
    show("hello world\x1b[?1002;1006h");
    gDropEcho = true;
    Cell c = cell();
    auto at = [&](int row, int col) {
        return MAKELPARAM(3 + col * c.width + c.width / 2, 3 + row * c.height + c.height / 2);
    };
    size_t mark = sent().size();
    SendMessageW(term->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(1, 2));
    SendMessageW(term->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(1, 2));  // the same cell: nothing
    SendMessageW(term->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(1, 4));
    SendMessageW(term->hwnd(), WM_LBUTTONUP, 0, at(1, 4));
    SendMessageW(term->hwnd(), WM_MOUSEMOVE, 0, at(1, 6));  // no button, no 1003: nothing
    const RECT wheelAt = cells(0, 1);
    SendMessageW(term->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
                 MAKELPARAM(wheelAt.left + 1, wheelAt.top + 1));
    const std::string reports = "\x1b[<0;3;2M\x1b[<32;5;2M\x1b[<0;5;2m\x1b[<64;2;1M";
    EXPECT_TRUE(pumpUntil([&] { return sent().size() >= mark + reports.size(); }));
    pumpFor(50);
    EXPECT_EQ(sent().substr(mark), reports);
    EXPECT_FALSE(term->hasSelection());

    mark = sent().size();
    holdKeys({VK_SHIFT});
    SendMessageW(term->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(0, 0));
    SendMessageW(term->hwnd(), WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, at(0, 4));
    SendMessageW(term->hwnd(), WM_LBUTTONUP, MK_SHIFT, at(0, 4));
    holdKeys({});
    EXPECT_TRUE(term->hasSelection());
    pumpFor(50);
    EXPECT_EQ(sent().size(), mark);

    // Focus reports (1004): out, then in.
    gDropEcho = false;
    show("\x1b[?1004h");
    gDropEcho = true;
    mark = sent().size();
    SetFocus(host);
    SetFocus(term->hwnd());
    EXPECT_TRUE(pumpUntil([&] { return sent().size() >= mark + 6; }));
    EXPECT_EQ(sent().substr(mark), "\x1b[O\x1b[I");
}

// The middle and right buttons are reported too, with the modifiers held,
// in the default form as well; the right button pastes only while no
// program owns the mouse, or with Shift.
TEST_F(TerminalView, XtermMiddleAndRightButtonsAreReportedAndPasteWaitsForShift) {
    SessionInfo s = term->session();
    s.terminalType = kTerminalXterm256;
    term->connection().setSession(s, false);
    show("\x1b[?1000h");
    gDropEcho = true;
    ASSERT_TRUE(setClipboardText("clip"));
    Cell c = cell();
    const LPARAM at =
        MAKELPARAM(3 + 2 * c.width + c.width / 2, 3 + c.height + c.height / 2);  // row 1, col 2
    auto expectSent = [&](size_t mark, const std::string& bytes) {
        EXPECT_TRUE(pumpUntil([&] { return sent().size() >= mark + bytes.size(); }));
        pumpFor(50);
        EXPECT_EQ(sent().substr(mark), bytes);
    };
    size_t mark = sent().size();
    SendMessageW(term->hwnd(), WM_MBUTTONDOWN, MK_MBUTTON, at);
    SendMessageW(term->hwnd(), WM_MBUTTONUP, 0, at);
    holdKeys({VK_CONTROL});
    SendMessageW(term->hwnd(), WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, at);
    SendMessageW(term->hwnd(), WM_RBUTTONUP, MK_CONTROL, at);
    holdKeys({});
    // A quick second click comes as a double click: still a press.
    SendMessageW(term->hwnd(), WM_RBUTTONDBLCLK, MK_RBUTTON, at);
    SendMessageW(term->hwnd(), WM_RBUTTONUP, 0, at);
    expectSent(mark, "\x1b[M!#\"\x1b[M##\"\x1b[M2#\"\x1b[M3#\"\x1b[M\"#\"\x1b[M##\"");

    gDropEcho = false;
    show("\x1b[?1006h");
    gDropEcho = true;
    mark = sent().size();
    holdKeys({VK_MENU});
    SendMessageW(term->hwnd(), WM_MBUTTONDOWN, MK_MBUTTON, at);
    SendMessageW(term->hwnd(), WM_MBUTTONUP, 0, at);
    holdKeys({});
    SendMessageW(term->hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, at);
    SendMessageW(term->hwnd(), WM_RBUTTONUP, 0, at);
    expectSent(mark, "\x1b[<9;3;2M\x1b[<9;3;2m\x1b[<2;3;2M\x1b[<2;3;2m");

    // Shift+right pastes while the program owns the mouse; with the mode
    // off the right button pastes and the middle one sends nothing.
    mark = sent().size();
    holdKeys({VK_SHIFT});
    SendMessageW(term->hwnd(), WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, at);
    SendMessageW(term->hwnd(), WM_RBUTTONUP, MK_SHIFT, at);
    holdKeys({});
    expectSent(mark, "clip");
    gDropEcho = false;
    show("\x1b[?1000l");
    gDropEcho = true;
    mark = sent().size();
    SendMessageW(term->hwnd(), WM_MBUTTONDOWN, MK_MBUTTON, at);
    SendMessageW(term->hwnd(), WM_MBUTTONUP, 0, at);
    SendMessageW(term->hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, at);
    SendMessageW(term->hwnd(), WM_RBUTTONUP, 0, at);
    expectSent(mark, "clip");
}

TEST_F(TerminalView, DoubleClickSelectsAWordCtrlDoubleClickTheWholeString) {
    show("x foo_bar.c");
    Cell c = cell();
    const LPARAM onB = MAKELPARAM(3 + 6 * c.width + c.width / 2, 3 + c.height / 2);  // the b of bar
    BYTE keys[256];
    auto doubleClick = [&](bool leftCtrl) {
        GetKeyboardState(keys);
        keys[VK_LCONTROL] = keys[VK_CONTROL] = leftCtrl ? 0x80 : 0;
        SetKeyboardState(keys);
        SendMessageW(term->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, onB);
        SendMessageW(term->hwnd(), WM_LBUTTONUP, 0, onB);
        SendMessageW(term->hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, onB);
        SendMessageW(term->hwnd(), WM_LBUTTONUP, 0, onB);
        keys[VK_LCONTROL] = keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
        std::u16string text;
        term->connection().buffer().selectionText(text);
        return text;
    };
    EXPECT_EQ(doubleClick(false), u"foo_bar");
    EXPECT_EQ(clipboardUnicode(), u"foo_bar");
    EXPECT_EQ(doubleClick(true), u"foo_bar.c");
    settings().SelectSplitterCustomize = true;
    settings().SelectSplitterExclude = u".";
    EXPECT_EQ(doubleClick(false), u"foo_bar.c");
    // Past the end of the line nothing is selected.
    const LPARAM past = MAKELPARAM(3 + 30 * c.width, 3 + c.height / 2);
    SendMessageW(term->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, past);
    SendMessageW(term->hwnd(), WM_LBUTTONUP, 0, past);
    SendMessageW(term->hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, past);
    EXPECT_FALSE(term->hasSelection());
}

TEST_F(TerminalView, SelectAllSelectsEveryLineAndCopies) {
    show("first\r\nsecond\r\nthird");
    term->selectAll();
    EXPECT_EQ(clipboardUnicode(), u"first\nsecond\nthird");
}

// ------------------------------------------------------------------- paste

std::string numberedLines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += (i > 1 ? "\r\n" : "") + std::to_string(i);
    return text;
}

TEST_F(TerminalView, PasteOfNineLinesGoesOutDirectlyTenAreConfirmedFirst) {
    gDropEcho = true;
    // Nine lines: no question; CR LF becomes LF.
    ASSERT_TRUE(setClipboardText(numberedLines(9)));
    term->paste();
    std::string nine = "1\n2\n3\n4\n5\n6\n7\n8\n9";
    ASSERT_TRUE(pumpUntil([&] { return sent().size() >= nine.size(); }));
    EXPECT_EQ(sent(), nine);

    // Ten lines: the question shows the text with CR LF; Cancel sends nothing.
    ASSERT_TRUE(setClipboardText(numberedLines(10)));
    std::u16string shown;
    whileModal([&] { term->paste(); },
               [&] {
                   HWND ask = waitForDialog(L"Kestrum");
                   if (!ask) return;
                   shown = windowText(GetDlgItem(ask, IDC_PASTE_TEXT));
                   click(ask, IDCANCEL);
               });
    EXPECT_EQ(shown, u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10");
    pumpFor(100);
    EXPECT_EQ(sent(), nine) << "a cancelled paste was sent";

    whileModal([&] { term->paste(); },
               [&] {
                   if (HWND ask = waitForDialog(L"Kestrum")) click(ask, IDOK);
               });
    const std::string ten = nine + "\n10";
    ASSERT_TRUE(pumpUntil([&] { return sent().size() >= nine.size() + ten.size(); }));
    EXPECT_EQ(sent().substr(nine.size()), ten);

    // PasteLines 1 asks even for one line; the right button pastes too.
    settings().PasteLines = 1;
    ASSERT_TRUE(setClipboardText("one"));
    bool asked = false;
    whileModal([&] { SendMessageW(term->hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20)); },
               [&] {
                   if (HWND ask = waitForDialog(L"Kestrum")) {
                       asked = true;
                       click(ask, IDOK);
                   }
               });
    EXPECT_TRUE(asked);
    ASSERT_TRUE(pumpUntil([&] { return sent().size() >= nine.size() + ten.size() + 3; }));
    EXPECT_EQ(sent().substr(nine.size() + ten.size()), "one");
}

TEST_F(TerminalView, MegabytePasteAndBinaryTextKeepTheWindowResponsive) {
    // Every byte but NUL, which ends a clipboard text; lines of 64 bytes.
    std::string binary;
    for (int i = 1; i < 256; ++i) binary += char(i);
    std::string big;
    // About 1.3 MB of Windows-1252 text, about 2 MB once it is UTF-8.
    while (big.size() < 1300 * 1024)
        big += binary.substr(0, 63) + "\r\n" + binary.substr(63) + "\r\n";
    ASSERT_TRUE(setClipboardText(big));
    // The clipboard's 8-bit text is Windows-1252; it goes out as UTF-8.
    std::string expected;
    {
        std::string lf;
        for (size_t i = 0; i < big.size(); ++i)
            if (!(big[i] == '\r' && i + 1 < big.size() && big[i + 1] == '\n')) lf += big[i];
        std::u16string wide(lf.size(), u'\0');
        wide.resize(
            size_t(MultiByteToWideChar(1252, 0, lf.data(), int(lf.size()),
                                       reinterpret_cast<WCHAR*>(&wide[0]), int(wide.size()))));
        expected.resize(wide.size() * 3);
        expected.resize(size_t(WideCharToMultiByte(
            CP_UTF8, 0, reinterpret_cast<const WCHAR*>(wide.data()), int(wide.size()), &expected[0],
            int(expected.size()), nullptr, nullptr)));
    }

    DWORD askedAfter = 0;
    std::u16string preview;
    const DWORD start = GetTickCount();
    whileModal([&] { term->paste(); },
               [&] {
                   if (HWND ask = waitForDialog(L"Kestrum", 30000)) {
                       askedAfter = GetTickCount() - start;
                       preview = windowText(GetDlgItem(ask, IDC_PASTE_TEXT));
                       click(ask, IDOK);
                   }
               });
    // The edit shows the start of the text and says how much more follows.
    const std::u16string more = u"more characters]";
    ASSERT_GT(preview.size(), more.size());
    EXPECT_EQ(preview.substr(preview.size() - more.size()), more);
    EXPECT_EQ(preview.substr(0, 4), u"\x01\x02\x03\x04");
    ASSERT_GT(askedAfter, 0u) << "no confirmation for a long paste";

    // While the worker sends it, the window goes on answering: no gap
    // between two passes of the message loop takes up half of the send (a
    // machine's load stretches both alike; a second is always allowed).
    DWORD longest = 0, last = GetTickCount();
    const DWORD sendStart = last;
    const bool done = pumpUntil(
        [&] {
            const DWORD now = GetTickCount();
            longest = std::max(longest, now - last);
            last = now;
            return sent().size() >= expected.size();
        },
        120000);
    const DWORD took = GetTickCount() - sendStart;
    ASSERT_TRUE(done) << "sent " << sent().size() << " of " << expected.size();
    EXPECT_EQ(sent(), expected);
    EXPECT_LT(longest, std::max<DWORD>(1000u, took / 2)) << "the GUI thread stalled";
    printf(
        "[ figures  ] confirmation shown after %u ms; %zu bytes sent in %u ms; longest loop gap %u "
        "ms\n",
        unsigned(askedAfter), expected.size(), unsigned(took), unsigned(longest));
    settle();
    shoot("after-binary-paste");
}

// ------------------------------------------------------------------ search

TEST_F(TerminalView, SearchFindsForwardAndReverseWithWrapAround) {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += (i % 20 == 5 ? "a needle " : "hay ") + std::to_string(i) + "\r\n";
    show(text);  // needles on lines 5, 25 and 45 of 61 used lines
    struct Hit {
        std::u16string selected;
        int position;
    };
    std::vector<Hit> forward, backward;
    std::u16string miss;
    bool enabledWhenEmpty = true;
    whileModal([&] { term->openSearch(host); },
               [&] {
                   HWND dlg = waitForDialog(L"Search");
                   if (!dlg) return;
                   enabledWhenEmpty = IsWindowEnabled(GetDlgItem(dlg, IDOK)) != FALSE;
                   auto search = [&](std::vector<Hit>& into) {
                       click(dlg, IDOK);
                       std::u16string selected;
                       term->connection().buffer().selectionText(selected);
                       into.push_back({selected, GetScrollPos(term->hwnd(), SB_VERT)});
                   };
                   SetDlgItemTextW(dlg, IDC_SEARCH_CONTENT,
                                   L"  needle\t ");  // searched without the blanks
                   for (int i = 0; i < 4; ++i) search(forward);
                   CheckDlgButton(dlg, IDC_SEARCH_REVERSE, BST_CHECKED);
                   for (int i = 0; i < 4; ++i) search(backward);
                   // A miss: the message box is modal on the GUI thread, so post.
                   SetDlgItemTextW(dlg, IDC_SEARCH_CONTENT, L"zzz");
                   PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                   if (HWND box = waitForDialog(L"Kestrum")) {
                       miss = messageBoxText(box);
                       PostMessageW(box, WM_COMMAND, IDOK, 0);
                       for (const DWORD start = GetTickCount();
                            IsWindow(box) && GetTickCount() - start < 30000;)
                           Sleep(20);
                   }
                   click(dlg, IDCANCEL);
               });
    EXPECT_FALSE(enabledWhenEmpty) << "Search enabled with an empty pattern";
    EXPECT_EQ(miss, u"Cannot find 'zzz'!");

    // Each hit is selected and scrolled to the middle of the view (clamped
    // at both ends of the scrollback).
    const int rows = term->rows(), used = 61;
    auto middle = [&](int line) { return std::max(0, std::min(line - rows / 2, used - rows)); };
    // Forward starts at the screen's top line and wraps to the scrollback's
    // top; reverse starts at the last line and wraps to the bottom.
    const int screenTop = used - rows;
    std::vector<int> fwd;
    for (int n : {5, 25, 45})
        if (n >= screenTop) fwd.push_back(n);
    for (int n : {5, 25, 45})
        if (n < screenTop) fwd.push_back(n);
    while (fwd.size() < 4) fwd.push_back(fwd[fwd.size() - 3]);
    // Reverse picks up at the last forward hit and walks back, wrapping
    // from the top of the scrollback to its bottom.
    const int needles[] = {5, 25, 45};
    int k = int(std::find(needles, needles + 3, fwd[3]) - needles);
    std::vector<int> rev;
    for (int i = 0; i < 4; ++i, k = (k + 2) % 3) rev.push_back(needles[k]);
    ASSERT_EQ(forward.size(), 4u);
    ASSERT_EQ(backward.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(forward[i].selected, u"needle") << "forward " << i;
        EXPECT_EQ(forward[i].position, middle(fwd[i])) << "forward " << i;
        EXPECT_EQ(backward[i].selected, u"needle") << "reverse " << i;
        EXPECT_EQ(backward[i].position, middle(rev[i])) << "reverse " << i;
    }
}

// -------------------------------------------------------------- session log

// A relayout that keeps the grid (a restore, a splitter moved elsewhere)
// leaves the buffer alone: the scrolling region a full-screen program set
// stays, so a line feed at its bottom scrolls only the region.
TEST_F(TerminalView, RelayoutWithTheSameGridKeepsTheScrollingRegion) {
    // The first layout may change the grid (and so reset the region); the
    // region is set after it, and the second layout keeps the grid.
    RECT r;
    GetClientRect(host, &r);
    term->moveTo(r);
    const int rows = term->rows();
    show("\x1b[1;1Htop\x1b[2;4r");
    term->moveTo(r);
    EXPECT_EQ(term->rows(), rows);
    show("\x1b[4;1Hrow4\r\nnext");
    EXPECT_EQ(lineText(0), u"top");
    EXPECT_EQ(lineText(2), u"row4") << "the line feed did not scroll the region";
    EXPECT_EQ(lineText(3), u"next");
}

// Message 2024 as a plug-in sends it: the format and a Windows argument list.
LRESULT __cdecl sendFormatted(HWND terminalWindow, const char* format, ...) {
    KestrumArgs args;
    __builtin_ms_va_start(args, format);
    const LRESULT n =
        SendMessageW(terminalWindow, pluginMessage::kSendText, reinterpret_cast<WPARAM>(format),
                     reinterpret_cast<LPARAM>(args));
    __builtin_ms_va_end(args);
    return n;
}

// Message 2024 formats like vsprintf, floating point included; a text
// longer than the limit is cut to it, not dropped.
TEST_F(TerminalView, PluginTextIsFormattedLikeVsprintfAndCutWhenTooLong) {
    size_t before = sent().size();
    EXPECT_EQ(sendFormatted(term->hwnd(), "[%s|%5.2f|%d|%x|%c]", "pi", 3.14159, -7, 255u, 'z'), 18);
    ASSERT_TRUE(pumpUntil([&] { return sent().size() >= before + 18; }));
    EXPECT_EQ(sent().substr(before), "[pi| 3.14|-7|ff|z]");

    const std::string big(100000, 'a');
    before = sent().size();
    EXPECT_EQ(sendFormatted(term->hwnd(), "%s!", big.c_str()), pluginMessage::kMaxSendText);
    ASSERT_TRUE(
        pumpUntil([&] { return sent().size() >= before + size_t(pluginMessage::kMaxSendText); }));
    pumpFor(100);
    EXPECT_EQ(sent().substr(before), big.substr(0, size_t(pluginMessage::kMaxSendText)));
    EXPECT_EQ(sendFormatted(term->hwnd(), nullptr), 0);
}

TEST_F(TerminalView, SessionLogWritesEachLineTheCursorLeaves) {
    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::u16string path = u16(temp) + u"kestrum-view-test.log";
    DeleteFileW(wz(path));
    auto chooseFile = [&](const std::u16string& name) {
        whileModal([&] { term->toggleSessionLog(host); },
                   [&] {
                       HWND dlg = waitForDialog(L"Save Kestrum log file...");
                       if (!dlg) return;
                       SetDlgItemTextW(dlg, 0x047c /* cmb13 */, wz(name));
                       click(dlg, IDOK);
                   });
    };
    auto answerStop = [&](int button) {
        std::u16string question;
        whileModal([&] { term->toggleSessionLog(host); },
                   [&] {
                       if (HWND box = waitForDialog(L"Kestrum")) {
                           question = messageBoxText(box);
                           PostMessageW(box, WM_COMMAND, button, 0);
                       }
                   });
        return question;
    };
    chooseFile(path);
    ASSERT_TRUE(term->logging()) << "logging did not start";
    show("one\r\ntwo\r\nthr");
    show("ee");
    EXPECT_EQ(answerStop(IDCANCEL), u"Do you want to stop logging?");
    EXPECT_TRUE(term->logging()) << "Cancel stopped the log";
    show("\r\nfour");
    EXPECT_EQ(answerStop(IDOK), u"Do you want to stop logging?");
    EXPECT_FALSE(term->logging());
    EXPECT_EQ(readFileBytes(path), "one\r\ntwo\r\nthree\r\n")
        << "the unfinished line must not be logged";

    // A file that cannot be created (a link into a folder that does not
    // exist): logging stays off, without a message.
    const std::u16string dangling = u16(temp) + u"kestrum-view-dangling.log";
    DeleteFileW(wz(dangling));
    ASSERT_EQ(symlink("/nonexistent-kestrum-folder/file.log", unixPath(dangling).c_str()), 0);
    chooseFile(dangling);
    DeleteFileW(wz(dangling));
    EXPECT_FALSE(term->logging());
    EXPECT_EQ(FindWindowW(L"#32770", L"Kestrum"), nullptr);

    // Closing a logging terminal flushes and closes its log.
    DeleteFileW(wz(path));
    chooseFile(path);
    ASSERT_TRUE(term->logging());
    show("\r\nlast line \xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac \xe4\xb8\xad\xe6\x96\x87   \r\n");
    closeTerminal();
    // The host's text in UTF-8, without the blanks up to the screen's width.
    EXPECT_EQ(
        readFileBytes(path),
        "four\r\nlast line \xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac \xe4\xb8\xad\xe6\x96\x87\r\n");
    DeleteFileW(wz(path));
}

}  // namespace
