// The community outbox's working half: the per-frame update that sends the
// queued items one at a time, and the listener that takes the actions the
// community module and the controller raise as the answers to the item in
// flight.
#include <strings.h>

#include "dtl/delegate.h"
#include "game/AnalyticsEvents.h"
#include "game/StuffToBeSentManager.h"
#include "gui/game/Settings.h"
#include "gut/app/services/GameStates.h"
#include "sal/net/CNetReachability.h"
#include "sal/platform/DeviceQueries.h"

namespace qor {

namespace {

using HStrNS = CStuffToBeSentManager::HStrNS;
using Outbox = CStuffToBeSentManager;

constexpr std::uint32_t kGameCenter = 0;
constexpr std::uint32_t kWyndell = 1;

bool Is(const char* kind, const char* name) { return strcasecmp(kind, name) == 0; }

bool Same(const HStrNS& text, const char* name) { return strcasecmp(text.c_str(), name) == 0; }

std::uint32_t Slot(bool ownBackEnd) { return ownBackEnd ? kWyndell : kGameCenter; }

} // namespace

IGameModule::HStrNS CStuffToBeSentManager::GetName() const { return IGameModule::HStrNS("CStuffToBeSentManager"); }

void CStuffToBeSentManager::RegisterTriggers()
{
    if (!mStates || mListening) return;
    mStates->RegisterActionListener(dtl::delegate<bool(const HStrNS&)>::from_method<&Outbox::ActionListener>(this));
    mListening = true;
}

void CStuffToBeSentManager::UnregisterTriggers()
{
    if (!mStates || !mListening) return;
    mStates->UnregisterActionListener(dtl::delegate<bool(const HStrNS&)>::from_method<&Outbox::ActionListener>(this));
    mListening = false;
}

// ---- Per-frame update -----------------------------------------------------------------------------

void CStuffToBeSentManager::Update(std::uint32_t elapsedMs)
{
    __SendFirstData(elapsedMs);
    if (!mRestored) {
        (void)__RestoreData();
        mProgressAtStart.clear();
        if (mGame)
            for (std::uint32_t i = 0; i < kAchievementCount; ++i)
                (void)mProgressAtStart.push_back(mGame->GetProgress(i));
        return;
    }
    if (!mGame) return;
    if (!mGame->IsDownloaded()) {
        if (mLoginState[kGameCenter] <= kLoginInFlight || mLoginState[kWyndell] <= kLoginInFlight) return;
        mGame->Download(mLoginState[kGameCenter] != kUnavailable);
        return;
    }
    if (mAchievementsSynced) return;
    mProgressAfterDownload.clear();
    for (std::uint32_t i = 0; i < kAchievementCount; ++i) (void)mProgressAfterDownload.push_back(mGame->GetProgress(i));
    __SyncAchievements();
    mGame->SaveGameData();
    mAchievementsSynced = true;
}

void CStuffToBeSentManager::__SyncAchievements()
{
    if (!mGame) return;
    const HStrNS key("HasSyncedAchivementsWithSettings");
    if (!mSettings || mSettings->GetInt(key) != 1) {
        for (std::uint32_t i = 0; i < kAchievementCount; ++i) {
            const float before = i < mProgressAtStart.size() ? mProgressAtStart[i] : 0.0f;
            const float after = i < mProgressAfterDownload.size() ? mProgressAfterDownload[i] : 0.0f;
            mGame->SetPercentProgress(i, before > after ? before : after);
        }
        if (mSettings) mSettings->SetInt(key, 1);
        return;
    }
    // Values kept in the file for this player never lower what the game
    // holds now: progress made since they were written stays.
    for (std::uint32_t i = 0; i < kAchievementCount && i < mRestoredAchievements.size(); ++i) {
        const float now = mGame->GetProgress(i);
        const float restored = mRestoredAchievements[i];
        mGame->SetPercentProgressWithoutSending(i, restored > now ? restored : now);
    }
}

// ---- Sending --------------------------------------------------------------------------------------

void CStuffToBeSentManager::Drop(EQueue queue, TObject* item)
{
    auto& list = mQueues[queue];
    for (std::uint32_t i = 0; i < list.size(); ++i)
        if (list[i] == item) {
            list.erase(list.begin() + i);
            delete item;
            break;
        }
    if (item == mItemInFlight) mItemInFlight = nullptr;
}

void CStuffToBeSentManager::SetText(const char* key, const char* text)
{
    if (mSettings) mSettings->SetString(HStrNS(key), text);
}

void CStuffToBeSentManager::SetCurrentCommunity(bool ownBackEnd)
{
    if (!mSettings) return;
    const int index = !mSteps ? -1 : (ownBackEnd ? mSteps->GetWyndellIndex() : mSteps->GetGameCenterIndex());
    mSettings->SetInt(HStrNS("Community_CurrentCommunity"), index);
}

void CStuffToBeSentManager::__SendFirstData(std::uint32_t elapsedMs)
{
    if (mSendState == kAnswered) {
        if (!mAnswerOk) mBackOff = mBackOffMs;
        if (mItemInFlight) Drop(mQueueInFlight, mItemInFlight);
        mSendState = kIdle;
        return;
    }
    if (mSendState == kSent) {
        mInFlightMs = mInFlightMs + elapsedMs < mInFlightMs ? ~0u : mInFlightMs + elapsedMs;
        if (mInFlightMs > kInFlightLimitMs) HandleError(HStrNS(), HStrNS());
        return;
    }
    if (mBackOff != 0) {
        mBackOff = elapsedMs >= mBackOff ? 0 : mBackOff - elapsedMs;
        return;
    }
    if (sal::CNetReachability::mInternetStatus == sal::CNetReachability::eNetStatus_NotReachable) {
        mBackOff = mBackOffMs;
        return;
    }
    static constexpr EQueue kOrder[] = {kLoginQueue, kNickQueue, kLeaderboardQueue, kAchievementQueue};
    for (const EQueue queue : kOrder) {
        if (mQueues[queue].empty()) continue;
        const bool anyNotStarted = mLoginState[kGameCenter] == kNotStarted || mLoginState[kWyndell] == kNotStarted;
        const bool waits = (queue == kNickQueue && mLoginState[kWyndell] == kNotStarted) ||
                           ((queue == kLeaderboardQueue || queue == kAchievementQueue) && anyNotStarted);
        if (waits) {
            mBackOff = mBackOffMs;
            return;
        }
        // Reports for a community that did not log in this run wait where
        // they are (and in the saved game data) for a run that does: the
        // player's scores and progress are not thrown away for being
        // offline. The rest of the queue goes on past them.
        TObject* next = nullptr;
        for (TObject* item : mQueues[queue])
            if (!WaitsForALogin(item)) {
                next = item;
                break;
            }
        if (!next) continue;
        SendItem(queue, next);
        break;
    }
    SendMetric();
}

bool CStuffToBeSentManager::WaitsForALogin(const TObject* item) const
{
    if (item->Is<TLeaderboardReport>())
        return mLoginState[Slot(static_cast<const TLeaderboardReport*>(item)->mOwnBackEnd)] == kUnavailable;
    if (item->Is<TAchievementReport>())
        return mLoginState[Slot(static_cast<const TAchievementReport*>(item)->mOwnBackEnd)] == kUnavailable;
    return false;
}

bool CStuffToBeSentManager::SettleSwitchedOff(TObject* item)
{
    // The community layer lists a community whatever its switch, so its
    // check would answer "Yes" and its login would wait on a server that is
    // off until the request times out, and then again after every pause.
    const bool gameCenter =
        item->Is<TCheckGameCenter>() || item->Is<TConfigGameCenter>() || item->Is<TLoginGameCenter>();
    const bool wyndell = item->Is<TCheckWyndell>() || item->Is<TConfigWyndell>() || item->Is<TLoginWyndell>() ||
                         item->Is<TCreateAccountConfig>() || item->Is<TCreateAccount>();
    if (!(gameCenter && !mCommunityEnabled[kGameCenter]) && !(wyndell && !mCommunityEnabled[kWyndell])) return false;
    mLoginState[gameCenter ? kGameCenter : kWyndell] = kUnavailable;
    // The sequence goes on as after the platform service's "No".
    const bool next = item->Is<TCheckGameCenter>();
    Drop(kLoginQueue, item);
    if (next) QueueCheckWyndell();
    return true;
}

void CStuffToBeSentManager::SendItem(EQueue queue, TObject* item)
{
    const char* kind = item->GetType();
    mItemInFlight = item;
    mTypeInFlight = kind;
    mQueueInFlight = queue;
    mInFlightMs = 0;
    item->mInFlight = true;
    auto action = [this](IOutboxSteps::EAction a) {
        if (mSteps) mSteps->StartCommunityAction(a);
    };
    switch (queue) {
    case kLoginQueue:
        if (SettleSwitchedOff(item)) return;
        mSendState = kSent;
        if (!mSteps) return; // answered by the in-flight limit
        if (Is(kind, "TLoginSequence")) {
            mSteps->OnDoVrelStartCommnity();
        } else if (Is(kind, "TCheckGameCenter")) {
            mSteps->OnDoIsAvailable_GCenter();
        } else if (Is(kind, "TCheckWyndell")) {
            mSteps->OnDoIsAvailable_Wyndell();
        } else if (Is(kind, "TConfigWyndell")) {
            mSteps->OnDoVrelLoginConfig_Wyndell();
        } else if (Is(kind, "TConfigGameCenter")) {
            mSteps->OnDoVrelLoginConfig_GCenter();
        } else if (Is(kind, "TLoginWyndell")) {
            // In flight before the action starts: its answer may come at once.
            mLoginState[kWyndell] = kLoginInFlight;
            action(IOutboxSteps::kLogin);
        } else if (Is(kind, "TLoginGameCenter")) {
            mLoginState[kGameCenter] = kLoginInFlight;
            action(IOutboxSteps::kLogin);
        } else if (Is(kind, "TCreateAccountConfig")) {
            SetText("Community_CreateAccount_Nick", "PLAYER");
            mSteps->OnDoVrelCreateAccountConfig_Wyndell();
        } else if (Is(kind, "TCreateAccount")) {
            action(IOutboxSteps::kCreateAccount);
        }
        return;
    case kNickQueue: {
        if (mLoginState[kWyndell] == kUnavailable) {
            Drop(queue, item);
            return;
        }
        mSendState = kSent;
        SetText("Community_ChangeAccountInfo_Login", sal::GetDeviceId());
        SetText("Community_ChangeAccountInfo_Nick", static_cast<TNickChange*>(item)->mNick.c_str());
        // The account keeps its password, the installation's secret: an
        // empty one would be refused, or would empty the account's.
        SetText("Community_ChangeAccountInfo_Password", sal::GetInstallSecret());
        SetCurrentCommunity(true);
        action(IOutboxSteps::kChangeAccountInfo);
        return;
    }
    case kLeaderboardQueue:
        mSendState = kSent;
        if (Is(kind, "TLeaderboardReport")) {
            auto* report = static_cast<TLeaderboardReport*>(item);
            SetText("Community_ReportScore_Category", report->mLeaderboardId.c_str());
            SetText("Community_ReportScore_Values", report->mScore.c_str());
            SetCurrentCommunity(report->mOwnBackEnd);
            action(IOutboxSteps::kReportScore);
        } else {
            auto* request = static_cast<TLeaderboardRequest*>(item);
            const bool world = Same(request->mPlayerScope, "PlayerScope_Global");
            if (mLoginState[Slot(world)] == kUnavailable) {
                mSendState = kAnswered;
                return;
            }
            mLeaderboardKey = {request->mType, request->mChallenge, request->mDifficulty, world};
            const dtl::basic_string<char> id = GetLeaderboardName(
                request->mType, request->mChallenge ? request->mChallenge - 1 : 0, request->mDifficulty, world);
            SetText("Community_LeaderboardCategory", id.c_str());
            SetText("Community_LeaderboardRange", request->mRange.c_str());
            SetText("Community_LeaderboardTimeScope", request->mTimeScope.c_str());
            SetText("Community_LeaderboardPlayerScope", request->mPlayerScope.c_str());
            SetCurrentCommunity(world);
            action(IOutboxSteps::kRequestLeaderboard);
        }
        return;
    case kAchievementQueue:
        if (Is(kind, "TAchievementReport")) {
            auto* report = static_cast<TAchievementReport*>(item);
            if (mLoginState[Slot(report->mOwnBackEnd)] != kLoggedIn) {
                // Its community is still logging in: the report stays.
                item->mInFlight = false;
                mItemInFlight = nullptr;
                return;
            }
            mSendState = kSent;
            const dtl::basic_string<char> name = GetAchievementName(report->mAchievement, report->mOwnBackEnd);
            SetText("Community_ReportAchievementProgress_Achievement", name.c_str());
            if (mSettings) mSettings->SetTReal(HStrNS("Community_ReportAchievementProgress_Value"), report->mValue);
            SetCurrentCommunity(report->mOwnBackEnd);
            action(IOutboxSteps::kReportAchievementProgress);
        } else if (Is(kind, "TAchievementRequest")) {
            auto* request = static_cast<TAchievementRequest*>(item);
            const ELoginState state = mLoginState[Slot(request->mOwnBackEnd)];
            if (state == kLoggedIn) {
                mSendState = kSent;
                mAnswerOk = true;
                SetCurrentCommunity(request->mOwnBackEnd);
                action(IOutboxSteps::kRequestAchievementProgress);
            } else if (state == kUnavailable) {
                Drop(queue, item);
            } else {
                item->mInFlight = false;
                mItemInFlight = nullptr;
            }
        } else {
            mSendState = kSent;
            if (mSteps) mSteps->OnDoVrelRequestArchievementProgressConfig();
        }
        return;
    default: return;
    }
}

void CStuffToBeSentManager::SendMetric()
{
    if (mQueues[kMetricQueue].empty()) return;
    auto* metric = static_cast<TMetric*>(mQueues[kMetricQueue][0]);
    // "eventeater" marks a metric that is counted but never sent.
    if (mAnalytics && !(metric->mHasParameter && Same(metric->mParameter, "eventeater"))) {
        if (metric->mHasParameter)
            mAnalytics->SendEventWithParameters(metric->mCategory.c_str(), metric->mName.c_str(),
                                                metric->mParameter.c_str());
        else
            mAnalytics->SendEvent(metric->mCategory.c_str(), metric->mName.c_str());
    }
    Drop(kMetricQueue, metric);
}

// ---- Answers --------------------------------------------------------------------------------------

void CStuffToBeSentManager::StoreLeaderboardRequestAnswer()
{
    TLeaderboardAnswer answer;
    const int index = !mSteps                      ? -1
                      : mLeaderboardKey.mCommunity ? mSteps->GetWyndellIndex()
                                                   : mSteps->GetGameCenterIndex();
    if (!mSteps || !mSteps->GetLeaderboardAnswer(index, answer)) return;
    StoreLeaderboardAnswer(mLeaderboardKey.mType, mLeaderboardKey.mChallenge, mLeaderboardKey.mDifficulty,
                           mLeaderboardKey.mCommunity, answer);
}

void CStuffToBeSentManager::Retry()
{
    mSendState = kIdle;
    mBackOff = mBackOffMs;
    if (mItemInFlight) mItemInFlight->mInFlight = false;
    mItemInFlight = nullptr;
}

void CStuffToBeSentManager::HandleError(const HStrNS& type, const HStrNS& code)
{
    switch (mQueueInFlight) {
    case kLoginQueue:
        if (Same(code, "wrong_login_pswd")) return FinalHandling(type, code);
        return Retry();
    case kNickQueue:
        if (!mItemInFlight || mItemInFlight->mRetriesLeft <= 0) return FinalHandling(type, code);
        --mItemInFlight->mRetriesLeft;
        return Retry();
    case kAchievementQueue:
        if (Same(code, "REPORT_NEXT_TIME")) return FinalHandling(type, code);
        return Retry();
    case kLeaderboardQueue:
        // The community layer keeps the report and sends it at its next
        // login.
        if (Same(code, "REPORT_NEXT_TIME")) return ReportActionOk();
        // A request a community keeps refusing (a board it does not know)
        // would hold every score and achievement behind it for good: it is
        // tried a bounded number of times, then given up (it holds no data).
        if (mItemInFlight && Is(mTypeInFlight, "TLeaderboardRequest")) {
            if (mItemInFlight->mRetriesLeft <= 0) return ReportActionOk();
            --mItemInFlight->mRetriesLeft;
        }
        return Retry();
    default: return Retry();
    }
}

void CStuffToBeSentManager::FinalHandling(const HStrNS& type, const HStrNS& code)
{
    const bool loginError = Same(type, "ComNotificationType_Login_Error");
    if (Is(mTypeInFlight, "TLoginGameCenter")) {
        mLoginState[kGameCenter] = kUnavailable;
        if (loginError) QueueConfigWyndell();
    } else if (Is(mTypeInFlight, "TLoginWyndell")) {
        mLoginState[kWyndell] = kUnavailable;
        if (loginError && Same(code, "WRONG_LOGIN_PSWD")) QueueConfigWyndellAccount();
    }
    ReportActionOk();
}

bool CStuffToBeSentManager::ActionListener(const HStrNS& action)
{
    if (mStates) {
        const HStrNS state = mStates->GetCurrentStateName();
        int difficulty = Same(action, "Rookie") ? 0 : Same(action, "Pro") ? 1 : Same(action, "Hardcore") ? 2 : -1;
        if (difficulty >= 0) {
            const auto d = static_cast<std::uint32_t>(difficulty);
            if (Same(state, "ChallengeDifficulty"))
                for (std::uint32_t c = 1; c <= kChallengesPerType; ++c) QueueLeaderboardRequest(kChallenge, c, d);
            else if (Same(state, "TimeAttackDifficulty"))
                for (std::uint32_t c = 1; c <= kChallengesPerType; ++c) QueueLeaderboardRequest(kTimeAttack, c, d);
            else if (Same(state, "EnduranceDifficulty"))
                QueueLeaderboardRequest(kEndurance, 0, d);
        }
    }
    if (mSendState != kSent || !mItemInFlight) return false;
    const char* kind = mTypeInFlight;
    struct TRow {
        const char* mAction;
        const char* mKind;
        void (CStuffToBeSentManager::*mFollowUp)();
        bool mConsumed;
    };
    // In order; the first row whose action and kind match applies. The
    // login rows that change a login state are handled below.
    static constexpr TRow kRows[] = {
        {"DoComChangeAccountInfo_Ok", "TNickChange", nullptr, true},
        {"DoComReportAchievementProgress_Ok", "TAchievementReport", nullptr, true},
        {"DoComRequestAchievementProgress_Ok", "TAchievementRequest", nullptr, false},
        {"DoComReportScore_Ok", "TLeaderboardReport", nullptr, true},
        {"DoVrelStartCommnity_Done", "TLoginSequence", &Outbox::QueueCheckGameCenter, true},
        {"DoIsAvailable_GCenter_Yes", "TCheckGameCenter", &Outbox::QueueConfigGameCenter, true},
        {"DoIsAvailable_Wyndell_Yes", "TCheckWyndell", &Outbox::QueueConfigWyndell, true},
        {"DoVrelLoginConfig_Wyndell_Done", "TConfigWyndell", &Outbox::QueueLoginWyndell, true},
        {"DoVrelLoginConfig_GCenter_Done", "TConfigGameCenter", &Outbox::QueueLoginGameCenter, true},
        {"DoVrelCreateAccountConfig_Wyndell_Done", "TCreateAccountConfig", &Outbox::QueueCreateWyndellAccount, true},
        {"DoComCreateAccount_Ok", "TCreateAccount", &Outbox::QueueConfigWyndell, true},
    };
    if (Same(action, "DoComRequestLeaderboard_Ok") && Is(kind, "TLeaderboardRequest")) {
        StoreLeaderboardRequestAnswer();
        ReportActionOk();
        return true;
    }
    for (const TRow& row : kRows) {
        if (!Same(action, row.mAction) || !Is(kind, row.mKind)) continue;
        ReportActionOk();
        if (row.mFollowUp) (this->*row.mFollowUp)();
        // The achievements screen opens once the progress is in.
        if (!row.mConsumed && mStates) (void)mStates->RaiseAction(HStrNS("AchievementsMenu"));
        return row.mConsumed;
    }
    if (Same(action, "DoIsAvailable_GCenter_No") && Is(kind, "TCheckGameCenter")) {
        mLoginState[kGameCenter] = kUnavailable;
        ReportActionOk();
        QueueCheckWyndell();
        return true;
    }
    if (Same(action, "DoIsAvailable_Wyndell_No") && Is(kind, "TCheckWyndell")) {
        mLoginState[kWyndell] = kUnavailable;
        ReportActionOk();
        return true;
    }
    if (Same(action, "DoComLogin_Ok") && Is(kind, "TLoginWyndell")) {
        mLoginState[kWyndell] = kLoggedIn;
        ReportActionOk();
        QueueAchievementRequest(true);
        return true;
    }
    if (Same(action, "DoComLogin_Ok") && Is(kind, "TLoginGameCenter")) {
        mLoginState[kGameCenter] = kLoggedIn;
        ReportActionOk();
        QueueAchievementRequest(false);
        QueueCheckWyndell();
        return true;
    }
    if (Same(action, "DoVrelRequestArchievementProgressConfig_Done") && Is(kind, "TAchievementConfig")) {
        ReportActionOk();
        QueueAchievementRequest(true);
        QueueAchievementRequest(false);
        return true;
    }
    if (Same(action, "DoComNotification")) {
        HStrNS type, code;
        if (mSettings) {
            type = HStrNS(mSettings->GetString(HStrNS("Community_NotificationType")));
            code = HStrNS(mSettings->GetString(HStrNS("Community_NotificationText")));
        }
        HandleError(type, code);
        return true;
    }
    return false;
}

} // namespace qor
