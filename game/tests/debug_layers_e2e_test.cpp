// The debug layers drawn by the whole program, headless, on the scripted
// skate of "goal.wave": with --debug-draw rink,skaters,cameras,labels each
// layer shows in its colour where its world positions project, and two runs
// draw the same picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Startup/InputScript.h"
#include "game/BrevinarCameraManager.h"
#include "game/BrevinarGame.h"
#include "game/DebugLayers.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"
#include "game/entities/Player.h"
#include "gfx/api/CScnCam.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "headless_fixture.h"
#include "play_test_access.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "vyn/app/IApplication.h"

namespace debug_layers_e2e_test {

namespace {

using qor::sal::app::sdl::CSdlShell;
using V3 = qor::GVec3<float>;

// The same size goes to RunHeadless, to ReadFrame and into every pixel index and projection below,
// so the four uses must change together.
constexpr unsigned kW = 240, kH = 160;
// The script's last event comes at frame 140, so the shot falls eight frames after the sprint key
// is let go. Run asks for kShotFrame + 2 frames, which lets the hook reach this one.
constexpr std::uint32_t kShotFrame = 148;
// Into play as the wave test does: the title left, the intro hurried, then
// a second of sprint.
constexpr const char* kScript = "3 key down ok\n4 key up ok\n"
                                "20 touch began 0 480 320\n21 touch ended 0 480 320\n"
                                "40 touch began 0 480 320\n41 touch ended 0 480 320\n"
                                "120 key down lsk\n140 key up lsk\n";

// The default (-1, -1) lies outside the picture, so Inside rejects a point that was never filled
// in as well as one Project could not place.
struct TPoint {
    float x = -1.0f, y = -1.0f;
};

// What one run leaves behind. Run passes its address to the frame hook, OnFrame fills it on the
// shot frame, and the test reads it once the program has ended. An empty mPixels means that no
// picture was taken.
struct TRun {
    // Borrowed from a local of Run, which sets it back to null before the struct is returned and
    // outlives the player.
    qorhockey::CInputScriptPlayer* mScript = nullptr;
    std::vector<unsigned char> mPixels; // rows top first, RGBA
    TPoint mPlayerFeet, mPlayerHead, mLabel, mTarget;
    std::vector<TPoint> mBoards;
    float mRadiusPx = 0.0f;

    // No range check here: callers keep x and y inside the picture, as Any does by clamping. Pixel
    // (10, 2) starts at byte (2 * 240 + 10) * 4 = 1960.
    const unsigned char* At(int x, int y) const { return &mPixels[(std::size_t(y) * kW + unsigned(x)) * 4u]; }
    // Both corners are included. The rectangle is clamped to the picture first, so one that lies
    // wholly outside leaves the loops empty and gives false.
    template <typename F> bool Any(int x0, int y0, int x1, int y1, F&& test) const
    {
        for (int y = std::max(0, y0); y <= std::min(int(kH) - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(int(kW) - 1, x1); ++x)
                if (test(At(x, y))) return true;
        return false;
    }
    // Searches a square of 2 * reach + 1 pixels a side about the nearest pixel: reach 2 looks at
    // 25 pixels, less those beyond the edge.
    template <typename F> bool Near(const TPoint& p, int reach, F&& test) const
    {
        const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
        return Any(x - reach, y - reach, x + reach, y + reach, test);
    }
};

// The colour tests read RGBA bytes and take ranges rather than exact values. Green separates this
// one from Orange: above 180 here, 81 to 169 there, so no pixel passes both.
bool Yellow(const unsigned char* p) { return p[0] > 180 && p[1] > 180 && p[2] < 90; }
bool Magenta(const unsigned char* p) { return p[0] > 180 && p[2] > 180 && p[1] < 90; }
bool Orange(const unsigned char* p) { return p[0] > 180 && p[1] > 80 && p[1] < 170 && p[2] < 80; }
bool Purple(const unsigned char* p) { return p[2] > 180 && p[0] > 90 && p[0] < 210 && p[1] < 110; }

// From a world position to picture coordinates in which whole numbers are pixel centres and y
// grows downward like the rows of mPixels. The centre of the view, (0, 0), becomes (119.5, 79.5);
// x = 0.5 becomes 1.5 * 0.5 * 240 - 0.5 = 179.5.
TPoint Project(const qor::gfx::CScnCam& camera, const V3& p)
{
    const qor::gfx::TVec3f ndc = camera.Project(qor::gfx::TVec3f{p.x, p.y, p.z});
    // Written as a negated test so that a NaN depth, for which both comparisons are false, is
    // turned away along with depths outside the range.
    if (!(ndc.z > -1.0f && ndc.z < 1.0f)) return {};
    return {(ndc.x + 1.0f) * 0.5f * kW - 0.5f, (1.0f - ndc.y) * 0.5f * kH - 0.5f};
}

// Runs for each frame of the program but reads the picture on one only. Every early return on the
// shot frame comes before mPixels is resized, so a run without game, camera or display leaves it
// empty and the test skips.
void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    // Must stay ahead of the frame check, or the script would be fed on the shot frame alone and
    // the game would never get into play.
    if (run.mScript) run.mScript->Feed(frame, shell);
    if (frame != kShotFrame) return;
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    qor::CBrevinarGame* game = app ? headlesstest::Game(*app) : nullptr;
    const qor::gfx::CScnCam* camera = app && app->GetEngine() ? app->GetEngine()->GetCamera().Get() : nullptr;
    if (!game || !camera || !qor::sal::IDisplay::GetMainDisplay()) return;
    std::vector<unsigned char> raw(std::size_t(kW) * kH * 4u);
    if (!shell.ReadFrame(raw.data(), kW, kH)) return;
    run.mPixels.resize(raw.size());
    // At y = 0 the source is row 159, the last one read, which is the top of the picture.
    for (unsigned y = 0; y < kH; ++y) // the frame comes bottom row first
        std::copy_n(&raw[std::size_t(kH - 1 - y) * kW * 4u], kW * 4u, &run.mPixels[std::size_t(y) * kW * 4u]);
    // The positions are projected in the same call that reads the pixels; taken on another frame
    // they would not belong to this picture.
    if (const qor::CPlayer* player = qor::TPlayTestAccess::Player(*game)) {
        const V3 p = player->mPos;
        run.mPlayerFeet = Project(*camera, p);
        run.mPlayerHead = Project(*camera, V3(p.x, p.y, p.z + 1.8f));
        run.mLabel = Project(*camera, V3(p.x, p.y, p.z + 2.3f));
        // The capsule's width in pixels: a point half way up the body and one a radius beside it
        // are projected, and their horizontal distance is kept. It depends on how far the camera
        // stands.
        const TPoint side = Project(*camera, V3(p.x + player->mRadius, p.y, p.z + 0.9f));
        const TPoint mid = Project(*camera, V3(p.x, p.y, p.z + 0.9f));
        run.mRadiusPx = std::fabs(side.x - mid.x);
    }
    const qor::CBrevinarCamera* current = qor::TPlayTestAccess::CameraManager(*game).mCurrentCamera;
    if (current && current->Target) run.mTarget = Project(*camera, current->Target->mPos);
    if (const qor::CPlayfield* rink = qor::TPlayTestAccess::Playfield(*game)) {
        // The tops of the boards' straight sides, where nothing stands in
        // front of them.
        for (int i = 1; i < 10; ++i) {
            const float t = float(i) / 10.0f;
            run.mBoards.push_back(Project(*camera, V3(0.0f, 10.0f + t * (rink->mLength - 20.0f), 1.0f)));
            run.mBoards.push_back(Project(*camera, V3(rink->mWidth, 10.0f + t * (rink->mLength - 20.0f), 1.0f)));
        }
    }
}

class DebugLayers : public headlesstest::CHeadlessGameTest {
protected:
    // Builds script, shell and result anew on each call and always passes the same seed, wave and
    // layers, so two calls can be compared byte for byte.
    TRun Run()
    {
        std::vector<qorhockey::TScriptEvent> events;
        std::string error;
        // An expectation rather than an assertion, since a function that returns a value cannot
        // use ASSERT; a script that fails to parse is reported and the run goes on.
        EXPECT_TRUE(qorhockey::ReadInputScript(kScript, std::strlen(kScript), events, error)) << error;
        qorhockey::CInputScriptPlayer player(events);
        TRun run;
        run.mScript = &player;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        // The hook keeps a pointer to the local run, so the shell must not draw frames after this
        // function returns.
        shell.SetFrameHook(&OnFrame, &run);
        EXPECT_EQ(headlesstest::RunHeadless(
                      shell, kShotFrame + 2, kW, kH,
                      {"--seed", "66", "--wave", "goal.wave", "--debug-draw", "rink,skaters,cameras,labels"}, 50),
                  0);
        run.mScript = nullptr;
        return run;
    }
};

// A point at x = 239.9 passes here and is rounded to 240 by Near, where the clamping in Any brings
// the search back to column 239.
bool Inside(const TPoint& p) { return p.x >= 0.0f && p.y >= 0.0f && p.x < float(kW) && p.y < float(kH); }

TEST_F(DebugLayers, EachLayerShowsInItsColourWhereItsPositionsProject)
{
    const TRun a = Run();
    if (a.mPixels.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
    ASSERT_TRUE(Inside(a.mPlayerFeet) && Inside(a.mPlayerHead)) << "the player is in the picture";

    // Skaters: the capsule's outline about the player, between feet and head.
    const int reach = int(std::ceil(a.mRadiusPx)) + 2;
    // Feet and head may project to different columns, so the box spans both and is widened by
    // reach. The head's y is the smaller one because rows count downward.
    EXPECT_TRUE(a.Any(int(std::fmin(a.mPlayerFeet.x, a.mPlayerHead.x)) - reach, int(a.mPlayerHead.y) - 2,
                      int(std::fmax(a.mPlayerFeet.x, a.mPlayerHead.x)) + reach, int(a.mPlayerFeet.y) + 2, &Yellow))
        << "the player's capsule";
    // Labels: the player's name above his head.
    ASSERT_TRUE(Inside(a.mLabel));
    // The box is wide and mostly below the projected point, from 2 rows above it to 16 below,
    // since the text covers an area and not a single pixel.
    EXPECT_TRUE(a.Any(int(a.mLabel.x) - 50, int(a.mLabel.y) - 2, int(a.mLabel.x) + 50, int(a.mLabel.y) + 16, &Purple))
        << "the player's label";
    // Cameras: the game camera's target.
    ASSERT_TRUE(Inside(a.mTarget));
    EXPECT_TRUE(a.Near(a.mTarget, 6, &Orange)) << "the camera's target";
    // Rink: the tops of the boards.
    unsigned seen = 0, onBoards = 0;
    // Points out of view are not counted at all, so neither the camera's framing nor the rink's
    // length changes the share that is asked for.
    for (const TPoint& p : a.mBoards) {
        if (!Inside(p)) continue;
        ++seen;
        onBoards += a.Near(p, 2, &Magenta) ? 1u : 0u;
    }
    // Without this the next check would hold for no points at all, as 0 >= 0.
    ASSERT_GT(seen, 0u) << "some of the boards are in the picture";
    // At least half must match: of five points in view three are needed, since 2 * 2 is less than
    // 5.
    EXPECT_GE(onBoards * 2, seen) << "magenta on most board points in view";

    const TRun b = Run();
    // Compares all 153600 bytes, so a second run that gave no picture fails here instead of being
    // skipped.
    EXPECT_TRUE(b.mPixels == a.mPixels) << "two runs draw the same picture";
}

// The shadow phase's focus volume is drawn by the engine's renderer, which
// the game builds nothing of: the layer must reach that renderer.
void OnShadowFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    // Writes 1 or 0 only when an engine exists at frame 2; otherwise the caller's -1 stays and
    // tells that nothing was seen.
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (frame == 2 && app && app->GetEngine())
        *static_cast<int*>(user) = app->GetEngine()->GetAPI().GetDrawShadowFocus() ? 1 : 0;
}

TEST_F(DebugLayers, ShadowsLayerSwitchesTheRenderersFocusVolume)
{
    // Both settings are run, so a renderer that showed the volume regardless of the option would
    // fail the second pass.
    for (const bool on : {true, false}) {
        int seen = -1;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnShadowFrame, &seen);
        std::vector<std::string> args{"--seed", "66", "--wave", "goal.wave"};
        if (on) args.insert(args.end(), {"--debug-draw", "rink,shadows"});
        EXPECT_EQ(headlesstest::RunHeadless(shell, 3, kW, kH, args, 50), 0);
        // The skip leaves the whole test, not just this pass of the loop.
        if (seen < 0) GTEST_SKIP() << "the engine made no renderer";
        EXPECT_EQ(seen, on ? 1 : 0) << (on ? "with" : "without") << " the shadows layer";
    }
}

} // namespace

} // namespace debug_layers_e2e_test
