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
#include <vector>

struct sqlite3;

namespace qor::com::gcsvc {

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
// scope keeps scores dated at or after `mSince` (0: all time).
struct TScoreQuery {
    std::string mCategory;
    bool mFriendsOnly = false;
    std::int64_t mSince = 0;
    int mFirst = 1;
    int mCount = 10;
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
    // Each player's best score in the scope, ranked; the page is cut to
    // kMaxPage rows.
    bool ScorePage(const std::string& localPlayer, const TScoreQuery& query, TScorePage* out);
    bool Achievements(std::vector<TAchievement>* out);
    bool Picture(const std::string& achievementId, std::vector<std::uint8_t>* out);
    bool HasAchievement(const std::string& achievementId);
    bool Progress(const std::string& player, std::vector<TProgress>* out);

private:
    bool Exec(const char* sql);
    sqlite3* mDb = nullptr;
};

} // namespace qor::com::gcsvc
