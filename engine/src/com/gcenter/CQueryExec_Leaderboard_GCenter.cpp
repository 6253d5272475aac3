// The leaderboard executor of the game-service system
// (com/gcenter/CLeaderboard_GCenter.h).
#include "com/ComParams.h"
#include "com/gcenter/CLeaderboard_GCenter.h"
#include "res/CResLock.h"

namespace qor::com {

// Runs the leaderboard requests: the category list, the scores of one leaderboard and the report
// of a score. Update checks the parameters against the leaderboard manager found in the context
// and passes them to the platform-side object in mManager. The callbacks then collect categories,
// rows, column titles and the player's own score in members, and a Finish method builds the
// response from them.
CQueryExec_Leaderboard_GCenter::~CQueryExec_Leaderboard_GCenter() { CQueryExec_Leaderboard_GCenter::End(); }

void CQueryExec_Leaderboard_GCenter::End()
{
    if (!mInit) return;
    DropManager();
    mCategories = res::EditResRef();
    mRoot = res::EditResRef();
    mRows = res::EditResRef();
    mMyPlayerScore = res::EditResRef();
    IQueryExec::End();
}

// The cast is not checked, so this executor must be given a context of the leaderboard type. A
// null context gives a null manager, which the callers have to test for.
CLeaderboardMgr_GCenter* CQueryExec_Leaderboard_GCenter::Manager() const
{
    const auto* context = static_cast<const CQueryExecContext_Leaderboard_GCenter*>(mContext);
    return context ? context->mLeaderboardMgr : nullptr;
}

void CQueryExec_Leaderboard_GCenter::Update()
{
    if (mState != 0 || mFinished) return;
    const res::CResLock params(mQuery.Param());
    mRoot = mResult.GetRoot();
    const HStr type = mQuery.Type();
    // Two different managers are in use here: this one turns ids into leaderboard objects, while
    // mManager, made by MakeManager, talks to the platform.
    CLeaderboardMgr_GCenter* manager = Manager();
    if (type == HStr("RequestConfigParams")) {
        mCategories = mResult.Create(res::eArray);
        if (!MakeManager()) return CallBackRequestConfigParams_Error();
        mManager->loadCategoryTitles();
        mState = 1;
    } else if (type == HStr("RequestLeaderboard")) {
        // The rows and the player's own score are made before the ids are checked, because
        // FinishLeaderboard passes both on for a refused request as well.
        mRows = mResult.Create(res::eArray);
        mMyPlayerScore = mResult.Create(res::eDict);
        HStr ignored;
        HStr ids[4];
        LoadRequestLeaderboardParams(params, &ignored, &ids[0], &ids[1], &ids[2], &ids[3]);
        if (!manager) return CallBackRequestLeaderboard_Error();
        // The ids come in a fixed order: category, range, time scope, player scope. One that does
        // not resolve refuses the whole request, so nothing is sent with a default in its place.
        const comLeaderboardCategory category = manager->GetCategory(ids[0]);
        const comLeaderboardRange range = manager->GetRange(ids[1]);
        const comLeaderboardTimeScope timeScope = manager->GetTimeScope(ids[2]);
        const comLeaderboardPlayerScope playerScope = manager->GetPlayerScope(ids[3]);
        if (!category.IsOk() || !range.IsOk() || !timeScope.IsOk() || !playerScope.IsOk())
            return CallBackRequestLeaderboard_Error();
        // A request the platform side cannot make is answered at once, never left open.
        if (!MakeManager()) return CallBackRequestLeaderboard_Error();
        const std::string categoryText = category.Get()->IsInitialised() ? category.Id().c_str() : "";
        // These casts are not checked either; they rely on the manager giving out the GCenter
        // kinds of range and scope. The IsOk tests above must come first, as the pointers are used
        // without a null test.
        const auto* r = static_cast<const CLeaderboardRange_GCenter*>(range.Get());
        const auto* t = static_cast<const CLeaderboardTimeScope_GCenter*>(timeScope.Get());
        const auto* p = static_cast<const CLeaderboardPlayerScope_GCenter*>(playerScope.Get());
        mManager->retrieveScores(categoryText, r->mFirst, r->mCount, t->mValue, p->mValue);
        mState = 1;
    } else if (type == HStr("ReportScore")) {
        HStr ignored;
        HStr categoryId;
        dtl::vector<long long> values;
        LoadReportScoreParams(params, &ignored, &categoryId, &values);
        const bool made = MakeManager();
        // With no leaderboard manager an empty category takes its place, so the single test below
        // covers that case too.
        const comLeaderboardCategory category = manager ? manager->GetCategory(categoryId) : comLeaderboardCategory();
        // A report needs a first value; without one it is refused at once.
        if (!made || !category.IsOk() || values.size() == 0) return CallBackReportScore_Error();
        // Only the first value is sent: for 500 and 20 the platform gets 500.
        mManager->reportScore(values[0], category.Id().c_str());
        // Set once the score has been handed over, so that later updates do not report it a second
        // time.
        mState = 1;
    }
}

void CQueryExec_Leaderboard_GCenter::CallBackRequestLeaderboard_New(unsigned numColumns, unsigned maxRows)
{
    mNumColumns = static_cast<int>(numColumns);
    mMaxRows = static_cast<int>(maxRows);
}

// The column number is ignored and titles are kept in order of arrival, so the caller must name
// the columns in the order they are to appear.
void CQueryExec_Leaderboard_GCenter::CallBackRequestLeaderboard_SetColumnName(unsigned, const HStr& title)
{
    (void)mColumnTexts.push_back(title);
}

void CQueryExec_Leaderboard_GCenter::CallBackSetRowScore(int rank, const HStr& playerId, const HStr& nick,
                                                         bool isFriend, long long value, const HStr& formattedValue,
                                                         vyn::TDateTime date)
{
    // Each row gets a dictionary of its own and is built together with mRows, the list it belongs
    // to.
    res::EditResRef row = mResult.Create(res::eDict);
    CreateLeaderboardRowResponse(&row, &mRows, rank, playerId, nick, isFriend, value, formattedValue, date);
}

void CQueryExec_Leaderboard_GCenter::CallBackSetLocalPlayerScore(int rank, const HStr& playerId, const HStr& nick,
                                                                 bool isFriend, long long value,
                                                                 const HStr& formattedValue, vyn::TDateTime date)
{
    // No row list is given here: the player's own score goes into the dictionary made by Update
    // and stays apart from mRows, even if the same player is also among the rows.
    CreateLeaderboardRowResponse(&mMyPlayerScore, nullptr, rank, playerId, nick, isFriend, value, formattedValue, date);
}

void CQueryExec_Leaderboard_GCenter::CallBackAddCategory(const HStr& id, const HStr& title)
{
    CreateCategorieRes(&mRoot, &mCategories, id, title);
}

void CQueryExec_Leaderboard_GCenter::FinishLeaderboard(bool ok)
{
    CreateLeaderboardResponse(&mRoot, ok, mRows, mMyPlayerScore, mMaxRows, mNumColumns, mColumnTexts);
    StoreAndFinish(mResult);
}

void CQueryExec_Leaderboard_GCenter::FinishReport(bool ok)
{
    CreateReportScoreResponse(&mRoot, ok);
    StoreAndFinish(mResult);
}

void CQueryExec_Leaderboard_GCenter::FinishCategories(bool ok)
{
    CreateCategoriesResponse(&mRoot, ok, mCategories);
    StoreAndFinish(mResult);
}

} // namespace qor::com
