// The socket manager: creation, registration, the update pass and the
// shutdown of every platform socket.
#include "sal/net/socket/CNetSocketManager.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "sal/net/posix/CRunLoop.h"
#include "sal/net/socket/CSocketTcp.h"
#include "sal/net/socket/CSocketUdp.h"
#include "sal/net/socket/NetMemory.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/HashString.h"
#include "vyn/time/CQueueManager.h"

namespace qor::sal {

CNetSocketManager* CNetSocketManager::sNetSocketManagerDefault = nullptr;

namespace {

void DeleteSocket(ISocket* socket) { vyn::mem::Delete(socket); }

// Wrapping clock milliseconds: a is before b.
bool Before(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) < 0;
}

// Room for n entries, grown by half so joining one by one stays cheap.
template <class T> bool Room(dtl::vector<T>& list, std::uint32_t n)
{
    return list.capacity() >= n || list.reserve(n + n / 2 + 8);
}

template <class T>
ISocket* Make(const char* host, std::uint16_t port, ISocket::ESocketType type, const ISocket::TResultDelegate& result)
{
    auto* socket = vyn::mem::New<T>();
    if (!socket) return nullptr;
    if (!socket->Init(vyn::HashString<vyn::CHStrMgrNS>(host ? host : ""), port, type, result)) {
        vyn::mem::Delete(socket);
        return nullptr;
    }
    return socket;
}

} // namespace

bool HandOver(ISocket* listener, ISocket* accepted, const ISocket::TResultDelegate& result)
{
    if (!result.empty()) result(listener, accepted, ISocket::eNewConnection);
    CNetSocketManager* manager = CNetSocketManager::sNetSocketManagerDefault;
    if (manager) return manager->CreateSocket(accepted) != nullptr;
    return !result.empty();
}

bool CNetSocketManager::Init()
{
    End();
    mTask = vynQueueManager::DefaultAsyncQueueAddTask(
        vynQueueManager::eNormal, vynTask::TDelegate(this, &CNetSocketManager::UpdateTask), dtl::any_ptr(),
        vyn::HashString<vyn::CHStrMgrNS>("Socket Manager"));
    mTask.SetPolling(true);
    if (!mTask.IsOk()) return false;
    mInitialized = true;
    mInUpdate = false;
    return true;
}

void CNetSocketManager::End(std::int32_t realLimitMs)
{
    // Sockets registered without a task are freed all the same.
    LiberaVars(realLimitMs);
    mInitialized = false;
    if (mTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mTask);
    mTask = vynTask();
    // Detaching may make a polled socket drop its last reference elsewhere;
    // the list is emptied first so nothing reaches back into it.
    dtl::vector<INetPolled*> polled(static_cast<dtl::vector<INetPolled*>&&>(mPolled));
    mPolled.clear();
    for (INetPolled* socket : polled)
        if (socket) socket->Detach();
}

void CNetSocketManager::LiberaVars(std::int32_t realLimitMs)
{
    // The shutdown limits read the engine clock, which may no longer move
    // here (a stepped run steps it only while its frames run): the wait is
    // bounded on the platform's own clock, so a peer that never answers
    // cannot keep the program from leaving.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(realLimitMs);
    while (!mNew.empty() || !mActive.empty() || !mToDestroy.empty()) {
        Update(true, true);
        if (mNew.empty() && mActive.empty() && mToDestroy.empty()) break;
        if (Clock::now() >= giveUp) {
            DestroyAll();
            break;
        }
        // The shutdown frames and their answers travel while we wait: the
        // run loop goes on, so a shutdown can finish before its limit.
        CRunLoop::GetCurrent().Pump();
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

void CNetSocketManager::DestroyAll()
{
    // A socket's destructor may hand others back: the lists are emptied
    // until nothing is left. Accepted connections joined after their
    // listener, so they go before it.
    while (!mNew.empty() || !mActive.empty() || !mToDestroy.empty()) {
        mToDestroy.clear();
        if (!mActive.empty()) {
            DestroyAt(mActive.size() - 1);
        } else if (!mNew.empty()) {
            ISocket* socket = mNew.back();
            mNew.pop_back();
            DeleteSocket(socket);
        }
    }
}

ISocket* CNetSocketManager::CreateSocket_PeerToPeer(const char* host, std::uint16_t port, ISocket::ESocketType type,
                                                    const ISocket::TResultDelegate& result)
{
    if (type != ISocket::eServer && type != ISocket::eClient) return nullptr;
    return Make<CSocketTcp>(host, port, type, result);
}

ISocket* CNetSocketManager::CreateSocketUdp_PeerToPeer(const char* host, std::uint16_t port, ISocket::ESocketType type,
                                                       const ISocket::TResultDelegate& result)
{
    if (type == ISocket::eServer) return Make<CSocketUdpListener>(host, port, type, result);
    if (type == ISocket::eClient) return Make<CSocketUdpTalker>(host, port, type, result);
    return nullptr;
}

ISocket* CNetSocketManager::CreateSocketTCP(const char* host, std::uint16_t port, ISocket::ESocketType type,
                                            const ISocket::TResultDelegate& result)
{
    ISocket* socket = CreateSocket_PeerToPeer(host, port, type, result);
    if (socket && !CreateSocket(socket)) DeleteSocket(socket);
    return Holds(socket) ? socket : nullptr;
}

ISocket* CNetSocketManager::CreateSocketUDP(const char* host, std::uint16_t port, ISocket::ESocketType type,
                                            const ISocket::TResultDelegate& result)
{
    ISocket* socket = CreateSocketUdp_PeerToPeer(host, port, type, result);
    if (socket && !CreateSocket(socket)) DeleteSocket(socket);
    return Holds(socket) ? socket : nullptr;
}

ISocket* CNetSocketManager::CreateSocket(ISocket* socket)
{
    if (!socket || !mNew.push_back(socket)) return nullptr;
    return socket;
}

std::uint32_t CNetSocketManager::ShuttingDownCount() const
{
    std::uint32_t count = mToDestroy.size();
    for (const InfoSocket& info : mActive)
        if (info.mShuttingDown) ++count;
    return count;
}

bool CNetSocketManager::Holds(const ISocket* socket) const
{
    if (!socket) return false;
    for (const ISocket* s : mNew)
        if (s == socket) return true;
    for (const InfoSocket& info : mActive)
        if (info.mSocket == socket) return true;
    return false;
}

void CNetSocketManager::DestroySocket(ISocket* socket)
{
    // Only a held socket is looked at: one destroyed already is no object.
    if (!Holds(socket)) return;
    if (mInUpdate || socket->GetType() != ISocket::eServer || socket->HaveShutDownDependences()) {
        for (ISocket* s : mToDestroy)
            if (s == socket) return;
        (void)mToDestroy.push_back(socket);
        return;
    }
    for (std::uint32_t i = 0; i < mNew.size(); ++i)
        if (mNew[i] == socket) {
            mNew.erase(mNew.begin() + i);
            DeleteSocket(socket);
            return;
        }
    for (std::uint32_t i = 0; i < mActive.size(); ++i)
        if (mActive[i].mSocket == socket) {
            DestroyAt(i);
            return;
        }
}

void CNetSocketManager::DestroyAt(std::uint32_t index)
{
    ISocket* socket = mActive[index].mSocket;
    mActive.erase(mActive.begin() + index);
    for (std::uint32_t i = mAwake.size(); i-- > 0;)
        if (mAwake[i] == socket) {
            mAwake.erase(mAwake.begin() + i);
            break;
        }
    // Out of every list before it goes: its destructor may report.
    for (std::uint32_t i = mToDestroy.size(); i-- > 0;)
        if (mToDestroy[i] == socket) mToDestroy.erase(mToDestroy.begin() + i);
    DeleteSocket(socket);
}

void CNetSocketManager::StartShutDown(std::uint32_t index)
{
    InfoSocket& info = mActive[index];
    if (!info.mSocket->ShutDown(eShutDownOrderly)) {
        DestroyAt(index);
        return;
    }
    info.mShuttingDown = true;
    info.mTimeOut.Set(kShutDownMs, kShutDownChecks);
    info.mSocket->Wake(); // a shutdown is watched every pass
}

void CNetSocketManager::Update(bool shutDownAll, bool)
{
    // Sockets registered during this pass wait for the next one.
    while (!mNew.empty()) {
        ISocket* socket = mNew[0];
        const InfoSocket info{socket, false, vynNetTimeOut(), mNextOrder, false, 0};
        // The awake and visit lists hold each active socket at most once:
        // with room for all of them, adding to them never fails.
        const std::uint32_t n = mActive.size() + 1;
        if (!Room(mAwake, n) || !Room(mVisit, n) || !mActive.push_back(info)) break; // no memory: it waits
        ++mNextOrder;
        socket->mOrder = info.mOrder;
        socket->mWaker = this;
        socket->mAsleep = false;
        (void)mAwake.push_back(socket);
        mNew.erase(mNew.begin());
    }
    while (!mToDestroy.empty()) {
        ISocket* socket = mToDestroy[0];
        // Already shutting down: left alone; without a record: only
        // dropped from this list.
        mInUpdate = true;
        for (std::uint32_t i = 0; i < mActive.size(); ++i) {
            if (mActive[i].mSocket != socket) continue;
            if (!mActive[i].mShuttingDown) StartShutDown(i);
            break;
        }
        mInUpdate = false;
        if (!mToDestroy.empty() && mToDestroy[0] == socket) mToDestroy.erase(mToDestroy.begin());
    }
    if (shutDownAll)
        for (InfoSocket& info : mActive) info.mSocket->Wake();
    // This pass: the awake sockets and the sleepers whose time-out is due,
    // in the order they joined. Records are looked up by that order, so a
    // socket destroyed meanwhile is skipped. Both lists are emptied, not
    // cleared: clearing gives their blocks back, and the room kept for
    // every active socket is what lets a wake, and this pass, never fail
    // (nor allocate a frame).
    (void)mVisit.resize(0);
    for (ISocket* socket : mAwake) (void)mVisit.push_back(socket->mOrder);
    (void)mAwake.resize(0);
    CollectDue();
    // The awake list is mostly in joining order already (every socket
    // awake, woken in the pass before): a check costs less than a sort.
    if (!std::is_sorted(mVisit.begin(), mVisit.end())) std::sort(mVisit.begin(), mVisit.end());
    mInUpdate = true;
    for (const std::uint64_t order : mVisit) {
        std::uint32_t i = FindOrder(order);
        if (i == mActive.size()) continue;
        ISocket* socket = mActive[i].mSocket;
        (void)socket->Update();
        // The update may have handed sockets back or registered new ones.
        i = FindOrder(order);
        if (i == mActive.size()) continue;
        InfoSocket& info = mActive[i];
        if (info.mShuttingDown) {
            if (socket->IsShutDownFinished()) {
                DestroyAt(i);
                continue;
            }
            if (!socket->HaveShutDownDependences() && info.mTimeOut.IsReached()) {
                DestroyAt(i);
                continue;
            }
        } else if (shutDownAll) {
            const std::uint32_t before = mActive.size();
            StartShutDown(i);
            if (mActive.size() != before) continue;
        }
        AfterVisit(i);
    }
    mInUpdate = false;
}

void CNetSocketManager::AfterVisit(std::uint32_t index)
{
    InfoSocket& info = mActive[index];
    ISocket* socket = info.mSocket;
    std::int32_t wakeAt = 0;
    if (!info.mShuttingDown && socket->CanSleep(&wakeAt)) {
        socket->mAsleep = true;
        info.mSleeping = true;
        info.mWakeAt = wakeAt;
        if (!mHaveWake || Before(wakeAt, mNextWake)) mNextWake = wakeAt;
        mHaveWake = true;
        return;
    }
    (void)mAwake.push_back(socket); // room kept for every active socket
}

void CNetSocketManager::CollectDue()
{
    if (!mHaveWake) return;
    const std::int32_t now = vynNetClockMili();
    if (Before(now, mNextWake)) return;
    mHaveWake = false;
    for (InfoSocket& info : mActive) {
        if (!info.mSleeping) continue;
        if (!info.mSocket->mAsleep) {
            info.mSleeping = false; // woke by itself: awake already
        } else if (!Before(now, info.mWakeAt)) {
            info.mSleeping = false;
            info.mSocket->mAsleep = false;
            (void)mVisit.push_back(info.mOrder);
        } else {
            if (!mHaveWake || Before(info.mWakeAt, mNextWake)) mNextWake = info.mWakeAt;
            mHaveWake = true;
        }
    }
}

void CNetSocketManager::Woken(ISocket* socket) { (void)mAwake.push_back(socket); }

std::uint32_t CNetSocketManager::FindOrder(std::uint64_t order) const
{
    const InfoSocket* begin = mActive.begin();
    const InfoSocket* end = mActive.end();
    const InfoSocket* at =
        std::lower_bound(begin, end, order, [](const InfoSocket& info, std::uint64_t o) { return info.mOrder < o; });
    if (at == end || at->mOrder != order) return mActive.size();
    return static_cast<std::uint32_t>(at - begin);
}

vynTask::EState CNetSocketManager::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    Update(false, false);
    PollOthers();
    return vynTask::eRunning;
}

void CNetSocketManager::PollOthers()
{
    mPolling = true;
    // Sockets added during the pass wait for the next one.
    const std::uint32_t count = mPolled.size();
    for (std::uint32_t i = 0; i < count; ++i)
        if (INetPolled* socket = mPolled[i]) socket->Poll();
    mPolling = false;
    for (std::uint32_t i = mPolled.size(); i-- > 0;)
        if (!mPolled[i]) mPolled.erase(mPolled.begin() + i);
}

bool CNetSocketManager::Add(INetPolled* socket)
{
    if (!socket || !mTask.IsOk()) return false;
    for (INetPolled* s : mPolled)
        if (s == socket) return false;
    return mPolled.push_back(socket) != nullptr;
}

void CNetSocketManager::Remove(INetPolled* socket)
{
    for (std::uint32_t i = 0; i < mPolled.size(); ++i) {
        if (mPolled[i] != socket) continue;
        if (mPolling)
            mPolled[i] = nullptr;
        else
            mPolled.erase(mPolled.begin() + i);
        return;
    }
}

std::int32_t CNetSocketManager::Count() const
{
    std::int32_t n = 0;
    for (INetPolled* s : mPolled)
        if (s) ++n;
    return n;
}

} // namespace qor::sal
