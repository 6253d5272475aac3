// The challenge screens and the achievements end to end, headless at
// 960 x 640 with a fixed step and seed, over the real modules, layouts and
// services: a challenge run in the real game modes whose results announce
// their events one per visit through the pop-up state, the skate trophies,
// the achievements grid and a detail, and achievement progress saved in
// "settings.dat" and read back. Two runs draw the same frame byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Startup/InputScript.h"
#include "game/GameModesPlay.h"
#include "game/ZFAchievements.h"
#include "game/ZFGameModes.h"
#include "gui/MultiPicture.h"
#include "gui/StatsView.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "gui/widgets/CPicture.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "headless_fixture.h"
#include "png_reader.h"
#include "sal/app/sdl/SdlShell.h"

namespace challenge_e2e_test {
namespace {

using qor::sal::app::sdl::CSdlShell;
using HStr = qor::CGameApp::HStrNS;

// Wins reported to the game modes as the game would report them.
class CScriptedWins final : public qor::IGameModesPlay {
public:
    std::uint32_t GetLives() const override { return mLives; }
    void SetLives(std::uint32_t lives) override { mLives = lives; }
    std::uint32_t GetWaveClock() const override { return 10000; }
    std::uint32_t GetWaveRemainingTime() const override { return 5000; }
    qor::TWaveResult GetWaveResult() const override { return mResult; }
    std::uint32_t mLives = 0;
    qor::TWaveResult mResult;
};

struct TRun {
    qorhockey::CInputScriptPlayer* mPlayer = nullptr;
    std::function<void(qor::CGameApp&, std::uint32_t)> mPrepare;
    std::vector<std::string> mStates;
    // Per pop-up visit: what it showed.
    std::vector<std::map<std::string, std::string>> mPopUps;
    std::map<std::uint32_t, std::map<std::string, std::string>> mAt;
    std::vector<std::uint32_t> mProbeFrames;
};

qor::gui::CControl* Find(qor::CGameApp& app, const char* name)
{
    return app.GetGuiSystem() ? app.GetGuiSystem()->FindControl(HStr(name)) : nullptr;
}

std::string Slide(qor::CGameApp& app, const char* name)
{
    auto* m = dynamic_cast<qor::gui::CMultiPicture*>(Find(app, name));
    return m ? std::to_string(m->GetShownSlide()) : "-";
}

std::string Alpha(qor::CGameApp& app, const char* name)
{
    qor::gui::CControl* c = Find(app, name);
    return c ? std::to_string(c->GetVisiblePropertyTReal(8)) : "-";
}

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    run.mPlayer->Feed(frame, shell);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    auto* states = app->GetService<qor::CGameStates>();
    auto* settings = app->GetService<qor::CSettings>();
    if (!states || !settings) return;
    if (run.mPrepare) run.mPrepare(*app, frame);
    const std::string state = headlesstest::Lower(states->GetCurrentStateName().c_str());
    const bool entered = run.mStates.empty() || run.mStates.back() != state;
    if (entered) run.mStates.push_back(state);
    const auto text = [&](const char* key) { return std::string(settings->GetString(HStr(key))); };
    // A pop-up's visit is told by its texts: the state may leave and come
    // back within one frame (a key closes it, the results' update opens the
    // next).
    if (state.rfind("finishchallengestatspopup", 0) == 0) {
        std::map<std::string, std::string> seen;
        for (const char* key : {"unlock_text_alternative", "score_data", "congrats_label", "unlock_text"})
            seen[key] = text(key);
        if (run.mPopUps.empty() || run.mPopUps.back().at("texts") != seen["unlock_text_alternative"] + "|" +
                                                                         seen["score_data"] + "|" +
                                                                         seen["unlock_text"]) {
            seen["texts"] = seen["unlock_text_alternative"] + "|" + seen["score_data"] + "|" + seen["unlock_text"];
            seen["state"] = state;
            run.mPopUps.push_back(seen);
        }
        // What it shows once its update has run.
        run.mPopUps.back()["icon"] = Slide(*app, "UnlockBigSkateIcon");
        run.mPopUps.back()["icon.alpha"] = Alpha(*app, "UnlockBigSkateIcon");
    }
    (void)entered;
    for (std::uint32_t at : run.mProbeFrames) {
        if (at != frame) continue;
        auto& seen = run.mAt[frame];
        seen["state"] = state;
        seen["endurance_unlocked"] = std::to_string(settings->GetInt(HStr("endurance_unlocked")));
        for (const char* key : {"current_score", "personal_best_score", "current_challenge", "skate_trophy",
                                "gold_label_score", "current_challenge_hi_score", "total_completed", "achievement_text",
                                "achievement_description", "hiscore_score", "achievement_name"})
            seen[key] = text(key);
        for (const char* name :
             {"SkateTrophy", "FirstStar", "ThirdStar", "FirstPageDot", "SecondPageDot", "InGameIcons"})
            seen[std::string(name) + ".slide"] = Slide(*app, name);
        for (const char* name : {"GreyRect", "PlayButton", "LockIcon"})
            seen[std::string(name) + ".alpha"] = Alpha(*app, name);
        if (auto* big = dynamic_cast<qor::gui::CPicture*>(Find(*app, "AchievementBigLabel")))
            seen["big"] = headlesstest::Lower(big->GetPropertyStrId(qor::gui::CPicture::ePropFile).c_str());
        if (auto* table = dynamic_cast<qor::gui::CStatsView*>(Find(*app, "AchievementsTable"))) {
            const auto& rows = table->GetStats();
            for (std::uint32_t n : {0u, 1u, 2u, 9u})
                if (n / 6 < rows.size() && n % 6 < rows[n / 6].mBars.size()) {
                    seen["bar" + std::to_string(n)] = std::to_string(rows[n / 6].mBars[n % 6].first);
                    seen["icon" + std::to_string(n)] = std::to_string(rows[n / 6].mIcons[n % 6].second);
                    const auto& at = rows[n / 6].mIconPositions;
                    if (n % 6 < at.size())
                        seen["at" + std::to_string(n)] =
                            std::to_string(at[n % 6].x) + "," + std::to_string(at[n % 6].y);
                }
        }
    }
}

class ChallengeE2E : public headlesstest::CHeadlessGameTest {
protected:
    TRun Run(const char* script, const char* state, std::uint32_t frames, const std::string& png, TRun run = {})
    {
        std::vector<qorhockey::TScriptEvent> events;
        std::string error;
        EXPECT_TRUE(qorhockey::ReadInputScript(script, std::char_traits<char>::length(script), events, error)) << error;
        qorhockey::CInputScriptPlayer player(events);
        run.mPlayer = &player;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &run);
        EXPECT_EQ(headlesstest::RunHeadless(shell, frames, 960, 640, {"--state", state, "--seed", "7"}, 33, png, true),
                  0);
        run.mPlayer = nullptr;
        return run;
    }
    static std::string Trace(const TRun& run)
    {
        std::string t;
        for (const std::string& s : run.mStates) t += s + " ";
        return t;
    }
};

// The first challenge at rookie won wave by wave in the real game modes
// (9000 points: the best trophy), each wave ended as play ends it: the
// modes record it, the wave statistics follow, and going on from them loads
// the next wave or, after the last, opens the results. `route` gets the
// screens in order.
void PlayFirstChallenge(qor::CGameApp& app, CScriptedWins& wins, std::string* route = nullptr)
{
    auto* modes = app.GetService<qor::CZFGameModes>();
    auto* settings = app.GetService<qor::CSettings>();
    auto* states = app.GetService<qor::CGameStates>();
    ASSERT_TRUE(modes && settings && states);
    settings->SetInt(HStr("mode_id"), 0);
    settings->SetTReal(HStr("selected_difficulty"), 0.0f);
    settings->SetInt(HStr("real_challenge_selected"), 0);
    // As the challenge menu leaves them before a run.
    settings->SetInt(HStr("last_challenge_stars_achieved_rookie"), 4);
    settings->SetInt(HStr("challenge_skate"), 4);
    // The loading screen each next wave waits behind.
    settings->SetInt(HStr("loading_id"), 0);
    modes->SetGame(&wins);
    modes->StartChallenge(false);
    const auto note = [&] {
        if (route) *route += headlesstest::Lower(states->GetCurrentStateName().c_str()) + " ";
    };
    for (int w = 0; w < 5; ++w) {
        if (modes->WavesNeedReload()) modes->LoadCurrentChallengeWaves();
        wins.mResult.mTotalScore = 1800;
        (void)states->SetState(HStr("Game"));
        (void)states->RaiseAction(HStr("WAVECOMPLETE"));
        note();
        (void)states->RaiseAction(HStr("OK"));
        note();
    }
    modes->SetGame(nullptr);
}

// OK every 20 frames closes the pop-up shown.
const char* const kCloseEach = "20 key down ok\n21 key up ok\n"
                               "40 key down ok\n41 key up ok\n"
                               "60 key down ok\n61 key up ok\n"
                               "80 key down ok\n81 key up ok\n"
                               "100 key down ok\n101 key up ok\n"
                               "120 key down esc\n121 key up esc\n";

TEST_F(ChallengeE2E, ResultsAnnounceOneEventPerVisit)
{
    CScriptedWins wins;
    TRun setup;
    std::string route;
    setup.mPrepare = [&](qor::CGameApp& app, std::uint32_t frame) {
        if (frame == 2) PlayFirstChallenge(app, wins, &route);
    };
    setup.mProbeFrames = {10, 118, 140};
    const TRun run = Run(kCloseEach, "MainMenu", 141, "", setup);
    EXPECT_EQ(route, "showwaveresults scoringloading showwaveresults scoringloading showwaveresults scoringloading "
                     "showwaveresults scoringloading showwaveresults challengestats ")
        << "the last wave's statistics lead to the results";
    EXPECT_EQ(run.mStates.front(), "mainmenu");
    EXPECT_EQ(run.mStates.back(), "challengemenu");
    ASSERT_EQ(run.mPopUps.size(), 4u);
    EXPECT_EQ(run.mPopUps[0].at("congrats_label"), "FANTASTIC!");
    EXPECT_EQ(run.mPopUps[0].at("score_data"), "9000 points!");
    EXPECT_EQ(run.mPopUps[0].at("icon"), "0") << "the best trophy";
    EXPECT_EQ(run.mPopUps[1].at("unlock_text"), "LONGBEARDS UNLOCKED!");
    EXPECT_EQ(run.mPopUps[1].at("icon"), "3") << "the third team's emblem";
    EXPECT_EQ(run.mPopUps[2].at("unlock_text_alternative"), "CHALLENGE 2 UNLOCKED!");
    EXPECT_EQ(run.mPopUps[2].at("icon.alpha"), "0.000000");
    EXPECT_EQ(run.mPopUps[3].at("unlock_text_alternative"), "ENDURANCE MODE UNLOCKED!");
    EXPECT_EQ(run.mPopUps[3].at("icon.alpha"), "0.000000");
    const auto& results = run.mAt.at(10);
    EXPECT_EQ(results.at("current_score"), "9000");
    EXPECT_EQ(results.at("current_challenge"), "CHALLENGE 1");
    EXPECT_EQ(results.at("FirstStar.slide"), "1");
    EXPECT_EQ(run.mAt.at(118).at("GreyRect.alpha"), "0.000000") << "no event left: the veil clears";
    EXPECT_EQ(run.mAt.at(118).at("endurance_unlocked"), "2");
    EXPECT_EQ(run.mAt.at(118).at("state"), "challengestats");
    // Back on the challenges the padlock shows the unlock.
    EXPECT_EQ(run.mAt.at(140).at("state"), "challengemenu");
    EXPECT_EQ(run.mAt.at(140).at("LockIcon.alpha"), "1.000000");
}

// Where play's ends lead, from each of play's states (the game modes in
// an endurance run): a won wave to the wave statistics, whose "go on"
// loads the next wave behind the loading screen "loading_id" picks; a lost
// endurance run, recorded, to its results; any other lost wave to the
// defeat. An achievement completed in play opens its pop-up over play,
// which the replay closes.
TEST_F(ChallengeE2E, PlaysEndsLeadToTheirScreens)
{
    struct TCase {
        const char* mFrom;
        const char* mAction;
        const char* mTo;
    };
    const TCase cases[] = {
        {"Game", "WAVECOMPLETE", "showwaveresults"},
        {"GameReplay", "WAVECOMPLETE", "showwaveresults"},
        {"GamePopUp", "WAVECOMPLETE", "showwaveresults"},
        {"Game", "WAVEFAILED", "defeat"},
        {"GameReplay", "WAVEFAILED", "defeat"},
        {"Game", "WAVEFAILEDENDURANCE", "finishendurancestatsfailed"},
        {"GameReplay", "WAVEFAILEDENDURANCE", "finishendurancestatsfailed"},
        {"ShowWaveResults", "OK", "scoringloading"},
        {"Game", "LAUNCHACHIEVEMENTS", "gamepopup"},
        {"GamePopUp", "REPLAYLAYER", "gamereplay"},
    };
    std::vector<std::string> reached;
    TRun setup;
    setup.mPrepare = [&](qor::CGameApp& app, std::uint32_t frame) {
        if (frame != 2) return;
        auto* states = app.GetService<qor::CGameStates>();
        app.GetService<qor::CSettings>()->SetInt(HStr("loading_id"), 0);
        app.GetService<qor::CZFGameModes>()->StartEndurance();
        for (const TCase& c : cases) {
            (void)states->SetState(HStr(c.mFrom));
            (void)states->RaiseAction(HStr(c.mAction));
            reached.push_back(headlesstest::Lower(states->GetCurrentStateName().c_str()));
        }
        (void)states->SetState(HStr("MainMenu"));
    };
    (void)Run("", "MainMenu", 4, "", setup);
    ASSERT_EQ(reached.size(), std::size(cases));
    for (std::size_t i = 0; i < reached.size(); ++i)
        EXPECT_EQ(reached[i], cases[i].mTo) << cases[i].mFrom << " " << cases[i].mAction;
}

// The second visit's pop-up: the unlocked team's emblem in the big icon
// over the grey veil, drawn the same by two runs.
TEST_F(ChallengeE2E, ThePopUpShowsTheTeamEmblem)
{
    const auto run = [&](const std::string& png) {
        CScriptedWins wins;
        TRun setup;
        setup.mPrepare = [&](qor::CGameApp& app, std::uint32_t frame) {
            if (frame == 2) PlayFirstChallenge(app, wins);
        };
        return Run("20 key down ok\n21 key up ok\n", "MainMenu", 45, png, setup);
    };
    const std::string png = mSave + "emblem.png";
    const TRun first = run(png);
    ASSERT_EQ(first.mPopUps.size(), 2u);
    EXPECT_EQ(first.mPopUps[1].at("icon"), "3");
    headlesstest::ExpectPixels(png, {{"emblem's ground (team 3's first colour)", 422, 176, 0x1e, 0x5a, 0x2f},
                                     {"emblem's ring (its second colour)", 468, 182, 0xe8, 0xe2, 0xd0}});
    const std::string second = mSave + "emblem2.png";
    (void)run(second);
    EXPECT_TRUE(headlesstest::SameFile(png, second)) << "two runs draw the same frame";
}

// The main menu's left soft key opens the grid (one completed, one at 40 %),
// a tap on an icon its detail; the progress is saved in "settings.dat" at
// exit and read back by the next run.
const char* const kGridThenDetail = "5 key down lsk\n6 key up lsk\n40 touch began 0 125 75\n41 touch ended 0 125 75\n";

TEST_F(ChallengeE2E, AchievementsGridDetailAndSavedProgress)
{
    const auto run = [&](const std::string& png) {
        TRun setup;
        setup.mPrepare = [&](qor::CGameApp& app, std::uint32_t frame) {
            if (frame != 2) return;
            auto* keeper = app.GetService<qor::CZFAchievements>();
            ASSERT_TRUE(keeper);
            keeper->IncreaseProgress(9);
            keeper->SetProgress(0, 10.0f);
        };
        setup.mProbeFrames = {30, 59};
        return Run(kGridThenDetail, "MainMenu", 60, png, setup);
    };
    const std::string png = mSave + "detail.png";
    const TRun first = run(png);
    EXPECT_EQ(Trace(first), "mainmenu achievementsmenu achievementspopup ");
    const auto& grid = first.mAt.at(30);
    EXPECT_EQ(grid.at("total_completed"), "1");
    EXPECT_EQ(grid.at("bar0"), "25.599998") << "40 % of the 64-unit bar";
    EXPECT_EQ(grid.at("icon0"), "0.250000");
    EXPECT_EQ(grid.at("bar9"), "64.000000");
    EXPECT_EQ(grid.at("icon9"), "1.000000");
    EXPECT_EQ(grid.at("FirstPageDot.slide"), "1") << "the table's first page";
    // The icon tapped is the 27th achievement's, in the page shown.
    const auto& detail = first.mAt.at(59);
    EXPECT_EQ(detail.at("achievement_text"), "Tough guy");
    EXPECT_EQ(detail.at("achievement_description"), "Win 50 endurance waves.");
    EXPECT_EQ(detail.at("big"), "ui/achievements/a26.tex");
    headlesstest::ExpectPixels(png, {{"large picture's frame (the fifth row's blue)", 416, 168, 0x40, 0xa0, 0xe0},
                                     {"large picture's first bit", 419, 165, 0xff, 0xff, 0xff}});
    const std::string second = mSave + "detail2.png";
    (void)std::remove((mSave + "settings.dat").c_str());
    (void)run(second);
    EXPECT_TRUE(headlesstest::SameFile(png, second)) << "two runs draw the same frame";

    // Read back: the grid of a new run shows the saved progress.
    TRun again;
    float stored = -1.0f;
    again.mPrepare = [&](qor::CGameApp& app, std::uint32_t frame) {
        if (frame == 2)
            if (auto* keeper = app.GetService<qor::CZFAchievements>()) stored = keeper->GetProgress(0);
    };
    again.mProbeFrames = {20};
    const TRun back = Run("", "AchievementsMenu", 21, "", again);
    EXPECT_FLOAT_EQ(stored, 40.0f);
    EXPECT_EQ(back.mAt.at(20).at("total_completed"), "1");
}

// After a won first challenge, the challenge menu in each mode and, by the
// right soft key, the skate trophies of the centred challenge.
TEST_F(ChallengeE2E, ChallengeMenuPerModeAndTheSkateTrophies)
{
    struct TCase {
        int mMode;
        const char* mRecord; // the menu's record text
        const char *mTrophy, *mGold, *mHiScore;
        const char* mSlide;
    };
    for (const TCase& c : {TCase{0, "score: 9000", "BREVINAR", "6000", "current hi-score: 9000", "0"},
                           TCase{1, "score: 00:00.00", " ", "01:20.00", "02:05.00", "4"},
                           TCase{2, "score: 0", " ", "180000", "current hi-score: 0", "4"}}) {
        CScriptedWins wins;
        TRun setup;
        setup.mPrepare = [&](qor::CGameApp& app, std::uint32_t frame) {
            if (frame == 2) PlayFirstChallenge(app, wins);
            if (frame == 3) {
                app.GetService<qor::CSettings>()->SetInt(HStr("mode_id"), c.mMode);
                (void)app.GetService<qor::CGameStates>()->SetState(HStr("ChallengeMenu"));
            }
        };
        setup.mProbeFrames = {30, 59};
        const std::string png = mSave + "skates" + std::to_string(c.mMode) + ".png";
        const TRun run = Run("40 key down rsk\n41 key up rsk\n", "MainMenu", 60, png, setup);
        SCOPED_TRACE(c.mMode);
        const auto& menu = run.mAt.at(30);
        EXPECT_EQ(menu.at("state"), "challengemenu");
        EXPECT_EQ(headlesstest::Lower(menu.at("hiscore_score").c_str()), c.mRecord);
        EXPECT_EQ(menu.at("SkateTrophy.slide"), c.mSlide);
        const auto& skates = run.mAt.at(59);
        EXPECT_EQ(skates.at("state"), "challengeskates");
        EXPECT_EQ(skates.at("skate_trophy"), c.mTrophy);
        EXPECT_EQ(skates.at("gold_label_score"), c.mGold);
        EXPECT_EQ(skates.at("current_challenge_hi_score"), c.mHiScore);
        EXPECT_EQ(skates.at("SkateTrophy.slide"), c.mSlide);
        if (c.mMode == 0) headlesstest::ExpectPixels(png, {{"the gold trophy earned", 230, 200, 0xff, 0xd7, 0x00}});
    }
}

} // namespace
} // namespace challenge_e2e_test
