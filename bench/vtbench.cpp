// vtbench: ingest speed of the terminal core (EscapeInterpreter writing a
// ScreenBuffer) against libvterm's screen layer on the same byte streams, fed
// the way the connection worker feeds a terminal: 8191-byte chunks, one lock
// per chunk. Also counts heap allocations once the scrollback ring is full,
// and measures the peak RSS of a full 10,000-line, 200-column ring in a child
// process of its own (this process also holds the corpora and libvterm).
// Prints Markdown tables; exits 1 when a target is missed.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/vtcorpus.h"
#include "config/GlobalSettings.h"
#include "core/EscapeInterpreter.h"
#include "core/RecordingTerminal.h"
#include "core/ScreenBuffer.h"

// ---- heap allocation counter ----
// Every malloc, calloc and realloc in the process is counted, whoever calls
// it (operator new, the core, libvterm); the glibc entry points do the work,
// so free() and the aligned variants stay glibc's and remain compatible.
namespace {
std::atomic<uint64_t> gHeapAllocs{0};
void countAlloc() { gHeapAllocs.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

void* malloc(size_t size) noexcept {
    countAlloc();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    countAlloc();
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept {
    countAlloc();
    return __libc_realloc(block, size);
}
}

namespace {

using vtcorpus::Kind;

constexpr size_t kChunk = 8191;  // the connection worker's receive size
constexpr double kMB = 1e6;      // figures are in decimal megabytes
constexpr double kRssLimitMB = 24.0;
constexpr int kRssRows = 60, kRssCols = 200, kRssLines = 10000;

struct Geometry {
    int rows, cols, scrollback;
};
const Geometry kGeometries[] = {{25, 80, 500}, {25, 80, 10000}, {60, 200, 500}, {60, 200, 10000}};

struct Options {
    size_t corpusMB = 50;
    int reps = 3;       // runs of the core per row (short runs, so more of them)
    int vtermReps = 2;  // runs of libvterm per row (2-5 s each)
    const char* only = nullptr;      // one corpus by name
    const char* writeDir = nullptr;  // write the corpora and stop
    bool rssOnly = false;
    bool coreOnly = false;  // no libvterm runs (for profiling the core)
};

// Peak resident set of this process in MB. VmHWM belongs to the address
// space, which exec replaces; getrusage's ru_maxrss would also carry the
// peak of the process that spawned this one (Linux folds the old address
// space's peak into it at exec), which here holds corpora and libvterm.
double peakRssMB() {
    long kib = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
        std::fclose(f);
    }
    if (kib < 0) {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        kib = ru.ru_maxrss;
    }
    return static_cast<double>(kib) * 1024.0 / kMB;
}

// CPU time of the calling thread: on a machine shared with builds, wall time
// would measure the other jobs as much as the code under test.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One terminal of the core: settings, buffer and interpreter, sized as a
// window of the given geometry would size them.
struct CoreTerminal {
    GlobalSettings settings;
    std::unique_ptr<ScreenBuffer> buffer;
    RecordingTerminal side;  // the corpora ask for no replies
    std::unique_ptr<EscapeInterpreter> interp;

    CoreTerminal(int rows, int cols, int scrollback) : side(rows) {
        settings.ScrollbackSize = scrollback;
        buffer = std::make_unique<ScreenBuffer>(settings);
        interp = std::make_unique<EscapeInterpreter>(side, *buffer);
        std::lock_guard<BufferMutex> lock(buffer->mutex());
        buffer->resize(rows, cols);
    }
    // What the receive path does with one chunk.
    void receive(const uint8_t* bytes, size_t length) {
        std::lock_guard<BufferMutex> lock(buffer->mutex());
        interp->feed(bytes, length);
    }
};

// Allocation counts of one core run, taken once the ring is full (every
// later line comes from recycling) and again over the last quarter of the
// corpus, when lines that grew past the screen width once have long since
// kept their larger storage.
struct CoreRun {
    double seconds = 0;
    bool ringFilled = false;
    size_t filledAt = 0;  // bytes fed when usedLines first reached ringSize
    uint64_t heapAllocs = 0, lineAllocs = 0, steadyBytes = 0;  // from filledAt to the end
    uint64_t tailHeapAllocs = 0, tailBytes = 0;                 // over the last quarter
};

CoreRun runCore(const std::string& corpus, const Geometry& g) {
    CoreTerminal term(g.rows, g.cols, g.scrollback);
    ScreenBuffer& buffer = *term.buffer;
    const auto* data = reinterpret_cast<const uint8_t*>(corpus.data());
    const size_t tailFrom = corpus.size() - corpus.size() / 4;
    CoreRun run;
    uint64_t heap0 = 0, line0 = 0, tail0 = 0;
    double t0 = threadSeconds();
    for (size_t off = 0; off < corpus.size(); off += kChunk) {
        size_t n = std::min(kChunk, corpus.size() - off);
        std::lock_guard<BufferMutex> lock(buffer.mutex());
        term.interp->feed(data + off, n);
        if (!run.ringFilled && buffer.usedLines() == buffer.ringSize()) {
            run.ringFilled = true;
            run.filledAt = off + n;
            heap0 = gHeapAllocs.load(std::memory_order_relaxed);
            line0 = buffer.lineAllocations();
        }
        if (run.ringFilled && run.tailBytes == 0 && off + n >= tailFrom && off + n < corpus.size()) {
            run.tailBytes = corpus.size() - (off + n);
            tail0 = gHeapAllocs.load(std::memory_order_relaxed);
        }
    }
    run.seconds = threadSeconds() - t0;
    uint64_t heapEnd = gHeapAllocs.load(std::memory_order_relaxed);
    if (run.ringFilled) {
        run.heapAllocs = heapEnd - heap0;
        run.lineAllocs = buffer.lineAllocations() - line0;
        run.steadyBytes = corpus.size() - run.filledAt;
    }
    if (run.tailBytes) run.tailHeapAllocs = heapEnd - tail0;
    return run;
}

// What a terminal built on libvterm keeps beside libvterm itself: a scrollback
// ring of the same size in the same cell format as the core's (one UTF-16
// unit and one 64-bit attribute word per cell), and the damage it would repaint.
// Damage is merged per scroll (VTERM_DAMAGE_SCROLL) and flushed once per
// chunk, where the core's terminal posts its one repaint message.
class VtermTerminal {
public:
    explicit VtermTerminal(const Geometry& g)
        : cols_(g.cols),
          ringSize_(g.scrollback),
          chars_(static_cast<size_t>(g.cols) * static_cast<size_t>(g.scrollback), u' '),
          attrs_(chars_.size(), 0) {
        vt_ = vterm_new(g.rows, g.cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks callbacks = {
            damage, moveRect, nullptr, nullptr, nullptr, nullptr, pushLine, popLine,
        };
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCROLL);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermTerminal() { vterm_free(vt_); }
    VtermTerminal(const VtermTerminal&) = delete;
    VtermTerminal& operator=(const VtermTerminal&) = delete;

    void receive(const uint8_t* bytes, size_t length) {
        std::lock_guard<std::mutex> lock(mutex_);
        vterm_input_write(vt_, reinterpret_cast<const char*>(bytes), length);
        vterm_screen_flush_damage(screen_);
    }

private:
    static uint32_t packColour(const VTermColor& c, bool isDefault) {
        if (isDefault) return colour::kDefault;
        if (VTERM_COLOR_IS_INDEXED(&c)) return colour::indexed(c.indexed.idx);
        return colour::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
    }
    static CellAttr packAttrs(const VTermScreenCell& cell) {
        CellAttr a = (cell.attrs.bold ? attr::kBold : 0) | (cell.attrs.reverse ? attr::kReverse : 0) |
                     (cell.attrs.underline ? attr::kUnderline : 0) | (cell.attrs.italic ? attr::kItalic : 0) |
                     (cell.attrs.strike ? attr::kStrike : 0) | (cell.width == 2 ? attr::kWide : 0);
        a = attr::withForeground(a, packColour(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)));
        return attr::withBackground(a, packColour(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)));
    }
    static int pushLine(int cols, const VTermScreenCell* cells, void* user) {
        auto* self = static_cast<VtermTerminal*>(user);
        size_t base = static_cast<size_t>(self->next_) * static_cast<size_t>(self->cols_);
        int n = std::min(cols, self->cols_);
        for (int i = 0; i < n; ++i) {
            uint32_t ch = cells[i].chars[0];
            self->chars_[base + i] = ch ? static_cast<char16_t>(ch) : u' ';
            self->attrs_[base + i] = packAttrs(cells[i]);
        }
        self->next_ = (self->next_ + 1) % self->ringSize_;
        return 1;
    }
    static int popLine(int, VTermScreenCell*, void*) { return 0; }  // only on resize
    static int damage(VTermRect r, void* user) {
        auto* self = static_cast<VtermTerminal*>(user);
        VTermRect& d = self->dirty_;
        d.start_row = std::min(d.start_row, r.start_row);
        d.end_row = std::max(d.end_row, r.end_row);
        d.start_col = std::min(d.start_col, r.start_col);
        d.end_col = std::max(d.end_col, r.end_col);
        return 1;
    }
    // A window would scroll its pixels here (ScrollWindowEx) and repaint only
    // the damage; returning 1 tells libvterm the move is handled.
    static int moveRect(VTermRect, VTermRect, void* user) {
        ++static_cast<VtermTerminal*>(user)->scrolls_;
        return 1;
    }

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::mutex mutex_;
    int cols_, ringSize_, next_ = 0;
    std::vector<char16_t> chars_;
    std::vector<CellAttr> attrs_;
    VTermRect dirty_{1 << 30, -1, 1 << 30, -1};
    uint64_t scrolls_ = 0;
};

double runVterm(const std::string& corpus, const Geometry& g) {
    VtermTerminal term(g);
    const auto* data = reinterpret_cast<const uint8_t*>(corpus.data());
    double t0 = threadSeconds();
    for (size_t off = 0; off < corpus.size(); off += kChunk)
        term.receive(data + off, std::min(kChunk, corpus.size() - off));
    return threadSeconds() - t0;
}

const char* verdict(bool ok) { return ok ? "ok" : "**MISSED**"; }

// Child-process mode: a ring of 10,000 lines, every line 200 columns of text,
// streamed in chunks so that no corpus sits in memory.
int runRssOnly() {
    double before = peakRssMB();
    CoreTerminal term(kRssRows, kRssCols, kRssLines);
    const int lines = kRssLines + kRssRows;  // one screen more than the ring
    uint8_t chunk[kChunk];
    size_t fill = 0;
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i <= kRssCols + 1; ++i) {
            uint8_t b = i < kRssCols ? static_cast<uint8_t>(' ' + (line * 7 + i * 13) % 95) : i == kRssCols ? '\r' : '\n';
            chunk[fill++] = b;
            if (fill == kChunk) {
                term.receive(chunk, fill);
                fill = 0;
            }
        }
    }
    term.receive(chunk, fill);
    int32_t used, length;
    {
        std::lock_guard<BufferMutex> lock(term.buffer->mutex());
        used = term.buffer->usedLines();
        length = term.buffer->line(term.buffer->firstLine()).length;
    }
    double peak = peakRssMB();
    bool ok = peak < kRssLimitMB;
    std::printf("| peak RSS, %d lines of %d columns (oldest line holds %d cells) | %.1f MB (%.1f MB before the buffer) | < %.0f MB | %s |\n",
                used, kRssCols, length, peak, before, kRssLimitMB, verdict(ok));
    return ok ? 0 : 1;
}

// Runs this program again with --rss-only; returns its exit status.
int spawnRssChild() {
    std::fflush(stdout);
    char self[] = "/proc/self/exe";
    char flag[] = "--rss-only";
    char* argv[] = {self, flag, nullptr};
    pid_t pid;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) {
        std::printf("| peak RSS | could not start the child process | | **MISSED** |\n");
        return 1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

size_t corpusBytes(const Options& opt) { return opt.corpusMB * static_cast<size_t>(kMB); }

int writeCorpora(const Options& opt) {
    for (const auto& k : vtcorpus::kKinds) {
        if (opt.only && std::strcmp(opt.only, k.name) != 0) continue;
        std::string corpus = vtcorpus::generate(k.kind, corpusBytes(opt));
        if (corpus.empty()) {
            std::fprintf(stderr, "vtbench: cannot read the recordings in %s\n", vtcorpus::recordingsDir());
            return 2;
        }
        std::string path = std::string(opt.writeDir) + "/" + k.name + ".vt";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(corpus.data(), 1, corpus.size(), f) != corpus.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "vtbench: cannot write %s\n", path.c_str());
            return 2;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), corpus.size());
    }
    return 0;
}

struct Steady {
    const char* corpus;
    Geometry g;
    CoreRun run;
};

int runBenchmark(const Options& opt) {
    timespec wall0{};
    clock_gettime(CLOCK_MONOTONIC, &wall0);
    std::printf("Corpora of %zu MB (MB = 10^6 bytes) fed in chunks of %zu bytes, one lock per chunk.\n"
                "Best of %d runs (Kestrum) and %d runs (libvterm), timed in thread CPU time.\n\n",
                opt.corpusMB, kChunk, opt.reps, opt.vtermReps);
    std::printf("| corpus | screen | scrollback | Kestrum MB/s | libvterm MB/s | ratio | target | |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---|\n");
    bool allOk = true;
    std::vector<Steady> steady;
    for (const auto& k : vtcorpus::kKinds) {
        if (opt.only && std::strcmp(opt.only, k.name) != 0) continue;
        const std::string corpus = vtcorpus::generate(k.kind, corpusBytes(opt));
        if (corpus.empty()) {
            std::printf("| %s | cannot read the recordings in %s | | | | | | **MISSED** |\n", k.name,
                        vtcorpus::recordingsDir());
            allOk = false;
            continue;
        }
        const double mb = static_cast<double>(corpus.size()) / kMB;
        const double target = k.kind == Kind::Cursor ? 3.0 : 4.0;
        for (const Geometry& g : kGeometries) {
            double coreBest = 1e30, vtermBest = 1e30;
            // Alternate the engines so that both see the same machine.
            for (int rep = 0; rep < std::max(opt.reps, opt.vtermReps); ++rep) {
                if (rep < opt.reps) {
                    CoreRun run = runCore(corpus, g);
                    if (rep == 0) steady.push_back({k.name, g, run});
                    coreBest = std::min(coreBest, run.seconds);
                }
                if (rep < opt.vtermReps && !opt.coreOnly) vtermBest = std::min(vtermBest, runVterm(corpus, g));
            }
            double coreRate = mb / coreBest, vtermRate = mb / vtermBest;
            if (opt.coreOnly) {
                std::printf("| %s | %dx%d | %d | %.1f | - | - | %.0fx | |\n", k.name, g.cols, g.rows, g.scrollback, coreRate,
                            target);
                continue;
            }
            double ratio = coreRate / vtermRate;
            allOk &= ratio >= target;
            std::printf("| %s | %dx%d | %d | %.1f | %.1f | %.2fx | %.0fx | %s |\n", k.name, g.cols, g.rows, g.scrollback,
                        coreRate, vtermRate, ratio, target, verdict(ratio >= target));
            std::fflush(stdout);
        }
    }

    std::printf("\nKestrum core once the scrollback ring is full (first run of each row; every\n"
                "malloc, calloc and realloc of the process counted):\n\n");
    std::printf("| corpus | screen | scrollback | ring full after MB | heap allocations per MB | "
                "same, last quarter | line allocations | |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---|\n");
    auto perMB = [](uint64_t count, uint64_t bytes) {
        return bytes ? static_cast<double>(count) / (static_cast<double>(bytes) / kMB) : 0.0;
    };
    for (const Steady& s : steady) {
        if (!s.run.ringFilled) {
            std::printf("| %s | %dx%d | %d | never | - | - | - | |\n", s.corpus, s.g.cols, s.g.rows, s.g.scrollback);
            continue;
        }
        allOk &= s.run.lineAllocs == 0;
        std::printf("| %s | %dx%d | %d | %.2f | %.2f | %.2f | %llu | %s |\n", s.corpus, s.g.cols, s.g.rows,
                    s.g.scrollback, static_cast<double>(s.run.filledAt) / kMB, perMB(s.run.heapAllocs, s.run.steadyBytes),
                    perMB(s.run.tailHeapAllocs, s.run.tailBytes), static_cast<unsigned long long>(s.run.lineAllocs),
                    verdict(s.run.lineAllocs == 0));
    }

    std::printf("\nMemory, separate process (vtbench --rss-only):\n\n");
    std::printf("| what | measured | target | |\n|---|---|---|---|\n");
    allOk &= spawnRssChild() == 0;
    timespec wall1{};
    clock_gettime(CLOCK_MONOTONIC, &wall1);
    std::printf("\n%s (%.0f s)\n", allOk ? "All targets met." : "Some targets were missed.",
                static_cast<double>(wall1.tv_sec - wall0.tv_sec));
    return allOk ? 0 : 1;
}

void usage() {
    std::fprintf(stderr,
                 "usage: vtbench [--quick] [--mb N] [--reps N] [--vterm-reps N] [--only log|colour|utf8|cursor|truecolour|wide|recordings]\n"
                 "               [--core-only]\n"
                 "       vtbench --write DIR [--quick] [--mb N] [--only NAME]\n"
                 "       vtbench --rss-only\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--quick") {
            opt.corpusMB = 5;
        } else if (a == "--mb" && hasValue) {
            opt.corpusMB = std::strtoul(argv[++i], nullptr, 10);
        } else if (a == "--reps" && hasValue) {
            opt.reps = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--vterm-reps" && hasValue) {
            opt.vtermReps = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--only" && hasValue) {
            opt.only = argv[++i];
        } else if (a == "--write" && hasValue) {
            opt.writeDir = argv[++i];
        } else if (a == "--rss-only") {
            opt.rssOnly = true;
        } else if (a == "--core-only") {
            opt.coreOnly = true;
        } else {
            usage();
            return 2;
        }
    }
    if (opt.corpusMB == 0) {
        usage();
        return 2;
    }
    if (opt.only) {
        bool known = false;
        for (const auto& k : vtcorpus::kKinds) known |= std::strcmp(opt.only, k.name) == 0;
        if (!known) {
            usage();
            return 2;
        }
    }
    if (opt.rssOnly) return runRssOnly();
    if (opt.writeDir) return writeCorpora(opt);
    return runBenchmark(opt);
}
