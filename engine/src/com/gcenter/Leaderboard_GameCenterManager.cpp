// The platform-side object of a leaderboard request
// (com/gcenter/CLeaderboard_GCenter.h).
#include <ctime>
#include <string>

#include "com/gcenter/CLeaderboard_GCenter.h"
#include "com/gcenter/CUser_GCenter.h"
#include "com/gcenter/sqlite/GameSvc.h"

namespace qor::com {

namespace {
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using gcsvc::CGameSvc;
using gcsvc::TSvcError;

// In seconds, 86400, to match the std::time values it is subtracted from.
constexpr std::int64_t kDay = 24 * 60 * 60;
} // namespace

// Sends the score with the current time as its date and passes the outcome to the linked query
// exec. Without an exec nothing is sent.
void Leaderboard_GameCenterManager::reportScore(std::int64_t value, const std::string& category)
{
    if (!mQueryExec) return;
    // The completion holds this reference, so the object is still there when the answer arrives,
    // even if its owner has let go of it.
    dtl::CRefPtr<Leaderboard_GameCenterManager> self(this);
    CGameSvc::Shared().ReportScore(category, value, static_cast<std::int64_t>(std::time(nullptr)),
                                   [self](TSvcError error) {
                                       // Read again when the answer comes, not captured: the exec
                                       // may have been unlinked since, and then the answer is
                                       // dropped.
                                       CQueryExec_Leaderboard_GCenter* exec = self->mQueryExec;
                                       if (!exec) return;
                                       if (error.IsError())
                                           exec->CallBackReportScore_Error();
                                       else
                                           exec->CallBackReportScore_Ok();
                                   });
}

void Leaderboard_GameCenterManager::loadCategoryTitles()
{
    if (!mQueryExec) return;
    dtl::CRefPtr<Leaderboard_GameCenterManager> self(this);
    CGameSvc::Shared().LoadCategories([self](TSvcError error, std::vector<gcsvc::TCategory> list) {
        CQueryExec_Leaderboard_GCenter* exec = self->mQueryExec;
        if (!exec) return;
        if (error.IsError()) return exec->CallBackRequestConfigParams_Error();
        // Categories are handed over one by one before the Ok call, so the exec has the full list
        // when it is told of success.
        for (const gcsvc::TCategory& c : list) exec->CallBackAddCategory(HStr(c.mId.c_str()), HStr(c.mTitle.c_str()));
        exec->CallBackRequestConfigParams_Ok();
    });
}

// First of two steps: it loads a page of scores, and LoadPlayersInfo then adds the names. An error
// in either step ends the request through the same error callback.
void Leaderboard_GameCenterManager::retrieveScores(const std::string& category, int first, int count, int timeScope,
                                                   int playerScope)
{
    if (!mQueryExec) return;
    gcsvc::TScoreQuery query;
    query.mCategory = category;
    query.mFriendsOnly = playerScope == 1;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // Scope 0 reaches back one day and scope 1 seven days (604800 seconds); other values give 0,
    // which sets no recent start time.
    query.mSince = timeScope == 0 ? now - kDay : timeScope == 1 ? now - 7 * kDay : 0;
    // Only the day scope uses kDayRows; the week and the remaining scopes share kWeekRows.
    query.mKeptRows = timeScope == 0 ? gcsvc::TScoreQuery::kDayRows : gcsvc::TScoreQuery::kWeekRows;
    query.mFirst = first;
    query.mCount = count;
    dtl::CRefPtr<Leaderboard_GameCenterManager> self(this);
    CGameSvc::Shared().LoadScores(query, [self](TSvcError error, gcsvc::TScorePage page) {
        CQueryExec_Leaderboard_GCenter* exec = self->mQueryExec;
        if (!exec) return;
        if (error.IsError()) return exec->CallBackRequestLeaderboard_Error();
        self->LoadPlayersInfo(page);
    });
}

namespace {

// A complete answer with one column and no rows, so an empty leaderboard counts as success and not
// as an error.
void AnswerEmpty(CQueryExec_Leaderboard_GCenter* exec)
{
    exec->CallBackRequestLeaderboard_New(1, 0);
    exec->CallBackRequestLeaderboard_SetColumnName(0, HStr("Value"));
    exec->CallBackRequestLeaderboard_Ok();
}

} // namespace

// Second step: asks for the players behind the scores, then reports the local player, the table
// size, the column name, the rows and finally Ok.
void Leaderboard_GameCenterManager::LoadPlayersInfo(const gcsvc::TScorePage& page)
{
    if (!mQueryExec) return;
    std::vector<std::string> ids;
    for (const gcsvc::TScore& s : page.mScores) ids.push_back(s.mPlayerId);
    // Rank 0 marks a local player without a score here. He can still be ranked while the page is
    // empty, so both are tested before answering empty.
    const bool localRanked = page.mLocal.mRank != 0;
    if (ids.empty() && !localRanked) return AnswerEmpty(mQueryExec);
    // The local player may lie outside the loaded page, so his id is requested as well; it can
    // then be in the list twice.
    if (localRanked) ids.push_back(page.mLocal.mPlayerId);
    dtl::CRefPtr<Leaderboard_GameCenterManager> self(this);
    // The page is captured by copy, since the caller's page is gone by the time this completion
    // runs.
    CGameSvc::Shared().LoadPlayers(
        ids, [self, page, localRanked](TSvcError error, std::vector<gcsvc::TPlayer> players) {
            CQueryExec_Leaderboard_GCenter* exec = self->mQueryExec;
            if (!exec) return;
            if (error.IsError()) return exec->CallBackRequestLeaderboard_Error();
            // Scores and players are paired by player id: the answer may leave
            // players out or come in another order.
            auto find = [&players](const std::string& id) -> const gcsvc::TPlayer* {
                for (const gcsvc::TPlayer& p : players)
                    if (p.mId == id) return &p;
                return nullptr;
            };
            // Both callbacks take the same values; the flag only chooses between the local
            // player's entry and a table row. The formatted text is the plain decimal value.
            auto row = [exec](bool local, const gcsvc::TScore& s, const gcsvc::TPlayer& p) {
                const HStr formatted(std::to_string(s.mValue).c_str());
                const vyn::TDateTime date = Convert_NSDate_To_TDateTime(s.mDate);
                if (local)
                    exec->CallBackSetLocalPlayerScore(s.mRank, HStr(p.mId.c_str()), HStr(p.mAlias.c_str()), p.mIsFriend,
                                                      s.mValue, formatted, date);
                else
                    exec->CallBackSetRowScore(s.mRank, HStr(p.mId.c_str()), HStr(p.mAlias.c_str()), p.mIsFriend,
                                              s.mValue, formatted, date);
            };
            if (localRanked)
                if (const gcsvc::TPlayer* me = find(page.mLocal.mPlayerId)) row(true, page.mLocal, *me);
            // The table is announced with mTotal, not with the number of scores on this page, so
            // fewer rows than that may follow.
            exec->CallBackRequestLeaderboard_New(1, static_cast<unsigned>(page.mTotal));
            exec->CallBackRequestLeaderboard_SetColumnName(0, HStr("Value"));
            // A score whose player was not returned is skipped, and the others keep the rank the
            // service gave them.
            for (const gcsvc::TScore& s : page.mScores)
                if (const gcsvc::TPlayer* p = find(s.mPlayerId)) row(false, s, *p);
            exec->CallBackRequestLeaderboard_Ok();
        });
}

} // namespace qor::com
