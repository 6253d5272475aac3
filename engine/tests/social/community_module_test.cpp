// The community module's data and life: the settings it resets, its
// triggers, the communities it reads from the configuration, the systems it
// makes on demand and gives up, and the readers of outside text.
#include "community_fixture.h"

#include <climits>

#include "gut/social/CommunityConfig.h"

namespace {

using namespace qor;
using namespace qor::socialtest;

// The tests below also expect the count 13 as a plain number, so a new trigger means changing the
// list and those numbers.
const char* const kTriggers[] = {
    "DoComDisconnect",
    "DoComLogin",
    "DoComLogout",
    "DoComCreateAccount",
    "DoComChangeAccountInfo",
    "DoComRequestFriends",
    "DoComRequestLeaderboard",
    "DoComReportScore",
    "DoComRequestAchievementProgress",
    "DoComReportAchievementProgress",
    "DoComCancel",
    "DoComSwitchNotificationType",
    "DoComSwitchNotificationCategory",
};

TEST_F(SocialTest, ConstructionResetsTheCommunitySettingsButNotTheAchievementPair)
{
    const char* const reset[] = {
        "Community_CreateAccount_Login",
        "Community_CreateAccount_Nick",
        "Community_CreateAccount_Password",
        "Community_ChangeAccountInfo_Login",
        "Community_ChangeAccountInfo_Nick",
        "Community_ChangeAccountInfo_Password",
        "Community_LoginName",
        "Community_LoginPassword",
        "Community_NotificationType",
        "Community_NotificationCategory",
        "Community_NotificationText",
        "Community_NotificationTextDeveloper",
        "Community_LeaderboardCategory",
        "Community_LeaderboardTimeScope",
        "Community_LeaderboardPlayerScope",
        "Community_LeaderboardRange",
        "Community_ReportScore_Category",
        "Community_ReportScore_Values",
    };
    // Filled first, so that an empty text afterwards shows the constructor cleared it and did not
    // merely find it unset.
    for (const char* key : reset) Text(key, "stale");
    Text("Community_ReportAchievementProgress_Achievement", "a1");
    // The values set here differ from the defaults, so both a reset and the lack of one can be
    // seen. 0.5 has an exact binary form, which allows the plain comparison below.
    mSettings.SetTReal(HStr("Community_ReportAchievementProgress_Value"), 0.5f);
    mSettings.SetInt(HStr("Community_CurrentCommunity"), 3);

    const res::CUnmanagedRes config = ConfigDocument({});
    // OnEnter is not called: the reset belongs to construction alone.
    CCommunityModule module(Deps(config));
    for (const char* key : reset) EXPECT_STREQ(mSettings.GetString(HStr(key)), "") << key;
    EXPECT_EQ(mSettings.GetInt(HStr("Community_CurrentCommunity")), 0);
    EXPECT_STREQ(mSettings.GetString(HStr("Community_ReportAchievementProgress_Achievement")), "a1");
    EXPECT_EQ(mSettings.GetTReal(HStr("Community_ReportAchievementProgress_Value")), 0.5f);
    EXPECT_TRUE(SameText(module.GetName(), "Community"));
}

TEST_F(SocialTest, EnterAddsEachTriggerBoundToItsEntryPointAndLeaveTakesThemAway)
{
    CCommunityModule& module = Enter();
    EXPECT_EQ(module.GetTriggerCount(), 13u);
    for (const char* name : kTriggers) {
        // FindState returns a negative index for an unknown name, and the checks after leaving
        // rely on that.
        const int at = mStates.FindState(HStr(name));
        ASSERT_GE(at, 0) << name;
        EXPECT_TRUE(mStates.GetStateAt(at).IsTrigger()) << name;
    }
    // The trigger runs the entry point: a login starts.
    Text("Community_LoginName", "dev1");
    // False is not a failure here: the login has started all the same, as the next line shows.
    EXPECT_FALSE(mStates.SetState(HStr("DoComLogin")));
    EXPECT_TRUE(module.IsBusy());
    Run();
    EXPECT_EQ(Actions().back(), "docomlogin_ok");

    module.OnLeave();
    for (const char* name : kTriggers) EXPECT_LT(mStates.FindState(HStr(name)), 0) << name;
    EXPECT_EQ(module.GetCommunityCount(), 0u);
    EXPECT_EQ(module.GetTriggerCount(), 0u);
    // Entering again builds the same list from the configuration, and
    // entering twice doubles nothing.
    module.OnEnter();
    // Entered a second time without leaving, so the counts below would be 2 and 26 if the lists
    // were simply appended to.
    module.OnEnter();
    EXPECT_EQ(module.GetCommunityCount(), 1u);
    EXPECT_EQ(module.GetTriggerCount(), 13u);
    module.OnLeave();
    EXPECT_LT(mStates.FindState(HStr("DoComLogin")), 0);
    // A module destroyed while entered leaves no trigger behind.
    module.OnEnter();
    // Destroyed without OnLeave, so the destructor has to take the triggers out of the state
    // machine, which outlives the module.
    mModule.reset();
    EXPECT_LT(mStates.FindState(HStr("DoComLogin")), 0);
}

// A creator of "GCenter" that cannot run on this device.
class CUnavailableCreator : public com::ISystemCreator {
public:
    // Registered for as long as the object lives, so it must be made before the module enters and
    // reads the creators.
    CUnavailableCreator() { (void)AddCreator(this); }
    ~CUnavailableCreator() override { (void)RemoveCreator(this); }
    HStr Name() const override { return HStr("GCenter"); }
    // This answer keeps the "GCenter" entry out of the community list, although a creator of that
    // name exists.
    bool IsAvailable() const override { return false; }
    bool GetAtribute(comSystem::eAtributes, const HStr&) const override { return false; }
    com::ISystem* Create(const com::ISystemCreateParams*, const comSystem::TResultDelegate&) override
    {
        return nullptr;
    }
};

TEST_F(SocialTest, ConfigurationKeepsAvailableTypesAndNamesStoresByConfigurationPosition)
{
    CUnavailableCreator gcenter;
    // Six entries of which two remain, so a community's index and its position in the
    // configuration differ: index 0 is position 1 and index 1 is position 5.
    CCommunityModule& module = Enter({
        {"GCenter"},                    // position 0: no creator can run here
        {"wyndell", "127.0.0.1", 7461}, // position 1 -> community 0
        {"Halvern", "h", 1},            // no creator registered
        {"Dummy"},                      // no creator registered
        {nullptr, "x", 2},              // no type
        {"WYNDELL", nullptr, -2},       // position 5 -> community 1; port given as text
    });
    ASSERT_EQ(module.GetCommunityCount(), 2u);
    const CCommunityModule::TCommunity* first = module.GetCommunity(0);
    EXPECT_TRUE(SameText(first->mType, "wyndell"));
    EXPECT_TRUE(SameText(first->mServerIp, "127.0.0.1"));
    EXPECT_EQ(first->mServerPort, 7461);
    // Entering makes the stores but no system; the creator's count of 0 at the end confirms it.
    EXPECT_FALSE(first->mSystem.IsOk());
    // The file name carries the configuration position, 1, and not the community index, 0. A store
    // therefore keeps its file when an earlier entry is available on one device and not on
    // another.
    EXPECT_TRUE(std::string(first->mReportOffLine->GetFilePath()).ends_with("ROffLineV1_wyndell_1.cfg"));
    EXPECT_TRUE(std::string(first->mQueryOffLine->GetFilePath()).ends_with("QueryOffLine_wyndell_1.cfg"));
    const CCommunityModule::TCommunity* second = module.GetCommunity(1);
    // The port was written as the text "7461"; text is not converted and reads as -1, the same as
    // no port.
    EXPECT_EQ(second->mServerPort, -1);
    EXPECT_TRUE(second->mServerIp.IsEmpty());
    // Checks just the position, leaving open how the upper-case type is spelled in the file name.
    EXPECT_TRUE(std::string(second->mQueryOffLine->GetFilePath()).ends_with("_5.cfg"));
    EXPECT_EQ(mCreator.mCreated, 0);
}

TEST(CommunityConfig, ReadsEachElementAndNothingFromAMalformedArray)
{
    // A plain TEST runs no fixture SetUp, so the string manager is set up here before the first
    // HStr is made.
    ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
    struct TCase {
        const char* name;
        std::function<void(res::EditResRef&)> fill;
        std::vector<int> ports; // one per entry read
    };
    const TCase cases[] = {
        {"absent", [](res::EditResRef&) {}, {}},
        {"a dictionary",
         [](res::EditResRef& root) {
             res::EditResRef dict = root.GetBase()->Create(res::eDict);
             (void)dict.AddPair(HStr("type"), HStr("wyndell"));
             (void)root.AddPair(HStr("Community"), dict);
         },
         {}},
        {"a number", [](res::EditResRef& root) { (void)root.AddPair(HStr("Community"), 3); }, {}},
        {"ports of each kind",
         [](res::EditResRef& root) {
             res::EditResRef list = root.GetBase()->Create(res::eArray);
             // 7461 is kept. -5 is negative and 70000 lies above 65535, the highest port, so both
             // read as -1.
             for (int port : {7461, -5, 70000}) {
                 res::EditResRef e = root.GetBase()->Create(res::eDict);
                 (void)e.AddPair(HStr("serverport"), port);
                 (void)list.Add(e);
             }
             // A port stored as an unsigned number is accepted just like a signed one.
             res::EditResRef unsignedPort = root.GetBase()->Create(res::eDict);
             (void)unsignedPort.AddPair(HStr("serverport"), 80u);
             (void)list.Add(unsignedPort);
             (void)list.Add(root.GetBase()->Create(res::eArray)); // not a dictionary
             (void)root.AddPair(HStr("Community"), list);
         },
         {7461, -1, -1, 80, -1}},
    };
    for (const TCase& c : cases) {
        // A new document for each case, so nothing from the case before is left under "Community".
        const res::CUnmanagedRes doc = Document([&](res::EditRes&, res::EditResRef& root) { c.fill(root); });
        dtl::vector<gut::TCommunityConfigEntry> entries;
        gut::ReadCommunityConfig(res::CResLock(&doc), &entries);
        std::vector<int> ports;
        for (unsigned i = 0; i < entries.size(); ++i) {
            ports.push_back(entries[i].mServerPort);
            // An element that is no dictionary still gives an entry, with port -1, so the index
            // keeps matching the position: the five elements of the last case get 0 to 4.
            EXPECT_EQ(entries[i].mConfigIndex, int(i)) << c.name;
        }
        // Comparing the whole vectors checks the number of entries too; the malformed cases expect
        // none.
        EXPECT_EQ(ports, c.ports) << c.name;
    }
}

TEST(CommunityConfig, ScoreValuesAreCutAtEachSemicolonAndALongPieceRefusesAll)
{
    struct TCase {
        std::string text;
        bool ok;
        std::vector<long long> values;
    };
    const std::string longest(255, '9');
    // An empty piece before a semicolon counts as 0, so ";7" gives 0 and 7, but nothing is added
    // after a trailing one: "5;" gives just 5. Text that is no number reads as 0. The last two
    // rows mark the length limit: a piece of 254 zeros and a 7 has 255 characters and passes, one
    // more zero refuses the text, and the 1 before it is not handed out either.
    const TCase cases[] = {
        {"1500;32", true, {1500, 32}},
        {";7", true, {0, 7}},
        {"1;;2", true, {1, 0, 2}},
        {"5;", true, {5}},
        {"100;", true, {100}},
        {"", true, {}},
        {"abc;-3", true, {0, -3}},
        {"9223372036854775807", true, {LLONG_MAX}},
        {"00000000000000000000000000000042", true, {42}},
        {"1;" + std::string(254, '0') + "7", true, {1, 7}},
        {"1;" + std::string(255, '0') + "7", false, {}},
    };
    for (const TCase& c : cases) {
        dtl::vector<long long> values;
        (void)values.push_back(-1); // what was there stays
        EXPECT_EQ(gut::ParseScoreValues(c.text.c_str(), &values), c.ok) << c.text;
        // Skips the -1 put in beforehand, leaving what the parser appended.
        std::vector<long long> got(values.begin() + 1, values.end());
        EXPECT_EQ(values[0], -1);
        EXPECT_EQ(got, c.values) << c.text;
    }
    dtl::vector<long long> none;
    // A null text counts as an empty one: success with no values.
    EXPECT_TRUE(gut::ParseScoreValues(nullptr, &none));
    EXPECT_EQ(none.size(), 0u);
}

TEST_F(SocialTest, CreateCommunityMakesTheSystemByTypeAndReleaseKeepsItUntilTheTaskRuns)
{
    CCommunityModule& module = Enter({{"wyndell", "10.0.0.2", 9000}});
    // The list holds one community, so index 1 is out of range and is refused.
    EXPECT_FALSE(module.CreateCommunity(1, HStr(), 0));
    ASSERT_TRUE(module.CreateCommunity(0, HStr("10.0.0.2"), 9000));
    EXPECT_EQ(mCreator.mLastName, "wyndell");
    EXPECT_EQ(mCreator.mLastIp, "10.0.0.2");
    EXPECT_EQ(mCreator.mLastPort, 9000);
    CCommunityModule::TCommunity* community = module.GetCommunity(0);
    ASSERT_TRUE(community->mSystem.IsOk());
    // The system is given the community's own store rather than a second one on the same file.
    EXPECT_EQ(community->mSystem.GetReportOffLine(), community->mReportOffLine);
    // A community can be found by its system or by the system's session; an empty system gives -1.
    EXPECT_EQ(module.GetCommunityIndex(community->mSystem), 0);
    EXPECT_EQ(module.GetCommunityIndex(community->mSystem.Session()), 0);
    EXPECT_EQ(community->mSystem.Session().ResultHandler().Size(), 1u);
    // The session is there but has no user before a login, while the leaderboard manager below is
    // available at once.
    EXPECT_FALSE(module.GetMyUser(0).IsOk()); // nobody logged in yet
    EXPECT_FALSE(module.GetMyUser(1).IsOk());
    EXPECT_EQ(module.GetCommunityIndex(comSystem()), -1);
    EXPECT_TRUE(module.GetLeaderboardMgr(0).IsOk());
    EXPECT_FALSE(module.GetLeaderboardMgr(3).IsOk());

    // A reference of the test's own, so the session can still be looked at after the module has
    // let go of the system.
    const comSystem held = community->mSystem;
    module.ReleaseCommunity(0);
    EXPECT_FALSE(community->mSystem.IsOk());
    // The observers are detached during the release itself, before the task has run.
    EXPECT_EQ(held.Session().Get()->Observers().Size(), 0u);
    // The system leaves the community at once but waits in a list of the module until the queues
    // run; one frame is enough to empty it.
    EXPECT_EQ(module.GetSystemsToReleaseCount(), 1u);
    Frame();
    EXPECT_EQ(module.GetSystemsToReleaseCount(), 0u);

    // A failing creator changes nothing.
    mCreator.mFail = true;
    EXPECT_FALSE(module.CreateCommunity(0, HStr(), 0));
    // The community itself stayed in the list after the release, so this pointer is still good and
    // its system is still empty.
    EXPECT_FALSE(community->mSystem.IsOk());
}

TEST_F(SocialTest, WithoutSettingsNoSystemIsMadeAndActionsAreRefused)
{
    mConfig = ConfigDocument({{"wyndell"}});
    gut::TCommunityModuleDeps deps = Deps(mConfig);
    // The fixture's settings still exist, but this module is not given them.
    deps.mSettings = nullptr;
    mModule = std::make_unique<CCommunityModule>(deps);
    mModule->OnEnter();
    EXPECT_FALSE(mModule->CreateCommunity(0, HStr(), 0));
    mModule->OnDoComLogin();
    EXPECT_FALSE(mModule->IsBusy());
    // A refused login raises a single notification and no login result. OnAction reads its texts
    // from the fixture's settings, which this module cannot write, so just the action's name is
    // compared.
    EXPECT_EQ(Actions(), std::vector<std::string>{"docomnotification"});
}

} // namespace
