// The front end, headless at 960 x 640 with a fixed step and seed: scripts
// of keys and touches lead from the title through the menus, checked
// through the controls, settings and sounds the screens change and by the
// pixels of each run's last frame; a run repeated draws the same picture
// byte for byte. Touches are in view points, half the frame's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Startup/InputScript.h"
#include "com/gcenter/sqlite/GameSvc.h"
#include "game/BrevinarGame.h"
#include "game/ZFCustomizer.h"
#include "game/ZFGameModes.h"
#include "game/entities/HumanEntity.h"
#include "game/entities/Player.h"
#include "gui/CreditsView.h"
#include "gui/MultiPicture.h"
#include "gui/TouchButton.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "headless_fixture.h"
#include "png_reader.h"
#include "sal/app/sdl/SdlShell.h"
#include "sound/SoundManager.h"

namespace {

using qor::sal::app::sdl::CSdlShell;
using HStr = qor::CGameApp::HStrNS;

// Frames of a run, with what the hook read at each.
struct TRun {
    qorhockey::CInputScriptPlayer* mPlayer = nullptr;
    std::function<void(qor::CGameApp&, std::uint32_t)> mPrepare; // at every frame, before reading
    std::vector<std::string> mStates;
    std::map<std::string, std::vector<float>> mAlphas;               // shown alpha per frame, by control
    std::map<std::uint32_t, std::map<std::string, std::string>> mAt; // probes by frame
    std::vector<std::uint32_t> mProbeFrames;
    std::vector<std::string> mProbeControls;
    std::vector<unsigned> mIconSlides; // the movement page's icon, each frame it is open
    unsigned mMenuSounds = 0;
    float mVolume = -1.0f;
};

// These runs play as the first team: the game's own first start chooses the
// third, whose colours and opponent the pictures below do not show.
void PlayAsFirstTeam(TRun& run)
{
    run.mPrepare = [then = std::move(run.mPrepare), pinned = false](qor::CGameApp& app, std::uint32_t frame) mutable {
        if (!pinned)
            if (auto* settings = app.GetService<qor::CSettings>()) {
                settings->SetTReal(HStr("selected_team"), 0.0f);
                pinned = true;
            }
        if (then) then(app, frame);
    };
}

qor::gui::CControl* Find(qor::CGameApp& app, const char* name)
{
    return app.GetGuiSystem() ? app.GetGuiSystem()->FindControl(HStr(name)) : nullptr;
}

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    run.mPlayer->Feed(frame, shell);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    auto* states = app->GetService<qor::CGameStates>();
    auto* settings = app->GetService<qor::CSettings>();
    auto* sound = app->GetService<qor::CSoundManager>();
    if (!states || !settings || !sound) return;
    if (run.mPrepare) run.mPrepare(*app, frame);
    const std::string state = headlesstest::Lower(states->GetCurrentStateName().c_str());
    if (run.mStates.empty() || run.mStates.back() != state) run.mStates.push_back(state);
    for (const std::string& name : run.mProbeControls)
        if (qor::gui::CControl* c = Find(*app, name.c_str()))
            run.mAlphas[name].push_back(c->GetVisiblePropertyTReal(8));
    for (std::uint32_t at : run.mProbeFrames) {
        if (at != frame) continue;
        auto& seen = run.mAt[frame];
        seen["state"] = state;
        for (const char* key : {"loading_id", "endurance_unlocked", "mode_id"})
            seen[key] = std::to_string(settings->GetInt(HStr(key)));
        for (const char* key : {"life_count", "team_name", "Community_CreateAccount_Nick", "hiscore_score"})
            seen[key] = headlesstest::Lower(settings->GetString(HStr(key)));
        for (const char* name : {"ContinueButton", "EnduranceLock", "RookieButtonPicture", "ProButtonPicture",
                                 "ChallengeButton", "EnduranceButton", "FirstPageDot", "SecondPageDot",
                                 "HelpIconMovement", "PreviewTeamLogo", "PreviewRadial", "PlayButton", "SkateTrophy",
                                 "FirstStar", "WorldRankingButton", "LeaderboardNotAvailablePicture"}) {
            qor::gui::CControl* c = Find(*app, name);
            if (!c) continue;
            seen[std::string(name) + ".alpha"] = std::to_string(c->GetVisiblePropertyTReal(8));
            seen[std::string(name) + ".focusable"] = c->GetPropertyBool(9) ? "1" : "0";
            if (auto* b = dynamic_cast<qor::gui::CTouchButton*>(c))
                seen[std::string(name) + ".enabled"] = b->IsEnabled() ? "1" : "0";
            if (auto* m = dynamic_cast<qor::gui::CMultiPicture*>(c))
                seen[std::string(name) + ".slide"] = std::to_string(m->GetShownSlide());
        }
    }
    if (auto* icon = dynamic_cast<qor::gui::CMultiPicture*>(Find(*app, "HelpIconMovement")))
        run.mIconSlides.push_back(icon->GetShownSlide());
    if (headlesstest::Lower(sound->GetLastInterfaceSound().c_str()) == "sound/wav/menu_option.wav")
        run.mMenuSounds = sound->GetInterfaceSoundCount();
    run.mVolume = sound->GetMainVolume();
}

class FrontEnd : public headlesstest::CHeadlessGameTest {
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
    void ResetSave() { (void)std::system(("rm -f '" + mSave + "settings.dat'").c_str()); }

    static std::string Trace(const TRun& run)
    {
        std::string t;
        for (const std::string& s : run.mStates) t += s + " ";
        return t;
    }
};

// The title (return), the main menu (PLAY), the game modes (CHALLENGE),
// the challenge's difficulties (ROOKIE), the challenges (PLAY once the
// chooser has rested), the team set-up (PLAY once it has slid in), then the
// preview.
const char* const kToPreview = "60 key down ok\n"
                               "61 key up ok\n"
                               "75 touch began 0 240 101\n"
                               "76 touch ended 0 240 101\n"
                               "110 touch began 0 82 116\n"
                               "111 touch ended 0 82 116\n"
                               "130 touch began 0 82 256\n"
                               "131 touch ended 0 82 256\n"
                               "160 touch began 0 240 276\n"
                               "161 touch ended 0 240 276\n"
                               "282 touch began 0 390 286\n"
                               "283 touch ended 0 390 286\n";

TEST_F(FrontEnd, FromTheTitleThroughTheModesAndDifficultiesToThePreview)
{
    const std::string png = mSave + "preview.png";
    TRun setup;
    setup.mProbeControls = {"WhiteRect", "PressToPlayButton"};
    setup.mProbeFrames = {70, 105, 127, 135, 158, 349};
    ResetSave();
    PlayAsFirstTeam(setup);
    const TRun run = Run(kToPreview, "TitleMenu", 350, png, setup);
    EXPECT_EQ(Trace(run), "titlemenu mainmenu gamemodes challengedifficulty challengemenu gamesetupload gamesetup "
                          "nextgamesetup gamepreview ");

    // The cover clears within a second and stays clear; the prompt blinks.
    const std::vector<float>& cover = run.mAlphas.at("WhiteRect");
    ASSERT_GT(cover.size(), 44u);
    EXPECT_GT(cover[1], 0.5f);
    std::size_t cleared = 0;
    while (cleared < cover.size() && cover[cleared] > 0.0f) ++cleared;
    EXPECT_LE(cleared, 45u) << "a second of updates, and the frames before the first";
    EXPECT_EQ(cover.back(), 0.0f) << "and it stays clear";
    const std::vector<float>& prompt = run.mAlphas.at("PressToPlayButton");
    std::size_t faded = 0;
    while (faded < prompt.size() && prompt[faded] >= 0.3f) ++faded;
    ASSERT_LT(faded, prompt.size()) << "the prompt fades";
    EXPECT_NE(std::find(prompt.begin() + static_cast<std::ptrdiff_t>(faded), prompt.end(), 1.0f), prompt.end())
        << "and comes back";

    const auto& menu = run.mAt.at(70);
    EXPECT_EQ(menu.at("state"), "mainmenu");
    EXPECT_EQ(menu.at("ContinueButton.alpha"), "0.000000") << "nothing saved";
    const auto& modes = run.mAt.at(105);
    EXPECT_EQ(modes.at("EnduranceLock.alpha"), "1.000000") << "a fresh game locks endurance";
    EXPECT_EQ(modes.at("EnduranceButton.enabled"), "0");
    const auto& rookie = run.mAt.at(127);
    EXPECT_EQ(rookie.at("mode_id"), "0");
    EXPECT_EQ(rookie.at("life_count"), "4");
    EXPECT_EQ(rookie.at("ChallengeButton.enabled"), "0") << "the chosen mode";
    EXPECT_EQ(rookie.at("RookieButtonPicture.alpha"), "0.000000");
    EXPECT_EQ(rookie.at("ProButtonPicture.alpha"), "1.000000") << "pro locked on a fresh game";
    // A fresh game opens only the first challenge and holds no record; the
    // play button waits for the chooser to rest.
    const auto& justIn = run.mAt.at(135);
    EXPECT_EQ(justIn.at("state"), "challengemenu");
    EXPECT_EQ(justIn.at("PlayButton.alpha"), "0.500000");
    const auto& rested = run.mAt.at(158);
    EXPECT_EQ(rested.at("PlayButton.focusable"), "1");
    EXPECT_EQ(rested.at("SkateTrophy.slide"), "4");
    EXPECT_EQ(rested.at("FirstStar.slide"), "0");
    EXPECT_EQ(rested.at("hiscore_score"), "score: 0");
    EXPECT_EQ(rested.at("WorldRankingButton.alpha"), "0.300000") << "no online services: unavailable";
    EXPECT_EQ(rested.at("LeaderboardNotAvailablePicture.alpha"), "1.000000");
    const auto& preview = run.mAt.at(349);
    EXPECT_EQ(preview.at("PreviewTeamLogo.slide"), "1") << "the challenge's opponent follows the player's team 0";
    EXPECT_EQ(preview.at("PreviewRadial.slide"), "0");
    EXPECT_EQ(preview.at("team_name"), "kodiaks");
    // Five button clicks, and the menu sound of the game modes (once
    // across its two states), of the challenges, of the set-up and of the
    // preview.
    EXPECT_EQ(run.mMenuSounds, 9u);

    headlesstest::ExpectPixels(png, {{"radial backdrop's ring", 390, 270, 0x30, 0x70, 0xc0},
                                     {"second team's logo, its ring", 480, 230, 0xf2, 0xc1, 0x4e},
                                     {"second team's logo, its middle", 480, 270, 0x6b, 0x3a, 0x1e}});
    const std::string second = mSave + "preview2.png";
    ResetSave();
    (void)Run(kToPreview, "TitleMenu", 350, second, setup);
    EXPECT_TRUE(headlesstest::SameFile(png, second)) << "two runs draw the same frame";
}

// The main menu's help (the index, then the movement page), the settings
// (the bar tapped at three quarters), then online, which leads to the
// not-signed-in screen while the platform service refuses the sign-in of
// the login sequence the game states start, and account creation, with a
// nick the player emptied in an earlier run.
const char* const kAround = "10 touch began 0 240 181\n"
                            "11 touch ended 0 240 181\n"
                            "35 touch began 0 120 196\n"
                            "36 touch ended 0 120 196\n"
                            "85 key down esc\n"
                            "86 key up esc\n"
                            "90 key down esc\n"
                            "91 key up esc\n"
                            "100 touch began 0 240 221\n"
                            "101 touch ended 0 240 221\n"
                            "120 touch began 0 315 170\n"
                            "121 touch ended 0 315 170\n"
                            "145 key down esc\n"
                            "146 key up esc\n"
                            "150 touch began 0 240 261\n"
                            "151 touch ended 0 240 261\n"
                            "175 touch began 0 240 176\n"
                            "176 touch ended 0 240 176\n";

TEST_F(FrontEnd, HelpSettingsAndTheOnlineScreensAnswerTheirScript)
{
    namespace gcsvc = qor::com::gcsvc;
    // The service is the process's: its fault goes with the test.
    struct TRefusedSignIn {
        TRefusedSignIn() { gcsvc::CGameSvc::Shared().SetFault(gcsvc::EOp::eAuthenticate, {gcsvc::TFault::eRefuse, 0}); }
        ~TRefusedSignIn() { gcsvc::CGameSvc::Shared().ClearFaults(); }
    } refused;
    TRun setup;
    setup.mProbeFrames = {30, 140, 170, 199};
    // A save whose account nick the player emptied.
    ResetSave();
    TRun prepare;
    prepare.mPrepare = [](qor::CGameApp& app, std::uint32_t frame) {
        if (frame == 5) app.GetService<qor::CSettings>()->SetString(HStr("Community_CreateAccount_Nick"), "");
    };
    (void)Run("", "MainMenu", 10, "", prepare);
    const std::string png = mSave + "account.png";
    const TRun run = Run(kAround, "MainMenu", 200, png, setup);
    // The online screen leaves for the not-signed-in one in the update that
    // enters it, before a frame shows it.
    EXPECT_EQ(Trace(run), "mainmenu helpmenu movementmenu helpmenu mainmenu settingsmenu mainmenu "
                          "onlinesettingsnotlogged createaccount_wyndell ");
    EXPECT_EQ(run.mAt.at(30).at("FirstPageDot.slide"), "1");
    EXPECT_EQ(run.mAt.at(30).at("SecondPageDot.slide"), "0");
    // About 50 frames on the movement page: the icon swaps once a second.
    ASSERT_GT(run.mIconSlides.size(), 40u);
    EXPECT_EQ(run.mIconSlides.front(), 0u);
    EXPECT_NE(std::find(run.mIconSlides.begin(), run.mIconSlides.end(), 1u), run.mIconSlides.end());
    EXPECT_EQ(run.mAt.at(140).at("state"), "settingsmenu");
    EXPECT_EQ(run.mAt.at(170).at("state"), "onlinesettingsnotlogged");
    EXPECT_EQ(run.mAt.at(199).at("Community_CreateAccount_Nick"), "player") << "an emptied nick becomes PLAYER";
    EXPECT_NEAR(run.mVolume, 0.75f, 0.05f) << "the bar sets the main volume";
}

// A first run leaves a saved challenge and an endurance entry to reveal in
// the save folder, as play would; the next run finds them.
TEST_F(FrontEnd, ContinueAndTheEnduranceRevealFollowThePreparedSaveFolder)
{
    ResetSave();
    TRun prepare;
    prepare.mPrepare = [](qor::CGameApp& app, std::uint32_t frame) {
        auto* modes = app.GetService<qor::CZFGameModes>();
        auto* settings = app.GetService<qor::CSettings>();
        if (frame != 5 || !modes || !settings) return;
        modes->mChallenge.mGameSaved = true;
        modes->mChallenge.mLastChallengeReached[0] = 1;
        settings->SetInt(HStr("endurance_unlocked"), 2);
    };
    (void)Run("", "MainMenu", 10, "", prepare);

    // Continue, back, then the game modes for the reveal.
    const char* const script = "20 touch began 0 240 141\n"
                               "21 touch ended 0 240 141\n"
                               "45 key down esc\n"
                               "46 key up esc\n"
                               "55 touch began 0 240 101\n"
                               "56 touch ended 0 240 101\n";
    TRun setup;
    setup.mProbeFrames = {15, 40, 70, 110};
    const TRun run = Run(script, "MainMenu", 111, "", setup);
    EXPECT_EQ(Trace(run), "mainmenu continuegamemodes mainmenu gamemodes ");
    EXPECT_EQ(run.mAt.at(15).at("ContinueButton.alpha"), "1.000000");
    EXPECT_EQ(run.mAt.at(40).at("ChallengeButton.enabled"), "1") << "the saved challenge";
    EXPECT_EQ(run.mAt.at(40).at("EnduranceButton.enabled"), "0") << "no endurance game saved";
    EXPECT_EQ(run.mAt.at(70).at("EnduranceLock.alpha"), "1.000000") << "shown locked for a second";
    EXPECT_EQ(run.mAt.at(70).at("endurance_unlocked"), "2");
    EXPECT_EQ(run.mAt.at(110).at("EnduranceLock.alpha"), "0.000000") << "then revealed";
    EXPECT_EQ(run.mAt.at(110).at("EnduranceButton.enabled"), "1");
    EXPECT_EQ(run.mAt.at(110).at("endurance_unlocked"), "3");

    // Without a saved game the continue button is gone again.
    ResetSave();
    TRun none;
    none.mProbeFrames = {15};
    const TRun after = Run("", "MainMenu", 16, "", none);
    EXPECT_EQ(after.mAt.at(15).at("ContinueButton.alpha"), "0.000000");
    EXPECT_EQ(after.mAt.at(15).at("Community_CreateAccount_Nick"), " ") << "a fresh game's untouched nick";
}

// The set-up screen: its controls slide in a moment after it opens, the
// skater turns before the camera, a drag of the team chooser (after the
// first two seconds, when every update synchronises) stores the team at
// once but dresses the skater only once the finger lifts; PLAY slides
// everything out before the preview.
const char* const kSetup = "75 touch began 0 100 197\n"
                           "76 touch moved 0 90 197\n"
                           "77 touch moved 0 75 197\n"
                           "78 touch moved 0 60 197\n"
                           "79 touch moved 0 45 197\n"
                           "96 touch ended 0 45 197\n"
                           "120 touch began 0 390 286\n"
                           "121 touch ended 0 390 286\n";

struct TSetupSeen {
    std::map<std::uint32_t, float> mNameLabelX; // "PlayerNameLabel"'s x by frame
    std::map<std::uint32_t, std::uint32_t> mRefreshes;
    std::map<std::uint32_t, float> mTeam;
    std::map<std::uint32_t, unsigned> mLogo;
    std::map<std::uint32_t, float> mTurn; // the skater's turn target (its rotation's z)
    std::map<std::uint32_t, float> mSkaterX;
};

std::function<void(qor::CGameApp&, std::uint32_t)> WatchSetup(TSetupSeen& seen)
{
    return [&seen](qor::CGameApp& app, std::uint32_t frame) {
        if (auto* label = Find(app, "PlayerNameLabel")) seen.mNameLabelX[frame] = label->GetVisiblePosition().x;
        if (auto* logo = dynamic_cast<qor::gui::CMultiPicture*>(Find(app, "TeamLogoBIG")))
            seen.mLogo[frame] = logo->GetShownSlide();
        seen.mTeam[frame] = app.GetService<qor::CSettings>()->GetTReal(HStr("selected_team"));
        qor::CGameModuleManager* modules = app.GetModuleManager();
        const int id = modules ? modules->GetGameModuleIDFromName(HStr("Customizer")) : -1;
        if (auto* customizer = dynamic_cast<qor::CZFCustomizer*>(id >= 0 ? modules->GetGameModule(id) : nullptr))
            seen.mRefreshes[frame] = customizer->GetModelRefreshCount();
        const int game = modules ? modules->GetGameModuleIDFromName(HStr("Game")) : -1;
        if (auto* brevinar = dynamic_cast<qor::CBrevinarGame*>(game >= 0 ? modules->GetGameModule(game) : nullptr))
            if (const qor::CHumanEntity* player = brevinar->GetPlayer()) {
                seen.mTurn[frame] = player->mRootInterp.GetRot().z;
                seen.mSkaterX[frame] = player->mRootInterp.GetPos().x;
            }
    };
}

TEST_F(FrontEnd, TheSetUpScreenSlidesInTurnsTheSkaterAndDressesHimWhenTheChooserIsReleased)
{
    ResetSave();
    TSetupSeen seen;
    TRun setup;
    setup.mPrepare = WatchSetup(seen);
    PlayAsFirstTeam(setup);
    const std::string png = mSave + "setup.png";
    const TRun run = Run(kSetup, "GameSetup", 116, png, setup);
    EXPECT_EQ(Trace(run), "gamesetup ");
    EXPECT_EQ(seen.mNameLabelX.at(4), 1000.0f) << "waiting off screen";
    EXPECT_EQ(seen.mNameLabelX.at(40), 600.0f) << "slid in";
    EXPECT_NE(seen.mTurn.at(30), seen.mTurn.at(60)) << "the skater turns";
    EXPECT_NEAR(seen.mSkaterX.at(60), 1.4f, 1e-4f) << "and has slid in before the camera";
    // The drag stores the team; the jersey waits for the finger.
    EXPECT_EQ(seen.mTeam.at(70), 0.0f);
    EXPECT_EQ(seen.mTeam.at(90), 1.0f);
    EXPECT_EQ(seen.mRefreshes.at(90), seen.mRefreshes.at(70));
    EXPECT_EQ(seen.mLogo.at(90), 0u);
    EXPECT_EQ(seen.mTeam.at(115), 1.0f);
    EXPECT_EQ(seen.mRefreshes.at(115), seen.mRefreshes.at(70) + 1);
    EXPECT_EQ(seen.mLogo.at(115), 1u);
    EXPECT_EQ(run.mMenuSounds, 1u) << "the screen's entry";
    // The second team's logo, big at the top left.
    headlesstest::ExpectPixels(png, {{"second team's logo, its ring", 120, 90, 0xf2, 0xc1, 0x4e},
                                     {"second team's logo, its middle", 120, 140, 0x6b, 0x3a, 0x1e}});
    const std::string second = mSave + "setup2.png";
    ResetSave();
    TSetupSeen again;
    TRun repeat;
    repeat.mPrepare = WatchSetup(again);
    PlayAsFirstTeam(repeat);
    (void)Run(kSetup, "GameSetup", 116, second, repeat);
    EXPECT_TRUE(headlesstest::SameFile(png, second)) << "two runs draw the same frame";

    // PLAY slides everything out, then the preview follows.
    ResetSave();
    TSetupSeen out;
    TRun leave;
    leave.mPrepare = WatchSetup(out);
    PlayAsFirstTeam(leave);
    const TRun left = Run(kSetup, "GameSetup", 170, "", leave);
    EXPECT_EQ(Trace(left), "gamesetup nextgamesetup gamepreview ");
    EXPECT_EQ(out.mNameLabelX.at(145), 1000.0f) << "slid out";
    EXPECT_NEAR(out.mSkaterX.at(145), 5.4f, 1e-4f);
}

// The main menu's CREDITS opens the credits, which scroll by themselves;
// BACK returns to the main menu.
TEST_F(FrontEnd, TheCreditsScrollFromTheMainMenuAndBackLeadsBack)
{
    ResetSave();
    std::vector<float> scrolls;
    TRun setup;
    setup.mPrepare = [&scrolls](qor::CGameApp& app, std::uint32_t) {
        if (auto* credits = dynamic_cast<qor::gui::CCreditsView*>(Find(app, "CreditsView")))
            scrolls.push_back(static_cast<float>(credits->GetScroll()));
    };
    const TRun run = Run("10 touch began 0 240 299\n"
                         "11 touch ended 0 240 299\n"
                         "70 touch began 0 240 291\n"
                         "71 touch ended 0 240 291\n",
                         "MainMenu", 80, "", setup);
    EXPECT_EQ(Trace(run), "mainmenu credits mainmenu ");
    ASSERT_GT(scrolls.size(), 30u);
    EXPECT_LT(scrolls.front(), scrolls.back()) << "the credits scroll up";
}

} // namespace
