// The defenders' jerseys: the customiser composes the opposing team's
// colours into the packaged jersey through its slot mask, and loading puts
// that texture on every defender figure's material, in place of the
// figure's base texture, and on the lighter figure the ice reflects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/BrevinarGame.h"
#include "game/JerseyComposer.h"
#include "vyn/io/FileSystem.h"
#include "game/ZFCustomizer.h"
#include "game/entities/Defender.h"
#include "game/entities/SkaterFigure.h"
#include "gfx/api/gfxMaterial.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/api/gfxVisual.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "headless_fixture.h"
#include "packed_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "vyn/app/IApplication.h"
#include "play_test_access.h"

namespace defender_jersey_test {

namespace {

using namespace qor;
using playtest::HStr;

using ComposedJersey = playtest::CPackedData;

// The packaged jersey (128 x 128): skin in the top rows, cloth slot 1 over
// the body, a seam column without a slot at the left edge.
struct TProbe {
    // Names the probed spot in a failure message.
    const char* what;
    unsigned x, y;
    std::uint32_t color; // the slot colour blended over the painted grey
    unsigned char grey;
};

TEST_F(ComposedJersey, ATeamsJerseyIsComposedFromThePackagedMaskAndItsColours)
{
    // Captures what is logged from here on, so that the last check can demand a composition
    // without any message.
    playtest::CLogCapture log;
    CZFCustomizer customizer(&mResManager);
    customizer.SetFileSystem(vyn::io::CFileSystem::GetInstance());
    const res::CResLock entry = customizer.GetCharacter()(HStr("textures")).ArrayVal(0);
    constexpr unsigned kTeam = 2, kSkin = 1;
    const res::CResLock config = customizer.GetConfig();
    const auto cloth = config(HStr("teams")).ArrayVal(kTeam)(HStr("cloth_colors")).ArrayVal(0).AsUnsigned(0);
    const auto skin = config(HStr("skins")).ArrayVal(kSkin).AsUnsigned(0);
    // 13115434 is 0xC8202A, that is red 200, green 32 and blue 42. Pinning it shows that the right
    // team entry was read before the pixels are judged by it.
    ASSERT_EQ(cloth, 13115434u);

    std::vector<std::uint8_t> rgb;
    TJerseyEntry read;
    const char* why = "";
    ASSERT_TRUE(customizer.ComposePlayerJersey(entry, kTeam, kSkin, rgb, read, why)) << why;
    ASSERT_EQ(read.mWidth, 128u);
    // Three bytes a pixel without padding: 128 * 128 * 3 = 49152. The index arithmetic of the
    // probes below rests on this.
    ASSERT_EQ(rgb.size(), 128u * 128u * 3u);
    const TProbe probes[] = {
        {"cloth slot 1 on the body", 10, 95, cloth, 0x80},
        {"the skin", 10, 10, skin, 0x80},
        {"the seam without a slot keeps the paint", 1, 50, 0, 0x60},
    };
    for (const TProbe& p : probes)
        for (unsigned ch = 0; ch < 3; ++ch) {
            // The shift takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so
            // the cloth blends 200, 32 and 42 in turn. Grey 0x80 marks a slot pixel, which keeps a
            // black slot colour (0) apart from the seam, where colour 0 means that the paint is
            // expected unchanged.
            const unsigned char want =
                p.color || p.grey == 0x80 ? OverlayBlend(p.grey, std::uint8_t(p.color >> (16 - 8 * ch))) : p.grey;
            // Rows run one after another from y = 0. The body probe at (10, 95) starts at byte (95
            // * 128 + 10) * 3 = 36510.
            EXPECT_EQ(rgb[(p.y * 128u + p.x) * 3u + ch], want) << p.what << ", channel " << ch;
        }
    EXPECT_TRUE(log.mLines.empty()) << log.mLines.front();
}

// Puts the same bad input through both entry points: composing must return false with a reason,
// and generating must return an empty texture and log the name it was asked for. The cases with a
// wrong team or skin use a sound entry, so the index alone causes the refusal; the others use team
// 0 and skin 0, so the entry does.
TEST_F(ComposedJersey, AJerseyThatCannotBeComposedIsRefusedAndReported)
{
    CZFCustomizer customizer(&mResManager);
    customizer.SetFileSystem(vyn::io::CFileSystem::GetInstance());
    const struct {
        const char* what;
        const char* entry;
        unsigned team, skin;
    } cases[] = {
        {"a team beyond the list",
         "{ .difuse @\"characters/jersey.tex\" .mask @\"characters/jersey.msk\" .width 128 "
         ".height 128 }",
         8, 0},
        {"a skin beyond the list",
         "{ .difuse @\"characters/jersey.tex\" .mask @\"characters/jersey.msk\" .width 128 "
         ".height 128 }",
         0, 5},
        {"more pixels than the mask holds",
         "{ .difuse @\"characters/jersey.tex\" .mask @\"characters/jersey.msk\" "
         ".width 128 .height 129 }",
         0, 0},
        {"a missing mask", "{ .difuse @\"characters/jersey.tex\" .mask @\"characters/none.msk\" .width 8 .height 8 }",
         0, 0},
        {"a diffuse without \"Mips\"",
         "{ .difuse @\"customizer.config\" .mask @\"characters/jersey.msk\" .width 8 "
         ".height 8 }",
         0, 0},
        {"an entry without its size", "{ .difuse @\"characters/jersey.tex\" .mask @\"characters/jersey.msk\" }", 0, 0},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a line logged for an earlier case cannot satisfy this
        // one.
        playtest::CLogCapture log;
        std::vector<std::uint8_t> rgb;
        TJerseyEntry read;
        // Starts null to prove that a refusal sets the reason.
        const char* why = nullptr;
        EXPECT_FALSE(customizer.ComposePlayerJersey(Doc(c.entry), c.team, c.skin, rgb, read, why)) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
        EXPECT_TRUE(customizer.GeneratePlayerTexture(Doc(c.entry), c.team, c.skin, "CDefender-LOD0").IsEmpty())
            << c.what;
        EXPECT_TRUE(log.Has({"CDefender-LOD0", "not made"})) << c.what;
    }
}

// Uses the first packaged entry and team 2, which the first test composes successfully, though
// with another skin. The empty result therefore concerns making the texture, not reading the
// entry.
TEST_F(ComposedJersey, WithoutGraphicsNoJerseyTextureIsMade)
{
    CZFCustomizer customizer(&mResManager);
    customizer.SetFileSystem(vyn::io::CFileSystem::GetInstance());
    const res::CResLock entry = customizer.GetCharacter()(HStr("textures")).ArrayVal(0);
    EXPECT_TRUE(customizer.GeneratePlayerTexture(entry, 2, 0, "CDefender-LOD0").IsEmpty());
}

// The team is chosen explicitly, so the jersey does not depend on whatever opponent the game would
// start with.
constexpr std::uint32_t kOpponentTeam = 2;

// Filled by OnFrame while the shell runs and read by the test afterwards. The zero and false
// defaults mean that a step was not reached, so an early return in the hook shows up as a failed
// or skipped test.
struct TDressed {
    bool mHadScene = false;
    bool mMadeJersey = false;
    std::size_t mDefenders = 0;
    std::size_t mFigures = 0;
    std::size_t mLevels = 0;
    // Counted per level, not per defender, so it is compared with mLevels.
    std::size_t mWearingJersey = 0;
    // The ice's mirror: the levels that show the lightest figure in it,
    // drawn there only and wearing the jersey, the fine figure then drawn
    // in the scene's view only; the lightest level shows itself in both.
    std::size_t mMirrored = 0;
    std::size_t mMirrorsWearingJersey = 0;
    std::size_t mLightestInBoth = 0;
};

// The defenders' levels of detail: the finest and three lighter ones.
constexpr std::size_t kDefenderLevels = 4;

// Walks from the skater to the texture bound as "diffuse" on its "skater" material, and gives null
// when the figure, the visual or the material is not found. Callers use the pointer for its
// identity: equal pointers mean that the very same texture is worn, not one that looks alike.
const gal::CTextureBase* FigureDiffuse(const CBrevinarGame& game, const CHumanEntity* skater, unsigned level,
                                       const char* visualId = kFigureVisualId)
{
    const CSkaterFigures* figures = TPlayTestAccess::Figures(game);
    const CSkaterFigure* figure = figures ? figures->Find(skater, level) : nullptr;
    if (!figure) return nullptr;
    const gfxScnObj object = figure->GetObject();
    const int v = object.FindVisual(HStr(visualId));
    if (v < 0) return nullptr;
    const gfxVisual visual = object.GetVisual(v);
    const int m = visual.FindMaterial(HStr("skater"));
    if (m < 0) return nullptr;
    const gfxMaterial material = visual.GetMaterial(static_cast<unsigned>(m));
    return material.GetTexture(material.FindTexture(HStr("diffuse"))).Get();
}

// Frame hook that loads the game's defenders by hand and tallies what their figures wear. It
// returns on all frames but number 2, so the loading and counting happen once. Failures are left
// as unset fields in TDressed, since the judging is done by the test after the run.
void OnFrame(void* user, std::uint32_t frame, sal::app::sdl::CSdlShell& shell)
{
    if (frame != 2) return;
    auto& seen = *static_cast<TDressed*>(user);
    auto* app = dynamic_cast<CGameApp*>(shell.GetApplication());
    CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
    if (!modules || !app->GetEngine() || !app->GetEngine()->GetScene().IsOk()) return;
    // Set before the game module is looked up: without a scene the test is skipped, but a scene
    // without the game module makes it fail.
    seen.mHadScene = true;
    auto* game = static_cast<CBrevinarGame*>(
        modules->GetGameModule(modules->GetGameModuleIDFromType(CBrevinarGame::GetClassType())));
    if (!game) return;
    // The team has to be set before loading, because loading is what makes the jersey from it.
    game->SetOpponentTeam(kOpponentTeam);
    game->LoadProcessStart();
    game->LoadPlayfield();
    game->LoadDefenders();
    const dtl::svector<galTexture>& jerseys = TPlayTestAccess::DefenderJerseys(*game);
    // One shared jersey is expected for all defenders. The flag also guards the later uses of
    // jerseys[0], which would be out of range on an empty list.
    seen.mMadeJersey = jerseys.size() == 1 && !jerseys[0].IsEmpty();
    seen.mDefenders = game->Snapshot().mDefenderCount;
    for (const CDefender* d : TPlayTestAccess::Defenders(*game)) {
        if (FigureDiffuse(*game, d, 0)) ++seen.mFigures;
        // Looks one level past the expected four, at levels 0 to 4. A fifth level would raise
        // mLevels above four per defender and break the equality in the test.
        for (unsigned level = 0; level < kDefenderLevels + 1; ++level) {
            const gal::CTextureBase* worn = FigureDiffuse(*game, d, level);
            if (worn) ++seen.mLevels;
            if (worn && seen.mMadeJersey && worn == jerseys[0].Get()) ++seen.mWearingJersey;
        }
        const CSkaterFigures* figures = TPlayTestAccess::Figures(*game);
        const CSkaterFigure* lightest = figures ? figures->Find(d, kDefenderLevels - 1) : nullptr;
        if (!lightest) continue;
        const gfxScnObj light = lightest->GetObject();
        const int lightFigure = light.FindVisual(HStr(kFigureVisualId));
        // The lightest figure needs no separate mirror visual, so finding one here, or a figure
        // limited to one view, leaves the defender uncounted.
        if (light.FindVisual(HStr(kMirrorVisualId)) < 0 && lightFigure >= 0 &&
            light.Get()->GetVisualInfo(lightFigure).mViews == gfx::kViewBoth)
            ++seen.mLightestInBoth;
        // Covers levels 0, 1 and 2; the lightest, level 3, was dealt with above.
        for (unsigned level = 0; level + 1 < kDefenderLevels; ++level) {
            const gfxScnObj object = figures->Find(d, level)->GetObject();
            const int figure = object.FindVisual(HStr(kFigureVisualId));
            const int mirror = object.FindVisual(HStr(kMirrorVisualId));
            if (figure < 0 || mirror < 0 || lightFigure < 0) continue;
            if (object.Get()->GetVisualInfo(figure).mViews == gfx::kViewScene &&
                object.Get()->GetVisualInfo(mirror).mViews == gfx::kViewMirror &&
                object.GetVisual(mirror).Get()->GetPolyCount() == light.GetVisual(lightFigure).Get()->GetPolyCount())
                ++seen.mMirrored;
            // Tallied apart from mMirrored, so that a mirror with the right shape but the wrong
            // texture makes the two counts differ.
            const gal::CTextureBase* worn = FigureDiffuse(*game, d, level, kMirrorVisualId);
            if (worn && seen.mMadeJersey && worn == jerseys[0].Get()) ++seen.mMirrorsWearingJersey;
        }
    }
    game->OnLeave();
}

using DefenderJersey = headlesstest::CHeadlessGameTest;

TEST_F(DefenderJersey, EveryDefenderFigureWearsTheOpposingTeamsJersey)
{
    TDressed seen;
    sal::app::sdl::CSdlShell shell(&vyn::app::IApplication::Create, &vyn::app::IApplication::GetParams);
    // The hook gets the address of seen, which has to stay alive until the run below has ended.
    shell.SetFrameHook(&OnFrame, &seen);
    ASSERT_EQ(headlesstest::RunHeadless(shell, 4, 96, 64), 0);
    if (!seen.mHadScene) GTEST_SKIP() << "the engine made no scene: no figures to dress";
    ASSERT_TRUE(seen.mMadeJersey) << "the customiser made no jersey";
    // Without this the equalities below would all hold for zero defenders.
    ASSERT_GT(seen.mDefenders, 0u);
    EXPECT_EQ(seen.mFigures, seen.mDefenders) << "every defender is dressed";
    // With five defenders, for example, this asks for 20 levels, and the mirror checks below for
    // 15 mirrored figures and 5 that show themselves in both views.
    EXPECT_EQ(seen.mLevels, seen.mDefenders * kDefenderLevels) << "each at every level of detail";
    EXPECT_EQ(seen.mWearingJersey, seen.mLevels) << "the jersey shows at every level";
    EXPECT_EQ(seen.mMirrored, seen.mDefenders * (kDefenderLevels - 1)) << "the ice shows the lightest figure";
    EXPECT_EQ(seen.mMirrorsWearingJersey, seen.mMirrored) << "in the jersey";
    EXPECT_EQ(seen.mLightestInBoth, seen.mDefenders);
}

} // namespace

} // namespace defender_jersey_test
