// The community screens that wait on a request, in the whole game headless
// with both communities off (no answer moves a screen on): each shipped
// state that the controller's notification map names is entered in turn,
// drawn, read back and checked for its panel, its message (in the language
// table) and its back button, which a touch presses and which leads where
// the state's escape leads.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Startup/InputScript.h"
#include "gui/base/GuiSystem.h"
#include "gui/widgets/CTextLabel.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "configured_game.h"
#include "sal/app/sdl/SdlShell.h"

namespace community_screens_test {
namespace {

using qor::sal::app::sdl::CSdlShell;
using HStr = qor::CGameApp::HStrNS;

// Half the reference layout: a quarter of its pixels to draw.
constexpr int kW = 480, kH = 320;
constexpr double kScale = 0.5;
// Frames each screen is shown: entered after the first, read back and
// touched on the fourth, left two frames later.
constexpr std::uint32_t kFirst = 10, kPerScreen = 6, kProbe = 3;

struct TScreen {
    const char* mState;
    const char* mMessage; // the English text the screen shows
    const char* mBack;    // where escape leads
};

constexpr const char* kRankings = "Loading the rankings...";
constexpr TScreen kScreens[] = {
    {"First_Login_GCenter", "Signing in to the game service...", "MainMenu"},
    {"First_Login_Wyndell", "Signing in to Brevinar online...", "MainMenu"},
    {"CreateAccount_Wyndell_Creating", "Creating your account...", "CreateAccount_Wyndell"},
    {"SendAllPendingAchievementsInFailedMode_Writing", "Sending your achievements...", "MainMenu"},
    {"SendAllPendingAchievements_Writing", "Sending your achievements...", "MainMenu"},
    {"Process_ReportScore", "Sending your score...", "ChallengeStats"},
    {"CommunityFriendCheck_GCenter", "Looking for your friends...", "OnlineMenu"},
    {"ChallengeRankings_WyndellDone", kRankings, "ChallengeMenu"},
    {"ChallengeTimeRankings_WyndellDone", kRankings, "ChallengeMenu"},
    {"ChallengeEnduranceRankings_WyndellDone", kRankings, "ChallengeMenu"},
    {"ChallengeStatsRankings_WyndellDone", kRankings, "ChallengeStats"},
    {"ChallengeStatsTimeRankings_WyndellDone", kRankings, "ChallengeStats"},
    {"ChallengeStatsEnduranceRankings_WyndellDone", kRankings, "ChallengeStats"},
    {"Process_RequestArchievementProgress", "Loading your achievements...", "MainMenu"},
    {"ChallengeRankings_GCenterDone", kRankings, "ChallengeMenu"},
    {"EnduranceRankings_GCenterDone", kRankings, "ChallengeMenu"},
    {"FinishChallengeRankings_GCenterDone", kRankings, "ChallengeStats"},
    {"FinishEnduranceRankings_GCenterDone", kRankings, "ChallengeStats"},
    {"SendCommunityData", "Sending your results...", "MainMenu"},
    {"SendCommunityData_Writing", "Sending your results...", "MainMenu"},
    {"SendCommunityData_Scores", "Sending your results...", "MainMenu"},
};
constexpr std::uint32_t kScreenCount = sizeof kScreens / sizeof kScreens[0];

// A box of the reference layout, in pixels of the frame.
struct TBox {
    int x0, y0, x1, y1;
};
TBox Scaled(int x0, int y0, int x1, int y1)
{
    const auto at = [](int v) { return static_cast<int>(v * kScale); };
    return {at(x0), at(y0), at(x1), at(y1)};
}

// What one screen showed.
struct TSeen {
    bool mEntered = false;
    std::string mMessage;
    bool mButton = false;
    int mMessageInk = 0;  // bright pixels where the message is
    int mPanelDark = 0;   // dark blue pixels of the panel around it
    int mButtonFace = 0;  // pixels of the button's face unlike the panel
    std::string mLeftFor; // the state the touch led to
};

struct TRun {
    qorhockey::CInputScriptPlayer* mPlayer = nullptr;
    TSeen mSeen[kScreenCount];
    std::vector<unsigned char> mRgba;
    std::string mLastState;
};

bool IsDarkBlue(const unsigned char* p) { return p[0] < 50 && p[1] < 50 && p[2] > p[0] + 10; }
bool IsBright(const unsigned char* p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; }
bool IsUnlikePanel(const unsigned char* p) { return p[0] + p[1] + p[2] > 150; }

template <class F> int Count(const std::vector<unsigned char>& rgba, const TBox& b, F&& test)
{
    int n = 0;
    // Rows of the read-back frame run bottom up.
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) n += test(&rgba[(static_cast<std::size_t>(kH - 1 - y) * kW + x) * 4u]);
    return n;
}

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    auto* states = app ? app->GetService<qor::CGameStates>() : nullptr;
    qor::gui::CGuiSystem* gui = app ? app->GetGuiSystem() : nullptr;
    if (!states || !gui) return;
    const std::string state = states->GetCurrentStateName().c_str();

    if (frame > kFirst) {
        const std::uint32_t i = (frame - kFirst - 1) / kPerScreen;
        if (i < kScreenCount && state != run.mLastState && run.mSeen[i].mEntered && run.mSeen[i].mLeftFor.empty() &&
            strcasecmp(run.mLastState.c_str(), kScreens[i].mState) == 0)
            run.mSeen[i].mLeftFor = state;
    }
    run.mLastState = state;

    if (frame >= kFirst && (frame - kFirst) % kPerScreen == 0) {
        const std::uint32_t i = (frame - kFirst) / kPerScreen;
        if (i < kScreenCount) (void)states->SetState(HStr(kScreens[i].mState));
    }
    if (frame > kFirst && (frame - kFirst) % kPerScreen == kProbe) {
        const std::uint32_t i = (frame - kFirst) / kPerScreen;
        TSeen& seen = run.mSeen[i];
        seen.mEntered = strcasecmp(state.c_str(), kScreens[i].mState) == 0;
        // The label's shown text: its key's text in the language table.
        if (auto* label = dynamic_cast<qor::gui::CTextLabel*>(gui->FindControl(HStr("CommunityWaitMessage"))))
            seen.mMessage = label->GetVisiblePropertyTextId(qor::gui::CTextLabel::ePropText).c_str();
        seen.mButton = gui->FindControl(HStr("CommunityWaitBackButton")) != nullptr;
        run.mRgba.assign(static_cast<std::size_t>(kW) * kH * 4u, 0);
        if (shell.ReadFrame(run.mRgba.data(), kW, kH)) {
            seen.mMessageInk = Count(run.mRgba, Scaled(150, 220, 810, 330), &IsBright);
            // The panel's band under the message and over the button.
            seen.mPanelDark = Count(run.mRgba, Scaled(150, 340, 810, 372), &IsDarkBlue);
            seen.mButtonFace = Count(run.mRgba, Scaled(350, 388, 610, 436), &IsUnlikePanel);
        }
    }
    if (run.mPlayer) run.mPlayer->Feed(frame, shell);
}

// The frames whose pictures are probed, the only ones drawn.
bool DrawsFrame(void*, std::uint32_t frame) { return frame > kFirst && (frame - kFirst) % kPerScreen == kProbe; }

class CommunityScreens : public communitytest::CConfiguredGameTest {
protected:
    void SetUp() override { MakeFolders(communitytest::kCommunitiesOff); }
};

TEST_F(CommunityScreens, EachShowsItsMessageOnItsPanelAndItsButtonLeadsBack)
{
    // A tap on the back button of every screen, in view points (half the
    // frame's pixels, a quarter of the layout's units).
    std::string script;
    for (std::uint32_t i = 0; i < kScreenCount; ++i)
        script += communitytest::Tap(kFirst + i * kPerScreen + kProbe, 120, 103);
    qorhockey::CInputScriptPlayer player(communitytest::ReadScript(script));
    TRun run;
    run.mPlayer = &player;

    ASSERT_EQ(communitytest::RunGame(&OnFrame, &run, kW, kH, 33, kFirst + kScreenCount * kPerScreen + 1, "MainMenu",
                                     &DrawsFrame),
              0);

    for (std::uint32_t i = 0; i < kScreenCount; ++i) {
        const TScreen& screen = kScreens[i];
        const TSeen& seen = run.mSeen[i];
        SCOPED_TRACE(screen.mState);
        ASSERT_TRUE(seen.mEntered) << "the state is entered";
        EXPECT_EQ(seen.mMessage, screen.mMessage);
        EXPECT_TRUE(seen.mButton);
        EXPECT_GE(seen.mMessageInk, 100) << "the message is drawn";
        EXPECT_GE(seen.mPanelDark, 2000) << "on the panel";
        EXPECT_GE(seen.mButtonFace, 1500) << "the button is drawn";
        EXPECT_STRCASEEQ(seen.mLeftFor.c_str(), screen.mBack) << "the button leads where escape does";
    }
}

} // namespace
} // namespace community_screens_test
