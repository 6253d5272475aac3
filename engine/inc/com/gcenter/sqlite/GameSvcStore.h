#pragma once
// The file of the local platform game service: players, friends, leaderboard
// categories and scores, achievement descriptions with their pictures, and
// each player's achievement progress, in one SQLite file of the save folder.
//
// Every value reaches SQL as a bound parameter, never as statement text.
// A file that is damaged, not SQLite, or of another layout is refused by
// Open (false, nothing kept open); a query over a file that turns out damaged
// later answers false with an empty result. Writes commit before they
// return true (WAL, full sync).
//
// Main thread only; one store per file.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qor::com::gcsvc {

class CSavepoint;

struct TPlayer {
    std::string mId;
    std::string mAlias;
    bool mIsFriend = false; // of the local player; set by the service's player loads
};

struct TCategory {
    std::string mId;
    std::string mTitle;
    bool mAscending = false; // lower scores rank first
};

struct TScore {
    std::string mPlayerId;
    std::string mCategory;
    std::int64_t mValue = 0;
    std::int64_t mDate = 0; // seconds since 1970, universal time
    int mRank = 0;          // 1 first; 0 when not ranked
};

// What a page of scores asks for. Ranks and the range are 1-based; the time
// scope keeps scores dated at or after `mSince` (0 or less: all time).
struct TScoreQuery {
    std::string mCategory;
    bool mFriendsOnly = false;
    std::int64_t mSince = 0;
    int mFirst = 1;
    int mCount = 10;
    // Which kept best-score rows serve a query with a start (kWeekRows or
    // kDayRows): each rolling scope keeps its own, so asking for both in turn
    // does not rebuild them. It never changes the answer, only its cost.
    int mKeptRows = kWeekRows;

    static constexpr int kWeekRows = 1;
    static constexpr int kDayRows = 2;
};

struct TScorePage {
    std::vector<TScore> mScores; // in rank order
    TScore mLocal;               // mRank 0 when the local player has no score in the scope
    int mTotal = 0;              // players ranked in the scope
};

struct TAchievement {
    std::string mId;
    std::string mTitle;
    std::string mAchievedText;
    std::string mUnachievedText;
    int mPoints = 0;
    bool mHidden = false;
};

struct TProgress {
    std::string mId;
    double mPercent = 0.0;
    std::int64_t mDate = 0;
    bool mHidden = false; // the achievement's, when the store describes it
};

class CGameSvcStore {
public:
    // The bounds every stored text and every page keep.
    static constexpr std::size_t kMaxText = 256;
    static constexpr int kMaxPage = 100;

    CGameSvcStore() = default;
    ~CGameSvcStore();
    CGameSvcStore(const CGameSvcStore&) = delete;
    CGameSvcStore& operator=(const CGameSvcStore&) = delete;

    // Opens (creating when missing) the file and makes its tables. False,
    // with nothing open, when the file cannot be opened or is not a store.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return mDb != nullptr; }
    // Whether the file holds no player yet (a new file to be seeded).
    bool IsEmpty();
    // One transaction around several writes (a seed): all or nothing.
    bool Begin();
    bool Commit();
    void Rollback();

    // Writers: false (and nothing changed) on a text longer than kMaxText,
    // an empty id, or a failed commit.
    bool PutPlayer(const TPlayer& player, bool isLocal);
    bool PutFriend(const std::string& player, const std::string& friendId);
    bool PutCategory(const TCategory& category);
    bool PutAchievement(const TAchievement& achievement, const std::vector<std::uint8_t>& picture);
    bool AddScore(const TScore& score);
    // Keeps the highest per cent reported for the player and achievement.
    bool SetProgress(const std::string& player, const TProgress& progress);

    // Readers: false with an empty result when the store cannot answer.
    bool LocalPlayer(TPlayer* out);
    bool FriendIds(const std::string& player, std::vector<std::string>* out);
    // The players found, in the order of `ids`; ids not stored are left out.
    bool Players(const std::vector<std::string>& ids, std::vector<TPlayer>* out);
    bool Categories(std::vector<TCategory>* out);
    // Each player's best score in the scope, ranked (ties by player id); the
    // page is cut to kMaxPage rows. The file keeps each player's best per
    // scope with counts over them, kept on every score report in the report's
    // transaction, so a page reads ranked rows; a rolling scope asked with a
    // later start first drops the best scores that aged out of it (a write).
    bool ScorePage(const std::string& localPlayer, const TScoreQuery& query, TScorePage* out);
    bool Achievements(std::vector<TAchievement>* out);
    bool Picture(const std::string& achievementId, std::vector<std::uint8_t>* out);
    bool HasAchievement(const std::string& achievementId);
    bool Progress(const std::string& player, std::vector<TProgress>* out);

private:
    struct TKept;
    bool Exec(const char* sql);
    // The statement of `sql` (a literal), prepared once per open file.
    sqlite3_stmt* Statement(const char* sql);
    // A savepoint over the file, opened now.
    CSavepoint Savepoint();
    bool Ascending(const std::string& category);
    bool Keep(const std::string& category, int slot, std::int64_t since, TKept* kept);
    bool Rebuild(const std::string& category, int slot, std::int64_t since);
    bool DropAged(const std::string& category, int slot, std::int64_t since);
    bool Offer(const std::string& category, int slot, const std::string& player, std::int64_t key, std::int64_t date);
    // The player's kept best of a scope (`found` false when it has none).
    bool KeptBest(const std::string& category, int slot, const std::string& player, bool* found, std::int64_t* key,
                  std::int64_t* date);
    bool Count(const std::string& category, int slot, std::int64_t key, int delta);
    bool Ranked(const std::string& category, int slot, const std::string& player, std::int64_t key, std::int64_t date,
                bool in);
    bool RankOf(const std::string& category, int slot, const TKept& kept, std::int64_t key, const std::string& player,
                std::int64_t* rank);
    bool GlobalPage(const std::string& localPlayer, const TScoreQuery& query, int slot, const TKept& kept,
                    bool ascending, TScorePage* out);
    bool CirclePage(const std::string& localPlayer, const TScoreQuery& query, int slot, bool ascending,
                    TScorePage* out);

    sqlite3* mDb = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> mStatements;
};

} // namespace qor::com::gcsvc
