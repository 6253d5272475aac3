// The socket manager: creation, registration, the update pass and the
// shutdown of every platform socket.
#include "sal/net/socket/CNetSocketManager.h"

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
    if (!mTask.IsOk()) return false;
    mInitialized = true;
    mInUpdate = false;
    return true;
}

void CNetSocketManager::End()
{
    // Sockets registered without a task are freed all the same.
    LiberaVars();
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

void CNetSocketManager::LiberaVars()
{
    while (!mNew.empty() || !mActive.empty() || !mToDestroy.empty()) {
        Update(true, true);
        if (mNew.empty() && mActive.empty() && mToDestroy.empty()) break;
        // The shutdown frames and their answers travel while we wait: the
        // run loop goes on, so a shutdown can finish before its limit.
        CRunLoop::GetCurrent().Pump();
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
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
}

void CNetSocketManager::Update(bool shutDownAll, bool)
{
    // Sockets registered during this pass wait for the next one.
    while (!mNew.empty()) {
        InfoSocket info{mNew[0], false, vynNetTimeOut()};
        if (!mActive.push_back(info)) break; // no memory: it waits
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
    mInUpdate = true;
    for (std::uint32_t i = 0; i < mActive.size();) {
        ISocket* socket = mActive[i].mSocket;
        (void)socket->Update();
        // The update may have handed sockets back or registered new ones;
        // the record is found again by its socket.
        if (i >= mActive.size() || mActive[i].mSocket != socket) continue;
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
        ++i;
    }
    mInUpdate = false;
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
