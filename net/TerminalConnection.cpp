// TerminalConnection: connect, disconnect and close as a state machine
// polled by timer 123, the receive path, and the seams to the window half.
#include "net/TerminalConnection.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "config/GlobalSettings.h"
#include "config/JumpChain.h"
#include "ext/DumpFileName.h"
#include "ext/FileWriter.h"
#include "net/Clock.h"
#include "net/LocalLoop.h"
#include "net/ThreadStarter.h"
#include "net/WindowSide.h"
#include "net/WorkerRegistry.h"

namespace {
const char kDumpMarker[] = "\r\nRecv:\r\n";  // 9 bytes before every dumped chunk
}

TerminalConnection::TerminalConnection(const GlobalSettings& settings, WindowSide& window,
                                       const ConnectionEnv& env)
    : settings_(settings),
      window_(window),
      env_(env),
      clock_(env.clock != nullptr ? *env.clock : steadyClock()),
      buffer_(settings),
      interpreter_(*this, buffer_),
      pump_(queue_, clock_) {}

TerminalConnection::~TerminalConnection() {
    running_.store(false);
    queue_.wake();
    // The shell destroys a terminal only once its worker has ended, so this
    // join returns at once; it is here so that misuse cannot leave a worker
    // running on a freed object.
    if (worker_) worker_->join();
    if (disconnecting_) window_.killTimer(terminalTimer::kDisconnect);
    stopSessionLog();
    closeDump();
}

namespace {
// Overwrites a secret's bytes before it is emptied; the volatile stores are
// not optimised away.
void wipe(std::string& secret) {
    volatile char* p = secret.empty() ? nullptr : &secret[0];
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}
}  // namespace

void TerminalConnection::setSession(const SessionInfo& session, bool fromPlugin) {
    {
        // The interpreter follows the type the host is told of.
        std::lock_guard<BufferMutex> screen(buffer_.mutex());
        interpreter_.setXterm(session.xtermType());
    }
    std::lock_guard<std::mutex> guard(sessionLock_);
    session_ = session;
    if (fromPlugin) sessionSet_.store(true);
}

void TerminalConnection::setMouseMode(int32_t mode, bool on) {
    const uint32_t bit = mode == 9      ? kMouseX10
                         : mode == 1000 ? kMouseButtons
                         : mode == 1002 ? kMouseDrags
                         : mode == 1003 ? kMouseMotion
                         : mode == 1006 ? kMouseSgr
                                        : 0u;
    if (on)
        mouseModes_.fetch_or(bit);
    else
        mouseModes_.fetch_and(~bit);
}

int32_t TerminalConnection::mouseTracking() const {
    const uint32_t m = mouseModes_.load();
    return m & kMouseMotion ? 1003 : m & kMouseDrags ? 1002 : m & kMouseButtons ? 1000 : m & kMouseX10 ? 9 : 0;
}

SessionInfo TerminalConnection::sessionCopy() const {
    std::lock_guard<std::mutex> guard(sessionLock_);
    return session_;
}

void TerminalConnection::erasePassword() {
    std::lock_guard<std::mutex> guard(sessionLock_);
    wipe(session_.password);
    ++passwordErases_;
}

SessionInfo TerminalConnection::workerSession() {
    std::lock_guard<std::mutex> guard(sessionLock_);
    erasesSeen_ = passwordErases_;
    return session_;
}

void TerminalConnection::applyPasswordErase(SessionInfo& copy) {
    std::lock_guard<std::mutex> guard(sessionLock_);
    if (erasesSeen_ == passwordErases_) return;
    erasesSeen_ = passwordErases_;
    wipe(copy.password);
}

void TerminalConnection::keepLoginAnswers(const SessionInfo& copy) {
    std::lock_guard<std::mutex> guard(sessionLock_);
    if (erasesSeen_ != passwordErases_) return;
    session_.user = copy.user;
    session_.password = copy.password;
}

bool TerminalConnection::workerEnded() const {
    return connState_.load() == ConnectionState::Idle && (!worker_ || worker_->hasEnded());
}

void TerminalConnection::releaseWorker() {
    if (!worker_) return;
    worker_->join();  // only called once hasEnded(): returns at once
    worker_.reset();
}

int32_t TerminalConnection::connect() {
    if (worker_) {
        if (destroyPending_.load()) return 0;
        if (!workerEnded()) {
            // A worker that has said it is idle (the host hung up, or a
            // disconnect) may still be on its way out of its thread: a
            // Reconnect pressed at once starts when it has gone instead of
            // being refused. Timer 123 polls it, as for a disconnect.
            if (connState_.load() != ConnectionState::Idle) return 0;
            if (!connectPending_) window_.setTimer(terminalTimer::kDisconnect, terminalTimer::kDisconnectMs);
            connectPending_ = true;
            return 1;
        }
        // The last worker ended on its own; a disconnect still polling for
        // it has nothing left to wait for.
        releaseWorker();
        if (disconnecting_) {
            window_.killTimer(terminalTimer::kDisconnect);
            disconnecting_ = false;
        }
    }
    if (settings_.DataDump) openDump();
    {
        std::lock_guard<std::mutex> guard(failureLock_);
        failure_.clear();
    }
    startOnAFreshLine();
    bracketedPaste_.store(false);
    mouseModes_.store(0);  // a new host has asked for no reports yet
    focusReports_.store(false);
    cursorShape_.store(0);
    appKeypad_.store(false);
    breakRequested_.store(false);  // a break asked for while idle is not kept
    {
        std::lock_guard<std::mutex> guard(titleLock_);
        hostTitle_.clear();
    }
    running_.store(true);

    ProtocolKind kind = session_.protocol;
    if (kind == ProtocolKind::SSH2 && env_.jumpChain) {
        // Resolved now, from the tree as it is: the worker sees no tree.
        std::shared_ptr<const JumpChain> chain;
        if (!session_.jumpHost.empty()) chain = std::make_shared<const JumpChain>(env_.jumpChain(session_));
        std::lock_guard<std::mutex> guard(sessionLock_);
        session_.jumpChain = std::move(chain);
    }
    void (*entry)(TerminalConnection&) = nullptr;
    if (kind == ProtocolKind::Local)
        entry = runLocalLoop;
    else if (env_.workers != nullptr)
        entry = env_.workers->find(kind);
    if (entry == nullptr || env_.threads == nullptr) return 1;

    // Pacing emulates a slow network line; a serial port has a real one.
    pump_.setLine(settings_.TxBaudrate, kind != ProtocolKind::Serial, kind == ProtocolKind::SSH2);
    worker_ = env_.threads->start([this, entry] { runWorker(entry); });
    if (!worker_) running_.store(false);
    return 1;
}

void TerminalConnection::startOnAFreshLine() {
    // A reconnect's first output goes on a line of its own, not after the
    // previous connection's last prompt.
    std::lock_guard<BufferMutex> guard(buffer_.mutex());
    if (buffer_.column() == 0) return;
    static const uint8_t kNewLine[] = {'\r', '\n'};
    interpreter_.feed(kNewLine, sizeof kNewLine);
}

void TerminalConnection::reportFailure(const std::string& text) {
    if (text.empty() || !running_.load() || destroyPending_.load()) return;
    {
        std::lock_guard<std::mutex> guard(failureLock_);
        failure_ = text;
    }
    reportNote(text);
}

void TerminalConnection::reportNote(const std::string& text) {
    if (text.empty() || !running_.load() || destroyPending_.load()) return;
    // CAN ends a sequence the peer left open, SI and ESC ( B bring back the
    // ASCII set and SGR 0 plain attributes, so the line shows as written.
    static const char kPlain[] = "\x18\x0f\x1b(B\x1b[0m";
    static const uint8_t kNewLine[] = {'\r', '\n'};
    int32_t before, after, rows;
    {
        std::lock_guard<BufferMutex> guard(buffer_.mutex());
        before = buffer_.usedLines();
        interpreter_.feed(reinterpret_cast<const uint8_t*>(kPlain), sizeof kPlain - 1);
        if (buffer_.column() != 0) interpreter_.feed(kNewLine, sizeof kNewLine);
        interpreter_.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        interpreter_.feed(kNewLine, sizeof kNewLine);
        after = buffer_.usedLines();
        rows = buffer_.rows();
    }
    window_.notifyReceived(after == before ? -1 : std::max(after, rows));
}

std::string TerminalConnection::failure() const {
    std::lock_guard<std::mutex> guard(failureLock_);
    return failure_;
}

void TerminalConnection::reportForwards(int32_t listeners, int32_t connections) {
    const bool changed = forwardListeners_.exchange(listeners) != listeners ||
                         forwardConnections_.exchange(connections) != connections;
    if (changed && !destroyPending_.load()) window_.notifyForwards();
}

void TerminalConnection::runWorker(void (*entry)(TerminalConnection&)) {
    entry(*this);
    reportForwards(-1, 0);
    // Whatever way the worker ended, the terminal is idle now.
    if (connState_.load() != ConnectionState::Idle) reportState(ConnectionState::Idle);
}

void TerminalConnection::disconnect() {
    if (disconnecting_) return;
    closeDump();
    stopWorker();
}

void TerminalConnection::close() {
    destroyPending_.store(true);
    connectPending_ = false;
    if (disconnecting_) return;  // the running disconnect ends in the destruction
    stopWorker();
}

void TerminalConnection::setTransportInterrupt(TransportInterrupt interrupt, void* context) {
    std::lock_guard<std::mutex> guard(interruptLock_);
    interrupt_ = interrupt;
    interruptContext_ = context;
}

void TerminalConnection::stopWorker() {
    connectPending_ = false;  // a disconnect or close wins over a waiting reconnect
    disconnecting_ = true;
    running_.store(false);
    queue_.wake();  // an idle worker sees running cleared at once
    {
        std::lock_guard<std::mutex> guard(interruptLock_);
        if (interrupt_ != nullptr) interrupt_(interruptContext_);
    }
    if (!workerEnded()) {
        // Never wait for the worker here: it may be inside SendMessageW to
        // this very thread. Timer 123 polls it instead.
        tickCount_ = 0;
        window_.setTimer(terminalTimer::kDisconnect, terminalTimer::kDisconnectMs);
        return;
    }
    releaseWorker();
    disconnecting_ = false;
    if (destroyPending_.load()) window_.destroyTerminal();  // last action
}

void TerminalConnection::onDisconnectTick() {
    if (connectPending_) {
        if (!workerEnded()) return;
        connectPending_ = false;
        window_.killTimer(terminalTimer::kDisconnect);
        connect();
        return;
    }
    if (!disconnecting_) return;
    ++tickCount_;
    if (tickCount_ <= kDisconnectTicks || !workerEnded()) return;
    releaseWorker();
    disconnecting_ = false;
    window_.killTimer(terminalTimer::kDisconnect);
    if (destroyPending_.load()) window_.destroyTerminal();  // last action
}

bool TerminalConnection::finishClose() {
    if (!disconnecting_ || !destroyPending_.load() || !workerEnded()) return false;
    releaseWorker();
    disconnecting_ = false;
    window_.killTimer(terminalTimer::kDisconnect);
    window_.destroyTerminal();  // last action
    return true;
}

void TerminalConnection::setReceiveFilter(ReceiveFilter filter, void* context) {
    std::lock_guard<std::mutex> guard(filterLock_);
    recvFilter_ = filter;
    filterContext_ = context;
}

void TerminalConnection::setTxBaudrate(int32_t txBaudrate) {
    pump_.setLine(txBaudrate, session_.protocol != ProtocolKind::Serial, session_.protocol == ProtocolKind::SSH2);
}

void TerminalConnection::startSessionLog(FileSink* sink) {
    std::lock_guard<BufferMutex> guard(buffer_.mutex());
    sessionLog_ = sink;
    buffer_.setLogSink(sink);
}

void TerminalConnection::stopSessionLog() {
    FileSink* sink = sessionLog_;
    if (sink == nullptr) return;
    {
        std::lock_guard<BufferMutex> guard(buffer_.mutex());
        buffer_.setLogSink(nullptr);
    }
    if (env_.fileWriter != nullptr) env_.fileWriter->closeSink(sink);
    sessionLog_ = nullptr;
}

std::string TerminalConnection::dumpTarget() const {
    switch (session_.protocol) {
    case ProtocolKind::SSH2:
        return session_.sshHost;
    case ProtocolKind::Telnet:
        return session_.telnetHost;
    case ProtocolKind::Serial: {
        char text[16];
        std::snprintf(text, sizeof text, "com%u", unsigned(session_.com));
        return text;
    }
    default:
        return "unknown";
    }
}

void TerminalConnection::openDump() {
    if (env_.fileWriter == nullptr) return;
    closeDump();  // a dump left open by a worker that ended on its own
    FileWriter& writer = *env_.fileWriter;
    FileSink* sink = writer.openNewSink(dumpFileName(env_.dumpFolder, dumpTarget(), writer.codePage()));
    std::lock_guard<std::mutex> guard(dumpLock_);
    dataDump_ = sink;
}

void TerminalConnection::closeDump() {
    FileSink* sink;
    {
        std::lock_guard<std::mutex> guard(dumpLock_);
        sink = dataDump_;
        dataDump_ = nullptr;
    }
    if (sink != nullptr) env_.fileWriter->closeSink(sink);
}

bool TerminalConnection::enqueue(const SendItem& item) { return queue_.enqueue(item); }

bool TerminalConnection::sendBytes(const void* bytes, int32_t length) { return queue_.enqueueCopy(bytes, length); }

std::string TerminalConnection::hostTitle() const {
    std::lock_guard<std::mutex> guard(titleLock_);
    return hostTitle_;
}

void TerminalConnection::setHostTitle(const std::string& title) {
    {
        std::lock_guard<std::mutex> guard(titleLock_);
        hostTitle_ = title;
    }
    titleChanged_.store(true);
}

bool TerminalConnection::enqueueReply(const char* bytes, int32_t length) {
    return sendBytes(bytes, length);
}

bool TerminalConnection::pump(TransportWrite write, void* handle, PumpMode mode) {
    return pump_.pump(write, handle, mode);
}

WakeReason TerminalConnection::waitForWork(int transportFd, int32_t timeoutMs, std::vector<pollfd>* extra) {
    return pump_.waitForWork(transportFd, timeoutMs, extra);
}

LoginPrompts* TerminalConnection::loginPrompts() { return window_.loginPrompts(); }

void TerminalConnection::reportState(ConnectionState state) {
    connState_.store(state);
    if (!destroyPending_.load()) window_.notifyState(state);
}

int32_t TerminalConnection::onReceive(const uint8_t* bytes, int32_t length) {
    if (length <= 0) return 0;
    ReceiveFilter filter;
    void* context;
    {
        std::lock_guard<std::mutex> guard(filterLock_);
        filter = recvFilter_;
        context = filterContext_;
    }
    const uint8_t* shown = bytes;
    int32_t shownLength = length;
    if (filter != nullptr) {
        uint8_t* out = nullptr;
        int32_t outLength = 0;
        int32_t result = filter(context, window_.windowHandle(), bytes, length, &out, &outLength);
        if (result != 0) return result;
        if (out != nullptr && outLength > 0) {
            shown = out;
            shownLength = outLength;
        }
    }

    int32_t before, after, rows;
    {
        std::lock_guard<BufferMutex> guard(buffer_.mutex());
        before = buffer_.usedLines();
        interpreter_.feed(shown, size_t(shownLength));
        after = buffer_.usedLines();
        rows = buffer_.rows();
    }
    window_.notifyReceived(after == before ? -1 : std::max(after, rows));
    if (titleChanged_.exchange(false)) window_.notifyTitle();

    std::lock_guard<std::mutex> guard(dumpLock_);
    if (dataDump_ != nullptr) {
        env_.fileWriter->write(dataDump_, kDumpMarker, sizeof kDumpMarker - 1);
        env_.fileWriter->write(dataDump_, bytes, size_t(length));
    }
    return 0;
}
