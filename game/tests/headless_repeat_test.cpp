// The whole game run headless twice in this process with one seed, one
// fixed step and one script of keys, into play on the mode's own wave (its
// defenders and goalkeeper on the ice): frame by frame the same states,
// skaters, poses of every skater's figure and pictures. Every figure's pose
// is a real one: a bone left to memory nobody wrote would differ from run
// to run, or show as a number that is not finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "GIDs/GameGID.h"
#include "Startup/InputScript.h"
#include "game/BrevinarGame.h"
#include "game/entities/HumanEntity.h"
#include "game/entities/SkaterFigure.h"
#include "gfx/api/CHierarchyNode.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "vyn/app/IApplication.h"
#include "play_test_access.h"

namespace headless_repeat_test {

namespace {

using headlesstest::Game;
using qor::sal::app::sdl::CSdlShell;

constexpr unsigned kW = 240, kH = 160;
constexpr std::uint32_t kFrames = 260;
// Frames pictured: before play, and once the skaters' networks run.
constexpr std::uint32_t kPictured[] = {120, 200, kFrames};

struct TRun {
    qorhockey::CInputScriptPlayer* mScript = nullptr;
    std::vector<std::string> mTrace; // one line a frame while play is loaded
    std::vector<std::vector<unsigned char>> mPictures;
    unsigned mFigures = 0;   // the most skaters seen dressed in one frame
    unsigned mNotFinite = 0; // bone positions that were not finite numbers
};

void Append(std::string& line, float v)
{
    char text[24];
    std::snprintf(text, sizeof text, " %.4f", v);
    line += text;
}

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    if (run.mScript) run.mScript->Feed(frame, shell);
    for (std::uint32_t f : kPictured)
        if (frame == f) {
            std::vector<unsigned char> pixels(std::size_t(kW) * kH * 4u);
            if (!qor::sal::IDisplay::GetMainDisplay() || !shell.ReadFrame(pixels.data(), kW, kH)) pixels.clear();
            run.mPictures.push_back(std::move(pixels));
        }
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    qor::CBrevinarGame* game = app ? Game(*app) : nullptr;
    if (!game || !game->Snapshot().mLoaded) return;
    std::string line = std::to_string(frame) + " s" + std::to_string(qor::PlayStateNumber(game->GetState()));
    unsigned figures = 0;
    for (qor::IEntity* e : qor::TPlayTestAccess::Entities(*game)) {
        Append(line, e->mPos.x);
        Append(line, e->mPos.y);
        Append(line, e->mPos.z);
        const auto type = e->GetType();
        if (!(type == qor::gid_CPlayer || type == qor::gid_CDefender || type == qor::gid_CGoalKeeper)) continue;
        const auto* skater = static_cast<const qor::CHumanEntity*>(e);
        line += std::string(" ") + skater->SMCurrentStateName();
        const qor::CSkaterFigures* worn = qor::TPlayTestAccess::Figures(*game);
        const qor::CSkaterFigure* figure = worn ? worn->Find(skater) : nullptr;
        if (!figure || !figure->GetObject().Get()) continue;
        ++figures;
        qor::gfx::CHierarchyNode* root = figure->GetObject().Get()->GetNode();
        for (qor::gfx::CHierarchyNode* n = root->GetFirstChild(); n && n != root->End();
             n = qor::gfx::CHierarchyNode::Next(n)) {
            const auto& p = n->GetGlobal().mPos;
            for (float v : {p.x, p.y, p.z}) {
                run.mNotFinite += std::isfinite(v) ? 0u : 1u;
                Append(line, v);
            }
        }
    }
    run.mFigures = std::max(run.mFigures, figures);
    run.mTrace.push_back(std::move(line));
}

class HeadlessRepeat : public headlesstest::CHeadlessGameTest {
protected:
    TRun Play()
    {
        // The sample wave, with its defenders and goalkeeper.
        const std::string script = "3 key down ok\n4 key up ok\n";
        std::vector<qorhockey::TScriptEvent> events;
        std::string error;
        EXPECT_TRUE(qorhockey::ReadInputScript(script.data(), script.size(), events, error)) << error;
        qorhockey::CInputScriptPlayer player(events);
        TRun run;
        run.mScript = &player;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &run);
        EXPECT_EQ(headlesstest::RunHeadless(shell, kFrames, kW, kH, {"--seed", "7", "--wave", "sample.wave"}, 16), 0);
        run.mScript = nullptr;
        return run;
    }
};

TEST_F(HeadlessRepeat, TwoRunsOfOneSeedStepAndScriptShowTheSameFrames)
{
    const TRun a = Play();
    const TRun b = Play();
    ASSERT_FALSE(a.mTrace.empty()) << "play was never loaded";
    EXPECT_EQ(a.mNotFinite, 0u);
    EXPECT_EQ(b.mNotFinite, 0u);
    ASSERT_EQ(a.mTrace.size(), b.mTrace.size());
    for (std::size_t i = 0; i < a.mTrace.size(); ++i) ASSERT_EQ(a.mTrace[i], b.mTrace[i]) << "line " << i;
    ASSERT_EQ(a.mPictures.size(), std::size(kPictured));
    ASSERT_EQ(b.mPictures.size(), std::size(kPictured));
    for (std::size_t i = 0; i < a.mPictures.size(); ++i)
        EXPECT_TRUE(a.mPictures[i] == b.mPictures[i]) << "frame " << kPictured[i];
    if (a.mFigures == 0) GTEST_SKIP() << "the engine made no scene: no figures to compare";
    // The player, the defenders and the goalkeeper wear their figures.
    EXPECT_GE(a.mFigures, 3u);
}

} // namespace

} // namespace headless_repeat_test
