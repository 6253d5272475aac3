#pragma once
// The community module: the game module through which screens, the outbox
// and the game states reach the online communities named by the
// application configuration's "Community" array. Each community keeps its
// system (made on demand by the first request that needs it), its
// offline-report store and its answer cache. Every action runs as one
// request on the module's own query manager, through the all-communities
// process (gut/social/CQueryExec_CallAllCommunities.h), on the community
// whose index the setting "Community_CurrentCommunity" names; at most one
// request is in flight.
//
// The protocol with callers: write the action's "Community_*" settings,
// call the entry point (or raise its trigger, the entry point's name
// without "On"), then wait for the trigger's name with "_Ok" on the
// game-state machine, or for "DoComNotification" with the notification's
// category, type and texts in the settings.
//
//   qor::gut::TCommunityModuleDeps deps{states, settings, app.GetConfig(), folder, queues, seed};
//   int id = manager.AddGameModule(qor::vyn::mem::New<qor::gut::CCommunityModule>(deps));
//   manager.EnableModule(id);
//
// Passwords: the module resets the password settings when it is made, and
// an action that reads one empties it in the same call, so no save of the
// game data after the action holds it; the community keeps its copy in
// memory for its own re-logins. Nothing here writes a log.
//
// Main thread only.
#include <cstdint>
#include <string>

#include "com/CAchievementProgressList.h"
#include "com/CLeaderboard.h"
#include "com/ComSystem.h"
#include "com/query/QueryMgr.h"
#include "com/wyndell/SystemCreateParams_wyndell.h"
#include "dtl/vector.h"
#include "gut/app/GameModule.h"
#include "res/CResLock.h"
#include "vyn/time/CQueueManager.h"

namespace qor {
class CGameStates;
namespace gui {
class CSettings;
} // namespace gui
namespace com {
class CReportOffLine;
class CQueryOffLine;
class IQueryExec;
} // namespace com
namespace gut {
class CCommunityModule;
} // namespace gut
} // namespace qor

namespace qor::com {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// What the module hands the all-communities process.
class CQueryExecContext_CommunityModule : public IQueryExecContext {
public:
    gut::CCommunityModule* mModule = nullptr;
    bool mAllCommunities = false;      // false: every request runs on one community
    std::int32_t mCommunityIndex = -1; // the community of the request in flight; -1 when idle
};

// Creation parameters of the community systems, one class per type.
class CSystemCreateParams_GCenter : public ISystemCreateParams {
public:
    HStr SystemName() const override { return mSystemName; }
    HStr mSystemName{"GCenter"};
};

// No creator of this type exists; its text fields stay empty.
class CSystemCreateParams_Halvern : public ISystemCreateParams {
public:
    HStr SystemName() const override { return mSystemName; }
    HStr mText0, mText1, mText2;
    std::uint32_t mNumber = 0;
    HStr mText3, mText4;
    HStr mSystemName{"Halvern"};
};

class CSystemCreateParams_Dummy : public ISystemCreateParams {
public:
    HStr SystemName() const override { return mSystemName; }
    HStr mSystemName{"Dummy"};
};

} // namespace qor::com

namespace qor::gut {

// What the module uses, handed to it when it is made. Every pointer may be
// null: without settings the module resets nothing and creates no system;
// without the game-state machine no trigger is added and no action raised.
struct TCommunityModuleDeps {
    CGameStates* mGameStates = nullptr;
    gui::CSettings* mSettings = nullptr;
    // The application configuration's root dictionary.
    res::CResLock mConfig;
    // The writable folder of the offline stores' files (copied).
    const char* mFolder = "";
    // Runs the module's task, its query manager and its stores' managers.
    vynQueueManager mQueues;
    // The platform game service's seed document, a file of the data folder
    // (copied): a service file the module's folder does not hold yet is
    // made from it. Empty: a new file holds the local player only.
    const char* mGameSvcSeed = "";
};

class CCommunityModule : public CGameModule<CCommunityModule> {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    // One configured community. Copies share handles and names and the two
    // store pointers; only OnLeave frees the stores.
    struct TCommunity {
        HStr mType;
        HStr mServerIp;
        std::int32_t mServerPort = -1;
        comSystem mSystem;
        com::CReportOffLine* mReportOffLine = nullptr;
        com::CQueryOffLine* mQueryOffLine = nullptr;
        comLeaderboard mLeaderboard;
        comAchievementProgressList mAchievementProgress;
        HStr mLoginName; // of the last "login" or "CreateAccount" run here
        HStr mPassword;  // of that request; in memory only
        bool mConfigParamsRead = false;
        bool mAchievementsRead = false;
    };

    // Resets the community settings (the achievement-progress pair stays).
    explicit CCommunityModule(const TCommunityModuleDeps& deps);
    ~CCommunityModule() override;
    CCommunityModule(const CCommunityModule&) = delete;
    CCommunityModule& operator=(const CCommunityModule&) = delete;

    // ---- Game module ----------------------------------------------------------
    // Adds the 13 triggers, the task, the query manager with its executor
    // registrations, and the communities of the configuration whose type
    // has an available creator. No system is made here. The platform game
    // service's stand-in is pointed at the save folder first, so "GCenter"
    // is available when its file opens there.
    void OnEnter() override;
    // Removes the triggers, releases every system, frees the stores, empties
    // the list and removes the task. A request in flight is cancelled and
    // forgotten: its answer raises nothing.
    void OnLeave() override;
    void Update(const TStepRecord&) override {}
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return false; }
    // "Community".
    HStrNS GetName() const override;

    // ---- Communities ------------------------------------------------------------
    // Makes the system of community `index` by its type ("Halvern", "GCenter",
    // "Dummy", "wyndell"; a Wyndell system gets the address and port) and
    // wires its report store and result handlers. False, nothing changed,
    // without settings, for an index outside the list, an unknown type or a
    // failing creator.
    bool CreateCommunity(int index, const HStr& serverIp, std::uint32_t serverPort);
    // Unwires and drops the system of community `index` (kept alive until
    // the module's task runs next), its leaderboard and its progress.
    void ReleaseCommunity(int index);
    // Empty, null or -1 for an index outside the list or a system not live.
    comUser GetMyUser(int index) const;
    dtl::vector<comUser>* GetFriends(int index) const;
    comAchievementMgr GetAchievementMgr(int index) const;
    comLeaderboardMgr GetLeaderboardMgr(int index) const;
    int GetCommunityIndex(const comSystem& system) const;
    int GetCommunityIndex(const comSession& session) const;
    bool IndexCommunityIsValid(int index) const { return index >= 0 && index < int(mCommunities.size()); }
    static bool IsAvailableType(const HStr& type) { return comSystem::IsAvailable(type); }
    unsigned GetCommunityCount() const { return mCommunities.size(); }
    // Null outside the list; valid until the list changes (OnEnter, OnLeave).
    TCommunity* GetCommunity(int index) { return IndexCommunityIsValid(index) ? &mCommunities[index] : nullptr; }
    const TCommunity* GetCommunity(int index) const
    {
        return IndexCommunityIsValid(index) ? &mCommunities[index] : nullptr;
    }
    // The factory of every module request type: a new all-communities
    // process, initialised with the context.
    com::IQueryExec* CreateQueryExec_CallAllCommunities(com::IQueryExecContext* context);
    // Adds a trigger to the game-state machine and lists it for OnLeave.
    void AddTrigger(const HStr& name, const dtl::delegate<void()>& trigger);

    // ---- Actions (each also the handler of its trigger) ----------------------------
    void OnDoComLogin();
    void OnDoComLogout();
    void OnDoComDisconnect();
    void OnDoComCreateAccount();
    void OnDoComChangeAccountInfo();
    void OnDoComRequestFriends();
    void OnDoComRequestLeaderboard();
    void OnDoComReportScore();
    void OnDoComRequestAchievementProgress();
    void OnDoComReportAchievementProgress();
    // Cancels the request in flight with "CANCELED_BY_USER"; its answer
    // still comes (a failure) and makes the module idle.
    void OnDoComCancel();
    // Raise the action named by "Community_NotificationCategory" / "_Type";
    // when no state takes it, "ComNotificationCategoryNotImplemented" /
    // "ComNotificationTypeNotImplemented".
    void OnDoComSwitchNotificationCategory();
    void OnDoComSwitchNotificationType();

    // ---- Answers and events ------------------------------------------------------
    // The delegate of every module request. Only the request in flight is
    // answered; any other answer changes nothing.
    void QueryResults(const comQuery& query);
    // The score category and values of the settings; false when a value
    // piece is too long (nothing sent).
    [[nodiscard]] bool GetReportScoreParams(HStr* category, dtl::vector<long long>* values) const;
    bool RaiseAction(const HStr& action, const comQuery& query);
    // Writes the four notification settings, then raises "DoComNotification".
    bool RaiseActionNotification(const HStr& category, const HStr& type, const HStr& text, const HStr& developerText);
    bool RaiseActionNotificationInvalidProcess();
    void SystemResults(comSystem& system, comSystem::EResult result, const HStr& code);
    void SessionResults(comSession& session, comSession::EResult result, const HStr& code);
    void FriendsResults(comFriends&, comUser&, comFriends::EResult, const HStr&) {}

    // ---- State, for callers and tests ---------------------------------------------
    bool IsBusy() const { return mCurrentQuery.IsOk(); }
    const comQuery& GetCurrentQuery() const { return mCurrentQuery; }
    const com::CQueryExecContext_CommunityModule& GetContext() const { return mContext; }
    const comQueryMgr& GetQueryMgr() const { return mQueryMgr; }
    unsigned GetTriggerCount() const { return mTriggers.size(); }
    unsigned GetSystemsToReleaseCount() const { return mSystemsToRelease.size(); }

private:
    // One request action: busy check, parameters, index, request.
    template <class F> void StartRequest(const HStr& type, F&& buildParams);
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);
    void LogoutStores(TCommunity& community);
    // Names the save folder and the seed to the platform game service's
    // stand-in.
    void PlaceGameService() const;
    HStr SettingText(const HStr& key) const;
    HStr SettingText(const char* key) const;

    dtl::vector<comSystem> mSystemsToRelease;
    dtl::vector<TCommunity> mCommunities;
    dtl::vector<HStr> mTriggers;
    CGameStates* mGameStates = nullptr;
    gui::CSettings* mSettings = nullptr;
    res::CResLock mConfig;
    char mFolder[1024] = {};
    bool mFolderOk = false;
    std::string mGameSvcSeed;
    vynQueueManager mQueues;
    comQueryMgr mQueryMgr;
    com::CQueryExecContext_CommunityModule mContext;
    vynTaskQueue mTaskQueue;
    vynTask mTask;
    comQuery mCurrentQuery;
};

} // namespace qor::gut
