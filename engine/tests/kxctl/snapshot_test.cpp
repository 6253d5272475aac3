// Snapshot recording and playback: frames taken at every interval of
// recording time however the updates slice it, the start clamped to what
// the ring holds, speed changes that keep the frame shown, and playback
// that writes the recorded poses while the network stands still.
#include "ctl_fixture.h"
#include "gfx/api/CFrameSnapshot.h"
#include "kxNetwork.h"

namespace ctltest {
namespace {

class Snapshots : public CMachineTest {
protected:
    std::uint32_t Stored() const { return SM()->GetSnapshotStore() ? SM()->GetSnapshotStore()->GetStored() : 0; }
};

TEST_F(Snapshots, AFrameIsTakenAtEveryIntervalOfRecordingTime)
{
    ASSERT_TRUE(SM()->RecordSnapshots(200, 50));
    // Updates of 33 ms reach 50, 100, 150 and 200 ms in the 2nd, 4th, 5th
    // and 7th call.
    const std::uint32_t expected[] = {0, 1, 1, 2, 3, 3, 4};
    for (std::uint32_t want : expected) {
        SM()->UpdateForRender(33);
        EXPECT_EQ(Stored(), want);
    }
    EXPECT_EQ(mMachine.GetSnapshotsTotalDuration(), 231u);
}

TEST_F(Snapshots, RecordingAlwaysAdvances)
{
    struct TCase {
        const char* what;
        unsigned interval;
        float speed;
        int ms;
        std::uint32_t frames;
    } cases[] = {
        {"an interval of 0", 0, 1.0f, 33, 33},
        {"a speed above the interval", 1, 100.0f, 5, 5},
        {"a paused machine", 50, 0.0f, 200, 0},
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(SM()->RecordSnapshots(64, c.interval));
        mMachine.SetSpeed(c.speed);
        const std::uint32_t frame = SM()->GetNetwork()->getCurrentFrameNo();
        mMachine.Update(c.ms);
        EXPECT_EQ(Stored(), c.frames) << c.what;
        EXPECT_GT(SM()->GetNetwork()->getCurrentFrameNo(), frame) << c.what;
        SM()->CancelSnapshots();
    }
}

TEST_F(Snapshots, PlaybackStartsWithinTheRecordingAndKeepsItsFrameAcrossSpeeds)
{
    ASSERT_TRUE(SM()->RecordSnapshots(200, 50));
    for (int i = 0; i < 600; ++i) mMachine.Update(50);
    ASSERT_EQ(mMachine.GetSnapshotsTotalDuration(), 30000u);
    ASSERT_EQ(Stored(), 200u);
    // 5 s before the newest frame: half way through the 10 s held.
    mMachine.PlaySnapshots(1.0f, 25000, false);
    EXPECT_FLOAT_EQ(SM()->GetSnapshotFrame(), 199.0f * 0.5f);
    // A moment before the oldest frame held starts at it.
    mMachine.PlaySnapshots(1.0f, 0, false);
    EXPECT_FLOAT_EQ(SM()->GetSnapshotFrame(), 0.0f);
    mMachine.PlaySnapshots(0.5f, 26000, true);
    mMachine.Update(400);
    const float frame = SM()->GetSnapshotFrame();
    mMachine.SetSnapshotsSpeed(0.25f);
    EXPECT_FLOAT_EQ(SM()->GetSnapshotFrame(), frame);
    EXPECT_EQ(mMachine.GetSnapshotsSpeed(), 0.25f);
    // At speed 0 playback holds its frame.
    mMachine.SetSnapshotsSpeed(0.0f);
    mMachine.Update(1000);
    EXPECT_FLOAT_EQ(SM()->GetSnapshotFrame(), frame);
    EXPECT_FALSE(mMachine.IsSnapshotsPlayFinished());
    mMachine.SetSnapshotsSpeed(4.0f);
    mMachine.Update(10000);
    EXPECT_TRUE(mMachine.IsSnapshotsPlayFinished());
    EXPECT_FLOAT_EQ(SM()->GetSnapshotFrame(), 199.0f) << "the last frame is held";
}

TEST_F(Snapshots, PlaybackWritesTheRecordedPosesAndFreezesTheNetwork)
{
    ASSERT_TRUE(SM()->RecordSnapshots(8, 50));
    for (int i = 0; i < 4; ++i) SM()->UpdateForRender(50);
    ASSERT_EQ(Stored(), 4u);
    const gfx::CFrameSnapshot* store = SM()->GetSnapshotStore();
    // Entry 2 is bone "a" (entry 0 the object's node, 1 its "root").
    const gfx::CFrameSnapshot::TRecord first = *store->GetRecord(0, 2);
    const gfx::CFrameSnapshot::TRecord second = *store->GetRecord(1, 2);
    ASSERT_NE(first.mPos.x, second.mPos.x);

    const std::uint32_t networkFrame = SM()->GetNetwork()->getCurrentFrameNo();
    mMachine.PlaySnapshots(1.0f, 0, false);
    SM()->UpdateForRender(0);
    EXPECT_EQ(mHero->mBones["a"]->GetLocalPos().x, first.mPos.x);
    GMat3x4<float> m;
    SM()->GetRootDisplacement(m);
    EXPECT_EQ(m, (GMat3x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}})) << "playback carries no root motion";

    // Interpolated, between two frames: 75 ms into the 200 ms held.
    mMachine.PlaySnapshots(1.0f, 75, true);
    SM()->UpdateForRender(0);
    const float f = SM()->GetSnapshotFrame();
    const float t = f - float(unsigned(f));
    EXPECT_NEAR(mHero->mBones["a"]->GetLocalPos().x,
                (1 - t) * store->GetRecord(unsigned(f), 2)->mPos.x + t * store->GetRecord(unsigned(f) + 1, 2)->mPos.x,
                1e-5f);
    mMachine.Update(100);
    EXPECT_EQ(SM()->GetNetwork()->getCurrentFrameNo(), networkFrame) << "the network stands still";

    // Nothing recorded: playback neither starts nor writes.
    mMachine.CancelSnapshots();
    mMachine.PlaySnapshots(1.0f, 0, false);
    EXPECT_EQ(SM()->GetSnapshotMode(), CStateMachine::eIdle);
}

TEST_F(Snapshots, AnObjectChangeRebindsTheStore)
{
    ASSERT_TRUE(SM()->RecordSnapshots(8, 50));
    THero other("Other");
    other.mObj->SetAnimController(SM());
    EXPECT_EQ(SM()->GetObj(), other.mObj);
    EXPECT_EQ(SM()->GetSnapshotStore()->GetFrame(), other.mObj);
    other.mObj->SetAnimController(nullptr);
    EXPECT_EQ(SM()->GetSnapshotStore()->GetFrame(), nullptr);
}

} // namespace
} // namespace ctltest
