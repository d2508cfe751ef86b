// In-process tests under Wine of the pieces behind the tab area and the
// plug-in host whose arithmetic the end-to-end GUI tests can only glimpse:
// the session view's column layout, splitter drag and pane removal; the
// receive-filter adapter's checks of a plug-in's answer; and the rule that
// DLLs other than the plug-in come from the system folder only.
#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ext/pluginHost.h"
#include "ext/systemLibrary.h"
#include "shell/SessionView.h"
#include "shell/splitter.h"

namespace {

// A pane that is a bare child window; counts the live ones.
int gLivePanes = 0;

class fakePane : public pane {
public:
    explicit fakePane(HWND parentWindow) {
        ++gLivePanes;
        window::create(GetModuleHandleW(nullptr), parentWindow);
        createChild(L"", WS_VISIBLE);
    }
    ~fakePane() override { --gLivePanes; }
    ATOM registerClass() override {
        return registerWindowClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    }
    const WCHAR* className() override { return L"KestrumTestPane"; }
    std::u16string title() const override { return u"pane"; }
    std::u16string description() const override { return u"pane"; }
    SessionInfo sessionCopy() const override { return {}; }
    ConnectionState connState() const override { return ConnectionState::Idle; }
    bool hasSelection() override { return false; }
    void start() override {}
};

class SessionViewLayout : public ::testing::Test {
protected:
    static constexpr int kWidth =
        1024;  // a width where floating-point shares came out a pixel short

    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KestrumTestHost";
        RegisterClassW(&wc);
        host = CreateWindowExW(0, L"KestrumTestHost", L"host", WS_POPUP, 0, 0, kWidth, 400, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        view = new SessionView(GetModuleHandleW(nullptr), host, RECT{0, 10, kWidth, 390});
    }
    void TearDown() override {
        delete view;
        EXPECT_EQ(gLivePanes, 0) << "the view released every pane";
        DestroyWindow(host);
    }

    window* add() {
        auto* pane = new fakePane(host);
        view->addPane(pane);
        return pane;
    }
    // Left and right edge of a child in host client coordinates.
    std::pair<int, int> span(HWND child) {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
        return {r.left, r.right};
    }
    int widthOf(window* pane) { return span(pane->hwnd()).second - span(pane->hwnd()).first; }
    HWND bar(size_t column) { return view->columns().at(column).object->hwnd(); }

    HWND host = nullptr;
    SessionView* view = nullptr;
};

TEST_F(SessionViewLayout, PanesShareTheWidthWithFivePixelSplittersBetween) {
    window* a = add();
    EXPECT_EQ(span(a->hwnd()), std::make_pair(0, kWidth));
    window* b = add();
    window* c = add();
    ASSERT_EQ(view->columns().size(), 5u);
    // Three equal shares of the width left by two 5-pixel bars; the bars
    // sit between the panes, which are placed edge to edge.
    EXPECT_NEAR(widthOf(a), (kWidth - 10) / 3, 1);
    EXPECT_NEAR(widthOf(b), (kWidth - 10) / 3, 1);
    EXPECT_NEAR(widthOf(c), (kWidth - 10) / 3, 1);
    EXPECT_EQ(span(bar(1)).first, span(a->hwnd()).second);
    EXPECT_EQ(span(bar(1)).second - span(bar(1)).first, SessionView::kSplitterWidth);
    EXPECT_EQ(span(b->hwnd()).first, span(bar(1)).second);
    EXPECT_EQ(span(bar(3)).second, span(c->hwnd()).first);
    RECT r{};
    GetWindowRect(a->hwnd(), &r);
    EXPECT_EQ(r.bottom - r.top, 380) << "panes fill the view's height";
}

TEST_F(SessionViewLayout, NewPaneGetsAnEqualShareWhileOthersKeepTheirProportions) {
    window* a = add();
    window* b = add();
    ASSERT_TRUE(view->moveSplitter(bar(1), 300));
    EXPECT_EQ(widthOf(a), 300);
    EXPECT_EQ(widthOf(b), kWidth - 300 - 5);
    window* c = add();
    const int available = kWidth - 10;
    EXPECT_EQ(widthOf(c), available / 3);
    EXPECT_NEAR(double(widthOf(a)) / widthOf(b), 300.0 / (kWidth - 305), 0.01);
    EXPECT_NEAR(widthOf(a) + widthOf(b) + widthOf(c), available, 2);
}

TEST_F(SessionViewLayout, DraggedSplitterStopsOnePixelInsideEitherNeighbour) {
    window* a = add();
    window* b = add();
    // Far beyond the right neighbour: it keeps one pixel, the bar its width.
    ASSERT_TRUE(view->moveSplitter(bar(1), 5000));
    EXPECT_EQ(widthOf(b), 1);
    EXPECT_EQ(widthOf(a), kWidth - 5 - 1);
    // Laid out again without a change, every column keeps its width.
    view->layout();
    view->layout();
    EXPECT_EQ(widthOf(b), 1);
    EXPECT_EQ(span(b->hwnd()).second, kWidth);
    // Far beyond the left one.
    ASSERT_TRUE(view->moveSplitter(bar(1), -5000));
    EXPECT_EQ(widthOf(a), 1);
    EXPECT_EQ(widthOf(b), kWidth - 5 - 1);
    // A bar of another view is not this view's business.
    EXPECT_FALSE(view->moveSplitter(host, 10));
}

TEST_F(SessionViewLayout, RemovingAPaneTakesTheSplitterOnItsRightOnlyForTheFirstColumn) {
    window* a = add();
    window* b = add();
    window* c = add();
    HWND firstBar = bar(1), secondBar = bar(3);
    HWND aWindow = a->hwnd(), cWindow = c->hwnd();

    ASSERT_TRUE(view->removePane(aWindow));
    EXPECT_FALSE(IsWindow(aWindow));
    EXPECT_FALSE(IsWindow(firstBar)) << "the first pane's splitter is the one on its right";
    EXPECT_TRUE(IsWindow(secondBar));
    ASSERT_EQ(view->columns().size(), 3u);
    EXPECT_EQ(span(b->hwnd()).first, 0);

    ASSERT_TRUE(view->removePane(cWindow));
    EXPECT_FALSE(IsWindow(secondBar)) << "any other pane's splitter is the one on its left";
    ASSERT_EQ(view->columns().size(), 1u);
    EXPECT_EQ(span(b->hwnd()), std::make_pair(0, kWidth));

    EXPECT_FALSE(view->removePane(host)) << "only a pane's own window removes it";
    EXPECT_EQ(view->panes().size(), 1u);
}

// ---- the receive-filter adapter ----

struct FilterAnswer {
    int result = 0;
    unsigned char* out = nullptr;
    int length = 0;
};
FilterAnswer gAnswer;

int __cdecl scriptedFilter(HWND, const unsigned char*, int, unsigned char** outData,
                           int* outLength) {
    *outData = gAnswer.out;
    *outLength = gAnswer.length;
    return gAnswer.result;
}

// Two pages: the first readable, the second reserved only.
unsigned char* edgeOfReadable() {
    static unsigned char* base = [] {
        auto* p =
            static_cast<unsigned char*>(VirtualAlloc(nullptr, 8192, MEM_RESERVE, PAGE_NOACCESS));
        VirtualAlloc(p, 4096, MEM_COMMIT, PAGE_READWRITE);
        std::memset(p, 'x', 4096);
        return p;
    }();
    return base + 4096;
}

TEST(PluginReceiveFilter, ReplacementsAreCutToWhatCanBeRead) {
    static unsigned char small[3] = {'a', 'b', 'c'};
    // From Windows' own allocator, as a plug-in's memory is (a glibc block
    // is invisible to VirtualQuery and would count as unreadable).
    auto* big = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, kMaxReplacement + 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(big, nullptr);
    struct Case {
        const char* what;
        FilterAnswer answer;
        int32_t result;
        bool replaced;
        int32_t length;
    };
    const Case cases[] = {
        {"drop", {1, nullptr, 0}, 1, false, 0},
        {"drop with any other non-zero", {-7, small, 3}, -7, false, 0},
        {"plain replacement", {0, small, 3}, 0, true, 3},
        {"no replacement", {0, nullptr, 0}, 0, false, 0},
        {"length without bytes", {0, nullptr, 50}, 0, false, 0},
        {"negative length", {0, small, -5}, 0, false, 0},
        {"pointer into nothing", {0, reinterpret_cast<unsigned char*>(16), 100}, 0, false, 0},
        {"runs into an inaccessible page", {0, edgeOfReadable() - 2, 4096}, 0, true, 2},
        {"starts on an inaccessible page", {0, edgeOfReadable(), 10}, 0, false, 0},
        {"largest length on a readable block", {0, big, 0x7fffffff}, 0, true, kMaxReplacement},
    };
    const uint8_t chunk[] = {'q'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gAnswer = c.answer;
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        int32_t length = -1;
        int32_t result = pluginReceiveFilter(reinterpret_cast<void*>(&scriptedFilter), nullptr,
                                             chunk, 1, &out, &length);
        EXPECT_EQ(result, c.result);
        if (c.result != 0) continue;  // the engine looks no further
        if (c.replaced) {
            EXPECT_EQ(out, c.answer.out);
            EXPECT_EQ(length, c.length);
        } else {
            EXPECT_TRUE(out == nullptr || length == 0) << "length " << length;
        }
    }
    VirtualFree(big, 0, MEM_RELEASE);
}

// ---- DLL loading ----

TEST(SystemLibrary, ComesFromTheSystemFolderOnly) {
    HMODULE richEdit = loadSystemLibrary(L"riched20.dll");
    ASSERT_NE(richEdit, nullptr);
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(richEdit, path, MAX_PATH);
    WCHAR system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path, lstrlenW(system), system, -1),
              CSTR_EQUAL);

    // A DLL that only the working directory has: a bare-name load finds it
    // there, the system-folder load does not. The folder is the throw-away
    // prefix's temporary folder.
    WCHAR temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(temp));
    std::u16string folder(reinterpret_cast<const char16_t*>(temp));
    const char* plugins = std::getenv("KESTRUM_TEST_PLUGINS");
    if (!plugins) GTEST_SKIP() << "KESTRUM_TEST_PLUGINS names the test plug-ins' folder";
    std::u16string source = u"Z:";
    for (const char* c = plugins; *c; ++c) source.push_back(*c == '/' ? u'\\' : char16_t(*c));
    source += u"\\ktest_noentry.dll";
    std::u16string planted = folder + u"kestrum_planted.dll";
    ASSERT_TRUE(CopyFileW(reinterpret_cast<const WCHAR*>(source.c_str()),
                          reinterpret_cast<const WCHAR*>(planted.c_str()), FALSE));
    EXPECT_EQ(loadSystemLibrary(L"kestrum_planted.dll"), nullptr);
    HMODULE found = LoadLibraryW(L"kestrum_planted.dll");
    EXPECT_NE(found, nullptr) << "the bare name does reach the working directory";
    if (found) FreeLibrary(found);
    DeleteFileW(reinterpret_cast<const WCHAR*>(planted.c_str()));
}

}  // namespace
