// The authored "cameras.config" read from the package: every camera type and
// every name the game switches to, then frames of 50 ms over scripted
// entities, with what reaches the engine camera held against golden tables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "camera_fixture.h"
#include "game/BrevinarCameraManager.h"
#include "game/TitleCamera.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/mem/memory.h"

namespace camera_e2e_test {

namespace {

using namespace camtest;
using M = qor::CBrevinarCameraManager;
using G = qor::CBrevinarCameraGroup;
using playtest::HStr;

class CameraPackage : public CCameraTest {
protected:
    void SetUp() override
    {
        CCameraTest::SetUp();
        mOldWorkingFolder = qor::vyn::io::CFileSystem::GetInstance()->GetWorkingFolder();
        ASSERT_TRUE(mResManager.Init());
        qor::vyn::io::CFileSystem* stack = qor::vyn::io::CFileSystem::GetInstance();
        void* p = qor::vyn::mem::Alloc(sizeof(qor::res::CQDFFactory), qor::vyn::mem::kDefaultCategory);
        ASSERT_NE(
            mResManager.AddFactory(qor::dtl::TypeId<qor::res::CQDFFactory>(), ::new (p) qor::res::CQDFFactory(stack)),
            nullptr);
        const std::string header = QOR_TEST_DATA_DIR "/game.pakh";
        mPackage = qor::vyn::io::CreatePackagerFilesystemForReading(*stack, qor::vyn::io::CFileId(header.c_str()),
                                                                    qor::vyn::io::CPath());
        ASSERT_NE(mPackage, nullptr);
        stack->AddFileSystem(mPackage);
        ASSERT_TRUE(stack->Init(mPackage->GetWorkingFolder()));
    }
    void TearDown() override
    {
        while (mResManager.IsInitialized() && mResManager.Garbage(-1) != 0) {}
        if (mResManager.IsInitialized()) mResManager.Done();
        if (mPackage) qor::vyn::io::DestroyPackagerFilesystem(mPackage);
        EXPECT_TRUE(qor::vyn::io::CFileSystem::GetInstance()->Init(mOldWorkingFolder));
        CCameraTest::TearDown();
    }
    qor::res::CResManager mResManager;
    qor::vyn::io::IFileSystem* mPackage = nullptr;
    qor::vyn::io::CPath mOldWorkingFolder;
};

TEST_F(CameraPackage, EveryTypeAndEveryNameTheGameUses)
{
    M m(nullptr);
    ASSERT_TRUE(m.Load(&mResManager));
    std::set<int> types;
    for (const auto& entry : m.mCameras) types.insert(entry.second->Type);
    EXPECT_EQ(types.size(), 23u);
    for (const char* name : {"IntroCamera",
                             "RunningCamera",
                             "ExternalCamera",
                             "ShootingCameraRight",
                             "ShootingCameraLeft",
                             "TeamIntro1",
                             "TeamIntro2",
                             "TeamIntro3",
                             "TeamIntro4",
                             "FollowPuckWhenShoot",
                             "FollowDiskRotating",
                             "PlayerIsShooting",
                             "GoalScoredOrMissed",
                             "Defeat",
                             "ScoreDisplay",
                             "FailedCamera",
                             "FailedCameraNearWalls",
                             "TopViewCamera",
                             "ReplayCam5_Check_NearWalls",
                             "ReplayCam6_Check_NearWalls",
                             "ReplayCam7_Check_NearWalls"})
        EXPECT_NE(m.FindCamera(HStr(name)), nullptr) << name;
    for (const char* name : {"ReplayGroup_4Goal", "ReplayGroup_4Check"}) {
        const G* g = m.FindGroup(HStr(name));
        ASSERT_NE(g, nullptr) << name;
        for (const G::TCamera& c : g->mCameraRecords) EXPECT_NE(m.FindCamera(c.mName), nullptr) << c.mName.c_str();
    }
    EXPECT_EQ(m.mDefaultCamera, HStr("RunningCamera"));
    EXPECT_EQ(m.FindCamera(HStr("IntroCamera"))->Type, CBrevinarCamera::eIntro);
    EXPECT_EQ(m.FindCamera(HStr("RunningCamera"))->NumStatesToStopWithADekeAndSpin, 1);
}

// Frames of play: the intro, the running camera following the player up
// the ice, the goal replay group, and the external camera (which sends
// nothing). Returns the recording.
CViewRecorder RunPlay(M& m, CScriptedEntity& player, CScriptedEntity& keeper)
{
    CViewRecorder view;
    m.mView = &view;
    qor::CPlayContext context(3u);
    m.SetContext(&context);
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            player.mPos.y += 0.5f;
            m.CalculateCameraOffset(&player);
            (void)m.Update(50, G::None);
        }
    };
    EXPECT_TRUE(m.SetCurrentCamera(HStr("IntroCamera"), nullptr, nullptr, false));
    frames(3);
    EXPECT_TRUE(m.SetCurrentCamera(HStr("RunningCamera"), &player, nullptr, false));
    frames(3);
    EXPECT_TRUE(m.SetCurrentGroup(HStr("ReplayGroup_4Goal"), &player, &keeper));
    frames(3);
    EXPECT_TRUE(m.SetCurrentCamera(HStr("ExternalCamera"), nullptr, nullptr, false));
    frames(2);
    m.mView = nullptr;
    m.SetContext(nullptr);
    return view;
}

TEST_F(CameraPackage, FramesMatchTheGoldenRecording)
{
    qor::CPlayfield rink(qor::TPlayfieldConfig{44.0f, 114.46f, 100.0f, {22.0f, 111.14f, 0.0f}}, nullptr);
    CScriptedEntity player("CPlayer", {22.0f, 20.0f, 0.0f});
    CScriptedEntity keeper("CGoalKeeper", {22.0f, 108.0f, 0.0f});
    player.mPlayfield = keeper.mPlayfield = &rink;
    player.mRot = Heading(180.0f); // facing up the ice
    M m(nullptr);
    ASSERT_TRUE(m.Load(&mResManager));
    const CViewRecorder view = RunPlay(m, player, keeper);
    // Three intro frames (the first jumps: no SmoothOnStart), three running
    // frames blending from the intro view at the kept weight, three replay
    // frames (a cut, then weights 0.01 and 0.02), nothing for the external
    // camera. Each look-at is eye, look-at, up and ms; each field of view is
    // (fov, vertical). Printed to 3 decimals: compared within 0.002.
    const std::vector<std::vector<float>> golden = {
        {22.541f, 5.391f, 11.845f, 22.541f, 14.137f, 6.997f, 0.000f, 0.485f, 0.875f, 0.0f},
        {0.8850f, 1.0f},
        {23.055f, 6.712f, 11.699f, 23.055f, 15.537f, 6.996f, 0.000f, 0.470f, 0.883f, 50.0f},
        {0.8992f, 1.0f},
        {23.594f, 8.099f, 11.545f, 23.594f, 17.005f, 6.997f, 0.000f, 0.455f, 0.891f, 50.0f},
        {0.8963f, 1.0f},
        {23.588f, 8.168f, 11.457f, 23.585f, 17.114f, 6.937f, 0.000f, 0.450f, 0.892f, 50.0f},
        {0.8903f, 1.0f},
        {23.576f, 8.314f, 11.284f, 23.567f, 17.342f, 6.818f, 0.000f, 0.441f, 0.894f, 50.0f},
        {0.8816f, 1.0f},
        {23.559f, 8.545f, 11.029f, 23.541f, 17.692f, 6.643f, 0.000f, 0.428f, 0.897f, 50.0f},
        {10.000f, 17.500f, 5.000f, 22.000f, 20.500f, 2.500f, 0.000f, 0.000f, 1.000f, 0.0f},
        {0.8760f, 1.0f},
        {10.000f, 17.510f, 5.000f, 22.000f, 20.510f, 2.500f, 0.000f, 0.000f, 1.000f, 50.0f},
        {0.8677f, 1.0f},
        {10.000f, 17.540f, 5.000f, 22.000f, 20.540f, 2.500f, 0.000f, 0.000f, 1.000f, 50.0f},
    };
    ASSERT_EQ(view.mRecords.size(), golden.size());
    for (std::size_t i = 0; i < golden.size(); ++i) {
        ASSERT_EQ(view.mRecords[i].size(), golden[i].size()) << i;
        for (std::size_t k = 0; k < golden[i].size(); ++k)
            EXPECT_NEAR(view.mRecords[i][k], golden[i][k], 0.002f) << "call " << i << " value " << k;
    }
    // The cut to the travelling replay camera is plain arithmetic: exact.
    const std::vector<float>& cut = view.mRecords[11];
    EXPECT_EQ(cut, (std::vector<float>{10.0f, 17.5f, 5.0f, 22.0f, 20.5f, 2.5f, 0.0f, 0.0f, 1.0f, 0.0f}));
    // The same play again gives the same calls.
    M again(nullptr);
    ASSERT_TRUE(again.Load(&mResManager));
    player.mPos = V3(22.0f, 20.0f, 0.0f);
    EXPECT_EQ(RunPlay(again, player, keeper).mLines, view.mLines);
}

// The game's fly-in over its whole path, up the rink and back across it:
// every frame keeps the ice at the bottom of the picture.
TEST_F(CameraPackage, TheIntroKeepsTheIceBelowTheHorizonOverItsWholePath)
{
    M m(nullptr);
    ASSERT_TRUE(m.Load(&mResManager));
    CViewRecorder view;
    m.mView = &view;
    qor::CPlayContext context(3u);
    m.SetContext(&context);
    ASSERT_TRUE(m.SetCurrentCamera(HStr("IntroCamera"), nullptr, nullptr, false));
    const CBrevinarCamera* intro = m.FindCamera(HStr("IntroCamera"));
    ASSERT_NE(intro, nullptr);
    float farthest = 0.0f;
    int frames = 0;
    for (; frames < 2000 && !intro->HasFinishedIntroCamera(); ++frames) (void)m.Update(50, G::None);
    m.mView = nullptr;
    m.SetContext(nullptr);
    EXPECT_TRUE(intro->HasFinishedIntroCamera());
    int looks = 0;
    for (const std::vector<float>& r : view.mRecords) {
        if (r.size() != 10) continue;
        ++looks;
        farthest = std::max(farthest, r[1]);
        EXPECT_TRUE(IceBelowTheHorizon(V3(r[0], r[1], r[2]), V3(r[3], r[4], r[5]), V3(r[6], r[7], r[8])))
            << "frame " << looks;
    }
    EXPECT_GT(looks, 50);
    EXPECT_GT(farthest, 90.0f); // flown up to the far end
}

// The engine camera as the title's move sees it: the pose it was placed at
// (the eye, and a rotation made from the line of sight), which the test can
// move as another screen would.
class CTitleHost : public qor::ITitleCameraHost {
public:
    bool GetCameraPose(V3& pos, TQuatF& rot) const override
    {
        pos = mPos;
        rot = mRot;
        return true;
    }
    void PlaceCamera(const V3& eye, const V3& target, const V3& up) override
    {
        mPos = eye;
        // Any rotation the view decides; the yaw of the line of sight does.
        const float yaw = std::atan2(target.x - eye.x, target.y - eye.y);
        mRot = TQuatF(0.0f, 0.0f, std::sin(yaw * 0.5f), std::cos(yaw * 0.5f));
        mViews.push_back({eye, target, up});
    }
    bool IsCameraClaimed() const override { return mClaimed; }
    void RestoreLens() override { ++mLenses; }
    struct TView {
        V3 eye, target, up;
    };
    V3 mPos{0.0f, 0.0f, 0.0f};
    TQuatF mRot{0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<TView> mViews;
    int mLenses = 0;
    bool mClaimed = false;
};

// The title's camera from the package: it starts at the rink camera's view
// (14 up, 30 behind the home end, looking up the rink 20 degrees down),
// swings slowly to either side of it with the ice below the horizon, and
// gives way to whoever else moves or claims the camera until it is entered
// again.
TEST_F(CameraPackage, TheTitleSwingsSlowlyFromTheRinkViewAndGivesWayToAnotherMover)
{
    CTitleHost host;
    qor::CTitleCamera title(&mResManager, &host);
    const qor::TStepRecord step;
    title.OnEnter();
    EXPECT_TRUE(host.mViews.empty()) << "the camera is taken at the first update";
    title.Update(step);
    ASSERT_EQ(host.mViews.size(), 1u);
    EXPECT_EQ(host.mLenses, 1);
    EXPECT_TRUE(title.HoldsCamera());
    const CTitleHost::TView first = host.mViews[0];
    EXPECT_TRUE(Near(first.eye, V3(22.0f, -30.0f, 14.0f), 0.01f));
    const V3 sight(first.target.x - first.eye.x, first.target.y - first.eye.y, first.target.z - first.eye.z);
    EXPECT_NEAR(std::atan2(-sight.z, std::hypot(sight.x, sight.y)), 20.0f * 3.14159265f / 180.0f, 1e-3f);
    EXPECT_NEAR(sight.x, 0.0f, 1e-3f);

    // Two minutes of 50 ms steps: never more than 3 cm a step, out to
    // either side by more than 7 m (5 degrees round the rink's centre).
    float least = first.eye.x, most = first.eye.x, longest = 0.0f;
    for (int i = 0; i < 2400; ++i) title.Update(step);
    ASSERT_EQ(host.mViews.size(), 2401u);
    for (std::size_t i = 1; i < host.mViews.size(); ++i) {
        const CTitleHost::TView& v = host.mViews[i];
        const V3& e = host.mViews[i - 1].eye;
        longest = std::max(longest, std::hypot(v.eye.x - e.x, v.eye.y - e.y, v.eye.z - e.z));
        least = std::min(least, v.eye.x);
        most = std::max(most, v.eye.x);
        EXPECT_TRUE(IceBelowTheHorizon(v.eye, v.target, v.up)) << "step " << i;
        EXPECT_NEAR(v.target.x, 22.0f, 1e-3f) << "the rink's centre stays in the middle";
    }
    EXPECT_LT(longest, 0.03f);
    EXPECT_LT(least, 22.0f - 7.0f);
    EXPECT_GT(most, 22.0f + 7.0f);

    // Another screen moves the camera (the set-up screen turns the player
    // before it): the swing leaves it there, entered again it takes the
    // camera back from the start of the swing with the rink camera's lens.
    host.mPos = V3(0.0f, 6.0f, 1.0f);
    title.Update(step);
    title.Update(step);
    EXPECT_EQ(host.mViews.size(), 2401u);
    EXPECT_FALSE(title.HoldsCamera());
    title.OnLeave();
    title.OnEnter();
    title.Update(step);
    ASSERT_EQ(host.mViews.size(), 2402u);
    EXPECT_EQ(host.mLenses, 2);
    EXPECT_TRUE(Near(host.mViews.back().eye, first.eye, 1e-4f));

    // Left and entered again with the camera where it left it, the swing
    // goes on where it stopped, with the rink camera's lens again.
    for (int i = 0; i < 40; ++i) title.Update(step);
    const V3 stopped = host.mViews.back().eye;
    title.OnLeave();
    title.OnEnter();
    title.Update(step);
    EXPECT_EQ(host.mLenses, 3);
    EXPECT_LT(std::hypot(host.mViews.back().eye.x - stopped.x, host.mViews.back().eye.y - stopped.y), 0.03f);
    EXPECT_GT(std::fabs(host.mViews.back().eye.x - first.eye.x), 0.1f);

    // The debug module claims the camera: left to it at once, and not taken
    // while it holds the camera, however often the screen is entered.
    const std::size_t placed = host.mViews.size();
    host.mClaimed = true;
    title.Update(step);
    title.OnEnter();
    title.Update(step);
    title.Update(step);
    EXPECT_EQ(host.mViews.size(), placed);
    EXPECT_FALSE(title.HoldsCamera());
}

} // namespace

} // namespace camera_e2e_test
