// The skater base driven by a scripted animation: states and requests, the
// update's movement, clamps and record cadence, the sound block and the
// voices switch, and the replay of the recorded play.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/ParticleManager.h"
#include "game/ParticleStage.h"
#include "game/Playfield.h"
#include "game/entities/HumanEntity.h"
#include "game/entities/Opponent.h"
#include "play_fixture.h"
#include "recording_stage.h"

namespace skater_test {

namespace {

using namespace qor;
using playtest::HStr;

// A state machine that knows a few requests and states, and emits the
// scripted events once the clock it is given reaches their time.
class CScriptedAnimation : public ISkaterAnimation {
public:
    // mAt is a time on the clock given to the constructor; the name is kept as a bare pointer, so
    // it has to outlive the script, as the tests' string literals do.
    struct TEvent {
        unsigned int mAt;
        const char* mTrack;
        unsigned int mValue;
    };
    // The clock is held by address and read anew at each TakeEvents, so the script follows the
    // skater's own time without being told of it. The pointed-to counter must outlive this object.
    explicit CScriptedAnimation(std::vector<TEvent> script, const unsigned int* clock)
        : mScript(std::move(script)), mClock(clock)
    {}
    // Every request is logged, known or not; only the names in mRequests are answered with true.
    bool SendRequest(const char* name) override
    {
        mLog.push_back(std::string("request ") + name);
        return mRequests.count(name) != 0;
    }
    void CancelAllRequests() override { mLog.push_back("cancel"); }
    // An unknown path leaves the active state as it was, so a failed call can be told from a
    // successful one by the state name as well as by the result.
    bool SetActiveState(const char* path) override
    {
        if (mStates.count(path) == 0) return false;
        mActive = path;
        return true;
    }
    void RestartState() override { mActive = "NoCheck"; }
    void SetValue(const HStrNS& name, float value) override { mValues[name.c_str()] = value; }
    void SetSpeed(float speed) override { mSpeed = speed; }
    void TrackEvents(const HStrNS& track) override { mLog.push_back(std::string("track ") + track.c_str()); }
    // Hands over the due events of one track, at most max of them, and erases each from the script
    // so that it is delivered once. Events of other tracks, events not yet due and those beyond
    // max stay for a later call.
    int TakeEvents(gutSMEvent* out, int max, const HStrNS& track) override
    {
        int n = 0;
        for (auto it = mScript.begin(); it != mScript.end() && n < max;) {
            // An event whose time falls between two updates is not lost: it comes out at the first
            // call at which the clock has reached or passed it.
            if (it->mAt <= *mClock && track == HStrNS(it->mTrack)) {
                out[n].mName = HStrNS(it->mTrack);
                out[n].mEventUserData = it->mValue;
                ++n;
                // erase returns the entry after the removed one, so the iterator must not be
                // advanced here as it is in the other branch.
                it = mScript.erase(it);
            } else {
                ++it;
            }
        }
        return n;
    }
    void RecordSnapshots(unsigned capacity, unsigned interval) override
    {
        mLog.push_back("record " + std::to_string(capacity) + " " + std::to_string(interval));
    }
    void PlaySnapshots(float speed, unsigned start, bool loop) override
    {
        // to_string writes six decimals; the first three characters keep one of them, so a speed
        // of 1 is logged as "1.0".
        mLog.push_back("play " + std::to_string(speed).substr(0, 3) + " " + std::to_string(start) +
                       (loop ? " loop" : ""));
    }
    void StopSnapshots() override { mLog.push_back("stop"); }
    // Zero stands for no active state; any active state gives the same non-zero number, so states
    // are told apart by name and not by this id.
    unsigned CurrentStateId() const override { return mActive.empty() ? 0u : 7u; }
    const char* CurrentStateName() const override { return mActive.c_str(); }
    // The pointer serves as an identity: the tests compare it with what a body was given, and
    // nothing here calls through it.
    gfx::IAnimController* GetAnimController() override { return reinterpret_cast<gfx::IAnimController*>(this); }

    std::vector<TEvent> mScript;
    const unsigned int* mClock;
    std::set<std::string> mRequests{"Idle", "Move", "HardStop"};
    // A path outside this set is refused by SetActiveState, which is how the tests get a failing
    // state change.
    std::set<std::string> mStates{"NoCheck", "NoCheck|Movement|EnterRink"};
    std::string mActive;
    std::map<std::string, float> mValues;
    float mSpeed = 1.0f;
    std::vector<std::string> mLog;
};

// The shown scene object: a frame pose and the controller last given.
class CBody : public ISkaterBody {
public:
    void SetEnabled(bool enabled) override { mEnabled = enabled; }
    void SetAnimController(gfx::IAnimController* controller) override { mAnim = controller; }
    GVec3<float> GetFramePos() const override { return mPos; }
    TQuatF GetFrameRot() const override { return mRot; }
    void SetFramePos(const GVec3<float>& pos) override { mPos = pos; }
    void SetFrameRot(const TQuatF& rot) override { mRot = rot; }
    void SetRootController(gfx::IRootController* controller) override { mController = controller; }
    gfxScnObj GetObject() const override { return gfxScnObj(); }
    GVec3<float> mPos{0.0f, 0.0f, 0.0f};
    TQuatF mRot{0.0f, 0.0f, 0.0f, 1.0f};
    gfx::IRootController* mController = nullptr;
    gfx::IAnimController* mAnim = nullptr;
    // Bodies start enabled, so a test that finds one disabled knows that the skater switched it
    // off.
    bool mEnabled = true;
};

using CStage = playtest::CRecordingStage;

// The plainest concrete skater: it supplies a type name and turns the voices permission into a
// flag that a test can set.
class CTestSkater : public CHumanEntity {
public:
    HStrNS GetType() const override { return HStrNS("CTestSkater"); }
    bool VoicesAllowed() const override { return mVoices; }
    bool mVoices = true;
};

// Shared setting of the skater tests: a rink whose particle manager reports to a recording stage,
// one body and one skater. Members are destroyed in reverse order, so the skater goes before the
// body it points to, and the stage outlasts the rink that was given its address.
class Skater : public playtest::CPlayTest {
protected:
    void SetUp() override
    {
        playtest::CPlayTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be checked before building on a fixture that is not ready.
        if (HasFatalFailure()) return;
        TPlayfieldConfig config; // 20 x 100, skaters up to y 90
        // The order of the particle list matters: a "Particles" event carries an index into it, so
        // 0 launches spray and 1 launches trail.
        mRink = std::make_unique<CPlayfield>(
            config, new CParticleManager(
                        Doc("{ .particles [ { .name spray .file @\"fx/spray.vis\" .linked False .duration 0.2 } "
                            "{ .name trail .file @\"fx/trail.vis\" .linked True .duration 0.2 } ] }")
                            .DictFind(HStr("particles")),
                        &mStage));
        mSkater.mPlayfield = mRink.get();
        // The radius keeps the skater's centre one unit inside the boards, which is why an x of -5
        // ends up as 1 in the clamp test.
        mSkater.mRadius = 1.0f;
    }
    void TearDown() override
    {
        // The rink goes before the base class tears down what it set up, rather than later with
        // the other members.
        mRink.reset();
        playtest::CPlayTest::TearDown();
    }
    // Brings the skater to a working state: animation, one body, level 0 chosen, tracks requested.
    // The skater takes ownership of the animation; the returned pointer is for looking at the log
    // and values, and is good only while the skater keeps it.
    CScriptedAnimation* Load(std::vector<CScriptedAnimation::TEvent> script = {})
    {
        // The script runs on the skater's own mTime, so event times are milliseconds of the
        // updates made so far.
        auto anim = std::make_unique<CScriptedAnimation>(std::move(script), &mSkater.mTime);
        CScriptedAnimation* raw = anim.get();
        mSkater.LoadAnimations(std::move(anim), nullptr);
        mSkater.AddLOD(&mBody);
        mSkater.SetCurrentLOD(0);
        mSkater.StartupTracks();
        return raw;
    }
    // The event records in order, as "track value".
    std::vector<std::string> Events() const
    {
        std::vector<std::string> out;
        // Pose records and event records share one list; a pose record has an empty track name and
        // is passed over here.
        for (const THumanStateRecord& r : mSkater.mRecords)
            if (!r.mTrack.IsEmpty()) {
                // Names compare without letter case; they read in the first spelling interned.
                std::string track = r.mTrack.c_str();
                // tolower is undefined for negative values, so the character goes through unsigned
                // char first.
                for (char& c : track) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                out.push_back(track + " " + std::to_string(r.mValue));
            }
        return out;
    }

    CStage mStage;
    std::unique_ptr<CPlayfield> mRink;
    CBody mBody;
    CTestSkater mSkater;
};

TEST_F(Skater, CallsBeforeTheAnimationIsLoadedDoNothing)
{
    EXPECT_FALSE(mSkater.SendStateMachineRequest("Idle", false));
    EXPECT_FALSE(mSkater.SetStateMachineState("NoCheck"));
    mSkater.SetStateMachineValue(HStr("Speed"), 1.0f);
    mSkater.RestartStateMachine();
    mSkater.StartupTracks();
    mSkater.StartReplayRecord();
    mSkater.SetPaused(true);
    mSkater.ClampScnObjPosToLimits();
    EXPECT_EQ(mSkater.SMCurrentStateID(), 0u);
    EXPECT_STREQ(mSkater.SMCurrentStateName(), "");
    // 999 is the level number before any has been chosen.
    EXPECT_EQ(mSkater.mCurrentLOD, 999u);
    mSkater.SetInitialPos({10, 50, 0});
    mSkater.mMoveStep = {0, -1, 0};
    mSkater.mSoundBlock = 2;
    mSkater.Update(qor::MakeStepRecord(50)); // no interpolator yet, no body: the entity still moves
    EXPECT_EQ(mSkater.mPos, GVec3<float>(10, 49, 0));
    // No events to take, but the sound block still counts down, to zero.
    EXPECT_EQ(mSkater.mSoundBlock, 1u);
    // Two more updates take the block from 1 to 0 and then leave it there; the counter is
    // unsigned, so counting on would wrap to a huge value.
    mSkater.Update(qor::MakeStepRecord(50));
    mSkater.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mSkater.mSoundBlock, 0u);
}

TEST_F(Skater, ClocksGrowByTheStepHandedToEachUpdate)
{
    // Steps of different lengths, as a module run at another period hands
    // them: the skater's clocks add exactly what each record says.
    const std::uint32_t steps[] = {50, 20, 100, 1};
    // The expected clock runs 50, 70, 170, 171.
    std::uint32_t total = 0;
    for (std::uint32_t ms : steps) {
        mSkater.Update(qor::MakeStepRecord(ms));
        total += ms;
        EXPECT_EQ(mSkater.mTime, total) << ms;
        // No state is set between the updates, so the time in the state equals the whole time.
        EXPECT_EQ(mSkater.mTimeInState, total) << ms;
    }
}

TEST_F(Skater, StatesRequestsAndControls)
{
    CScriptedAnimation* anim = Load();
    // Load's StartupTracks asks for three tracks, and nothing else has written to the log yet.
    ASSERT_EQ(anim->mLog.size(), 3u);
    // The offset 6 skips the logged prefix "track "; the rest is compared as a hashed name, so its
    // letter case does not matter.
    EXPECT_EQ(HStr(anim->mLog[0].c_str() + 6), HStr("Sounds"));
    EXPECT_EQ(HStr(anim->mLog[1].c_str() + 6), HStr("Voices"));
    EXPECT_EQ(HStr(anim->mLog[2].c_str() + 6), HStr("Particles"));
    mSkater.SetInitialState(HS_Skate);
    mSkater.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mSkater.mTimeInState, 50u);
    mSkater.SetState(HS_Skate);
    EXPECT_EQ(mSkater.mTimeInState, 0u) << "the same state still zeroes the time in it";

    const unsigned int before = mSkater.mRecords.size();
    // The second argument asks for the request to be recorded: of these two calls only the one
    // passing true adds a record.
    EXPECT_TRUE(mSkater.SendStateMachineRequest("Move", false));
    EXPECT_FALSE(mSkater.SendStateMachineRequest("Nope", true));
    EXPECT_EQ(mSkater.mRecords.size(), before + 1) << "a record is stored even for an unknown request";
    EXPECT_TRUE(mSkater.SetStateMachineState("NoCheck|Movement|EnterRink"));
    EXPECT_FALSE(mSkater.SetStateMachineState("NoCheck|Nowhere"));
    // The refused path above has not displaced the state set before it.
    EXPECT_STREQ(mSkater.SMCurrentStateName(), "NoCheck|Movement|EnterRink");
    mSkater.SetStateMachineValue(HStr("Banking"), 0.5f);
    EXPECT_FLOAT_EQ(anim->mValues["Banking"], 0.5f);
    mSkater.SetPaused(true);
    EXPECT_FLOAT_EQ(anim->mSpeed, 0.0f);
    mSkater.RestartStateMachine();
    // A restart also ends the pause: the speed goes from 0 back to 1.
    EXPECT_FLOAT_EQ(anim->mSpeed, 1.0f);
    EXPECT_EQ(anim->mActive, "NoCheck");
    // RestartState writes nothing to the log, so this shows that the requests were cancelled but
    // not whether that came before or after the state's restart.
    EXPECT_EQ(anim->mLog.back(), "cancel");
}

TEST_F(Skater, UpdatesMoveAlongTheFacingRecordEveryThirdAndGlideTheInterpolator)
{
    Load();
    mSkater.SetInitialPos({10, 50, 0});
    mSkater.SetPosTeleport({10, 50, 0});
    // The body is driven by the interpolator's root controller, so the drawn object follows the
    // smoothed position.
    EXPECT_EQ(mBody.mController, mSkater.mRootInterp.GetRootController());
    mSkater.mMoveStep = {0, -1, 0};
    std::vector<unsigned int> times;
    // Thirty updates of 50 ms make 1500 ms; a record every third update gives ten, at 150, 300 and
    // so on up to 1500.
    for (int i = 0; i < 30; ++i) mSkater.Update(qor::MakeStepRecord(50));
    for (const THumanStateRecord& r : mSkater.mRecords) times.push_back(r.mTime);
    ASSERT_EQ(times.size(), 10u);
    for (unsigned int i = 0; i < 10; ++i) EXPECT_EQ(times[i], 150u * (i + 1)) << i;
    EXPECT_EQ(mSkater.mPos, GVec3<float>(10, 20, 0));
    EXPECT_EQ(mSkater.mRootInterp.GetPos(), GVec3<float>(10, 20, 0));
    // The first record is taken after three steps of one unit: 50 - 3 = 47.
    EXPECT_EQ(mSkater.mRecords[0].mPos, GVec3<float>(10, 47, 0));

    // Turned half round it skates up the rink, held at the skaters' length.
    mSkater.SetRotTeleport(TQuatF(0, 0, 1, 0));
    for (int i = 0; i < 100; ++i) mSkater.Update(qor::MakeStepRecord(50));
    EXPECT_FLOAT_EQ(mSkater.mPos.y, 90.0f);
}

TEST_F(Skater, TeleportAndTheSceneObjectClamp)
{
    Load();
    mSkater.SetPosTeleport({-5, 95, 0});
    EXPECT_EQ(mBody.mPos, GVec3<float>(-5, 95, 0)) << "the frame goes exactly there";
    EXPECT_EQ(mSkater.mPos, GVec3<float>(1, 90, 0)) << "the entity is clamped";

    // Pushed back inside the boards, then down to the skaters' length.
    GVec3<float> inside = mRink->ClampPositionToLimits({-5, 95, 0}, 1.0f);
    // The boards' clamp alone does not apply the skaters' limit in y, so the expected position
    // takes the smaller of the two.
    inside.y = std::min(inside.y, 90.0f);
    // The frame is pushed back only while it follows the animation's root motion and the skater is
    // not entering the rink; being checked does not exempt it.
    const struct {
        bool mFollow;
        EZFHumanState mState;
        bool mPushedBack;
    } cases[] = {
        {false, HS_Skate, false}, {true, HS_EnterRink, false}, {true, HS_Skate, true}, {true, HS_Checked, true}};
    for (const auto& c : cases) {
        // Reset for each case, as a push in an earlier one would leave the frame already inside.
        mBody.mPos = {-5, 95, 0};
        mSkater.SetAnimRootFollow(c.mFollow);
        mSkater.SetState(c.mState);
        mSkater.ClampScnObjPosToLimits();
        EXPECT_EQ(mBody.mPos == inside, c.mPushedBack) << c.mFollow << " " << c.mState;
        // Checked besides the line above so that a frame moved to some third place fails too.
        EXPECT_EQ(mBody.mPos == GVec3<float>(-5, 95, 0), !c.mPushedBack);
    }
    // With root motion the entity copies the frame's pose, clamped.
    mSkater.SetAnimRootFollow(true);
    mBody.mPos = {5, 60, 0};
    mBody.mRot = TQuatF(0, 0, 1, 0);
    // mMoveStep is still zero, so the change of position can come only from the frame.
    mSkater.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mSkater.mPos, GVec3<float>(5, 60, 0));
    EXPECT_EQ(mSkater.mRot.z, 1.0f);
}

TEST_F(Skater, TheSoundBlockMutesOneAndTwoForSixUpdates)
{
    // Clock values are those before each update: 0, 50, 100, ...
    Load({{0, "Sounds", 1},
          {50, "Sounds", 1},  // muted: a sound played one update before
          {100, "Sounds", 5}, // other numbers always play
          {150, "Sounds", 2}, // muted
          {400, "Sounds", 2}, // the sixth update after 5: still muted
          {450, "Sounds", 2}, // the seventh: plays
          {500, "Sounds", 7}});
    for (int i = 0; i < 12; ++i) mSkater.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(Events(), (std::vector<std::string>{"sounds 1", "sounds 5", "sounds 2", "sounds 7"}));
}

TEST_F(Skater, VoicesOffAreDroppedWhileSoundsAndParticlesStillRecord)
{
    mSkater.mVoices = false;
    Load({{0, "Voices", 9}, {0, "Sounds", 4}, {0, "Particles", 1}, {50, "Voices", 3}, {50, "Particles", 0}});
    mSkater.Update(qor::MakeStepRecord(50));
    mSkater.Update(qor::MakeStepRecord(50));
    // Within one update the particles are recorded before the sounds, whatever their order in the
    // script.
    EXPECT_EQ(Events(), (std::vector<std::string>{"particles 1", "sounds 4", "particles 0"}));
    // Value 1 came first and is the second entry of the particle list, hence trail before spray.
    EXPECT_EQ(mStage.mLaunched, (std::vector<std::string>{"trail", "spray"}));
}

TEST_F(Skater, ReplayInterpolatesThePosesAndPlaysEachEventOnce)
{
    Load({{200, "Particles", 0}, {700, "Particles", 1}});
    mSkater.SetPosTeleport({10, 50, 0});
    mSkater.mMoveStep = {0, -1, 0};
    for (int i = 0; i < 30; ++i) mSkater.Update(qor::MakeStepRecord(50));
    ASSERT_EQ(mStage.mLaunched.size(), 2u);
    // The live run has launched both effects already; clearing the list leaves only what the
    // replay launches.
    mStage.mLaunched.clear();
    const unsigned int count = mSkater.mRecords.size();

    mSkater.StartReplay(0.0f);
    EXPECT_EQ(mSkater.mPos, GVec3<float>(10, 47, 0)) << "before the first record: the first record's pose";
    EXPECT_FALSE(mSkater.IsReplayFinished());
    // The 4000 ms bound ends the loop if the replay never reports its end; the records stop at
    // 1500.
    for (float t = 0.0f; !mSkater.IsReplayFinished() && t < 4000.0f; t += 25.0f) {
        mSkater.ReplayUpdate(t);
        // The skater moved 1 unit per 50 ms: between records the pose is mixed linearly.
        EXPECT_NEAR(mSkater.mPos.y, std::clamp(50.0f - t / 50.0f, mSkater.mRecords.back().mPos.y, 47.0f), 1e-4f) << t;
    }
    EXPECT_TRUE(mSkater.IsReplayFinished());
    EXPECT_EQ(mStage.mLaunched, (std::vector<std::string>{"spray", "trail"})) << "each recorded event once";
    // Playing back adds no records of its own.
    EXPECT_EQ(mSkater.mRecords.size(), count);
    EXPECT_EQ(mSkater.mPos, mSkater.mRecords.back().mPos) << "the replay ends on the last record";

    mSkater.StartReplay(5000.0f);
    EXPECT_TRUE(mSkater.IsReplayFinished()) << "after the last record";
    mSkater.StopReplay();

    mSkater.Restart();
    EXPECT_EQ(mSkater.mRecords.size(), 0u);
    // With no records left there is nothing to play, which counts as finished.
    EXPECT_TRUE(mSkater.IsReplayFinished());
    EXPECT_EQ(mSkater.mMoveStep, GVec3<float>(0, 0, 0));
}

TEST_F(Skater, LevelsOfDetailAndVisibility)
{
    CScriptedAnimation* anim = Load();
    CBody more[2];
    mSkater.AddLOD(&more[0]);
    mSkater.AddLOD(&more[1]);
    CBody* all[3] = {&mBody, &more[0], &more[1]};
    // One digit for each level in order, 1 for an enabled body, so "001" means that only the last
    // is shown.
    auto shown = [&] {
        std::string s;
        for (CBody* b : all) s += b->mEnabled ? '1' : '0';
        return s;
    };
    // Invisible: switching moves the animation and the root controller, shows nothing.
    mSkater.SetCurrentLOD(7);
    // A number beyond the last level is brought down to it: 7 becomes 2 with three levels.
    EXPECT_EQ(mSkater.mCurrentLOD, 2u);
    EXPECT_EQ(shown(), "000");
    EXPECT_EQ(more[1].mAnim, anim->GetAnimController());
    // The level left behind gives up the animation, so a single body is driven at a time.
    EXPECT_EQ(mBody.mAnim, nullptr);
    EXPECT_EQ(more[1].mController, mSkater.mRootInterp.GetRootController());

    const struct {
        bool mEnabled;
        bool mVisible;
        const char* mShown;
    } cases[] = {{true, true, "001"}, {true, false, "000"}, {false, true, "000"}, {false, false, "000"}};
    for (const auto& c : cases) {
        mSkater.mEnabled = c.mEnabled;
        mSkater.SetVisible(c.mVisible);
        EXPECT_EQ(shown(), c.mShown) << c.mEnabled << c.mVisible;
        // The visible flag keeps the combined result, not the bare request: asking a disabled
        // skater to show leaves it false.
        EXPECT_EQ(mSkater.mVisible, c.mEnabled && c.mVisible);
    }
    mSkater.mEnabled = true;
    mSkater.SetVisible(true);
    // Each level is an object of its own: the next one shown stands where
    // the last one was, or a skater following its object would jump.
    more[1].mPos = GVec3<float>(12.0f, -30.0f, 0.0f);
    more[1].mRot = TQuatF(0.0f, 0.0f, 0.6f, 0.8f);
    mSkater.SetCurrentLOD(1);
    EXPECT_EQ(shown(), "010");
    EXPECT_EQ(more[0].mPos, more[1].mPos);
    EXPECT_EQ(more[0].mRot.z, 0.6f);
    EXPECT_EQ(more[0].mRot.w, 0.8f);
    // Switched off by hand behind the skater's back: had the repeated call gone through the switch
    // again, it would have enabled this body.
    more[0].mEnabled = false;
    mSkater.SetCurrentLOD(1);
    EXPECT_EQ(shown(), "000") << "the same level again changes nothing";
}

// Counts the calls of AIUpdate, which tells whether an update got as far as the opponent's
// decisions.
class COpponent : public IOpponent {
public:
    HStrNS GetType() const override { return HStrNS("CTestOpponent"); }
    void AIUpdate() override { ++mDecisions; }
    int mDecisions = 0;
};

TEST_F(Skater, OpponentsChooseTheirDetailByViewDistance)
{
    COpponent o;
    EXPECT_EQ(o.mPos, GVec3<float>(1, 0, 10));
    EXPECT_EQ(o.mState, HS_Idle);
    CBody bodies[4];
    for (CBody& b : bodies) o.AddLOD(&b);
    o.SetCurrentLOD(0);
    // The distances are squared: 900 is 30 units and 2025 is 45, and a value exactly on a bound
    // keeps the nearer level. An opponent entering the rink gets level 0 however far away it is.
    const struct {
        float mSqrDist;
        EZFHumanState mState;
        unsigned int mLOD;
    } cases[] = {{0.0f, HS_Idle, 1},     {900.0f, HS_Idle, 1},    {900.5f, HS_Idle, 2}, {2025.0f, HS_Skate, 2},
                 {2025.5f, HS_Skate, 3}, {1e6f, HS_EnterRink, 0}, {1e6f, HS_Check, 3}};
    for (const auto& c : cases) {
        o.SetState(c.mState);
        o.mSqrViewDist = c.mSqrDist;
        o.Update(qor::MakeStepRecord(50));
        EXPECT_EQ(o.mCurrentLOD, c.mLOD) << c.mSqrDist << " in state " << c.mState;
    }
    // One decision for each of the seven cases above.
    EXPECT_EQ(o.mDecisions, 7);
    o.ReplayUpdate(100.0f);
    EXPECT_EQ(o.mCurrentLOD, 0u) << "full detail in the replay";

    // At this distance and in this state an update would choose level 3, so finding 0 below proves
    // that the disabled opponent was skipped.
    o.mSqrViewDist = 1e6f;
    o.SetEnabled(false);
    o.Update(qor::MakeStepRecord(50));
    o.ReplayUpdate(200.0f);
    EXPECT_EQ(o.mDecisions, 7);
    EXPECT_EQ(o.mCurrentLOD, 0u);
    // The replay puts the clock at its own time, 100, in place of the 350 ms the seven updates had
    // summed; the disabled calls then leave it there.
    EXPECT_EQ(o.mTime, 100u) << "a disabled opponent does not move on";

    COpponent target;
    target.mPos = {4, 4, 10};
    o.mPos = {1, 0, 10};
    o.mPlayer = &target;
    // The differences are 3, 4 and 0, so 9 + 16 = 25; no root is taken.
    EXPECT_FLOAT_EQ(o.SquareDistToPlayer(), 25.0f);
}

TEST(SkaterReplay, InterpolationTable)
{
    THumanStateRecord a, b;
    a.mTime = 100;
    a.mPos = {0, 0, 0};
    b.mTime = 250;
    b.mPos = {3, 6, 0};
    // b's rotation on the far side of the sphere: the mix flips it first.
    const float s = std::sqrt(0.5f);
    a.mRot = TQuatF(0, 0, 0, 1);
    b.mRot = TQuatF(0, 0, -s, -s);
    GVec3<float> pos;
    TQuatF rot;
    // 175 lies halfway between 100 and 250, so the weight of b is 75 / 150 = 0.5.
    CHumanEntity::Interpolate(a, b, 175.0f, pos, rot);
    EXPECT_EQ(pos, GVec3<float>(1.5f, 3.0f, 0.0f));
    // b is a quarter turn about +z written with the opposite sign: halfway
    // is an eighth of a turn, unit length.
    EXPECT_NEAR(rot.z, 0.38268f, 1e-4f);
    EXPECT_NEAR(rot.w, 0.92388f, 1e-4f);
    b.mTime = 100;
    CHumanEntity::Interpolate(a, b, 100.0f, pos, rot);
    EXPECT_EQ(pos, a.mPos) << "equal times give the earlier record";
}

// The replay's interpolation against its plain form (the library square
// root, the sign flip as a negated record) over random records: far sides,
// equal times, zero and opposite rotations, tiny and huge components. Every
// pose must match to the bit.
TEST(SkaterReplay, InterpolationMatchesThePlainFormToTheBit)
{
    const auto plain = [](const THumanStateRecord& a, const THumanStateRecord& b, float time, GVec3<float>& pos,
                          TQuatF& rot) {
        const float span = float(b.mTime) - float(a.mTime);
        // Equal times would divide by zero; a weight of 0 gives the earlier record instead.
        const float g = span != 0.0f ? (time - float(a.mTime)) / span : 0.0f;
        pos = GVec3<float>(a.mPos.x + g * (b.mPos.x - a.mPos.x), a.mPos.y + g * (b.mPos.y - a.mPos.y),
                           a.mPos.z + g * (b.mPos.z - a.mPos.z));
        TQuatF bq = b.mRot;
        // A quaternion and its negative are the same rotation; a negative dot product means that
        // mixing them as written would take the long way round.
        if (a.mRot.x * bq.x + a.mRot.y * bq.y + a.mRot.z * bq.z + a.mRot.w * bq.w < 0.0f)
            bq = TQuatF(-bq.x, -bq.y, -bq.z, -bq.w);
        const float x = (1.0f - g) * a.mRot.x + g * bq.x, y = (1.0f - g) * a.mRot.y + g * bq.y;
        const float z = (1.0f - g) * a.mRot.z + g * bq.z, w = (1.0f - g) * a.mRot.w + g * bq.w;
        const float len2 = x * x + y * y + z * z + w * w;
        // Written as a negation so that a NaN length is caught as well. A zero length arises when
        // b's rotation is zero and its weight is 1; the rotation of a is kept then.
        if (!(len2 > 0.0f)) {
            rot = a.mRot;
            return;
        }
        const float inv = 1.0f / std::sqrt(len2);
        rot = TQuatF(x * inv, y * inv, z * inv, w * inv);
    };
    unsigned int seed = 12345;
    // Unsigned arithmetic wraps by definition, so the generator may overflow freely.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Signed values over many scales, from 2^-40 to 2^2.
    const auto value = [&next] { return std::ldexp(float(int(next() >> 8) - (1 << 23)), -23 - int(next() % 41) + 2); };
    const auto quat = [&value] { return TQuatF(value(), value(), value(), value()); };
    int differ = 0;
    for (int k = 0; k < 200000; ++k) {
        THumanStateRecord a, b;
        a.mTime = next() % 3600000;
        // Every seventh pair has equal times, to force the zero span rather than leave it to
        // chance.
        b.mTime = k % 7 == 0 ? a.mTime : a.mTime + next() % 400;
        a.mPos = GVec3<float>(value(), value(), value());
        b.mPos = GVec3<float>(value(), value(), value());
        a.mRot = quat();
        b.mRot = k % 11 == 0 ? TQuatF(0, 0, 0, 0) : quat();
        // Comes after the zero rotation above and wins where both apply, as at k = 0 or 143.
        if (k % 13 == 0) b.mRot = TQuatF(-a.mRot.x, -a.mRot.y, -a.mRot.z, -a.mRot.w);
        // The time may lie up to 499 ms after a while b is at most 399 ms after it, so weights
        // above 1 are compared too.
        const float time = float(a.mTime) + float(next() % 500);
        GVec3<float> p1, p2;
        TQuatF q1, q2;
        plain(a, b, time, p1, q1);
        CHumanEntity::Interpolate(a, b, time, p2, q2);
        // Bytes are compared because == would accept 0 and -0 as equal.
        const bool same = std::memcmp(&p1, &p2, sizeof p1) == 0 && std::memcmp(&q1, &q2, sizeof q1) == 0;
        // Each differing pair is counted, but only the first three are reported, to keep a broken
        // run readable.
        if (!same && ++differ <= 3) ADD_FAILURE() << "record pair " << k << " differs";
    }
    EXPECT_EQ(differ, 0);
}

TEST_F(Skater, RecordsAreBoundedToTheirSpan)
{
    Load();
    // Runs 600 updates longer than the record span holds at the default step, so that old records
    // have to be dropped.
    const unsigned int updates = CHumanEntity::kRecordSpanMs / qor::kDefaultStepMs + 600;
    for (unsigned int i = 0; i < updates; ++i) mSkater.Update(qor::MakeStepRecord(50));
    ASSERT_GT(mSkater.mRecords.size(), 0u);
    const unsigned int newest = mSkater.mRecords.back().mTime;
    // Records fall on multiples of 150 ms, so the newest is the clock rounded down to one: 200
    // would give 150.
    EXPECT_EQ(newest, mSkater.mTime - mSkater.mTime % 150);
    EXPECT_LE(newest - mSkater.mRecords[0].mTime, CHumanEntity::kRecordSpanMs);
    EXPECT_GT(mSkater.mRecords[0].mTime, 0u) << "the oldest were dropped";
    // The list is bounded by number as well as by age.
    EXPECT_LE(mSkater.mRecords.size(), CHumanEntity::kMaxRecords);
}

} // namespace

} // namespace skater_test
