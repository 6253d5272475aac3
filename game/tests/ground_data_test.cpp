// The game's ground data as the data build packs it: "brevinar.config",
// the sample wave, "input.config" and "particles.list" read through the
// package with the game's readers, every value checked, and a scripted
// input stream through a manager built from the packed controls.
#include <string>

#include "GIDs/GameGID.h"
#include "game/GameConfig.h"
#include "game/GameDocs.h"
#include "game/InputManager.h"
#include "game/ParticleManager.h"
#include "game/ParticleStage.h"
#include "game/PlayContext.h"
#include "game/Playfield.h"
#include "game/WaveFile.h"
#include "play_fixture.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/net/msg/NetMsgLog.h"
#include "vyn/net/msg/NetScrambleKey.h"

namespace ground_data_test {

namespace {

using namespace qor;
using playtest::HStr;

// Checks the packed game data end to end: each test loads documents by name out of the package,
// runs them through the game's own readers or classes, and compares the result with the values the
// data is expected to hold. SetUp lays the package over the process-wide file system and gives
// mResManager a factory that reads through it, so the tests need nothing but mResManager to load.
// TearDown takes this apart in the reverse direction, resources first and the package after them.
// Several tests also capture the log and expect it to stay empty, which turns a reader's complaint
// into a failure even where the values are right.
class GroundData : public playtest::CPlayTest {
protected:
    void SetUp() override
    {
        playtest::CPlayTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the rest of the setup would go on over a half-built fixture.
        if (HasFatalFailure()) return;
        // Saved before Init below moves the shared file system to the package's folder; TearDown
        // needs it to put the folder back.
        mOldWorkingFolder = vyn::io::CFileSystem::GetInstance()->GetWorkingFolder();
        ASSERT_TRUE(mResManager.Init());
        // The factory is built by placement new in memory from vyn::mem and handed over as a raw
        // pointer. The fixture keeps no copy of it and does not delete it.
        void* p = vyn::mem::Alloc(sizeof(res::CQDFFactory), vyn::mem::kDefaultCategory);
        ASSERT_NE(mResManager.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                                         ::new (p) res::CQDFFactory(vyn::io::CFileSystem::GetInstance())),
                  nullptr);
        // QOR_TEST_DATA_DIR has to be a string literal, as it is joined to the file name by
        // literal concatenation.
        const std::string header = QOR_TEST_DATA_DIR "/game.pakh";
        mPackage = vyn::io::CreatePackagerFilesystemForReading(*vyn::io::CFileSystem::GetInstance(),
                                                               vyn::io::CFileId(header.c_str()), vyn::io::CPath());
        // Must come before the stack is touched, since the package pointer is added to it and
        // dereferenced just below.
        ASSERT_NE(mPackage, nullptr) << header;
        vyn::io::CFileSystem* stack = vyn::io::CFileSystem::GetInstance();
        stack->AddFileSystem(mPackage);
        // The stack is initialised again once the package is on it, this time with the package's
        // working folder, so that the names the tests use are looked up from there.
        ASSERT_TRUE(stack->Init(mPackage->GetWorkingFolder()));
    }
    void TearDown() override
    {
        // Collection is repeated until a pass answers 0, and Done follows it. The IsInitialized
        // checks matter because the test framework runs TearDown even when SetUp stopped at a
        // fatal assertion, possibly before mResManager.Init.
        while (mResManager.IsInitialized() && mResManager.Garbage(-1) != 0) {}
        if (mResManager.IsInitialized()) mResManager.Done();
        // Comes after the resources are gone, as they were read through the package. The pointer
        // is still null if SetUp stopped before creating it.
        if (mPackage) vyn::io::DestroyPackagerFilesystem(mPackage);
        // The file system is a singleton that outlives the fixture, so a later test would
        // otherwise start in the package's folder.
        EXPECT_TRUE(vyn::io::CFileSystem::GetInstance()->Init(mOldWorkingFolder));
        playtest::CPlayTest::TearDown();
    }
    res::CResManager mResManager;
    // Owned by the fixture from its creation in SetUp and given back through
    // DestroyPackagerFilesystem, not delete.
    vyn::io::IFileSystem* mPackage = nullptr;
    vyn::io::CPath mOldWorkingFolder;
};

// The packed configuration names the protocol's key and keeps payload
// dumps off; the readers answer true, so the program reports nothing.
TEST_F(GroundData, NetworkSettings)
{
    const res::CResLock net = LoadGameConfigSection(&mResManager, "Net");
    ASSERT_FALSE(net.IsEmpty());
    vyn::SetNetScrambleKey(1);
    // Set to the opposite of what the packed data holds, so the check for false at the end can
    // pass only if the reader really wrote the flag.
    vyn::SetNetLogDumpPayloads(true);
    EXPECT_TRUE(vyn::ReadNetScrambleKey(net));
    EXPECT_TRUE(vyn::ReadNetLogSettings(net));
    EXPECT_EQ(vyn::GetNetScrambleKey(), vyn::kNetScrambleKeyDefault);
    EXPECT_FALSE(vyn::GetNetLogDumpPayloads());
}

TEST_F(GroundData, ConfigurationAndRink)
{
    // Capturing starts before the first read, so messages from both readers and from the rink's
    // constructor all land in it.
    playtest::CLogCapture log;
    TGameConfig game;
    EXPECT_TRUE(ReadGameConfig(LoadGameConfigSection(&mResManager, "game"), game));
    EXPECT_EQ(game.mShootAreaMinRadius, 3u);
    EXPECT_EQ(game.mShootAreaMaxRadius, 16u);
    TPlayfieldConfig rinkConfig;
    ASSERT_TRUE(ReadPlayfieldConfig(LoadGameConfigSection(&mResManager, "playfield"), rinkConfig));
    EXPECT_FLOAT_EQ(rinkConfig.mLightDirection.x, 0.3f);
    EXPECT_FLOAT_EQ(rinkConfig.mLightDiffuse.z, 0.95f);
    // The rink is built from the resource manager and not from rinkConfig, so the sizes below test
    // its own path to the data.
    const CPlayfield rink(&mResManager, nullptr);
    EXPECT_FLOAT_EQ(rink.mWidth, 44.0f);
    EXPECT_FLOAT_EQ(rink.mLength, 114.46f);
    EXPECT_FLOAT_EQ(rink.mHumansLength, 100.0f);
    EXPECT_EQ(rink.mGoalPos, GVec3<float>(22.0f, 111.14f, 0.0f));
    // The data agrees with the geometry: the goal position is on the goal
    // line the rink builds, and a skater reaches the goal shot's range.
    EXPECT_NEAR(rink.mGoalPos.y, rink.mLength * 0.5f + CPlayfield::kGoalLineOffset, 1e-3f);
    EXPECT_TRUE(rink.InsideGoal(GVec3<float>(22.0f, 111.14f, 0.5f)));
    // Skaters get as far as 100, which leaves 111.14 - 100 = 11.14 to the goal, below the maximum
    // radius of 16.
    EXPECT_LT(rink.mGoalPos.y - rink.mHumansLength, float(game.mShootAreaMaxRadius));
    ASSERT_NE(rink.mParticles, nullptr);
    EXPECT_EQ(rink.mParticles->mParticles.GetCount(), 3u) << "the rink's particles read particles.list";
    // The message calls front() on a list that is empty when the check passes. That is fine
    // because the streamed part is evaluated only on failure.
    EXPECT_TRUE(log.mLines.empty()) << log.mLines.front();
}

TEST_F(GroundData, SampleWave)
{
    playtest::CLogCapture log;
    TWaveData wave;
    ASSERT_TRUE(ReadWaveFile(LoadGameDocument(&mResManager, "waves/sample.wave"), "waves/sample.wave", wave));
    EXPECT_TRUE(log.mLines.empty());
    EXPECT_EQ(wave.mWaveTime, 45000u);
    // The sizes of the lists are asserted, not just expected, because the lines after them index
    // into the lists.
    ASSERT_EQ(wave.mPaths.size(), 3u);
    EXPECT_EQ(wave.mPaths[0].mName, HStr("PATROL_LEFT"));
    EXPECT_TRUE(wave.mPaths[0].mClosed);
    EXPECT_FALSE(wave.mPaths[1].mClosed);
    EXPECT_EQ(wave.mPaths[0].mPoints[1], GVec3<float>(18, 80, 0));
    ASSERT_EQ(wave.mDefenders.size(), 2u);
    const TWaveDefender& d1 = wave.mDefenders[0];
    EXPECT_EQ(d1.mPosition, GVec3<float>(12, 60, 0));
    EXPECT_FLOAT_EQ(d1.mAwarenessRadius, 12.0f);
    EXPECT_FLOAT_EQ(d1.mInterceptionRadius, 3.0f);
    // Paths are referred to by name, so the defender's entry must equal the name of a path in the
    // same wave.
    EXPECT_EQ(d1.mPatrolPath, wave.mPaths[0].mName);
    // The first defender brings no difficulty values of its own, and the two table checks that
    // follow therefore see the defaults. The second one sets its own.
    EXPECT_FALSE(d1.mHasOwnDifficultyValues);
    EXPECT_FLOAT_EQ(d1.mDifficultyValues[eRowCanEnterIntoArea][2], 100.0f) << "defaults";
    EXPECT_FLOAT_EQ(d1.mDifficultyValues[eRowDekeMaxRadius][0], 1.73f);
    const TWaveDefender& d2 = wave.mDefenders[1];
    EXPECT_TRUE(d2.mHasOwnDifficultyValues);
    EXPECT_EQ(d2.AttemptsToCheck(2), 3u);
    EXPECT_FLOAT_EQ(d2.mDifficultyValues[eRowCanEnterIntoArea][1], 70.0f);
    EXPECT_FLOAT_EQ(d2.mDifficultyValues[eRowReachAreaSpeed][2], 10.5f);
    EXPECT_FLOAT_EQ(d2.mDifficultyValues[eRowGetUpTime][0], 2.4f);
    ASSERT_EQ(wave.mScorePatches.size(), 1u);
    const TWaveScorePatch& patch = wave.mScorePatches[0];
    EXPECT_EQ(patch.mPosition, GVec3<float>(22, 40, 0.01f));
    EXPECT_FLOAT_EQ(patch.mWidth, 3.0f);
    EXPECT_EQ(patch.mScore, 100u);
    EXPECT_EQ(patch.mMovementPath, HStr("patch_lane"));
    EXPECT_FLOAT_EQ(patch.mSpeed, 2.0f);
    EXPECT_TRUE(patch.mLoop);
    ASSERT_EQ(wave.mBarriers.size(), 1u);
    EXPECT_EQ(wave.mBarriers[0].mPoints.size(), 5u);
    ASSERT_EQ(wave.mShootAreas.size(), 2u);
    const TShootArea& slot = wave.mShootAreas[0];
    EXPECT_FLOAT_EQ(slot.mMinX, 16.0f);
    EXPECT_FLOAT_EQ(slot.mMinY, 93.5f);
    EXPECT_EQ(slot.mScore, 200u);
    EXPECT_EQ(slot.mInitialTargetPos, 50u);
    EXPECT_EQ(slot.mInitialTargetSize, 20u);
    EXPECT_EQ(slot.mInitialTrickShotSize, 5u);
    EXPECT_FLOAT_EQ(slot.mTrickShotMoveSpeed, 1.0f);
    EXPECT_FLOAT_EQ(slot.mTargetMoveNoise, 4.0f);
    const TShootArea& wide = wave.mShootAreas[1];
    EXPECT_EQ(wide.mInitialTargetPos, 40u);
    EXPECT_FLOAT_EQ(wide.mSaveProbability, 0.3f);
    // The last shot area decides the goalkeeper.
    const TWaveGoalkeeper& k = wave.mGoalkeeper;
    EXPECT_FLOAT_EQ(k.mWaveApproachSpeed, 0.15f);
    EXPECT_FLOAT_EQ(k.mWaveStopChance[1], 50.0f) << "the second area has no stopProbability";
    EXPECT_FLOAT_EQ(k.mWaveSprintChance[2], 60.0f);
    EXPECT_FLOAT_EQ(k.mWaveInitialDistance[0], 0.5f);
    EXPECT_TRUE(k.mUseWaveValues);
    EXPECT_TRUE(k.mEnabled);
    // Every shot area lies on the ice within the goal shot's reach.
    for (const TShootArea& a : wave.mShootAreas) {
        // The limits repeat the rink's width of 44 and the skaters' limit of 100 checked in
        // ConfigurationAndRink. The first area starts at y 93.5, so it may be at most 6.5 deep.
        EXPECT_GE(a.mMinX, 0.0f);
        EXPECT_LE(a.mMinX + a.mWidth, 44.0f);
        EXPECT_LE(a.mMinY + a.mDepth, 100.0f);
    }
}

TEST_F(GroundData, ControlsDriveTheVirtualKeys)
{
    playtest::CLogCapture log;
    const CPlayContext context;
    CInputManager input(&mResManager, context);
    EXPECT_TRUE(log.mLines.empty()) << log.mLines.front();
    const struct {
        const qor::TGameGid& key;
        CInputManager::EHUDControls control;
    } buttons[] = {{gid_showboat, CInputManager::HUD_SCREEN_BUTTON_1}, {gid_sprint, CInputManager::HUD_SCREEN_BUTTON_2},
                   {gid_brake, CInputManager::HUD_SCREEN_BUTTON_3},    {gid_shoot, CInputManager::HUD_SCREEN_BUTTON_4},
                   {gid_ldeke, CInputManager::HUD_SCREEN_BUTTON_5},    {gid_rdeke, CInputManager::HUD_SCREEN_BUTTON_6}};
    for (const auto& b : buttons) EXPECT_EQ(input.GetScreenButton(b.control).mKey, b.key) << b.key.c_str();
    EXPECT_TRUE(input.GetScreenButton(CInputManager::HUD_SCREEN_BUTTON_1).mActiveWhenDisabled);
    // Every virtual key of play has a key button.
    for (const qor::TGameGid* key :
         {&gid_up, &gid_down, &gid_left, &gid_right, &gid_sprint, &gid_brake, &gid_ldeke, &gid_rdeke, &gid_lspin,
          &gid_rspin, &gid_showboat, &gid_shoot, &gid_menu, &gid_pause_intro_cam}) {
        // A plain search over the key buttons; the message names the virtual key that has none.
        bool found = false;
        for (const TKeyVButton& k : input.mKeyButtons) found = found || k.mKey == *key;
        EXPECT_TRUE(found) << key->c_str();
    }

    std::string events;
    playtest::CKeyLog rec(&events);
    ASSERT_TRUE(input.RegisterListener(&rec));
    vyn::input::TMouseEvent touch;
    touch.mAction = vyn::input::eMousePress;
    touch.mX = 100;
    touch.mY = 480;
    touch.mTouchId = 11;
    (void)input.OnMouseEvent(touch);
    // The second touch goes down while the first is still held, so two buttons are pressed at once
    // under separate touch ids.
    touch.mX = 850;
    touch.mY = 500;
    touch.mTouchId = 12;
    (void)input.OnMouseEvent(touch);
    // The position is still that of the second touch, yet the log shows showboat released. The
    // release is matched by touch id, not by where it happens.
    touch.mAction = vyn::input::eMouseRelease;
    touch.mTouchId = 11;
    (void)input.OnMouseEvent(touch);
    vyn::input::TKeyboardEvent key;
    key.mEvent = vyn::input::eKeyPressed;
    key.mKey = vyn::input::eKeyLeft;
    (void)input.OnKeyboardEvent(key);
    key.mEvent = vyn::input::eKeyReleased;
    (void)input.OnKeyboardEvent(key);
    vyn::input::TAccelerometerEvent tilt;
    // A tilt of 0.5 arrives as a press of "right" with strength 0.5, where buttons and keys press
    // with 1.0.
    tilt.mY = 0.5f;
    (void)input.OnAccelerometerEvent(tilt);
    // Comparing the whole string checks order and also that nothing extra was sent. Sprint has no
    // release because touch 12 is never lifted.
    EXPECT_EQ(events, "showboat Press 1.0; sprint Press 1.0; showboat Release 0.0; left Press 1.0; "
                      "left Release 0.0; right Press 0.5; ");
}

TEST_F(GroundData, ParticleCatalogue)
{
    // Stands in for the scene: it reports one fixed position, 1.14 short of the goal line at
    // 111.14, and records the name of each effect it is asked to create.
    struct CStage : IParticleStage {
        GVec3<float> GetPosition(const gfxScnObj&) override { return GVec3<float>(22, 110, 0); }
        gfxScnObj CreateEffect(const HStrNS& name, const resFileId&) override
        {
            mNames += std::string(name.c_str()) + " ";
            return gfxScnObj();
        }
        void Attach(const gfxScnObj&, const gfxScnObj&) override {}
        void Place(const gfxScnObj&, const GVec3<float>&) override {}
        void Release(const gfxScnObj&) override {}
        void RemoveGroup() override {}
        std::string mNames;
    } stage;
    CParticleManager fx(&mResManager, &stage);
    // Four launches cover the three entries of the list and one index past its end.
    for (std::uint32_t i = 0; i < 4; ++i) fx.LaunchParticleFX(gfxScnObj(), i);
    EXPECT_EQ(stage.mNames, "spray trail ") << "the burst is excluded in the crease, index 3 is past the list";
    ASSERT_EQ(fx.mInstances.size(), 2u);
    // No update has run since the launch, so these are the full starting counts.
    EXPECT_EQ(fx.mInstances[0].mUpdatesLeft, 12u);
    EXPECT_EQ(fx.mInstances[1].mUpdatesLeft, 20u);
}

} // namespace

} // namespace ground_data_test
