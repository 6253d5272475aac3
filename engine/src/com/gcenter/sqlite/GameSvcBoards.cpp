// Scores and their pages (com/gcenter/sqlite/GameSvcStore.h). The file keeps
// each player's best score of every scope asked for, with the number of
// players and counts of the rank keys by ranges, all changed in the score
// report's own transaction: a page reads its rows from an index and a rank
// from a few counts instead of ranking the whole board.
#include <climits>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "GameSvcSql.h"
#include "com/gcenter/sqlite/GameSvcStore.h"

namespace qor::com::gcsvc {

namespace {

// A rank key ranks lower first: an ascending board's score is its own key, a
// descending board's is the score's bitwise complement, which reverses the
// order without overflowing at either end.
std::int64_t RankKey(std::int64_t value, bool ascending) { return ascending ? value : ~value; }
std::int64_t ValueOfKey(std::int64_t key, bool ascending) { return ascending ? key : ~key; }

// Counts are kept of the keys in ranges of 2^4, 2^8 .. 2^60 (level 1 to 15):
// the keys before one are the counts of the ranges before its own at each
// level within the next level's range, and the keys of its own 2^4 range.
// Small ranges keep the counts a rank reads few.
constexpr int kBits = 4;
constexpr int kLevels = 15;
std::int64_t Bucket(std::int64_t key, int level) { return key >> (kBits * level); }
// The first range at `level` within the next level's range around `own`.
std::int64_t FirstSibling(std::int64_t own, int level)
{
    return level == kLevels ? std::numeric_limits<std::int64_t>::min() : (own >> kBits) * (1 << kBits);
}

// The statement that counts a rank's keys before it over levels 1 to
// `levels` (above them every key of the scope shares one range): the ranges'
// bounds from ?5 on, two a level, then the start of the key's own range.
std::string RankSql(int levels)
{
    std::string ranges;
    for (int level = 1; level <= levels; ++level)
        ranges += (level > 1 ? ", (" : "(") + std::to_string(level) + ", ?" + std::to_string(3 + 2 * level) + ", ?" +
                  std::to_string(4 + 2 * level) + ")";
    const std::string own = "?" + std::to_string(5 + 2 * levels);
    return "WITH ranges(level, first, own) AS (VALUES" + ranges +
           ") SELECT (SELECT COALESCE(SUM(c.n), 0) FROM ranges AS r CROSS JOIN key_counts AS c"
           " ON c.category = ?1 AND c.slot = ?2 AND c.level = r.level AND c.bucket >= r.first AND c.bucket < r.own)"
           " + (SELECT COUNT(*) FROM best WHERE category = ?1 AND slot = ?2 AND k >= " +
           own +
           " AND k < ?3)"
           " + (SELECT COUNT(*) FROM best WHERE category = ?1 AND slot = ?2 AND k = ?3 AND player < ?4)";
}

// The statement that counts a scope's keys at every level afresh. SQLite's
// >> extends the sign as Bucket does.
std::string CountsSql()
{
    std::string levels;
    for (int level = 1; level <= kLevels; ++level) levels += (level > 1 ? ", (" : "(") + std::to_string(level) + ")";
    const std::string bucket = "k >> (" + std::to_string(kBits) + " * level)";
    return "WITH levels(level) AS (VALUES" + levels +
           ") INSERT INTO key_counts(category, slot, level, bucket, n) SELECT ?1, ?2, level, " + bucket +
           ", COUNT(*) FROM best, levels WHERE category = ?1 AND slot = ?2 GROUP BY level, " + bucket;
}

// The start of the all-time scope: every date.
constexpr std::int64_t kAllTime = std::numeric_limits<std::int64_t>::min();

int ToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX)); }

} // namespace

struct CGameSvcStore::TKept {
    std::int64_t mSince = 0;
    std::int64_t mTotal = 0;
    // Bounds of the keys the scope held since its rows were made: above the
    // level where they share a range, no count is needed for a rank.
    std::int64_t mLow = 0;
    std::int64_t mHigh = 0;
};

bool CGameSvcStore::Ascending(const std::string& category)
{
    std::int64_t ascending = 0;
    CStmt q(Statement("SELECT ascending FROM categories WHERE id = ?1"));
    q.Text(1, category);
    return q.One(&ascending) && ascending != 0;
}

bool CGameSvcStore::KeptBest(const std::string& category, int slot, const std::string& player, bool* found,
                             std::int64_t* key, std::int64_t* date)
{
    CStmt q(Statement("SELECT k, date FROM best WHERE category = ?1 AND slot = ?2 AND player = ?3"));
    q.Text(1, category).Int(2, slot).Text(3, player);
    const int rc = q.Step();
    *found = rc == SQLITE_ROW;
    if (*found) {
        *key = q.ColInt(0);
        *date = q.ColInt(1);
    }
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool CGameSvcStore::Count(const std::string& category, int slot, std::int64_t key, int delta)
{
    for (int level = 1; level <= kLevels; ++level)
        if (!CStmt(Statement("INSERT INTO key_counts(category, slot, level, bucket, n) VALUES(?1, ?2, ?3, ?4, ?5)"
                             " ON CONFLICT(category, slot, level, bucket) DO UPDATE SET n = n + excluded.n"))
                 .Text(1, category)
                 .Int(2, slot)
                 .Int(3, level)
                 .Int(4, Bucket(key, level))
                 .Int(5, delta)
                 .Run())
            return false;
    return true;
}

// A kept best score joins (`in`) or leaves the counts of its scope and the
// circles of the players who have its player as a friend.
bool CGameSvcStore::Ranked(const std::string& category, int slot, const std::string& player, std::int64_t key,
                           std::int64_t date, bool in)
{
    if (!Count(category, slot, key, in ? 1 : -1)) return false;
    if (!in)
        return CStmt(Statement("DELETE FROM circle WHERE category = ?1 AND slot = ?2 AND owner IN"
                               " (SELECT player FROM friends WHERE friend = ?3) AND k = ?4 AND player = ?3"))
            .Text(1, category)
            .Int(2, slot)
            .Text(3, player)
            .Int(4, key)
            .Run();
    return CStmt(Statement("UPDATE kept SET lo = MIN(lo, ?3), hi = MAX(hi, ?3) WHERE category = ?1 AND slot = ?2"))
               .Text(1, category)
               .Int(2, slot)
               .Int(3, key)
               .Run() &&
           CStmt(Statement("INSERT OR REPLACE INTO circle(category, slot, owner, k, player, date)"
                           " SELECT ?1, ?2, player, ?4, ?3, ?5 FROM friends WHERE friend = ?3"))
               .Text(1, category)
               .Int(2, slot)
               .Text(3, player)
               .Int(4, key)
               .Int(5, date)
               .Run();
}

bool CGameSvcStore::PutFriend(const std::string& player, const std::string& friendId)
{
    if (!FitsId(player) || !FitsId(friendId)) return false;
    CSavepoint put = Savepoint();
    // The friend's kept best scores join the player's circle.
    return CStmt(Statement("INSERT OR IGNORE INTO friends(player, friend) VALUES(?1, ?2)"))
               .Text(1, player)
               .Text(2, friendId)
               .Run() &&
           CStmt(Statement("INSERT OR REPLACE INTO circle(category, slot, owner, k, player, date)"
                           " SELECT b.category, b.slot, ?1, b.k, b.player, b.date FROM kept AS t CROSS JOIN best AS b"
                           " ON b.category = t.category AND b.slot = t.slot AND b.player = ?2"))
               .Text(1, player)
               .Text(2, friendId)
               .Run() &&
           put.Release();
}

bool CGameSvcStore::Offer(const std::string& category, int slot, const std::string& player, std::int64_t key,
                          std::int64_t date)
{
    bool kept = false;
    std::int64_t keptKey = 0;
    std::int64_t keptDate = 0;
    if (!KeptBest(category, slot, player, &kept, &keptKey, &keptDate)) return false;
    // Of equal scores the earlier stays.
    if (kept && (keptKey < key || (keptKey == key && keptDate <= date))) return true;
    if (kept && !Ranked(category, slot, player, keptKey, keptDate, false)) return false;
    if (!kept && !CStmt(Statement("UPDATE kept SET total = total + 1 WHERE category = ?1 AND slot = ?2"))
                      .Text(1, category)
                      .Int(2, slot)
                      .Run())
        return false;
    return CStmt(Statement("INSERT OR REPLACE INTO best(category, slot, player, k, date) VALUES(?1, ?2, ?3, ?4, ?5)"))
               .Text(1, category)
               .Int(2, slot)
               .Text(3, player)
               .Int(4, key)
               .Int(5, date)
               .Run() &&
           Ranked(category, slot, player, key, date, true);
}

bool CGameSvcStore::AddScore(const TScore& score)
{
    if (!FitsId(score.mPlayerId) || !FitsId(score.mCategory)) return false;
    CSavepoint add = Savepoint();
    if (!CStmt(Statement("INSERT INTO scores(category, player, value, date) VALUES(?1, ?2, ?3, ?4)"))
             .Text(1, score.mCategory)
             .Text(2, score.mPlayerId)
             .Int(3, score.mValue)
             .Int(4, score.mDate)
             .Run())
        return false;
    // Every kept scope the score falls in.
    std::vector<int> slots;
    {
        CStmt q(Statement("SELECT slot FROM kept WHERE category = ?1 AND since <= ?2"));
        q.Text(1, score.mCategory).Int(2, score.mDate);
        int rc;
        while ((rc = q.Step()) == SQLITE_ROW) slots.push_back(static_cast<int>(q.ColInt(0)));
        if (rc != SQLITE_DONE) return false;
    }
    const std::int64_t key = RankKey(score.mValue, Ascending(score.mCategory));
    for (int slot : slots)
        if (!Offer(score.mCategory, slot, score.mPlayerId, key, score.mDate)) return false;
    return add.Release();
}

bool CGameSvcStore::Rebuild(const std::string& category, int slot, std::int64_t since)
{
    const bool ascending = Ascending(category);
    for (const char* sql : {"DELETE FROM best WHERE category = ?1 AND slot = ?2",
                            "DELETE FROM key_counts WHERE category = ?1 AND slot = ?2",
                            "DELETE FROM circle WHERE category = ?1 AND slot = ?2"})
        if (!CStmt(Statement(sql)).Text(1, category).Int(2, slot).Run()) return false;
    // Each player's best of the scope, the earlier of equal scores.
    if (!CStmt(Statement("INSERT INTO best(category, slot, player, k, date) SELECT ?1, ?2, player, k, date FROM"
                         " (SELECT player, k, date, ROW_NUMBER() OVER (PARTITION BY player ORDER BY k, date) AS n"
                         " FROM (SELECT player, CASE WHEN ?4 THEN value ELSE ~value END AS k, date FROM scores"
                         " WHERE category = ?1 AND date >= ?3)) WHERE n = 1"))
             .Text(1, category)
             .Int(2, slot)
             .Int(3, since)
             .Int(4, ascending ? 1 : 0)
             .Run())
        return false;
    static const std::string sCounts = CountsSql();
    if (!CStmt(Statement(sCounts.c_str())).Text(1, category).Int(2, slot).Run()) return false;
    if (!CStmt(Statement("INSERT INTO circle(category, slot, owner, k, player, date)"
                         " SELECT ?1, ?2, f.player, b.k, b.player, b.date FROM best AS b JOIN friends AS f"
                         " ON f.friend = b.player WHERE b.category = ?1 AND b.slot = ?2"))
             .Text(1, category)
             .Int(2, slot)
             .Run())
        return false;
    return CStmt(Statement("INSERT OR REPLACE INTO kept(category, slot, since, total, lo, hi) SELECT ?1, ?2, ?3,"
                           " COUNT(*), COALESCE(MIN(k), 0), COALESCE(MAX(k), 0) FROM best"
                           " WHERE category = ?1 AND slot = ?2"))
        .Text(1, category)
        .Int(2, slot)
        .Int(3, since)
        .Run();
}

bool CGameSvcStore::DropAged(const std::string& category, int slot, std::int64_t since)
{
    const bool ascending = Ascending(category);
    std::vector<std::pair<std::string, std::int64_t>> aged;
    {
        CStmt q(Statement("SELECT player, k FROM best WHERE category = ?1 AND slot = ?2 AND date < ?3"));
        q.Text(1, category).Int(2, slot).Int(3, since);
        int rc;
        while ((rc = q.Step()) == SQLITE_ROW) aged.emplace_back(q.ColText(0), q.ColInt(1));
        if (rc != SQLITE_DONE) return false;
    }
    std::int64_t gone = 0;
    for (const auto& [player, key] : aged) {
        if (!Ranked(category, slot, player, key, 0, false)) return false;
        // The player's best of what is left in the scope, if anything.
        bool found = false;
        std::int64_t newKey = 0;
        std::int64_t newDate = 0;
        {
            CStmt q(Statement("SELECT CASE WHEN ?4 THEN value ELSE ~value END AS k, date FROM scores"
                              " WHERE category = ?1 AND player = ?2 AND date >= ?3 ORDER BY k, date LIMIT 1"));
            q.Text(1, category).Text(2, player).Int(3, since).Int(4, ascending ? 1 : 0);
            const int rc = q.Step();
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
            found = rc == SQLITE_ROW;
            if (found) {
                newKey = q.ColInt(0);
                newDate = q.ColInt(1);
            }
        }
        if (found) {
            if (!CStmt(Statement("UPDATE best SET k = ?4, date = ?5 WHERE category = ?1 AND slot = ?2 AND player = ?3"))
                     .Text(1, category)
                     .Int(2, slot)
                     .Text(3, player)
                     .Int(4, newKey)
                     .Int(5, newDate)
                     .Run() ||
                !Ranked(category, slot, player, newKey, newDate, true))
                return false;
        } else {
            if (!CStmt(Statement("DELETE FROM best WHERE category = ?1 AND slot = ?2 AND player = ?3"))
                     .Text(1, category)
                     .Int(2, slot)
                     .Text(3, player)
                     .Run())
                return false;
            ++gone;
        }
    }
    return CStmt(Statement("UPDATE kept SET since = ?3, total = total - ?4 WHERE category = ?1 AND slot = ?2"))
        .Text(1, category)
        .Int(2, slot)
        .Int(3, since)
        .Int(4, gone)
        .Run();
}

// The kept rows of a scope made ready for a start: made when missing or
// kept for a later start, rid of what aged out for an earlier one.
bool CGameSvcStore::Keep(const std::string& category, int slot, std::int64_t since, TKept* kept)
{
    auto read = [&](bool* found) {
        CStmt q(Statement("SELECT since, total, lo, hi FROM kept WHERE category = ?1 AND slot = ?2"));
        q.Text(1, category).Int(2, slot);
        const int rc = q.Step();
        *found = rc == SQLITE_ROW;
        if (*found) *kept = {q.ColInt(0), q.ColInt(1), q.ColInt(2), q.ColInt(3)};
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    };
    bool found = false;
    if (!read(&found)) return false;
    if (found && kept->mSince == since) return true;
    if (found && kept->mSince < since) {
        std::int64_t aged = 0;
        CStmt q(Statement("SELECT 1 FROM best WHERE category = ?1 AND slot = ?2 AND date < ?3 LIMIT 1"));
        q.Text(1, category).Int(2, slot).Int(3, since);
        if (!q.One(&aged)) return false;
        // Nothing aged out: the rows serve the later start as they are.
        if (!aged) return true;
    }
    CSavepoint change = Savepoint();
    const bool made = found && kept->mSince < since ? DropAged(category, slot, since) : Rebuild(category, slot, since);
    return made && change.Release() && read(&found) && found;
}

bool CGameSvcStore::RankOf(const std::string& category, int slot, const TKept& kept, std::int64_t key,
                           const std::string& player, std::int64_t* rank)
{
    // The keys before this one: the counts of the ranges before its own at
    // each level up to where the scope's keys share one range, the keys of
    // its own smallest range below it, and the equal keys of players before
    // it by id.
    static const std::vector<std::string> sRank = [] {
        std::vector<std::string> all(1);
        for (int levels = 1; levels <= kLevels; ++levels) all.push_back(RankSql(levels));
        return all;
    }();
    int levels = 1;
    while (levels < kLevels && Bucket(kept.mLow, levels + 1) != Bucket(kept.mHigh, levels + 1)) ++levels;
    CStmt q(Statement(sRank[levels].c_str()));
    q.Text(1, category).Int(2, slot).Int(3, key).Text(4, player);
    for (int level = 1; level <= levels; ++level) {
        const std::int64_t own = Bucket(key, level);
        q.Int(3 + 2 * level, FirstSibling(own, level)).Int(4 + 2 * level, own);
    }
    q.Int(5 + 2 * levels, Bucket(key, 1) * (1 << kBits));
    std::int64_t before = 0;
    if (!q.One(&before)) return false;
    *rank = before + 1;
    return true;
}

bool CGameSvcStore::GlobalPage(const std::string& localPlayer, const TScoreQuery& query, int slot, const TKept& kept,
                               bool ascending, TScorePage* out)
{
    const int count = std::min(query.mCount, kMaxPage);
    {
        CStmt q(Statement("SELECT player, k, date FROM best WHERE category = ?1 AND slot = ?2"
                          " ORDER BY k, player LIMIT ?3 OFFSET ?4"));
        q.Text(1, query.mCategory).Int(2, slot).Int(3, count).Int(4, query.mFirst - 1);
        int rc;
        while ((rc = q.Step()) == SQLITE_ROW)
            out->mScores.push_back({q.ColText(0), query.mCategory, ValueOfKey(q.ColInt(1), ascending), q.ColInt(2),
                                    query.mFirst + static_cast<int>(out->mScores.size())});
        if (rc != SQLITE_DONE) return false;
    }
    bool ranked = false;
    std::int64_t key = 0;
    std::int64_t date = 0;
    if (!KeptBest(query.mCategory, slot, localPlayer, &ranked, &key, &date)) return false;
    if (ranked) {
        std::int64_t rank = 0;
        if (!RankOf(query.mCategory, slot, kept, key, localPlayer, &rank)) return false;
        out->mLocal = {localPlayer, query.mCategory, ValueOfKey(key, ascending), date, std::max(1, ToInt(rank))};
    }
    out->mTotal = ToInt(kept.mTotal);
    return true;
}

bool CGameSvcStore::CirclePage(const std::string& localPlayer, const TScoreQuery& query, int slot, bool ascending,
                               TScorePage* out)
{
    bool mine = false;
    std::int64_t myKey = 0;
    std::int64_t myDate = 0;
    if (!KeptBest(query.mCategory, slot, localPlayer, &mine, &myKey, &myDate)) return false;
    const std::int64_t first = query.mFirst;
    const std::int64_t end = first + std::min(query.mCount, kMaxPage);
    std::int64_t rank = 0;
    auto place = [&](std::string player, std::int64_t key, std::int64_t date, bool local) {
        ++rank;
        const bool inPage = rank >= first && rank < end;
        if (!inPage && !local) return;
        const TScore s{std::move(player), query.mCategory, ValueOfKey(key, ascending), date, ToInt(rank)};
        if (inPage) out->mScores.push_back(s);
        if (local) out->mLocal = s;
    };
    // The friends' kept rows in rank order, the local player's own placed
    // among them.
    CStmt q(Statement("SELECT player, k, date FROM circle WHERE category = ?1 AND slot = ?2 AND owner = ?3"
                      " ORDER BY k, player"));
    q.Text(1, query.mCategory).Int(2, slot).Text(3, localPlayer);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
        std::string player = q.ColText(0);
        // A player listed among its own friends counts once.
        if (player == localPlayer) continue;
        const std::int64_t key = q.ColInt(1);
        if (mine && (myKey < key || (myKey == key && localPlayer < player))) {
            place(localPlayer, myKey, myDate, true);
            mine = false;
        }
        place(std::move(player), key, q.ColInt(2), false);
    }
    if (rc != SQLITE_DONE) return false;
    if (mine) place(localPlayer, myKey, myDate, true);
    out->mTotal = ToInt(rank);
    return true;
}

bool CGameSvcStore::ScorePage(const std::string& localPlayer, const TScoreQuery& query, TScorePage* out)
{
    *out = {};
    if (!FitsId(query.mCategory) || query.mFirst < 1 || query.mCount < 0) return false;
    const bool allTime = query.mSince <= 0;
    const int slot = allTime ? 0 : query.mKeptRows == TScoreQuery::kDayRows ? 2 : 1;
    // One transaction for the page's reads, and the kept rows' change if any.
    CSavepoint page = Savepoint();
    TKept kept;
    if (!Keep(query.mCategory, slot, allTime ? kAllTime : query.mSince, &kept)) return false;
    const bool ascending = Ascending(query.mCategory);
    const bool answered = query.mFriendsOnly ? CirclePage(localPlayer, query, slot, ascending, out)
                                             : GlobalPage(localPlayer, query, slot, kept, ascending, out);
    if (!answered || !page.Release()) {
        *out = {};
        return false;
    }
    return true;
}

} // namespace qor::com::gcsvc
