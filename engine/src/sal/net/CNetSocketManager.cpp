// The socket manager: its task and its list of polled sockets.
#include "sal/net/CNetSocketManager.h"

#include "vyn/strings/HashString.h"
#include "vyn/time/CQueueManager.h"

namespace qor::sal {

CNetSocketManager* CNetSocketManager::sNetSocketManagerDefault = nullptr;

bool CNetSocketManager::Init()
{
    if (mTask.IsOk()) return true;
    mTask = vynQueueManager::DefaultAsyncQueueAddTask(
        vynQueueManager::eNormal, vynTask::TDelegate(this, &CNetSocketManager::Update), dtl::any_ptr(),
        vyn::HashString<vyn::CHStrMgrNS>("Socket Manager"));
    return mTask.IsOk();
}

void CNetSocketManager::End()
{
    if (mTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mTask);
    mTask = vynTask();
    // Detaching may make a socket drop its last reference elsewhere; the
    // list is emptied first so nothing reaches back into it.
    dtl::vector<INetPolled*> sockets(static_cast<dtl::vector<INetPolled*>&&>(mSockets));
    mSockets.clear();
    for (INetPolled* socket : sockets)
        if (socket) socket->Detach();
}

bool CNetSocketManager::Add(INetPolled* socket)
{
    if (!socket || !mTask.IsOk()) return false;
    for (INetPolled* s : mSockets)
        if (s == socket) return false;
    return mSockets.push_back(socket) != nullptr;
}

void CNetSocketManager::Remove(INetPolled* socket)
{
    for (std::uint32_t i = 0; i < mSockets.size(); ++i) {
        if (mSockets[i] != socket) continue;
        if (mPolling)
            mSockets[i] = nullptr;
        else
            mSockets.erase(mSockets.begin() + i);
        return;
    }
}

std::int32_t CNetSocketManager::Count() const
{
    std::int32_t n = 0;
    for (INetPolled* s : mSockets)
        if (s) ++n;
    return n;
}

vynTask::EState CNetSocketManager::Update(int, vynTask, dtl::any_ptr&)
{
    mPolling = true;
    // Sockets added during the pass wait for the next one.
    const std::uint32_t count = mSockets.size();
    for (std::uint32_t i = 0; i < count; ++i)
        if (INetPolled* socket = mSockets[i]) socket->Poll();
    mPolling = false;
    for (std::uint32_t i = mSockets.size(); i-- > 0;)
        if (!mSockets[i]) mSockets.erase(mSockets.begin() + i);
    return vynTask::eRunning;
}

} // namespace qor::sal
