#pragma once
// The registry of the sockets that the main loop drives.
//
// The net layer makes one manager when it starts and publishes it as
// sNetSocketManagerDefault, which socket creation uses; it is null while the
// layer is stopped. Once started, the manager's task "Socket Manager" runs
// on the default asynchronous queue at priority Normal and polls every
// registered socket once per pass; a socket reports its results from there,
// on the main thread. The manager does not own its sockets: their handles
// do, and a socket takes itself out before it goes.

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/vector.h"
#include "vyn/time/CTask.h"

namespace qor::sal {

// A socket as the manager drives it.
class INetPolled {
public:
    virtual ~INetPolled() = default;
    // One step: take what arrived, report results.
    virtual void Poll() = 0;
    // The manager ends: the socket is no longer polled and must not call
    // Remove on this manager any more.
    virtual void Detach() = 0;
};

class CNetSocketManager {
public:
    static CNetSocketManager* sNetSocketManagerDefault;

    CNetSocketManager() = default;
    ~CNetSocketManager() { End(); }
    CNetSocketManager(const CNetSocketManager&) = delete;
    CNetSocketManager& operator=(const CNetSocketManager&) = delete;

    // Adds the update task; false, with nothing added, when there is no
    // default task queue. A started manager answers true and changes nothing.
    [[nodiscard]] bool Init();
    // Removes the task, detaches every socket and forgets them.
    void End();
    bool IsStarted() const { return mTask.IsOk(); }

    // Registers a socket to be polled; false when it is registered already,
    // the manager is not started, or there is no memory.
    [[nodiscard]] bool Add(INetPolled* socket);
    // Takes a socket out; safe from inside its own Poll.
    void Remove(INetPolled* socket);
    std::int32_t Count() const;

private:
    vynTask::EState Update(int, vynTask, dtl::any_ptr&);

    vynTask mTask;
    dtl::vector<INetPolled*> mSockets; // removed while polling: null until the pass ends
    bool mPolling = false;
};

} // namespace qor::sal
