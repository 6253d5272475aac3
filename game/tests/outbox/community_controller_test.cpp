// The community controller: its configuration steps and their answers, the
// notification map, the leaderboard table it fills from the outbox's held
// results, and the time text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ComunityTest/ComunityTestModule.h"
#include "gui/game/Settings.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/social/CCommunityModule.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "sal/platform/DeviceQueries.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/time/CScheduler.h"

namespace qor {
namespace {

using qortest::CComunityTestModule;
using Outbox = CStuffToBeSentManager;
using HStr = Outbox::HStrNS;

// Fixture that stands in for the game around a controller: settings, game states and an outbox,
// handed over as plain pointers by Deps(). A step reports in two ways, by writing settings and by
// raising game-state actions, so the tests read the settings back and look at the actions gathered
// in mRaised. The controllers are locals of the test bodies and so are gone before these members
// are.
class CommunityController : public ::testing::Test {
protected:
    CommunityController() : mSettings(HStr("settings")), mStates(nullptr, nullptr) {}

    void SetUp() override
    {
        // Registered before any controller exists, so actions raised while one enters are recorded
        // too.
        mStates.RegisterActionListener(dtl::delegate<bool(const HStr&)>::from_method<&CommunityController::Seen>(this));
    }
    // Records the action and returns false. The notification test relies on the state table still
    // leading the action on to its next screen after this answer.
    bool Seen(const HStr& action)
    {
        mRaised.emplace_back(action.c_str());
        return false;
    }
    // Leaves mModules and mConfig at their defaults, which is the set-up without a community
    // module. A test that wants a real one fills those two in on the returned copy.
    qortest::TComunityTestDeps Deps()
    {
        qortest::TComunityTestDeps deps;
        deps.mGameStates = &mStates;
        deps.mSettings = &mSettings;
        deps.mOutbox = &mOutbox;
        return deps;
    }
    void Enter(const char* state)
    {
        mStates.AddState(HStr(state));
        (void)mStates.SetState(HStr(state));
        mRaised.clear();
    }
    std::string Text(const char* key) const { return mSettings.GetString(HStr(key)); }

    gui::CSettings mSettings;
    CGameStates mStates;
    Outbox mOutbox;
    // Action names in the order raised. Nothing empties the list by itself, so a test clears it
    // before a step or looks at back() for the latest answer.
    std::vector<std::string> mRaised;
};

// With no module the availability steps answer "No", and the login, account and leaderboard steps
// stay silent and leave the index alone. The achievement and friends steps still answer "_Done"
// and write -1, the index of a community that was not found.
TEST_F(CommunityController, WithoutACommunityModuleTheStepsAnswerAsForNoCommunity)
{
    CComunityTestModule controller(Deps());
    controller.OnEnter();
    EXPECT_EQ(controller.GetTriggerCount(), 13u);
    // Each step also runs as the game-state trigger of its name.
    // `index`: "Community_CurrentCommunity" after the step (9: untouched).
    const struct {
        const char* trigger;
        std::vector<std::string> raised;
        int index;
    } cases[] = {
        {"DoVrelStartCommnity", {"DoVrelStartCommnity_Done"}, 9},
        {"DoIsAvailable_GCenter", {"DoIsAvailable_GCenter_No"}, 9},
        {"DoIsAvailable_Wyndell", {"DoIsAvailable_Wyndell_No"}, 9},
        {"DoVrelLoginConfig_GCenter", {}, 9},
        {"DoVrelLoginConfig_Wyndell", {}, 9},
        {"DoVrelCreateAccountConfig_Wyndell", {}, 9},
        {"DoVrelRequestArchievementProgressConfig", {"DoVrelRequestArchievementProgressConfig_Done"}, -1},
        {"DoVrelRequestFriendsConfig_GCenter", {"DoVrelRequestFriendsConfig_GCenter_Done"}, -1},
        {"DoComLeaderBoards_Wyndell", {}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        // Both traces of the previous step are wiped. Without the fresh 9, the -1 left by the
        // achievement step would let the friends step pass even if it wrote nothing.
        mRaised.clear();
        // 9 is neither -1 nor a real index here, so an untouched setting can be told from a
        // written one.
        mSettings.SetInt(HStr("Community_CurrentCommunity"), 9);
        (void)mStates.SetState(HStr(c.trigger));
        // The whole list is compared, so an extra action fails the case as surely as a missing
        // one.
        EXPECT_EQ(mRaised, c.raised);
        EXPECT_EQ(mSettings.GetInt(HStr("Community_CurrentCommunity")), c.index);
    }
    EXPECT_EQ(controller.GetGameCenterIndex(), -1);
    EXPECT_EQ(controller.GetWyndellIndex(), -1);
    controller.OnLeave();
    EXPECT_EQ(controller.GetTriggerCount(), 0u);
    // Leaving must take back what entering registered: the trigger states are no longer found by
    // name, and the table provider is gone from the view's registry.
    EXPECT_LT(mStates.FindState(HStr("DoVrelStartCommnity")), 0);
    EXPECT_EQ(gui::CTableView::FindProvider(HStr("CommunityProvider")), nullptr);
}

// A real community module over a configuration naming the own back end
// only: the start step finds it, the platform service answers "No", and
// the own back end's login and account settings carry the device id and
// the installation's secret, never an empty password.
TEST_F(CommunityController, TheStepsConfigureTheOwnBackEndOfTheCommunityModule)
{
    // The configuration is a dictionary whose "Community" key holds a list with one dictionary per
    // community. It is built as an editable document and then turned into the binary form that the
    // controller's lock reads.
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    res::EditResRef list = root.GetBase()->Create(res::eArray);
    res::EditResRef entry = root.GetBase()->Create(res::eDict);
    (void)entry.AddPair(HStr("type"), HStr("wyndell"));
    (void)entry.AddPair(HStr("serverip"), res::StrData("127.0.0.1"));
    (void)entry.AddPair(HStr("serverport"), 7461);
    (void)list.Add(entry);
    (void)root.AddPair(HStr("Community"), list);
    res::CUnmanagedRes config;
    ASSERT_TRUE(doc.Binarize(config));

    vyn::time::CScheduler scheduler;
    ASSERT_TRUE(scheduler.Init());
    CGameModuleManager modules;
    int engine = 0; // kept by the manager, never used
    ASSERT_TRUE(modules.Init(reinterpret_cast<CEngine*>(&engine), &scheduler));
    qortest::TComunityTestDeps deps = Deps();
    deps.mModules = &modules;
    // The lock refers to `config`, which is declared further up and therefore outlives both the
    // lock and the controller.
    deps.mConfig = res::CResLock(&config);
    {
        // The inner scope destroys the controller while the module manager it points to is still
        // running; the manager and the scheduler are ended after it.
        CComunityTestModule controller(deps);
        // A single space is a value that can be told from an emptied setting, and "old" stands for
        // a leftover password, so the two checks after OnEnter() show which settings were cleared.
        mSettings.SetString(HStr("Community_CreateAccount_Nick"), " ");
        mSettings.SetString(HStr("Community_LoginPassword"), "old");
        controller.OnEnter();
        ASSERT_NE(controller.GetCommunityModule(), nullptr);
        // The module empties the request settings, not the player's nick.
        EXPECT_EQ(Text("Community_LoginPassword"), "");
        EXPECT_EQ(Text("Community_CreateAccount_Nick"), " ");
        ASSERT_EQ(controller.GetCommunityCount(), 1u);
        controller.OnDoVrelStartCommnity();
        // The list holds one entry, so the own back end has index 0, while the platform service,
        // which is not configured, stays at -1.
        EXPECT_EQ(controller.GetWyndellIndex(), 0);
        EXPECT_EQ(controller.GetGameCenterIndex(), -1);
        mRaised.clear();
        controller.OnDoIsAvailable_GCenter();
        controller.OnDoIsAvailable_Wyndell();
        EXPECT_EQ(mRaised, (std::vector<std::string>{"DoIsAvailable_GCenter_No", "DoIsAvailable_Wyndell_Yes"}));

        // 7 is neither of the two indices in play, so the 0 read afterwards must have been written
        // by the step.
        mSettings.SetInt(HStr("Community_CurrentCommunity"), 7);
        mRaised.clear();
        controller.OnDoVrelLoginConfig_Wyndell();
        EXPECT_EQ(mSettings.GetInt(HStr("Community_CurrentCommunity")), 0);
        EXPECT_EQ(Text("Community_LoginName"), sal::GetDeviceId());
        EXPECT_EQ(Text("Community_LoginPassword"), sal::GetInstallSecret());
        // The comparison above would also hold if both sides were empty; this line rules that out.
        EXPECT_FALSE(Text("Community_LoginPassword").empty());
        EXPECT_EQ(mRaised, std::vector<std::string>{"DoVrelLoginConfig_Wyndell_Done"});
        // The platform service signs its player in by itself: no name, no
        // password, and its index (absent here).
        controller.OnDoVrelLoginConfig_GCenter();
        // With a module present the step answers even though its service is absent; in the test
        // without a module the same step raises nothing. The list was not cleared since the
        // previous step, hence back().
        EXPECT_EQ(mRaised.back(), "DoVrelLoginConfig_GCenter_Done");
        EXPECT_EQ(mSettings.GetInt(HStr("Community_CurrentCommunity")), -1);
        EXPECT_EQ(Text("Community_LoginName"), "");
        EXPECT_EQ(Text("Community_LoginPassword"), "");

        const struct {
            const char* nick;
            const char* answer;
        } nicks[] = {{"PLAYER", "DoVrelCreateAccountConfig_Wyndell_Done"},
                     {"", "DoVrelCreateAccountConfig_Wyndell_ParamError"}};
        // The usable nick goes first and the empty one second, so the login and password checked
        // after the loop must still hold once a nick has been refused.
        for (const auto& n : nicks) {
            mSettings.SetString(HStr("Community_CreateAccount_Nick"), n.nick);
            controller.OnDoVrelCreateAccountConfig_Wyndell();
            EXPECT_EQ(mRaised.back(), n.answer);
        }
        EXPECT_EQ(Text("Community_CreateAccount_Login"), sal::GetDeviceId());
        EXPECT_EQ(Text("Community_CreateAccount_Password"), sal::GetInstallSecret());
        controller.OnLeave();
        // Entering again makes no second community module.
        controller.OnEnter();
        // The module manager keeps the module across OnLeave(), so the second OnEnter() has to
        // find the existing one; a duplicate would make this count 2.
        EXPECT_EQ(modules.GetEntryCount(), 1u);
        controller.OnLeave();
    }
    // Taken down in the reverse order of set-up, because the manager was initialised with a
    // pointer to the scheduler.
    modules.End();
    scheduler.End();
}

// Every row of the notification map, over the game states the game ships:
// an error notification in one of the map's screens raises the row's
// action, and the shipped table leads that action on to another screen.
// Other categories, other types and other screens raise nothing.
TEST_F(CommunityController, ErrorNotificationsMoveTheShippedScreensOn)
{
    std::ifstream file(QOR_DATA_SOURCE "/pak/game.states.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    res::CUnmanagedRes table;
    vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    ASSERT_TRUE(res::CTextParser::Load(&in, table));
    // The count is taken before loading because the comparison needs only growth, whatever states
    // the object starts with.
    const std::uint32_t before = mStates.GetStateCount();
    mStates.Load(res::CResLock(&table));
    ASSERT_GT(mStates.GetStateCount(), before) << "the shipped table loads";

    // OnEnter() is not called here: the notification map works without the triggers and without a
    // community module.
    CComunityTestModule controller(Deps());
    constexpr const char* kError = "ComNotificationCategory_Error";
    constexpr const char* kBoard = "ComNotificationType_RequestLeaderboard_Error";
    // For a login error on "First_Login_Wyndell" the text decides: a wrong password leads to
    // account creation, "CANT_DO_LOGIN" to the main menu. The lower-case spelling in one row must
    // match like the mixed-case one. The "SendCommunityData" screens take an error of whatever
    // type, hence "anything".
    const struct {
        const char* state;
        const char* category;
        const char* type;
        const char* text;
        const char* raised; // null: nothing
        const char* next;   // the state the shipped table leads to
    } cases[] = {
        {"First_Login_GCenter", kError, "ComNotificationType_Login_Error", "X", "GO_First_Login_Wyndell",
         "First_Login_Wyndell"},
        {"First_Login_Wyndell", kError, "comnotificationtype_login_error", "wrong_login_pswd", "GO_CREATE_ACCOUNT",
         "CreateAccount_Wyndell"},
        {"First_Login_Wyndell", kError, "ComNotificationType_Login_Error", "CANT_DO_LOGIN", "GO_MAIN_MENU", "MainMenu"},
        {"CreateAccount_Wyndell_Creating", kError, "ComNotificationType_CreateAccount_Error", "X",
         "CREATE_ACCOUNT_ERROR", "CreateAccount_Wyndell"},
        {"SendAllPendingAchievementsInFailedMode_Writing", kError,
         "ComNotificationType_ReportAchievementProgress_Error", "X", "REPORT_ERROR_BUT_CONTINUE_NEXT", "MainMenu"},
        {"SendAllPendingAchievements_Writing", kError, "ComNotificationType_ReportAchievementProgress_Error", "X",
         "REPORT_ERROR_BUT_CONTINUE_NEXT", "MainMenu"},
        {"Process_ReportScore", kError, "ComNotificationType_ReportScore_Error", "X", "REPORT_ERROR_CONTINUE",
         "ChallengeStats"},
        {"CommunityFriendCheck_GCenter", kError, "ComNotificationType_RequestFriends_Error", "X", "REQUEST_ERROR",
         "OnlineMenu"},
        {"ChallengeRankings_WyndellDone", kError, kBoard, "X", "REQUEST_ERROR", "ChallengeMenu"},
        {"ChallengeTimeRankings_WyndellDone", kError, kBoard, "X", "REQUEST_ERROR", "ChallengeMenu"},
        {"ChallengeEnduranceRankings_WyndellDone", kError, kBoard, "X", "REQUEST_ERROR", "ChallengeMenu"},
        {"ChallengeStatsRankings_WyndellDone", kError, kBoard, "X", "REQUEST_ERROR", "ChallengeStats"},
        {"ChallengeStatsTimeRankings_WyndellDone", kError, kBoard, "X", "REQUEST_ERROR", "ChallengeStats"},
        {"ChallengeStatsEnduranceRankings_WyndellDone", kError, kBoard, "X", "REQUEST_ERROR", "ChallengeStats"},
        {"Process_RequestArchievementProgress", kError, "ComNotificationType_RequestAchievementProgress_Error", "X",
         "REQUEST_ERROR", "AchievementsMenu"},
        {"ChallengeRankings_GCenterDone", kError, kBoard, "X", "REQUEST_ERROR", "ChallengeMenu"},
        {"EnduranceRankings_GCenterDone", kError, kBoard, "X", "REQUEST_ERROR", "ChallengeMenu"},
        {"FinishChallengeRankings_GCenterDone", kError, kBoard, "X", "REQUEST_ERROR", "ChallengeStats"},
        {"FinishEnduranceRankings_GCenterDone", kError, kBoard, "X", "REQUEST_ERROR", "ChallengeStats"},
        {"SendCommunityData", kError, "anything", "X", "REPORT_ERROR_CONTINUE", "MainMenu"},
        {"SendCommunityData_Writing", kError, "ComNotificationType_Login_Error", "X", "REPORT_ERROR_CONTINUE",
         "MainMenu"},
        {"SendCommunityData_Scores", kError, "anything", "X", "REPORT_ERROR_CONTINUE", "MainMenu"},
        // Nothing moves: information, another type for the screen, a screen
        // the map does not name.
        {"First_Login_Wyndell", "ComNotificationCategory_Info", "ComNotificationType_Login_Error", "WRONG_LOGIN_PSWD",
         nullptr, "First_Login_Wyndell"},
        {"Process_ReportScore", kError, "ComNotificationType_Login_Error", "X", nullptr, "Process_ReportScore"},
        {"ChallengeRankings_GCenterDone", kError, "ComNotificationType_RequestFriends_Error", "X", nullptr,
         "ChallengeRankings_GCenterDone"},
        {"SendCommunityData", "Other", "anything", "X", nullptr, "SendCommunityData"},
        {"MainMenu", kError, "ComNotificationType_Login_Error", "X", nullptr, "MainMenu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + c.type + " " + c.text);
        // Checked first so that a screen renamed in the shipped table fails here by name and not
        // later as a missing action.
        ASSERT_GE(mStates.FindState(HStr(c.state)), 0) << "the shipped table holds the screen";
        (void)mStates.SetState(HStr(c.state));
        ASSERT_STRCASEEQ(mStates.GetCurrentStateName().c_str(), c.state);
        // Cleared after the screen is entered, because entering a state can raise actions of its
        // own that would otherwise come first in the list.
        mRaised.clear();
        // A notification carries no arguments: the controller reads category, type and text from
        // these settings, so all three must be written before the call.
        mSettings.SetString(HStr("Community_NotificationCategory"), c.category);
        mSettings.SetString(HStr("Community_NotificationType"), c.type);
        mSettings.SetString(HStr("Community_NotificationText"), c.text);
        controller.OnVrelCommunityNotification();
        // (The state entered then raises its own "START".)
        if (c.raised) {
            ASSERT_FALSE(mRaised.empty());
            EXPECT_EQ(mRaised.front(), c.raised);
        } else {
            EXPECT_EQ(mRaised, std::vector<std::string>{});
        }
        // In the rows that raise nothing, `next` repeats `state`, so this also checks that the
        // screen stayed put.
        EXPECT_STRCASEEQ(mStates.GetCurrentStateName().c_str(), c.next);
    }
}

// The form is minutes, seconds and hundredths. 59.999 must give 59.99, since rounding would show a
// full minute, and a negative time is shown as zero. 75.5 and 600.25 are exact in binary, so
// cutting off cannot cost them a hundredth.
TEST_F(CommunityController, TheTimeTextTruncatesEveryPart)
{
    const struct {
        float seconds;
        const char* text;
    } cases[] = {
        {75.5f, "01:15.50"}, {59.999f, "00:59.99"}, {0.0f, "00:00.00"}, {-3.0f, "00:00.00"}, {600.25f, "10:00.25"}};
    for (const auto& c : cases)
        EXPECT_STREQ(CComunityTestModule::ConvertTimeToStrId(c.seconds).c_str(), c.text) << c.seconds;
}

// A held result of `rows` rows (rank i+1, nick "Nick<i>...", score) and
// the player's row at `rank` (0: none).
void Hold(Outbox& outbox, bool ownBackEnd, std::uint32_t rows, std::uint32_t rank, const char* nick)
{
    Outbox::TLeaderboardAnswer answer;
    // Scores fall by one per row from 1000: the fifth row, i = 4, has rank 5, score 996 and nick
    // "Nickname4".
    for (std::uint32_t i = 0; i < rows; ++i)
        (void)answer.mRows.push_back({HStr(("Nickname" + std::to_string(i)).c_str()), 1000 - i, i + 1, false});
    answer.mHasPlayerRow = rank != 0;
    // The score does not fit in 32 bits, so a narrowing anywhere on the way to the table text
    // would show. The row is filled even for rank 0, where mHasPlayerRow tells the reader to
    // ignore it.
    answer.mPlayerRow = {HStr(nick), 5000000000LL, rank, false};
    // Stored under challenge 2, difficulty 1. A controller finds the result only when its
    // selection names the same pair, so the tests must select exactly these.
    outbox.StoreLeaderboardAnswer(Outbox::kChallenge, 2, 1, ownBackEnd, answer);
}

TEST_F(CommunityController, TheTableShowsTheRankingAndThePlayerBelowIt)
{
    // The world table cuts nicks to eight characters, "Longplayername" to "Longplay", while the
    // friends table keeps them whole. A friend ranked 12 below 3 rows is appended, giving 3 + 1 =
    // 4, whereas a world player ranked 7 below 5 rows is not. Without friends one filler row is
    // held but the count stays 0.
    const struct {
        const char* name;
        bool ownBackEnd;
        std::uint32_t rows, rank;
        std::uint32_t shown; // rows count the view reads (0: every row held)
        std::uint32_t held;  // rows held
        const char* lastRow; // "rank|nick|score"
    } cases[] = {
        {"world, player far below", true, 100, 250, 101, 101, "250|Longplay|5000000000"},
        {"world, player just below", true, 5, 7, 5, 5, "5|Nickname|996"},
        {"world, player inside", true, 5, 3, 5, 5, "5|Nickname|996"},
        {"friends, none", false, 0, 0, 0, 1, "1||0"},
        {"friends, player below", false, 3, 12, 4, 4, "12|Longplayername|5000000000"},
        {"friends, player inside", false, 3, 2, 3, 3, "3|Nickname2|998"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The outbox belongs to the fixture and lives on from case to case, so it is ended before
        // each case stores its own answer.
        mOutbox.End();
        Hold(mOutbox, c.ownBackEnd, c.rows, c.rank, "Longplayername");
        CComunityTestModule controller(Deps());
        controller.SetSelection(Outbox::kChallenge, 2, 1);
        // Zeroed after the selection is set, so the 1 expected at the end counts the table fill
        // alone.
        controller.mTableChanged = 0;
        if (c.ownBackEnd)
            controller.OnDoComLeaderBoards_Wyndell();
        else
            controller.OnDoComLeaderBoards_GCenter();
        EXPECT_EQ(controller.mTableColumnCount, 3u);
        EXPECT_EQ(controller.mTableRowCount, c.shown);
        // An ASSERT, because back() on an empty table would be undefined; the column check below
        // guards the three cell reads in the same way.
        ASSERT_EQ(controller.mTableRows.size(), c.held);
        const auto& last = controller.mTableRows.back();
        ASSERT_EQ(last.size(), 3u);
        EXPECT_EQ(std::string(last[0].c_str()) + "|" + last[1].c_str() + "|" + last[2].c_str(), c.lastRow);
        EXPECT_EQ(controller.IsWyndellTable(), c.ownBackEnd);
        EXPECT_EQ(controller.mTableChanged, 1);
    }
}

// The selected challenge is counted from 0 in the settings and from 1 in the controller, so 1
// becomes 2. The difficulty is a real number cut to a whole one: 1.7 gives 1, where rounding would
// give 2. Together they name the result stored by Hold().
TEST_F(CommunityController, TheSelectionComesFromTheSettingsAndThePlayerCacheMarksChanges)
{
    Hold(mOutbox, false, 3, 12, "Me");
    mSettings.SetInt(HStr("mode_id"), 0);
    mSettings.SetInt(HStr("real_challenge_selected"), 1);
    mSettings.SetTReal(HStr("selected_difficulty"), 1.7f);
    CComunityTestModule controller(Deps());
    controller.OnDoVrelRequestLeaderboardConfig_GCenter();
    EXPECT_EQ(controller.GetChallengeNumber(), 2u);
    EXPECT_EQ(controller.GetDifficulty(), 1u);
    // The configuration step already fills the table from the held result: three friends plus the
    // player at rank 12.
    EXPECT_EQ(controller.mTableRows.size(), 4u);

    // The fill may have marked the table as changed, so the mark is reset to see what Update()
    // does by itself.
    controller.mTableChanged = 0;
    controller.Update(MakeStepRecord(16));
    EXPECT_EQ(controller.mTableChanged, 1) << "first sight of the player";
    EXPECT_EQ(controller.GetPlayerRankCache(), 12u);
    EXPECT_STREQ(controller.GetPlayerNickCache().c_str(), "Me");
    controller.mTableChanged = 0;
    // Update() compares the held player row with its cached rank and nick; an equal row must not
    // mark the table again, or the view would be refreshed on every step.
    controller.Update(MakeStepRecord(16));
    EXPECT_EQ(controller.mTableChanged, 0) << "nothing changed";
    // Replaces the answer under the same selection with the nick unchanged, so the new rank alone
    // has to be enough to mark the table and renew the cache.
    Hold(mOutbox, false, 3, 9, "Me");
    controller.Update(MakeStepRecord(16));
    EXPECT_EQ(controller.mTableChanged, 1);
    EXPECT_EQ(controller.GetPlayerRankCache(), 9u);
}

} // namespace
} // namespace qor
