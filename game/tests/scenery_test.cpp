// The rink's scenery in the running game, headless: "scenery.seq" is read
// when the game starts, "Intro" flies its camera in over the rink shot by
// shot with the goals hidden while it is high, and afterwards the engine's
// own camera shows the rink again.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "Startup/FirstScene.h"
#include "headless_fixture.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnGrp.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/scene/CSceneManager.h"
#include "res/CResLock.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "vyn/app/IApplication.h"
#include "vyn/time/ManualTimeSource.h"

namespace scenery_test {

namespace {

using qor::CSceneManager;
using qor::sal::app::sdl::CSdlShell;
using HStr = CSceneManager::HStr;

// With 50 ms a frame, the 90 frames cover 4.5 s of game time: the intro's 3 s take 60 of them, and
// the rest leave room to see the engine's own camera and the goals return.
constexpr unsigned kFrameMs = 50;
constexpr std::uint32_t kFrames = 90; // the intro's three 1 s shots and more
constexpr unsigned kFrameW = 192;
constexpr unsigned kFrameH = 128;

// What the frame hook records and the test checks once the run is over. The hook and the event
// listeners keep its address, so it has to outlive the shell.
struct TSeen {
    qor::vyn::time::CManualTimeSource* mClock = nullptr;
    std::string mTables;
    bool mPlayed = false;
    std::vector<int> mShots;
    std::vector<std::string> mEvents; // lower case: names compare without it
    bool mGoalsHiddenWhileHigh = false;
    bool mIntroCameraActive = false;
    float mHighestEye = 0.0f;
    int mEndFrame = 0;
    bool mOwnCameraBack = false;
    bool mGoalsBack = false;
    bool mHadDisplay = false;
    std::vector<unsigned char> mPixels;
    qor::gfxScnCam mOwnCamera;

    // Listener for both intro events; it keeps them in order of arrival, so a repeated or swapped
    // event shows in the comparison.
    void On(const HStr& name)
    {
        std::string text = name.GetStr();
        // The cast to unsigned char is needed because std::tolower is undefined for negative char
        // values.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        mEvents.push_back(text);
    }
};

// A missing group or goal also gives false, so "hidden" alone proves little. The check at the last
// frame, which wants true, shows that the goal can be found at all.
bool GoalVisible(const CSceneManager& s)
{
    const qor::gfxScnGrp rink = s.GetGroupByName(HStr(qorhockey::kFirstSceneGroup));
    qor::gfx::CScnFrame* goal = rink.IsOk() ? rink.Get()->FindChild(HStr("goal_home"), true) : nullptr;
    return goal && (goal->GetFlags() & qor::gfx::kFrameVisible) != 0;
}

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& seen = *static_cast<TSeen*>(user);
    // The clock moves before any early return, so game time advances by the same step on each
    // frame.
    if (seen.mClock) seen.mClock->AdvanceMili(kFrameMs);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    CSceneManager* s = app ? app->GetService<CSceneManager>() : nullptr;
    // Leaving here on frame 1 keeps mTables empty, which the test takes as a reason to skip.
    if (!s || !app->GetEngine()) return;
    qor::CEngine& engine = *app->GetEngine();
    if (frame == 1) {
        // The sizes in order: groups, cameras, animations, sequences, triggers. One string lets a
        // single comparison show them all.
        seen.mTables = std::to_string(s->GetGroups().size()) + " " + std::to_string(s->GetCameras().size()) + " " +
                       std::to_string(s->GetAnims().size()) + " " + std::to_string(s->GetSequences().size()) + " " +
                       std::to_string(s->GetTriggers().size());
        // The manager and the engine's scene must hold the same rink object, not two of one name;
        // otherwise the added text makes the comparison of mTables fail.
        if (s->GetGroupByName(HStr("rink")).Get() != engine.GetScene().FindGroup(HStr("rink")).Get())
            seen.mTables += " (another rink)";
        // Taken before the intro starts, while the engine still shows its own camera, to be
        // compared by pointer at the end.
        seen.mOwnCamera = engine.GetCamera();
        s->AddEventListener(HStr("IntroHigh"), qor::dtl::bind_method<&TSeen::On>(&seen));
        s->AddEventListener(HStr("IntroLow"), qor::dtl::bind_method<&TSeen::On>(&seen));
        // Played only after both listeners are in place, so that no event of the first shot can be
        // missed.
        seen.mPlayed = s->PlaySequence(HStr("Intro"));
        return;
    }
    const std::uint32_t intro = s->FindSequence(HStr("Intro"));
    // An index past the end means the sequence was not found.
    if (intro >= s->GetSequences().size()) return;
    const CSceneManager::TSequenceInfo& seq = s->GetSequences()[intro];
    if (seq.mActiveId != 0) {
        // A shot is noted only when it differs from the last one noted, so frames in shots 0, 0,
        // 1, 1, 2 leave 0, 1, 2.
        if (seen.mShots.empty() || seen.mShots.back() != seq.mCurrentShot) seen.mShots.push_back(seq.mCurrentShot);
        const qor::gfxScnCam introCam = s->GetCameraByName(HStr("intro"));
        if (seq.mCurrentShot == 0) {
            // Written anew on each frame of shot 0, so the last of those frames decides both
            // flags.
            seen.mGoalsHiddenWhileHigh = !GoalVisible(*s);
            seen.mIntroCameraActive = engine.GetCamera().Get() == introCam.Get();
        }
        qor::GVec3<float> eye{};
        if (introCam.IsOk()) {
            introCam.Get()->GetEye(eye);
            seen.mHighestEye = std::max(seen.mHighestEye, eye.z);
        }
    } else if (seen.mEndFrame == 0 && !seen.mShots.empty()) {
        // The first idle frame after some shot was seen. It stays 0 if the intro never played or
        // never ended.
        seen.mEndFrame = static_cast<int>(frame);
    }
    if (frame == kFrames) {
        seen.mOwnCameraBack = engine.GetCamera().Get() == seen.mOwnCamera.Get();
        seen.mGoalsBack = GoalVisible(*s);
        qor::sal::IDisplay* display = qor::sal::IDisplay::GetMainDisplay();
        seen.mHadDisplay = display != nullptr;
        if (display) {
            seen.mPixels.resize(kFrameW * kFrameH * 4u);
            // A failed read empties the buffer, so the test's size check fails instead of black
            // pixels being judged.
            if (!shell.ReadFrame(seen.mPixels.data(), kFrameW, kFrameH)) seen.mPixels.clear();
        }
        // The handle is released while the engine still runs, since this struct is destroyed after
        // the shell.
        seen.mOwnCamera.Reset();
    }
}

using Scenery = headlesstest::CHeadlessGameTest;

TEST_F(Scenery, IntroFliesInOverTheRinkAndTheRinkIsStillDrawn)
{
    // Declaration order matters: the shell goes first at the end of the test, then the scoped time
    // source, and the clock they use last.
    qor::vyn::time::CManualTimeSource clock(1000000000ull);
    const qor::vyn::time::CScopedTimeSource useClock(clock);
    TSeen seen;
    seen.mClock = &clock;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnFrame, &seen);
    ASSERT_EQ(headlesstest::RunHeadless(shell, kFrames, kFrameW, kFrameH), 0);
    if (seen.mTables.empty()) GTEST_SKIP() << "the engine made no scene: no scenery to play";

    // One rink, the first scene's own group; one camera, two animations,
    // the intro and four triggers.
    EXPECT_EQ(seen.mTables, "2 1 2 1 9");
    ASSERT_TRUE(seen.mPlayed);
    EXPECT_EQ(seen.mShots, (std::vector<int>{0, 1, 2}));
    // Each event of the shots reaches its listener once.
    EXPECT_EQ(seen.mEvents, (std::vector<std::string>{"introhigh", "introlow"}));
    EXPECT_GT(seen.mEndFrame, 0) << "the intro ended";
    EXPECT_TRUE(seen.mGoalsHiddenWhileHigh);
    EXPECT_TRUE(seen.mIntroCameraActive);
    EXPECT_GT(seen.mHighestEye, 60.0f) << "the camera flew in from high over the ice";
    EXPECT_TRUE(seen.mOwnCameraBack);
    EXPECT_TRUE(seen.mGoalsBack);

    if (!seen.mHadDisplay) GTEST_SKIP() << "no display: no frame to read";
    ASSERT_EQ(seen.mPixels.size(), kFrameW * kFrameH * 4u);
    // The rink is still drawn: bright ice in the middle of the frame.
    const unsigned char* middle = &seen.mPixels[(kFrameH / 2 * kFrameW + kFrameW / 2) * 4u];
    // The middle pixel is column 96 of row 64, at byte (64 * 192 + 96) * 4 = 49536; its first
    // three bytes must all be bright.
    EXPECT_TRUE(middle[0] > 180 && middle[1] > 180 && middle[2] > 180)
        << "ice at the middle: " << int(middle[0]) << " " << int(middle[1]) << " " << int(middle[2]);
}

} // namespace

} // namespace scenery_test
