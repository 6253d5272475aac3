// The net layer's start and stop.
#include "vyn/net/msg/vynNetLayer.h"

#include "sal/net/salNet.h"
#include "vyn/mem/memory.h"
#include "vyn/net/msg/NetTempBuffer.h"

namespace qor::vyn {

namespace {

// Framing's pool of temporary frame buffers, unless a test puts others.
TNetTempBufferHooks sTempBufferHooks{&NetPrepareTempBuffer, &NetEndTempBuffer};

void PrepareTempBuffers()
{
    if (sTempBufferHooks.mPrepare) sTempBufferHooks.mPrepare();
}

void EndTempBuffers()
{
    if (sTempBufferHooks.mEnd) sTempBufferHooks.mEnd();
}

} // namespace

// Returns the replaced hooks so that the caller can put them back. Swap them while the layer is
// stopped, or one set prepares the buffers and another ends them.
TNetTempBufferHooks SetNetTempBufferHooks(const TNetTempBufferHooks& hooks)
{
    const TNetTempBufferHooks previous = sTempBufferHooks;
    sTempBufferHooks = hooks;
    return previous;
}

namespace net {

// Starts sockets, temporary buffers and the socket manager in that order. A layer already started
// is ended first, so repeated calls do not stack up.
bool CNetLayer::Init()
{
    if (mStarted) End();
    if (!salNetInit()) return false;
    PrepareTempBuffers();
    EndSocketManager();
    mSocketManager = mem::New<sal::CNetSocketManager>();
    if (!mSocketManager || !mSocketManager->Init()) {
        // Undoes the completed steps in reverse order; mStarted is still false, so End would not
        // do it.
        EndSocketManager();
        EndTempBuffers();
        salNetEnd();
        return false;
    }
    // Published only after the manager's own Init succeeded.
    sal::CNetSocketManager::sNetSocketManagerDefault = mSocketManager;
    mStarted = true;
    return true;
}

void CNetLayer::End()
{
    if (!mStarted) return;
    mStarted = false;
    EndSocketManager();
    EndTempBuffers();
    salNetEnd();
}

void CNetLayer::EndSocketManager()
{
    // The default is cleared only if it is this layer's manager, and before the object is deleted,
    // so that it never dangles.
    if (sal::CNetSocketManager::sNetSocketManagerDefault == mSocketManager)
        sal::CNetSocketManager::sNetSocketManagerDefault = nullptr;
    if (!mSocketManager) return;
    mSocketManager->End();
    mem::Delete(mSocketManager);
    mSocketManager = nullptr;
}

} // namespace net
} // namespace qor::vyn
