// The watch service: refresh timing on a driven clock, what changes are
// sent, table prefixes, pending values and removals.
#include "dbg_fixture.h"

#include "numeric/vector.h"
#include "vyn/dbg/WatchService.h"
#include "vyn/time/ManualTimeSource.h"

using namespace qortest;
using namespace qor::vyn::dbg;

namespace {

class Watches : public DbgTest {
protected:
    void SetUp() override
    {
        DbgTest::SetUp();
        mTime = std::make_unique<qor::vyn::time::CScopedTimeSource>(mClock);
        ASSERT_TRUE(mMgr.Init());
        ASSERT_TRUE(mService.Init(&mMgr));
    }
    void TearDown() override
    {
        mService.End();
        mMgr.End();
        mTime.reset();
        DbgTest::TearDown();
    }
    void ConnectAndSubscribe()
    {
        mMgr.Connect(&mClient);
        ASSERT_TRUE(mMgr.SuscribeClient(HStrNS("Watches"), &mClient));
    }
    // "name=value" of every watch message since the last call, then cleared.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        for (const TSentMsg& msg : mMgr.mSent) {
            if (msg.mName == "DebugWatchMsg")
                out.push_back(Text(msg.mBytes, 20) + "=" + Text(msg.mBytes, 20 + U32(msg.mBytes, 8)));
            else if (msg.mName == "RemoveDebugWatchMsg")
                out.push_back("-" + Text(msg.mBytes, 0));
        }
        mMgr.mSent.clear();
        return out;
    }
    void After(unsigned ms)
    {
        mClock.AdvanceMili(ms);
        mService.Refresh();
    }
    using V = std::vector<std::string>;

    qor::vyn::time::CManualTimeSource mClock;
    std::unique_ptr<qor::vyn::time::CScopedTimeSource> mTime;
    CRecordingMgr mMgr;
    CDebugService_Watches mService;
    // Watched variables live in the fixture: the service reads them until
    // its end at tear-down.
    long long mBig = 1;
    double mReal = 0.5;
    qor::GVec3<float> mPosition{1.0f, 2.0f, 3.0f};
    int mClient = 0;
};

TEST_F(Watches, RefreshesComeMoreThanHalfASecondApartAndOnlyWithAClient)
{
    mService.WatchValue(HStrNS("Speed"), 3);
    struct TStep {
        unsigned advance; // ms before the refresh
        bool connect;     // connect and subscribe first
        int set;          // new value of Speed (-1: unchanged)
        V sent;
    };
    const TStep steps[] = {
        {600, false, 4, {}},         // no client: nothing compared or sent
        {0, true, -1, {"Speed=4"}},  // first pass after connecting: at once
        {500, false, 5, {}},         // 500 ms is not more than 500
        {1, false, -1, {"Speed=5"}}, // 501 ms
        {501, false, -1, {}},        // unchanged: nothing
        {600, false, 6, {"Speed=6"}},
    };
    for (const TStep& s : steps) {
        if (s.connect) ConnectAndSubscribe();
        if (s.set >= 0) *mService.GetWatches().GetValueAs<int>(0) = s.set;
        After(s.advance);
        EXPECT_EQ(Take(), s.sent) << s.advance;
    }
}

TEST_F(Watches, ValuesBehindPointersAreComparedOverTheirWholeType)
{
    long long& big = mBig;
    double& real = mReal;
    qor::GVec3<float>& position = mPosition;
    mService.WatchVariable(HStrNS("Big"), &big);
    mService.WatchVariable(HStrNS("Real"), &real);
    mService.WatchVariable(HStrNS("Pos"), &position);
    ConnectAndSubscribe();
    After(501);
    EXPECT_EQ(Take().size(), 3u);
    struct TCase {
        const char* what;
        void (*change)(long long&, double&, qor::GVec3<float>&);
        const char* sent;
    };
    const TCase cases[] = {
        {"upper half of a 64-bit integer", [](long long& b, double&, qor::GVec3<float>&) { b += 1ll << 40; }, "Big"},
        {"last bytes of a double", [](long long&, double& r, qor::GVec3<float>&) { r = 0.75; }, "Real"},
        {"z of a vector", [](long long&, double&, qor::GVec3<float>& p) { p.z = 9.0f; }, "Pos"},
    };
    for (const TCase& c : cases) {
        c.change(big, real, position);
        After(501);
        const V sent = Take();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].substr(0, sent[0].find('=')), c.sent) << c.what;
    }
}

TEST_F(Watches, TablesAreWatchedUnderTheirNameAndPendingValuesGoOnce)
{
    qor::CPropTable player;
    ASSERT_TRUE(player.MakeImp());
    player.Add(HStrNS("Speed"), 7);
    ASSERT_TRUE(mService.AddTableWatch(HStrNS("Player"), &player));
    EXPECT_FALSE(mService.AddTableWatch(HStrNS(""), &player));
    EXPECT_TRUE(mService.AddPending(HStrNS("Goal"), 1));
    After(600); // no client: the pending value waits
    EXPECT_EQ(mService.GetPendingCount(), 1u);
    ConnectAndSubscribe();
    After(0); // more than 500 ms since the last refresh: at once
    EXPECT_EQ(Take(), (V{"Player/Speed=7", "Goal=1"}));
    After(501);
    EXPECT_EQ(Take(), V{});
    EXPECT_EQ(mService.GetPendingCount(), 0u);
    // Updaters run after the comparisons: their changes go at the next refresh.
    struct CBump {
        qor::CPropTable* table;
        void Run() { ++*table->GetValueAs<int>(0); }
    } bump{&player};
    mService.AddWatchUpdater(qor::dtl::delegate<void()>(&bump, &CBump::Run));
    After(501);
    EXPECT_EQ(Take(), V{});
    After(501);
    EXPECT_EQ(Take(), V{"Player/Speed=8"});
    mService.RemoveWatchUpdater(qor::dtl::delegate<void()>(&bump, &CBump::Run));
    EXPECT_TRUE(mService.RemoveTableWatch(&player));
    EXPECT_EQ(Take(), V{"-Player/Speed"});
}

TEST_F(Watches, ANewClientSeesCurrentValuesOnlyWhenSubscribedAndEndAnnouncesRemovals)
{
    mService.WatchValue(HStrNS("A"), 1);
    mService.WatchValue(HStrNS("B"), 2.5f);
    mService.WatchValue(HStrNS("C"), HStrNS("zebrafish"));
    ConnectAndSubscribe(); // connected before subscribing: nothing yet
    EXPECT_EQ(Take(), V{});
    After(501);
    EXPECT_EQ(Take(), (V{"A=1", "B=2.500", "C=zebrafish"}));
    int late = 0;
    mMgr.Connect(&late);
    EXPECT_EQ(Take(), V{});
    // A removal sends the last change first.
    *mService.GetWatches().GetValueAs<int>(0) = 5;
    EXPECT_TRUE(mService.RemoveWatch(HStrNS("A")));
    EXPECT_FALSE(mService.RemoveWatch(HStrNS("A")));
    EXPECT_EQ(Take(), (V{"A=5", "-A"}));
    mService.End();
    EXPECT_EQ(Take(), (V{"-B", "-C"}));
    EXPECT_TRUE(GetWatchers().empty());
}

} // namespace
