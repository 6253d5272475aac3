// The community store (Store.h).
#include "Store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>

namespace qor::communityd {

namespace {

// Keeps accounts, scores and progress by running fixed SQL texts through a cache of prepared
// statements. After Open, an operation asks Prepare for the statement of its text, wraps it in a
// TStatement that binds, steps and finally resets it, and turns the SQLite result code into its
// own answer. A statement that could not be prepared travels as null and surfaces as SQLITE_ERROR
// at the step, so one check covers both failures. Passwords pass through NewSalt and HashPassword
// before they are bound, and rankings are computed in SQL when a page is read.
constexpr int kSaltBytes = 16;
// CheckLogin compares exactly this many bytes, so accounts hashed with another length would fail
// its size check after a change here.
constexpr int kHashBytes = 32;

// One use of a prepared statement the store keeps: reset, and its values
// cleared, when the use ends, so it holds no read of the file open.
class TStatement {
public:
    // Borrows the statement; the cache in CStore finalizes it. Two live objects for the same SQL
    // text would share one cursor and one set of bindings, so a use must end before the same text
    // is prepared again.
    explicit TStatement(sqlite3_stmt* statement) : mStmt(statement) {}
    ~TStatement()
    {
        if (mStmt) {
            sqlite3_reset(mStmt);
            sqlite3_clear_bindings(mStmt);
        }
    }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    bool Ok() const { return mStmt != nullptr; }
    // On a null statement the bind calls do nothing, so callers chain them untested and look only
    // at Step. Parameters count from 1, while the columns read below count from 0.
    TStatement& Int(int at, std::int64_t v)
    {
        if (mStmt) sqlite3_bind_int64(mStmt, at, v);
        return *this;
    }
    TStatement& Real(int at, double v)
    {
        if (mStmt) sqlite3_bind_double(mStmt, at, v);
        return *this;
    }
    TStatement& Text(int at, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive this
        // call.
        if (mStmt) sqlite3_bind_text(mStmt, at, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TStatement& Blob(int at, const std::string& v)
    {
        if (mStmt) sqlite3_bind_blob(mStmt, at, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return mStmt ? sqlite3_step(mStmt) : SQLITE_ERROR; }
    // The column readers do not test for a null statement; they are meaningful only after Step
    // returned SQLITE_ROW, and until the next step or reset.
    std::int64_t ColInt(int i) const { return sqlite3_column_int64(mStmt, i); }
    double ColReal(int i) const { return sqlite3_column_double(mStmt, i); }
    std::string ColText(int i) const
    {
        const unsigned char* t = sqlite3_column_text(mStmt, i);
        // The length is asked for after the pointer, because sqlite3_column_text may convert the
        // value and change its size. Building from both keeps embedded zero bytes, and an SQL NULL
        // becomes an empty string.
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<std::size_t>(sqlite3_column_bytes(mStmt, i)))
                 : std::string();
    }
    std::string ColBlob(int i) const
    {
        const void* b = sqlite3_column_blob(mStmt, i);
        return b ? std::string(static_cast<const char*>(b), static_cast<std::size_t>(sqlite3_column_bytes(mStmt, i)))
                 : std::string();
    }

private:
    sqlite3_stmt* mStmt = nullptr;
};

// Returns an empty string when the random generator fails; the account methods then give up before
// hashing.
std::string NewSalt()
{
    std::string salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) return std::string();
    return salt;
}

// The keys carry rules the methods depend on: the NOCASE unique login makes "Ana" and "ANA" one
// account, and the primary keys of scores and progress are the conflict targets of the two report
// upserts. AUTOINCREMENT keeps a removed account's id from being handed out again.
const char kSchema[] = "CREATE TABLE IF NOT EXISTS accounts ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " login TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                       " nick TEXT NOT NULL,"
                       " salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL);"
                       "CREATE TABLE IF NOT EXISTS scores ("
                       " player INTEGER NOT NULL, category TEXT NOT NULL, day INTEGER NOT NULL,"
                       " value INTEGER NOT NULL, date INTEGER NOT NULL,"
                       " PRIMARY KEY (player, category, day));"
                       "CREATE INDEX IF NOT EXISTS scores_by_category ON scores (category, day, player, value);"
                       "CREATE TABLE IF NOT EXISTS progress ("
                       " player INTEGER NOT NULL, achievement TEXT NOT NULL,"
                       " progress REAL NOT NULL, date INTEGER NOT NULL, completed INTEGER NOT NULL,"
                       " PRIMARY KEY (player, achievement));";

// The best score per player of one category from one day on, ranked. The
// direction is one of two fixed texts, never anything a client sent.
std::string RankedSql(bool lowerIsBetter)
{
    const char* best = lowerIsBetter ? "MIN" : "MAX";
    const char* order = lowerIsBetter ? "ASC" : "DESC";
    // The bare date beside MIN or MAX is SQLite's own rule: it comes from the row that held the
    // best value. RANK gives equal values the same place while ROW_NUMBER stays unique, so 900,
    // 900, 700 with higher better gets ranks 1, 1, 3 and n 1, 2, 3. The text ends before a WHERE
    // so that the caller can add its own.
    return std::string("WITH best AS (SELECT player, ") + best +
           "(value) AS v, date FROM scores WHERE category = ?1 AND day >= ?2 GROUP BY player),"
           " ranked AS (SELECT player, v, date, RANK() OVER (ORDER BY v " +
           order + ") AS rank, ROW_NUMBER() OVER (ORDER BY v " + order +
           ", date ASC, player ASC) AS n, COUNT(*) OVER () AS total FROM best)"
           " SELECT ranked.player, accounts.nick, v, date, rank, n, total FROM ranked JOIN accounts ON accounts.id = "
           "ranked.player ";
}

} // namespace

// Returns an empty string when the round count is below 1 or OpenSSL fails, never a partly filled
// hash; callers take empty as failure.
std::string HashPassword(const std::string& password, const std::string& salt, int iterations)
{
    std::string out(kHashBytes, '\0');
    if (iterations < 1 ||
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(out.data())) != 1)
        return std::string();
    return out;
}

CStore::~CStore() { Close(); }

// The returned statement belongs to mStatements and must not be finalized by the caller. A failed
// preparation is not cached, so the next call with that text tries again.
sqlite3_stmt* CStore::Prepare(const std::string& sql)
{
    // Prepared once per text and kept: the texts are few and fixed (the
    // two ranking directions make two of each page query).
    auto it = mStatements.find(sql);
    if (it != mStatements.end()) return it->second;
    sqlite3_stmt* made = nullptr;
    if (!mDb || sqlite3_prepare_v3(mDb, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &made, nullptr) != SQLITE_OK) {
        if (mDb) std::fprintf(stderr, "qcommunityd: store: %s\n", sqlite3_errmsg(mDb));
        return nullptr;
    }
    mStatements.emplace(sql, made);
    return made;
}

void CStore::Close()
{
    // SQLite refuses to close a connection that still has unfinalized statements, so these go
    // first. With the map emptied and mDb null, a second Close does nothing and Prepare returns
    // null.
    for (auto& kept : mStatements) sqlite3_finalize(kept.second);
    mStatements.clear();
    if (mDb) sqlite3_close(mDb);
    mDb = nullptr;
}

bool CStore::Exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(mDb, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    std::fprintf(stderr, "qcommunityd: store: %s\n", message ? message : "failed");
    sqlite3_free(message);
    return false;
}

bool CStore::Open(const std::string& path, std::string& error)
{
    // Drops a store opened earlier, whose cached statements belong to the old connection.
    Close();
    if (sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails; it holds the message,
        // and it still has to be closed, so the text is copied before Close.
        error = path + ": " + (mDb ? sqlite3_errmsg(mDb) : "cannot be opened");
        Close();
        return false;
    }
    sqlite3_busy_timeout(mDb, 5000);
    // WAL with full sync: a commit that returned is on disk, also across a
    // kill of this process or a power cut.
    if (!Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;") || !Exec(kSchema)) {
        error = path + ": " + sqlite3_errmsg(mDb);
        Close();
        return false;
    }
    return true;
}

CStore::EAccount CStore::CreateAccount(const std::string& login, const std::string& nick, const std::string& password,
                                       int iterations, std::int64_t* id)
{
    const std::string salt = NewSalt();
    const std::string hash = salt.empty() ? std::string() : HashPassword(password, salt, iterations);
    // An empty hash stands for a failed salt as well as a failed derivation, so nothing is
    // inserted without both.
    if (hash.empty()) return EAccount::eFailed;
    TStatement s(Prepare("INSERT INTO accounts (login, nick, salt, hash, iterations) VALUES (?1, ?2, ?3, ?4, ?5)"));
    s.Text(1, login).Text(2, nick).Blob(3, salt).Blob(4, hash).Int(5, iterations);
    const int rc = s.Step();
    // The constraint a caller can run into here is the unique login. Leaving the test to the
    // insert avoids a gap between looking a name up and taking it, also with a second process on
    // the file.
    if (rc == SQLITE_CONSTRAINT) return EAccount::eTaken;
    if (rc != SQLITE_DONE) return EAccount::eFailed;
    if (id) *id = sqlite3_last_insert_rowid(mDb);
    return EAccount::eOk;
}

bool CStore::CheckLogin(const std::string& login, const std::string& password, std::int64_t* id, std::string* nick,
                        std::string* storedLogin)
{
    TStatement s(Prepare("SELECT id, nick, salt, hash, iterations, login FROM accounts WHERE login = ?1"));
    s.Text(1, login);
    if (s.Step() != SQLITE_ROW) return false;
    const std::string hash = s.ColBlob(3);
    // The salt and round count come from the stored row, so accounts made under a different
    // iteration setting still verify.
    const std::string again = HashPassword(password, s.ColBlob(2), static_cast<int>(s.ColInt(4)));
    // The sizes are tested first because CRYPTO_memcmp reads kHashBytes from both, and a failed
    // HashPassword returns an empty string. The comparison takes the same time wherever the first
    // difference lies.
    if (hash.size() != kHashBytes || again.size() != kHashBytes ||
        CRYPTO_memcmp(hash.data(), again.data(), kHashBytes) != 0)
        return false;
    if (id) *id = s.ColInt(0);
    if (nick) *nick = s.ColText(1);
    if (storedLogin) *storedLogin = s.ColText(5);
    return true;
}

bool CStore::ChangeAccount(std::int64_t id, const std::string& nick, const std::string& password, int iterations)
{
    const std::string salt = NewSalt();
    const std::string hash = salt.empty() ? std::string() : HashPassword(password, salt, iterations);
    if (hash.empty()) return false;
    TStatement s(Prepare("UPDATE accounts SET nick = ?2, salt = ?3, hash = ?4, iterations = ?5 WHERE id = ?1"));
    s.Int(1, id).Text(2, nick).Blob(3, salt).Blob(4, hash).Int(5, iterations);
    // An UPDATE that matches no row also ends in SQLITE_DONE; the change count is what turns an
    // unknown id into false.
    return s.Step() == SQLITE_DONE && sqlite3_changes(mDb) == 1;
}

bool CStore::ReportScore(std::int64_t player, const std::string& category, std::int64_t value, bool lowerIsBetter,
                         std::int64_t date)
{
    // The WHERE on the upsert keeps the better value: with higher better, a stored 500 stays when
    // 400 or 500 arrives and gives way to 600, taking the new date along. A report that changes
    // nothing still ends in SQLITE_DONE, so the caller gets true.
    const char* sql = lowerIsBetter
                          ? "INSERT INTO scores (player, category, day, value, date) VALUES (?1, ?2, ?3, ?4, ?5)"
                            " ON CONFLICT (player, category, day) DO UPDATE SET value = excluded.value,"
                            " date = excluded.date WHERE excluded.value < scores.value"
                          : "INSERT INTO scores (player, category, day, value, date) VALUES (?1, ?2, ?3, ?4, ?5)"
                            " ON CONFLICT (player, category, day) DO UPDATE SET value = excluded.value,"
                            " date = excluded.date WHERE excluded.value > scores.value";
    TStatement s(Prepare(sql));
    // Division rounded down, so that times before 1970 get their own days: 86399 gives day 0, -1
    // gives -(86400 / 86400) = -1, and -86401 gives -(172800 / 86400) = -2. Plain division would
    // put -1 into day 0.
    s.Int(1, player).Text(2, category).Int(3, date >= 0 ? date / 86400 : -((-date + 86399) / 86400));
    s.Int(4, value).Int(5, date);
    // One statement in autocommit: SQLITE_DONE comes after its commit.
    return s.Step() == SQLITE_DONE;
}

bool CStore::ReportProgress(std::int64_t player, const std::string& achievement, double progress, std::int64_t date)
{
    // A stored infinity could never be exceeded by a later report, and SQLite turns NaN into NULL,
    // which the column refuses.
    if (!std::isfinite(progress)) return false;
    // Completion is derived from the same bound value as the progress: 99.9 stores 0 and 100
    // stores 1. Since a lower report fails the WHERE, a completed row cannot become incomplete
    // here.
    TStatement s(Prepare("INSERT INTO progress (player, achievement, progress, date, completed)"
                         " VALUES (?1, ?2, ?3, ?4, ?3 >= 100.0)"
                         " ON CONFLICT (player, achievement) DO UPDATE SET progress = excluded.progress,"
                         " date = excluded.date, completed = excluded.completed"
                         " WHERE excluded.progress > progress.progress"));
    s.Int(1, player).Text(2, achievement).Real(3, progress).Int(4, date);
    return s.Step() == SQLITE_DONE;
}

bool CStore::ReadPage(const std::string& category, bool lowerIsBetter, std::int64_t fromDay, int first, int last,
                      std::int64_t player, std::vector<TRow>* rows, TRow* mine, bool* hasMine, std::int64_t* total)
{
    const std::string ranked = RankedSql(lowerIsBetter);
    auto row = [](const TStatement& s) {
        TRow r;
        r.mPlayer = s.ColInt(0);
        r.mNick = s.ColText(1);
        r.mValue = s.ColInt(2);
        r.mDate = s.ColInt(3);
        r.mRank = static_cast<int>(s.ColInt(4));
        return r;
    };
    // One ranking gives the page, the player's own row and the total: the
    // window over every player's best is the whole cost of a page.
    if (rows) rows->clear();
    if (hasMine) *hasMine = false;
    std::int64_t count = -1;
    {
        // The player's own row is fetched along with the page, so asking for 1 to 10 with the
        // player at n = 57 yields eleven rows. The enclosing block resets this statement before
        // the count below runs.
        TStatement s(Prepare(ranked + "WHERE n BETWEEN ?3 AND ?4 OR ranked.player = ?5 ORDER BY n"));
        // Without a rows vector the range becomes 1 to 0, which matches nothing and leaves only
        // the player's row.
        s.Text(1, category).Int(2, fromDay).Int(3, rows ? first : 1).Int(4, rows ? last : 0);
        s.Int(5, hasMine ? player : 0); // ids start at 1: 0 is nobody
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) {
            const std::int64_t n = s.ColInt(5);
            // Each row repeats the total, counted over the whole ranking before the page is cut
            // out.
            count = s.ColInt(6);
            // Filters out the player's row when it lies outside the page. The limits apply to the
            // unique n, not the rank, so tied players are neither repeated nor skipped between
            // neighbouring pages.
            if (rows && n >= first && n <= last) rows->push_back(row(s));
            if (hasMine && s.ColInt(0) == player) {
                *hasMine = true;
                if (mine) *mine = row(s);
            }
        }
        if (rc != SQLITE_DONE) return false;
    }
    if (total && count >= 0) {
        *total = count;
        return true;
    }
    if (total) {
        // Reached when the ranking returned no row, as for an empty category or a page past the
        // end, and so carried no total. Distinct players match the one row per player that the
        // ranking counts.
        TStatement s(Prepare("SELECT COUNT(DISTINCT player) FROM scores WHERE category = ?1 AND day >= ?2"));
        s.Text(1, category).Int(2, fromDay);
        if (s.Step() != SQLITE_ROW) return false;
        *total = s.ColInt(0);
    }
    return true;
}

bool CStore::ReadProgress(std::int64_t player, std::vector<TProgress>* out)
{
    out->clear();
    TStatement s(Prepare("SELECT achievement, progress, date, completed FROM progress WHERE player = ?1"
                         " ORDER BY achievement"));
    s.Int(1, player);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        TProgress p;
        p.mId = s.ColText(0);
        p.mProgress = s.ColReal(1);
        p.mDate = s.ColInt(2);
        p.mCompleted = s.ColInt(3) != 0;
        out->push_back(std::move(p));
    }
    // An error midway returns false with the rows read so far still in out.
    return rc == SQLITE_DONE;
}

} // namespace qor::communityd
