// The local platform game service's file (com/gcenter/sqlite/GameSvcStore.h).
#include "com/gcenter/sqlite/GameSvcStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace qor::com::gcsvc {

namespace {

// One prepared statement; every value is bound, never spliced into the text.
class CStmt {
public:
    CStmt(sqlite3* db, const char* sql)
    {
        if (db && sqlite3_prepare_v2(db, sql, -1, &mStmt, nullptr) != SQLITE_OK) mStmt = nullptr;
    }
    ~CStmt() { sqlite3_finalize(mStmt); }
    CStmt(const CStmt&) = delete;
    CStmt& operator=(const CStmt&) = delete;

    bool Ok() const { return mStmt != nullptr; }
    CStmt& Text(int index, const std::string& text)
    {
        if (mStmt) sqlite3_bind_text(mStmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    CStmt& Int(int index, std::int64_t value)
    {
        if (mStmt) sqlite3_bind_int64(mStmt, index, value);
        return *this;
    }
    CStmt& Real(int index, double value)
    {
        if (mStmt) sqlite3_bind_double(mStmt, index, value);
        return *this;
    }
    CStmt& Blob(int index, const std::vector<std::uint8_t>& bytes)
    {
        if (mStmt) sqlite3_bind_blob(mStmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return mStmt ? sqlite3_step(mStmt) : SQLITE_ERROR; }
    bool Run() { return Step() == SQLITE_DONE; }

    // Column readers bound the text they copy, whatever the file holds.
    std::string ColText(int column) const
    {
        const unsigned char* text = sqlite3_column_text(mStmt, column);
        const int length = sqlite3_column_bytes(mStmt, column);
        if (!text || length <= 0) return {};
        return std::string(reinterpret_cast<const char*>(text),
                           std::min<std::size_t>(static_cast<std::size_t>(length), CGameSvcStore::kMaxText));
    }
    std::int64_t ColInt(int column) const { return sqlite3_column_int64(mStmt, column); }
    double ColReal(int column) const { return sqlite3_column_double(mStmt, column); }
    std::vector<std::uint8_t> ColBlob(int column) const
    {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(mStmt, column));
        const int length = sqlite3_column_bytes(mStmt, column);
        if (!bytes || length <= 0) return {};
        return std::vector<std::uint8_t>(bytes, bytes + length);
    }

private:
    sqlite3_stmt* mStmt = nullptr;
};

bool Fits(const std::string& text) { return text.size() <= CGameSvcStore::kMaxText; }
bool FitsId(const std::string& id) { return !id.empty() && Fits(id); }

// The largest picture the store keeps or hands out.
constexpr std::size_t kMaxPicture = 1u << 20;

const char* const kSchema = "CREATE TABLE IF NOT EXISTS players(id TEXT PRIMARY KEY, alias TEXT NOT NULL,"
                            " is_local INTEGER NOT NULL DEFAULT 0);"
                            "CREATE TABLE IF NOT EXISTS friends(player TEXT NOT NULL, friend TEXT NOT NULL,"
                            " PRIMARY KEY(player, friend));"
                            "CREATE TABLE IF NOT EXISTS categories(id TEXT PRIMARY KEY, title TEXT NOT NULL,"
                            " ascending INTEGER NOT NULL DEFAULT 0);"
                            "CREATE TABLE IF NOT EXISTS scores(category TEXT NOT NULL, player TEXT NOT NULL,"
                            " value INTEGER NOT NULL, date INTEGER NOT NULL);"
                            "CREATE INDEX IF NOT EXISTS scores_by_category ON scores(category, date);"
                            "CREATE TABLE IF NOT EXISTS achievements(id TEXT PRIMARY KEY, title TEXT NOT NULL,"
                            " achieved TEXT NOT NULL, unachieved TEXT NOT NULL, points INTEGER NOT NULL,"
                            " hidden INTEGER NOT NULL, picture BLOB);"
                            "CREATE TABLE IF NOT EXISTS progress(player TEXT NOT NULL, achievement TEXT NOT NULL,"
                            " percent REAL NOT NULL, date INTEGER NOT NULL, PRIMARY KEY(player, achievement));";

} // namespace

CGameSvcStore::~CGameSvcStore() { Close(); }

bool CGameSvcStore::Exec(const char* sql)
{
    return mDb && sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CGameSvcStore::Open(const char* path)
{
    Close();
    if (!path || !*path) return false;
    if (sqlite3_open_v2(path, &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "game service: cannot open %s\n", path);
        Close();
        return false;
    }
    // A hostile file must not make a query run for ever or grow without end.
    sqlite3_limit(mDb, SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxPicture) + 1024);
    sqlite3_busy_timeout(mDb, 1000);
    // A file from outside must not be able to corrupt itself further through
    // schema tricks, nor load code.
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (!Exec("PRAGMA journal_mode=WAL;") || !Exec("PRAGMA synchronous=FULL;") || !Exec(kSchema) ||
        !Exec("PRAGMA quick_check;")) {
        std::fprintf(stderr, "game service: %s is not a usable store: %s\n", path, sqlite3_errmsg(mDb));
        Close();
        return false;
    }
    // Tables of the same names but another layout are refused too.
    CStmt probe(mDb, "SELECT p.id, p.alias, p.is_local, f.friend, c.ascending, s.value, s.date, a.achieved,"
                     " a.unachieved, a.points, a.hidden, a.picture, g.percent FROM players p, friends f,"
                     " categories c, scores s, achievements a, progress g LIMIT 0");
    if (!probe.Ok()) {
        std::fprintf(stderr, "game service: %s has tables of another layout\n", path);
        Close();
        return false;
    }
    return true;
}

void CGameSvcStore::Close()
{
    if (mDb) sqlite3_close_v2(mDb);
    mDb = nullptr;
}

bool CGameSvcStore::IsEmpty()
{
    CStmt q(mDb, "SELECT COUNT(*) FROM players");
    return q.Step() == SQLITE_ROW && q.ColInt(0) == 0;
}

bool CGameSvcStore::Begin() { return Exec("BEGIN IMMEDIATE"); }
bool CGameSvcStore::Commit() { return Exec("COMMIT"); }
void CGameSvcStore::Rollback() { (void)Exec("ROLLBACK"); }

bool CGameSvcStore::PutPlayer(const TPlayer& player, bool isLocal)
{
    if (!FitsId(player.mId) || !Fits(player.mAlias)) return false;
    if (isLocal && !Exec("UPDATE players SET is_local = 0")) return false;
    return CStmt(mDb, "INSERT OR REPLACE INTO players(id, alias, is_local) VALUES(?1, ?2, ?3)")
        .Text(1, player.mId)
        .Text(2, player.mAlias)
        .Int(3, isLocal ? 1 : 0)
        .Run();
}

bool CGameSvcStore::PutFriend(const std::string& player, const std::string& friendId)
{
    if (!FitsId(player) || !FitsId(friendId)) return false;
    return CStmt(mDb, "INSERT OR IGNORE INTO friends(player, friend) VALUES(?1, ?2)")
        .Text(1, player)
        .Text(2, friendId)
        .Run();
}

bool CGameSvcStore::PutCategory(const TCategory& category)
{
    if (!FitsId(category.mId) || !Fits(category.mTitle)) return false;
    return CStmt(mDb, "INSERT OR REPLACE INTO categories(id, title, ascending) VALUES(?1, ?2, ?3)")
        .Text(1, category.mId)
        .Text(2, category.mTitle)
        .Int(3, category.mAscending ? 1 : 0)
        .Run();
}

bool CGameSvcStore::PutAchievement(const TAchievement& a, const std::vector<std::uint8_t>& picture)
{
    if (!FitsId(a.mId) || !Fits(a.mTitle) || !Fits(a.mAchievedText) || !Fits(a.mUnachievedText) ||
        picture.size() > kMaxPicture)
        return false;
    return CStmt(mDb, "INSERT OR REPLACE INTO achievements(id, title, achieved, unachieved, points, hidden, picture)"
                      " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .Text(1, a.mId)
        .Text(2, a.mTitle)
        .Text(3, a.mAchievedText)
        .Text(4, a.mUnachievedText)
        .Int(5, a.mPoints)
        .Int(6, a.mHidden ? 1 : 0)
        .Blob(7, picture)
        .Run();
}

bool CGameSvcStore::AddScore(const TScore& score)
{
    if (!FitsId(score.mPlayerId) || !FitsId(score.mCategory)) return false;
    return CStmt(mDb, "INSERT INTO scores(category, player, value, date) VALUES(?1, ?2, ?3, ?4)")
        .Text(1, score.mCategory)
        .Text(2, score.mPlayerId)
        .Int(3, score.mValue)
        .Int(4, score.mDate)
        .Run();
}

bool CGameSvcStore::SetProgress(const std::string& player, const TProgress& p)
{
    if (!FitsId(player) || !FitsId(p.mId) || !(p.mPercent >= 0.0)) return false;
    const double percent = std::min(p.mPercent, 100.0);
    return CStmt(mDb, "INSERT INTO progress(player, achievement, percent, date) VALUES(?1, ?2, ?3, ?4)"
                      " ON CONFLICT(player, achievement) DO UPDATE SET percent = excluded.percent,"
                      " date = excluded.date WHERE excluded.percent > progress.percent")
        .Text(1, player)
        .Text(2, p.mId)
        .Real(3, percent)
        .Int(4, p.mDate)
        .Run();
}

bool CGameSvcStore::LocalPlayer(TPlayer* out)
{
    *out = {};
    CStmt q(mDb, "SELECT id, alias FROM players WHERE is_local = 1 LIMIT 1");
    if (q.Step() != SQLITE_ROW) return false;
    out->mId = q.ColText(0);
    out->mAlias = q.ColText(1);
    return !out->mId.empty();
}

bool CGameSvcStore::FriendIds(const std::string& player, std::vector<std::string>* out)
{
    out->clear();
    CStmt q(mDb, "SELECT friend FROM friends WHERE player = ?1 ORDER BY rowid LIMIT 1000");
    q.Text(1, player);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) out->push_back(q.ColText(0));
    if (rc != SQLITE_DONE) out->clear();
    return rc == SQLITE_DONE;
}

bool CGameSvcStore::Players(const std::vector<std::string>& ids, std::vector<TPlayer>* out)
{
    out->clear();
    if (!mDb) return false;
    for (const std::string& id : ids) {
        CStmt one(mDb, "SELECT id, alias FROM players WHERE id = ?1");
        one.Text(1, id);
        const int rc = one.Step();
        if (rc == SQLITE_ROW)
            out->push_back({one.ColText(0), one.ColText(1)});
        else if (rc != SQLITE_DONE) {
            out->clear();
            return false;
        }
    }
    return true;
}

bool CGameSvcStore::Categories(std::vector<TCategory>* out)
{
    out->clear();
    CStmt q(mDb, "SELECT id, title, ascending FROM categories ORDER BY rowid LIMIT 1000");
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) out->push_back({q.ColText(0), q.ColText(1), q.ColInt(2) != 0});
    if (rc != SQLITE_DONE) out->clear();
    return rc == SQLITE_DONE;
}

namespace {

// Each player's best score of the scope as `k` (lower ranks first: the
// score itself for an ascending board, its negation otherwise), with the
// date of that best score, numbered in rank order.
//   ?1 category  ?2 since  ?3 friends only  ?4 local player
const char* const kRanked =
    "WITH dir AS (SELECT COALESCE((SELECT ascending FROM categories WHERE id = ?1), 0) AS asc_),"
    " sc AS (SELECT player, CASE WHEN (SELECT asc_ FROM dir) THEN value ELSE -value END AS k, date FROM scores"
    "  WHERE category = ?1 AND date >= ?2 AND (?3 = 0 OR player = ?4 OR player IN"
    "  (SELECT friend FROM friends WHERE player = ?4))),"
    " best AS (SELECT player, MIN(k) AS k, date FROM sc GROUP BY player),"
    " ranked AS (SELECT player, k, date, ROW_NUMBER() OVER (ORDER BY k, player) AS rank FROM best) ";

} // namespace

bool CGameSvcStore::ScorePage(const std::string& localPlayer, const TScoreQuery& query, TScorePage* out)
{
    *out = {};
    if (!FitsId(query.mCategory) || query.mFirst < 1 || query.mCount < 0) return false;
    const int count = std::min(query.mCount, kMaxPage);
    auto bind = [&](CStmt& q) {
        q.Text(1, query.mCategory).Int(2, query.mSince).Int(3, query.mFriendsOnly ? 1 : 0).Text(4, localPlayer);
    };
    auto fill = [&](const CStmt& q, TScore* s) {
        s->mPlayerId = q.ColText(0);
        s->mCategory = query.mCategory;
        s->mValue = q.ColInt(4) ? q.ColInt(1) : -q.ColInt(1);
        s->mDate = q.ColInt(2);
        s->mRank = static_cast<int>(q.ColInt(3));
    };
    const std::string select = "SELECT player, k, date, rank, (SELECT asc_ FROM dir) FROM ranked ";
    CStmt page(mDb, (std::string(kRanked) + select + "WHERE rank >= ?5 AND rank < ?5 + ?6 ORDER BY rank").c_str());
    bind(page);
    page.Int(5, query.mFirst).Int(6, count);
    int rc;
    while ((rc = page.Step()) == SQLITE_ROW) {
        TScore s;
        fill(page, &s);
        out->mScores.push_back(s);
    }
    if (rc != SQLITE_DONE) {
        *out = {};
        return false;
    }
    CStmt local(mDb, (std::string(kRanked) + select + "WHERE player = ?4").c_str());
    bind(local);
    rc = local.Step();
    if (rc == SQLITE_ROW)
        fill(local, &out->mLocal);
    else if (rc != SQLITE_DONE) {
        *out = {};
        return false;
    }
    CStmt total(mDb, (std::string(kRanked) + "SELECT COUNT(*) FROM ranked").c_str());
    bind(total);
    if (total.Step() != SQLITE_ROW) {
        *out = {};
        return false;
    }
    out->mTotal = static_cast<int>(std::min<std::int64_t>(total.ColInt(0), 0x7FFFFFFF));
    return true;
}

bool CGameSvcStore::Achievements(std::vector<TAchievement>* out)
{
    out->clear();
    CStmt q(mDb, "SELECT id, title, achieved, unachieved, points, hidden FROM achievements ORDER BY rowid LIMIT 1000");
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
        TAchievement a;
        a.mId = q.ColText(0);
        a.mTitle = q.ColText(1);
        a.mAchievedText = q.ColText(2);
        a.mUnachievedText = q.ColText(3);
        a.mPoints = static_cast<int>(std::clamp<std::int64_t>(q.ColInt(4), -1000000, 1000000));
        a.mHidden = q.ColInt(5) != 0;
        out->push_back(a);
    }
    if (rc != SQLITE_DONE) out->clear();
    return rc == SQLITE_DONE;
}

bool CGameSvcStore::Picture(const std::string& achievementId, std::vector<std::uint8_t>* out)
{
    out->clear();
    CStmt q(mDb, "SELECT picture FROM achievements WHERE id = ?1");
    q.Text(1, achievementId);
    if (q.Step() != SQLITE_ROW) return false;
    *out = q.ColBlob(0);
    if (out->size() > kMaxPicture) out->clear();
    return !out->empty();
}

bool CGameSvcStore::HasAchievement(const std::string& achievementId)
{
    CStmt q(mDb, "SELECT 1 FROM achievements WHERE id = ?1");
    q.Text(1, achievementId);
    return q.Step() == SQLITE_ROW;
}

bool CGameSvcStore::Progress(const std::string& player, std::vector<TProgress>* out)
{
    out->clear();
    CStmt q(mDb, "SELECT g.achievement, g.percent, g.date, COALESCE(a.hidden, 0) FROM progress g LEFT JOIN"
                 " achievements a ON a.id = g.achievement WHERE g.player = ?1 ORDER BY g.rowid LIMIT 1000");
    q.Text(1, player);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
        const double percent = q.ColReal(1);
        out->push_back(
            {q.ColText(0), percent >= 0.0 && percent <= 100.0 ? percent : 0.0, q.ColInt(2), q.ColInt(3) != 0});
    }
    if (rc != SQLITE_DONE) out->clear();
    return rc == SQLITE_DONE;
}

} // namespace qor::com::gcsvc
