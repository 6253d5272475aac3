// The local platform game service's file (com/gcenter/sqlite/GameSvcStore.h).
#include "com/gcenter/sqlite/GameSvcStore.h"

#include "GameSvcSql.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace qor::com::gcsvc {

namespace {

// The largest picture the store keeps or hands out.
constexpr std::size_t kMaxPicture = 1u << 20;

// Open runs the whole string each time. IF NOT EXISTS changes nothing in a file that already has
// its tables, but it also lets a table of the same name with other columns stand, which is why
// Open probes the columns afterwards. The rows of best, circle, kept and key_counts are derived,
// so PutCategory can delete them for a board without losing a score; the scores table itself must
// not be treated that way.
const char* const kSchema = "CREATE TABLE IF NOT EXISTS players(id TEXT PRIMARY KEY, alias TEXT NOT NULL,"
                            " is_local INTEGER NOT NULL DEFAULT 0);"
                            "CREATE TABLE IF NOT EXISTS friends(player TEXT NOT NULL, friend TEXT NOT NULL,"
                            " PRIMARY KEY(player, friend));"
                            "CREATE INDEX IF NOT EXISTS friends_by_friend ON friends(friend, player);"
                            "CREATE TABLE IF NOT EXISTS categories(id TEXT PRIMARY KEY, title TEXT NOT NULL,"
                            " ascending INTEGER NOT NULL DEFAULT 0);"
                            "CREATE TABLE IF NOT EXISTS scores(category TEXT NOT NULL, player TEXT NOT NULL,"
                            " value INTEGER NOT NULL, date INTEGER NOT NULL);"
                            "CREATE INDEX IF NOT EXISTS scores_by_category ON scores(category, date);"
                            "CREATE INDEX IF NOT EXISTS scores_by_player ON scores(category, player, date);"
                            // Each player's best score of a scope (`slot`: 0 all
                            // time, then the rolling ones) as its rank key; the
                            // scope's start, number of players and bounds of the
                            // keys it held; counts of the keys by ranges.
                            "CREATE TABLE IF NOT EXISTS best(category TEXT NOT NULL, slot INTEGER NOT NULL,"
                            " player TEXT NOT NULL, k INTEGER NOT NULL, date INTEGER NOT NULL,"
                            " PRIMARY KEY(category, slot, player));"
                            "CREATE INDEX IF NOT EXISTS best_by_rank ON best(category, slot, k, player);"
                            "CREATE INDEX IF NOT EXISTS best_by_date ON best(category, slot, date);"
                            // The same rows again under each player who has
                            // their player as a friend, in rank order.
                            "CREATE TABLE IF NOT EXISTS circle(category TEXT NOT NULL, slot INTEGER NOT NULL,"
                            " owner TEXT NOT NULL, k INTEGER NOT NULL, player TEXT NOT NULL, date INTEGER NOT NULL,"
                            " PRIMARY KEY(category, slot, owner, k, player)) WITHOUT ROWID;"
                            "CREATE TABLE IF NOT EXISTS kept(category TEXT NOT NULL, slot INTEGER NOT NULL,"
                            " since INTEGER NOT NULL, total INTEGER NOT NULL, lo INTEGER NOT NULL,"
                            " hi INTEGER NOT NULL, PRIMARY KEY(category, slot));"
                            "CREATE TABLE IF NOT EXISTS key_counts(category TEXT NOT NULL, slot INTEGER NOT NULL,"
                            " level INTEGER NOT NULL, bucket INTEGER NOT NULL, n INTEGER NOT NULL,"
                            " PRIMARY KEY(category, slot, level, bucket));"
                            "CREATE TABLE IF NOT EXISTS achievements(id TEXT PRIMARY KEY, title TEXT NOT NULL,"
                            " achieved TEXT NOT NULL, unachieved TEXT NOT NULL, points INTEGER NOT NULL,"
                            " hidden INTEGER NOT NULL, picture BLOB);"
                            "CREATE TABLE IF NOT EXISTS progress(player TEXT NOT NULL, achievement TEXT NOT NULL,"
                            " percent REAL NOT NULL, date INTEGER NOT NULL, PRIMARY KEY(player, achievement));";

} // namespace

CGameSvcStore::~CGameSvcStore() { Close(); }

// Runs every statement in the string and drops the rows they give, so it suits commands and not
// queries. It is false when no store is open. The error text is not fetched here; Open reads it
// from the connection afterwards.
bool CGameSvcStore::Exec(const char* sql)
{
    return mDb && sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Prepares each SQL text once and keeps it until Close, so the result belongs to the store and a
// caller must not finalize it. Two users of the same text get the same statement and would disturb
// each other's bindings and position. A text that fails to prepare is not kept, so the next call
// tries again.
sqlite3_stmt* CGameSvcStore::Statement(const char* sql)
{
    if (!mDb) return nullptr;
    auto found = mStatements.find(sql);
    if (found != mStatements.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(mDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    mStatements.emplace(sql, stmt);
    return stmt;
}

// Hands over the statements to start, keep and undo a savepoint. Unlike BEGIN, a savepoint also
// works inside an open transaction, so a method using one can be called on its own or between
// Begin and Commit.
CSavepoint CGameSvcStore::Savepoint()
{
    return CSavepoint(Statement("SAVEPOINT gamesvc"), Statement("RELEASE gamesvc"), Statement("ROLLBACK TO gamesvc"));
}

// Either ends with a checked store and returns true, or closes again and returns false, so a
// half-opened connection is not left behind. A store that was open before is closed first, even
// when the new path turns out to be empty.
bool CGameSvcStore::Open(const char* path)
{
    Close();
    if (!path || !*path) return false;
    if (sqlite3_open_v2(path, &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "game service: cannot open %s\n", path);
        // SQLite can hand back a connection even when opening fails, and it still has to be
        // closed.
        Close();
        return false;
    }
    // A hostile file must not make a query run for ever or grow without end.
    sqlite3_limit(mDb, SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxPicture) + 1024);
    // Another connection may hold the lock for a moment: wait up to 1000 ms before a statement
    // fails as busy.
    sqlite3_busy_timeout(mDb, 1000);
    // A file from outside must not be able to corrupt itself further through
    // schema tricks, nor load code.
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(mDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // The limits and switches above come first so that they already hold for these statements.
    // With the write-ahead log, FULL syncs the log at each commit, so a committed change outlasts
    // a power cut. The message below must be read before Close, which gives up the connection it
    // comes from.
    if (!Exec("PRAGMA journal_mode=WAL;") || !Exec("PRAGMA synchronous=FULL;") || !Exec(kSchema) ||
        !Exec("PRAGMA quick_check;")) {
        std::fprintf(stderr, "game service: %s is not a usable store: %s\n", path, sqlite3_errmsg(mDb));
        Close();
        return false;
    }
    // Tables of the same names but another layout are refused too.
    CStmt probe(
        Statement("SELECT p.id, p.alias, p.is_local, f.friend, c.ascending, s.value, s.date, a.achieved,"
                  " a.unachieved, a.points, a.hidden, a.picture, g.percent, b.k, b.date, t.since, t.total, t.lo, t.hi,"
                  " n.bucket, n.n, r.owner, r.k FROM players p, friends f, categories c, scores s,"
                  " achievements a, progress g, best b, kept t, key_counts n, circle r LIMIT 0"));
    // Preparing is enough for this test: a missing table or column makes it fail, and LIMIT 0
    // means that no row is wanted. A column added to the schema and read elsewhere belongs in the
    // probe too.
    if (!probe.Ok()) {
        std::fprintf(stderr, "game service: %s has tables of another layout\n", path);
        Close();
        return false;
    }
    return true;
}

// Statements are finalized before the connection is closed, because sqlite3_close_v2 keeps a
// connection alive while any of its statements remain. Pointers obtained from Statement are dead
// after this. A second call finds an empty map and a null connection and does nothing.
void CGameSvcStore::Close()
{
    for (auto& [sql, stmt] : mStatements) sqlite3_finalize(stmt);
    mStatements.clear();
    if (mDb) sqlite3_close_v2(mDb);
    mDb = nullptr;
}

// A count that cannot be read also gives false, so false does not prove that there are players.
bool CGameSvcStore::IsEmpty()
{
    CStmt q(Statement("SELECT COUNT(*) FROM players"));
    return q.Step() == SQLITE_ROW && q.ColInt(0) == 0;
}

// IMMEDIATE takes the write lock at the start, so a competing writer makes Begin fail and not some
// later write. Transactions do not nest: a second Begin before Commit or Rollback fails. A Commit
// that fails because the file is busy leaves the transaction open, and the caller has to retry it
// or roll back.
bool CGameSvcStore::Begin() { return Exec("BEGIN IMMEDIATE"); }
bool CGameSvcStore::Commit() { return Exec("COMMIT"); }
void CGameSvcStore::Rollback() { (void)Exec("ROLLBACK"); }

bool CGameSvcStore::PutPlayer(const TPlayer& player, bool isLocal)
{
    if (!FitsId(player.mId) || !Fits(player.mAlias)) return false;
    // Only one player is to be marked as local, so the old mark goes before the new row is
    // written. Writing the local player again with isLocal false removes the mark, since the whole
    // row is replaced.
    if (isLocal && !Exec("UPDATE players SET is_local = 0")) return false;
    return CStmt(Statement("INSERT OR REPLACE INTO players(id, alias, is_local) VALUES(?1, ?2, ?3)"))
        .Text(1, player.mId)
        .Text(2, player.mAlias)
        .Int(3, isLocal ? 1 : 0)
        .Run();
}

// The savepoint ties the four deletes and the new row together, so that rankings are not dropped
// without the category being written. Scores stay untouched, as the rankings are rebuilt from
// them. Replacing an existing category gives it a new rowid, which moves it to the end of the list
// from Categories.
bool CGameSvcStore::PutCategory(const TCategory& category)
{
    if (!FitsId(category.mId) || !Fits(category.mTitle)) return false;
    CSavepoint put = Savepoint();
    // The kept best scores are ranked in the board's direction, which may
    // change here: they are made again when next asked for.
    for (const char* sql : {"DELETE FROM kept WHERE category = ?1", "DELETE FROM best WHERE category = ?1",
                            "DELETE FROM key_counts WHERE category = ?1", "DELETE FROM circle WHERE category = ?1"})
        if (!CStmt(Statement(sql)).Text(1, category.mId).Run()) return false;
    return CStmt(Statement("INSERT OR REPLACE INTO categories(id, title, ascending) VALUES(?1, ?2, ?3)"))
               .Text(1, category.mId)
               .Text(2, category.mTitle)
               .Int(3, category.mAscending ? 1 : 0)
               .Run() &&
           put.Release();
}

// A picture of exactly 1048576 bytes is accepted and one byte more is refused. The length limit
// set in Open applies to the whole row, so beside a picture of full size the texts have to fit
// into the remaining 1024 bytes. As with categories, replacing a row moves it to the end of the
// list.
bool CGameSvcStore::PutAchievement(const TAchievement& a, const std::vector<std::uint8_t>& picture)
{
    if (!FitsId(a.mId) || !Fits(a.mTitle) || !Fits(a.mAchievedText) || !Fits(a.mUnachievedText) ||
        picture.size() > kMaxPicture)
        return false;
    return CStmt(
               Statement("INSERT OR REPLACE INTO achievements(id, title, achieved, unachieved, points, hidden, picture)"
                         " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"))
        .Text(1, a.mId)
        .Text(2, a.mTitle)
        .Text(3, a.mAchievedText)
        .Text(4, a.mUnachievedText)
        .Int(5, a.mPoints)
        .Int(6, a.mHidden ? 1 : 0)
        .Blob(7, picture)
        .Run();
}

bool CGameSvcStore::SetProgress(const std::string& player, const TProgress& p)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with negative values.
    if (!FitsId(player) || !FitsId(p.mId) || !(p.mPercent >= 0.0)) return false;
    const double percent = std::min(p.mPercent, 100.0);
    // Progress only rises. With 40 stored, a report of 25 or of 40 again changes neither the
    // percent nor the date, while 130 is capped and stored as 100 with its new date. The date
    // therefore tells when the present percent was first reached.
    return CStmt(Statement("INSERT INTO progress(player, achievement, percent, date) VALUES(?1, ?2, ?3, ?4)"
                           " ON CONFLICT(player, achievement) DO UPDATE SET percent = excluded.percent,"
                           " date = excluded.date WHERE excluded.percent > progress.percent"))
        .Text(1, player)
        .Text(2, p.mId)
        .Real(3, percent)
        .Int(4, p.mDate)
        .Run();
}

bool CGameSvcStore::LocalPlayer(TPlayer* out)
{
    *out = {};
    CStmt q(Statement("SELECT id, alias FROM players WHERE is_local = 1 LIMIT 1"));
    if (q.Step() != SQLITE_ROW) return false;
    out->mId = q.ColText(0);
    out->mAlias = q.ColText(1);
    return !out->mId.empty();
}

// Gives at most 1000 ids in rowid order. An error part way through empties the list, so the caller
// gets a complete answer or none. No friends at all is a success with an empty list.
bool CGameSvcStore::FriendIds(const std::string& player, std::vector<std::string>* out)
{
    out->clear();
    CStmt q(Statement("SELECT friend FROM friends WHERE player = ?1 ORDER BY rowid LIMIT 1000"));
    q.Text(1, player);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) out->push_back(q.ColText(0));
    if (rc != SQLITE_DONE) out->clear();
    return rc == SQLITE_DONE;
}

// Ids without a player row are skipped, so the result can be shorter than ids and must be matched
// by id, not by position. An id given twice comes back twice.
bool CGameSvcStore::Players(const std::vector<std::string>& ids, std::vector<TPlayer>* out)
{
    out->clear();
    // With an empty id list the loop would not notice that no store is open.
    if (!mDb) return false;
    for (const std::string& id : ids) {
        // Each turn gets the same prepared statement back, so the wrapper lives inside the loop
        // body and is gone before the next turn binds again.
        CStmt one(Statement("SELECT id, alias FROM players WHERE id = ?1"));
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
    CStmt q(Statement("SELECT id, title, ascending FROM categories ORDER BY rowid LIMIT 1000"));
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) out->push_back({q.ColText(0), q.ColText(1), q.ColInt(2) != 0});
    if (rc != SQLITE_DONE) out->clear();
    return rc == SQLITE_DONE;
}

// Pictures are left out here and fetched one at a time through Picture, which keeps the list
// small.
bool CGameSvcStore::Achievements(std::vector<TAchievement>* out)
{
    out->clear();
    CStmt q(Statement(
        "SELECT id, title, achieved, unachieved, points, hidden FROM achievements ORDER BY rowid LIMIT 1000"));
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
        TAchievement a;
        a.mId = q.ColText(0);
        a.mTitle = q.ColText(1);
        a.mAchievedText = q.ColText(2);
        a.mUnachievedText = q.ColText(3);
        // The file can hold any 64-bit number; clamping before the cast keeps it within int, so
        // 5000000 is read as 1000000.
        a.mPoints = static_cast<int>(std::clamp<std::int64_t>(q.ColInt(4), -1000000, 1000000));
        a.mHidden = q.ColInt(5) != 0;
        out->push_back(a);
    }
    if (rc != SQLITE_DONE) out->clear();
    return rc == SQLITE_DONE;
}

// False covers an unknown achievement, one without a picture and one whose picture is too large;
// out is empty in each case.
bool CGameSvcStore::Picture(const std::string& achievementId, std::vector<std::uint8_t>* out)
{
    out->clear();
    CStmt q(Statement("SELECT picture FROM achievements WHERE id = ?1"));
    q.Text(1, achievementId);
    if (q.Step() != SQLITE_ROW) return false;
    *out = q.ColBlob(0);
    // The length limit of the connection lies 1024 bytes above kMaxPicture, so a slightly larger
    // picture could still be read from the file.
    if (out->size() > kMaxPicture) out->clear();
    return !out->empty();
}

bool CGameSvcStore::HasAchievement(const std::string& achievementId)
{
    CStmt q(Statement("SELECT 1 FROM achievements WHERE id = ?1"));
    q.Text(1, achievementId);
    return q.Step() == SQLITE_ROW;
}

// The left join keeps progress whose achievement has no row, and reports it as not hidden.
bool CGameSvcStore::Progress(const std::string& player, std::vector<TProgress>* out)
{
    out->clear();
    CStmt q(Statement("SELECT g.achievement, g.percent, g.date, COALESCE(a.hidden, 0) FROM progress g LEFT JOIN"
                      " achievements a ON a.id = g.achievement WHERE g.player = ?1 ORDER BY g.rowid LIMIT 1000"));
    q.Text(1, player);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
        // A stored percent outside 0 to 100 counts as no progress and is not clamped: 250 is read
        // as 0, not as 100.
        const double percent = q.ColReal(1);
        out->push_back(
            {q.ColText(0), percent >= 0.0 && percent <= 100.0 ? percent : 0.0, q.ColInt(2), q.ColInt(3) != 0});
    }
    if (rc != SQLITE_DONE) out->clear();
    return rc == SQLITE_DONE;
}

} // namespace qor::com::gcsvc
