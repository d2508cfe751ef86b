// TerminalConnection: the connection half of a terminal. Owns the screen
// buffer and its interpreter, the send queue and pump, the receive path,
// the data dump and session log, and the connect / disconnect / close state
// machine with its one worker thread. The window half reaches the user
// through WindowSide; the transports are workers from the WorkerRegistry,
// and the local loop is built in.
//
// Threads: the GUI thread calls the "GUI thread" operations; the worker
// calls the "worker thread" ones. The worker never holds the buffer lock
// while it calls WindowSide. Lock order: buffer, then send queue or file
// writer, never the reverse.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "config/SessionInfo.h"
#include "core/EscapeInterpreter.h"
#include "core/ScreenBuffer.h"
#include "core/TerminalSide.h"
#include "net/ConnectionState.h"
#include "net/SendPump.h"
#include "net/SendQueue.h"

struct GlobalSettings;
class Clock;
class FileSink;
class FileWriter;
struct JumpChain;
class LoginPrompts;
class StartedThread;
class ThreadStarter;
class WindowSide;
class WorkerRegistry;

// The plug-in's receive filter as the engine calls it. The shell adapts the
// plug-in's own (ms_abi) function and passes it back as context. Runs on the
// worker before the buffer lock is taken. Non-zero: the chunk is dropped.
// Zero with *outData and *outLength (> 0) set: those bytes are shown
// instead; they stay the filter's.
using ReceiveFilter = int32_t (*)(void* context, void* window, const uint8_t* data,
                                  int32_t length, uint8_t** outData, int32_t* outLength);

// Process-wide services shared by every terminal.
struct ConnectionEnv {
    ThreadStarter* threads = nullptr;         // required: starts the workers
    const WorkerRegistry* workers = nullptr;  // nullptr: only the local loop
    Clock* clock = nullptr;                   // nullptr: the steady clock
    FileWriter* fileWriter = nullptr;         // nullptr: no data dumps
    std::string dumpFolder;                   // native UTF-8 folder of the data dumps
    // GUI thread, at each connect of an SSH2 session that names a jump
    // host: its chain from the saved sessions. Unset: the session keeps
    // the jumpChain it was given.
    std::function<JumpChain(const SessionInfo&)> jumpChain;
};

class TerminalConnection : public TerminalSide {
public:
    // Ticks of timer 123 that must pass before a disconnected worker is
    // released: never earlier than 2.1 seconds.
    static constexpr int32_t kDisconnectTicks = 20;

    // settings, window and env must outlive the connection.
    TerminalConnection(const GlobalSettings& settings, WindowSide& window,
                       const ConnectionEnv& env);
    // GUI thread, once the worker has ended (after the destroyTerminal
    // call, or on an idle terminal). Closes the session log and data dump.
    ~TerminalConnection() override;
    TerminalConnection(const TerminalConnection&) = delete;
    TerminalConnection& operator=(const TerminalConnection&) = delete;

    ScreenBuffer& buffer() { return buffer_; }
    EscapeInterpreter& interpreter() { return interpreter_; }

    // ---- GUI thread ----
    // The session as the GUI thread last set it; read it here on the GUI
    // thread only (a worker works on its own copy, workerSession()).
    const SessionInfo& session() const { return session_; }
    // Message 2027 (fromPlugin true marks sessionSet) or the session view.
    // A running worker keeps the copy it started with.
    void setSession(const SessionInfo& session, bool fromPlugin);
    // 1: a worker was started or none was needed; 0: one is already running.
    int32_t connect();
    void disconnect();
    // The window's release: like disconnect, but the terminal object is
    // destroyed (WindowSide::destroyTerminal) once the worker has ended.
    void close();
    // Each tick of timer 123.
    void onDisconnectTick();
    // At exit: a close whose worker has ended finishes now, without the
    // ticks' minimum wait (the object may be destroyed). True when it did.
    bool finishClose();
    // Message 2028.
    void setReceiveFilter(ReceiveFilter filter, void* context);
    // After the user changed TxBaudrate in the preferences.
    void setTxBaudrate(int32_t txBaudrate);
    // The session log: sink becomes the buffer's logSink (nullptr: none).
    void startSessionLog(FileSink* sink);
    // Clears the buffer's logSink, then closes the log (flushing it).
    void stopSessionLog();
    FileSink* sessionLog() const { return sessionLog_; }
    bool disconnecting() const { return disconnecting_; }

    // ---- any thread ----
    // A copy of the session, taken under the session lock (with the
    // password the last login kept).
    SessionInfo sessionCopy() const;
    // Message 2031, and a plug-in's session after its one login: the stored
    // password is overwritten and emptied, and a running worker's copy loses
    // it too before its next login attempt (applyPasswordErase).
    void erasePassword();
    // False when the queue is full; a kBlock item's block stays the caller's.
    [[nodiscard]] bool enqueue(const SendItem& item);
    // Copies the bytes into the cheapest item, on a full queue into its
    // newest (SendQueue::enqueueCopy); false: nothing kept.
    bool sendBytes(const void* bytes, int32_t length);
    // Send Break: a serial worker puts its line in the break state once
    // (takeBreakRequest, worker thread); other workers ignore it.
    void requestBreak() { breakRequested_.store(true); }
    bool takeBreakRequest() { return breakRequested_.exchange(false); }
    ConnectionState connState() const { return connState_.load(); }
    bool running() const { return running_.load(); }
    bool destroyPending() const { return destroyPending_.load(); }
    bool appCursorKeys() const { return appCursorKeys_.load(); }
    bool cursorVisible() const { return cursorVisible_.load(); }
    // The host asked for bracketed paste (DEC mode 2004); every connect
    // starts with it off, as a new host has not asked yet.
    bool bracketedPaste() const { return bracketedPaste_.load(); }
    bool sessionSet() const { return sessionSet_.load(); }
    // The window title the host set since the last connect (OSC 0 or 2),
    // its bytes as sent; empty when it set none.
    std::string hostTitle() const;
    // The last attempt's failure line; empty while none failed since the
    // last connect.
    std::string failure() const;
    // The SSH2 forwards of the running connection: listeners open (-1: the
    // connection has no forwards running) and forwarded connections now.
    int32_t forwardListeners() const { return forwardListeners_.load(); }
    int32_t forwardConnections() const { return forwardConnections_.load(); }

    // ---- worker thread ----
    // How to cut short a transport call that blocks without a time limit:
    // disconnect and close call interrupt(context) once running is cleared,
    // on the GUI thread. The worker clears it (nullptr) before context goes;
    // after that call returns, no interrupt runs.
    using TransportInterrupt = void (*)(void* context);
    void setTransportInterrupt(TransportInterrupt interrupt, void* context);
    // One step of the send side (see SendPump::pump).
    bool pump(TransportWrite write, void* handle, PumpMode mode = PumpMode::NoWait);
    // The idle wait of a worker loop (see SendPump::waitForWork).
    WakeReason waitForWork(int transportFd, int32_t timeoutMs, std::vector<pollfd>* extra = nullptr);
    // The receive path: filter, interpret under one lock, repaint notice,
    // data dump of the unfiltered chunk. Returns the filter's non-zero
    // result when it dropped the chunk, else 0.
    int32_t onReceive(const uint8_t* bytes, int32_t length);
    // connState = state, and the notice 11026 unless destroyPending.
    void reportState(ConnectionState state);
    // The forwards' counts (listeners -1: none run any more); the window
    // hears of every change (WindowSide::notifyForwards).
    void reportForwards(int32_t listeners, int32_t connections);
    // Why the connection failed or ended, in one plain line (FailureText.h):
    // written into the terminal on a line of its own, with the repaint
    // notice, and kept for failure(). Nothing happens once the GUI thread
    // stopped the worker (disconnect, close): that end is the user's.
    void reportFailure(const std::string& text);
    // A line about the session that is no failure (a forward that could not
    // listen, one that opened): written into the terminal as reportFailure
    // writes, but failure() keeps what it was.
    void reportNote(const std::string& text);
    // The worker's own copy of the session, taken as it starts: nothing the
    // GUI thread does to the session afterwards races the worker's reads.
    SessionInfo workerSession();
    // Empties copy.password when erasePassword ran since the copy was taken
    // or since the last call; called before the login.
    void applyPasswordErase(SessionInfo& copy);
    // After a login: the user name and password that prompts gave the copy
    // become the session's, so that a reconnect asks nothing again - unless
    // the password was erased meanwhile.
    void keepLoginAnswers(const SessionInfo& copy);
    // Clears sessionSet (after a plug-in's session logged in).
    void clearSessionSet() { sessionSet_.store(false); }
    // The window's login prompts (WindowSide::loginPrompts); nullptr: none.
    LoginPrompts* loginPrompts();

    // ---- TerminalSide (worker, buffer lock held) ----
    bool enqueueReply(const char* bytes, int32_t length) override;
    int32_t terminalRows() const override { return buffer_.rows(); }
    void setAppCursorKeys(bool on) override { appCursorKeys_.store(on); }
    void setCursorVisible(bool on) override { cursorVisible_.store(on); }
    void setBracketedPaste(bool on) override { bracketedPaste_.store(on); }
    void setHostTitle(const std::string& title) override;
    void setMouseMode(int32_t mode, bool on) override;
    void setFocusReports(bool on) override { focusReports_.store(on); }
    void setCursorShape(int32_t shape) override { cursorShape_.store(shape); }
    void setAppKeypad(bool on) override { appKeypad_.store(on); }

    // What the host asked mouse reports for (GUI thread, no lock): 0 none,
    // else the widest of 9 (presses), 1000 (presses and releases), 1002
    // (and drags), 1003 (and every motion); whether in the SGR form.
    int32_t mouseTracking() const;
    bool sgrMouse() const { return (mouseModes_.load() & kMouseSgr) != 0; }
    bool focusReports() const { return focusReports_.load(); }
    // The last DECSCUSR value since connect (GUI thread, no lock).
    int32_t cursorShape() const { return cursorShape_.load(); }
    // DECKPAM since connect (GUI thread, no lock).
    bool appKeypad() const { return appKeypad_.load(); }

private:
    static constexpr uint32_t kMouseX10 = 1, kMouseButtons = 2, kMouseDrags = 4, kMouseMotion = 8, kMouseSgr = 16;
    std::atomic<uint32_t> mouseModes_{0};
    std::atomic<bool> focusReports_{false};
    std::atomic<int32_t> cursorShape_{0};
    std::atomic<bool> appKeypad_{false};

    // GUI thread, from connect: a cursor past column 0 moves to a new line.
    void startOnAFreshLine();
    void runWorker(void (*entry)(TerminalConnection&));
    bool workerEnded() const;
    void releaseWorker();
    // Steps shared by disconnect and close; may destroy the object.
    void stopWorker();
    void openDump();
    void closeDump();
    std::string dumpTarget() const;

    const GlobalSettings& settings_;
    WindowSide& window_;
    ConnectionEnv env_;
    Clock& clock_;

    ScreenBuffer buffer_;              // its own mutex guards it and interpreter_
    EscapeInterpreter interpreter_;
    SendQueue queue_;
    SendPump pump_;                    // worker thread only (setLine: any)

    // session_ is written under sessionLock_ (GUI thread, and the worker's
    // keepLoginAnswers); the GUI thread reads it without the lock, every
    // other thread only under it.
    std::atomic<bool> breakRequested_{false};
    mutable std::mutex sessionLock_;
    SessionInfo session_;
    uint64_t passwordErases_ = 0;  // erasePassword calls; under sessionLock_
    uint64_t erasesSeen_ = 0;      // of them, applied to the worker's copy
    std::atomic<ConnectionState> connState_{ConnectionState::Idle};  // written by the worker
    std::atomic<bool> running_{false};            // written by the GUI thread
    std::atomic<bool> destroyPending_{false};     // written by the GUI thread
    std::atomic<bool> sessionSet_{false};         // GUI sets, worker clears
    std::atomic<bool> appCursorKeys_{false};      // worker writes, GUI reads
    std::atomic<bool> cursorVisible_{true};
    std::atomic<bool> bracketedPaste_{false};     // worker writes, GUI reads and clears on connect
    bool disconnecting_ = false;                  // GUI thread only
    bool connectPending_ = false;                 // GUI thread only: start once the worker has ended
    int32_t tickCount_ = 0;                       // GUI thread only
    std::unique_ptr<StartedThread> worker_;       // GUI thread only

    std::mutex interruptLock_;  // guards interrupt_, interruptContext_
    TransportInterrupt interrupt_ = nullptr;
    void* interruptContext_ = nullptr;

    std::atomic<int32_t> forwardListeners_{-1};
    std::atomic<int32_t> forwardConnections_{0};
    mutable std::mutex titleLock_;    // guards hostTitle_
    std::string hostTitle_;
    std::atomic<bool> titleChanged_{false};  // set under the buffer lock, told after it

    mutable std::mutex failureLock_;  // guards failure_
    std::string failure_;             // the worker writes it, connect clears it

    std::mutex filterLock_;  // guards recvFilter_, filterContext_
    ReceiveFilter recvFilter_ = nullptr;
    void* filterContext_ = nullptr;

    // The dump is opened and closed on the GUI thread and written by the
    // worker; the lock keeps a closing sink from being written.
    std::mutex dumpLock_;    // guards dataDump_; taken before the writer's lock
    FileSink* dataDump_ = nullptr;
    FileSink* sessionLog_ = nullptr;  // GUI thread; the buffer's logSink under its lock
};
