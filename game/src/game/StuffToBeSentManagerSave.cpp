// The outbox's block of "settings.dat": per community ("Wyndell", then
// "GameCenter") an array of user entries, each a dictionary of "UserID",
// "AchievementList" (42 values under the own back end's achievement ids),
// "PendingAchievementList" ("ID", "Value") and "PendingLeaderboardList"
// ("Category", "Score").
#include "game/StuffToBeSentManager.h"

#include "game/GameDocs.h"
#include "game/Report.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "res/EditWriter.h"

namespace qor {

namespace {

using HStrNS = CStuffToBeSentManager::HStrNS;
using Outbox = CStuffToBeSentManager;

bool IsEmptyId(const HStrNS& id) { return id.c_str()[0] == '\0'; }

// Whether `item` is a report (achievement or score) for `community`.
bool IsReportFor(const Outbox::TObject* item, bool community)
{
    if (item->Is<Outbox::TAchievementReport>())
        return static_cast<const Outbox::TAchievementReport*>(item)->mOwnBackEnd == community;
    if (item->Is<Outbox::TLeaderboardReport>())
        return static_cast<const Outbox::TLeaderboardReport*>(item)->mOwnBackEnd == community;
    return false;
}

const char* CommunityKey(bool community) { return community ? "Wyndell" : "GameCenter"; }

// The block's keys, spelt once per write: the 42 achievement ids would
// otherwise be spelt and looked up again for every entry. Each key's index
// in the document's id table is looked up on its first use, so the table
// lists the ids in the order the block first names them.
class CBlockKeys {
public:
    enum EKey : std::uint32_t {
        kUserId,
        kAchievementList,
        kPendingAchievements,
        kPendingScores,
        kId,
        kValue,
        kCategory,
        kScore,
        kFirstAchievement,
        kKeyCount = kFirstAchievement + Outbox::kAchievementCount
    };
    CBlockKeys(const Outbox& outbox, res::CEditWriter& writer) : mWriter(writer)
    {
        static constexpr const char* kNames[kFirstAchievement] = {
            "UserID", "AchievementList", "PendingAchievementList", "PendingLeaderboardList", "ID", "Value", "Category",
            "Score"};
        for (std::uint32_t k = 0; k < kFirstAchievement; ++k) mNames[k] = HStrNS(kNames[k]);
        for (std::uint32_t a = 0; a < Outbox::kAchievementCount; ++a)
            mNames[kFirstAchievement + a] = outbox.GetAchievementKey(a);
        for (std::uint32_t& index : mIndex) index = res::CEditWriter::kNone;
    }
    // The key's index in the document's id table.
    std::uint32_t operator[](std::uint32_t key)
    {
        if (mIndex[key] == res::CEditWriter::kNone) mIndex[key] = mWriter.Key(mNames[key]);
        return mIndex[key];
    }
    // The 42 achievements' indexes, in their order.
    const std::uint32_t* Achievements()
    {
        for (std::uint32_t a = 0; a < Outbox::kAchievementCount; ++a) (void)(*this)[kFirstAchievement + a];
        return mIndex + kFirstAchievement;
    }

private:
    res::CEditWriter& mWriter;
    HStrNS mNames[kKeyCount];
    std::uint32_t mIndex[kKeyCount];
};

// The 42 values under the achievements' ids.
void PutProgress(res::CEditWriter& w, CBlockKeys& keys, std::uint32_t entry, const float* values, std::uint32_t count)
{
    const std::uint32_t progress = w.Dict(Outbox::kAchievementCount);
    if (progress == res::CEditWriter::kNone) return;
    float list[Outbox::kAchievementCount];
    for (std::uint32_t a = 0; a < Outbox::kAchievementCount; ++a) list[a] = a < count ? values[a] : 0.0f;
    w.PutFloats(progress, keys.Achievements(), list, Outbox::kAchievementCount);
    w.PutCell(entry, keys[CBlockKeys::kAchievementList], progress);
}

void WritePending(res::CEditWriter& w, CBlockKeys& keys, std::uint32_t entry, const Outbox::TObject* const* items,
                  std::uint32_t count, bool community)
{
    std::uint32_t achievementCount = 0;
    std::uint32_t scoreCount = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (items[i]->Is<Outbox::TAchievementReport>()) ++achievementCount;
        if (items[i]->Is<Outbox::TLeaderboardReport>()) ++scoreCount;
    }
    const std::uint32_t achievements = w.Array(achievementCount);
    const std::uint32_t scores = w.Array(scoreCount);
    if (achievements == res::CEditWriter::kNone || scores == res::CEditWriter::kNone) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Outbox::TObject* item = items[i];
        if (item->Is<Outbox::TAchievementReport>()) {
            const auto* report = static_cast<const Outbox::TAchievementReport*>(item);
            if (report->mOwnBackEnd != community) continue;
            const std::uint32_t pair = w.Dict(2);
            if (pair == res::CEditWriter::kNone) continue;
            const res::TEditPair both[] = {w.Int(keys[CBlockKeys::kId], static_cast<int>(report->mAchievement)),
                                           w.Float(keys[CBlockKeys::kValue], report->mValue)};
            w.PutPairs(pair, both, 2);
            w.Append(achievements, pair);
        } else if (item->Is<Outbox::TLeaderboardReport>()) {
            const auto* report = static_cast<const Outbox::TLeaderboardReport*>(item);
            if (report->mOwnBackEnd != community) continue;
            const std::uint32_t pair = w.Dict(2);
            if (pair == res::CEditWriter::kNone) continue;
            // The ids in the order the table has always listed them: each
            // key before its value.
            const res::TEditPair category = w.Id(keys[CBlockKeys::kCategory], report->mLeaderboardId);
            const res::TEditPair score = w.Id(keys[CBlockKeys::kScore], report->mScore);
            const res::TEditPair both[] = {category, score};
            w.PutPairs(pair, both, 2);
            w.Append(scores, pair);
        }
    }
    w.PutCell(entry, keys[CBlockKeys::kPendingAchievements], achievements);
    w.PutCell(entry, keys[CBlockKeys::kPendingScores], scores);
}

// A float of a number node; `def` for anything else.
float ReadFloat(const res::CResLock& node, float def)
{
    return node.GetCount() == 0 && IsNumberType(node.GetType()) ? node.AsFloat(def) : def;
}

HStrNS ReadId(const res::CResLock& node) { return node.AsStrId(HStrNS()); }

} // namespace

HStrNS CStuffToBeSentManager::GetId() const { return HStrNS("StuffToBeSentManager"); }

void CStuffToBeSentManager::Serialize(res::EditResRef& block)
{
    res::EditRes* doc = block.GetBase();
    if (!doc) return;
    res::CEditWriter w(*doc);
    // About what the block makes: per entry its dictionary, id, progress
    // and lists; per report its pair; an id per key, per entry and per
    // report (a report's leaderboard is usually its own; scores repeat).
    std::uint32_t entries = 2 + mStoredUsers.size();
    std::uint32_t reports = mQueues[kAchievementQueue].size() + mQueues[kLeaderboardQueue].size();
    for (const TDataToBeRestoredPerUser* record : mStoredUsers)
        reports += record->mPendingAchievements.size() + record->mPendingScores.size();
    w.Reserve(entries * (12 + 2 * kAchievementCount) + reports * 5, CBlockKeys::kKeyCount + entries + reports);
    CBlockKeys keys(*this, w);
    bool ok = true;
    // Room for the most reports one entry lists.
    dtl::vector<TObject*> items;
    std::uint32_t most = mQueues[kAchievementQueue].size() + mQueues[kLeaderboardQueue].size();
    for (const TDataToBeRestoredPerUser* record : mStoredUsers) {
        const std::uint32_t held = record->mPendingAchievements.size() + record->mPendingScores.size();
        most = held > most ? held : most;
    }
    (void)items.reserve(most);
    for (const bool community : {true, false}) {
        const std::uint32_t users = w.Array();
        const int index = community ? GetWyndellCommunityID() : GetGCCommunityID();
        const bool loggedIn = GetCommunityPlayerOk(index);
        const HStrNS player = loggedIn ? GetCommunityPlayerID(index) : HStrNS();

        // The live entry: the logged-in player's, or the reports queued
        // while nobody is logged in there, kept for whoever logs in first.
        items.clear();
        for (TObject* item : mQueues[kAchievementQueue])
            if (IsReportFor(item, community)) (void)items.push_back(item);
        for (TObject* item : mQueues[kLeaderboardQueue])
            if (IsReportFor(item, community)) (void)items.push_back(item);
        if (loggedIn || !items.empty()) {
            const std::uint32_t live = w.Dict(4);
            w.PutId(live, keys[CBlockKeys::kUserId], player);
            float progress[kAchievementCount] = {};
            for (std::uint32_t a = 0; a < kAchievementCount; ++a) {
                if (mProgress)
                    progress[a] = mProgress->GetProgress(a);
                else if (a < mRestoredAchievements.size())
                    progress[a] = mRestoredAchievements[a];
            }
            PutProgress(w, keys, live, progress, kAchievementCount);
            WritePending(w, keys, live, items.data(), items.size(), community);
            w.Append(users, live);
        }

        // Every stored record of the community stays in the file until it
        // is restored, the logged-in player's too (a save before the
        // restore must not lose it).
        for (const TDataToBeRestoredPerUser* record : mStoredUsers) {
            if (record->mCommunity != community) continue;
            const std::uint32_t entry = w.Dict(4);
            w.PutId(entry, keys[CBlockKeys::kUserId], record->mUserId);
            const dtl::vector<float>& list = community ? record->mWyndellAchievements : record->mGameCenterAchievements;
            PutProgress(w, keys, entry, list.data(), list.size());
            items.clear();
            for (TObject* item : record->mPendingAchievements) (void)items.push_back(item);
            for (TObject* item : record->mPendingScores) (void)items.push_back(item);
            WritePending(w, keys, entry, items.data(), items.size(), community);
            w.Append(users, entry);
        }
        // The block is the caller's: it may hold keys already.
        const res::EditResRef list = w.Handle(users);
        if (list.IsEmpty() || !block.AddPair(HStrNS(CommunityKey(community)), list)) ok = false;
    }
    if (!ok || !w.Ok()) ReportPlayProblem("community outbox: the pending reports could not be written whole");
}

bool CStuffToBeSentManager::UnSerialize(const res::CResLock& block, float)
{
    for (const bool community : {true, false}) {
        const res::CResLock users = block(HStrNS(CommunityKey(community)));
        if (users.GetType() != res::eArray) continue;
        for (std::uint32_t u = 0; u < users.GetCount(); ++u) {
            const res::CResLock entry = users.ArrayVal(u);
            if (entry.GetType() != res::eDict) continue;
            auto* record = new TDataToBeRestoredPerUser();
            record->mCommunity = community;
            record->mUserId = ReadId(entry(HStrNS("UserID")));

            const res::CResLock achievements = entry(HStrNS("PendingAchievementList"));
            for (std::uint32_t i = 0; achievements.GetType() == res::eArray && i < achievements.GetCount(); ++i) {
                const res::CResLock pair = achievements.ArrayVal(i);
                const res::CResLock id = pair(HStrNS("ID"));
                if (id.GetCount() != 0 || !IsNumberType(id.GetType())) continue;
                const int number = id.AsInt(-1);
                if (number < 0 || number >= static_cast<int>(kAchievementCount)) continue;
                auto* report = new TAchievementReport();
                report->mAchievement = static_cast<std::uint32_t>(number);
                report->mValue = ReadFloat(pair(HStrNS("Value")), 0.0f);
                report->mOwnBackEnd = community;
                if (!record->mPendingAchievements.push_back(report)) delete report;
            }
            const res::CResLock scores = entry(HStrNS("PendingLeaderboardList"));
            for (std::uint32_t i = 0; scores.GetType() == res::eArray && i < scores.GetCount(); ++i) {
                const res::CResLock pair = scores.ArrayVal(i);
                auto* report = new TLeaderboardReport();
                report->mLeaderboardId = ReadId(pair(HStrNS("Category")));
                report->mScore = ReadId(pair(HStrNS("Score")));
                report->mOwnBackEnd = community;
                if (!record->mPendingScores.push_back(report)) delete report;
            }
            // Looked up by id, so a list written with fewer or more pairs
            // (or in another order) gives each achievement its own value.
            const res::CResLock values = entry(HStrNS("AchievementList"));
            dtl::vector<float>& list = community ? record->mWyndellAchievements : record->mGameCenterAchievements;
            if (values.GetType() == res::eDict && values.GetCount() != 0)
                for (std::uint32_t a = 0; a < kAchievementCount; ++a)
                    if (!list.push_back(ReadFloat(values(GetAchievementKey(a)), 0.0f))) break;
            if (!mStoredUsers.push_back(record)) DestroyRecord(record);
        }
    }
    // Reports kept while nobody was logged in wait in the queues again,
    // merged with whatever this run queues for the same board or
    // achievement: kept as a record beside the live ones, every save would
    // add another copy of them.
    for (std::uint32_t i = 0; i < mStoredUsers.size();)
        if (IsEmptyId(mStoredUsers[i]->mUserId))
            (void)RestoreRecord(i);
        else
            ++i;
    return true;
}

void CStuffToBeSentManager::DestroyRecord(TDataToBeRestoredPerUser* record)
{
    if (!record) return;
    for (TObject* item : record->mPendingAchievements) delete item;
    for (TObject* item : record->mPendingScores) delete item;
    delete record;
}

bool CStuffToBeSentManager::__RestoreData()
{
    const int own = GetWyndellCommunityID();
    if (GetCommunityPlayerOk(own)) return __RestoreData(true, GetCommunityPlayerID(own));
    const int service = GetGCCommunityID();
    if (GetCommunityPlayerOk(service)) return __RestoreData(false, GetCommunityPlayerID(service));
    return false;
}

bool CStuffToBeSentManager::__RestoreData(bool community, const HStrNS& userId)
{
    bool found = false;
    // Reports stored while nobody was logged in go to this player too.
    for (std::uint32_t i = 0; i < mStoredUsers.size();) {
        const TDataToBeRestoredPerUser* record = mStoredUsers[i];
        const bool mine = record->mCommunity == community && record->mUserId == userId;
        const bool orphan = record->mCommunity == community && IsEmptyId(record->mUserId) && !IsEmptyId(userId);
        if (!mine && !orphan) {
            ++i;
            continue;
        }
        if (mine && !found) {
            found = true;
            __SaveAchievements(record->mGameCenterAchievements, record->mWyndellAchievements);
        }
        (void)RestoreRecord(i);
    }
    // A player without a stored record starts from the local progress.
    if (!found)
        for (std::uint32_t a = mRestoredAchievements.size(); a < kAchievementCount; ++a)
            if (!mRestoredAchievements.push_back(0.0f)) break;
    mRestored = true;
    return true;
}

bool CStuffToBeSentManager::RestoreRecord(std::uint32_t index)
{
    TDataToBeRestoredPerUser* record = mStoredUsers[index];
    for (TObject* item : record->mPendingAchievements) {
        const auto* report = static_cast<const TAchievementReport*>(item);
        QueueAchievementReport(report->mAchievement, report->mValue, record->mCommunity);
    }
    for (TObject* item : record->mPendingScores) {
        const auto* report = static_cast<const TLeaderboardReport*>(item);
        QueueLeaderboardReport(report->mLeaderboardId, report->mScore, record->mCommunity);
    }
    (void)mStoredUsers.erase(&mStoredUsers[index]);
    DestroyRecord(record);
    return true;
}

void CStuffToBeSentManager::__SaveAchievements(const dtl::vector<float>& first, const dtl::vector<float>& second)
{
    if (second.empty()) {
        for (float v : first) (void)mRestoredAchievements.push_back(v);
    } else if (first.empty()) {
        for (float v : second) (void)mRestoredAchievements.push_back(v);
    } else {
        for (std::uint32_t i = 0; i < second.size(); ++i) {
            const float a = i < first.size() ? first[i] : 0.0f;
            (void)mRestoredAchievements.push_back(a >= second[i] ? a : second[i]);
        }
    }
}

} // namespace qor
