// The community module's actions, answers and notifications
// (gut/social/CCommunityModule.h).
#include <string_view>
#include <utility>

#include "com/CQueryOffLine.h"
#include "com/CReportOffLine.h"
#include "com/ComParams.h"
#include "gui/game/Settings.h"
#include "gut/app/services/GameStates.h"
#include "gut/social/CCommunityModule.h"
#include "gut/social/CommunityConfig.h"
#include "sal/libc/stringOps.h"

namespace qor::gut {

namespace {

using HStr = CCommunityModule::HStr;

using TName = vyn::StaticHashString<vyn::CHStrMgrNS>;

// What an answer does besides its notification.
enum class EAnswer { ePlain, eDisconnect, eLogout, eLeaderboard, eAchievementProgress };

// How each request type is answered, in the order the answer tests them.
// The action raised on success is interned once, for the whole run.
struct TAnswerRow {
    // Views a string literal, so the text ends in a zero. QueryResults passes data() to a
    // comparison that takes no length and depends on this.
    std::string_view mType;
    TName mOk;
    // Stored as the notification type on failure, and later raised as an action of that name by
    // OnDoComSwitchNotificationType.
    const char* mErrorType;
    // Used as the notification text when a failed answer has no code. It is empty for Disconnect,
    // whose notification then has an empty text.
    const char* mDefaultCode;
    EAnswer mKind;
};

// Each mType must spell the type that the matching OnDoCom method passes to StartRequest,
// "ReportAchivementProgress" included: a type found in no row raises nothing. The lengths are 24,
// 5, 10, 6, 26, 14, 11, 18, 17 and 13. A new row repeating a length would still be found, at the
// cost of one more text comparison.
const TAnswerRow kAnswers[] = {
    {"ReportAchivementProgress", TName("DoComReportAchievementProgress_Ok"),
     "ComNotificationType_ReportAchievementProgress_Error", "REPORT_IMPOSIBLE_WRITE", EAnswer::ePlain},
    {"login", TName("DoComLogin_Ok"), "ComNotificationType_Login_Error", "CANT_DO_LOGIN", EAnswer::ePlain},
    {"Disconnect", TName("DoComDisconnect_Ok"), "ComNotificationType_Disconnect_Error", "", EAnswer::eDisconnect},
    {"logout", TName("DoComLogout_Ok"), "ComNotificationType_Logout_Error", "CANT_LOGOUT_SESSION_SERVER",
     EAnswer::eLogout},
    {"RequestAchievementProgress", TName("DoComRequestAchievementProgress_Ok"),
     "ComNotificationType_RequestAchievementProgress_Error", "CANT_READ_ACHIEVEMENT_CONFIG",
     EAnswer::eAchievementProgress},
    {"RequestFriends", TName("DoComRequestFriends_Ok"), "ComNotificationType_RequestFriends_Error",
     "CANT_READ_FRIEND_LIST", EAnswer::ePlain},
    {"ReportScore", TName("DoComReportScore_Ok"), "ComNotificationType_ReportScore_Error", "REPORT_IMPOSIBLE_WRITE",
     EAnswer::ePlain},
    {"RequestLeaderboard", TName("DoComRequestLeaderboard_Ok"), "ComNotificationType_RequestLeaderboard_Error",
     "CANT_READ_RANKING_LIST", EAnswer::eLeaderboard},
    {"ChangeAccountInfo", TName("DoComChangeAccountInfo_Ok"), "ComNotificationType_ChangeAccountInfo_Error",
     "CANT_CHANGE_USER", EAnswer::ePlain},
    {"CreateAccount", TName("DoComCreateAccount_Ok"), "ComNotificationType_CreateAccount_Error", "CANT_CREATE_USER",
     EAnswer::ePlain},
};

// Names read on every board asked for, interned once rather than each time.
TName sCurrentCommunity("Community_CurrentCommunity");
TName sRequestLeaderboard("RequestLeaderboard");
TName sLeaderboardCategory("Community_LeaderboardCategory");
TName sLeaderboardRange("Community_LeaderboardRange");
TName sLeaderboardTimeScope("Community_LeaderboardTimeScope");
TName sLeaderboardPlayerScope("Community_LeaderboardPlayerScope");

// Both category names also serve as actions: RaiseActionNotification stores one in the settings
// and OnDoComSwitchNotificationCategory raises the stored text.
const char* const kCategoryError = "ComNotificationCategory_Error";
const char* const kCategoryInfo = "ComNotificationCategory_Info";

} // namespace

HStr CCommunityModule::SettingText(const HStr& key) const
{
    return mSettings ? HStr(mSettings->GetString(key)) : HStr();
}

HStr CCommunityModule::SettingText(const char* key) const { return SettingText(HStr(key)); }

// The common path of the actions that send a request, one at a time. `buildParams` fills the
// parameters and returns false to refuse. Each refusal raises the invalid-process notification,
// while a request that starts is answered later through QueryResults.
template <class F> void CCommunityModule::StartRequest(const HStr& type, F&& buildParams)
{
    // Busy, every action alike (the achievement-progress read included), or
    // no settings to read the action from.
    if (mCurrentQuery.IsOk() || !mSettings) {
        (void)RaiseActionNotificationInvalidProcess();
        return;
    }
    res::CUnmanagedRes params;
    // Runs only once the module is known to be idle and to have settings. Builders can therefore
    // use mSettings untested, and a login tried while busy doesn't lose the password typed in.
    if (!buildParams(&params)) {
        (void)RaiseActionNotificationInvalidProcess();
        return;
    }
    // Set before the query is created, because CQueryExec_CallAllCommunities::Init takes its start
    // index from the context.
    mContext.mCommunityIndex = mSettings->GetInt(sCurrentCommunity);
    mCurrentQuery =
        mQueryMgr.CreateQuery(type, std::move(params), dtl::bind_method<&CCommunityModule::QueryResults>(this));
    if (!mCurrentQuery.IsOk()) {
        // Back to the idle value, the same one QueryResults leaves after an answer.
        mContext.mCommunityIndex = -1;
        (void)RaiseActionNotificationInvalidProcess();
        return;
    }
    // The request goes out now rather than in the manager's next pass, a
    // frame earlier; its answer and notifications still come from a pass.
    if (com::CQueryMgr* manager = mQueryMgr.Get()) manager->AdvanceNow(mCurrentQuery);
}

void CCommunityModule::OnDoComLogin()
{
    StartRequest(HStr("login"), [this](res::CUnmanagedRes* params) {
        // Must read the password before the line below blanks it in the settings.
        com::CreateLoginParams(params, SettingText("Community_LoginName"), SettingText("Community_LoginPassword"));
        // The password lives on in the request and the community only.
        mSettings->SetString(HStr("Community_LoginPassword"), "");
        return true;
    });
}

void CCommunityModule::OnDoComLogout()
{
    // There is nothing to send: the parameters stay empty, and true tells StartRequest to go on.
    // The stored credentials are left alone until the answer arrives.
    StartRequest(HStr("logout"), [](res::CUnmanagedRes*) { return true; });
}

void CCommunityModule::OnDoComDisconnect()
{
    StartRequest(HStr("Disconnect"), [](res::CUnmanagedRes*) { return true; });
}

void CCommunityModule::OnDoComCreateAccount()
{
    StartRequest(HStr("CreateAccount"), [this](res::CUnmanagedRes* params) {
        com::CreateAccountParams(params, SettingText("Community_CreateAccount_Login"),
                                 SettingText("Community_CreateAccount_Nick"),
                                 SettingText("Community_CreateAccount_Password"));
        // Blanked after being copied into the parameters, so the password doesn't stay in the
        // settings.
        mSettings->SetString(HStr("Community_CreateAccount_Password"), "");
        return true;
    });
}

void CCommunityModule::OnDoComChangeAccountInfo()
{
    StartRequest(HStr("ChangeAccountInfo"), [this](res::CUnmanagedRes* params) {
        com::ChangeAccountInfoParams(params, SettingText("Community_ChangeAccountInfo_Login"),
                                     SettingText("Community_ChangeAccountInfo_Nick"),
                                     SettingText("Community_ChangeAccountInfo_Password"));
        // As for a new account, cleared only once the parameters hold it.
        mSettings->SetString(HStr("Community_ChangeAccountInfo_Password"), "");
        return true;
    });
}

void CCommunityModule::OnDoComRequestFriends()
{
    StartRequest(HStr("RequestFriends"), [](res::CUnmanagedRes*) { return true; });
}

void CCommunityModule::OnDoComRequestLeaderboard()
{
    StartRequest(sRequestLeaderboard, [this](res::CUnmanagedRes* params) {
        com::CreateRequestLeaderboardParams(params, HStr(), SettingText(sLeaderboardCategory),
                                            SettingText(sLeaderboardRange), SettingText(sLeaderboardTimeScope),
                                            SettingText(sLeaderboardPlayerScope));
        return true;
    });
}

void CCommunityModule::OnDoComReportScore()
{
    StartRequest(HStr("ReportScore"), [this](res::CUnmanagedRes* params) {
        HStr category;
        dtl::vector<long long> values;
        // Values that don't parse stop the action before any query exists, and the player gets the
        // invalid-process notification.
        if (!GetReportScoreParams(&category, &values)) return false;
        com::CreateReportScoreParams(params, HStr(), category, &values);
        return true;
    });
}

void CCommunityModule::OnDoComRequestAchievementProgress()
{
    StartRequest(HStr("RequestAchievementProgress"), [](res::CUnmanagedRes*) { return true; });
}

void CCommunityModule::OnDoComReportAchievementProgress()
{
    // The type is spelled as in kAnswers and must stay the same in both places, or the answer
    // would find no row.
    StartRequest(HStr("ReportAchivementProgress"), [this](res::CUnmanagedRes* params) {
        com::CreateReportAchivementProgressParams(
            params, HStr(), SettingText("Community_ReportAchievementProgress_Achievement"),
            mSettings->GetTReal(HStr("Community_ReportAchievementProgress_Value")));
        return true;
    });
}

void CCommunityModule::OnDoComCancel()
{
    // Asks for the cancel but keeps mCurrentQuery, so the module stays busy until the answer comes
    // through QueryResults like any other.
    if (mCurrentQuery.IsOk()) mCurrentQuery.Cancel(HStr("CANCELED_BY_USER"));
}

// Second stage of a notification: after "DoComNotification", this raises the stored category
// itself as an action. If that returns false, a fixed action reports that the category isn't
// handled.
void CCommunityModule::OnDoComSwitchNotificationCategory()
{
    if (!RaiseAction(SettingText("Community_NotificationCategory"), comQuery()))
        (void)RaiseAction(HStr("ComNotificationCategoryNotImplemented"), comQuery());
}

void CCommunityModule::OnDoComSwitchNotificationType()
{
    // Same fallback for the type. Without game states both calls return false and nothing happens.
    if (!RaiseAction(SettingText("Community_NotificationType"), comQuery()))
        (void)RaiseAction(HStr("ComNotificationTypeNotImplemented"), comQuery());
}

// Either store may be missing, so each is tested on its own.
void CCommunityModule::LogoutStores(TCommunity& community)
{
    if (community.mReportOffLine) community.mReportOffLine->Logout();
    if (community.mQueryOffLine) community.mQueryOffLine->Logout();
}

void CCommunityModule::QueryResults(const comQuery& query)
{
    // Only the request in flight is answered: anything else (a request the
    // module already gave up) leaves the module as it is.
    if (!query.IsOk() || !(query == mCurrentQuery)) return;
    // Copied before the reset below, as the rest of the answer still needs to know which community
    // it belongs to.
    const int index = mContext.mCommunityIndex;
    // Idle before anything is raised, so that a listener may start the
    // next action from inside this answer.
    mContext.mCommunityIndex = -1;
    mCurrentQuery.End();

    const HStr type = query.Type();
    // A request without a result keeps this false and an empty code, so it is reported as a
    // failure with the row's default code.
    bool ok = false;
    HStr code;
    HStr developerText;
    if (const res::CRes* result = query.Result())
        com::LoadGenericResponse(res::CResLock(result), &ok, &code, &developerText);
    // May be null. The changes to the community are then skipped, but the action or error is still
    // raised.
    TCommunity* community = GetCommunity(index);

    // Names compare without letter case, as their texts do here: the rows
    // are told apart without interning each row's name, by their length
    // first (no two rows share one), so that one text compare finds the row.
    const char* const typeText = type.c_str();
    const unsigned typeLength = type.GetLength();
    for (const TAnswerRow& row : kAnswers) {
        if (row.mType.size() != typeLength || sal::StrCaseCompare(typeText, row.mType.data()) != 0) continue;
        // Done whether or not the disconnect succeeded.
        if (row.mKind == EAnswer::eDisconnect && community) LogoutStores(*community);
        // The credentials are forgotten even when the logout failed. A later request that needs a
        // login name then stops with NEED_LOGIN_NAME instead of logging the player in again.
        if (row.mKind == EAnswer::eLogout && community) {
            community->mLoginName = HStr();
            community->mPassword = HStr();
            LogoutStores(*community);
        }
        // Only a successful answer replaces the board, so after an error the previous one stays
        // readable. It is filled before the action below is raised, so listeners find the new
        // board in place.
        if (ok && community && row.mKind == EAnswer::eLeaderboard) {
            auto* board = dtl::NewRefCounted<com::CLeaderboard>();
            if (board) {
                community->mLeaderboard = comLeaderboard(board);
                (void)board->Init(query, community->mSystem);
            }
        }
        // The same rule as for the board: replaced on success only, and ready before listeners are
        // told.
        if (ok && community && row.mKind == EAnswer::eAchievementProgress) {
            auto* list = dtl::NewRefCounted<com::CAchievementProgressList>();
            if (list) {
                community->mAchievementProgress = comAchievementProgressList(list);
                (void)list->Init(query, community->mSystem);
            }
        }
        // Raised last, when the community is up to date. Success raises the row's own action
        // directly, while an error goes through the settings and "DoComNotification".
        if (ok)
            (void)RaiseAction(row.mOk, query);
        else
            (void)RaiseActionNotification(HStr(kCategoryError), HStr(row.mErrorType),
                                          code.IsEmpty() ? HStr(row.mDefaultCode) : code, developerText);
        // One row answers a request. A type that matches none falls out of the loop and raises
        // nothing, though the module is already idle again.
        return;
    }
}

// `category` is filled even when the values turn out to be unusable, so callers must go by the
// returned flag.
bool CCommunityModule::GetReportScoreParams(HStr* category, dtl::vector<long long>* values) const
{
    if (category) *category = SettingText("Community_ReportScore_Category");
    // Without settings an empty text is parsed, leaving the verdict to ParseScoreValues.
    const char* text = mSettings ? mSettings->GetString(HStr("Community_ReportScore_Values")) : "";
    return ParseScoreValues(text, values);
}

bool CCommunityModule::RaiseAction(const HStr& action, const comQuery&)
{
    // False both when there are no game states and when they refuse the action; the switch methods
    // use this to choose their fallback.
    return mGameStates && mGameStates->RaiseAction(action);
}

bool CCommunityModule::RaiseActionNotification(const HStr& category, const HStr& type, const HStr& text,
                                               const HStr& developerText)
{
    // Written before the action is raised, because its listeners read the category, type and texts
    // from the settings. Without settings the action is still raised.
    if (mSettings) {
        mSettings->SetString(HStr("Community_NotificationCategory"), category.c_str());
        mSettings->SetString(HStr("Community_NotificationType"), type.c_str());
        mSettings->SetString(HStr("Community_NotificationText"), text.c_str());
        mSettings->SetString(HStr("Community_NotificationTextDeveloper"), developerText.c_str());
    }
    return mGameStates && mGameStates->RaiseAction(HStr("DoComNotification"));
}

bool CCommunityModule::RaiseActionNotificationInvalidProcess()
{
    return RaiseActionNotification(HStr(kCategoryError), HStr("ComNotificationType_Invalid_Process"),
                                   HStr("INVALID_PROCESS"), HStr());
}

void CCommunityModule::SystemResults(comSystem&, comSystem::EResult result, const HStr& code)
{
    // Other results of the system raise no notification.
    if (result != comSystem::eConnectionLost) return;
    (void)RaiseActionNotification(HStr(kCategoryInfo), HStr("ComNotificationType_ConexionError"), code, HStr());
}

void CCommunityModule::SessionResults(comSession& session, comSession::EResult result, const HStr& code)
{
    if (result != comSession::eLogoutByHost) return;
    // Unlike a logout the player asked for, this keeps the login name and password, so the next
    // request that needs a login can open a new session.
    if (TCommunity* community = GetCommunity(GetCommunityIndex(session))) LogoutStores(*community);
    (void)RaiseActionNotification(HStr(kCategoryInfo), HStr("ComNotificationType_LogoutByHost"), code, HStr());
}

} // namespace qor::gut
