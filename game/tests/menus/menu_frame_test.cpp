// What every front-end screen shares: names, type ids, input answers, the
// menu sound once per visit, the blink.
#include <functional>

#include "game/menus/MenuFrame.h"
#include "game/menus/ZFContinueGameModes.h"
#include "game/menus/ZFDummyModule.h"
#include "game/menus/ZFFacebookModule.h"
#include "game/menus/ZFGameModesMenu.h"
#include "game/menus/ZFGamePreview.h"
#include "game/menus/ZFHelpMenu.h"
#include "game/menus/ZFMainMenu.h"
#include "game/menus/ZFOnlineMenu.h"
#include "game/menus/ZFPopUpModule.h"
#include "game/menus/ZFSettingsMenu.h"
#include "game/menus/ZFTitleMenu.h"
#include "menu_fixture.h"
#include "vyn/InputEvents.h"

namespace menutest {
namespace {

// Runs a table of front-end screens through the same checks, each screen being made afresh from
// its factory on the shared fake host. What a screen does is read back from the host's log, which
// is therefore cleared before each screen is timed. Apart from the screens, the two helpers are
// driven directly: the entry sound's clock and the blink, whose timer belongs to the caller. The
// timing checks use updates of 50 ms, so the update counts expected here depend on that step.
struct TScreen {
    const char* mName;
    bool mEntrySound;
    std::function<std::unique_ptr<IGameModule>(IMenuHost&)> mMake;
};

// Builds a screen from the host alone, so further constructor arguments, such as the communities
// of the online screen, keep their defaults.
template <class T> std::unique_ptr<IGameModule> MakeScreen(IMenuHost& host) { return std::make_unique<T>(host); }

const TScreen kScreens[] = {
    {"GameModesMenu", true, MakeScreen<CZFGameModesMenu>},
    {"MainMenu", false, MakeScreen<CZFMainMenu>},
    {"GamePreviewMenu", true, MakeScreen<CZFGamePreview>},
    {"TitleMenu", false, MakeScreen<CZFTitleMenu>},
    {"HelpMenu", true, MakeScreen<CZFHelpMenu>},
    {"ContinueGameModes", true, MakeScreen<CZFContinueGameModes>},
    {"OnlineMenu", true, MakeScreen<CZFOnlineMenu>},
    {"DummyModule", true, MakeScreen<CZFDummyModule>},
    {"PopUpModule", false, MakeScreen<CZFPopUpModule>},
    {"SettingsMenu", true, MakeScreen<CZFSettingsMenu>},
    {"FacebookModule", false, MakeScreen<CZFFacebookModule>},
};

class MenuFrameTest : public MenuTest {};

TEST_F(MenuFrameTest, EveryScreenHasItsNameADistinctTypeAndPassesKeysAndTouchesButTakesTilt)
{
    // Collects the type ids met so far. Each new id is counted before it is added, so a count of 0
    // means that no earlier screen has it.
    std::vector<TGameModuleType> types;
    for (const TScreen& s : kScreens) {
        SCOPED_TRACE(s.mName);
        auto module = s.mMake(mHost);
        EXPECT_STRCASEEQ(module->GetName().c_str(), s.mName);
        EXPECT_EQ(std::count(types.begin(), types.end(), module->GetType()), 0);
        types.push_back(module->GetType());
        // False lets the event travel on to other receivers, while the true expected for tilt ends
        // it here.
        EXPECT_FALSE(module->OnKeyboardEvent(vyn::input::TKeyboardEvent{}));
        EXPECT_FALSE(module->OnMouseEvent(vyn::input::TMouseEvent{}));
        EXPECT_TRUE(module->OnAccelerometerEvent(vyn::input::TAccelerometerEvent{}));
    }
    EXPECT_EQ(CZFTitleMenu(mHost).GetType(), CZFTitleMenu::GetClassType());
}

TEST_F(MenuFrameTest, TheMenuSoundPlaysInTheFifthUpdateOfAVisitOnceAndOnlyForScreensThatHaveIt)
{
    for (const TScreen& s : kScreens) {
        SCOPED_TRACE(s.mName);
        mHost.mLog.clear();
        auto module = s.mMake(mHost);
        module->OnEnter();
        std::vector<int> soundedAt;
        for (int update = 1; update <= 30; ++update) {
            // The prefix ends in "1.0" because the log writes the volume with std::to_string,
            // which gives "1.000000". Comparing the count before and after finds the update that
            // sounded.
            const std::size_t before = mHost.Count("sound sound/wav/menu_option.wav 1.0");
            module->Update(MakeStepRecord(50));
            if (mHost.Count("sound sound/wav/menu_option.wav 1.0") > before) soundedAt.push_back(update);
        }
        EXPECT_EQ(soundedAt, s.mEntrySound ? std::vector<int>{5} : std::vector<int>{});
        // Leaving within 200 ms of update time plays nothing; the next
        // visit waits its own 200 ms.
        module->OnLeave();
        // Four updates bring this visit to exactly 200 ms, which is not yet enough. If the time
        // survived leaving, the next visit would sound at once, so the total must stay at 1 until
        // that visit's own fifth update makes it 2.
        module->OnEnter();
        Step(*module, 4);
        module->OnLeave();
        module->OnEnter();
        Step(*module, 4);
        EXPECT_EQ(mHost.Count("sound sound/wav/menu_option.wav"), s.mEntrySound ? 1u : 0u);
        Step(*module, 1);
        EXPECT_EQ(mHost.Count("sound sound/wav/menu_option.wav"), s.mEntrySound ? 2u : 0u);
    }
}

TEST_F(MenuFrameTest, TheSoundingUpdateAddsNoTimeAndAVisitSoundsOnce)
{
    CEntrySound entry;
    // The time runs 50, 100, 150, 200 without a sound. The fifth call finds 200 already reached
    // and plays instead of adding, and the sixth adds again and gives 250.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(entry.Step(mHost, 50));
    EXPECT_EQ(entry.GetTimeSinceEnter(), 200u);
    EXPECT_TRUE(entry.Step(mHost, 50));
    EXPECT_EQ(entry.GetTimeSinceEnter(), 200u) << "the sounding update adds no time";
    EXPECT_FALSE(entry.Step(mHost, 50));
    EXPECT_TRUE(entry.HasPlayed());
    EXPECT_EQ(entry.GetTimeSinceEnter(), 250u);
}

TEST_F(MenuFrameTest, ABlinkHoldsOnlyAnExactFullAlphaThenFadesAndSnapsBack)
{
    struct TCase {
        const char* mWhat;
        float mStart;
        std::uint32_t mHold;
        int mHeld; // updates at 1.0 before the fade
    };
    // An update holds as long as the timer has not passed the hold time, so the count is hold / 50
    // + 1: 300 gives 7 and 500 gives 11. An alpha of 0.9999 is not exactly 1, so it fades in the
    // first update.
    const TCase cases[] = {
        {"hold 300", 1.0f, 300, 7},
        {"hold 500", 1.0f, 500, 11},
        {"just below full", 0.9999f, 300, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        // Adding under the same name replaces the previous row's control, so the reference must be
        // taken anew for each row.
        gui::CControl* prompt = Add("label", "prompt");
        SetAlpha("prompt", c.mStart);
        std::uint32_t timer = 0;
        int held = 0;
        while (true) {
            BlinkControl(*prompt, timer, c.mHold, 50);
            if (Alpha("prompt") != 1.0f) break;
            ++held;
        }
        EXPECT_EQ(held, c.mHeld);
        // Starts at 1 because the update that ended the loop above has already made the first
        // fading step. At 0.05 a step, 20 steps lead from 1 to 0.
        int fading = 1;
        while (Alpha("prompt") > 0.0f) {
            BlinkControl(*prompt, timer, c.mHold, 50);
            ++fading;
            // Stops the test if the alpha never reaches 0, which would otherwise loop for ever.
            ASSERT_LT(fading, 40);
        }
        EXPECT_EQ(fading, 20) << "one alpha a second, the last step written as 0";
        BlinkControl(*prompt, timer, c.mHold, 50);
        EXPECT_EQ(Alpha("prompt"), 1.0f);
        EXPECT_EQ(timer, 50u) << "the snap back already counts towards the next hold";
    }
}

} // namespace
} // namespace menutest
