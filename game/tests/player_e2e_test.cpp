// The player end to end: configured from the packed "brevinar.config", keys
// from the packed "input.config" through the input manager (up, a deke,
// sprint, showboat, brake), his states, exact positions and the published
// time-out every update; then the shot puck against a board and the goal
// frame, a puck at rest, and the replay carrying the puck on the stick.
#include <cmath>
#include <string>

#include "game/GameDocs.h"
#include "game/InputManager.h"
#include "packed_fixture.h"
#include "player_setup.h"

namespace player_e2e_test {

namespace {

using namespace qor;
using namespace playertest;
using vyn::input::TKeyboardEvent;

class PlayerEndToEnd : public TPlayerTest<playtest::CPackedData> {
protected:
    void SetUp() override
    {
        TPlayerTest::SetUp();
        if (HasFatalFailure()) return;
        mRink = std::make_unique<CPlayfield>(&mResManager, nullptr);
        mPlayer->mPlayfield = mRink.get();
        mPuck->mPlayfield = mRink.get();
    }
    void TearDown() override
    {
        mInput.reset();
        TPlayerTest::TearDown();
    }
    // A key of the packed controls (engine key codes), pressed or released.
    void Key(std::uint32_t code, bool press)
    {
        TKeyboardEvent e;
        e.mEvent = static_cast<vyn::input::EKeyboardEventType>(press ? 1 : 2);
        e.mKey = static_cast<vyn::input::EKeyCode>(code);
        (void)mInput->OnKeyboardEvent(e);
    }
    // One game update of the player and the puck; the published time-out
    // matches the player's, unless the update reset the multiplier, which
    // publishes 0 last.
    void Step()
    {
        mPlayer->Update(qor::MakeStepRecord(50));
        mPuck->Update(qor::MakeStepRecord(50));
        const int shown = static_cast<int>(mPlayer->mMultiplierTimeOutShown);
        EXPECT_TRUE(TimeOutSetting() == shown || (TimeOutSetting() == 0 && mPlayer->mMultiplierTimeOut == 0))
            << mPlayer->mTime << ": " << TimeOutSetting() << " published, " << shown << " shown";
    }
    // `n` updates moving straight upfield by `step` each, exactly.
    void Straight(int n, float step)
    {
        float y = mPlayer->mPos.y;
        for (int i = 0; i < n; ++i) {
            Step();
            y += step;
            ASSERT_EQ(mPlayer->mPos, GVec3<float>(22, y, 0)) << mPlayer->mTime;
        }
    }

    std::unique_ptr<CInputManager> mInput;
};

constexpr std::uint32_t kUp = 12, kSprint = 19, kShowboat = 20, kBrake = 30, kDeke = 31;

TEST_F(PlayerEndToEnd, ScriptedKeysThenTheShotAndItsReplay)
{
    mPlayer->LoadConstants(&mResManager);
    const TPlayerConstants& c = mPlayer->mConstants;
    ASSERT_FLOAT_EQ(c.mRunSpeed, 0.45f) << "the packed section is read";
    ASSERT_EQ(c.mDekeTime, 400.0f);
    mInput = std::make_unique<CInputManager>(&mResManager, mContext);
    ASSERT_TRUE(mInput->RegisterListener(mPlayer.get()));
    auto puckBody = std::make_unique<CStubPuckBody>();
    mPuck->SetBody(std::move(puckBody));
    mBody.mStick = GVec3<float>(0.4f, 0.8f, 0.1f); // the stick ahead on the right
    Place({22, 10, 0}, Upfield());
    mPlayer->SetInitialPos(GVec3<float>(22, 10, 0));
    mPlayer->SetInitialRot(Upfield());
    mPlayer->Restart();
    mPlayer->SetState(HS_Skate);
    mPlayer->mShowboatAllowed = true;
    ASSERT_TRUE(mPuck->mAttached);

    // Up: he runs upfield.
    Key(kUp, true);
    EXPECT_EQ(mPlayer->mSpeedInput, -1.0f);
    Straight(10, c.mRunSpeed);
    EXPECT_EQ(mAnim->Value("Speed"), 0.7f);

    // A deke: the animation carries him for 400 ms, then he skates again.
    Key(kDeke, true);
    Key(kDeke, false);
    EXPECT_EQ(mPlayer->mState, HS_DekeLeft);
    for (int i = 0; i < 8; ++i) {
        Step();
        EXPECT_EQ(mPlayer->mState, HS_DekeLeft);
    }
    Step();
    EXPECT_EQ(mPlayer->mState, HS_Skate);
    // A defender's check ends: the deke scores and the time-out runs.
    mPlayer->OnDefenderCheckEnd(false);
    EXPECT_EQ(mPlayer->GetScore(PSC_Tricks), 100u);
    EXPECT_EQ(TimeOutSetting(), 5200);
    const float afterDeke = mPlayer->mPos.y;
    Straight(2, c.mRunSpeed);
    EXPECT_EQ(TimeOutSetting(), 5100);
    EXPECT_EQ(mPlayer->mPos.y, afterDeke + c.mRunSpeed + c.mRunSpeed);

    // Sprint: the update that switches still runs, then he sprints.
    Key(kSprint, true);
    Straight(1, c.mRunSpeed);
    EXPECT_EQ(mPlayer->mState, HS_Sprint);
    Straight(5, c.mSprintSpeed);
    EXPECT_EQ(mAnim->Value("Speed"), 1.0f);

    // Showboat from the sprint: both time-outs stand still.
    Key(kShowboat, true);
    Straight(1, c.mSprintSpeed);
    ASSERT_EQ(mPlayer->mState, HS_Showboat);
    const int frozen = TimeOutSetting();
    Straight(12, c.mShowboatSpeed);
    EXPECT_EQ(TimeOutSetting(), frozen);
    EXPECT_GT(mPlayer->GetCurrentShowboatBonus(), 0);
    Key(kShowboat, false);
    Key(kSprint, false);
    Straight(1, c.mShowboatSpeed);
    EXPECT_EQ(mPlayer->mState, HS_Skate);
    EXPECT_EQ(mPlayer->mMultiplier, 1.0f);

    // Brake: a hard stop of at least 1000 ms, the step halving each update.
    Key(kBrake, true);
    Straight(1, c.mRunSpeed);
    EXPECT_EQ(mPlayer->mState, HS_HardStop);
    Key(kBrake, false);
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(mPlayer->mState, HS_Skate);
    Key(kUp, false);
    EXPECT_EQ(mPlayer->mSpeedInput, 0.0f);
    EXPECT_TRUE(mPuck->mAttached);
    EXPECT_EQ(mPuck->mPos, mBody.Stick());
    const unsigned releasedAt = mPlayer->mTime;

    // The shot: 25 units per second at the target, flat.
    const GVec3<float> from = mPuck->mPos;
    mPlayer->mShotTarget = GVec3<float>(2, from.y + 20, 0);
    mPlayer->mLiftShot = false;
    mAnim->mQueued.push_back({"PuckFree", 0});
    mPlayer->Update(qor::MakeStepRecord(50));
    ASSERT_FALSE(mPuck->mAttached);
    const float len = std::sqrt((2 - from.x) * (2 - from.x) + 400.0f + from.z * from.z);
    EXPECT_NEAR(mPuck->mVelocity.x, 25 * (2 - from.x) / len, 1e-4f);
    EXPECT_NEAR(mPuck->mVelocity.y, 25 * 20 / len, 1e-4f);
    // It flies left into the board and comes back with 70 % of its speed.
    bool bounced = false;
    for (int i = 0; i < 400 && !bounced; ++i) {
        const GVec3<float> v = mPuck->mVelocity;
        mPuck->PhysicsTick(12);
        if (mPuck->mVelocity.x > 0) {
            const float f = mPuck->mPos.z < CPuck::kIceHeight ? mPuck->mFriction : 1.0f;
            EXPECT_NEAR(mPuck->mVelocity.x, -0.7f * v.x * f, 1e-3f);
            bounced = true;
        }
    }
    EXPECT_TRUE(bounced);

    // Into the goal frame: the box sends it back with 2 % of its speed.
    ASSERT_GT(mRink->mGoalColliders.size(), 0u);
    const TBox3D& box = mRink->mGoalColliders[0];
    const GVec3<float> centre((box.mMin.x + box.mMax.x) * 0.5f, box.mMin.y - 0.5f, (box.mMin.z + box.mMax.z) * 0.5f);
    mPuck->SetPos(centre);
    mPuck->mVelocity = GVec3<float>(0, 20, 0);
    bool framed = false;
    for (int i = 0; i < 20 && !framed; ++i) {
        const float vy = mPuck->mVelocity.y;
        mPuck->PhysicsTick(12);
        if (std::fabs(mPuck->mVelocity.y) < 0.1f * std::fabs(vy)) {
            EXPECT_LE(std::fabs(mPuck->mVelocity.y), 0.02f * std::fabs(vy) + 1e-4f);
            framed = true;
        }
    }
    EXPECT_TRUE(framed);
    EXPECT_FALSE(box.Inside(mPuck->mPos));

    // At rest on the ice it stays.
    mPuck->SetPos(GVec3<float>(30, 60, 0));
    mPuck->mVelocity = GVec3<float>(0, 0, 0);
    for (int i = 0; i < 10; ++i) mPuck->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPuck->mPos, GVec3<float>(30, 60, 0));

    // The replay: while the records say attached, the puck rides the stick.
    mPlayer->StartReplay(0);
    mPuck->StartReplay(0);
    int checked = 0;
    for (unsigned t = 50; t < releasedAt; t += 50) {
        mPlayer->ReplayUpdate(static_cast<float>(t));
        mPuck->ReplayUpdate(static_cast<float>(t));
        ASSERT_TRUE(mPuck->mAttached) << t;
        const GVec3<float> stick = mBody.Stick();
        EXPECT_EQ(mPuck->mPos, GVec3<float>(stick.x, stick.y, 0)) << t;
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

} // namespace

} // namespace player_e2e_test
