#pragma once
// The owner of every platform socket: it makes TCP and UDP sockets of the
// listening or client kind, registers the sockets other sockets make
// (accepted connections and pseudo-connections), updates them all from one
// task, and destroys them, giving each an orderly shutdown first.
//
// The net layer makes one manager when it starts and publishes it as
// sNetSocketManagerDefault (null while the layer is stopped). Its task
// "Socket Manager" runs on the default asynchronous queue at priority
// Normal; each pass first takes in the sockets registered since the last
// pass, then starts the shutdowns asked for, then updates every socket
// once. Results are reported from there, on the main thread.
//
// Ownership: every socket it holds is either waiting for the next pass or
// active; the manager alone deletes them. DestroySocket hands one back (its
// result delegate must be cleared first).
//
// Idle sockets cost nothing: after its update a socket may sleep
// (ISocket::CanSleep) until it wakes itself (a run-loop event, a kept send)
// or its next time-out is due on the engine clock, so a pass visits only
// sockets with work, in the order they joined. Shutting-down sockets never
// sleep.
//
// Shutdown: a socket asked to go gets ShutDown(2) at the next pass and is
// destroyed once IsShutDownFinished, or after kShutDownMs and
// kShutDownChecks passes unless it still has shutdown dependences. End
// keeps passing (and pumping the run loop) until every socket is gone, or
// until kEndWaitMs of real time have passed: then what is left is destroyed
// without waiting (the engine clock the limits read may stand still by then,
// as a stepped run's does once its frames end).
//
// In-memory sockets (INetPolled, the protocol's test pipes) can be polled
// from the same pass; the manager does not own them.

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/vector.h"
#include "sal/net/socket/ISocket.h"
#include "vyn/net/msg/vynNetTimeOut.h"
#include "vyn/time/CTask.h"

namespace qor::sal {

// A socket that is not a platform socket, polled from the manager's pass.
class INetPolled {
public:
    virtual ~INetPolled() = default;
    // One step: take what arrived, report results.
    virtual void Poll() = 0;
    // The manager ends: the socket is no longer polled and must not call
    // Remove on this manager any more.
    virtual void Detach() = 0;
};

class CNetSocketManager;

// A listening socket's new socket: reported to result (5, the new socket
// second) and registered with the default manager, which owns it from
// then on. Without a manager a set delegate owns it. False when nobody
// took it: the caller destroys it.
bool HandOver(ISocket* listener, ISocket* accepted, const ISocket::TResultDelegate& result);

class CNetSocketManager final : private ISocketWaker {
public:
    static CNetSocketManager* sNetSocketManagerDefault;
    static constexpr std::int32_t kShutDownMs = 10000;
    static constexpr std::int32_t kShutDownChecks = 20;
    // How long End waits on the platform's own clock: a second past the
    // sockets' own limit, so with a running engine clock they go by theirs.
    static constexpr std::int32_t kEndWaitMs = kShutDownMs + 1000;

    struct InfoSocket {
        ISocket* mSocket;
        bool mShuttingDown;
        vynNetTimeOut mTimeOut;
        std::uint64_t mOrder; // the records stay sorted by it
        bool mSleeping;       // put to sleep by the manager, until mWakeAt
        std::int32_t mWakeAt;
    };

    CNetSocketManager() = default;
    ~CNetSocketManager() { End(); }
    CNetSocketManager(const CNetSocketManager&) = delete;
    CNetSocketManager& operator=(const CNetSocketManager&) = delete;

    // Ends a previous life (as End), then adds the update task. False,
    // nothing added, when there is no default task queue.
    [[nodiscard]] bool Init();
    // Shuts down and destroys every socket (passing until each finished or
    // timed out, at most realLimitMs of real time; the run loop is pumped
    // between passes), removes the task and detaches the polled sockets.
    void End(std::int32_t realLimitMs = kEndWaitMs);
    bool IsStarted() const { return mTask.IsOk(); }

    // A TCP socket of type 0 (listening) or 1 (client), initialised and
    // registered for the next pass; null, nothing registered, for another
    // type or when Init fails.
    ISocket* CreateSocketTCP(const char* host, std::uint16_t port, ISocket::ESocketType type,
                             const ISocket::TResultDelegate& result);
    // The same for UDP: a listener (0) or a talker (1).
    ISocket* CreateSocketUDP(const char* host, std::uint16_t port, ISocket::ESocketType type,
                             const ISocket::TResultDelegate& result);
    // Made and initialised without registering.
    ISocket* CreateSocket_PeerToPeer(const char* host, std::uint16_t port, ISocket::ESocketType type,
                                     const ISocket::TResultDelegate& result);
    ISocket* CreateSocketUdp_PeerToPeer(const char* host, std::uint16_t port, ISocket::ESocketType type,
                                        const ISocket::TResultDelegate& result);
    // Not offered: always null.
    ISocket* CreateSocket_Multicast(const char*, std::uint16_t, const ISocket::TResultDelegate&) { return nullptr; }
    // Takes ownership of a socket made elsewhere; it is updated from the
    // next pass. Null for null (or without memory: the caller keeps it).
    ISocket* CreateSocket(ISocket* socket);
    // Hands a socket back: a listening socket without shutdown dependences
    // is destroyed at once outside a pass; any other is shut down from the
    // next pass. A socket the manager does not hold changes nothing.
    void DestroySocket(ISocket* socket);
    // One pass; shutDownAll asks every socket to shut down.
    void Update(bool shutDownAll, bool);
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);

    std::uint32_t ActiveCount() const { return mActive.size(); }
    // Active sockets the next pass visits without a time-out being due.
    std::uint32_t AwakeCount() const { return mAwake.size(); }
    std::uint32_t NewCount() const { return mNew.size(); }
    // Sockets whose orderly shutdown was asked for and has not finished.
    std::uint32_t ShuttingDownCount() const;
    bool Holds(const ISocket* socket) const;

    // Polled in-memory sockets. Add: false when registered already, the
    // manager is not started, or there is no memory.
    [[nodiscard]] bool Add(INetPolled* socket);
    // Safe from inside the socket's own Poll.
    void Remove(INetPolled* socket);
    std::int32_t Count() const;

private:
    void LiberaVars(std::int32_t realLimitMs);
    // Destroys every socket still held, the last joined first.
    void DestroyAll();
    void StartShutDown(std::uint32_t index);
    void DestroyAt(std::uint32_t index);
    void PollOthers();
    void Woken(ISocket* socket) override;
    // The record of the socket with this order, or mActive.size().
    std::uint32_t FindOrder(std::uint64_t order) const;
    // Adds the sleeping sockets whose time-out is due to mVisit.
    void CollectDue();
    void AfterVisit(std::uint32_t index);

    bool mInitialized = false;
    dtl::vector<InfoSocket> mActive;
    bool mInUpdate = false;
    dtl::vector<ISocket*> mNew;
    dtl::vector<ISocket*> mToDestroy;
    // Active sockets not asleep, each once: visited at the next pass.
    dtl::vector<ISocket*> mAwake;
    dtl::vector<std::uint64_t> mVisit; // this pass's sockets (their order), sorted
    std::uint64_t mNextOrder = 0;
    bool mHaveWake = false; // mNextWake: no sleeping record is due before it
    std::int32_t mNextWake = 0;
    vynTask mTask;
    dtl::vector<INetPolled*> mPolled; // removed while polling: null until the pass ends
    bool mPolling = false;
};

} // namespace qor::sal
