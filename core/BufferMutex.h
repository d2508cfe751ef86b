// BufferMutex: the one lock of a terminal's screen buffer and interpreter.
// Taken by the connection worker for a whole received chunk and by the GUI
// thread for painting, selecting, searching and resizing. While it is held
// the only other locks that may be taken are the send queue's, the file
// writer's and the line-record pool's, never the reverse.
#pragma once
#include <mutex>

class BufferMutex {
public:
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }
    bool try_lock() { return m_.try_lock(); }

private:
    std::mutex m_;
};
