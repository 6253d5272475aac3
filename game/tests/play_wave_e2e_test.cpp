// A won wave played by the whole program, headless, with a fixed step of
// one game update per frame and a script of keys fed through the platform's
// input queue: the player wears his bundle's figure, is animated by his
// network and moved by the keys (sprint, left, right), the shot scores in
// the empty net of "goal.wave", the replay runs its two rounds, the wave is
// complete and the scoreboard shows the wave-test page. Two runs of one
// seed and script go the same way, and the frames show the skater where
// his bones project and the puck on his stick. Achievements completed in
// play are shown over it, those completed as the wave is recorded on the
// wave statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Startup/InputScript.h"
#include "game/BrevinarGame.h"
#include "game/ZFAchievements.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"
#include "game/entities/SkaterFigure.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScnCam.h"
#include "gui/MultiPicture.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "vyn/app/IApplication.h"
#include "play_test_access.h"

namespace play_wave_e2e_test {

namespace {

using headlesstest::Game;
using headlesstest::Lower;
using qor::sal::app::sdl::CSdlShell;
using HStr = qor::CGameApp::HStrNS;

constexpr unsigned kW = 240, kH = 160;

// The title left with the OK key; touches hurry the intro on; sprint held
// a second; a touch of left and of right; in the shot area, sprint again
// decides the shot.
constexpr const char* kScript = "3 key down ok\n4 key up ok\n"
                                "20 touch began 0 480 320\n21 touch ended 0 480 320\n"
                                "40 touch began 0 480 320\n41 touch ended 0 480 320\n"
                                "120 key down lsk\n140 key up lsk\n"
                                "150 key down left\n154 key up left\n"
                                "160 key down right\n164 key up right\n"
                                "297 key down lsk\n298 key up lsk\n";
// Frames pictured: skating before the left key, right after it, and
// further up the rink.
constexpr std::uint32_t kShotFrames[] = {148, 158, 200};

struct TShot {
    std::vector<unsigned char> mPixels; // rows top first, RGBA
    std::vector<std::pair<float, float>> mBones;
    std::vector<std::pair<float, float>> mJerseyBones; // those the green jersey or socks cover
    std::pair<float, float> mPuck{-1.0f, -1.0f};
    const unsigned char* At(int x, int y) const { return &mPixels[(std::size_t(y) * kW + x) * 4u]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < int(kW) && y < int(kH); }
    // The player's figure is the one green thing on the rink.
    bool Green(int x, int y) const
    {
        if (!Inside(x, y)) return false;
        const unsigned char* p = At(x, y);
        return p[1] > p[0] + 40 && p[1] > p[2] + 40;
    }
    // The puck is black on white ice.
    bool Dark(int x, int y) const
    {
        if (!Inside(x, y)) return false;
        const unsigned char* p = At(x, y);
        return p[0] < 60 && p[1] < 60 && p[2] < 60;
    }
    template <typename F> bool Near(std::pair<float, float> at, int reach, F&& test) const
    {
        const int x = int(std::lround(at.first)), y = int(std::lround(at.second));
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (test(x + dx, y + dy)) return true;
        return false;
    }
};

struct TPlayRun {
    qorhockey::CInputScriptPlayer* mScript = nullptr;
    std::vector<std::string> mStates;                  // each play state entered, and each replay round
    std::vector<std::string> mScreens;                 // each screen, lower case
    std::map<std::uint32_t, float> mAchievements;      // progress above 0 at the end, by number
    std::vector<std::string> mAnnounced;               // "achievement_name" as it changed, and the screen
    std::map<std::uint32_t, float> mPresets;           // progress set before play, by number
    std::map<std::uint32_t, std::uint32_t> mIncreases; // increases before play, by number
    std::map<std::string, std::uint32_t> mFramesIn;    // frames seen in each screen
    // The third frame over play's achievement pop-up and the tenth of the
    // wave statistics, with the icon each shows.
    TShot mPopUpShot, mStatsShot;
    std::string mPopUpIcon = "-", mStatsIcon = "-";
    std::vector<std::string> mPlayer; // frame by frame while loaded
    std::uint32_t mScores[qor::PSC_Count] = {};
    std::uint32_t mTotal = 0;
    std::uint32_t mPages = 0;
    std::string mPage;
    bool mDressed = false;
    bool mSkated = false;
    bool mShotAnimated = false;
    bool mPuckLeftTheStick = false;
    int mRenderCallbacks = -1;      // the game's OnRender among the engine's callbacks while loaded
    int mRenderCallbacksAfter = -1; // and once play was left
    std::map<std::uint32_t, TShot> mShots;
    bool mLivesSet = false;
};

std::pair<float, float> Project(const qor::gfx::CScnCam& camera, const qor::gfx::TVec3f& p)
{
    const qor::gfx::TVec3f ndc = camera.Project(p);
    return {(ndc.x + 1.0f) * 0.5f * kW - 0.5f, (1.0f - ndc.y) * 0.5f * kH - 0.5f};
}

bool ReadPixels(CSdlShell& shell, TShot& shot)
{
    std::vector<unsigned char> raw(std::size_t(kW) * kH * 4u);
    if (!qor::sal::IDisplay::GetMainDisplay() || !shell.ReadFrame(raw.data(), kW, kH)) return false;
    shot.mPixels.resize(raw.size());
    for (unsigned y = 0; y < kH; ++y) // the frame comes bottom row first
        std::copy_n(&raw[std::size_t(kH - 1 - y) * kW * 4u], kW * 4u, &shot.mPixels[std::size_t(y) * kW * 4u]);
    return true;
}

// Pixels of the box [x0, x1) x [y0, y1) within `reach` of each channel of
// `rgb`.
std::uint32_t CountNear(const TShot& shot, int x0, int y0, int x1, int y1, const int (&rgb)[3], int reach)
{
    std::uint32_t n = 0;
    if (shot.mPixels.empty()) return 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = shot.At(x, y);
            n +=
                std::abs(p[0] - rgb[0]) <= reach && std::abs(p[1] - rgb[1]) <= reach && std::abs(p[2] - rgb[2]) <= reach
                    ? 1u
                    : 0u;
        }
    return n;
}

void TakeShot(qor::CGameApp& app, CSdlShell& shell, const qor::CBrevinarGame& game, TShot& shot)
{
    if (!ReadPixels(shell, shot)) return;
    const qor::gfx::CScnCam* camera = app.GetEngine() ? app.GetEngine()->GetCamera().Get() : nullptr;
    const qor::CSkaterFigures* figures = qor::TPlayTestAccess::Figures(game);
    const qor::CSkaterFigure* figure = figures ? figures->Find(qor::TPlayTestAccess::Player(game)) : nullptr;
    if (!camera || !figure) return;
    qor::gfx::CHierarchyNode* root = figure->GetObject().Get()->GetNode();
    for (qor::gfx::CHierarchyNode* n = root->GetFirstChild(); n && n != root->End();
         n = qor::gfx::CHierarchyNode::Next(n)) {
        shot.mBones.push_back(Project(*camera, n->GetGlobal().mPos));
        // The helmet, pants, gloves and skates are not green: the jersey
        // covers the torso and arms, the socks the shins.
        for (const char* name :
             {"Spine", "Chest", "Neck", "LeftArm", "RightArm", "LeftForearm", "RightForearm", "LeftShin", "RightShin"})
            if (std::strcmp(n->GetName().c_str(), name) == 0) shot.mJerseyBones.push_back(shot.mBones.back());
    }
    const qor::TPlaySnapshot play = game.Snapshot();
    if (play.mHasPuck) {
        const qor::GVec3<float> p = play.mPuckPos;
        shot.mPuck = Project(*camera, qor::gfx::TVec3f{p.x, p.y, p.z});
    }
}

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TPlayRun*>(user);
    if (run.mScript) run.mScript->Feed(frame, shell);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    if (auto* states = app->GetService<qor::CGameStates>()) {
        const std::string screen = Lower(states->GetCurrentStateName().c_str());
        if (run.mScreens.empty() || run.mScreens.back() != screen) run.mScreens.push_back(screen);
        const std::uint32_t in = ++run.mFramesIn[screen];
        const auto icon = [&] {
            auto* m =
                app->GetGuiSystem()
                    ? dynamic_cast<qor::gui::CMultiPicture*>(app->GetGuiSystem()->FindControl(HStr("InGameIcons")))
                    : nullptr;
            return m ? std::to_string(m->GetShownSlide()) : std::string("-");
        };
        if (screen == "gamepopup" && in == 3) {
            (void)ReadPixels(shell, run.mPopUpShot);
            run.mPopUpIcon = icon();
        }
        if (screen == "showwaveresults" && in == 10) {
            (void)ReadPixels(shell, run.mStatsShot);
            run.mStatsIcon = icon();
        }
        auto* keeper = app->GetService<qor::CZFAchievements>();
        auto* settings = app->GetService<qor::CSettings>();
        if (keeper && settings) {
            if (frame == 1) {
                for (const auto& [n, percent] : run.mPresets) keeper->SetPercentProgressWithoutSending(n, percent);
                for (const auto& [n, times] : run.mIncreases)
                    for (std::uint32_t i = 0; i < times; ++i) keeper->IncreaseProgress(n);
            }
            for (std::uint32_t n = 0; n < qor::CZFAchievements::kCount; ++n)
                if (keeper->GetProgress(n) > 0.0f) run.mAchievements[n] = keeper->GetProgress(n);
            const std::string name = settings->GetString(qor::CGameApp::HStrNS("achievement_name"));
            // The first start's blank (a single space) announces nothing.
            const bool blank = name.find_first_not_of(' ') == std::string::npos;
            if (!blank && (run.mAnnounced.empty() || run.mAnnounced.back() != name + " " + screen))
                run.mAnnounced.push_back(name + " " + screen);
        }
    }
    qor::CBrevinarGame* game = Game(*app);
    if (!game) return;
    const qor::TPlaySnapshot play = game->Snapshot();
    if (!(play.mLoaded || !run.mStates.empty())) return;
    // Three lives, set once the wave is loaded: the wave test's own count
    // would make the attempts bonus of any number.
    if (play.mLoaded && !run.mLivesSet) {
        game->SetLives(3);
        run.mLivesSet = true;
    }
    const std::string state =
        std::to_string(qor::PlayStateNumber(game->GetState())) +
        (game->GetState() == qor::EPlayState::GoalReplay ? "." + std::to_string(play.mReplayRound) : "");
    if (run.mStates.empty() || run.mStates.back() != state) run.mStates.push_back(state);
    run.mPages = play.mScoreboardPagesBuilt;
    const qor::TScoreboardPage& page = qor::TPlayTestAccess::LastScoreboardPage(*game);
    if (run.mPages && page.mCount) run.mPage = page.mLines[0].mText;
    if (qor::CEngine* engine = app->GetEngine()) {
        int n = 0;
        for (const auto& c : engine->GetPreRenderCallbacks())
            n += c == qor::dtl::bind_method<&qor::CBrevinarGame::OnRender>(game) ? 1 : 0;
        (play.mLoaded ? run.mRenderCallbacks : run.mRenderCallbacksAfter) = n;
    }
    if (!play.mLoaded || !qor::TPlayTestAccess::Player(*game)) return;
    const qor::CPlayer& p = *qor::TPlayTestAccess::Player(*game);
    for (std::uint32_t c = 0; c < qor::PSC_Count; ++c)
        run.mScores[c] = p.GetScore(static_cast<qor::EPlayerScoreCategories>(c));
    run.mTotal = p.GetTotalScore();
    run.mDressed = run.mDressed || (p.GetBody() != nullptr && p.IsAnimationLoaded());
    const std::string anim = p.SMCurrentStateName();
    run.mSkated = run.mSkated || anim == "Move";
    run.mShotAnimated = run.mShotAnimated || anim == "Shot";
    run.mPuckLeftTheStick = run.mPuckLeftTheStick ||
                            (play.mHasPuck && !play.mPuckAttached && game->GetState() == qor::EPlayState::ShotResult);
    char line[160];
    std::snprintf(line, sizeof line, "%u %s h%u %.3f,%.3f %s", frame, state.c_str(), p.mState, p.mPos.x, p.mPos.y,
                  anim.c_str());
    run.mPlayer.push_back(line);
    for (std::uint32_t f : kShotFrames)
        if (frame == f) TakeShot(*app, shell, *game, run.mShots[f]);
}

// The frames whose pixels are read are drawn: the shots' frames, and every
// frame while the pop-up or the wave's results show (read a few frames into
// their screen, which the frame before already shows).
bool DrawsFrame(void* user, std::uint32_t frame)
{
    const auto& run = *static_cast<const TPlayRun*>(user);
    for (std::uint32_t f : kShotFrames)
        if (frame == f) return true;
    return !run.mScreens.empty() && (run.mScreens.back() == "gamepopup" || run.mScreens.back() == "showwaveresults");
}

class PlayWave : public headlesstest::CHeadlessGameTest {
protected:
    TPlayRun Play(const std::string& script, std::uint32_t frames, std::map<std::uint32_t, float> presets = {},
                  std::map<std::uint32_t, std::uint32_t> increases = {})
    {
        std::vector<qorhockey::TScriptEvent> events;
        std::string error;
        EXPECT_TRUE(qorhockey::ReadInputScript(script.data(), script.size(), events, error)) << error;
        qorhockey::CInputScriptPlayer player(events);
        TPlayRun run;
        run.mPresets = std::move(presets);
        run.mIncreases = std::move(increases);
        run.mScript = &player;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &run);
        shell.SetDrawQuery(&DrawsFrame, &run);
        EXPECT_EQ(
            headlesstest::RunHeadless(shell, frames, kW, kH, {"--seed", "66", "--wave", "goal.wave"}, 50, {}, true), 0);
        run.mScript = nullptr;
        return run;
    }
};

std::string Join(const std::vector<std::string>& list)
{
    std::string out;
    for (const std::string& s : list) out += (out.empty() ? "" : " ") + s;
    return out;
}

TEST_F(PlayWave, AScriptedShotWinsTheWaveTheSameWayTwice)
{
    const TPlayRun a = Play(kScript, 900);
    // Intro, announcement, skating, shooting, the shot, the goal, the two
    // replay rounds and the complete wave; the screens follow, the game
    // modes recording the won wave on the way to its statistics, which stay
    // until the player goes on.
    EXPECT_EQ(Join(a.mStates), "0 1 2 3 4 5 9.0 9.1 11");
    EXPECT_EQ(Join(a.mScreens), "title play game gamereplay showwaveresults");
    EXPECT_TRUE(a.mDressed);
    EXPECT_TRUE(a.mSkated);
    EXPECT_TRUE(a.mShotAnimated);
    EXPECT_TRUE(a.mPuckLeftTheStick) << "the shot clip frees the puck";
    // Goal bonus (the shot's bonus: no showboat), three lives left,
    // completion, and ten points a second of the wave time left (50 s).
    EXPECT_EQ(a.mScores[qor::PSC_GoalBonus], 0u);
    EXPECT_EQ(a.mScores[qor::PSC_AttemptsBonus], 300u);
    EXPECT_EQ(a.mScores[qor::PSC_CompletionBonus], 1000u);
    EXPECT_EQ(a.mScores[qor::PSC_TimeBonus], 500u);
    EXPECT_EQ(a.mPages, 1u) << "one results page, after WAVECOMPLETE";
    EXPECT_EQ(a.mPage, "MISSES: 0") << "the wave-test page";
    EXPECT_EQ(a.mRenderCallbacks, 1) << "registered once while playing";
    EXPECT_EQ(a.mRenderCallbacksAfter, 0) << "and no more once play is left";

    // The keys moved him: sprinting, then across and back.
    bool sideways = false;
    for (const std::string& line : a.mPlayer) sideways = sideways || line.find(" 21.") != std::string::npos;
    EXPECT_TRUE(sideways) << "the left key turned him";

    const TPlayRun b = Play(kScript, 900);
    EXPECT_EQ(Join(b.mStates), Join(a.mStates));
    EXPECT_EQ(Join(b.mScreens), Join(a.mScreens));
    ASSERT_EQ(b.mPlayer.size(), a.mPlayer.size());
    for (std::size_t i = 0; i < a.mPlayer.size(); ++i) ASSERT_EQ(b.mPlayer[i], a.mPlayer[i]);
    for (std::uint32_t f : kShotFrames) {
        ASSERT_TRUE(a.mShots.count(f) && b.mShots.count(f)) << "frame " << f;
        EXPECT_TRUE(b.mShots.at(f).mPixels == a.mShots.at(f).mPixels) << "frame " << f;
    }

    // The pictures: the green jersey where its bones project, the puck on
    // the stick, and the skater somewhere else after the key.
    for (std::uint32_t f : kShotFrames) {
        const TShot& shot = a.mShots.at(f);
        if (shot.mPixels.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
        ASSERT_FALSE(shot.mBones.empty());
        ASSERT_EQ(shot.mJerseyBones.size(), 9u);
        unsigned onBones = 0;
        for (const auto& bone : shot.mJerseyBones)
            onBones += shot.Near(bone, 2, [&](int x, int y) { return shot.Green(x, y); }) ? 1u : 0u;
        EXPECT_GE(onBones * 4, shot.mJerseyBones.size() * 3) << "frame " << f << ": green at most jersey bones";
        EXPECT_TRUE(shot.Near(shot.mPuck, 2, [&](int x, int y) { return shot.Dark(x, y); })) << "frame " << f;
    }
    EXPECT_FALSE(a.mShots.at(148).mPixels == a.mShots.at(158).mPixels);
    EXPECT_NE(a.mShots.at(148).mBones.front(), a.mShots.at(158).mBones.front());
}

// Play advances the achievements: the goal past the goalkeeper's missed
// save counts one of the fifty of number 7 (2 %); from 49 it completes it,
// and play announces it over the game (its icon and its name in the
// pop-up's layout). The won wave, recorded by the game modes, completes
// number 1 from two of its three waves, which the wave statistics announce.
TEST_F(PlayWave, AGoalAdvancesAndAnnouncesAnAchievement)
{
    const TPlayRun fresh = Play(kScript, 400);
    EXPECT_EQ(fresh.mAchievements, (std::map<std::uint32_t, float>{{7u, 2.0f}}));
    EXPECT_TRUE(fresh.mAnnounced.empty());
    EXPECT_EQ(fresh.mFramesIn.count("gamepopup"), 0u);

    const TPlayRun run = Play(kScript, 700, {{7u, 98.0f}}, {{1u, 2u}});
    EXPECT_EQ(run.mAchievements.at(7), 100.0f);
    EXPECT_EQ(run.mAchievements.at(1), 100.0f);
    ASSERT_FALSE(run.mAnnounced.empty());
    EXPECT_EQ(run.mAnnounced.front(), "Untouchable: 100% gamepopup") << "announced over play";
    EXPECT_EQ(run.mAnnounced.back(), "Hat trick: 100% showwaveresults");
    EXPECT_EQ(run.mPopUpIcon, "7");
    EXPECT_EQ(run.mStatsIcon, "1");
    EXPECT_EQ(Join(run.mScreens), "title play game gamepopup game gamereplay showwaveresults");
    if (run.mPopUpShot.mPixels.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
    // The layouts are laid out for 960 x 640: a quarter of each length here.
    // Achievement 8's icon has an orange frame, 2's a red one; both names
    // are yellow.
    const int orange[3] = {0xe0, 0xa0, 0x30}, red[3] = {0xe0, 0x40, 0x40}, yellow[3] = {255, 255, 0};
    const std::uint32_t popUpIcon = CountNear(run.mPopUpShot, 104, 18, 136, 50, orange, 40);
    const std::uint32_t popUpName = CountNear(run.mPopUpShot, 65, 51, 175, 63, yellow, 60);
    const std::uint32_t statsIcon = CountNear(run.mStatsShot, 112, 50, 128, 66, red, 40);
    const std::uint32_t statsName = CountNear(run.mStatsShot, 32, 72, 208, 83, yellow, 60);
    // Play itself has a little orange there (the frame 200 of the run
    // without the pop-up) and no yellow.
    ASSERT_TRUE(fresh.mShots.count(200));
    const std::uint32_t playIcon = CountNear(fresh.mShots.at(200), 104, 18, 136, 50, orange, 40);
    EXPECT_EQ(CountNear(fresh.mShots.at(200), 65, 51, 175, 63, yellow, 60), 0u);
    EXPECT_GE(popUpIcon, playIcon + 60u) << "the icon over play";
    EXPECT_GE(popUpName, 30u) << "the name over play";
    EXPECT_GE(statsIcon, 30u) << "the icon on the wave statistics";
    EXPECT_GE(statsName, 30u) << "the name on the wave statistics";
}

} // namespace

} // namespace play_wave_e2e_test
