// The camera manager filming the running game, headless: the manager, loaded
// from the packaged "cameras.config", drives the engine's camera through
// CEngineCameraView for frames of 50 ms over a scripted skater, and the drawn
// frame shows the rink's ice where the ice projects through the view the
// manager handed over, and the arena, darker than the ice, where nothing of
// the rink does.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "headless_fixture.h"
#include "game/BrevinarCameraManager.h"
#include "game/CameraView.h"
#include "game/Playfield.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "res/CResLock.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "vyn/app/IApplication.h"
#include "vyn/time/ManualTimeSource.h"

namespace camera_frame_test {

namespace {

using camtest::V3;
using qor::CBrevinarCameraManager;
using qor::sal::app::sdl::CSdlShell;
using HStr = CBrevinarCameraManager::HStrNS;

constexpr unsigned kFrameMs = 50;
constexpr unsigned kFrameW = 192;
constexpr unsigned kFrameH = 128;
// Frames each camera films before its frame is read: the blend from the
// previous view has long settled by then.
constexpr std::uint32_t kFramesPerShot = 40;
constexpr std::uint32_t kFirstRead = 1 + kFramesPerShot;
constexpr std::uint32_t kFrames = kFirstRead + kFramesPerShot;
// The title screen lies over the frame: its logo at the top (its 540 x 202
// box at 8 from the top of the 960 x 640 reference, centred), its buttons
// along the bottom rows. Neither is judged.
constexpr unsigned kLogoRowsEnd = 43;
constexpr unsigned kLogoColumnsBegin = 41;
constexpr unsigned kLogoColumnsEnd = 151;
constexpr unsigned kButtonRowsBegin = 106;
constexpr unsigned kButtonRowsEnd = 123;

constexpr float kRinkW = 44.0f;
constexpr float kRinkL = 114.46f;

// The last view handed on, passed through to the engine's camera.
class CPassOn : public qor::ICameraView {
public:
    explicit CPassOn(qor::CEngine* engine) : mEngine(engine) {}
    void MakeCurrent() override { mEngine.MakeCurrent(); }
    void SetFOV(float fov, bool vertical) override
    {
        mFOV = fov;
        mVertical = vertical;
        mEngine.SetFOV(fov, vertical);
    }
    void SetToLookAt(const V3& e, const V3& l, const V3& u, int ms) override
    {
        mEye = e;
        mLookAt = l;
        mUp = u;
        mEngine.SetToLookAt(e, l, u, ms);
    }
    qor::CEngineCameraView mEngine;
    float mFOV = -1.0f;
    bool mVertical = false;
    V3 mEye{}, mLookAt{}, mUp{};
};

// One frame read after a camera filmed, with the view it was filmed from.
struct TShot {
    std::vector<unsigned char> mPixels;
    V3 mEye{}, mLookAt{}, mUp{};
    float mFOV = -1.0f;
    bool mVertical = false;
    float mAspect = 0.0f;
    V3 mEngineEye{};
};

struct TRun {
    qor::vyn::time::CManualTimeSource* mClock = nullptr;
    std::unique_ptr<qor::CPlayfield> mRink;
    std::unique_ptr<camtest::CScriptedEntity> mSkater, mKeeper;
    std::unique_ptr<CPassOn> mView;
    std::unique_ptr<CBrevinarCameraManager> mManager;
    bool mLoaded = false;
    bool mTookRunning = false, mTookTopView = false;
    bool mHadEngine = false;
    bool mHadDisplay = false;
    unsigned char mClear[4] = {128, 128, 128, 0};
    TShot mRunning, mTopView;

    void Read(CSdlShell& shell, qor::CEngine& engine, TShot& shot)
    {
        shot.mEye = mView->mEye;
        shot.mLookAt = mView->mLookAt;
        shot.mUp = mView->mUp;
        shot.mFOV = mView->mFOV;
        shot.mVertical = mView->mVertical;
        shot.mAspect = engine.GetCamera().GetAspect();
        engine.GetCamera().GetEye(shot.mEngineEye);
        mHadDisplay = qor::sal::IDisplay::GetMainDisplay() != nullptr;
        if (!mHadDisplay) return;
        shot.mPixels.resize(kFrameW * kFrameH * 4u);
        if (!shell.ReadFrame(shot.mPixels.data(), kFrameW, kFrameH)) shot.mPixels.clear();
    }
};

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    if (run.mClock) run.mClock->AdvanceMili(kFrameMs);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app || !app->GetEngine()) return;
    qor::CEngine& engine = *app->GetEngine();
    if (frame == 1) {
        run.mHadEngine = true;
        // The colour the engine clears to, where nothing is drawn.
        const qor::res::CResLock color = app->GetConfig()("Engine")("ClearColor");
        if (color.GetCount() == 4)
            for (unsigned i = 0; i < 4; ++i)
                run.mClear[i] = static_cast<unsigned char>(std::lround(color.ArrayVal(i).AsFloat(0.5f) * 255.0f));
        run.mRink = std::make_unique<qor::CPlayfield>(
            qor::TPlayfieldConfig{kRinkW, kRinkL, 100.0f, {22.0f, 111.14f, 0.0f}}, nullptr);
        // The skater at centre ice skating up the rink (+y); the keeper in
        // the far goal.
        run.mSkater = std::make_unique<camtest::CScriptedEntity>("CPlayer", V3{22.0f, 57.23f, 0.0f});
        run.mSkater->mRot = camtest::Heading(180.0f);
        run.mKeeper = std::make_unique<camtest::CScriptedEntity>("CGoalKeeper", V3{22.0f, 110.0f, 0.0f});
        run.mSkater->mPlayfield = run.mKeeper->mPlayfield = run.mRink.get();
        run.mView = std::make_unique<CPassOn>(&engine);
        run.mManager = std::make_unique<CBrevinarCameraManager>(run.mView.get());
        run.mLoaded = run.mManager->Load(app->GetResManager());
        if (run.mLoaded)
            run.mTookRunning =
                run.mManager->SetCurrentCamera(HStr("RunningCamera"), run.mSkater.get(), run.mKeeper.get(), true);
        return;
    }
    if (!run.mManager) return;
    if (run.mLoaded) (void)run.mManager->Update(kFrameMs, qor::CBrevinarCameraGroup::None);
    if (frame == kFirstRead) {
        run.Read(shell, engine, run.mRunning);
        // Looked down on from above, near the home end: the ice, and below
        // it in the frame nothing beyond the end boards.
        run.mSkater->mPos = V3{22.0f, 6.0f, 0.0f};
        if (run.mLoaded)
            run.mTookTopView =
                run.mManager->SetCurrentCamera(HStr("TopViewCamera"), run.mSkater.get(), run.mKeeper.get(), true);
    } else if (frame == kFrames) {
        run.Read(shell, engine, run.mTopView);
        // The engine's camera outlives none of what the test made.
        run.mManager.reset();
        run.mView.reset();
    }
}

// Where the pixels fall, by what the ray through each one's centre meets.
struct TTally {
    unsigned mIce = 0, mIceBright = 0;
    unsigned mOutside = 0, mOutsideDark = 0; // off the rink, and of those not bright as the ice
};

TTally Judge(const TShot& shot)
{
    const auto sub = [](const V3& a, const V3& b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    const auto cross = [](const V3& a, const V3& b) {
        return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const auto unit = [](const V3& a) {
        const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        return V3{a.x / l, a.y / l, a.z / l};
    };
    const V3 f = unit(sub(shot.mLookAt, shot.mEye));
    const V3 r = unit(cross(f, shot.mUp));
    const V3 u = cross(r, f);
    const float ty = std::tan(shot.mFOV * 0.5f), tx = ty * shot.mAspect;
    TTally t;
    for (unsigned y = 0; y < kFrameH; ++y) {
        if (y >= kButtonRowsBegin && y < kButtonRowsEnd) continue;
        for (unsigned x = 0; x < kFrameW; ++x) {
            if (y < kLogoRowsEnd && x >= kLogoColumnsBegin && x < kLogoColumnsEnd) continue;
            const float nx = (static_cast<float>(x) + 0.5f) / kFrameW * 2.0f - 1.0f;
            const float ny = 1.0f - (static_cast<float>(y) + 0.5f) / kFrameH * 2.0f;
            const V3 d{f.x + nx * tx * r.x + ny * ty * u.x, f.y + nx * tx * r.y + ny * ty * u.y,
                       f.z + nx * tx * r.z + ny * ty * u.z};
            const float flat = std::sqrt(d.x * d.x + d.y * d.y);
            bool ice = false, outside = false;
            if (d.z > 0.005f * flat) {
                outside = true; // over everything the rink has
            } else if (d.z < 0.0f) {
                const float k = -shot.mEye.z / d.z;
                const float px = shot.mEye.x + k * d.x, py = shot.mEye.y + k * d.y;
                // Well inside the boards, and out of the rounded corners.
                const bool inCorner = (px < 10.0f || px > kRinkW - 10.0f) && (py < 10.0f || py > kRinkL - 10.0f);
                ice = px > 1.5f && px < kRinkW - 1.5f && py > 1.5f && py < kRinkL - 1.5f && !inCorner;
                // Beyond the boards, seen so steeply that they hide none of it.
                outside = (px < -2.0f || px > kRinkW + 2.0f || py < -2.0f || py > kRinkL + 2.0f) && -d.z > flat;
            }
            // The frame comes bottom row first; y counts from the top.
            const unsigned char* p = &shot.mPixels[((kFrameH - 1 - y) * kFrameW + x) * 4u];
            if (ice) {
                ++t.mIce;
                if (p[0] > 170 && p[1] > 170 && p[2] > 170) ++t.mIceBright;
            } else if (outside) {
                ++t.mOutside;
                if (!(p[0] > 170 && p[1] > 170 && p[2] > 170)) ++t.mOutsideDark;
            }
        }
    }
    return t;
}

using CameraFrame = headlesstest::CHeadlessGameTest;

TEST_F(CameraFrame, RunningAndTopViewCamerasShowTheIceWhereItProjects)
{
    qor::vyn::time::CManualTimeSource clock(1000000000ull);
    const qor::vyn::time::CScopedTimeSource useClock(clock);
    TRun run;
    run.mClock = &clock;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnFrame, &run);
    ASSERT_EQ(headlesstest::RunHeadless(shell, kFrames, kFrameW, kFrameH), 0);
    if (!run.mHadEngine) GTEST_SKIP() << "the engine made no scene: nothing to film";
    ASSERT_TRUE(run.mLoaded) << "the packaged cameras.config loads";
    EXPECT_TRUE(run.mTookRunning);
    EXPECT_TRUE(run.mTookTopView);

    // What the manager handed on: behind the skater and above the ice,
    // looking up the rink; then 40 m straight over the skater, the far end
    // up in the frame. Both with the vertical field of view of play.
    EXPECT_TRUE(camtest::Near(run.mRunning.mEye, V3{22.0f, 50.23f, 2.8f}, 0.01f))
        << run.mRunning.mEye.x << " " << run.mRunning.mEye.y << " " << run.mRunning.mEye.z;
    EXPECT_GT(run.mRunning.mLookAt.y, run.mRunning.mEye.y + 10.0f);
    EXPECT_TRUE(camtest::Near(run.mTopView.mEye, V3{22.0f, 6.0f, 40.0f}, 0.01f))
        << run.mTopView.mEye.x << " " << run.mTopView.mEye.y << " " << run.mTopView.mEye.z;
    for (const TShot* shot : {&run.mRunning, &run.mTopView}) {
        EXPECT_NEAR(shot->mFOV, 0.6f, 1e-4f);
        EXPECT_TRUE(shot->mVertical);
        // The engine's camera stands where the manager put it.
        EXPECT_TRUE(camtest::Near(shot->mEngineEye, shot->mEye, 1e-3f))
            << shot->mEngineEye.x << " " << shot->mEngineEye.y << " " << shot->mEngineEye.z;
    }

    if (!run.mHadDisplay) GTEST_SKIP() << "no display: no frame to read";
    struct TCase {
        const char* mName;
        const TShot* mShot;
    };
    for (const TCase& c : {TCase{"RunningCamera", &run.mRunning}, TCase{"TopViewCamera", &run.mTopView}}) {
        SCOPED_TRACE(c.mName);
        ASSERT_EQ(c.mShot->mPixels.size(), kFrameW * kFrameH * 4u);
        const TTally t = Judge(*c.mShot);
        // Enough of each to judge; the ice's markings cover a little of it.
        // A view drawn with the engine camera's own field of view leaves a
        // fifth of the ice where the frame shows something else.
        ASSERT_GT(t.mIce, 3000u);
        ASSERT_GT(t.mOutside, 500u);
        EXPECT_GT(t.mIceBright, t.mIce * 95u / 100u) << t.mIceBright << " of " << t.mIce << " ice pixels bright";
        // Off the rink the arena (stands, roof, ground) or the dark beyond
        // its open ends shows, not ice.
        EXPECT_GT(t.mOutsideDark, t.mOutside * 90u / 100u)
            << t.mOutsideDark << " of " << t.mOutside << " pixels off the rink darker than the ice";
    }
}

} // namespace

} // namespace camera_frame_test
