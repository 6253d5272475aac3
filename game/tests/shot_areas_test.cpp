// Shot areas and score patches, the goal-shot score with the "game" radii,
// and the shoot-meter interface.
#include <cmath>
#include <map>
#include <string>

#include "GIDs/GameGID.h"
#include "game/GameConfig.h"
#include "game/ShootMeter.h"
#include "game/ShotAreas.h"
#include "play_fixture.h"

namespace {

using playtest::HStr;
using qor::GVec2;
using qor::GVec3;
using qor::TShootArea;

// These tests drive the shooting rules through their public functions and check exact results.
// Area lookups, the goal score and the config reader are called with small tables of inputs. Patch
// collecting runs against a fake patch and a fake collector; the collector writes its calls into
// one log string, so both the effects and their order can be compared. The meter test feeds keys
// and areas to one meter object, whose state carries over from step to step, so its steps cannot
// be reordered.
class ShotAreas : public playtest::CPlayTest {};

// Sets just the rectangle and the score; the meter test fills in the cursor, target and trick-shot
// fields itself.
TShootArea Area(float minX, float minY, float w, float d, std::uint32_t score)
{
    TShootArea a;
    a.mMinX = minX;
    a.mMinY = minY;
    a.mWidth = w;
    a.mDepth = d;
    a.mScore = score;
    return a;
}

TEST_F(ShotAreas, HighestAreaUnderThePlayer)
{
    // The first two squares overlap from 5 to 10 on both axes, so (7, 7) lies in both and 80 beats
    // 50. (15, 15) is the far corner of the second, 5 + 10. (22, 2) lies only in the zero-score
    // area, hence -1.
    qor::dtl::vector<TShootArea> areas;
    (void)areas.push_back(Area(0, 0, 10, 10, 50));
    (void)areas.push_back(Area(5, 5, 10, 10, 80));
    (void)areas.push_back(Area(5, 5, 10, 10, 80)); // a tie keeps the earlier one
    (void)areas.push_back(Area(20, 0, 5, 5, 0));   // score 0 is never chosen
    const struct {
        float x, y;
        int index;
    } cases[] = {{1, 1, 0}, {7, 7, 1}, {15, 15, 1} /* corner, edges included */, {22, 2, -1}, {30, 30, -1}};
    for (const auto& c : cases) EXPECT_EQ(qor::HighestShootAreaAt(areas, c.x, c.y), c.index) << c.x << " " << c.y;
    // Membership ignores the score, so this point is inside although the lookup above returns -1
    // for it.
    EXPECT_TRUE(qor::InsideAnyArea(areas, 22, 2)) << "a zero-score area still holds entities";
    EXPECT_FALSE(qor::InsideAnyArea(areas, 30, 30));
    // Distance to the first area: whole part of y - mMinY, without its sign.
    EXPECT_FLOAT_EQ(qor::DistanceToFirstArea(areas, 7.9f), 7.0f);
    // The fraction is cut toward zero before the sign goes: -3.5 becomes -3, then 3. Rounding down
    // first would give 4.
    EXPECT_FLOAT_EQ(qor::DistanceToFirstArea(areas, -3.5f), 3.0f);
    qor::dtl::vector<TShootArea> none;
    EXPECT_EQ(qor::HighestShootAreaAt(none, 0, 0), -1);
    EXPECT_FALSE(qor::InsideAnyArea(none, 0, 0));
    // An empty list yields a very large distance rather than 0, which would read as standing at an
    // area.
    EXPECT_FLOAT_EQ(qor::DistanceToFirstArea(none, 5), 999999.0f);
    // Height is left out: 3 x 3 + 4 x 4 = 25, while the 9 in z would have raised it to 106.
    EXPECT_FLOAT_EQ(qor::SqrDistanceToGoal(GVec3<float>(3, 4, 9), GVec3<float>(0, 0, 0)), 25.0f);
}

TEST_F(ShotAreas, GoalShotScoreByDistance)
{
    // The score falls in a straight line from 1000 at the inner radius to 0 at the outer one, and
    // is held at those values outside. Halfway, (16 - 9.5) / (16 - 3) = 0.5 gives 500.
    const qor::TGameConfig radii; // 3 and 16
    const struct {
        float d;
        std::uint32_t score;
    } cases[] = {{2.99f, 1000}, {3.0f, 1000}, {9.5f, 500}, {16.0f, 0}, {16.01f, 0}, {0.0f, 1000}};
    for (const auto& c : cases) EXPECT_EQ(qor::GoalShootScore(c.d, radii), c.score) << c.d;
    qor::TGameConfig flat;
    // With equal radii the slope would divide by 5 - 5. The distance 5 has to count as the outer
    // edge and score 0, while anything nearer still scores 1000.
    flat.mShootAreaMinRadius = flat.mShootAreaMaxRadius = 5;
    EXPECT_EQ(qor::GoalShootScore(5.0f, flat), 0u) << "no range: no division by zero";
    EXPECT_EQ(qor::GoalShootScore(4.0f, flat), 1000u);
}

TEST_F(ShotAreas, GameSectionRadii)
{
    // A value that is not a plain whole number leaves its default: the quoted 20 keeps 16 and 4.0
    // keeps 3, while +4 is read as 4. A lone minimum of 16 fails because it is compared with the
    // default maximum. After a failure both radii hold their defaults, including the one that was
    // readable.
    const struct {
        const char* text;
        std::uint32_t min, max;
        bool ok;
    } cases[] = {
        {"{ }", 3, 16, true},
        {"{ .shootareaminradius 4 .shootareamaxradius 20 }", 4, 20, true},
        {"{ .shootareaminradius +4 .shootareamaxradius \"20\" }", 4, 16, true},
        {"{ .shootareaminradius 4.0 }", 3, 16, true},
        {"{ .shootareaminradius 16 }", 3, 16, false}, // max not above min
        {"{ .shootareaminradius 8 .shootareamaxradius 5 }", 3, 16, false},
    };
    for (const auto& c : cases) {
        // A new capture and a new config for each row keep a message or radius from an earlier row
        // out of this one's result.
        playtest::CLogCapture log;
        qor::TGameConfig config;
        EXPECT_EQ(qor::ReadGameConfig(Doc(c.text), config), c.ok) << c.text;
        EXPECT_EQ(config.mShootAreaMinRadius, c.min) << c.text;
        EXPECT_EQ(config.mShootAreaMaxRadius, c.max) << c.text;
        // The message naming the maximum's key must appear exactly when reading fails, so an
        // ignored value such as 4.0 does not log it.
        EXPECT_EQ(log.Has({"shootareamaxradius"}), !c.ok) << c.text;
    }
}

// A patch one unit square with its edges included. The taken flag lives here, so it outlasts a
// call and blocks a second award.
class CPatch : public qor::IScorePatch {
public:
    CPatch(float minX, float minY, std::uint32_t score) : mMinX(minX), mMinY(minY), mScore(score) {}
    bool IsTaken() const override { return mTaken; }
    void SetTaken() override { mTaken = true; }
    bool IsInsidePatch(float x, float y) const override
    {
        return x >= mMinX && x <= mMinX + 1 && y >= mMinY && y <= mMinY + 1;
    }
    std::uint32_t GetScore() const override { return mScore; }
    float mMinX, mMinY;
    std::uint32_t mScore;
    bool mTaken = false;
};

// Records what collecting does, in order.
class CCollector : public qor::IPatchCollector {
public:
    GVec3<float> PlayerPosition() const override { return mPosition; }
    qor::numeric::TQuaternion<float> PlayerOrientation() const override { return mOrientation; }
    float PlayerMultiplier() const override { return mMultiplier; }
    void IncreaseAchievementProgress(int a) override { mLog += "achievement " + std::to_string(a) + "; "; }
    void AwardPoints(std::uint32_t points, int category) override
    {
        mLog += "points " + std::to_string(points) + " in " + std::to_string(category) + "; ";
    }
    int GetHudMultiplierPhase() const override { return mPhase; }
    // The phase is stored but not logged, so tests have to check mPhase apart from the log.
    void SetHudMultiplierPhase(int phase) override { mPhase = phase; }
    void ClearHudMultiplierTimers() override { mLog += "timers; "; }
    void PlayInGameSound(int sound, float) override { mLog += "sound " + std::to_string(sound) + "; "; }
    // An unset key reads as an empty string, never as null. The pointer refers to text held in the
    // map, so it is good only until that setting is written again.
    const char* GetSetting(const char* key) const override
    {
        auto it = mSettings.find(key);
        return it == mSettings.end() ? "" : it->second.c_str();
    }
    // Each write is logged, even one that stores the same text, so a missing "set" entry proves
    // that the caller skipped the write.
    void SetSetting(const char* key, const char* text) override
    {
        mSettings[key] = text;
        mLog += std::string("set ") + key + "=" + text + "; ";
    }
    bool IsWideHud() const override { return mWide; }
    GVec2<float> HudPoint(const char* name) const override
    {
        return std::string(name) == "patchBonusSpeed" ? GVec2<float>(5, 6) : GVec2<float>(1, 2);
    }
    void ShowHudMessage(const qor::TPatchMessage& m) override
    {
        // Sizes are cut to whole numbers to keep the expected strings short; a fractional
        // difference in size would not show.
        mLog += "message " + std::to_string(m.mLabel) + " " + m.mText + " " + std::to_string(int(m.mSize.x)) + "x" +
                std::to_string(int(m.mSize.y)) + " font " + std::to_string(m.mFontSlot) + "; ";
    }
    void ClearPlayerActionFeedback() override { mLog += "feedback cleared; "; }

    GVec3<float> mPosition{10, 10, 0};
    qor::numeric::TQuaternion<float> mOrientation{0, 0, 0, 1};
    float mMultiplier = 1.0f;
    // Starts at 2 so that a reset to 0 is visible; the other collecting test uses 3, which must
    // survive.
    int mPhase = 2;
    bool mWide = false;
    std::map<std::string, std::string> mSettings;
    std::string mLog;
};

TEST_F(ShotAreas, CollectingAPatchAwardsScaledPointsOnce)
{
    // The patch spans x from 10.1 to 11.1. The player at x = 10 is outside it and so is the left
    // probe at 9.8; only the right probe at 10.2 is inside, so a check of the player's own
    // position would miss it.
    CPatch patch(10.1f, 9.5f, 100); // under the probe 0.2 to the player's right only
    qor::dtl::vector<qor::IScorePatch*> patches;
    (void)patches.push_back(&patch);
    CCollector c;
    c.mMultiplier = 1.5f;
    qor::CheckTakeScorePatches(patches, c);
    // 100 x 1.5 gives the 150 that is awarded, stored and shown. The comparison covers the whole
    // log, so an added, missing or reordered call fails it.
    EXPECT_EQ(c.mLog, "achievement 11; points 150 in 3; timers; sound 30; set bonus_action_label=ZONE; "
                      "message 4 ZONE 120x25 font 1; set wave_score_move=150; message 6 150 60x25 font 1; "
                      "feedback cleared; ");
    EXPECT_EQ(c.mPhase, 0);
    EXPECT_TRUE(patch.mTaken);
    // Emptied so that whatever the second pass does would stand alone in the log.
    c.mLog.clear();
    qor::CheckTakeScorePatches(patches, c);
    EXPECT_EQ(c.mLog, "") << "a taken patch is not collected again";
}

TEST_F(ShotAreas, ProbesTurnWithThePlayerAndFractionsDrop)
{
    CCollector c;
    c.mMultiplier = 1.25f;
    c.mPhase = 3; // kept
    c.mWide = true;
    c.mSettings["bonus_action_label"] = "ZONE";
    // Turned a quarter about z: the probes lie along y.
    const float s = std::sqrt(0.5f);
    // Equal z and w parts are the sine and cosine of 45 degrees, half the turn, which makes a
    // rotation of 90. The probes move from (10 ± 0.2, 10) to (10, 10 ± 0.2).
    c.mOrientation = qor::numeric::TQuaternion<float>(0, 0, s, s);
    // The first patch starts at y = 10.1 and holds the probe at 10.2. The second starts at x =
    // 10.1, beyond both probes at x = 10. The third spans y from 9.8 to 10.8 and so reaches from
    // one probe to the other.
    CPatch ahead(9.5f, 10.1f, 3), aside(10.1f, 9.5f, 50), both(9.5f, 9.8f, 7);
    qor::dtl::vector<qor::IScorePatch*> patches;
    for (CPatch* p : {&ahead, &aside, &both}) (void)patches.push_back(p);
    qor::CheckTakeScorePatches(patches, c);
    EXPECT_TRUE(ahead.mTaken);
    EXPECT_FALSE(aside.mTaken) << "the probes turned away from it";
    EXPECT_TRUE(both.mTaken);
    EXPECT_EQ(c.mPhase, 3);
    // 3 x 1.25 = 3.75 pays 3 and 7 x 1.25 = 8.75 pays 8; rounding to nearest would pay 4 and 9.
    EXPECT_NE(c.mLog.find("points 3 in 3"), std::string::npos) << "3 x 1.25 drops its fraction";
    EXPECT_NE(c.mLog.find("points 8 in 3"), std::string::npos) << "one patch under both probes is taken once";
    EXPECT_EQ(c.mLog.find("set bonus_action_label"), std::string::npos) << "already ZONE";
    EXPECT_NE(c.mLog.find("message 6 3 120x50 font 12"), std::string::npos) << "the wide layout";
}

// Fills in the pure interface calls with nothing, so what the test observes comes from the base
// class.
class CMeter : public qor::IShootMeter {
public:
    void Update(const qor::TStepRecord&) override {}
    void Restart() override {}
    void Render(qor::gfxGuiDebugObj) override {}
    bool IsSuccessTime() override { return false; }
};

TEST_F(ShotAreas, MeterRecordsKeysAndStartsOnAnArea)
{
    CMeter m;
    const struct {
        // The rows are played in order on one meter, so each expects the state left by the row
        // before. A left press steers negative, and a press moves the old steer into prev. A
        // release zeroes the steer but keeps prev, and does so here for left although right was
        // pressed last.
        const qor::TGameGid& key;
        const qor::TGameGid& event;
        float value;
        bool handled;
        float steer, prev;
        bool showboat, sprint;
    } steps[] = {
        {qor::gid_left, qor::gid_Press, 0.5f, true, -0.5f, 0, false, false},
        {qor::gid_right, qor::gid_Press, 0.8f, true, 0.8f, -0.5f, false, false},
        {qor::gid_right, qor::gid_Press, 0.3f, true, 0.3f, 0.8f, false, false}, // tilt: graded presses
        {qor::gid_left, qor::gid_Release, 0, true, 0, 0.8f, false, false},
        {qor::gid_showboat, qor::gid_Press, 1, true, 0, 0.8f, true, false},
        {qor::gid_sprint, qor::gid_Press, 1, true, 0, 0.8f, true, true},
        {qor::gid_menu, qor::gid_Press, 1, false, 0, 0.8f, true, true},
        {qor::gid_showboat, qor::gid_Release, 0, true, 0, 0.8f, false, true},
        {qor::gid_sprint, qor::gid_up, 0, false, 0, 0.8f, false, true}, // not an event
        {qor::gid_sprint, qor::gid_Release, 0, true, 0, 0.8f, false, false},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(m.OnVirtualKeyEvent(s.key, s.event, s.value), s.handled) << s.key.c_str() << " " << s.event.c_str();
        EXPECT_FLOAT_EQ(m.mSteer, s.steer) << s.key.c_str();
        EXPECT_FLOAT_EQ(m.mPrevSteer, s.prev) << s.key.c_str();
        EXPECT_EQ(m.mShowboatHeld, s.showboat) << s.key.c_str();
        EXPECT_EQ(m.mSprintHeld, s.sprint) << s.key.c_str();
    }

    TShootArea a = Area(0, 0, 1, 1, 120);
    a.mInitialTargetPos = 40;
    a.mInitialTargetSize = 10;
    a.mInitialTrickShotPos = 70;
    a.mInitialTrickShotSize = 6;
    a.mCursorMoveSpeed = 2;
    a.mTargetMoveNoise = 3.5f;
    // Both flags are raised first so that the start has something to clear.
    m.mActive = m.mShotDecided = true;
    m.StartUp(&a, true);
    EXPECT_FALSE(m.mActive || m.mShotDecided);
    EXPECT_FLOAT_EQ(m.mCursorPos, 0);
    EXPECT_FLOAT_EQ(m.mTargetPos, 40);
    EXPECT_FLOAT_EQ(m.mTrickShotPos, 70);
    EXPECT_EQ(m.mAreaScore, 120u);
    EXPECT_FLOAT_EQ(m.mTargetNoise, 3.5f);
    // A change of area keeps the positions, takes sizes and score.
    m.mCursorPos = 67;
    m.mActive = true;
    TShootArea b = Area(0, 0, 1, 1, 300);
    // A target position of 1 would show up below if the second start copied positions; 40 must
    // remain.
    b.mInitialTargetPos = 1;
    b.mInitialTrickShotSize = 8;
    m.StartUp(&b, false);
    EXPECT_FALSE(m.mActive);
    EXPECT_FLOAT_EQ(m.mCursorPos, 67);
    EXPECT_FLOAT_EQ(m.mTargetPos, 40);
    EXPECT_EQ(m.mAreaScore, 300u);
    EXPECT_FLOAT_EQ(m.mTrickShotSize, 8);
    // The trick-shot window, strict at half its size.
    EXPECT_TRUE(m.IsTrickShootTime()) << "|67 - 70| = 3 is below 4";
    // The centre 70 is from the first area and the width 8 from the second. With the first area's
    // width of 6, the check at 67 would have failed, since 3 is not below 3.
    m.mCursorPos = 66;
    EXPECT_FALSE(m.IsTrickShootTime()) << "exactly half the window away";
    // 4.5 past the centre, so the window is bounded on the far side too.
    m.mCursorPos = 74.5f;
    EXPECT_FALSE(m.IsTrickShootTime());
    // The base class claims no mouse event and asks for no area score display unless a meter
    // overrides these.
    EXPECT_FALSE(m.OnMouseEvent(qor::vyn::input::TMouseEvent()));
    EXPECT_FALSE(m.DisplayShootAreaScore());
}

} // namespace
