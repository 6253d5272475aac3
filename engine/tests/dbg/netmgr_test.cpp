// The network debug manager over the in-memory pipe, with real protocol
// connections as the tools: the secret a tool must present first, the
// answers to "MsgSuscribe", routing, lost clients, oversized messages, the
// close of every tool at the exit, and the start-up that makes it, writes
// the port file and takes it down.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "PipeNet.h"
#include "vyn/dbg/DebugMgr_Net.h"
#include "vyn/dbg/DebugService.h"
#include "vyn/dbg/DebugServices.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/NetData.h"

namespace netmgr_test {

using qor::vynNetConnection;
using qor::vynNetData;
using qor::vynNetMsgDesc;
using qor::vynNetResponseParams;
using qor::vyn::dbg::CDebugMgr;
using qor::vyn::dbg::CDebugMgr_Net;
using qor::vyn::dbg::CDebugService;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// The tools always talk to this port. Tests that need a different one use kPort + 1 or kPort + 2.
constexpr std::uint16_t kPort = 7300;
// 32 characters long. The refusal cases depend on that: one cuts it to 31, another changes only
// the last character.
const char* const kSecret = "0123456789abcdef0123456789abcdef";

// Writes the bytes as a single item with no terminator added, so a test that wants one puts '\0'
// in the string itself. An empty string is valid and gives an empty payload.
vynNetData Raw(const std::string& bytes)
{
    vynNetData data(qor::dtl::TTypeId(0), std::uint16_t(0));
    EXPECT_TRUE(data.WriteItems(1, bytes.data(), int(bytes.size())));
    return data;
}

// A service that records when a client is lost and what the manager then
// still holds.
class CSpyService : public CDebugService {
public:
    // The manager is asked before the base class handles the loss, so the record shows its state
    // at the moment of the call. "listed" means exactly one client is still held, so it is
    // meaningful only in tests with a single admitted tool. Without a manager the record says
    // "gone".
    void ClientLost(void* client) override
    {
        auto* mgr = static_cast<CDebugMgr_Net*>(Mgr());
        (*mLost).push_back(std::string(Name().c_str()) + (mgr && mgr->ClientCount() == 1 ? " listed" : " gone"));
        CDebugService::ClientLost(client);
    }
    CDebugMgr* Mgr() const { return mMgrSeen; }
    // Set by hand by the fixture and not by Init.
    CDebugMgr* mMgrSeen = nullptr;
    // Used without a null check, so it must be set before any client can be lost, and the vector
    // must outlive the service's last client.
    std::vector<std::string>* mLost = nullptr;
};

// A tool: a talker that presents a secret, subscribes and records what it
// receives and whether it was dropped.
struct TTool {
    vynNetConnection mConn;
    std::vector<std::pair<std::string, std::string>> mReceived; // name, bytes
    bool mConnected = false;
    // Set for a lost or closed connection and also for one that never came about.
    bool mGone = false;

    void OnResult(vynNetConnection&, vynNetConnection&, vynNetConnection::EResult r)
    {
        if (r == vynNetConnection::Connected) mConnected = true;
        if (r == vynNetConnection::Disconnected || r == vynNetConnection::ConnectionLost ||
            r == vynNetConnection::ConnectionError || r == vynNetConnection::CantConnect)
            mGone = true;
    }
    // The payload pointer is tested because a message may carry no bytes, which is then recorded
    // as an empty string.
    void OnMessage(vynNetResponseParams* p)
    {
        const auto* bytes = reinterpret_cast<const char*>(p->mPayload.DataPtr());
        mReceived.emplace_back(p->mDesc.MsgStrId().c_str(),
                               bytes ? std::string(bytes, p->mPayload.DataSize()) : std::string());
    }
    // This only begins the connection: mConnected is set later, while frames run. The delegates
    // keep this object's address, so a tool must not move after Start. Only the three names
    // registered here are recorded, and a test that expects another message has to add its name.
    bool Start()
    {
        if (!qor::vynNetConnection_CreateLocalTalker(&mConn, "pipe", kPort,
                                                     vynNetConnection::TResultDelegate(this, &TTool::OnResult)))
            return false;
        for (const char* name : {"MsgSuscribeResponse", "LogLine", "Big"})
            mConn.AddMsg(Name(name), 0, qor::vynNetMsgVariableSize)
                .AddResponse(vynNetMsgDesc::TResponse(this, &TTool::OnMessage));
        return true;
    }
    // True means only that the tool's own side took the message. The tests rely on this when they
    // send from tools that the manager has dropped or will not serve.
    bool Say(const char* name, const std::string& bytes)
    {
        return mConn.Send(mConn.AddMsg(Name(name), 0, qor::vynNetMsgVariableSize), Raw(bytes), 0);
    }
    // The payloads received under one name, in order of arrival.
    std::vector<std::string> Got(const char* name) const
    {
        std::vector<std::string> out;
        for (const auto& m : mReceived)
            if (m.first == name) out.push_back(m.second);
        return out;
    }
};

// Builds the expected answer: the name in a field of kNameField bytes padded with zeros, then one
// byte with the result. For "Log" and 1 that is L, o, g, zeros to the end of the field, then a
// byte of value 1. The name must fit the field, or the result byte would shift.
std::string Answer(const std::string& name, int result)
{
    std::string field(CDebugMgr_Net::kNameField, '\0');
    field.replace(0, name.size(), name);
    return field + char(result);
}

// The pipe's main loop with the property definitions the service's user
// data needs.
class CDbgNetLoop : public qortest::CPipeNetLoop {
protected:
    void SetUp() override
    {
        CPipeNetLoop::SetUp();
        // The holder is global, so the one in place is put aside and cleared before StartGlobal
        // makes this test's own. TearDown ends that one first and then puts the old one back.
        mOuterHolder = qor::CPropDef::mHolder;
        qor::CPropDef::mHolder = nullptr;
        ASSERT_TRUE(qor::CPropHolder::StartGlobal());
    }
    void TearDown() override
    {
        qor::CPropHolder::EndGlobal();
        qor::CPropDef::mHolder = mOuterHolder;
        CPipeNetLoop::TearDown();
    }
    qor::CPropHolder* mOuterHolder = nullptr;
};

class NetDebugMgr : public CDbgNetLoop {
protected:
    // The secret comes before Init, which fails without one. The services are registered in the
    // order Log, Command, Watches, and tests compare both the published list and the order of lost
    // clients with it. The last argument is true for Log alone, whose early messages are expected
    // to be replayed to a later subscriber.
    void SetUp() override
    {
        CDbgNetLoop::SetUp();
        ASSERT_TRUE(mMgr.SetSecret(kSecret));
        ASSERT_TRUE(mMgr.Init("Game", kPort));
        for (int i = 0; i < 3; ++i) {
            static const char* const kNames[3] = {"Log", "Command", "Watches"};
            mServices[i].mMgrSeen = &mMgr;
            mServices[i].mLost = &mLost;
            ASSERT_TRUE(mServices[i].Init(&mMgr, Name(kNames[i]), i == 0));
        }
        mLogLine = mMgr.CreateMsgId("LogLine", false);
    }
    // The tools close first, and the frames let the manager notice while the services can still be
    // told. The services then end while their manager exists, and the final frames let the
    // manager's own closing run before the loop goes.
    void TearDown() override
    {
        for (TTool& t : mTools) t.mConn.Reset();
        Frames(2);
        for (CSpyService& s : mServices) s.End();
        mMgr.End();
        Frames(2);
        CDbgNetLoop::TearDown();
    }
    // With a null secret the tool stays connected but pending. Admission is not checked here, so a
    // test that needs it checks ClientCount itself. The frames give the secret time to arrive and
    // be handled.
    TTool& Connect(const char* secret)
    {
        mTools.emplace_back();
        TTool& tool = mTools.back();
        EXPECT_TRUE(tool.Start());
        EXPECT_TRUE(PumpUntil([&] { return tool.mConnected; }));
        if (secret) EXPECT_TRUE(tool.Say(CDebugMgr_Net::kSecretMsg, secret));
        Frames(4);
        return tool;
    }

    CDebugMgr_Net mMgr;
    CSpyService mServices[3];
    std::vector<std::string> mLost;
    // A deque keeps its elements in place when it grows, so the references returned by Connect and
    // the delegates that point to a tool stay valid when another tool is added.
    std::deque<TTool> mTools;
    void* mLogLine = nullptr;
};

TEST_F(NetDebugMgr, ToolsThatDoNotPresentTheSecretFirstAreDroppedUnanswered)
{
    struct TCase {
        const char* name;
        const char* first;   // message sent first (null: none)
        std::string payload; // its bytes
        bool admitted;
    };
    const std::string secret(kSecret);
    // One terminator after the secret is accepted, but a wrong last character or a missing one is
    // not. A valid subscription does not help a tool that has not presented the secret, and a tool
    // that says nothing is dropped when the time limit passes.
    const TCase cases[] = {
        {"the secret", CDebugMgr_Net::kSecretMsg, secret, true},
        {"the secret with its terminator", CDebugMgr_Net::kSecretMsg, secret + '\0', true},
        {"a wrong secret", CDebugMgr_Net::kSecretMsg, "0123456789abcdef0123456789abcdeX", false},
        {"a prefix of the secret", CDebugMgr_Net::kSecretMsg, secret.substr(0, 31), false},
        {"a subscription first", "MsgSuscribe", std::string("Log") + '\0', false},
        {"nothing", nullptr, "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTool& tool = Connect(nullptr);
        if (c.first) ASSERT_TRUE(tool.Say(c.first, c.payload));
        Frames(4);
        if (!c.first) {
            // The limit passes on the engine clock.
            mClock.AdvanceMili(CDebugMgr_Net::kSecretWaitMs + 1);
            Frames(4);
        }
        EXPECT_EQ(mMgr.ClientCount(), c.admitted ? 1u : 0u);
        // No tool may be left undecided: by now it is either a client or dropped.
        EXPECT_EQ(mMgr.PendingCount(), 0u);
        ASSERT_TRUE(tool.Say("MsgSuscribe", std::string("Log") + '\0'));
        // The wait ends on either outcome, and both are checked after it, so a tool that was
        // answered and then dropped fails too.
        EXPECT_TRUE(PumpUntil([&] { return tool.mGone || !tool.Got("MsgSuscribeResponse").empty(); }, 40));
        EXPECT_EQ(tool.Got("MsgSuscribeResponse").size(), c.admitted ? 1u : 0u);
        EXPECT_EQ(tool.mGone, !c.admitted);
        // Each case has to leave no client behind, since the next one counts from zero.
        tool.mConn.Reset();
        Frames(4);
        EXPECT_EQ(mMgr.ClientCount(), 0u);
    }
}

TEST_F(NetDebugMgr, SubscriptionAnswersAreReadOnlyInsideThePayload)
{
    TTool& tool = Connect(kSecret);
    ASSERT_EQ(mMgr.ClientCount(), 1u);
    struct TCase {
        std::string payload;
        const char* answer; // null: no answer
        int result;
    };
    // The two sides of the limit: 127 characters and a terminator make 128 bytes and are answered,
    // while one character more is not.
    const std::string longest(127, 'n'), tooLong(128, 'n');
    // The name ends at the first zero, so bytes after it are ignored. An unknown name is answered
    // with result 0, but a payload without a terminator, an empty name and an empty payload get no
    // answer at all.
    const TCase cases[] = {
        {std::string("Log") + '\0', "Log", 1},
        {std::string("Watches") + '\0' + "trailing", "Watches", 1},
        {std::string("Nope") + '\0', "Nope", 0},
        {longest + '\0', longest.c_str(), 0},
        {tooLong + '\0', nullptr, 0},
        {"Log", nullptr, 0}, // no terminator inside the payload
        {std::string(1, '\0'), nullptr, 0},
        {"", nullptr, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.payload.size());
        // Only the answer to this case may be counted below.
        tool.mReceived.clear();
        ASSERT_TRUE(tool.Say("MsgSuscribe", c.payload));
        Frames(6);
        const std::vector<std::string> got = tool.Got("MsgSuscribeResponse");
        if (!c.answer) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], Answer(c.answer, c.result)); // the field is zero-filled
    }
    // Once admitted, a tool keeps its connection even after malformed subscriptions, unlike one
    // that fails to present the secret.
    EXPECT_FALSE(tool.mGone);
}

TEST_F(NetDebugMgr, SubscribersGetTheirMessagesOthersOnlyTheirAnswers)
{
    // Sent before anyone subscribes: replayed to the log's subscribers.
    for (int i = 0; i < 3; ++i) mServices[0].Send(mLogLine, "early", 5);
    TTool& watcher = Connect(kSecret);
    TTool& idle = Connect(kSecret);
    // Only the watcher subscribes. The idle tool is admitted as well, which shows that admission
    // alone brings no service messages.
    ASSERT_TRUE(watcher.Say("MsgSuscribe", std::string("Log") + '\0'));
    Frames(6);
    mServices[0].Send(mLogLine, "late", 4);
    Frames(6);
    // The three replayed messages come before the one sent after the subscription, in the order
    // they were sent.
    EXPECT_EQ(watcher.Got("LogLine"), (std::vector<std::string>{"early", "early", "early", "late"}));
    EXPECT_TRUE(idle.mReceived.empty());
    EXPECT_TRUE(mMgr.ConnectedClients());
}

TEST_F(NetDebugMgr, AClientLostWhileSubscribedLeavesEachServiceBeforeTheClientList)
{
    TTool& tool = Connect(kSecret);
    for (const char* name : {"Log", "Command", "Watches"})
        ASSERT_TRUE(tool.Say("MsgSuscribe", std::string(name) + '\0'));
    Frames(6);
    // All three subscriptions must be in place before the tool leaves, or a service would have no
    // client to lose.
    ASSERT_EQ(tool.Got("MsgSuscribeResponse").size(), 3u);
    for (CSpyService& s : mServices) ASSERT_EQ(s.ConnectedClients(), true);
    // The tool closes its own side, and the manager learns of it only while frames run.
    tool.mConn.Reset();
    ASSERT_TRUE(PumpUntil([&] { return mMgr.ClientCount() == 0; }));
    // Each service is told in registration order while the manager still counts the client, so a
    // service can still use it during the call.
    EXPECT_EQ(mLost, (std::vector<std::string>{"Log listed", "Command listed", "Watches listed"}));
}

// At the application's exit every tool's connection closes after what was
// already sent to it, the services let their clients go, and a tool that
// comes later is not served.
TEST_F(NetDebugMgr, ClosingForExitDeliversWhatWasSentThenClosesEveryToolAndServesNoNewOne)
{
    TTool& admitted = Connect(kSecret);
    // This tool never presents the secret, so the close has to reach pending connections as well
    // as clients.
    TTool& waiting = Connect(nullptr);
    ASSERT_TRUE(admitted.Say("MsgSuscribe", std::string("Log") + '\0'));
    Frames(6);
    ASSERT_EQ(mMgr.ClientCount(), 1u);
    ASSERT_EQ(mMgr.PendingCount(), 1u);
    // The last answer goes in the same frame as the close.
    mServices[0].Send(mLogLine, "last", 4);
    // The pipe's sockets belong to no socket manager: nothing is left
    // shutting down for the network to finish.
    EXPECT_FALSE(mMgr.CloseForExit());
    EXPECT_TRUE(mMgr.IsClosedForExit());
    EXPECT_EQ(mMgr.ClientCount(), 0u);
    EXPECT_EQ(mMgr.PendingCount(), 0u);
    // Here the services are told when the manager no longer counts the client, the reverse of an
    // ordinary loss. Command and Watches are told too, although the tool subscribed only to Log.
    EXPECT_EQ(mLost, (std::vector<std::string>{"Log gone", "Command gone", "Watches gone"}));
    // The manager's lists are empty at once, but the tools see the close only after more frames.
    ASSERT_TRUE(PumpUntil([&] { return admitted.mGone && waiting.mGone; }));
    EXPECT_EQ(admitted.Got("LogLine"), (std::vector<std::string>{"last"}));

    mTools.emplace_back();
    TTool& late = mTools.back();
    ASSERT_TRUE(late.Start());
    (void)PumpUntil([&] { return late.mGone; });
    // Even the right secret must not get the tool served once the manager has closed for exit. The
    // result of the wait above is ignored because what counts is the missing answer and the empty
    // lists.
    ASSERT_TRUE(late.Say(CDebugMgr_Net::kSecretMsg, kSecret));
    ASSERT_TRUE(late.Say("MsgSuscribe", std::string("Log") + '\0'));
    Frames(6);
    EXPECT_TRUE(late.Got("MsgSuscribeResponse").empty());
    EXPECT_EQ(mMgr.ClientCount(), 0u);
    EXPECT_EQ(mMgr.PendingCount(), 0u);
}

TEST_F(NetDebugMgr, ResponsesShareOneIdPerNameAndReachTheirDelegatesWithTheClient)
{
    // Keeps the last client and every payload. The two sinks are separate so that removing one can
    // be seen not to affect the other.
    struct TSink {
        std::vector<std::string> got;
        void* client = nullptr;
        void On(void* c, const void* data, int size)
        {
            client = c;
            got.emplace_back(static_cast<const char*>(data), std::size_t(size));
        }
    } a, b;
    void* idA = mMgr.AddResponse("Poke", CDebugMgr::TRawResponse(&a, &TSink::On));
    void* idB = mMgr.AddResponse("Poke", CDebugMgr::TRawResponse(&b, &TSink::On));
    ASSERT_NE(idA, nullptr);
    EXPECT_EQ(idA, idB);
    TTool& tool = Connect(kSecret);
    ASSERT_TRUE(tool.Say("Poke", "one"));
    Frames(6);
    // The id is shared, so the delegate says which response to remove. One built afresh from the
    // same object and method matches the one that was added. "one" reaches both sinks, "two" only
    // b.
    mMgr.RemoveResponse(idA, CDebugMgr::TRawResponse(&a, &TSink::On));
    ASSERT_TRUE(tool.Say("Poke", "two"));
    Frames(6);
    EXPECT_EQ(a.got, (std::vector<std::string>{"one"}));
    EXPECT_EQ(b.got, (std::vector<std::string>{"one", "two"}));
    EXPECT_NE(b.client, nullptr);
}

TEST_F(NetDebugMgr, ARawMessageTooLargeForTheProtocolIsRefusedNotCut)
{
    TTool& tool = Connect(kSecret);
    void* big = mMgr.CreateMsgId("Big", false);
    // One byte over the limit, so a message cut to fit would arrive as a payload of exactly
    // kMaxRawBytes.
    const std::string tooLarge(CDebugMgr_Net::kMaxRawBytes + 1, 'x');
    const std::string largest(60000, 'y');
    // Sent through the manager and not a service, so the tool receives it without any
    // subscription. The refused message must leave nothing behind that would hold up the next one.
    mMgr.Send(big, tooLarge.data(), int(tooLarge.size()));
    mMgr.Send(big, largest.data(), int(largest.size()));
    Frames(10);
    const std::vector<std::string> got = tool.Got("Big");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], largest);
}

TEST_F(NetDebugMgr, InitFailsEndedWithoutASecretOrAListener)
{
    // The port used here is free, so the missing secret is the only reason for the failure, and no
    // listener may be left open.
    CDebugMgr_Net noSecret;
    EXPECT_FALSE(noSecret.Init("Game", kPort + 1));
    EXPECT_FALSE(noSecret.IsInitialized());
    EXPECT_FALSE(noSecret.Listener().IsOk());
    // Empty, too short and containing spaces: SetSecret refuses each of them.
    for (const char* bad : {"", "short", "has a space inside it..."}) EXPECT_FALSE(noSecret.SetSecret(bad)) << bad;

    CDebugMgr_Net samePort; // the fixture's manager holds the port
    // With a valid secret, the port already in use is the only reason left for Init to fail. The
    // published service must be gone too, not just the listener.
    ASSERT_TRUE(samePort.SetSecret(kSecret));
    EXPECT_FALSE(samePort.Init("Game", kPort));
    EXPECT_FALSE(samePort.IsInitialized());
    EXPECT_FALSE(samePort.Service().IsOk());
}

TEST_F(NetDebugMgr, TheServiceListIsPublishedInRegistrationOrder)
{
    ASSERT_TRUE(mMgr.Service().IsOk());
    // The default is an empty list, so a missing property fails on the size below.
    const qor::dtl::vector<Name> names =
        mMgr.Service().GetUserData()->GetValue(qor::TPropName("Dbg_Services"), qor::dtl::vector<Name>());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].c_str(), "Log");
    EXPECT_STREQ(names[1].c_str(), "Command");
    EXPECT_STREQ(names[2].c_str(), "Watches");
}

// A fixture of its own, because the manager in NetDebugMgr already listens on kPort and a listen
// address has to be set before Init.
class NetDebugMgrAddress : public CDbgNetLoop {};

TEST_F(NetDebugMgrAddress, AListenerOnAnotherAddressServesToolsAsLoopbackDoes)
{
    CDebugMgr_Net mgr;
    ASSERT_TRUE(mgr.SetSecret(kSecret));
    mgr.SetListenAddress("::1");
    ASSERT_TRUE(mgr.Init("Game", kPort));
    CSpyService log;
    std::vector<std::string> lost;
    // The spy writes here when the tool leaves. It has no mMgrSeen in this test, so its record is
    // not compared.
    log.mLost = &lost;
    ASSERT_TRUE(log.Init(&mgr, Name("Log"), false));
    {
        // The inner block closes the tool and runs frames before the service and the manager end,
        // so both have let it go by then.
        TTool tool;
        ASSERT_TRUE(tool.Start());
        ASSERT_TRUE(PumpUntil([&] { return tool.mConnected; }));
        // The secret and the subscription go out with no frames between them, so the manager must
        // handle them in the order sent.
        ASSERT_TRUE(tool.Say(CDebugMgr_Net::kSecretMsg, kSecret));
        ASSERT_TRUE(tool.Say("MsgSuscribe", std::string("Log") + '\0'));
        ASSERT_TRUE(PumpUntil([&] { return !tool.Got("MsgSuscribeResponse").empty(); }));
        EXPECT_EQ(tool.Got("MsgSuscribeResponse")[0], Answer("Log", 1));
        tool.mConn.Reset();
        Frames(4);
    }
    log.End();
    mgr.End();
    Frames(2);
}

// ---- Start-up and shut-down ------------------------------------------------

class DebugStartUp : public CDbgNetLoop {
protected:
    void SetUp() override
    {
        CDbgNetLoop::SetUp();
        // mkdtemp writes the final name into this array, so it has to be writable. The slash is
        // added because file names are appended directly to the folder.
        char pattern[] = "/tmp/qor-netmgr-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = std::string(pattern) + "/";
    }
    // Runs End again after tests that have already called it, so a second End must do no harm. The
    // folder goes only after the services, which put their port file there.
    void TearDown() override
    {
        mServices.End();
        Frames(2);
        std::system(("rm -rf " + mFolder).c_str());
        CDbgNetLoop::TearDown();
    }
    // The application is opaque to the services: a name is all they ask.
    qor::vyn::CApplicationBase* App(const char* name)
    {
        // The address of sName stands in for the application, and AppName reads the name back
        // through the same cast. The pointer must never be used as a real application. A null name
        // gives a null application.
        sName = name;
        return name ? reinterpret_cast<qor::vyn::CApplicationBase*>(&sName) : nullptr;
    }
    static const char* AppName(qor::vyn::CApplicationBase* app) { return *reinterpret_cast<const char**>(app); }
    // Answers every parameter with sDbgPort, whatever its name, or with the caller's default when
    // sDbgPort is negative.
    static int Param(qor::vyn::CApplicationBase*, const char*, int def) { return sDbgPort >= 0 ? sDbgPort : def; }
    std::string PortFile() const { return mFolder + "remote-debug.port"; }

    // Static because the callbacks are plain functions with no fixture to read from. The values
    // therefore outlast a test, which is why the port test sets sDbgPort back to -1.
    static inline const char* sName = nullptr;
    static inline int sDbgPort = -1;
    std::string mFolder;
    qor::vyn::dbg::CDebugServices mServices{&DebugStartUp::AppName};
};

TEST_F(DebugStartUp, NothingIsCreatedUnlessAskedForByANamedApplication)
{
    struct TCase {
        const char* name;
        bool enabled;
    };
    // Three separate reasons to create nothing: not enabled, enabled under the name TCPConsole,
    // and enabled with no application.
    for (const TCase& c : {TCase{"Game", false}, TCase{"TCPConsole", true}, TCase{nullptr, true}}) {
        SCOPED_TRACE(c.name ? c.name : "(no name)");
        qor::vyn::dbg::CDebugServices::TRemoteDebug remote;
        remote.mEnabled = c.enabled;
        remote.mPort = kPort;
        remote.mPortFolder = mFolder.c_str();
        mServices.SetRemoteDebug(remote);
        EXPECT_EQ(mServices.Init(App(c.name)), 0);
        EXPECT_EQ(mServices.GetMgr(), nullptr);
        EXPECT_EQ(mServices.GetNetMgr(), nullptr);
        EXPECT_EQ(CDebugMgr::s_pDefaultInstance, nullptr);
        // A result other than 0 means the file is not there.
        EXPECT_NE(access(PortFile().c_str(), F_OK), 0);
        // The pipe's registry shows that no listener was left open, which the null managers alone
        // would not prove.
        EXPECT_TRUE(qortest::CPipeListener::Registry().empty());
    }
}

TEST_F(DebugStartUp, ListensWritesThePrivatePortFileAndTakesEverythingDown)
{
    struct TCase {
        int option;  // --debug-port (-1: none)
        int dbgPort; // "DbgPort" (-1: absent)
        std::uint16_t listening;
    };
    // The port comes from the option when there is one, otherwise from "DbgPort", here 7302, and
    // with neither it is 0. All three still have to start and write the file.
    for (const TCase& c : {TCase{kPort, -1, kPort}, TCase{-1, kPort + 2, kPort + 2}, TCase{-1, -1, 0}}) {
        SCOPED_TRACE(c.listening);
        sDbgPort = c.dbgPort;
        mServices.SetParamQuery(&DebugStartUp::Param);
        qor::vyn::dbg::CDebugServices::TRemoteDebug remote;
        remote.mEnabled = true;
        remote.mPort = c.option;
        remote.mPortFolder = mFolder.c_str();
        mServices.SetRemoteDebug(remote);
        ASSERT_EQ(mServices.Init(App("Game")), 1);
        ASSERT_NE(mServices.GetNetMgr(), nullptr);
        EXPECT_EQ(CDebugMgr::s_pDefaultInstance, mServices.GetNetMgr());
        EXPECT_EQ(mServices.GetNetMgr()->Port(), c.listening);
        ASSERT_EQ(mServices.GetNetMgr()->GetServiceCount(), 3u);

        struct stat st {};
        ASSERT_EQ(stat(PortFile().c_str(), &st), 0);
        // Only the owner may read or write the file, since it holds the secret.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::ifstream in(PortFile());
        std::string portWord, secretWord, secret;
        // No 16-bit port has this value, so a file that ends before the number cannot pass the
        // case that expects 0.
        unsigned port = 99999;
        in >> portWord >> port >> secretWord >> secret;
        EXPECT_EQ(portWord, "port");
        EXPECT_EQ(port, c.listening);
        EXPECT_EQ(secretWord, "secret");
        // The test sets no secret, so only its length can be checked.
        EXPECT_EQ(secret.size(), 32u);
        EXPECT_EQ(access((PortFile() + ".tmp").c_str(), F_OK), -1);

        // One CDebugServices object serves every case, so End must undo everything, port file
        // included, before the next Init. The frames after it let the old listener finish closing.
        mServices.End();
        EXPECT_EQ(CDebugMgr::s_pDefaultInstance, nullptr);
        EXPECT_EQ(mServices.GetNetMgr(), nullptr);
        EXPECT_EQ(mServices.GetLog(), nullptr);
        EXPECT_NE(access(PortFile().c_str(), F_OK), 0);
        Frames(2);
    }
    sDbgPort = -1;
}

TEST_F(DebugStartUp, AFailedListenerLeavesTheManagerWithoutServicesOrPortFile)
{
    // Uses the same port as the services will, so their listener cannot open.
    CDebugMgr_Net holder; // takes the port first
    ASSERT_TRUE(holder.SetSecret(kSecret));
    ASSERT_TRUE(holder.Init("Other", kPort));
    qor::vyn::dbg::CDebugServices::TRemoteDebug remote;
    remote.mEnabled = true;
    remote.mPort = kPort;
    remote.mPortFolder = mFolder.c_str();
    mServices.SetRemoteDebug(remote);
    EXPECT_EQ(mServices.Init(App("Game")), 0);
    // The network manager object stays available after the failure, but it is not initialised and
    // GetMgr does not offer it. Only End releases it.
    ASSERT_NE(mServices.GetNetMgr(), nullptr);
    EXPECT_FALSE(mServices.GetNetMgr()->IsInitialized());
    EXPECT_EQ(mServices.GetMgr(), nullptr);
    EXPECT_EQ(CDebugMgr::s_pDefaultInstance, nullptr);
    EXPECT_EQ(mServices.GetLog(), nullptr);
    EXPECT_NE(access(PortFile().c_str(), F_OK), 0);
    mServices.End();
    EXPECT_EQ(mServices.GetNetMgr(), nullptr);
    holder.End();
}

} // namespace netmgr_test
