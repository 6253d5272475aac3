#pragma once
// The engine's run loop for sockets: descriptors with a source each, on a
// level-triggered epoll set waited on with a zero time-out, pumped once per
// frame by the shell (and by tests), so a pump costs what is ready, not what
// is watched. Sources only record what happened; sockets report from their
// own Update. A descriptor must leave the loop (Remove) before it is closed.

#include <cstdint>

#include "dtl/vector.h"

namespace qor::sal {

class IRunLoopSource {
public:
    virtual ~IRunLoopSource() = default;
    // Bytes (or an end of stream, or an error) wait on the descriptor.
    virtual void OnReadable() = 0;
    // The descriptor can be written (a connect finished, or failed).
    virtual void OnWritable() = 0;
    // Asked for with AskFlush: send what was kept back.
    virtual void OnFlush() {}
};

class CRunLoop {
public:
    // The loop of the calling thread.
    static CRunLoop& GetCurrent();
    CRunLoop() = default;
    ~CRunLoop();
    CRunLoop(const CRunLoop&) = delete;
    CRunLoop& operator=(const CRunLoop&) = delete;

    // Watches fd for reading (and for writing when wantWrite). False when
    // fd is negative, watched already, not a pollable descriptor, or there
    // is no memory.
    [[nodiscard]] bool Add(int fd, IRunLoopSource* source, bool wantWrite);
    void SetWantWrite(int fd, bool wantWrite);
    // Stops watching fd; safe from inside a source's callback.
    void Remove(int fd);
    bool IsWatching(int fd) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(mEntries.size()); }

    // Calls source->OnFlush() at the start of the next pump, before it
    // looks for input. False without memory (the caller sends at once).
    [[nodiscard]] bool AskFlush(IRunLoopSource* source);
    // Safe from inside a callback; a source must cancel before it goes.
    void CancelFlush(IRunLoopSource* source);
    // Runs the flushes asked for so far (a flush may ask for the next).
    void Flush();

    // First the flushes asked for; then one wait without waiting, calling
    // the sources of the descriptors that are ready (at most kPumpBatch per
    // pump; the rest stay ready for the next). Answers how many callbacks
    // ran.
    std::int32_t Pump();

    // Waits up to `ms` milliseconds (0: not at all) for a watched
    // descriptor to be ready, and calls no source: the next pump does.
    // True when one is ready, or a flush was asked for; with nothing
    // watched the whole time passes. A signal ends the wait early (false).
    bool Wait(int ms);

    static constexpr int kPumpBatch = 256;

private:
    struct TEntry {
        int fd;
        IRunLoopSource* source;
        bool wantWrite;
    };
    const TEntry* Find(int fd) const;
    dtl::vector<TEntry> mEntries;
    dtl::vector<IRunLoopSource*> mFlush; // asked for, to run at the next pump; null: cancelled
    int mEpoll = -1;
};

} // namespace qor::sal
