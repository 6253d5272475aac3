#pragma once
// The community server on the engine's message protocol: a listener on one
// address and port whose accepted clients send "MsgQuerySession",
// "MsgQueryLeaderboard" and "MsgQueryAchievement" requests; each request is
// answered under the same name on the same client, after its change is
// committed. One session per client connection holds who is logged in.
//
// The server runs on the engine's main loop: the caller has started the
// names, a default task-queue manager and the net layer, and calls Frame()
// in its loop. Main thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Faults.h"
#include "Handler.h"
#include "res/CUnmanagedRes.h"
#include "vyn/net/connection/vynNetConnection.h"

namespace qor {
struct vynNetResponseParams;
}

namespace qor::communityd {

struct TServerOptions {
    std::string mAddress = "127.0.0.1";
    std::uint16_t mPort = 7461;
    int mMaxClients = 256; // connections beyond it are dropped at once
    THandlerOptions mHandler;
    TFaults mFaults;
};

class CServer {
public:
    CServer(CStore& store, const CCatalogue& catalogue) : mStore(store), mCatalogue(catalogue) {}
    ~CServer() { Stop(); }
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // Listens and registers the three messages. False with `error` set when
    // the address cannot be listened on.
    [[nodiscard]] bool Start(const TServerOptions& options, std::string& error);
    void Stop();
    // The port listened on (the one the system chose for port 0).
    std::uint16_t Port() const;
    bool IsReady() const { return mReady; }
    // Sends the answers whose delay has passed.
    void Frame();
    std::size_t Clients() const { return mSessions.size(); }

private:
    struct TPending {
        std::chrono::steady_clock::time_point mDue;
        vynNetConnection mClient;
        std::uint16_t mMsgId;
        vynNetData mPayload;
    };

    void OnListener(vynNetListener& listener, vynNetSocket& socket, vynNetListener::EResult result);
    void OnConnection(vynNetConnection& self, vynNetConnection& other, vynNetConnection::EResult result);
    void OnRequest(vynNetResponseParams* params);
    void Send(vynNetConnection client, std::uint16_t msgId, const vynNetData& payload);
    // Closes one half of the client's combined socket, as a fault asks.
    void CloseHalf(const vynNetConnection& client);

    CStore& mStore;
    const CCatalogue& mCatalogue;
    TServerOptions mOptions;
    std::unique_ptr<CHandler> mHandler;
    vynNetListener mListener;
    vynNetConnection mConnection;
    vynNetMsgDesc mMsgs[3];
    std::unordered_map<const void*, TSession> mSessions;
    std::deque<TPending> mPending;
    bool mReady = false;
    // Faults: the listener that withholds pairing numbers; the id of the
    // version question; accepted sockets and what their connections see
    // instead; clients that have lost a half or are about to.
    CMuteListener mMute;
    std::uint16_t mAskVersionId = 0;
    std::unordered_map<const void*, vynNetSocket> mWrapped;
    std::unordered_set<const void*> mHalfClosed;
    std::vector<vynNetConnection> mCloseHalfDue;
};

} // namespace qor::communityd
