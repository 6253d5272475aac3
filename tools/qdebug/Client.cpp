// The tool's end of the remote debug protocol.
#include "Client.h"

#include <chrono>
#include <csignal>
#include <thread>

#include "Records.h"
#include "res/EditRes.h"
#include "res/CUnmanagedRes.h"
#include "sal/NetPlatform.h"
#include "sal/net/posix/CPosixNet.h"
#include "sal/net/socket/CNetSocketManager.h"
#include "sal/net/salNet.h"
#include "vyn/dbg/DebugMgr_Net.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/net/msg/vynNetLayer.h"
#include "vyn/vyn.h"

namespace qdebug {

namespace {

using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
// Requests travel as the game sends its records.
constexpr std::uint32_t kSendFlags = qor::vyn::dbg::CDebugMgr_Net::kSendFlags;

// Volatile sig_atomic_t, as a signal handler may portably write little else. Nothing sets it back
// to 0, so after a stop every wait in this process whose condition does not hold yet gives up.
volatile std::sig_atomic_t sStop = 0;

// The records a tool receives; every one is a variable-size message.
const char* const kRawRecords[] = {"MsgSuscribeResponse", "LogLine", "LogTree", "DebugWatchMsg", "RemoveDebugWatchMsg"};

// A write that fails yields a default-constructed vynNetData, so a caller never sends a
// half-filled one.
qor::vynNetData Raw(const void* bytes, int size)
{
    qor::vynNetData data(qor::dtl::TTypeId(0), std::uint16_t(0));
    return data.WriteItems(1, bytes, size) ? data : qor::vynNetData();
}

// The steady clock keeps deadlines right when the wall clock is changed; only differences between
// two readings mean anything.
long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Close runs Frame, which needs the runtime and the platform, so both are ended after it. The
// runtime is ended only when Start succeeded, the platform in either case.
CClient::~CClient()
{
    (void)Close();
    if (mStarted) qor::vyn::End();
    qor::sal::CNetPlatform::End();
}

bool CClient::Close()
{
    if (mClosed) return true;
    // Set before the wait, so the destructor does not wait a second time after a Close that timed
    // out: later calls answer true at once, whatever the first one answered.
    mClosed = true;
    mConn.Reset();
    if (!mStarted) return true;
    // The socket manager gives a socket up once kShutDownMs have passed
    // since its shutdown began, which is after this; an orderly close with
    // a game that takes part lasts a few frames. Every socket gone within
    // half that time finished in order, never by the manager giving up.
    using qor::sal::CNetSocketManager;
    const CNetSocketManager* sockets = CNetSocketManager::sNetSocketManagerDefault;
    const long long end = NowMs() + CNetSocketManager::kShutDownMs / 2;
    for (;;) {
        if (NowMs() >= end) return false;
        Frame();
        // New sockets count as well as active ones. Without a socket manager there is nothing to
        // wait for, and the close counts as orderly.
        if (!sockets || (sockets->ActiveCount() == 0 && sockets->NewCount() == 0)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void CClient::Stop() { sStop = 1; }
bool CClient::Stopped() { return sStop != 0; }

bool CClient::Start()
{
    // Statics, because the runtime is handed their addresses and they must outlive any one client;
    // every CClient in the process shares them.
    static qor::sal::CPosixNetPlatform sPlatform;
    static qor::sal::CPosixNetBackend sBackend;
    static qor::vyn::net::CNetLayer sLayer;
    (void)qor::sal::CNetPlatform::SetPlatform(&sPlatform);
    (void)qor::sal::SetSalNetBackend(&sBackend);
    (void)qor::vyn::net::SetNetLayer(&sLayer);
    // The platform's run loop first, as the system layer starts it.
    if (!qor::sal::CNetPlatform::Init()) return false;
    mStarted = qor::vyn::Init(nullptr) && sLayer.IsStarted();
    return mStarted;
}

void CClient::Frame()
{
    // The flush comes last, so what the update sent can leave in the same frame instead of waiting
    // for the next.
    qor::sal::CNetPlatform::Pump();
    qor::vyn::Update();
    qor::sal::CNetPlatform::Flush();
}

bool CClient::PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const long long end = NowMs() + timeoutMs;
    // The condition is tested before the reasons to give up: if the awaited answer and the loss of
    // the connection come in the same frame, the result is still true.
    while (!done()) {
        // With a negative timeoutMs `end` already lies in the past, so the sign is tested first to
        // switch the deadline off.
        if (mLost || sStop || (timeoutMs >= 0 && NowMs() > end)) return false;
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool CClient::Connect(const char* host, std::uint16_t port, const std::string& secret, int timeoutMs,
                      std::string& error)
{
    if (!qor::vynNetConnection_CreateLocalTalker(&mConn, host, port,
                                                 qor::vynNetConnection::TResultDelegate(this, &CClient::OnResult))) {
        error = "cannot make a connection to that address";
        return false;
    }
    const qor::vynNetMsgDesc::TResponse response(this, &CClient::OnMessage);
    // Responses are registered before the first frame is pumped, so that no record can arrive
    // ahead of its handler.
    for (const char* name : kRawRecords) mConn.AddMsg(Name(name), 0, qor::vynNetMsgVariableSize).AddResponse(response);
    mConn.AddMsg(Name("CommandOutput"), qor::dtl::TypeId<qor::res::CRes>(), qor::vynNetMsgVariableSize)
        .AddResponse(response);
    // OnResult sets mConnected from inside Frame; this wait is what lets the connection make
    // progress.
    if (!PumpUntil([&] { return mConnected; }, timeoutMs)) {
        error = mLost ? "the game refused the connection" : "no answer from the game in time";
        return false;
    }
    // The secret goes first: the game drops a tool that sends anything else.
    const qor::vynNetMsgDesc desc = mConn.AddMsg(Name("DbgSecret"), 0, qor::vynNetMsgVariableSize);
    // True here means only that the secret was sent. A wrong one shows later, when the game drops
    // the connection and Subscribe answers -1.
    if (!mConn.Send(desc, Raw(secret.data(), static_cast<int>(secret.size())), kSendFlags)) {
        error = "the secret could not be sent";
        return false;
    }
    return true;
}

int CClient::Subscribe(const char* service, int timeoutMs)
{
    const std::string name(service);
    const qor::vynNetMsgDesc desc = mConn.AddMsg(Name("MsgSuscribe"), 0, qor::vynNetMsgVariableSize);
    // The terminator travels with the name, so "Log" goes out as 4 bytes; the secret is sent
    // without one.
    if (!mConn.Send(desc, Raw(name.c_str(), static_cast<int>(name.size() + 1)), kSendFlags)) return -1;
    int result = -1;
    (void)PumpUntil(
        [&] {
            // Answers are matched by service name, not by order. The match is erased, or a later
            // subscription to the same service would take this old answer for its own.
            for (std::size_t i = 0; i < mAnswers.size(); ++i)
                if (mAnswers[i].first == name) {
                    result = mAnswers[i].second ? 1 : 0;
                    mAnswers.erase(mAnswers.begin() + static_cast<long>(i));
                    return true;
                }
            return false;
        },
        timeoutMs);
    return result;
}

// Builds a dictionary with "Command" as an interned name and "Params" as an array of texts,
// present even when there are no arguments. It does not wait: the output comes back through
// OnMessage as a "CommandOutput" record.
bool CClient::SendCommand(const std::string& command, const std::vector<std::string>& args)
{
    qor::res::EditRes doc{qor::res::Dict()};
    qor::res::EditResRef root = doc.GetRoot();
    qor::res::EditResRef params = doc.Create(qor::res::eArray);
    if (!root.AddPair(Name("Command"), Name(command.c_str()))) return false;
    for (const std::string& arg : args)
        if (!params.Add(qor::res::StrData(arg.c_str(), static_cast<std::uint32_t>(arg.size())))) return false;
    if (!root.AddPair(Name("Params"), params)) return false;
    qor::res::CUnmanagedRes binary;
    if (!doc.Binarize(binary)) return false;
    const qor::vynNetData payload(binary);
    if (!payload.IsOk()) return false;
    const qor::vynNetMsgDesc desc =
        mConn.AddMsg(Name("RemoteCommand"), qor::dtl::TypeId<qor::res::CRes>(), qor::vynNetMsgVariableSize);
    return mConn.Send(desc, payload, kSendFlags);
}

void CClient::OnResult(qor::vynNetConnection&, qor::vynNetConnection&, qor::vynNetConnection::EResult result)
{
    // Both flags only ever go from false to true. mConnected therefore stays set after a loss, and
    // mLost is the one to ask whether the connection still stands.
    if (result == qor::vynNetConnection::Connected) mConnected = true;
    if (result == qor::vynNetConnection::Disconnected || result == qor::vynNetConnection::ConnectionLost ||
        result == qor::vynNetConnection::ConnectionError || result == qor::vynNetConnection::CantConnect ||
        result == qor::vynNetConnection::VersionError)
        mLost = true;
}

void CClient::OnMessage(qor::vynNetResponseParams* params)
{
    if (!params) return;
    const std::string name = params->mDesc.MsgStrId().c_str();
    const std::uint8_t* bytes = params->mPayload.DataPtr();
    const std::size_t size = params->mPayload.DataSize();
    if (name == "MsgSuscribeResponse") {
        std::string service, error;
        bool subscribed = false;
        // Subscription answers stop here for Subscribe to collect and never reach mOnRecord. One
        // that does not decode is dropped, so its Subscribe runs into the time-out.
        if (DecodeSuscribeAnswer(bytes, size, service, subscribed, error)) mAnswers.emplace_back(service, subscribed);
        return;
    }
    if (mOnRecord) mOnRecord(name, bytes, size);
}

} // namespace qdebug
