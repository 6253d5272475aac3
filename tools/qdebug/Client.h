#pragma once
// The tool's end of the remote debug protocol: the runtime it needs (interned
// names, task queues, the network layer over POSIX sockets), one connection
// to the game, the secret sent first, subscriptions and remote commands, and
// the records that arrive, handed on by name with their bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/connection/vynNetConnection.h"

namespace qdebug {

class CClient {
public:
    // (message name, bytes): every debug record that arrives.
    using TOnRecord = std::function<void(const std::string&, const std::uint8_t*, std::size_t)>;

    CClient() = default;
    ~CClient();
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    // Starts the runtime; false when it cannot.
    bool Start();
    // Connects and presents the secret; false (reason in `error`) when no
    // connection is made within `timeoutMs`.
    bool Connect(const char* host, std::uint16_t port, const std::string& secret, int timeoutMs, std::string& error);
    // Subscribes to a service and waits for the answer: 1 subscribed, 0 no
    // such service, -1 no answer within the time (or the connection lost).
    int Subscribe(const char* service, int timeoutMs);
    // Sends "RemoteCommand" with the arguments as "Params" (texts).
    bool SendCommand(const std::string& name, const std::vector<std::string>& args);
    // Runs the loop until `done` holds, the time passes (timeoutMs < 0:
    // never), the connection is lost or Stop is asked; true when `done` held.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
    // Closes the connection and waits for every socket to finish its
    // orderly shutdown: false when the game did not take part within half
    // the socket manager's shut-down time (a game that stopped its
    // network); the layer's end then waits out the rest.
    // The destructor closes too, if this was not called.
    bool Close();
    // Asks the loop to stop (safe from a signal handler).
    static void Stop();
    static bool Stopped();

    void SetOnRecord(const TOnRecord& onRecord) { mOnRecord = onRecord; }
    bool IsLost() const { return mLost; }

private:
    void OnResult(qor::vynNetConnection&, qor::vynNetConnection&, qor::vynNetConnection::EResult result);
    void OnMessage(qor::vynNetResponseParams* params);
    void Frame();

    bool mStarted = false;
    bool mConnected = false;
    bool mLost = false;
    bool mClosed = false;
    qor::vynNetConnection mConn;
    TOnRecord mOnRecord;
    std::vector<std::pair<std::string, bool>> mAnswers; // subscription answers
};

} // namespace qdebug
