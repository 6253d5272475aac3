#pragma once
// A TCP socket's platform half on POSIX: a non-blocking descriptor on the
// run loop whose callbacks only record (connect outcome, bytes into the
// receive buffer, a deferred close); the owner reports from Update.

#include <cstdint>

#include "dtl/vector.h"
#include "sal/net/posix/CRunLoop.h"
#include "sal/net/socket/CNetRecvBuffer.h"
#include "sal/net/socket/CSocketTcp.h"
#include "vyn/net/msg/vynNetTimeOut.h"

namespace qor::sal {

class CSocketImp_Posix final : public ISocketImp, public IRunLoopSource {
public:
    // The most bytes a socket keeps of sends the system did not take yet;
    // beyond it Send answers 0 (would block).
    static constexpr std::int32_t kMaxPendingSend = 1024 * 1024;

    explicit CSocketImp_Posix(CSocketTcp* owner) : mOwner(owner) {}
    ~CSocketImp_Posix() override;

    // Wraps an accepted descriptor (taken over, closed on failure).
    bool Init(int fd, std::uint16_t port, ISocket::ESocketType type, const ISocket::TResultDelegate& result);

    bool CreateSocket(ISocket::ESocketType type) override;
    bool ConnectSocket(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port) override;
    bool Update() override;
    CSocketTcp* CheckNewConnection() override;
    bool ShutDown() override;
    bool IsShutDownFinished() override { return mFd < 0; }
    bool IsSocketOk() override { return mFd >= 0; }
    std::int32_t Send(const std::uint8_t* bytes, std::int32_t length, std::uint32_t flags) override;
    std::int32_t DataToReceive() override { return mRecv.GetWrittenData(); }
    std::int32_t Receive(std::uint8_t* buffer, std::int32_t size) override { return mRecv.ReadData(buffer, size); }
    void End() override;
    bool IsQuiet() const override { return mFd < 0 || (mState == eIdle && mPending.empty()); }

    void OnReadable() override;
    void OnWritable() override;
    // Writes what the frame's sends kept back.
    void OnFlush() override;

    enum EConnectState { eIdle = 0, eConnecting = 1, eConnectedPending = 2, eFailed = 3 };
    EConnectState GetConnectState() const { return mState; }
    int GetDescriptor() const { return mFd; }

private:
    bool Listen(const vyn::HashString<vyn::CHStrMgrNS>& host);
    void CloseSocket(bool deferred, ISocket::EResult result);
    void CloseDescriptor();
    bool FlushPending();
    void CancelKeptFlush();

    CSocketTcp* mOwner;
    int mFd = -1;
    EConnectState mState = eIdle;
    bool mShutDownSent = false;
    CNetRecvBuffer mRecv;
    bool mIoError = false;
    // A listening socket's loop said a connection waits, and no accept has
    // found none since: accept is tried only then, not on every pass.
    bool mAcceptWaiting = false;
    vynNetTimeOut mConnectTimeOut;
    dtl::vector<std::uint8_t> mPending; // the unsent tail of earlier sends, in order
    bool mFlushAsked = false;           // mPending waits for the run loop's flush
};

} // namespace qor::sal
