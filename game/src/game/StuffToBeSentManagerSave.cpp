// The outbox's block of "settings.dat": per community ("Wyndell", then
// "GameCenter") an array of user entries, each a dictionary of "UserID",
// "AchievementList" (42 values under the own back end's achievement ids),
// "PendingAchievementList" ("ID", "Value") and "PendingLeaderboardList"
// ("Category", "Score").
#include "game/StuffToBeSentManager.h"

#include <cstring>

#include "game/Report.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace qor {

namespace {

using HStrNS = CStuffToBeSentManager::HStrNS;
using Outbox = CStuffToBeSentManager;

bool IsKindOf(const Outbox::TObject* item, const char* kind) { return std::strcmp(item->GetType(), kind) == 0; }

bool IsNumberType(res::EType type) { return type == res::eFloat || type == res::eInt || type == res::eUnsigned; }

bool IsEmptyId(const HStrNS& id) { return id.c_str()[0] == '\0'; }

// Whether `item` is a report (achievement or score) for `community`.
bool IsReportFor(const Outbox::TObject* item, bool community)
{
    if (IsKindOf(item, "TAchievementReport"))
        return static_cast<const Outbox::TAchievementReport*>(item)->mOwnBackEnd == community;
    if (IsKindOf(item, "TLeaderboardReport"))
        return static_cast<const Outbox::TLeaderboardReport*>(item)->mOwnBackEnd == community;
    return false;
}

const char* CommunityKey(bool community) { return community ? "Wyndell" : "GameCenter"; }

// Writes cells and remembers whether every one of them was attached.
class CEntryWriter {
public:
    explicit CEntryWriter(res::EditRes* doc) : mDoc(doc) {}
    res::EditResRef Dict() { return Check(mDoc->Create(res::Dict{})); }
    res::EditResRef Array() { return Check(mDoc->Create(res::Array{})); }
    template <class V> void Put(res::EditResRef& dict, const char* key, const V& value)
    {
        if (dict.IsEmpty() || !dict.AddPair(HStrNS(key), value)) mOk = false;
    }
    void PutCell(res::EditResRef& dict, const HStrNS& key, const res::EditResRef& value)
    {
        if (dict.IsEmpty() || value.IsEmpty() || !dict.AddPair(key, value)) mOk = false;
    }
    void Append(res::EditResRef& array, const res::EditResRef& value)
    {
        if (array.IsEmpty() || value.IsEmpty() || !array.Add(value)) mOk = false;
    }
    res::EditRes* Doc() const { return mDoc; }
    bool Ok() const { return mOk; }

private:
    res::EditResRef Check(res::EditResRef cell)
    {
        if (cell.IsEmpty()) mOk = false;
        return cell;
    }
    res::EditRes* mDoc;
    bool mOk = true;
};

void WritePending(CEntryWriter& w, res::EditResRef& entry, const Outbox::TObject* const* items, std::uint32_t count,
                  bool community)
{
    res::EditResRef achievements = w.Array();
    res::EditResRef scores = w.Array();
    for (std::uint32_t i = 0; i < count; ++i) {
        const Outbox::TObject* item = items[i];
        if (IsKindOf(item, "TAchievementReport")) {
            const auto* report = static_cast<const Outbox::TAchievementReport*>(item);
            if (report->mOwnBackEnd != community) continue;
            res::EditResRef pair = w.Dict();
            w.Put(pair, "ID", static_cast<int>(report->mAchievement));
            w.Put(pair, "Value", report->mValue);
            w.Append(achievements, pair);
        } else if (IsKindOf(item, "TLeaderboardReport")) {
            const auto* report = static_cast<const Outbox::TLeaderboardReport*>(item);
            if (report->mOwnBackEnd != community) continue;
            res::EditResRef pair = w.Dict();
            w.PutCell(pair, HStrNS("Category"), w.Doc()->Create(report->mLeaderboardId));
            w.PutCell(pair, HStrNS("Score"), w.Doc()->Create(report->mScore));
            w.Append(scores, pair);
        }
    }
    w.PutCell(entry, HStrNS("PendingAchievementList"), achievements);
    w.PutCell(entry, HStrNS("PendingLeaderboardList"), scores);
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
    CEntryWriter w(doc);
    for (const bool community : {true, false}) {
        res::EditResRef users = w.Array();
        const int index = community ? GetWyndellCommunityID() : GetGCCommunityID();
        const bool loggedIn = GetCommunityPlayerOk(index);
        const HStrNS player = loggedIn ? GetCommunityPlayerID(index) : HStrNS();

        // The live entry: the logged-in player's, or the reports queued
        // while nobody is logged in there, kept for whoever logs in first.
        dtl::vector<TObject*> items;
        for (TObject* item : mQueues[kAchievementQueue])
            if (IsReportFor(item, community)) (void)items.push_back(item);
        for (TObject* item : mQueues[kLeaderboardQueue])
            if (IsReportFor(item, community)) (void)items.push_back(item);
        if (loggedIn || !items.empty()) {
            res::EditResRef live = w.Dict();
            w.PutCell(live, HStrNS("UserID"), doc->Create(player));
            res::EditResRef progress = w.Dict();
            for (std::uint32_t a = 0; a < kAchievementCount; ++a) {
                float value = 0.0f;
                if (mProgress)
                    value = mProgress->GetProgress(a);
                else if (a < mRestoredAchievements.size())
                    value = mRestoredAchievements[a];
                w.Put(progress, GetAchievementName(a, true).c_str(), value);
            }
            w.PutCell(live, HStrNS("AchievementList"), progress);
            WritePending(w, live, items.data(), items.size(), community);
            w.Append(users, live);
        }

        // Every stored record of the community stays in the file until it
        // is restored, the logged-in player's too (a save before the
        // restore must not lose it).
        for (const TDataToBeRestoredPerUser* record : mStoredUsers) {
            if (record->mCommunity != community) continue;
            res::EditResRef entry = w.Dict();
            w.PutCell(entry, HStrNS("UserID"), doc->Create(record->mUserId));
            res::EditResRef values = w.Dict();
            const dtl::vector<float>& list = community ? record->mWyndellAchievements : record->mGameCenterAchievements;
            for (std::uint32_t a = 0; a < kAchievementCount; ++a)
                w.Put(values, GetAchievementName(a, true).c_str(), a < list.size() ? list[a] : 0.0f);
            w.PutCell(entry, HStrNS("AchievementList"), values);
            dtl::vector<TObject*> stored;
            for (TObject* item : record->mPendingAchievements) (void)stored.push_back(item);
            for (TObject* item : record->mPendingScores) (void)stored.push_back(item);
            WritePending(w, entry, stored.data(), stored.size(), community);
            w.Append(users, entry);
        }
        w.PutCell(block, HStrNS(CommunityKey(community)), users);
    }
    if (!w.Ok()) ReportPlayProblem("community outbox: the pending reports could not be written whole");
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
                    if (!list.push_back(ReadFloat(values(HStrNS(GetAchievementName(a, true).c_str())), 0.0f))) break;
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
