// The community module: life cycle, configuration and communities
// (gut/social/CCommunityModule.h).
#include "gut/social/CCommunityModule.h"

#include <cstdio>

#include "com/CQueryOffLine.h"
#include "com/CReportOffLine.h"
#include "com/IAchievementMgr.h"
#include "com/ILeaderboardMgr.h"
#include "com/gcenter/sqlite/GameSvc.h"
#include "gui/game/Settings.h"
#include "gut/app/services/GameStates.h"
#include "gut/social/CQueryExec_CallAllCommunities.h"
#include "gut/social/CommunityConfig.h"
#include "vyn/mem/memory.h"

namespace qor::gut {

namespace {

using HStr = CCommunityModule::HStr;

// Reset to the empty text when the module is made, in this order, with
// "Community_CurrentCommunity" set to 0 after the seventh.
const char* const kResetTexts[] = {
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

// The request types whose executor is the all-communities process.
const char* const kRequestTypes[] = {
    "Login",
    "logout",
    "Disconnect",
    "CreateAccount",
    "ChangeAccountInfo",
    "ReportAchivementProgress",
    "RequestAchievementProgress",
    "RequestLeaderboard",
    "ReportScore",
    "RequestFriends",
};

} // namespace

// Null texts in `deps` become empty ones, so the rest of the module needs no null checks for the
// folder or the seed. Communities are not built here but in OnEnter.
CCommunityModule::CCommunityModule(const TCommunityModuleDeps& deps)
    : mGameStates(deps.mGameStates), mSettings(deps.mSettings), mConfig(deps.mConfig),
      mGameSvcSeed(deps.mGameSvcSeed ? deps.mGameSvcSeed : ""), mQueues(deps.mQueues)
{
    const char* folder = deps.mFolder ? deps.mFolder : "";
    // snprintf returns the length the whole text needs, without the closing zero. In a buffer of
    // 256 a folder of 255 characters fits, while one of 256 returns 256 and is turned down below.
    const int length = std::snprintf(mFolder, sizeof(mFolder), "%s", folder);
    // A folder that does not fit is no folder: the stores then stay
    // uninitialised instead of writing beside a cut path.
    mFolderOk = length >= 0 && static_cast<unsigned>(length) < sizeof(mFolder);
    // Without settings there is nothing to reset; CreateCommunity later refuses to work for the
    // same reason.
    if (!mSettings) return;
    for (unsigned i = 0; i < sizeof(kResetTexts) / sizeof(kResetTexts[0]); ++i) {
        mSettings->SetString(HStr(kResetTexts[i]), "");
        // Counted from zero, index 6 is the seventh entry, "Community_LoginName".
        if (i == 6) mSettings->SetInt(HStr("Community_CurrentCommunity"), 0);
    }
}

CCommunityModule::~CCommunityModule()
{
    // Still entered: its triggers would call a module that is gone.
    if (mQueryMgr.IsOk() || !mTriggers.empty()) OnLeave();
    mCurrentQuery.End();
    mQueryMgr.End();
    // OnLeave has moved the systems into this list and removed the task that would have emptied
    // it, so the last ones are let go here.
    mSystemsToRelease.clear();
}

CCommunityModule::HStrNS CCommunityModule::GetName() const { return HStrNS("Community"); }

void CCommunityModule::AddTrigger(const HStr& name, const dtl::delegate<void()>& trigger)
{
    // Without game states the name is not recorded either, so mTriggers holds only names that
    // OnLeave really has to remove.
    if (!mGameStates) return;
    mGameStates->AddTrigger(name, trigger);
    (void)mTriggers.push_back(name);
}

// Builds everything OnLeave takes down: triggers, task queue, query manager and the list of
// communities. The communities get their stores here but no system yet; CreateCommunity makes that
// on demand.
void CCommunityModule::OnEnter()
{
    // Entered twice without leaving: start from the beginning, so triggers
    // and stores are not doubled.
    if (mQueryMgr.IsOk()) OnLeave();
    // Each trigger is bound to this object, so none may stay registered once the module is gone;
    // OnLeave removes them by the names AddTrigger recorded.
    AddTrigger(HStr("DoComDisconnect"), dtl::bind_method<&CCommunityModule::OnDoComDisconnect>(this));
    AddTrigger(HStr("DoComLogin"), dtl::bind_method<&CCommunityModule::OnDoComLogin>(this));
    AddTrigger(HStr("DoComLogout"), dtl::bind_method<&CCommunityModule::OnDoComLogout>(this));
    AddTrigger(HStr("DoComCreateAccount"), dtl::bind_method<&CCommunityModule::OnDoComCreateAccount>(this));
    AddTrigger(HStr("DoComChangeAccountInfo"), dtl::bind_method<&CCommunityModule::OnDoComChangeAccountInfo>(this));
    AddTrigger(HStr("DoComRequestFriends"), dtl::bind_method<&CCommunityModule::OnDoComRequestFriends>(this));
    AddTrigger(HStr("DoComRequestLeaderboard"), dtl::bind_method<&CCommunityModule::OnDoComRequestLeaderboard>(this));
    AddTrigger(HStr("DoComReportScore"), dtl::bind_method<&CCommunityModule::OnDoComReportScore>(this));
    AddTrigger(HStr("DoComRequestAchievementProgress"),
               dtl::bind_method<&CCommunityModule::OnDoComRequestAchievementProgress>(this));
    AddTrigger(HStr("DoComReportAchievementProgress"),
               dtl::bind_method<&CCommunityModule::OnDoComReportAchievementProgress>(this));
    AddTrigger(HStr("DoComCancel"), dtl::bind_method<&CCommunityModule::OnDoComCancel>(this));
    AddTrigger(HStr("DoComSwitchNotificationType"),
               dtl::bind_method<&CCommunityModule::OnDoComSwitchNotificationType>(this));
    AddTrigger(HStr("DoComSwitchNotificationCategory"),
               dtl::bind_method<&CCommunityModule::OnDoComSwitchNotificationCategory>(this));

    // The queue is optional. Without it UpdateTask is not scheduled, and the rest of the module is
    // still set up.
    if (mQueues.IsOk()) {
        const HStr name("CCommunityModule");
        mTaskQueue = mQueues.AddQueue(name, vynTaskQueue::eAsynchronous, vynQueueManager::eNormal);
        if (mTaskQueue.IsOk()) {
            mTask = mTaskQueue.AddTask(dtl::bind_method<&CCommunityModule::UpdateTask>(this), dtl::any_ptr(), name);
            // Polling has UpdateTask run again and again, which the periodic store writing and the
            // release of systems depend on.
            mTask.SetPolling(true);
        }
    }

    // Every request type below is registered with the address of this one context, so it is filled
    // in first and has to outlive the registrations. Index -1 stands for no community chosen.
    mContext.mModule = this;
    mContext.mAllCommunities = false;
    mContext.mCommunityIndex = -1;

    auto* manager = dtl::NewRefCounted<com::CQueryMgr>();
    mQueryMgr = comQueryMgr(manager);
    // The allocation can fail; then no request type is registered, but the communities are still
    // read.
    if (manager) {
        (void)manager->Init(mQueues);
        // All types share one creation method and one context; only the registered name differs.
        for (const char* type : kRequestTypes)
            (void)mQueryMgr.RegistryExec(dtl::bind_method<&CCommunityModule::CreateQueryExec_CallAllCommunities>(this),
                                         HStr(type), &mContext);
    }

    PlaceGameService();
    dtl::vector<TCommunityConfigEntry> entries;
    ReadCommunityConfig(mConfig, &entries);
    for (unsigned i = 0; i < entries.size(); ++i) {
        const TCommunityConfigEntry& entry = entries[i];
        // Skipped entries get no slot, so a community's index is its place in mCommunities and not
        // in the configuration. If the second of three entries is unavailable, the third becomes
        // community 1. The stores are therefore initialised with mConfigIndex, which does not
        // shift.
        if (entry.mType.IsEmpty() || !comSystem::IsAvailable(entry.mType)) continue;
        TCommunity community;
        community.mType = entry.mType;
        community.mServerIp = entry.mServerIp;
        community.mServerPort = entry.mServerPort;
        // The community holds both stores as raw pointers that the module owns. They are freed in
        // OnLeave, and either may be null if its allocation failed, hence the checks before each
        // use.
        community.mReportOffLine = vyn::mem::New<com::CReportOffLine>();
        community.mQueryOffLine = vyn::mem::New<com::CQueryOffLine>();
        // Without a usable folder the stores exist but are not initialised.
        if (mFolderOk) {
            if (community.mReportOffLine)
                (void)community.mReportOffLine->Init(entry.mType, entry.mConfigIndex, mFolder, mQueues);
            if (community.mQueryOffLine) (void)community.mQueryOffLine->Init(entry.mType, entry.mConfigIndex, mFolder);
        }
        // If the list cannot take the entry, no slot refers to the stores and OnLeave would not
        // find them, so they are freed here.
        if (!mCommunities.push_back(community)) {
            vyn::mem::Delete(community.mReportOffLine);
            vyn::mem::Delete(community.mQueryOffLine);
        }
    }
}

void CCommunityModule::PlaceGameService() const
{
    // The platform game service keeps its file in the save folder, which
    // only the module knows, and makes a new one from the seed of the data
    // the module was given: it is told both before the configuration asks
    // whether "GCenter" can run. Telling it again what it has would close
    // its open file for nothing.
    if (!mFolderOk || mFolder[0] == 0) return;
    // The service is shared and outlives the module, so its present settings are compared before
    // anything is changed.
    com::gcsvc::CGameSvc& service = com::gcsvc::CGameSvc::Shared();
    if (service.Settings().mFolder == mFolder && service.Settings().mSeedFile == mGameSvcSeed) return;
    // Starts from a copy of the current settings, so only the folder and the seed file change and
    // the other fields keep their values.
    com::gcsvc::TGameSvcSettings settings = service.Settings();
    settings.mFolder = mFolder;
    settings.mSeedFile = mGameSvcSeed;
    service.Configure(settings);
}

// Takes down what OnEnter built, beginning with the ways in: first the triggers, then the running
// request, then the communities, and last the task, the queue and the query manager. It copes with
// a partly built state, as each handle is checked first.
void CCommunityModule::OnLeave()
{
    if (mGameStates)
        for (unsigned i = 0; i < mTriggers.size(); ++i) mGameStates->RemoveTrigger(mTriggers[i]);
    mTriggers.clear();
    // The request in flight runs on communities that go now: it is stopped
    // and its answer is not awaited.
    if (mCurrentQuery.IsOk()) {
        // The delegate is dropped before the cancel, so a cancel that reports at once no longer
        // reaches this module.
        mCurrentQuery.ForgetDelegate();
        mCurrentQuery.Cancel(HStr("CANCELED_BY_USER"));
        mCurrentQuery.End();
    }
    // The shared context must not keep pointing at a community that is about to go.
    mContext.mCommunityIndex = -1;
    for (unsigned i = 0; i < mCommunities.size(); ++i) {
        // Has to come before the two deletes: it separates the system and the report store from
        // each other, so neither is left with the address of something freed. It removes no slot,
        // so the indices stay valid throughout the loop.
        ReleaseCommunity(static_cast<int>(i));
        vyn::mem::Delete(mCommunities[i].mReportOffLine);
        vyn::mem::Delete(mCommunities[i].mQueryOffLine);
        mCommunities[i].mReportOffLine = nullptr;
        mCommunities[i].mQueryOffLine = nullptr;
    }
    mCommunities.clear();
    // The task is removed while its queue still exists; only then does the queue itself go.
    if (mTask.IsOk()) (void)mTaskQueue.RemoveTask(mTask);
    if (mTaskQueue.IsOk()) (void)mQueues.RemoveQueue(mTaskQueue);
    // Empty handles make the IsOk checks fail next time, so leaving again does not remove the same
    // task or queue twice.
    mTask = vynTask();
    mTaskQueue = vynTaskQueue();
    // The manager's processes point into the list that just went.
    mQueryMgr.End();
}

vynTask::EState CCommunityModule::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    // ReleaseCommunity only parks systems in this list; the references are dropped here, on the
    // next polled run, and not inside the releasing call.
    mSystemsToRelease.clear();
    // Gives each query store the chance to write; WriteIfDue itself decides whether it is time.
    for (unsigned i = 0; i < mCommunities.size(); ++i)
        if (mCommunities[i].mQueryOffLine) mCommunities[i].mQueryOffLine->WriteIfDue();
    // Reports the task as still running, so it is called again.
    return vynTask::eRunning;
}

// Makes the system for an existing community slot and connects its handlers. It returns false,
// with the slot unchanged, if there are no settings, the index is invalid, the type is unknown or
// the creation fails.
bool CCommunityModule::CreateCommunity(int index, const HStr& serverIp, std::uint32_t serverPort)
{
    if (!mSettings || !IndexCommunityIsValid(index)) return false;
    TCommunity& community = mCommunities[index];
    // The parameter objects live at function level because `params` points to one of them until
    // Create is called; declared inside a branch, the chosen one would be gone by then.
    com::CSystemCreateParams_Halvern halvern;
    com::CSystemCreateParams_GCenter gcenter;
    com::CSystemCreateParams_Dummy dummy;
    com::CSystemCreateParams_wyndell wyndell;
    const com::ISystemCreateParams* params = nullptr;
    HStr typeId;
    if (community.mType == HStr("Halvern")) {
        params = &halvern;
        typeId = HStr("Halvern");
    } else if (community.mType == HStr("GCenter")) {
        params = &gcenter;
        typeId = HStr("GCenter");
    } else if (community.mType == HStr("Dummy")) {
        params = &dummy;
        typeId = HStr("Dummy");
    } else if (community.mType == HStr("wyndell")) {
        // Only this type uses the address and port arguments. Port 8080 is passed on as it is,
        // while 70000 lies above 65535 and becomes -1.
        wyndell.mServerIp = serverIp;
        // The configuration's port, or none (-1) for anything no port can be.
        wyndell.mServerPort = serverPort <= 65535u ? static_cast<int>(serverPort) : -1;
        params = &wyndell;
        typeId = HStr("wyndell");
    } else {
        return false;
    }
    // Created in a local handle first, so a failure leaves the community's own handle untouched.
    comSystem system;
    if (!comSystem::Create(&system, typeId, params, dtl::bind_method<&CCommunityModule::SystemResults>(this)))
        return false;
    community.mSystem = system;
    // The system and the report store are told about each other. ReleaseCommunity undoes both
    // directions.
    community.mSystem.SetReportOffLine(community.mReportOffLine);
    if (community.mReportOffLine) community.mReportOffLine->SetSystem(community.mSystem);
    // Session and friends are optional parts of a system, so each is checked before its handler is
    // added. Whatever is added here has to be removed in ReleaseCommunity with the same method.
    comSession session = community.mSystem.Session();
    if (session.IsOk()) (void)session.ResultHandler().Add(dtl::bind_method<&CCommunityModule::SessionResults>(this));
    comFriends friends = community.mSystem.Friends();
    if (friends.IsOk()) (void)friends.ResultHandler().Add(dtl::bind_method<&CCommunityModule::FriendsResults>(this));
    return true;
}

// Detaches the community's system from the module and parks it for UpdateTask. The slot and its
// stores remain, so CreateCommunity can fill it again.
void CCommunityModule::ReleaseCommunity(int index)
{
    if (!IndexCommunityIsValid(index)) return;
    TCommunity& community = mCommunities[index];
    if (community.mSystem.IsOk()) {
        // The handlers are removed with newly bound delegates, so this relies on two delegates for
        // the same method and object comparing equal.
        comSession session = community.mSystem.Session();
        if (session.IsOk())
            (void)session.ResultHandler().Remove(dtl::bind_method<&CCommunityModule::SessionResults>(this));
        comFriends friends = community.mSystem.Friends();
        if (friends.IsOk())
            (void)friends.ResultHandler().Remove(dtl::bind_method<&CCommunityModule::FriendsResults>(this));
        // The system's own result handler is this module: it must not call
        // a module that is gone while the system waits in the release list.
        (void)community.mSystem.ResultHandler().Remove(dtl::bind_method<&CCommunityModule::SystemResults>(this));
    }
    // The system outlives the store (OnLeave frees it first): it must not
    // keep the store's address while it waits in the release list.
    community.mSystem.SetReportOffLine(nullptr);
    (void)mSystemsToRelease.push_back(community.mSystem);
    // The other half of the separation: the store receives an empty system in place of the one
    // being released.
    if (community.mReportOffLine) community.mReportOffLine->SetSystem(comSystem());
    community.mSystem.End();
    // These results came from the released system and must not be shown for the next one.
    community.mLeaderboard = comLeaderboard();
    community.mAchievementProgress = comAchievementProgressList();
}

comUser CCommunityModule::GetMyUser(int index) const
{
    const TCommunity* community = GetCommunity(index);
    // The system must exist before its session is asked; a bad index or a community without a
    // system gives an empty user.
    if (!community || !community->mSystem.IsOk()) return comUser();
    return community->mSystem.Session().GetMyUser();
}

// Hands out the friends part's own list, not a copy, so the pointer should not be kept past the
// release of the community. Null means there is no such community or it has no system.
dtl::vector<comUser>* CCommunityModule::GetFriends(int index) const
{
    const TCommunity* community = GetCommunity(index);
    if (!community || !community->mSystem.IsOk()) return nullptr;
    return community->mSystem.Friends().GetFriends();
}

comAchievementMgr CCommunityModule::GetAchievementMgr(int index) const
{
    const TCommunity* community = GetCommunity(index);
    // An invalid index gives an empty manager handle, so callers check the handle and not the
    // index.
    return community ? community->mSystem.AchievementMgr() : comAchievementMgr();
}

comLeaderboardMgr CCommunityModule::GetLeaderboardMgr(int index) const
{
    const TCommunity* community = GetCommunity(index);
    return community ? community->mSystem.LeaderboardMgr() : comLeaderboardMgr();
}

int CCommunityModule::GetCommunityIndex(const comSystem& system) const
{
    // An empty system is refused first, because communities without a system hold empty handles
    // too and could otherwise match it.
    if (!system.IsOk()) return -1;
    for (unsigned i = 0; i < mCommunities.size(); ++i)
        if (mCommunities[i].mSystem == system) return static_cast<int>(i);
    return -1;
}

int CCommunityModule::GetCommunityIndex(const comSession& session) const
{
    // As with systems, an empty session is refused before the search, so that it cannot match a
    // community that has none.
    if (!session.IsOk()) return -1;
    for (unsigned i = 0; i < mCommunities.size(); ++i)
        if (mCommunities[i].mSystem.Session() == session) return static_cast<int>(i);
    return -1;
}

// The creation method OnEnter registers for all request types; `context` is the mContext given
// there. The new executor is handed to the caller, and null means the allocation failed.
com::IQueryExec* CCommunityModule::CreateQueryExec_CallAllCommunities(com::IQueryExecContext* context)
{
    auto* exec = vyn::mem::New<com::CQueryExec_CallAllCommunities>();
    if (!exec) return nullptr;
    (void)exec->Init(context);
    return exec;
}

} // namespace qor::gut
