#pragma once
// The community store: accounts, scores and achievement progress in one
// SQLite file (WAL, full sync), so that a call that answers true has put its
// change on disk. Every statement is fixed text with bound values: nothing a
// client sends becomes SQL. One thread; a second process on the same file
// waits up to five seconds for the lock.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qor::communityd {

class CStore {
public:
    CStore() = default;
    ~CStore();
    CStore(const CStore&) = delete;
    CStore& operator=(const CStore&) = delete;

    // Opens or creates the file (":memory:" for a store that lives in
    // memory) and its tables. False with `error` set when the file cannot be
    // opened or is not a store of ours.
    [[nodiscard]] bool Open(const std::string& path, std::string& error);
    void Close();

    enum class EAccount { eOk, eTaken, eFailed };
    // A new account; the password is kept only as a salted PBKDF2 hash of
    // `iterations` rounds. Login names compare without letter case.
    [[nodiscard]] EAccount CreateAccount(const std::string& login, const std::string& nick, const std::string& password,
                                         int iterations, std::int64_t* id);
    // True with the account's id and nick when the login exists and the
    // password matches; false for both an unknown login and a wrong password.
    [[nodiscard]] bool CheckLogin(const std::string& login, const std::string& password, std::int64_t* id,
                                  std::string* nick, std::string* storedLogin = nullptr);
    // New nick and password for the account `id` (its salt renewed).
    [[nodiscard]] bool ChangeAccount(std::int64_t id, const std::string& nick, const std::string& password,
                                     int iterations);

    // Keeps the better of the stored and the reported value of the player's
    // score in `category` for the day of `date` (Unix seconds); an equal or
    // worse value changes nothing, so a report sent twice ranks the same.
    [[nodiscard]] bool ReportScore(std::int64_t player, const std::string& category, std::int64_t value,
                                   bool lowerIsBetter, std::int64_t date);
    // Raises the stored progress (never lowers it); 100 or more completes.
    [[nodiscard]] bool ReportProgress(std::int64_t player, const std::string& achievement, double progress,
                                      std::int64_t date);

    struct TRow {
        std::int64_t mPlayer = 0;
        std::string mNick;
        std::int64_t mValue = 0;
        std::int64_t mDate = 0;
        int mRank = -1; // 1 + the players strictly better
    };
    // The page of ranks `first`..`last` (counted from 1) of the players' best
    // scores in `category` dated on day `fromDay` or later (days since
    // 1970, UTC), best first (ties by earlier date); the row of `player` when
    // it has one (`hasMine`), and how many players are ranked.
    [[nodiscard]] bool ReadPage(const std::string& category, bool lowerIsBetter, std::int64_t fromDay, int first,
                                int last, std::int64_t player, std::vector<TRow>* rows, TRow* mine, bool* hasMine,
                                std::int64_t* total);

    struct TProgress {
        std::string mId;
        double mProgress = 0;
        std::int64_t mDate = 0;
        bool mCompleted = false;
    };
    [[nodiscard]] bool ReadProgress(std::int64_t player, std::vector<TProgress>* out);

private:
    bool Exec(const char* sql);
    // The statement of `sql`, prepared on first use and kept until Close;
    // null when it cannot be prepared.
    sqlite3_stmt* Prepare(const std::string& sql);

    sqlite3* mDb = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> mStatements;
};

// PBKDF2-HMAC-SHA256 of `password` with `salt`, 32 bytes.
std::string HashPassword(const std::string& password, const std::string& salt, int iterations);

} // namespace qor::communityd
