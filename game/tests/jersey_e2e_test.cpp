// The defenders' composed jerseys as the program draws them: "full.wave"
// played headless twice with one seed and step, once as the program runs
// and once with the customiser unable to read its masks, so the defenders
// keep their plain white texture. The skinned
// shader multiplies the texture by the light, so where the two frames
// differ (the defenders), the first frame divided by the second is the
// jersey's own colour there; the probes look for the opposing team's cloth
// slot 1 and the skin, each as the composition gives it over the painted
// grey.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/BrevinarGame.h"
#include "game/JerseyComposer.h"
#include "game/ZFCustomizer.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "headless_fixture.h"
#include "play_test_access.h"
#include "sal/app/sdl/SdlShell.h"
#include "vyn/app/IApplication.h"

namespace jersey_e2e_test {

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using sal::app::sdl::CSdlShell;

constexpr unsigned kW = 240, kH = 160;
constexpr std::uint32_t kFrames = 250;

struct TRun {
    bool mJerseys = true;
    bool mLoaded = false;
    std::uint32_t mTeam = 0;
    std::uint32_t mCloth = 0;      // the team's slot 1 colour
    std::uint32_t mSkin = 0;       // skin 0, which the defenders wear
    std::uint32_t mOtherCloth = 0; // slot 1 of the team two places on
    std::vector<unsigned char> mPixels;
};

template <class TModule> TModule* ModuleOf(CGameApp& app)
{
    CGameModuleManager* modules = app.GetModuleManager();
    const int id = modules ? modules->GetGameModuleIDFromType(TModule::GetClassType()) : -1;
    return modules ? static_cast<TModule*>(modules->GetGameModule(id)) : nullptr;
}

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto* app = dynamic_cast<CGameApp*>(shell.GetApplication());
    auto& run = *static_cast<TRun*>(user);
    CBrevinarGame* game = app ? ModuleOf<CBrevinarGame>(*app) : nullptr;
    CZFCustomizer* customizer = app ? ModuleOf<CZFCustomizer>(*app) : nullptr;
    if (!game || !customizer) return;
    if (frame == 2) {
        // Without its masks the customiser makes no jersey; the rink is
        // dressed from it all the same.
        if (!run.mJerseys) customizer->SetFileSystem(nullptr);
        if (auto* states = app->GetService<CGameStates>()) (void)states->RaiseAction(HStr("PLAY"));
    }
    if (frame != kFrames) return;
    run.mLoaded = game->Snapshot().mLoaded && game->Snapshot().mDefenderCount > 0;
    run.mTeam = TPlayTestAccess::OpponentTeam(*game);
    const res::CResLock& config = customizer->GetConfig();
    run.mCloth = config(HStr("teams")).ArrayVal(run.mTeam)(HStr("cloth_colors")).ArrayVal(0).AsUnsigned(0);
    run.mSkin = config(HStr("skins")).ArrayVal(0).AsUnsigned(0);
    run.mOtherCloth =
        config(HStr("teams")).ArrayVal((run.mTeam + 2) % 8)(HStr("cloth_colors")).ArrayVal(0).AsUnsigned(0);
    run.mPixels.resize(std::size_t(kW) * kH * 4u);
    if (!shell.ReadFrame(run.mPixels.data(), kW, kH)) run.mPixels.clear();
}

TRun Play(bool jerseys)
{
    TRun run;
    run.mJerseys = jerseys;
    CSdlShell shell(&vyn::app::IApplication::Create, &vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnFrame, &run);
    std::vector<std::uint32_t> read = {kFrames};
    shell.SetDrawQuery(&headlesstest::DrawsListedFrame, &read);
    EXPECT_EQ(headlesstest::RunHeadless(shell, kFrames, kW, kH, {"--seed", "66", "--wave", "full.wave"}, 50, {}, true),
              0);
    return run;
}

// How many defender pixels show `color` (0xRRGGBB composed over the grey
// paint) once the light is divided out, within `tolerance` a channel.
unsigned Probe(const TRun& dressed, const TRun& plain, std::uint32_t color, int tolerance, unsigned& figure)
{
    unsigned found = 0;
    figure = 0;
    for (std::size_t p = 0; p + 3 < dressed.mPixels.size(); p += 4) {
        const unsigned char* a = &dressed.mPixels[p];
        const unsigned char* b = &plain.mPixels[p];
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 12) continue;
        // Only well-lit plain pixels give a ratio worth reading.
        if (b[0] < 60 || b[1] < 60 || b[2] < 60) continue;
        ++figure;
        bool match = true;
        for (int ch = 0; ch < 3 && match; ++ch) {
            const int texel = std::min(255, a[ch] * 255 / b[ch]);
            const int want = OverlayBlend(0x80, static_cast<std::uint8_t>(color >> (16 - 8 * ch)));
            match = std::abs(texel - want) <= tolerance;
        }
        if (match) ++found;
    }
    return found;
}

using JerseyProgram = headlesstest::CHeadlessGameTest;

TEST_F(JerseyProgram, TheDefendersWearTheOpposingTeamsClothAndSkinColours)
{
    const TRun dressed = Play(true);
    const TRun plain = Play(false);
    if (dressed.mPixels.empty() || plain.mPixels.empty()) GTEST_SKIP() << "the engine made no display: no frame";
    ASSERT_TRUE(dressed.mLoaded && plain.mLoaded) << "the wave was not playing with its defenders";
    ASSERT_EQ(dressed.mTeam, plain.mTeam);
    ASSERT_NE(dressed.mCloth, 0u);
    unsigned figure = 0;
    const unsigned cloth = Probe(dressed, plain, dressed.mCloth, 14, figure);
    const unsigned skin = Probe(dressed, plain, dressed.mSkin, 14, figure);
    ASSERT_GT(figure, 50u) << "the defenders are in view";
    EXPECT_GT(cloth, figure / 10) << "cloth slot 1 of team " << dressed.mTeam << " over " << figure << " pixels";
    EXPECT_GT(skin, 3u) << "the skin over " << figure << " pixels";
    // Another team's body colour is not what they wear.
    EXPECT_LT(Probe(dressed, plain, dressed.mOtherCloth, 14, figure), figure / 20) << "team " << dressed.mTeam + 2;
}

} // namespace

} // namespace jersey_e2e_test
