#pragma once
// A leaderboard answer as game code reads it: the selectors the request
// named, the column names, and one row (`qor::comScore`) per entry of the
// answer's "Rows", whose users are shared with the community system's known
// users. Built once from a finished "RequestLeaderboard" request.
//
// Counts are taken from what the answer holds, never from its word alone:
// the column count is "NumColumns" bounded by 0 and by the most names or
// column values the answer carries, so a negative or huge value sizes
// nothing beyond them. Getters outside their range, and every getter of an
// unbound handle, give the neutral value (0, empty name, unbound, MIN_DATE,
// an empty list).
//
//   qor::com::CLeaderboard* board = qor::dtl::NewRefCounted<qor::com::CLeaderboard>();
//   qor::comLeaderboard handle(board);
//   board->Init(query, system);
//   for (int i = 0; i < handle.GetRowsCount(); ++i) if (handle.GetRowScore(i).IsOk()) ...

#include "com/ILeaderboardMgr.h"

namespace qor::com {

class CScore : public dtl::CRefCount {
public:
    ~CScore() override;
    virtual void End();
    // Ends, then holds `columns` zero values and empty texts.
    bool Init(int columns);
    void Clear() {}

    dtl::vector<unsigned long long> mColumns;
    dtl::vector<HStr> mFormattedColumns;
    comUser mUser;
    vyn::TDateTime mDate = vyn::TDateTime::MIN_DATE;
    int mRank = -1;

private:
    bool mInit = false;
};

} // namespace qor::com

namespace qor {

class comScore {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    comScore() = default;
    explicit comScore(com::CScore* score) : mScore(score) {}

    bool IsOk() const { return bool(mScore); }
    int GetRank() const { return mScore ? mScore->mRank : 0; }
    vyn::TDateTime GetDate() const { return mScore ? mScore->mDate : vyn::TDateTime::MIN_DATE; }
    const dtl::vector<unsigned long long>& GetColumns() const;
    const dtl::vector<HStr>& GetFormattedColumns() const;
    comUser GetUser() const { return mScore ? mScore->mUser : comUser(); }
    void End() { mScore.reset(); }
    com::CScore* Get() const { return mScore.get(); }

private:
    dtl::CRefPtr<com::CScore> mScore;
};

} // namespace qor

namespace qor::com {

class CLeaderboard : public dtl::CRefCount {
public:
    ~CLeaderboard() override;
    virtual void End();

    // Fills the result from a finished leaderboard request: its parameters,
    // result, offline flag and date. True.
    bool Init(const comQuery& query, comSystem& system);
    // The same from the resources themselves. An answer whose "Response" is
    // not true leaves the result empty. True.
    bool Init(const res::CResLock& params, const res::CResLock& result, bool offline, const vyn::TDateTime& date,
              comSystem& system);
    // Appends `columns` empty names and unit names and `rows` unbound rows.
    void SetColumnAndRow(unsigned columns, unsigned rows);
    // Zeroes the counts and the offline flag; the date becomes MIN_DATE.
    void Clear();

    comLeaderboardCategory mCategory;
    comLeaderboardRange mRange;
    comLeaderboardTimeScope mTimeScope;
    comLeaderboardPlayerScope mPlayerScope;
    unsigned mColumnCount = 0;
    unsigned mRowCount = 0;
    unsigned mMaxRowCount = 0;
    dtl::vector<HStr> mColumnNames;
    dtl::vector<HStr> mUnitNames;
    dtl::vector<comScore> mRows;
    comScore mLocalPlayerScore;
    bool mOffline = false;
    vyn::TDateTime mDate = vyn::TDateTime::MIN_DATE;

private:
    bool mInit = false;
};

} // namespace qor::com

namespace qor {

class comLeaderboard {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    comLeaderboard() = default;
    explicit comLeaderboard(com::CLeaderboard* board) : mBoard(board) {}

    bool IsOk() const { return bool(mBoard); }
    int GetColumnsCount() const { return mBoard ? static_cast<int>(mBoard->mColumnCount) : 0; }
    int GetRowsCount() const { return mBoard ? static_cast<int>(mBoard->mRowCount) : 0; }
    int GetMaxRowsCount() const { return mBoard ? static_cast<int>(mBoard->mMaxRowCount) : 0; }
    HStr GetColumnName(int i) const;
    HStr GetUnitName(int i) const;
    comScore GetRowScore(int i) const;
    comScore GetLocalPlayerScore() const { return mBoard ? mBoard->mLocalPlayerScore : comScore(); }
    comLeaderboardCategory GetCategory() const { return mBoard ? mBoard->mCategory : comLeaderboardCategory(); }
    comLeaderboardRange GetRange() const { return mBoard ? mBoard->mRange : comLeaderboardRange(); }
    comLeaderboardTimeScope GetTimeScope() const { return mBoard ? mBoard->mTimeScope : comLeaderboardTimeScope(); }
    comLeaderboardPlayerScope GetPlayerScope() const
    {
        return mBoard ? mBoard->mPlayerScope : comLeaderboardPlayerScope();
    }
    bool IsOffLine() const { return mBoard && mBoard->mOffline; }
    vyn::TDateTime GetDate() const { return mBoard ? mBoard->mDate : vyn::TDateTime::MIN_DATE; }
    void End() { mBoard.reset(); }
    com::CLeaderboard* Get() const { return mBoard.get(); }

private:
    dtl::CRefPtr<com::CLeaderboard> mBoard;
};

} // namespace qor

namespace qor::com {

// The system's user for a user dictionary of an answer: the known one
// (refreshed from the dictionary) or a new one; unbound for an empty player
// id or a system that cannot make users.
comUser ShareUser(comSystem& system, const HStr& playerId, const res::CResLock& userData);

} // namespace qor::com
