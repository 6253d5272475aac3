// Control metrics: the records of presses and the metrics each press
// queues, over a recording outbox; missed presses on the display's grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "game/ControlMetrics.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/Settings.h"
#include "gui/game/StateManager.h"
#include "gut/app/services/GameStates.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/display/DisplayBase.h"

namespace qor {
namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Interned names keep the first spelling the program met: texts are
// compared without regard to case.
std::vector<std::string> Lower(std::vector<std::string> texts)
{
    for (std::string& text : texts)
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texts;
}

// What the outbox was asked to queue, as "name" or "name:parameter".
class CRecordingOutbox final : public IModeOutbox {
public:
    HStrNS GetLeaderboardName(ELeaderboardType, std::uint32_t, std::uint32_t, bool) override { return HStrNS(); }
    void QueueLeaderboardReport(const HStrNS&, const char*, bool) override {}
    void QueueLeaderboardRequest(ELeaderboardType, std::uint32_t, std::uint32_t) override {}
    void QueueAchievementReport(std::uint32_t, float, bool) override {}
    void QueueMetric(const char* category, const char* name, const char* parameter) override
    {
        EXPECT_STREQ(category, "Menu");
        mQueued.push_back(std::string(name) + (parameter ? std::string(":") + parameter : std::string()));
    }
    std::vector<std::string> mQueued;
};

class CFixedDisplay final : public sal::CDisplayBase {
public:
    CFixedDisplay(int width, int height) : mW(width), mH(height) {}
    int GetWidth() const override { return mW; }
    int GetHeight() const override { return mH; }
    int GetOrientedWidth() const override { return mW; }
    int GetOrientedHeight() const override { return mH; }

protected:
    bool _SetVideoMode(int) override { return true; }

private:
    int mW;
    int mH;
};

class ControlMetrics : public ::testing::Test {
protected:
    void SetUp() override
    {
        CControlMetrics::End();
        mMetrics = CControlMetrics::GetInstance();
        mMetrics->SetOutbox(&mOutbox);
    }
    void TearDown() override { CControlMetrics::End(); }

    // The records as "state/control/count".
    std::vector<std::string> Records() const
    {
        std::vector<std::string> out;
        for (const auto& r : mMetrics->GetRecords())
            out.push_back(std::string(r.first.c_str()) + "/" + r.second.c_str() + "/" + std::to_string(r.third));
        return Lower(out);
    }
    void Press(const char* state, const char* control) { mMetrics->AddNewButton(HStr(state), HStr(control)); }

    CRecordingOutbox mOutbox;
    CControlMetrics* mMetrics = nullptr;
};

TEST_F(ControlMetrics, PressesBuildThePathAndQueueTheirMetrics)
{
    using V = std::vector<std::string>;
    struct TStep {
        const char* name;
        const char* state;
        const char* control;
        V records; // after the press
        V queued;  // by the press
    };
    const TStep steps[] = {
        {"first press", "MainMenu", "PlayButton", {"MainMenu/PlayButton/0"}, {"Viewed", "Button:Play"}},
        {"second press counts on the first",
         "MainMenu",
         "Options",
         {"MainMenu/PlayButton/1", "MainMenu/Options/0"},
         {"Viewed", "Button:Options"}},
        {"back with nothing pressed after the last: revert",
         "Options",
         "Backbutton",
         {"MainMenu/PlayButton/1"},
         {"Revert", "Button:Back"}},
        {"names compare without case", "Options", "BACKBUTTON", {}, {"Button:BACK"}},
        {"back with no records reads nothing", "MainMenu", "backbutton", {}, {"Button:back"}},
        {"exactly six letters keep them", "MainMenu", "button", {"MainMenu/button/0"}, {"Viewed", "Button:button"}},
        {"suffix in any case",
         "MainMenu",
         "QuitBUTTON",
         {"MainMenu/button/1", "MainMenu/QuitBUTTON/0"},
         {"Viewed", "Button:Quit"}},
    };
    for (const TStep& s : steps) {
        mOutbox.mQueued.clear();
        Press(s.state, s.control);
        EXPECT_EQ(Records(), Lower(s.records)) << s.name;
        EXPECT_EQ(Lower(mOutbox.mQueued), Lower(s.queued)) << s.name;
    }
}

TEST_F(ControlMetrics, BackPressesLeaveTheViewTheyPressedIn)
{
    using V = std::vector<std::string>;
    struct TCase {
        const char* name;
        std::vector<std::pair<const char*, const char*>> presses; // state, control
        std::vector<const char*> backs;                           // states of the back presses
        V after;
        V lastQueued; // by the last back press
    };
    // The first back press of each case leaves "Hard" (its record has
    // count 0: a revert); the second finds a newest record with a count.
    const TCase cases[] = {
        {"the run in the current state goes with the press that led there",
         {{"Title", "Start"}, {"Main", "Play"}, {"Modes", "Easy"}, {"Modes", "Hard"}, {"Hard", "Close"}},
         {"Hard", "Modes"},
         {"Title/Start/1"},
         {"Button:Back"}},
        {"a run reaching the oldest record goes alone",
         {{"Modes", "Easy"}, {"Modes", "Hard"}, {"Hard", "Close"}},
         {"Hard", "Modes"},
         {},
         {"Button:Back"}},
        {"a newest record of another state goes alone",
         {{"Main", "Play"}, {"Modes", "Easy"}, {"Modes", "Hard"}, {"Hard", "Close"}},
         {"Hard", "Results"},
         {"Main/Play/1", "Modes/Easy/1"},
         {"Button:Back"}},
    };
    for (const TCase& c : cases) {
        CControlMetrics::End();
        mMetrics = CControlMetrics::GetInstance();
        mMetrics->SetOutbox(&mOutbox);
        for (const auto& [state, control] : c.presses) Press(state, control);
        for (const char* state : c.backs) {
            mOutbox.mQueued.clear();
            Press(state, "BackButton");
        }
        EXPECT_EQ(Records(), Lower(c.after)) << c.name;
        EXPECT_EQ(Lower(mOutbox.mQueued), Lower(c.lastQueued)) << c.name;
    }
}

TEST_F(ControlMetrics, MissedPressesNameTheirCellOfTheDisplaysGrid)
{
    // The GUI lays out at 960 x 640 reference units on a 1920 x 1080
    // display, one scale for both axes: a press's GUI position is converted
    // to display units before its cell is taken.
    CFixedDisplay display(1920, 1080);
    sal::CReferenceResolution reference(&display);
    reference.SetResolution(960, 640);
    reference.mKeepAspect = true;
    mMetrics->SetReferenceResolution(&reference);
    const GVec2<float> layout = reference.GetLayoutSize();
    struct TCase {
        const char* name;
        GVec2<float> at; // as a fraction of the layout
        const char* cell;
    };
    const TCase cases[] = {
        {"centre", {0.5f, 0.5f}, "InputFail:12,8"},
        {"top left", {0.0f, 0.0f}, "InputFail:0,0"},
        {"just inside the bottom right", {0.999f, 0.999f}, "InputFail:23,15"},
        {"on the far edges", {1.0f, 1.0f}, "InputFail:23,15"},
        {"outside the display", {-0.5f, 2.0f}, "InputFail:0,15"},
        {"one cell in", {1.0f / 24.0f + 0.001f, 1.0f / 16.0f + 0.001f}, "InputFail:1,1"},
    };
    for (const TCase& c : cases) {
        mOutbox.mQueued.clear();
        ControlMetrics2(HStr(""), GVec2<float>(c.at.x * layout.x, c.at.y * layout.y), false);
        EXPECT_EQ(mOutbox.mQueued, std::vector<std::string>{c.cell}) << c.name;
        EXPECT_TRUE(mMetrics->GetRecords().empty()) << c.name;
    }
    // The stored press position is in display units.
    ControlMetrics2(HStr(""), GVec2<float>(layout.x * 0.25f, layout.y * 0.5f), false);
    EXPECT_NEAR(mMetrics->GetPressPosition().x, 480.0f, 0.01f);
    EXPECT_NEAR(mMetrics->GetPressPosition().y, 540.0f, 0.01f);

    // Without a display there is no grid to divide: the first cell.
    sal::CReferenceResolution none;
    mMetrics->SetReferenceResolution(&none);
    mOutbox.mQueued.clear();
    ControlMetrics2(HStr(""), GVec2<float>(300.0f, 200.0f), false);
    EXPECT_EQ(mOutbox.mQueued, std::vector<std::string>{"InputFail:0,0"});
}

TEST_F(ControlMetrics, TheGuiHookNamesTheCurrentStateAndTheOutboxDecidesWhatIsQueued)
{
    gui::CStateManager states(nullptr);
    states.AddState(HStr("MainMenu"));
    states.SetState(HStr("MainMenu"));
    mMetrics->SetStateManager(&states);

    // The real outbox: with "metrics_enabled" at 0 nothing is queued, but the
    // path is still recorded.
    CStuffToBeSentManager outbox;
    gui::CSettings settings(HStr("Option"));
    outbox.SetSettings(&settings);
    mMetrics->SetOutbox(&outbox);
    gui::_ControlMetrics = &ControlMetrics2;
    settings.SetInt(HStr("metrics_enabled"), 0);
    gui::_ControlMetrics(HStr("PlayButton"), GVec2<float>(1.0f, 2.0f), true);
    EXPECT_EQ(Records(), Lower({"MainMenu/PlayButton/0"}));
    EXPECT_EQ(outbox.GetQueueSize(CStuffToBeSentManager::kMetricQueue), 0u);

    settings.SetInt(HStr("metrics_enabled"), 1);
    gui::_ControlMetrics(HStr("Options"), GVec2<float>(1.0f, 2.0f), true);
    EXPECT_EQ(Records(), Lower({"MainMenu/PlayButton/1", "MainMenu/Options/0"}));
    EXPECT_EQ(outbox.GetQueueSize(CStuffToBeSentManager::kMetricQueue), 2u);
    gui::_ControlMetrics = nullptr;
    mMetrics->SetOutbox(nullptr);
    mMetrics->SetStateManager(nullptr);
}

// In the game the game states name the presses, and the outbox going away
// takes the instance and the GUI's hook with it: a press after that
// reaches nothing.
TEST_F(ControlMetrics, TheGameStatesNameThePressesAndTheHookGoesWithTheOutbox)
{
    CGameStates states(nullptr, nullptr);
    states.AddState(HStr("GameModes"));
    (void)states.SetState(HStr("GameModes"));
    mMetrics->SetGameStates(&states);
    {
        CStuffToBeSentManager outbox;
        gui::CSettings settings(HStr("Option"));
        settings.SetInt(HStr("metrics_enabled"), 1);
        outbox.SetSettings(&settings);
        mMetrics->SetOutbox(&outbox);
        gui::_ControlMetrics = &ControlMetrics2;
        gui::_ControlMetrics(HStr("ChallengeButton"), GVec2<float>(1.0f, 2.0f), true);
        EXPECT_EQ(Records(), Lower({"GameModes/ChallengeButton/0"}));
        EXPECT_EQ(outbox.GetQueueSize(CStuffToBeSentManager::kMetricQueue), 2u);
    }
    EXPECT_EQ(gui::_ControlMetrics, nullptr);
    mMetrics = CControlMetrics::GetInstance();
    EXPECT_TRUE(mMetrics->GetRecords().empty()) << "a new instance";
}

} // namespace
} // namespace qor
