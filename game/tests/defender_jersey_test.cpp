// The defenders' jerseys: the customiser paints the opposing team's two
// cloth colours, and loading puts that texture on every defender figure's
// material, in place of the figure's base texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/BrevinarGame.h"
#include "game/JerseyPattern.h"
#include "game/ZFCustomizer.h"
#include "game/entities/Defender.h"
#include "game/entities/SkaterFigure.h"
#include "gfx/api/gfxMaterial.h"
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

using JerseyColors = playtest::CPackedData;

TEST_F(JerseyColors, ATeamsJerseyTakesItsFirstTwoClothColours)
{
    CZFCustomizer customizer(&mResManager);
    TJerseyColors c;
    ASSERT_TRUE(TeamJerseyColors(customizer.GetConfig(), 2, c));
    EXPECT_EQ(c.mBody, 13115434u);
    EXPECT_EQ(c.mTrim, 16163354u);

    const struct {
        const char* config;
        std::uint32_t team;
    } refused[] = {
        {"{ .teams [ { .cloth_colors [ 1 2 ] } ] }", 1},        // beyond the list
        {"{ .teams [ { .cloth_colors [ 1 ] } ] }", 0},          // one colour
        {"{ .teams [ { .cloth_colors [ 1 -2 ] } ] }", 0},       // negative
        {"{ .teams [ { .cloth_colors [ 1 16777216 ] } ] }", 0}, // beyond 24 bits
        {"{ .teams [ { .cloth_colors [ 1.5 2 ] } ] }", 0},      // not whole
        {"{ .teams [ { .cloth_colors [ [ 1 ] 2 ] } ] }", 0},    // not a number
        {"{ .teams [ { .name A } ] }", 0},                      // no colours
        {"{ .teams [ 7 ] }", 0},                                // not an entry
        {"{ }", 0},
    };
    for (const auto& r : refused) {
        TJerseyColors out{5, 6};
        EXPECT_FALSE(TeamJerseyColors(Doc(r.config), r.team, out)) << r.config;
        EXPECT_EQ(out.mBody, 5u) << "left as it was: " << r.config;
    }
    EXPECT_TRUE(TeamJerseyColors(Doc("{ .teams [ { .cloth_colors [ 0 16777215 9 ] } ] }"), 0, c));
    EXPECT_EQ(c.mTrim, 16777215u);
}

TEST(JerseyPattern, TheTrimRowsCarryTheSecondColourAndEveryOtherTheFirst)
{
    const TJerseyColors colors{0x102030, 0xA0B0C0};
    const struct {
        unsigned asked, side;
    } sizes[] = {{16, 16}, {128, 128}, {0, kMinJerseySize}, {3, kMinJerseySize}, {100000, kMaxJerseySize}};
    for (const auto& s : sizes) {
        const std::vector<unsigned char> rgb = PaintJersey(colors, s.asked);
        ASSERT_EQ(rgb.size(), std::size_t(s.side) * s.side * 3) << s.asked;
        unsigned trimRows = 0;
        for (unsigned y = 0; y < s.side; ++y) {
            const bool trim = IsJerseyTrimRow(y, s.side);
            trimRows += trim ? 1 : 0;
            const unsigned char* row = rgb.data() + std::size_t(y) * s.side * 3;
            const unsigned char want[3] = {static_cast<unsigned char>(trim ? 0xA0 : 0x10),
                                           static_cast<unsigned char>(trim ? 0xB0 : 0x20),
                                           static_cast<unsigned char>(trim ? 0xC0 : 0x30)};
            for (unsigned x : {0u, s.side / 2, s.side - 1})
                for (unsigned k = 0; k < 3; ++k) ASSERT_EQ(row[x * 3 + k], want[k]) << s.asked << " " << y << " " << x;
        }
        // Collar, chest band and hem: three eighths of the height.
        EXPECT_EQ(trimRows, s.side * 3 / 8) << s.asked;
        EXPECT_TRUE(IsJerseyTrimRow(0, s.side));
        EXPECT_TRUE(IsJerseyTrimRow(s.side - 1, s.side));
        EXPECT_FALSE(IsJerseyTrimRow(s.side / 4, s.side));
    }
}

TEST_F(JerseyColors, WithoutGraphicsNoJerseyIsMade)
{
    CZFCustomizer customizer(&mResManager);
    EXPECT_TRUE(customizer.GeneratePlayerTexture(Doc("{ .size 16 }"), 2, 0, "CDefender-LOD0").IsEmpty());
}

constexpr std::uint32_t kOpponentTeam = 2;

struct TDressed {
    bool mHadScene = false;
    bool mMadeJersey = false;
    std::size_t mDefenders = 0;
    std::size_t mFigures = 0;
    std::size_t mWearingJersey = 0;
};

const gal::CTextureBase* FigureDiffuse(const CBrevinarGame& game, const CHumanEntity* skater)
{
    const CSkaterFigures* figures = TPlayTestAccess::Figures(game);
    const CSkaterFigure* figure = figures ? figures->Find(skater) : nullptr;
    if (!figure) return nullptr;
    const gfxScnObj object = figure->GetObject();
    const int v = object.FindVisual(HStr("figure"));
    if (v < 0) return nullptr;
    const gfxVisual visual = object.GetVisual(v);
    const int m = visual.FindMaterial(HStr("skater"));
    if (m < 0) return nullptr;
    const gfxMaterial material = visual.GetMaterial(static_cast<unsigned>(m));
    return material.GetTexture(material.FindTexture(HStr("diffuse"))).Get();
}

void OnFrame(void* user, std::uint32_t frame, sal::app::sdl::CSdlShell& shell)
{
    if (frame != 2) return;
    auto& seen = *static_cast<TDressed*>(user);
    auto* app = dynamic_cast<CGameApp*>(shell.GetApplication());
    CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
    if (!modules || !app->GetEngine() || !app->GetEngine()->GetScene().IsOk()) return;
    seen.mHadScene = true;
    auto* game = static_cast<CBrevinarGame*>(
        modules->GetGameModule(modules->GetGameModuleIDFromType(CBrevinarGame::GetClassType())));
    if (!game) return;
    game->SetOpponentTeam(kOpponentTeam);
    game->LoadProcessStart();
    game->LoadPlayfield();
    game->LoadDefenders();
    const dtl::svector<galTexture>& jerseys = TPlayTestAccess::DefenderJerseys(*game);
    seen.mMadeJersey = jerseys.size() == 1 && !jerseys[0].IsEmpty();
    seen.mDefenders = game->Snapshot().mDefenderCount;
    for (const CDefender* d : TPlayTestAccess::Defenders(*game)) {
        const gal::CTextureBase* worn = FigureDiffuse(*game, d);
        if (worn) ++seen.mFigures;
        if (worn && seen.mMadeJersey && worn == jerseys[0].Get()) ++seen.mWearingJersey;
    }
    game->OnLeave();
}

using DefenderJersey = headlesstest::CHeadlessGameTest;

TEST_F(DefenderJersey, EveryDefenderFigureWearsTheOpposingTeamsJersey)
{
    TDressed seen;
    sal::app::sdl::CSdlShell shell(&vyn::app::IApplication::Create, &vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnFrame, &seen);
    ASSERT_EQ(headlesstest::RunHeadless(shell, 4, 96, 64), 0);
    if (!seen.mHadScene) GTEST_SKIP() << "the engine made no scene: no figures to dress";
    ASSERT_TRUE(seen.mMadeJersey) << "the customiser made no jersey";
    ASSERT_GT(seen.mDefenders, 0u);
    EXPECT_EQ(seen.mFigures, seen.mDefenders) << "every defender is dressed";
    EXPECT_EQ(seen.mWearingJersey, seen.mDefenders);
}

} // namespace

} // namespace defender_jersey_test
