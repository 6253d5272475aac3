#pragma once
// The net layer the program installs in the runtime's slot (vyn/net/vynNet.h):
// starting it brings up the platform network layer, framing's temporary
// frame buffers and the socket manager; stopping it takes them down in the
// reverse order. The program installs one CNetLayer before the runtime
// starts; the runtime's start and end then start and stop it.

#include "sal/net/socket/CNetSocketManager.h"
#include "vyn/net/vynNet.h"

namespace qor::vyn {

// Framing's temporary frame buffers, as the layer starts and ends them. By
// default they are framing's pool (NetPrepareTempBuffer and
// NetEndTempBuffer, NetTempBuffer.h); a test may put others, and a null
// hook is skipped.
struct TNetTempBufferHooks {
    void (*mPrepare)() = nullptr; // makes the buffer pool exist before the first frame
    void (*mEnd)() = nullptr;     // frees every buffer and the pool
};
// Installs the hooks and returns those installed before.
TNetTempBufferHooks SetNetTempBufferHooks(const TNetTempBufferHooks& hooks);

namespace net {

class CNetLayer final : public INetLayer {
public:
    CNetLayer() = default;
    ~CNetLayer() override { End(); }
    CNetLayer(const CNetLayer&) = delete;
    CNetLayer& operator=(const CNetLayer&) = delete;

    // Starts the platform network layer (false, nothing else done, when it
    // cannot start), prepares the temporary buffers, ends a socket manager
    // left from an earlier start, and makes, starts and publishes a new one
    // (sal::CNetSocketManager::sNetSocketManagerDefault). When the manager
    // cannot start (no default task queue) everything started is stopped
    // again and the answer is false. A started layer starts again.
    [[nodiscard]] bool Init() override;
    // Ends and frees the socket manager (the default becomes null), frees
    // the temporary buffers and stops the platform network layer. Only what
    // this layer started is stopped; nothing when it is not started.
    void End() override;

    bool IsStarted() const { return mStarted; }
    sal::CNetSocketManager* GetSocketManager() const { return mSocketManager; }

private:
    void EndSocketManager();

    sal::CNetSocketManager* mSocketManager = nullptr; // owned
    bool mStarted = false;
};

} // namespace net
} // namespace qor::vyn
