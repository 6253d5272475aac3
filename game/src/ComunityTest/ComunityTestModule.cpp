#include "ComunityTest/ComunityTestModule.h"

#include <strings.h>

#include <cstdio>

#include "com/CAchievementProgressList.h"
#include "com/CLeaderboard.h"
#include "com/IAchievementMgr.h"
#include "gui/game/Settings.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/NetworkStatusService.h"
#include "gut/social/CCommunityModule.h"
#include "sal/platform/DeviceQueries.h"
#include "vyn/mem/memory.h"

namespace qor::qortest {

namespace {

using HStrNS = CComunityTestModule::HStrNS;
using Outbox = CStuffToBeSentManager;

bool Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The first `count` characters of a nick (all of it for 0).
HStrNS Cut(const HStrNS& nick, std::size_t count)
{
    const char* text = nick.c_str();
    std::size_t length = 0;
    while (text[length] && (count == 0 || length < count)) ++length;
    if (text[length] == 0) return nick;
    char cut[64];
    std::snprintf(cut, sizeof cut, "%.*s", static_cast<int>(length), text);
    return HStrNS(cut);
}

HStrNS Number(long long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%lld", value);
    return HStrNS(text);
}

std::vector<HStrNS> Row(std::uint32_t rank, const HStrNS& nick, std::int64_t score)
{
    return {Number(rank), nick, Number(score)};
}

// Which notification moves which screen on; tried in order.
struct TNotificationRow {
    const char* mState;
    const char* mType; // null: any type
    const char* mAction;
};
constexpr const char* kLeaderboardError = "ComNotificationType_RequestLeaderboard_Error";
constexpr TNotificationRow kNotificationMap[] = {
    {"First_Login_GCenter", "ComNotificationType_Login_Error", "GO_First_Login_Wyndell"},
    {"First_Login_Wyndell", "ComNotificationType_Login_Error", nullptr}, // by the text, below
    {"CreateAccount_Wyndell_Creating", "ComNotificationType_CreateAccount_Error", "CREATE_ACCOUNT_ERROR"},
    {"SendAllPendingAchievementsInFailedMode_Writing", "ComNotificationType_ReportAchievementProgress_Error",
     "REPORT_ERROR_BUT_CONTINUE_NEXT"},
    {"SendAllPendingAchievements_Writing", "ComNotificationType_ReportAchievementProgress_Error",
     "REPORT_ERROR_BUT_CONTINUE_NEXT"},
    {"Process_ReportScore", "ComNotificationType_ReportScore_Error", "REPORT_ERROR_CONTINUE"},
    {"CommunityFriendCheck_GCenter", "ComNotificationType_RequestFriends_Error", "REQUEST_ERROR"},
    {"ChallengeRankings_WyndellDone", kLeaderboardError, "REQUEST_ERROR"},
    {"ChallengeTimeRankings_WyndellDone", kLeaderboardError, "REQUEST_ERROR"},
    {"ChallengeEnduranceRankings_WyndellDone", kLeaderboardError, "REQUEST_ERROR"},
    {"ChallengeStatsRankings_WyndellDone", kLeaderboardError, "REQUEST_ERROR"},
    {"ChallengeStatsTimeRankings_WyndellDone", kLeaderboardError, "REQUEST_ERROR"},
    {"ChallengeStatsEnduranceRankings_WyndellDone", kLeaderboardError, "REQUEST_ERROR"},
    {"Process_RequestArchievementProgress", "ComNotificationType_RequestAchievementProgress_Error", "REQUEST_ERROR"},
    {"ChallengeRankings_GCenterDone", kLeaderboardError, "REQUEST_ERROR"},
    {"EnduranceRankings_GCenterDone", kLeaderboardError, "REQUEST_ERROR"},
    {"FinishChallengeRankings_GCenterDone", kLeaderboardError, "REQUEST_ERROR"},
    {"FinishEnduranceRankings_GCenterDone", kLeaderboardError, "REQUEST_ERROR"},
    {"SendCommunityData", nullptr, "REPORT_ERROR_CONTINUE"},
    {"SendCommunityData_Writing", nullptr, "REPORT_ERROR_CONTINUE"},
    {"SendCommunityData_Scores", nullptr, "REPORT_ERROR_CONTINUE"},
};

} // namespace

CComunityTestModule::CComunityTestModule(const TComunityTestDeps& deps) : mDeps(deps)
{
    mTableColumnCount = 1;
    mTableChanged = 1;
}

CComunityTestModule::~CComunityTestModule()
{
    if (mEntered) OnLeave();
}

IGameModule::HStrNS CComunityTestModule::GetName() const { return IGameModule::HStrNS("ComunityTestModule"); }

gui::IGameDataProvider::HStrNS CComunityTestModule::GetId() const
{
    return gui::IGameDataProvider::HStrNS("Community");
}

void CComunityTestModule::AddTrigger(const HStrNS& name, const dtl::delegate<void()>& trigger)
{
    if (!mDeps.mGameStates) return;
    mDeps.mGameStates->AddTrigger(name, trigger);
    (void)mTriggers.push_back(name);
}

void CComunityTestModule::RaiseAction(const HStrNS& action)
{
    if (mDeps.mGameStates) (void)mDeps.mGameStates->RaiseAction(action);
}

void CComunityTestModule::OnEnter()
{
    if (!mCommunity && mDeps.mModules) {
        // The community module empties the community settings when it is
        // made; the account nick is the player's field, not a parameter of
        // a request, and keeps what the player left there.
        const HStrNS nick = GetText("Community_CreateAccount_Nick");
        gut::TCommunityModuleDeps deps{mDeps.mGameStates, mDeps.mSettings, mDeps.mConfig,
                                       mDeps.mFolder,     mDeps.mQueues,   mDeps.mGameSvcSeed.c_str()};
        auto* community = vyn::mem::New<gut::CCommunityModule>(deps);
        const int id = community ? mDeps.mModules->AddGameModule(community) : CGameModuleManager::kInvalidId;
        if (id != CGameModuleManager::kInvalidId) {
            mDeps.mModules->EnableModule(id);
            mCommunity = community;
        }
        SetText("Community_CreateAccount_Nick", nick.c_str());
    }
    using D = dtl::delegate<void()>;
    using M = CComunityTestModule;
    AddTrigger(HStrNS("DoVrelStartCommnity"), D::from_method<&M::OnDoVrelStartCommnity>(this));
    AddTrigger(HStrNS("DoIsAvailable_GCenter"), D::from_method<&M::OnDoIsAvailable_GCenter>(this));
    AddTrigger(HStrNS("DoIsAvailable_Wyndell"), D::from_method<&M::OnDoIsAvailable_Wyndell>(this));
    AddTrigger(HStrNS("DoVrelLoginConfig_GCenter"), D::from_method<&M::OnDoVrelLoginConfig_GCenter>(this));
    AddTrigger(HStrNS("DoVrelLoginConfig_Wyndell"), D::from_method<&M::OnDoVrelLoginConfig_Wyndell>(this));
    AddTrigger(HStrNS("DoVrelCreateAccountConfig_Wyndell"),
               D::from_method<&M::OnDoVrelCreateAccountConfig_Wyndell>(this));
    AddTrigger(HStrNS("DoVrelRequestArchievementProgressConfig"),
               D::from_method<&M::OnDoVrelRequestArchievementProgressConfig>(this));
    AddTrigger(HStrNS("DoVrelRequestFriendsConfig_GCenter"),
               D::from_method<&M::OnDoVrelRequestFriendsConfig_GCenter>(this));
    AddTrigger(HStrNS("DoVrelRequestLeaderboardConfig_Wyndell"),
               D::from_method<&M::OnDoVrelRequestLeaderboardConfig_Wyndell>(this));
    AddTrigger(HStrNS("DoComLeaderBoards_Wyndell"), D::from_method<&M::OnDoComLeaderBoards_Wyndell>(this));
    AddTrigger(HStrNS("DoVrelRequestLeaderboardConfig_GCenter"),
               D::from_method<&M::OnDoVrelRequestLeaderboardConfig_GCenter>(this));
    AddTrigger(HStrNS("DoComLeaderBoards_GCenter"), D::from_method<&M::OnDoComLeaderBoards_GCenter>(this));
    AddTrigger(HStrNS("VrelCommunityNotification"), D::from_method<&M::OnVrelCommunityNotification>(this));
    gui::CTableView::RegisterProvider(HStrNS(kTableProvider), this);
    mTableRowCount = 0;
    mTableColumnCount = 1;
    mChallengeType = Outbox::kChallenge;
    mChallengeNumber = 0;
    mDifficulty = 0;
    mPlayerRankCache = ~0u;
    if (mDeps.mApp && !mDeps.mApp->GetService<CNetworkStatusService>())
        mDeps.mApp->RegisterService(
            vyn::mem::New<CNetworkStatusService>(mDeps.mApp->GetGuiSystem(), &mDeps.mApp->GetScheduler()));
    mWyndellTable = false;
    mEntered = true;
}

void CComunityTestModule::OnLeave()
{
    // Only this provider: the registry is shared with the other tables.
    if (gui::CTableView::FindProvider(HStrNS(kTableProvider)) == this)
        (void)gui::CTableView::UnregisterProvider(HStrNS(kTableProvider));
    if (mDeps.mGameStates)
        for (const HStrNS& name : mTriggers) mDeps.mGameStates->RemoveTrigger(name);
    mTriggers.clear();
    mTableRows.clear();
    mEntered = false;
}

bool CComunityTestModule::OnKeyboardEvent(const vyn::input::TKeyboardEvent& event)
{
    return mDeps.mGameStates && CGameStates::DefaultKeyboardEvent(*mDeps.mGameStates, event);
}

// ---- Settings -----------------------------------------------------------------------------------

void CComunityTestModule::SetText(const char* key, const char* text)
{
    if (mDeps.mSettings) mDeps.mSettings->SetString(HStrNS(key), text);
}

HStrNS CComunityTestModule::GetText(const char* key) const
{
    return mDeps.mSettings ? HStrNS(mDeps.mSettings->GetString(HStrNS(key))) : HStrNS();
}

void CComunityTestModule::WriteIndex(int index)
{
    if (mDeps.mSettings) mDeps.mSettings->SetInt(HStrNS("Community_CurrentCommunity"), index);
}

// ---- Configuration steps ----------------------------------------------------------------------------

void CComunityTestModule::OnDoVrelStartCommnity()
{
    mGameCenterIndex = -1;
    mWyndellIndex = -1;
    const std::uint32_t count = GetCommunityCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const HStrNS type = GetCommunityType(i);
        if (Same(type.c_str(), "wyndell")) mWyndellIndex = static_cast<int>(i);
        if (Same(type.c_str(), "GCenter")) mGameCenterIndex = static_cast<int>(i);
    }
    RaiseAction(HStrNS("DoVrelStartCommnity_Done"));
}

void CComunityTestModule::OnDoIsAvailable_GCenter()
{
    RaiseAction(HStrNS(mGameCenterIndex == -1 ? "DoIsAvailable_GCenter_No" : "DoIsAvailable_GCenter_Yes"));
}

void CComunityTestModule::OnDoIsAvailable_Wyndell()
{
    RaiseAction(HStrNS(mWyndellIndex == -1 ? "DoIsAvailable_Wyndell_No" : "DoIsAvailable_Wyndell_Yes"));
}

void CComunityTestModule::OnDoVrelLoginConfig_GCenter()
{
    if (!mCommunity) return;
    WriteIndex(mGameCenterIndex);
    SetText("Community_LoginName", "");
    SetText("Community_LoginPassword", "");
    RaiseAction(HStrNS("DoVrelLoginConfig_GCenter_Done"));
}

void CComunityTestModule::OnDoVrelLoginConfig_Wyndell()
{
    if (!mCommunity) return;
    WriteIndex(mWyndellIndex);
    SetText("Community_LoginName", sal::GetDeviceId());
    // The installation's own secret: an empty password would let anyone
    // who learns the device id log in as this player.
    SetText("Community_LoginPassword", sal::GetInstallSecret());
    RaiseAction(HStrNS("DoVrelLoginConfig_Wyndell_Done"));
}

void CComunityTestModule::OnDoVrelCreateAccountConfig_Wyndell()
{
    if (!mCommunity) return;
    WriteIndex(mWyndellIndex);
    SetText("Community_CreateAccount_Login", sal::GetDeviceId());
    SetText("Community_CreateAccount_Password", sal::GetInstallSecret());
    const bool nick = GetText("Community_CreateAccount_Nick").c_str()[0] != 0;
    RaiseAction(
        HStrNS(nick ? "DoVrelCreateAccountConfig_Wyndell_Done" : "DoVrelCreateAccountConfig_Wyndell_ParamError"));
}

void CComunityTestModule::OnDoVrelRequestArchievementProgressConfig()
{
    WriteIndex(mWyndellIndex);
    RaiseAction(HStrNS("DoVrelRequestArchievementProgressConfig_Done"));
}

void CComunityTestModule::OnDoVrelRequestFriendsConfig_GCenter()
{
    WriteIndex(mGameCenterIndex);
    RaiseAction(HStrNS("DoVrelRequestFriendsConfig_GCenter_Done"));
}

void CComunityTestModule::ReadSelection()
{
    if (!mDeps.mSettings) return;
    const int mode = mDeps.mSettings->GetInt(HStrNS("mode_id"));
    mChallengeType = static_cast<EChallangeType>(mode < 0 ? 0 : mode);
    mChallengeNumber = static_cast<std::uint32_t>(mDeps.mSettings->GetInt(HStrNS("real_challenge_selected")) + 1);
    const float difficulty = mDeps.mSettings->GetTReal(HStrNS("selected_difficulty"));
    mDifficulty = difficulty > 0.0f && difficulty < 3.0f ? static_cast<std::uint32_t>(difficulty) : 0;
}

void CComunityTestModule::SetSelection(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty)
{
    mChallengeType = type;
    mChallengeNumber = challenge;
    mDifficulty = difficulty;
}

void CComunityTestModule::OnDoVrelRequestLeaderboardConfig_Wyndell()
{
    ReadSelection();
    OnDoComLeaderBoards_Wyndell();
}

void CComunityTestModule::OnDoVrelRequestLeaderboardConfig_GCenter()
{
    ReadSelection();
    OnDoComLeaderBoards_GCenter();
}

void CComunityTestModule::OnDoComLeaderBoards_Wyndell() { FillTable(true); }

void CComunityTestModule::OnDoComLeaderBoards_GCenter() { FillTable(false); }

void CComunityTestModule::FillTable(bool ownBackEnd)
{
    const Outbox* outbox = mDeps.mOutbox;
    const EChallangeType type = mChallengeType;
    const std::uint32_t challenge = mChallengeNumber;
    const std::uint32_t difficulty = mDifficulty;
    mWyndellTable = ownBackEnd;
    mTableColumnCount = 3;
    const std::uint32_t rows = outbox ? outbox->GetLeaderboardRowsCount(type, challenge, difficulty, ownBackEnd) : 0;
    const std::uint32_t rank = outbox ? outbox->GetPlayerRank(type, challenge, difficulty, ownBackEnd) : 0;
    const HStrNS nick = outbox ? outbox->GetPlayerNick(type, challenge, difficulty, ownBackEnd) : HStrNS();
    const std::int64_t score = outbox ? outbox->GetPlayerScore(type, challenge, difficulty, ownBackEnd) : 0;
    // World nicks are cut to fit the column; friends' are shown whole.
    const std::size_t cut = ownBackEnd ? 8 : 0;
    mTableRowCount = rows;
    mPlayerRankCache = rank;
    mPlayerRank = rank == 0 ? -1 : static_cast<std::int32_t>(rank);
    mTableRows.clear();
    for (std::uint32_t i = 0; i < rows; ++i)
        mTableRows.push_back(Row(outbox->GetLeaderboardRankPerRow(type, challenge, difficulty, i, ownBackEnd),
                                 Cut(outbox->GetLeaderboardNickPerRow(type, challenge, difficulty, i, ownBackEnd), cut),
                                 outbox->GetLeaderboardScorePerRow(type, challenge, difficulty, i, ownBackEnd)));
    if (!ownBackEnd && rows == 0) {
        // A friends ranking without answers shows the player alone, first.
        mTableRows.push_back({HStrNS("1"), HStrNS(""), HStrNS("0")});
    } else if (rank > rows && (!ownBackEnd || rank > 100)) {
        // The player below the rows shown gets a row of their own.
        mTableRows.push_back(Row(rank, Cut(nick, cut), score));
        mTableRowCount = static_cast<std::uint32_t>(mTableRows.size());
    }
    mTableChanged = 1;
}

void CComunityTestModule::Update(const TStepRecord&)
{
    ReadSelection();
    const Outbox* outbox = mDeps.mOutbox;
    const EChallangeType type = mChallengeType;
    if (!outbox || !outbox->ExistsLeaderboard(type, mChallengeNumber, mDifficulty, mWyndellTable) ||
        outbox->IsLeaderboardBeingLoaded(type, mChallengeNumber, mDifficulty, mWyndellTable))
        return;
    const std::uint32_t rank = outbox->GetPlayerRank(type, mChallengeNumber, mDifficulty, mWyndellTable);
    const std::int64_t score = outbox->GetPlayerScore(type, mChallengeNumber, mDifficulty, mWyndellTable);
    const HStrNS nick = outbox->GetPlayerNick(type, mChallengeNumber, mDifficulty, mWyndellTable);
    if (rank == mPlayerRankCache && score == mPlayerScoreCache && nick == mPlayerNickCache) return;
    mPlayerRankCache = rank;
    mPlayerScoreCache = score;
    mPlayerNickCache = nick;
    mTableChanged = 1;
}

// ---- Notifications ----------------------------------------------------------------------------------

void CComunityTestModule::OnVrelCommunityNotification()
{
    if (!Same(GetText("Community_NotificationCategory").c_str(), "ComNotificationCategory_Error")) return;
    const HStrNS text = GetText("Community_NotificationText");
    if (mDeps.mApp)
        if (auto* status = mDeps.mApp->GetService<CNetworkStatusService>()) status->Print(text.c_str());
    if (!mDeps.mGameStates) return;
    const HStrNS state = mDeps.mGameStates->GetCurrentStateName();
    const HStrNS type = GetText("Community_NotificationType");
    for (const TNotificationRow& row : kNotificationMap) {
        if (!Same(state.c_str(), row.mState)) continue;
        if (row.mType && !Same(type.c_str(), row.mType)) continue;
        const char* action = row.mAction;
        if (!action) action = Same(text.c_str(), "WRONG_LOGIN_PSWD") ? "GO_CREATE_ACCOUNT" : "GO_MAIN_MENU";
        RaiseAction(HStrNS(action));
        return;
    }
}

HStrNS CComunityTestModule::ConvertTimeToStrId(float seconds)
{
    if (!(seconds > 0.0f)) seconds = 0.0f;
    const int minutes = static_cast<int>(seconds / 60.0f);
    const float rest = seconds - static_cast<float>(minutes) * 60.0f;
    const int whole = static_cast<int>(rest);
    const int hundredths = static_cast<int>((rest - static_cast<float>(whole)) * 100.0f);
    char text[9];
    std::snprintf(text, sizeof text, "%.2d:%.2d.%.2d", minutes, whole, hundredths);
    return HStrNS(text);
}

// ---- The outbox's actions ------------------------------------------------------------------------------

void CComunityTestModule::StartCommunityAction(EAction action)
{
    if (!mCommunity) return;
    switch (action) {
    case kLogin: mCommunity->OnDoComLogin(); break;
    case kCreateAccount: mCommunity->OnDoComCreateAccount(); break;
    case kChangeAccountInfo: mCommunity->OnDoComChangeAccountInfo(); break;
    case kReportScore: mCommunity->OnDoComReportScore(); break;
    case kRequestLeaderboard: mCommunity->OnDoComRequestLeaderboard(); break;
    case kReportAchievementProgress: mCommunity->OnDoComReportAchievementProgress(); break;
    case kRequestAchievementProgress: mCommunity->OnDoComRequestAchievementProgress(); break;
    }
}

bool CComunityTestModule::GetLeaderboardAnswer(int index, CStuffToBeSentManager::TLeaderboardAnswer& answer) const
{
    const gut::CCommunityModule::TCommunity* community = mCommunity ? mCommunity->GetCommunity(index) : nullptr;
    if (!community || !community->mLeaderboard.IsOk()) return false;
    const comLeaderboard& board = community->mLeaderboard;
    auto row = [](const comScore& score) {
        Outbox::TLeaderboard::TRow out;
        const comUser user = score.GetUser();
        out.mNick = user.IsOk() ? user.Nick() : HStrNS();
        out.mRank = score.GetRank() > 0 ? static_cast<std::uint32_t>(score.GetRank()) : 0;
        const auto& columns = score.GetColumns();
        out.mScore = columns.empty() ? 0 : static_cast<std::int64_t>(columns[0]);
        out.mFriend = user.IsOk() && user.IsYourFriend();
        return out;
    };
    answer.mRows.clear();
    for (int i = 0; i < board.GetRowsCount(); ++i) {
        const comScore score = board.GetRowScore(i);
        if (score.IsOk()) (void)answer.mRows.push_back(row(score));
    }
    const comScore player = board.GetLocalPlayerScore();
    answer.mHasPlayerRow = player.IsOk();
    if (player.IsOk()) answer.mPlayerRow = row(player);
    return true;
}

// ---- The communities as the game reads them --------------------------------------------------------

std::uint32_t CComunityTestModule::GetCommunityCount() const
{
    return mCommunity ? mCommunity->GetCommunityCount() : 0;
}

HStrNS CComunityTestModule::GetCommunityType(std::uint32_t index) const
{
    const auto* community = mCommunity ? mCommunity->GetCommunity(static_cast<int>(index)) : nullptr;
    return community ? community->mType : HStrNS();
}

bool CComunityTestModule::IsPlayerBound(std::uint32_t index) const
{
    return mCommunity && mCommunity->GetMyUser(static_cast<int>(index)).IsOk();
}

HStrNS CComunityTestModule::GetPlayerID(std::uint32_t index) const
{
    const comUser user = mCommunity ? mCommunity->GetMyUser(static_cast<int>(index)) : comUser();
    return user.IsOk() ? user.PlayerID() : HStrNS();
}

bool CComunityTestModule::GetMyUserNick(std::uint32_t index, HStrNS& nick) const
{
    const comUser user = mCommunity ? mCommunity->GetMyUser(static_cast<int>(index)) : comUser();
    if (!user.IsOk()) return false;
    nick = user.Nick();
    return true;
}

bool CComunityTestModule::GetLastAchievements(std::uint32_t index, std::vector<TDownloadedAchievement>& list) const
{
    const auto* community = mCommunity ? mCommunity->GetCommunity(static_cast<int>(index)) : nullptr;
    if (!community || !community->mAchievementProgress.IsOk()) return false;
    const comAchievementProgressList& progress = community->mAchievementProgress;
    list.clear();
    for (int i = 0; i < progress.GetCount(); ++i) {
        const comAchievementProgress entry = progress.GetAchievementProgress(i);
        TDownloadedAchievement out;
        out.mBound = entry.IsOk() && entry.GetAchievement().IsOk();
        out.mId = out.mBound ? entry.GetAchievement().Id() : HStrNS();
        out.mProgress = entry.GetProgress();
        list.push_back(out);
    }
    return true;
}

} // namespace qor::qortest
