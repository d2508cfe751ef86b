// FileWriter: the process-wide asynchronous log writer, and FileSink, one
// open log file. Producers (connection workers writing data dumps and
// session-log lines, the GUI thread) only copy their bytes into a pending
// list; one writer thread does all the disk writes, so nobody else waits for
// the disk except closeSink, which waits on purpose.
//
// Locks: the writer's lock guards the pending list and the writer's flags.
// It may be taken while a screen buffer lock is held, never the reverse.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "config/AnsiCodec.h"
#include "core/LineSink.h"

class FileWriter;

// The one Windows-1252 stand-in for the ANSI code page.
const AnsiCodec& windows1252();

// One open log file: a data dump or a session log. As a LineSink it is the
// screen buffer's session-log hook. Created by FileWriter::openSink, released
// only by FileWriter::closeSink.
class FileSink : public LineSink {
public:
    // Buffer lock held (worker or GUI thread): the line as the host sent it,
    // in UTF-8 without its trailing blanks, followed by "\r\n" and queued
    // for the writer; with time stamps, the local time first.
    void writeLine(const char16_t* chars, int32_t length) override;
    // Before the sink becomes a buffer's log: each line starts with
    // "YYYY-MM-DD HH:MM:SS " (local time).
    void setTimeStamps(bool on) { timeStamps_ = on; }

private:
    friend class FileWriter;

// The one Windows-1252 stand-in for the ANSI code page.
const AnsiCodec& windows1252();
    FileSink(FileWriter& writer, FILE* stream) : writer_(writer), stream_(stream) {}
    FileWriter& writer_;
    FILE* stream_;  // touched only by the writer thread, and by closeSink
    bool timeStamps_ = false;
};

class FileWriter {
public:
    static constexpr int32_t kIdlePollMs = 100;
    static constexpr int32_t kStopWaitMs = 5000;

    // The codec converts session-log lines to the ANSI code page; it must
    // outlive the writer and may be called from any thread. Natively (and
    // by default) Windows-1252 stands in.
    explicit FileWriter(const AnsiCodec& codePage = windows1252());
    // Stops the thread (as stop()) if it still runs. Every sink must have
    // been closed before.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Start-up, GUI thread. Starts the writer thread; false if it could not.
    bool start();

    // Exit, GUI thread. Asks the writer to write what is pending and end,
    // and waits at most maxWaitMs. True: the writer ended. False: it is stuck
    // (a disk that does not answer); it is then left behind, detached: it
    // finishes the one fwrite it is in, writes nothing more, and ends on its
    // own. Records it had not written are lost. No thread is ever killed, so
    // no stream or heap is left half-changed.
    bool stop(int32_t maxWaitMs = kStopWaitMs);

    // Any thread. Opens a native UTF-8 path with "wb+" (created or
    // truncated, binary), or with append "ab" (created, or written after
    // what it holds). nullptr when the file cannot be opened.
    FileSink* openSink(const std::string& path, bool append = false);

    // Any thread. Creates a file that did not exist ("wxb+"): path itself,
    // or, when that name is taken, path with "-2", "-3" ... before its
    // extension. An existing file is never truncated (two connections in
    // the same second share a time-stamped name). nullptr when no name can
    // be created; *opened, when given, receives the name used.
    FileSink* openNewSink(const std::string& path, std::string* opened = nullptr);

    // Any thread. Copies the bytes and queues them for sink; never waits
    // for the disk. A null sink or an empty write is ignored.
    void write(FileSink* sink, const void* bytes, size_t length);

    // GUI thread. Waits until everything queued for the writer before the
    // call has been written, then closes the stream and frees the sink.
    // Nobody may write to the sink once closeSink has begun.
    void closeSink(FileSink* sink);

    const AnsiCodec& codePage() const { return codePage_; }

    // Writers left behind by stop() that have not ended yet (process-wide).
    static int32_t strandedWriters();

private:
    struct State;
    static void run(std::shared_ptr<State> state);
    static void destroySink(FileSink* sink);

    const AnsiCodec& codePage_;
    // Shared with the writer thread, so a writer left behind by stop() can
    // still take the lock and see that it was abandoned, whatever happened
    // to this object since.
    std::shared_ptr<State> state_;
};
