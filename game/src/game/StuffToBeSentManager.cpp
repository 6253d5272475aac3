/*
 * Collects outgoing community work as heap-allocated items in several queues and holds the
 * leaderboard tables that come back. The queueing methods check the community switch, build an
 * item and hand it to Append, which takes ownership; reports and leaderboard requests first look
 * for a waiting item that already covers them. StoreLeaderboardAnswer fills a table through
 * __AddLeaderboard, and the getters read it through FindLeaderboard and FindRow, answering zero,
 * false or an empty value when nothing matches. End frees the queues, tables and stored user
 * records and sets the send state back to idle.
 */
#include "game/StuffToBeSentManager.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/ControlMetrics.h"
#include "game/ZFAchievements.h"
#include "gui/game/Settings.h"
#include "gut/app/AppConfig.h"
#include "gut/social/CommunityConfig.h"

namespace qor {

namespace {

using HStrNS = CStuffToBeSentManager::HStrNS;

constexpr const char* kScopeWorld = "PlayerScope_Global";
constexpr const char* kScopeFriends = "PlayerScope_Friend_Only";
constexpr const char* kRangeTop100 = "Range_1_100";
constexpr const char* kTimeScopeAll = "TimeScope_AllTime";
// Time-attack boards rank times: the smaller score is the better one.
constexpr const char* kTimeAttackPrefix = "ZF_Time_";

// A whole decimal integer text, optionally signed, that fits 64 bits.
bool ParseScore(const char* text, std::int64_t& out)
{
    if (!text || !*text) return false;
    // strtoll reports overflow through errno and does not clear it, so an old error would
    // otherwise refuse a good number. "12" passes, "12a" stops at the letter and fails, and a
    // number of twenty nines fails on errno. On failure out keeps its value.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return false;
    out = value;
    return true;
}

// Types also arrive by a cast from ELeaderboardType, so a value outside the three has to be caught
// before it is queued, searched for or named.
bool IsKnownType(CStuffToBeSentManager::EChallangeType type)
{
    return type == CStuffToBeSentManager::kChallenge || type == CStuffToBeSentManager::kTimeAttack ||
           type == CStuffToBeSentManager::kEndurance;
}

// A "Community" entry's own "Enabled", read as the feature switch reads
// the first one: on for the unsigned integer 1, for a value of another
// kind and when the entry holds none.
bool EntrySwitch(const res::CResLock& entry)
{
    const res::CResLock value = entry(HStrNS("Enabled"));
    // An unsigned 0 or 2 therefore turns the entry off, while a value of any other type leaves it
    // on.
    return value.IsEmpty() || value.GetType() != res::eUnsigned || value.AsUnsigned(0) == 1;
}

} // namespace

CStuffToBeSentManager::CStuffToBeSentManager(bool tablet) : mTablet(tablet) {}

CStuffToBeSentManager::~CStuffToBeSentManager()
{
    // The game-state machine outlives the game's modules.
    UnregisterTriggers();
    // Presses made after this must not queue into it.
    CControlMetrics::EndFor(this);
    End();
}

// The lists are emptied as well as freed, so a call followed by the destructor's own call finds
// nothing to delete twice.
void CStuffToBeSentManager::End()
{
    for (TLeaderboard* board : mLeaderboards) delete board;
    mLeaderboards.clear();
    for (auto& queue : mQueues) {
        for (TObject* item : queue) delete item;
        queue.clear();
    }
    for (TDataToBeRestoredPerUser* record : mStoredUsers) DestroyRecord(record);
    mStoredUsers.clear();
    // Whatever was in flight is gone with its queue: its answer settles
    // nothing.
    mItemInFlight = nullptr;
    mSendState = kIdle;
    mBackOff = 0;
}

// Takes ownership whatever happens: when the queue cannot grow, the item is deleted here. Callers
// must fill in the item first and not touch it after the call, which is why they can ignore the
// result.
bool CStuffToBeSentManager::Append(EQueue queue, TObject* item)
{
    if (mQueues[queue].push_back(item)) return true;
    delete item;
    return false;
}

std::uint32_t CStuffToBeSentManager::GetQueueSize(EQueue queue) const
{
    return queue < kQueueCount ? mQueues[queue].size() : 0;
}

CStuffToBeSentManager::TObject* CStuffToBeSentManager::GetQueueItem(EQueue queue, std::uint32_t index) const
{
    // The returned item still belongs to its queue, so the caller must not delete it or keep it
    // past End.
    if (queue >= kQueueCount || index >= mQueues[queue].size()) return nullptr;
    return mQueues[queue][index];
}

// ---- Queueing ------------------------------------------------------------------------------------

#define QOR_OUTBOX_QUEUE_PLAIN(Operation, Item, Queue)                                                                 \
    void CStuffToBeSentManager::Operation()                                                                            \
    {                                                                                                                  \
        if (mCommunitySwitch) (void)Append(Queue, new Item());                                                         \
    }
// These items carry no data of their own, and none of these operations looks for one already
// waiting: two calls queue two items. With the community switch off, nothing is allocated.
QOR_OUTBOX_QUEUE_PLAIN(QueueStartLogin, TLoginSequence, kLoginQueue)
QOR_OUTBOX_QUEUE_PLAIN(QueueCheckGameCenter, TCheckGameCenter, kLoginQueue)
QOR_OUTBOX_QUEUE_PLAIN(QueueCheckWyndell, TCheckWyndell, kLoginQueue)
QOR_OUTBOX_QUEUE_PLAIN(QueueConfigGameCenter, TConfigGameCenter, kLoginQueue)
QOR_OUTBOX_QUEUE_PLAIN(QueueLoginGameCenter, TLoginGameCenter, kLoginQueue)
QOR_OUTBOX_QUEUE_PLAIN(QueueConfigWyndell, TConfigWyndell, kLoginQueue)
QOR_OUTBOX_QUEUE_PLAIN(QueueLoginWyndell, TLoginWyndell, kLoginQueue)
QOR_OUTBOX_QUEUE_PLAIN(QueueConfigWyndellAccount, TCreateAccountConfig, kLoginQueue)
QOR_OUTBOX_QUEUE_PLAIN(QueueCreateWyndellAccount, TCreateAccount, kLoginQueue)
QOR_OUTBOX_QUEUE_PLAIN(QueueAchievementConfig, TAchievementConfig, kAchievementQueue)
#undef QOR_OUTBOX_QUEUE_PLAIN

void CStuffToBeSentManager::QueueChangeUserNick(const HStrNS& nick)
{
    if (!mCommunitySwitch) return;
    // Nick changes are not merged; two calls leave two items in the order they were made.
    auto* item = new TNickChange();
    item->mNick = nick;
    (void)Append(kNickQueue, item);
}

void CStuffToBeSentManager::QueueAchievementRequest(bool ownBackEnd)
{
    if (!mCommunitySwitch) return;
    auto* item = new TAchievementRequest();
    item->mOwnBackEnd = ownBackEnd;
    (void)Append(kAchievementQueue, item);
}

void CStuffToBeSentManager::QueueAchievementReport(std::uint32_t achievement, float value, bool ownBackEnd)
{
    if (!mCommunitySwitch) return;
    // At most one waiting report per achievement and back end is wanted. With 40 waiting, a new 60
    // raises it to 60 and a following 50 is dropped. An item in flight is passed over, because its
    // old value may already be on its way, so a later value gets an item of its own.
    for (TObject* item : mQueues[kAchievementQueue]) {
        if (item->mInFlight || !item->Is<TAchievementReport>()) continue;
        // The Is test above is what makes this cast valid.
        auto* report = static_cast<TAchievementReport*>(item);
        if (report->mAchievement != achievement || report->mOwnBackEnd != ownBackEnd) continue;
        if (value > report->mValue) report->mValue = value;
        // Returns even when the value was not raised, since the waiting report already covers the
        // smaller one.
        return;
    }
    auto* report = new TAchievementReport();
    report->mAchievement = achievement;
    report->mValue = value;
    report->mOwnBackEnd = ownBackEnd;
    (void)Append(kAchievementQueue, report);
}

void CStuffToBeSentManager::QueueLeaderboardRequest(EChallangeType type, std::uint32_t challenge,
                                                    std::uint32_t difficulty)
{
    if (!mCommunitySwitch || !IsKnownType(type)) return;
    // The two scopes are checked separately, so one call adds two requests, one or none. If the
    // world request is in flight and the friends request still waits, just the world one is queued
    // again.
    for (const char* scope : {kScopeWorld, kScopeFriends}) {
        const HStrNS playerScope(scope);
        bool queued = false;
        for (TObject* item : mQueues[kLeaderboardQueue]) {
            if (item->mInFlight || !item->Is<TLeaderboardRequest>()) continue;
            const auto* request = static_cast<const TLeaderboardRequest*>(item);
            // Range and time scope are left out of the comparison because the requests built below
            // all carry the same two. A caller that needs another range or time scope would have
            // to extend this test.
            if (request->mType == type && request->mChallenge == challenge && request->mDifficulty == difficulty &&
                request->mPlayerScope == playerScope) {
                queued = true;
                break;
            }
        }
        if (queued) continue;
        auto* request = new TLeaderboardRequest();
        request->mType = type;
        request->mChallenge = challenge;
        request->mDifficulty = difficulty;
        request->mRange = HStrNS(kRangeTop100);
        request->mTimeScope = HStrNS(kTimeScopeAll);
        request->mPlayerScope = playerScope;
        (void)Append(kLeaderboardQueue, request);
    }
}

void CStuffToBeSentManager::QueueLeaderboardRequest(EChallangeType type, std::uint32_t challenge)
{
    // With both scopes, one challenge comes to at most 3 * 2 = 6 requests.
    for (std::uint32_t difficulty = 0; difficulty < 3; ++difficulty)
        QueueLeaderboardRequest(type, challenge, difficulty);
}

void CStuffToBeSentManager::QueueLeaderboardRequest(EChallangeType type)
{
    if (type == kEndurance) {
        // Endurance has no separate challenges and uses 0 as its number. The unsigned literal
        // picks the overload that walks the difficulties, giving at most six requests.
        QueueLeaderboardRequest(type, 0u);
    } else if (type == kChallenge || type == kTimeAttack) {
        // Requests number their challenges from 1 to kChallengesPerType inclusive.
        for (std::uint32_t challenge = 1; challenge <= kChallengesPerType; ++challenge)
            QueueLeaderboardRequest(type, challenge);
    }
}

void CStuffToBeSentManager::QueueLeaderboardRequestPerDifficulty(EChallangeType type, std::uint32_t difficulty)
{
    // Same split by type as above, but with the difficulty fixed, so each challenge adds at most
    // the two scopes.
    if (type == kEndurance) {
        QueueLeaderboardRequest(type, 0u, difficulty);
    } else if (type == kChallenge || type == kTimeAttack) {
        for (std::uint32_t challenge = 1; challenge <= kChallengesPerType; ++challenge)
            QueueLeaderboardRequest(type, challenge, difficulty);
    }
}

void CStuffToBeSentManager::QueueLeaderboardRequest(ELeaderboardType type, std::uint32_t challenge,
                                                    std::uint32_t difficulty)
{
    // The cast relies on both enums using the same values for the same kind of board; a value
    // outside the known types is dropped by the called overload.
    QueueLeaderboardRequest(static_cast<EChallangeType>(type), challenge, difficulty);
}

void CStuffToBeSentManager::QueueLeaderboardReport(const HStrNS& leaderboardId, const HStrNS& score, bool ownBackEnd)
{
    if (!mCommunitySwitch) return;
    std::int64_t value = 0;
    // A text that is no score would be sent as one; it is dropped here.
    if (!ParseScore(score.c_str(), value)) return;
    // A report carries a board id and no type, so the direction of the ranking is taken from the
    // id. "ZF_Time_3_PRO" ranks low scores first; an id with another beginning, or other letter
    // case, ranks high ones first.
    const bool lowerIsBetter =
        std::strncmp(leaderboardId.c_str(), kTimeAttackPrefix, std::strlen(kTimeAttackPrefix)) == 0;
    for (TObject* item : mQueues[kLeaderboardQueue]) {
        if (item->mInFlight || !item->Is<TLeaderboardReport>()) continue;
        auto* report = static_cast<TLeaderboardReport*>(item);
        if (report->mOwnBackEnd != ownBackEnd || !(report->mLeaderboardId == leaderboardId)) continue;
        std::int64_t held = 0;
        const bool heldOk = ParseScore(report->mScore.c_str(), held);
        // With "900" waiting and "850" arriving, a time board changes to "850" and any other board
        // keeps "900". Equal scores change nothing, and a held text that does not parse is
        // replaced. The comparison uses the numbers, but the text is stored as it was given.
        if (!heldOk || (lowerIsBetter ? value < held : value > held)) report->mScore = score;
        // The waiting report stands for this board and back end whichever score won, so no second
        // one is added.
        return;
    }
    auto* report = new TLeaderboardReport();
    report->mLeaderboardId = leaderboardId;
    report->mScore = score;
    report->mOwnBackEnd = ownBackEnd;
    (void)Append(kLeaderboardQueue, report);
}

void CStuffToBeSentManager::QueueLeaderboardReport(const HStrNS& board, const char* score, bool ownBackEnd)
{
    // The null test comes first so that the string type is not handed a null pointer.
    QueueLeaderboardReport(board, HStrNS(score ? score : ""), ownBackEnd);
}

void CStuffToBeSentManager::QueueMetric(const HStrNS& category, const HStrNS& name)
{
    // The null parameter leads to the branch that leaves mHasParameter as the constructor set it.
    QueueMetric(category.c_str(), name.c_str(), nullptr);
}

void CStuffToBeSentManager::QueueMetric(const HStrNS& category, const HStrNS& name, const HStrNS& parameter)
{
    // Metrics need the community switch, a settings object and "metrics_enabled" equal to 1. The
    // settings pointer is tested before it is used, so metrics queued before it is set are
    // dropped. Metrics are not merged, as each one records an event of its own.
    if (!mCommunitySwitch || !mSettings || mSettings->GetInt(HStrNS("metrics_enabled")) != 1) return;
    auto* metric = new TMetric();
    metric->mCategory = category;
    metric->mName = name;
    metric->mParameter = parameter;
    // Set even for an empty parameter passed as HStrNS; the C string overload treats null and
    // empty alike as no parameter.
    metric->mHasParameter = true;
    (void)Append(kMetricQueue, metric);
}

void CStuffToBeSentManager::QueueMetric(const char* category, const char* name, const char* parameter)
{
    if (parameter && *parameter) {
        QueueMetric(HStrNS(category ? category : ""), HStrNS(name ? name : ""), HStrNS(parameter));
        return;
    }
    // The conditions are repeated because this branch builds its metric without passing through
    // the overload above.
    if (!mCommunitySwitch || !mSettings || mSettings->GetInt(HStrNS("metrics_enabled")) != 1) return;
    auto* metric = new TMetric();
    metric->mCategory = HStrNS(category ? category : "");
    metric->mName = HStrNS(name ? name : "");
    (void)Append(kMetricQueue, metric);
}

// ---- Community lookups -------------------------------------------------------------------------------

int CStuffToBeSentManager::FindCommunity(const char* type) const
{
    if (!mCommunities) return -1;
    const std::uint32_t count = mCommunities->GetCommunityCount();
    // Letter case is ignored and the first match wins. The index is the community number the
    // player lookups below take, and -1 means not found.
    for (std::uint32_t i = 0; i < count; ++i)
        if (strcasecmp(mCommunities->GetCommunityType(i).c_str(), type) == 0) return static_cast<int>(i);
    return -1;
}

void CStuffToBeSentManager::ReadCommunitySwitches(const res::CResLock& config)
{
    const res::CResLock list = config(HStrNS("Community"));
    // This one switch gates the queueing methods above; the two per-community flags set further
    // down are kept apart from it.
    mCommunitySwitch = ReadFeatureSwitch(list, true);
    dtl::vector<gut::TCommunityConfigEntry> entries;
    gut::ReadCommunityConfig(config, &entries);
    // Slot 0 is "GCenter" and slot 1 the own back end. Both start on, so a community without an
    // entry stays enabled.
    bool enabled[2] = {true, true};
    for (const gut::TCommunityConfigEntry& entry : entries) {
        const char* type = entry.mType.c_str();
        const bool ownBackEnd = strcasecmp(type, "wyndell") == 0;
        if (!ownBackEnd && strcasecmp(type, "GCenter") != 0) continue;
        // The entry's own switch is read from the raw list, so mConfigIndex has to be used and not
        // the position in entries. When a type is listed twice, the later entry decides.
        enabled[ownBackEnd ? 1 : 0] = EntrySwitch(list.ArrayVal(static_cast<std::uint32_t>(entry.mConfigIndex)));
    }
    mCommunityEnabled[0] = enabled[0];
    mCommunityEnabled[1] = enabled[1];
}

int CStuffToBeSentManager::GetWyndellCommunityID() const { return FindCommunity("Wyndell"); }

int CStuffToBeSentManager::GetGCCommunityID() const { return FindCommunity("GCenter"); }

bool CStuffToBeSentManager::GetCommunityPlayerOk(int community) const
{
    // A lookup's -1 can be passed straight in: the sign is tested before the cast, which would
    // turn it into 4294967295.
    if (!mCommunities || community < 0 || static_cast<std::uint32_t>(community) >= mCommunities->GetCommunityCount())
        return false;
    return mCommunities->IsPlayerBound(static_cast<std::uint32_t>(community));
}

HStrNS CStuffToBeSentManager::GetCommunityPlayerID(int community) const
{
    // This check also covers the missing list and the range, so the call below needs no tests of
    // its own.
    if (!GetCommunityPlayerOk(community)) return HStrNS();
    return mCommunities->GetPlayerID(static_cast<std::uint32_t>(community));
}

// ---- Held leaderboard results ---------------------------------------------------------------------

const CStuffToBeSentManager::TLeaderboard* CStuffToBeSentManager::FindLeaderboard(EChallangeType type,
                                                                                  std::uint32_t challenge,
                                                                                  std::uint32_t difficulty,
                                                                                  bool community) const
{
    // The table stays the manager's property; a caller must not hold the pointer past End.
    const int at = __SearchLeaderboard(type, challenge, difficulty, community);
    return at < 0 ? nullptr : mLeaderboards[static_cast<std::uint32_t>(at)];
}

int CStuffToBeSentManager::__SearchLeaderboard(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty,
                                               bool community) const
{
    if (!IsKnownType(type)) return -1;
    for (std::uint32_t i = 0; i < mLeaderboards.size(); ++i) {
        const TLeaderboard* board = mLeaderboards[i];
        if (board->mCommunity != community || board->mDifficulty != difficulty || board->mType != type) continue;
        // Endurance tables match whatever challenge number is asked for, so one stored under 0 is
        // also found with 7. The other types need the exact number.
        if (type == kEndurance || board->mChallenge == challenge) return static_cast<int>(i);
    }
    return -1;
}

CStuffToBeSentManager::TLeaderboard* CStuffToBeSentManager::__AddLeaderboard(EChallangeType type,
                                                                             std::uint32_t challenge,
                                                                             std::uint32_t difficulty, bool community)
{
    // Reusing a table keeps one per type, challenge, difficulty and community. The search is const
    // for the getters' sake; the tables themselves are created non-const below, so casting the
    // const away is valid.
    TLeaderboard* board = const_cast<TLeaderboard*>(FindLeaderboard(type, challenge, difficulty, community));
    if (!board) {
        board = new TLeaderboard();
        // A table that did not get into the list would have no owner, so it is deleted and the
        // caller gets null.
        if (!mLeaderboards.push_back(board)) {
            delete board;
            return nullptr;
        }
    }
    // For a table that was found these writes repeat its key, except that an endurance table takes
    // over the new challenge number. Its old rows stay until an answer replaces them.
    board->mType = type;
    board->mChallenge = challenge;
    board->mDifficulty = difficulty;
    board->mCommunity = community;
    board->mLoading = true;
    return board;
}

void CStuffToBeSentManager::StoreLeaderboardAnswer(EChallangeType type, std::uint32_t challenge,
                                                   std::uint32_t difficulty, bool community,
                                                   const TLeaderboardAnswer& answer)
{
    if (!IsKnownType(type)) return;
    // This marks the table as loading; the flag is taken back once the rows are in.
    TLeaderboard* board = __AddLeaderboard(type, challenge, difficulty, community);
    if (!board) return;
    (void)board->mRows.resize(0);
    // Copying stops at the first row that cannot be stored, which keeps the leading rows in order
    // without a gap. The table still counts as loaded.
    for (const TLeaderboard::TRow& row : answer.mRows)
        if (!board->mRows.push_back(row)) break;
    board->mLoading = false;
    // An answer without a player row leaves the rank, nick and score from an earlier answer in
    // place.
    if (answer.mHasPlayerRow) {
        board->mPlayerRank = answer.mPlayerRow.mRank;
        board->mPlayerNick = answer.mPlayerRow.mNick;
        board->mPlayerScore = answer.mPlayerRow.mScore;
    }
}

const CStuffToBeSentManager::TLeaderboard::TRow* CStuffToBeSentManager::FindRow(EChallangeType type,
                                                                                std::uint32_t challenge,
                                                                                std::uint32_t difficulty,
                                                                                std::uint32_t row, bool community) const
{
    const TLeaderboard* board = FindLeaderboard(type, challenge, difficulty, community);
    // A missing table and a row past the end both give null. The pointer reaches into mRows and
    // must not be kept across a new answer, which refills that list.
    return board && row < board->mRows.size() ? &board->mRows[row] : nullptr;
}

bool CStuffToBeSentManager::ExistsLeaderboard(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty,
                                              bool community) const
{
    return FindLeaderboard(type, challenge, difficulty, community) != nullptr;
}

std::uint32_t CStuffToBeSentManager::GetLeaderboardRowsCount(EChallangeType type, std::uint32_t challenge,
                                                             std::uint32_t difficulty, bool community) const
{
    const TLeaderboard* board = FindLeaderboard(type, challenge, difficulty, community);
    // An empty table also gives 0; ExistsLeaderboard tells the two apart.
    return board ? board->mRows.size() : 0;
}

std::uint32_t CStuffToBeSentManager::GetPlayerRank(EChallangeType type, std::uint32_t challenge,
                                                   std::uint32_t difficulty, bool community) const
{
    const TLeaderboard* board = FindLeaderboard(type, challenge, difficulty, community);
    return board ? board->mPlayerRank : 0;
}

std::int64_t CStuffToBeSentManager::GetPlayerScore(EChallangeType type, std::uint32_t challenge,
                                                   std::uint32_t difficulty, bool community) const
{
    const TLeaderboard* board = FindLeaderboard(type, challenge, difficulty, community);
    return board ? board->mPlayerScore : 0;
}

HStrNS CStuffToBeSentManager::GetPlayerNick(EChallangeType type, std::uint32_t challenge, std::uint32_t difficulty,
                                            bool community) const
{
    const TLeaderboard* board = FindLeaderboard(type, challenge, difficulty, community);
    return board ? board->mPlayerNick : HStrNS();
}

bool CStuffToBeSentManager::IsLeaderboardBeingLoaded(EChallangeType type, std::uint32_t challenge,
                                                     std::uint32_t difficulty, bool community) const
{
    const TLeaderboard* board = FindLeaderboard(type, challenge, difficulty, community);
    // False both for a table that has finished loading and for one that does not exist, so a
    // caller waiting for results has to ask ExistsLeaderboard as well.
    return board && board->mLoading;
}

std::uint32_t CStuffToBeSentManager::GetLeaderboardRankPerRow(EChallangeType type, std::uint32_t challenge,
                                                              std::uint32_t difficulty, std::uint32_t row,
                                                              bool community) const
{
    // The row counts from 0 within the held rows, while the rank is the number the answer
    // delivered for it.
    const TLeaderboard::TRow* at = FindRow(type, challenge, difficulty, row, community);
    return at ? at->mRank : 0;
}

std::int64_t CStuffToBeSentManager::GetLeaderboardScorePerRow(EChallangeType type, std::uint32_t challenge,
                                                              std::uint32_t difficulty, std::uint32_t row,
                                                              bool community) const
{
    const TLeaderboard::TRow* at = FindRow(type, challenge, difficulty, row, community);
    return at ? at->mScore : 0;
}

HStrNS CStuffToBeSentManager::GetLeaderboardNickPerRow(EChallangeType type, std::uint32_t challenge,
                                                       std::uint32_t difficulty, std::uint32_t row,
                                                       bool community) const
{
    const TLeaderboard::TRow* at = FindRow(type, challenge, difficulty, row, community);
    return at ? at->mNick : HStrNS();
}

// ---- Community ids ---------------------------------------------------------------------------------

dtl::basic_string<char> CStuffToBeSentManager::GetLeaderboardName(EChallangeType type, std::uint32_t challenge,
                                                                  std::uint32_t difficulty, bool ownBackEnd) const
{
    dtl::basic_string<char> id;
    // Besides refusing unknown types, this keeps the difficulty inside the two three-entry tables
    // of endings below.
    if (!IsKnownType(type) || difficulty > 2) return id;
    char base[24] = "";
    if (type == kEndurance) {
        std::strcpy(base, "ZF_Endurance");
    } else if (challenge < kChallengesPerType) {
        // The challenge counts from 0 here, so time attack with 2 gives "ZF_Time_3". The
        // "ZF_Time_" text has to stay equal to kTimeAttackPrefix, or QueueLeaderboardReport would
        // rank time boards the wrong way round. Nine letters, ten digits and the terminator fit in
        // the 24 bytes.
        std::snprintf(base, sizeof base, "%s%u", type == kChallenge ? "ZF_Check_" : "ZF_Time_",
                      static_cast<unsigned>(challenge + 1));
    }
    id.append(base);
    static constexpr const char* kOwnEndings[3] = {"_Rookie", "_PRO", "_HARD"};
    // Difficulties 1 and 2 share a board outside the own back end. Challenge 0 at difficulty 2 is
    // "ZF_Check_1_HARD" on the own back end and "ZF_Check_1_PRO_HARD" elsewhere, with "_HD" added
    // on a tablet.
    static constexpr const char* kServiceEndings[3] = {"_Rookie", "_PRO_HARD", "_PRO_HARD"};
    id.append(ownBackEnd ? kOwnEndings[difficulty] : kServiceEndings[difficulty]);
    if (mTablet && !ownBackEnd) id.append("_HD");
    return id;
}

HStrNS CStuffToBeSentManager::GetLeaderboardName(ELeaderboardType type, std::uint32_t challenge,
                                                 std::uint32_t difficulty, bool ownBackEnd)
{
    // As with the requests, the cast needs the two enums to agree in value.
    return HStrNS(GetLeaderboardName(static_cast<EChallangeType>(type), challenge, difficulty, ownBackEnd).c_str());
}

dtl::basic_string<char> CStuffToBeSentManager::GetAchievementName(std::uint32_t achievement, bool ownBackEnd) const
{
    dtl::basic_string<char> id;
    // The own back end's ids are the achievement keeper's.
    if (achievement < kAchievementCount) id.append(CZFAchievements::GetWyndellName(achievement));
    // Tablet ids differ on the outside service alone; the own back end uses one id for both kinds
    // of device.
    if (mTablet && !ownBackEnd) id.append("_HD");
    return id;
}

const CStuffToBeSentManager::HStrNS& CStuffToBeSentManager::GetAchievementKey(std::uint32_t achievement) const
{
    // The keys are built once, on the first call, and kept in the object because the method
    // returns a reference. They use the own back end's names, so the tablet ending does not appear
    // in them.
    if (!mAchievementKeysMade) {
        for (std::uint32_t a = 0; a < kAchievementCount; ++a)
            mAchievementKeys[a] = HStrNS(GetAchievementName(a, true).c_str());
        mAchievementKeysMade = true;
    }
    // A reference has to refer to something, so a number out of range gets the key of achievement
    // 0. Callers that must tell the difference have to check the number first.
    return mAchievementKeys[achievement < kAchievementCount ? achievement : 0];
}

} // namespace qor
