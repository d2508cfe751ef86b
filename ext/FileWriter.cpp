// FileWriter: the pending list, the writer thread, and the stop that never
// kills a thread. A writer that does not end in time is flagged "abandoned"
// and detached; from then on it checks the flag before touching any sink,
// and a sink it is writing at that moment is handed to it to close.
#include "ext/FileWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "config/TextConvert.h"

namespace {
std::atomic<int32_t> gStranded{0};
}

const AnsiCodec& windows1252() {
    static const Windows1252Codec codec;
    return codec;
}

struct FileWriter::State {
    struct Record {
        FileSink* sink;
        std::vector<uint8_t> bytes;
        uint64_t seq;
    };

    std::mutex lock;  // guards everything below
    std::condition_variable changed;
    std::vector<Record> pending;  // arrival order
    uint64_t queuedSeq = 0;       // seq of the last record queued
    uint64_t writtenSeq = 0;      // every record up to this seq is written
    bool running = false;         // the writer keeps working while set
    bool alive = false;           // the writer thread runs
    bool abandoned = false;       // stop() gave up on the writer
    FileSink* busySink = nullptr;       // written by the writer outside the lock
    std::vector<FileSink*> orphans;     // closed while busy after abandonment
    std::thread thread;

    // Lock held. Drops the records still pending for sink.
    void dropPending(FileSink* sink) {
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [sink](const Record& r) { return r.sink == sink; }),
                      pending.end());
    }
};

void FileSink::writeLine(const char16_t* chars, int32_t length) {
    // Cells never written hold NUL, as does a wide character's second
    // cell: not the host's text, and neither are the blanks up to the
    // screen's width.
    size_t n = size_t(std::max(length, 0));
    while (n > 0 && (chars[n - 1] == u' ' || chars[n - 1] == u'\0')) --n;
    std::u16string text;
    text.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (chars[i] != 0) text += chars[i];
    std::string line;
    if (timeStamps_) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        char stamp[32];
        if (localtime_r(&now, &local) != nullptr &&
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local) > 0)
            line = stamp;
    }
    line += utf16ToUtf8(text);
    line += "\r\n";
    writer_.write(this, line.data(), line.size());
}

FileWriter::FileWriter(const AnsiCodec& codePage)
    : codePage_(codePage), state_(std::make_shared<State>()) {}

FileWriter::~FileWriter() { stop(); }

bool FileWriter::start() {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->alive || state_->abandoned) return false;
    state_->running = true;
    state_->alive = true;
    try {
        state_->thread = std::thread(run, state_);
    } catch (const std::system_error&) {
        state_->running = false;
        state_->alive = false;
        return false;
    }
    return true;
}

bool FileWriter::stop(int32_t maxWaitMs) {
    State& s = *state_;
    std::unique_lock<std::mutex> lk(s.lock);
    if (!s.thread.joinable()) return !s.abandoned;
    s.running = false;
    s.changed.notify_all();
    if (s.changed.wait_for(lk, std::chrono::milliseconds(maxWaitMs), [&] { return !s.alive; })) {
        lk.unlock();
        s.thread.join();
        return true;
    }
    s.abandoned = true;
    s.pending.clear();  // lost, as promised
    gStranded.fetch_add(1);
    s.thread.detach();
    return false;
}

FileSink* FileWriter::openSink(const std::string& path, bool append) {
    FILE* stream = std::fopen(path.c_str(), append ? "ab" : "wb+");
    if (stream == nullptr) return nullptr;
    return new FileSink(*this, stream);
}

namespace {

// path with "-n" before the extension of its last component.
std::string numberedName(const std::string& path, int n) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

}  // namespace

FileSink* FileWriter::openNewSink(const std::string& path, std::string* opened) {
    constexpr int kMaxNumber = 1000;
    for (int n = 1; n <= kMaxNumber; ++n) {
        std::string name = n == 1 ? path : numberedName(path, n);
        FILE* stream = std::fopen(name.c_str(), "wxb+");
        if (stream != nullptr) {
            if (opened != nullptr) *opened = name;
            return new FileSink(*this, stream);
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

void FileWriter::write(FileSink* sink, const void* bytes, size_t length) {
    if (sink == nullptr || length == 0) return;
    auto* p = static_cast<const uint8_t*>(bytes);
    State::Record record{sink, std::vector<uint8_t>(p, p + length), 0};  // copy outside the lock
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->abandoned) return;
    record.seq = ++state_->queuedSeq;
    state_->pending.push_back(std::move(record));
}

void FileWriter::destroySink(FileSink* sink) {
    std::fclose(sink->stream_);
    delete sink;
}

void FileWriter::closeSink(FileSink* sink) {
    if (sink == nullptr) return;
    State& s = *state_;
    std::unique_lock<std::mutex> lk(s.lock);
    uint64_t target = s.queuedSeq;
    if (s.alive && !s.abandoned) {
        s.changed.notify_all();  // no need to sit out the idle poll
        s.changed.wait(lk, [&] { return s.writtenSeq >= target || !s.alive || s.abandoned; });
    }
    if (s.abandoned) {
        s.dropPending(sink);
        if (s.busySink == sink)
            s.orphans.push_back(sink);  // the stranded writer closes it after its fwrite
        else
            destroySink(sink);
        return;
    }
    if (!s.alive) {
        // No writer (never started, or stopped): the records are written here.
        for (const State::Record& r : s.pending)
            if (r.sink == sink) std::fwrite(r.bytes.data(), 1, r.bytes.size(), sink->stream_);
    }
    s.dropPending(sink);
    destroySink(sink);
}

int32_t FileWriter::strandedWriters() { return gStranded.load(); }

void FileWriter::run(std::shared_ptr<State> state) {
    State& s = *state;
    std::unique_lock<std::mutex> lk(s.lock);
    while (!s.abandoned) {
        if (s.pending.empty()) {
            if (!s.running) break;
            s.changed.wait_for(lk, std::chrono::milliseconds(kIdlePollMs));
            continue;
        }
        std::vector<State::Record> batch;
        batch.swap(s.pending);
        for (size_t i = 0; i < batch.size() && !s.abandoned; ++i) {
            State::Record& r = batch[i];
            s.busySink = r.sink;
            lk.unlock();
            std::fwrite(r.bytes.data(), 1, r.bytes.size(), r.sink->stream_);
            if (i + 1 == batch.size() || batch[i + 1].sink != r.sink) std::fflush(r.sink->stream_);
            std::vector<uint8_t>().swap(r.bytes);
            lk.lock();
            s.busySink = nullptr;
            for (FileSink* orphan : s.orphans) destroySink(orphan);
            s.orphans.clear();
        }
        if (!s.abandoned) s.writtenSeq = batch.back().seq;
        s.changed.notify_all();
    }
    if (s.abandoned) gStranded.fetch_sub(1);
    s.alive = false;
    s.changed.notify_all();
}
