/*
 * Lets a test drive the community module frame by frame and read back what it raised. A test
 * queues answers by step type in the creator's script. When the module asks the creator for a
 * system, that system turns its queries into scripted steps, and a step gives its answer when it
 * is updated. The script stays with the creator and the systems share it by pointer, so answers
 * may be queued before or after a system is made. The creator needs the queue manager before the
 * first system is made, which SetUp sees to.
 */
#pragma once
// The community module's tests: a scripted community system made by a
// creator registered under "wyndell" (asked before any other creator of
// that name), a game-state machine whose raised actions are recorded with
// the notification settings of the moment, a settings provider, a save
// folder and a clock driven by hand. The platform game service is switched
// off.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "com_test_system.h"
#include "offline_fixture.h"

#include "com/CQueryOffLine.h"
#include "com/CReportOffLine.h"
#include "com/gcenter/sqlite/GameSvc.h"
#include "gui/game/Settings.h"
#include "gut/app/services/GameStates.h"
#include "gut/social/CCommunityModule.h"
#include "gut/social/CQueryExec_CallAllCommunities.h"
#include "vyn/time/ManualTimeSource.h"

namespace qor::socialtest {

using namespace qor::comtest;
using gut::CCommunityModule;

inline std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, and a plain char above 127 may
    // be negative, hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// How the scripted system answers one step of a type.
struct TAnswer {
    // eOk and eFail finish at the first Update with a result. eSilent waits until it is cancelled,
    // eDeaf does not react even to that, and eRefuse means no step is made at all: CreateQuery
    // returns an empty query.
    enum EKind { eOk, eFail, eSilent, eDeaf, eRefuse } mKind = eOk;
    // Both texts go into the response on success as well as on failure.
    std::string mCode;
    std::string mText;
};

// Steps and system refer to each other, so the step's Update is defined below the system, where
// its members are known.
class CScriptSystem;

class CScriptExec : public com::IQueryExec {
public:
    CScriptExec(CScriptSystem* system, std::string type, TAnswer answer)
        : mSystem(system), mType(std::move(type)), mAnswer(std::move(answer))
    {}
    void Update() override;
    bool IsFinished() const override { return mFinished; }
    void Cancel(const HStr& reason) override
    {
        // A deaf step ignores its cancel, as a step whose back end is gone.
        if (mFinished || mAnswer.mKind == TAnswer::eDeaf) return;
        // Once this is set, a later Update or Cancel returns at the top, so a cancelled step does
        // not deliver its scripted answer as well.
        mFinished = true;
        SetCanceledResult(reason);
    }

private:
    // Not owned. Update calls into it after a successful connect, login or logout, so the system
    // must still be alive then.
    CScriptSystem* mSystem;
    std::string mType;
    TAnswer mAnswer;
    bool mFinished = false;
};

class CScriptSystem : public com::ISystem {
public:
    // The managers and the session exist from the start, before any login; what a login adds is
    // the session's user.
    CScriptSystem()
    {
        mLeaderboards = comLeaderboardMgr(vyn::mem::New<CTestLeaderboardMgr>());
        mAchievements = comAchievementMgr(vyn::mem::New<CTestAchievementMgr>());
        mSession = comSession(vyn::mem::New<CTestSession>());
    }
    // Must run before the first CreateQuery, which reads both the script and the query manager set
    // here.
    void Start(vynQueueManager& queues, std::map<std::string, std::deque<TAnswer>>* script)
    {
        // A pointer, not a copy: an answer used up by one system is gone for the next one.
        mScript = script;
        mQueries = comQueryMgr(dtl::NewRefCounted<com::CQueryMgr>());
        (void)mQueries.Get()->Init(queues);
        // One factory serves all the types. The spelling of "ReportAchivementProgress" has to
        // agree with the lower-case name tested in the creator's GetAtribute.
        for (const char* type : {"connect", "login", "logout", "Disconnect", "RequestConfigParams",
                                 "RequestAchievements", "ReportScore", "ReportAchivementProgress", "RequestLeaderboard",
                                 "RequestAchievementProgress", "RequestFriends", "CreateAccount", "ChangeAccountInfo"})
            (void)mQueries.RegistryExec(dtl::bind_method<&CScriptSystem::Make>(this), HStr(type), nullptr);
    }
    // Takes the oldest answer queued for the type; with none left the step succeeds with empty
    // texts. With eFail and then eOk queued for "login", the first login fails, the second
    // succeeds, and so does a third by default.
    TAnswer Next(const std::string& type)
    {
        auto it = mScript->find(type);
        if (it == mScript->end() || it->second.empty()) return TAnswer();
        TAnswer answer = it->second.front();
        it->second.pop_front();
        return answer;
    }
    // The factory is not told which type it makes, so it reads mMaking. CreateQuery has to set
    // that before it calls the query manager.
    com::IQueryExec* Make(com::IQueryExecContext*)
    {
        auto* exec = vyn::mem::New<CScriptExec>(this, mMaking, Next(mMaking));
        (void)exec->Init(nullptr);
        return exec;
    }
    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const com::IQueryExec::TResultDelegate& onResult) override
    {
        const std::string name = Lower(type.c_str());
        // Recorded before the refusal is looked at, so a refused step shows up in mSent too.
        mSent.push_back(name);
        const auto it = mScript->find(name);
        // Only a refusal is taken off the queue here. Any other answer stays at the front for
        // Next, so one step uses up one answer.
        if (it != mScript->end() && !it->second.empty() && it->second.front().mKind == TAnswer::eRefuse) {
            it->second.pop_front();
            return comQuery();
        }
        mMaking = name;
        if (name == "login" && params) {
            HStr login, password;
            com::LoadLoginParams(res::CResLock(params), &login, &password);
            // For a login as "dev1" with password "pw" this gives "dev1/pw". A login without
            // parameters leaves the previous value.
            mLastLogin = std::string(login.c_str()) + "/" + password.c_str();
        }
        if (name == "requestleaderboard" && params) {
            // A back end fills in the player: the step's parameters are not
            // those of the module's request.
            HStr category, range, timeScope, playerScope;
            // The null skips the player of the request, since the logged-in player's id is put in
            // its place below.
            com::LoadRequestLeaderboardParams(res::CResLock(params), nullptr, &category, &range, &timeScope,
                                              &playerScope);
            res::CUnmanagedRes filled;
            com::CreateRequestLeaderboardParams(&filled, HStr(mLoginPlayer.c_str()), category, range, timeScope,
                                                playerScope);
            return mQueries.CreateQuery(type, &filled, onResult);
        }
        return mQueries.CreateQuery(type, params, onResult);
    }
    void Connected(bool on)
    {
        mConnected = on;
        // Losing the connection ends the login too, and connecting again does not bring it back.
        if (!on) mLogged = false;
    }
    void LogIn(const char* playerId)
    {
        // The cast holds because the constructor puts a CTestSession here. The user is a new
        // object at each login, even for the same id.
        static_cast<CTestSession*>(mSession.Get())->mMyUser =
            comUser(vyn::mem::New<CTestUser>(HStr(playerId), HStr(playerId), false));
        mLogged = true;
    }
    bool IsConnected() const override { return mConnected; }
    bool IsLogged() const override { return mLogged; }
    bool IsBusy() const override { return false; }
    HStr Name() const override { return HStr("wyndell"); }
    com::ISession* Session() override { return mSession.Get(); }
    com::IFriends* Friends() override { return nullptr; }
    com::ILeaderboardMgr* LeaderboardMgr() override { return mLeaderboards.Get(); }
    com::IAchievementMgr* AchievementMgr() override { return mAchievements.Get(); }
    comUser* FindUser(const HStr&) override { return nullptr; }
    comUser* CreateUser(const HStr&, const res::CResLock&) override { return nullptr; }
    void UpdateUser(comUser*, const res::CResLock&) override {}

    bool mConnected = false;
    bool mLogged = false;
    // Read when a login step finishes and when a leaderboard is requested, so a test can change it
    // between steps to log in as someone else.
    std::string mLoginPlayer = "player1";
    // Lower-case step names in the order they were asked for.
    std::vector<std::string> mSent;
    std::string mLastLogin; // "name/password" of the last login step
    // Owned by the creator, which has to outlive the system.
    std::map<std::string, std::deque<TAnswer>>* mScript = nullptr;
    std::string mMaking;
    comLeaderboardMgr mLeaderboards;
    comAchievementMgr mAchievements;
    comSession mSession;
    comQueryMgr mQueries;
};

inline void CScriptExec::Update()
{
    // Silent and deaf steps stay unfinished however often they are updated.
    if (mFinished || mAnswer.mKind == TAnswer::eSilent || mAnswer.mKind == TAnswer::eDeaf) return;
    mFinished = true;
    const bool ok = mAnswer.mKind == TAnswer::eOk;
    // The system's state changes before the result is set, so whoever handles the result already
    // finds the system connected or logged in.
    if (ok && mType == "connect") mSystem->Connected(true);
    if (ok && mType == "login") mSystem->LogIn(mSystem->mLoginPlayer.c_str());
    // Clears just the flag: the connection stays up and the session keeps its last user.
    if (ok && mType == "logout") mSystem->mLogged = false;
    res::CUnmanagedRes result;
    com::CreateGenericResponse(&result, ok, HStr(mAnswer.mCode.c_str()), HStr(mAnswer.mText.c_str()));
    if (mQuery.IsOk()) mQuery.Get()->SetResult(result);
}

// Registered under "wyndell" for the test's life, in place of the program's
// own creator of that type (which would make a real system whenever the
// script's refuses).
class CScriptCreator : public com::ISystemCreator {
public:
    CScriptCreator()
    {
        // The matches are collected first and removed in a second loop, so the list does not
        // change while it is being walked.
        for (com::ISystemCreator* c = mFirst; c;) {
            com::ISystemCreator* next = c->GetNext();
            if (c->Name() == HStr("wyndell")) mReplaced.push_back(c);
            c = next;
        }
        for (com::ISystemCreator* c : mReplaced) (void)RemoveCreator(c);
        (void)AddCreator(this);
    }
    ~CScriptCreator() override
    {
        (void)RemoveCreator(this);
        // Added back oldest first, which restores the former order: with B and A replaced, A is
        // added and then B, so B is again the newest.
        for (auto it = mReplaced.rbegin(); it != mReplaced.rend(); ++it) (void)AddCreator(*it);
    }
    HStr Name() const override { return HStr("wyndell"); }
    bool IsAvailable() const override { return true; }
    bool GetAtribute(comSystem::eAtributes attribute, const HStr& type) const override
    {
        const std::string name = Lower(type.c_str());
        switch (attribute) {
        // An account can be created by someone who has none yet, so that one type goes through
        // without a login.
        case comSystem::eNeedLogin: return name != "createaccount";
        case comSystem::eNeedLoginName: return true;
        case comSystem::eCanReportOffLine:
            // mOffLine switches the off-line abilities for reports and for queries together.
            return mOffLine && (name == "reportscore" || name == "reportachivementprogress");
        case comSystem::eCanQueryOffLine:
            return mOffLine && (name == "requestleaderboard" || name == "requestachievementprogress");
        default: return false;
        }
    }
    com::ISystem* Create(const com::ISystemCreateParams* params, const comSystem::TResultDelegate& onResult) override
    {
        // The count and the last name are taken before mFail is checked, so a failed attempt is
        // visible as well.
        ++mCreated;
        if (params) mLastName = params->SystemName().c_str();
        // The cast gives null for null parameters or for those of another type; address and port
        // then keep their previous values.
        if (const auto* wyndell = dynamic_cast<const com::CSystemCreateParams_wyndell*>(params)) {
            mLastIp = wyndell->mServerIp.c_str();
            mLastPort = wyndell->mServerPort;
        }
        if (mFail) return nullptr;
        auto* system = vyn::mem::New<CScriptSystem>();
        (void)system->Init(onResult);
        // Follows Init and hands over the shared script. mQueues is dereferenced, so it must have
        // been set.
        system->Start(*mQueues, &mScript);
        mLast = system;
        return system;
    }

    vynQueueManager* mQueues = nullptr;
    std::vector<com::ISystemCreator*> mReplaced; // newest first
    // The keys must be lower case, because the system looks its steps up by lowered names.
    std::map<std::string, std::deque<TAnswer>> mScript;
    bool mOffLine = true;
    bool mFail = false;
    int mCreated = 0;
    std::string mLastName;
    std::string mLastIp;
    int mLastPort = 0;
    // The newest system made, not owned: usable just as long as the module or a test still holds
    // that system.
    CScriptSystem* mLast = nullptr;
};

// One "Community" element; an empty type leaves "type" out, a port below
// -1 writes it as text.
struct TEntry {
    // Left out when the pointer is null; an empty string would be written as it is.
    const char* mType;
    const char* mIp = nullptr;
    // -1 leaves the port out, while 0 and above are written as a number.
    int mPort = -1;
};

// No entries still give a "Community" array, an empty one, which differs from a document without
// the key.
inline res::CUnmanagedRes ConfigDocument(const std::vector<TEntry>& entries)
{
    return Document([&](res::EditRes&, res::EditResRef& root) {
        res::EditResRef list = root.GetBase()->Create(res::eArray);
        for (const TEntry& e : entries) {
            res::EditResRef element = root.GetBase()->Create(res::eDict);
            if (e.mType) (void)element.AddPair(HStr("type"), HStr(e.mType));
            if (e.mIp) (void)element.AddPair(HStr("serverip"), res::StrData(e.mIp));
            if (e.mPort >= 0) (void)element.AddPair(HStr("serverport"), e.mPort);
            if (e.mPort < -1) (void)element.AddPair(HStr("serverport"), res::StrData("7461"));
            (void)list.Add(element);
        }
        (void)root.AddPair(HStr("Community"), list);
    });
}

// What was raised, with the notification settings at "DoComNotification".
struct TRaised {
    // Lower case, so tests compare with names such as "docomlogin_ok".
    std::string mAction;
    // Filled for "docomnotification" and left empty for other actions.
    std::string mCategory, mType, mText, mDeveloper;
};

// Members are destroyed in reverse order, so the module, declared late, goes before the settings,
// states, creator, queues and configuration it works with. Keep it below them, and the clock above
// the scope that installs it.
class SocialTest : public ComTest {
protected:
    SocialTest() : mClockScope(mClock), mSettings(HStr("Option")), mStates(nullptr, nullptr) {}

    void SetUp() override
    {
        ComTest::SetUp();
        ASSERT_TRUE(mQueues.Init(1));
        mCreator.mQueues = &mQueues;
        mStates.RegisterActionListener(dtl::bind_method<&SocialTest::OnAction>(this));
        // The module points the platform game service at its save folder;
        // switched off, "GCenter" is only what a test's own creator says.
        com::gcsvc::TGameSvcSettings off;
        off.mEnabled = false;
        com::gcsvc::CGameSvc::Shared().Configure(off);
    }
    void TearDown() override
    {
        // The module goes first, so it does not live through the change of the service's settings.
        mModule.reset();
        com::gcsvc::CGameSvc::Shared().Configure(com::gcsvc::TGameSvcSettings());
    }

    bool OnAction(const CGameStates::HStrNS& action)
    {
        TRaised raised;
        raised.mAction = Lower(action.c_str());
        // The machine's own actions on entering a state.
        if (raised.mAction == "start" || raised.mAction == "clock") return false;
        if (raised.mAction == "docomnotification") {
            // Copied at once, because the next notification overwrites the same settings.
            raised.mCategory = mSettings.GetString(HStr("Community_NotificationCategory"));
            raised.mType = mSettings.GetString(HStr("Community_NotificationType"));
            raised.mText = mSettings.GetString(HStr("Community_NotificationText"));
            raised.mDeveloper = mSettings.GetString(HStr("Community_NotificationTextDeveloper"));
        }
        mRaised.push_back(raised);
        return false;
    }

    gut::TCommunityModuleDeps Deps(const res::CUnmanagedRes& config)
    {
        gut::TCommunityModuleDeps deps;
        deps.mGameStates = &mStates;
        deps.mSettings = &mSettings;
        // Locks the caller's document by address, so the document must outlive the module, which
        // reads it again at each OnEnter.
        deps.mConfig = res::CResLock(&config);
        deps.mFolder = mFolder.c_str();
        deps.mQueues = mQueues;
        deps.mGameSvcSeed = mGameSvcSeed.c_str();
        return deps;
    }
    // A module over one "wyndell" community (or the entries given), entered.
    CCommunityModule& Enter(const std::vector<TEntry>& entries = {{"wyndell", "127.0.0.1", 7461}})
    {
        // Kept in a member because the module goes on referring to it after this returns.
        mConfig = ConfigDocument(entries);
        mModule = std::make_unique<CCommunityModule>(Deps(mConfig));
        mModule->OnEnter();
        return *mModule;
    }
    // Frames of 16 ms until the module is idle (bounded).
    void Run(int maxFrames = 2000)
    {
        // At most 2000 frames of 16 ms, which is 32 seconds of the test's clock. The loop then
        // ends even if the module is still busy, so a test that counts on completion has to check
        // it.
        for (int frame = 0; frame < maxFrames && mModule->IsBusy(); ++frame) Frame();
    }
    void Frame(unsigned ms = 16)
    {
        // The clock moves first, so the tasks run by the update see the new time.
        mClock.AdvanceMili(ms);
        mQueues.Update();
    }
    void Text(const char* key, const char* value) { mSettings.SetString(HStr(key), value); }
    // A login of "dev1" run to its end, the record of it dropped.
    void LogIn()
    {
        Text("Community_LoginName", "dev1");
        Text("Community_LoginPassword", "pw");
        mModule->OnDoComLogin();
        Run();
        // Guards the back() below. A failed ASSERT leaves just this helper; the calling test goes
        // on.
        ASSERT_FALSE(mRaised.empty());
        ASSERT_EQ(mRaised.back().mAction, "docomlogin_ok");
        mRaised.clear();
        // Drops the login's own steps, so mSent starts with what the test itself causes.
        if (mCreator.mLast) mCreator.mLast->mSent.clear();
    }
    std::vector<std::string> Actions() const
    {
        std::vector<std::string> out;
        for (const TRaised& r : mRaised) out.push_back(r.mAction);
        return out;
    }
    const TRaised* LastNotification() const
    {
        // Searches from the newest back. The pointer leads into mRaised, so another raised action
        // or a clear makes it stale.
        for (auto it = mRaised.rbegin(); it != mRaised.rend(); ++it)
            if (it->mAction == "docomnotification") return &*it;
        return nullptr;
    }

    vyn::time::CManualTimeSource mClock{1000000000ull, 1700000000};
    vyn::time::CScopedTimeSource mClockScope;
    TTempFolder mFolder;
    std::string mGameSvcSeed; // handed to the module as the platform game service's seed
    vynQueueManager mQueues;
    CScriptCreator mCreator;
    gui::CSettings mSettings;
    CGameStates mStates;
    res::CUnmanagedRes mConfig;
    std::unique_ptr<CCommunityModule> mModule;
    std::vector<TRaised> mRaised;
};

} // namespace qor::socialtest
