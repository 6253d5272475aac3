#pragma once
// The debug manager over the engine's message protocol: it listens for
// remote debugging tools, announces itself as "_QOR_RemoteControl._tcp",
// keeps the connected tools (clients), registers every debug message by
// name on its listening connection, answers "MsgSuscribe" and routes every
// other message a tool sends to the responses the services added.
//
// The protocol checks no one, so a tool must first prove that it may
// control the game: its first message after the handshake is "DbgSecret"
// carrying the secret given by SetSecret (the program writes it to a file
// only its user can read). A tool that sends anything else first, a wrong
// secret, or nothing within kSecretWaitMs is dropped unanswered and never
// reaches the services. Without a secret Init refuses to listen.
//
// Clients are the connection objects of accepted tools; message ids are the
// descriptor objects of the listener's registry. Main thread only.

#include <cstdint>

#include "dtl/vector.h"
#include "vyn/dbg/DebugMgr.h"
#include "vyn/net/connection/vynNetConnection.h"
#include "vyn/net/connection/vynNetMsgDescContainer.h"
#include "vyn/net/msg/vynNetTimeOut.h"
#include "vyn/net/service/vynNetService.h"
#include "vyn/net/vynNetListener.h"
#include "vyn/time/CTask.h"

namespace qor::vyn::dbg {

class CDebugMgr_Net : public CDebugMgr {
public:
    static constexpr const char* kServiceType = "_QOR_RemoteControl._tcp";
    static constexpr const char* kServiceDomain = "local";
    static constexpr const char* kSecretMsg = "DbgSecret";
    // The answer to "MsgSuscribe": the name field, then the result byte.
    static constexpr int kNameField = 128;
    static constexpr int kSuscribeAnswerBytes = kNameField + 1;
    // A secret is 16 to 128 printable characters.
    static constexpr int kSecretMinBytes = 16;
    static constexpr int kSecretMaxBytes = 128;
    // How long an accepted tool may take to present the secret.
    static constexpr std::int32_t kSecretWaitMs = 5000;
    static constexpr std::int32_t kSecretWaitChecks = 2;
    static constexpr std::int32_t kRepublishMs = 3000000;
    static constexpr std::int32_t kRepublishChecks = 10;
    // The largest raw payload one message carries (its size is 16 bits).
    static constexpr int kMaxRawBytes = 0xfffd;
    // The send flags of the game's records and of the tools' requests: the
    // combined socket's TCP half, an ordered stream that a frame writes at
    // once. The datagram half acknowledges every frame, so a stream of log
    // lines cost two datagrams a line there.
    static constexpr std::uint32_t kSendFlags = 4;

    struct TResponse {
        vynNetMsgDesc mDesc;
        dtl::vector<TRawResponse> mDelegates;
        bool operator==(const vynNetMsgDesc& desc) const { return mDesc == desc; }
        bool operator==(std::uint16_t id) const { return mDesc.MsgId() == id; }
    };
    struct TResResponse {
        vynNetMsgDesc mDesc;
        dtl::vector<CDebugMgr::TResResponse> mDelegates;
        bool operator==(const vynNetMsgDesc& desc) const { return mDesc == desc; }
        bool operator==(std::uint16_t id) const { return mDesc.MsgId() == id; }
    };

    CDebugMgr_Net() = default;
    ~CDebugMgr_Net() override;

    // Set before Init. The secret (copied; refused unless 16 to 128
    // printable characters). The address to listen on (null or empty:
    // loopback). Whether to announce the service on the local network.
    [[nodiscard]] bool SetSecret(const char* secret);
    void SetListenAddress(const char* address);
    void SetPublish(bool publish) { mPublish = publish; }

    // Listens on `port` (0: a free one) and announces `serviceName`; true
    // when both started. A failure leaves the manager ended.
    bool Init(const char* serviceName, unsigned short port);
    // Begins announcing the service, with the list of the services
    // registered by then; a failure is retried after kRepublishMs.
    bool StartPublishing();
    void End() override;

    void RegisterService(CDebugService* service) override;
    void UnregisterService(CDebugService* service) override;
    void* CreateMsgId(const char* name, bool resource) override;
    void Send(void* msgId, const void* data, int size) override;
    void Send(void* msgId, const void* data, int size, void* client) override;
    void Send(void* msgId, const res::CRes& res) override;
    void Send(void* msgId, const res::CRes& res, void* client) override;
    void* AddResponse(const char* name, const TRawResponse& response) override;
    void RemoveResponse(void* msgId, const TRawResponse& response) override;
    void* AddResResponse(const char* name, const CDebugMgr::TResResponse& response) override;
    void RemoveResResponse(void* msgId, const CDebugMgr::TResResponse& response) override;
    bool ConnectedClients() const override;
    // Closes every tool's connection in order (what was sent leaves first)
    // and drops any tool that connects after; true while a socket is still
    // shutting down.
    bool CloseForExit() override;
    bool IsClosedForExit() const { return mClosedForExit; }

    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);
    void ServiceResult(vynNetService& service, vynNetService::EResult result);
    void ConnectionResult(vynNetConnection& listener, vynNetConnection& client, vynNetConnection::EResult result);
    void MessagesResponse(vynNetResponseParams* params);

    // The port the listener reports (0 before Init).
    std::uint16_t Port() const { return mListener.Port(); }
    const vynNetConnection& Listener() const { return mListener; }
    const vynNetService& Service() const { return mService; }
    std::uint32_t ClientCount() const { return mClientConns.size(); }
    std::uint32_t PendingCount() const { return mPending.size(); }
    bool IsRepublishing() const { return mRepublish; }

private:
    struct TPending {
        vynNetConnection mConnection;
        vynNetTimeOut mTimeOut;
    };
    bool Listen(unsigned short port);
    void ForwardListener(vynNetListener& listener, vynNetSocket& socket, vynNetListener::EResult result);
    // Checks the first message of a tool not yet admitted: true when the
    // message may go on (the tool is admitted or was already).
    bool Admit(vynNetConnection& client, const vynNetResponseParams& params);
    void Drop(vynNetConnection client);
    // Ends the tool's transport: it sees the connection close.
    static void CloseTransport(const vynNetConnection& client);
    void SendRaw(void* msgId, const void* data, int size, vynNetConnection* to);
    void RefreshServiceList();

    vynTask mUpdateTask;
    vynNetTimeOut mRepublishTimeOut;
    bool mRepublish = false;
    bool mPublish = true;
    bool mClosedForExit = false;
    vynNetConnection mListener;
    vynNetListener mEngineListener; // when bound to an address other than loopback
    vynNetService mService;
    dtl::vector<TResponse> mResponses;
    dtl::vector<TResResponse> mResResponses;
    dtl::vector<vynNetConnection> mClientConns;
    dtl::vector<TPending> mPending;
    vynNetMsgDescContainer mMsgContainer;
    void* mSuscribeResponseId = nullptr;
    char mSecret[kSecretMaxBytes + 1] = {};
    int mSecretLength = 0;
    char mListenAddress[64] = {};
};

} // namespace qor::vyn::dbg
