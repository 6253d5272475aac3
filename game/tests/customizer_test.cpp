// The customiser as the game's team database over the packaged
// "customizer.config": the teams and their rink textures, the display
// names, the character the set-up screen shows, and its part among the
// modules (tilt stops at it, keys and touches go on).
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "game/BrevinarGame.h"
#include "game/PlayContext.h"
#include "game/Playfield.h"
#include "gui/game/Settings.h"
#include "game/ZFCustomizer.h"
#include "packed_fixture.h"
#include "vyn/InputEvents.h"
#include "vyn/io/FileSystem.h"
#include "play_test_access.h"

namespace customizer_test {

namespace {

using namespace qor;
using playtest::HStr;
using HStrNS = CZFCustomizer::HStrNS;

using Customizer = playtest::CPackedData;

TEST_F(Customizer, TheTeamsAndTheirRinkTexturesComeFromThePackagedConfiguration)
{
    playtest::CLogCapture log;
    CZFCustomizer customizer(&mResManager);
    EXPECT_TRUE(customizer.GetName() == HStr("Customizer"));
    ASSERT_EQ(customizer.GetNumTeams(), 8u);
    for (std::uint32_t team = 0; team < customizer.GetNumTeams(); ++team) {
        const std::string n = std::to_string(team);
        EXPECT_TRUE(customizer.GetTeamRinkFlag(team) == resFileId(("textures/teams/flag" + n + ".tex").c_str()))
            << team;
        EXPECT_TRUE(customizer.GetTeamRinkLogo(team) == resFileId(("textures/teams/logo" + n + ".tex").c_str()))
            << team;
    }
    // Beyond the list: an empty file id, never a read past it.
    for (std::uint32_t team : {8u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(customizer.GetTeamRinkFlag(team).IsEmpty()) << team;
        EXPECT_TRUE(customizer.GetTeamRinkLogo(team).IsEmpty()) << team;
    }
    EXPECT_FALSE(customizer.ShowsGoalkeeper());
    EXPECT_TRUE(customizer.GetCharacter()(HStr("name")).AsStrId(HStr()) == HStr("player"));
    // Without graphics no jersey is made: skaters keep their base textures.
    customizer.SetFileSystem(vyn::io::CFileSystem::GetInstance());
    const res::CResLock entry = customizer.GetCharacter()(HStr("textures")).ArrayVal(0);
    EXPECT_TRUE(customizer.GeneratePlayerTexture(entry, 0, 0, "CPlayer-LOD0").IsEmpty());
    // Tilt stops here; keys and touches go on to the screens.
    EXPECT_TRUE(customizer.OnAccelerometerEvent(vyn::input::TAccelerometerEvent()));
    EXPECT_FALSE(customizer.OnKeyboardEvent(vyn::input::TKeyboardEvent()));
    EXPECT_FALSE(customizer.OnMouseEvent(vyn::input::TMouseEvent()));
    EXPECT_TRUE(log.mLines.empty());
}

TEST_F(Customizer, TheViewerChoosesTheCharacterAndATeamlessConfigurationHasNoTeams)
{
    const struct {
        const char* config;
        const char* character;
        std::uint32_t teams;
    } cases[] = {
        {"{ .viewer_goalkeeper true }", "goalkeeper", 0},
        {"{ .viewer_goalkeeper false .teams [ { .name A } ] }", "player", 1},
        {"{ .viewer_goalkeeper yes .teams 3 }", "player", 0},
        {"{ }", "player", 0},
    };
    for (const auto& c : cases) {
        const res::CResLock config = Doc(c.config);
        CZFCustomizer customizer(config, &mResManager);
        EXPECT_TRUE(customizer.GetCharacter()(HStr("name")).AsStrId(HStr()) == HStr(c.character)) << c.config;
        EXPECT_EQ(customizer.GetNumTeams(), c.teams) << c.config;
        // A team entry without rink textures gives empty file ids.
        EXPECT_TRUE(customizer.GetTeamRinkFlag(0).IsEmpty()) << c.config;
    }
    // Without resources nothing is loaded and every query is empty.
    CZFCustomizer none(nullptr);
    EXPECT_EQ(none.GetNumTeams(), 0u);
    EXPECT_TRUE(none.GetCharacter().IsEmpty());
}

// Loading asks the team database once for the defenders' jerseys, from
// the packaged defender document, and every defender of the pool is checked
// against them; without the database the defenders keep their textures.
// Leaving play lets the jerseys go.
TEST_F(Customizer, TheDefendersJerseysAreMadeOncePerLoad)
{
    playtest::CLogCapture log;
    CZFCustomizer customizer(&mResManager);
    customizer.SetFileSystem(vyn::io::CFileSystem::GetInstance());
    CBrevinarGame game;
    game.SetResources(&mResManager);
    game.AdoptPlayfield(new CPlayfield(TPlayfieldConfig{}, nullptr));
    game.SetOpponentTeam(2);
    game.LoadDefenders();
    EXPECT_TRUE(TPlayTestAccess::DefenderJerseys(game).empty()) << "no team database";
    game.SetCustomizer(&customizer);
    for (int load = 0; load < 2; ++load) {
        game.LoadDefenders();
        EXPECT_EQ(TPlayTestAccess::DefenderJerseys(game).size(), 1u) << "the packaged defender asks for one jersey";
        EXPECT_EQ(game.Snapshot().mDefenderCount, 6u);
    }
    EXPECT_TRUE(log.mLines.empty()) << log.mLines.front();
    game.OnLeave();
    EXPECT_TRUE(TPlayTestAccess::DefenderJerseys(game).empty());
}

// A community module as the customiser sees it: its list of community
// types and, per entry, the nick of the user logged in there (empty: none).
class CListedCommunities final : public ICommunityUsers {
public:
    struct TEntry {
        const char* mType;
        const char* mNick;
    };
    explicit CListedCommunities(std::vector<TEntry> entries) : mEntries(std::move(entries)) {}
    std::uint32_t GetCommunityCount() const override { return static_cast<std::uint32_t>(mEntries.size()); }
    HStrNS GetCommunityType(std::uint32_t i) const override { return HStrNS(mEntries[i].mType); }
    bool GetMyUserNick(std::uint32_t i, HStrNS& nick) const override
    {
        mAsked.push_back(i);
        if (!*mEntries[i].mNick) return false;
        nick = HStrNS(mEntries[i].mNick);
        return true;
    }
    mutable std::vector<std::uint32_t> mAsked;

private:
    std::vector<TEntry> mEntries;
};

TEST(CustomizerCommunity, TheLoggedInPlayerOfTheLastGameCenterEntryIsAvailable)
{
    const struct {
        const char* what;
        std::vector<CListedCommunities::TEntry> entries;
        bool available;
        const char* nick;
        int asked; // the entry asked for its user; -1 none
    } cases[] = {
        {"logged in", {{"Local", "x"}, {"GCenter", "ace"}}, true, "ace", 1},
        {"listed twice: the later entry",
         {{"GCenter", "first"}, {"Local", "x"}, {"gcenter", "second"}},
         true,
         "second",
         2},
        {"listed twice, the later without a user", {{"GCenter", "first"}, {"GCenter", ""}}, false, "", 1},
        {"nobody logged in", {{"GCenter", ""}}, false, "", 0},
        {"not listed", {{"Local", "x"}}, false, "", -1},
        {"an empty list", {}, false, "", -1},
    };
    for (const auto& c : cases) {
        CListedCommunities community(c.entries);
        CZFCustomizer customizer(res::CResLock(), nullptr);
        customizer.SetCommunity(&community);
        HStrNS nick("stale");
        EXPECT_EQ(customizer.IsGCAvailable(nick, 7, -1), c.available) << c.what;
        EXPECT_STREQ(nick.c_str(), c.nick) << c.what;
        if (c.asked < 0)
            EXPECT_TRUE(community.mAsked.empty()) << c.what;
        else
            EXPECT_EQ(community.mAsked, std::vector<std::uint32_t>{static_cast<std::uint32_t>(c.asked)}) << c.what;
    }
}

TEST(CustomizerCommunity, WithoutACommunityModuleNoPlayerIsAvailable)
{
    CZFCustomizer customizer(res::CResLock(), nullptr);
    HStrNS nick("stale");
    EXPECT_FALSE(customizer.IsGCAvailable(nick));
    EXPECT_STREQ(nick.c_str(), "");
}

// The set-up screen's jersey follows "selected_team" and "selected_skin",
// reals read as whole numbers; a choice beyond the lists makes no jersey and
// is reported with the numbers it was read as.
TEST_F(Customizer, TheScreensJerseyFollowsTheSelectedTeamAndSkin)
{
    CZFCustomizer customizer(&mResManager);
    customizer.SetFileSystem(vyn::io::CFileSystem::GetInstance());
    gui::CSettings settings(HStr("settings"));
    CPlayContext context;
    context.mSettings = &settings;
    customizer.SetPlayContext(&context);
    {
        playtest::CLogCapture log;
        EXPECT_TRUE(customizer.UpdatePlayerModel().IsEmpty());
        EXPECT_TRUE(log.Has({"PlayerSetupScreen", "not prepared"}));
    }
    ASSERT_TRUE(customizer.PrepareRealTimeJersey());
    const struct {
        float team, skin;
        const char* report; // null: composed (no texture without graphics)
    } cases[] = {
        {2.9f, 4.2f, nullptr},
        {-3.0f, 0.0f, nullptr},
        {2.9f, 99.0f, "team 2, skin 99"},
        {std::numeric_limits<float>::quiet_NaN(), 7.5f, "team 0, skin 7"},
        {1e20f, 0.0f, "team 4294967295, skin 0"},
    };
    for (const auto& c : cases) {
        settings.SetTReal(HStr("selected_team"), c.team);
        settings.SetTReal(HStr("selected_skin"), c.skin);
        playtest::CLogCapture log;
        EXPECT_TRUE(customizer.UpdatePlayerModel().IsEmpty()) << c.team << " " << c.skin;
        if (c.report)
            EXPECT_TRUE(log.Has({"PlayerSetupScreen", c.report})) << c.report;
        else
            EXPECT_TRUE(log.mLines.empty()) << log.mLines.front();
    }
    customizer.ReleaseRealTimeJersey();
    EXPECT_FALSE(customizer.GetRealTimeJersey().IsPrepared());
}

TEST(CustomizerNames, TeamNamesByNumber)
{
    const struct {
        std::uint32_t team;
        const char* name;
    } cases[] = {{0, "IRONS"}, {3, "LONGBEARDS"}, {7, "WENDIGOS"}, {8, " "}, {0xFFFFFFFFu, " "}};
    for (const auto& c : cases) EXPECT_STREQ(CZFCustomizer::GetTeamName(c.team).c_str(), c.name) << c.team;
}

} // namespace

} // namespace customizer_test
