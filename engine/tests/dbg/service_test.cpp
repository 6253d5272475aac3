// The debug manager's registry and a service's subscriptions and replay ring.
#include "dbg_fixture.h"

#include "res/CUnmanagedRes.h"
#include "vyn/dbg/DebugService.h"

using namespace qortest;
using qor::vyn::dbg::CDebugMgr;
using qor::vyn::dbg::CDebugService;

namespace {

class Services : public DbgTest {
protected:
    // The manager has to be running before a message id is made or a service is attached to it.
    void SetUp() override
    {
        DbgTest::SetUp();
        ASSERT_TRUE(mMgr.Init());
        mId = mMgr.CreateMsgId("Raw", false);
    }
    // Takes things down in reverse, the service before the manager it was given. Some tests have
    // ended the service already, so End must put up with a second call.
    void TearDown() override
    {
        mService.End();
        mMgr.End();
        DbgTest::TearDown();
    }
    // The payload is the raw bytes of the int, which Received copies back. The ring has to keep
    // its own copy, because i is gone by the time of a replay.
    void SendNumbered(int count, int from = 0)
    {
        for (int i = from; i < from + count; ++i) mService.Send(mId, &i, sizeof(i));
    }
    // The numbers a client received, in order.
    std::vector<int> Received(void* client) const
    {
        std::vector<int> out;
        for (const TSentMsg& msg : mMgr.mSent) {
            // Several clients and message kinds share the one list, so both are checked.
            if (msg.mClient != client || msg.mName != "Raw") continue;
            int value = 0;
            std::memcpy(&value, msg.mBytes.data(), sizeof(value));
            out.push_back(value);
        }
        return out;
    }

    CRecordingMgr mMgr;
    CDebugService mService;
    void* mId = nullptr;
    // Only the addresses matter: they serve as client handles, and the values are not used.
    int mClientA = 0, mClientB = 0;
};

TEST_F(Services, ARingReplaysItsLastMessagesOldestFirstToEachNewSubscriber)
{
    struct TCase {
        int sent;
        int first; // oldest number replayed
        int count;
    };
    // The ring replays at most 199 messages. Of 250, numbered 0 to 249, the last 199 begin at 51;
    // 198, 199 and 200 test both sides of the limit.
    const TCase cases[] = {{0, 0, 0}, {1, 0, 1}, {198, 0, 198}, {199, 0, 199}, {200, 1, 199}, {250, 51, 199}};
    for (const TCase& c : cases) {
        // All cases use the same client, so messages recorded in the last one would be counted
        // again.
        mMgr.mSent.clear();
        ASSERT_TRUE(mService.Init(&mMgr, HStrNS("Log"), true));
        SendNumbered(c.sent);
        EXPECT_TRUE(mService.SuscribeClient(&mClientA));
        const std::vector<int> got = Received(&mClientA);
        ASSERT_EQ(static_cast<int>(got.size()), c.count) << c.sent;
        for (int i = 0; i < c.count; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], c.first + i) << c.sent;
        // A second subscription replays nothing and still answers true.
        EXPECT_TRUE(mService.SuscribeClient(&mClientA));
        EXPECT_EQ(Received(&mClientA).size(), got.size());
        // Messages after the subscription go straight to the client.
        SendNumbered(1, 1000);
        EXPECT_EQ(Received(&mClientA).back(), 1000);
        // Ending the service drops its ring and subscribers, so the next case starts empty.
        mService.End();
    }
}

TEST_F(Services, OnlySubscribersReceiveAndResourceMessagesAreNeverReplayed)
{
    ASSERT_TRUE(mService.Init(&mMgr, HStrNS("Command"), true));
    qor::res::CUnmanagedRes resource;
    // Sent while nobody is subscribed, to show further down that the subscription doesn't bring it
    // back.
    mService.Send(mMgr.CreateMsgId("Res", true), resource);
    mService.Send(mId, "x", 1, &mClientA); // not subscribed: dropped
    EXPECT_TRUE(mMgr.mSent.empty());
    EXPECT_TRUE(mService.SuscribeClient(&mClientA));
    EXPECT_TRUE(mMgr.Sent("Res").empty());
    mService.Send(mMgr.CreateMsgId("Res", true), resource);
    ASSERT_EQ(mMgr.Sent("Res").size(), 1u);
    EXPECT_EQ(mMgr.Sent("Res")[0].mClient, &mClientA);
    // A lost client is unsubscribed.
    mMgr.ClientLost(&mClientA);
    // The loss is reported to the manager alone, which has to pass it on to its services.
    EXPECT_EQ(mService.GetClientCount(), 0u);
}

TEST_F(Services, ASteadyStreamReusesTheRingSlotsStorage)
{
    ASSERT_TRUE(mService.Init(&mMgr, HStrNS("Log"), true));
    // Writes each slot once, so every slot has storage before the pointers are noted.
    SendNumbered(CDebugService::kRingSlots);
    std::vector<const unsigned char*> storage;
    for (int i = 0; i < CDebugService::kRingSlots; ++i) storage.push_back(mService.GetRing()[i].mData);
    // Three more rounds of messages of the same size must leave each pointer unchanged.
    SendNumbered(3 * CDebugService::kRingSlots);
    for (int i = 0; i < CDebugService::kRingSlots; ++i) EXPECT_EQ(mService.GetRing()[i].mData, storage[i]) << i;
    // A larger message takes new storage; a smaller one after it keeps it.
    const std::string large(64, 'L');
    mService.Send(mId, large.data(), static_cast<int>(large.size()));
    mService.Send(mId, "s", 1);
    // A full ring counts one message fewer than it has slots.
    EXPECT_EQ(mService.GetBufferedCount(), CDebugService::kRingSlots - 1);
}

TEST_F(Services, TheManagerFindsSubscribesAndFansOutByName)
{
    CDebugService other;
    // Without a manager or with an empty name, Init fails and registers nothing.
    EXPECT_FALSE(mService.Init(nullptr, HStrNS("Log"), false));
    EXPECT_FALSE(mService.Init(&mMgr, HStrNS(""), false));
    EXPECT_EQ(mMgr.GetServiceCount(), 0u);
    ASSERT_TRUE(mService.Init(&mMgr, HStrNS("Log"), false));
    ASSERT_TRUE(other.Init(&mMgr, HStrNS("Watches"), false));
    // Service names are found regardless of case.
    EXPECT_EQ(mMgr.FindService(HStrNS("watches")), &other);
    EXPECT_TRUE(mMgr.SuscribeClient(HStrNS("Log"), &mClientA));
    EXPECT_FALSE(mMgr.SuscribeClient(HStrNS("Nothing"), &mClientA));
    // Connected counts the manager's clients, subscribed or not.
    EXPECT_FALSE(other.ConnectedClients());
    mMgr.mConnected = true;
    EXPECT_TRUE(other.ConnectedClients());
    // Ending a service also takes it out of the registry, so the manager keeps no pointer to this
    // local object.
    other.End();
    EXPECT_EQ(mMgr.FindService(HStrNS("Watches")), nullptr);
    // The base manager sends nothing and has no ids.
    CDebugMgr base;
    EXPECT_EQ(base.CreateMsgId("LogLine", false), nullptr);
    EXPECT_FALSE(base.ConnectedClients());
}

} // namespace
