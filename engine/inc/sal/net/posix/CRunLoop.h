#pragma once
// The engine's run loop for sockets: descriptors with a source each,
// polled level-triggered with a zero time-out, pumped once per frame by
// the shell (and by tests). Sources only record what happened; sockets
// report from their own Update.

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
};

class CRunLoop {
public:
    // The loop of the calling thread.
    static CRunLoop& GetCurrent();

    // Watches fd for reading (and for writing when wantWrite). False when
    // fd is negative, watched already, or there is no memory.
    [[nodiscard]] bool Add(int fd, IRunLoopSource* source, bool wantWrite);
    void SetWantWrite(int fd, bool wantWrite);
    // Stops watching fd; safe from inside a source's callback.
    void Remove(int fd);
    bool IsWatching(int fd) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(mEntries.size()); }

    // One poll without waiting; calls the sources of the descriptors that
    // are ready. A descriptor that is no longer valid is dropped. Answers
    // how many callbacks ran.
    std::int32_t Pump();

private:
    struct TEntry {
        int fd;
        IRunLoopSource* source;
        bool wantWrite;
    };
    dtl::vector<TEntry> mEntries;
};

} // namespace qor::sal
