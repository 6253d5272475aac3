// Leaderboard results and rows (com/CLeaderboard.h).
#include "com/CLeaderboard.h"

#include <algorithm>

#include "ResultFromQuery.h"
#include "com/ComParams.h"
#include "com/comGID.h"

namespace qor::com {

namespace {

// The row of an answer's row dictionary, or unbound for a row without a
// player. Its column values are those its "Columns" list holds.
comScore ReadRow(comSystem& system, const res::CResLock& entry)
{
    HStr playerId;
    LoadLeaderboardUser(entry, &playerId, nullptr, nullptr);
    // An unbound result here leaves a gap in the board instead of shifting later rows, since Init
    // assigns by index.
    if (playerId.IsEmpty()) return comScore();
    // The user is taken before anything else can change the system's list.
    const comUser user = ShareUser(system, playerId, entry.DictFind(gid_User));
    int rank = -1, columnCount = 0;
    vyn::TDateTime date;
    res::CResLock columns;
    LoadLeaderboardScore(entry, &rank, &date, &columnCount, &columns);
    comScore score(dtl::NewRefCounted<CScore>());
    CScore* row = score.Get();
    if (!row || !row->Init(columnCount)) return comScore();
    row->mUser = user;
    row->mRank = rank;
    row->mDate = date;
    // Loops over the columns the row really took, not the count announced: if 5 are announced but
    // memory sufficed for 3, only 3 are read.
    const unsigned stored = row->mColumns.size();
    for (unsigned j = 0; j < stored; ++j) {
        long long value = 0;
        LoadLeaderboardColumnVal(columns.ArrayVal(j), &value, &row->mFormattedColumns[j]);
        // Values are read as signed but kept as unsigned, so -1 is stored as 18446744073709551615.
        // Readers that expect negative values must cast back.
        row->mColumns[j] = static_cast<unsigned long long>(value);
    }
    return score;
}

} // namespace

// Gives one shared user per player id: a user the system already knows is updated with the new
// data, otherwise one is created. The handle is copied out because the pointer refers to the
// system's own entry. An empty id, an unbound system or a failed creation gives an unbound user.
comUser ShareUser(comSystem& system, const HStr& playerId, const res::CResLock& userData)
{
    ISystem* impl = system.Get();
    if (playerId.IsEmpty() || !impl) return comUser();
    comUser* known = impl->FindUser(playerId);
    if (known)
        impl->UpdateUser(known, userData);
    else
        known = impl->CreateUser(playerId, userData);
    return known ? *known : comUser();
}

// ---------------------------------------------------------------- rows

CScore::~CScore() { mInit = false; }

void CScore::End() { mInit = false; }

// Appends one blank value and one blank text per column; zero or a negative count adds none. It
// returns true even when memory allowed fewer columns, so callers must use the list sizes.
bool CScore::Init(int columns)
{
    End();
    mInit = true;
    for (int j = 0; j < columns; ++j) {
        // Without memory the row keeps the columns it could take.
        if (!mColumns.push_back(0ull)) break;
        // Both lists must stay equally long, because ReadRow indexes them with the same number;
        // the value just added is therefore taken back.
        if (!mFormattedColumns.push_back(HStr())) {
            mColumns.pop_back();
            break;
        }
    }
    return true;
}

// ---------------------------------------------------------------- results

CLeaderboard::~CLeaderboard() { mInit = false; }

void CLeaderboard::End() { mInit = false; }

void CLeaderboard::Clear()
{
    mColumnCount = 0;
    mRowCount = 0;
    mMaxRowCount = 0;
    mOffline = false;
    mDate = vyn::TDateTime::MIN_DATE;
}

bool CLeaderboard::Init(const comQuery& query, comSystem& system) { return InitFromQuery(*this, query, system); }

// Appends blank names and unbound rows for Init to fill by index. The results of the reservations
// can be ignored because each push_back reports its own failure and ends its loop.
void CLeaderboard::SetColumnAndRow(unsigned columns, unsigned rows)
{
    (void)mColumnNames.reserve(mColumnNames.size() + columns);
    (void)mUnitNames.reserve(mUnitNames.size() + columns);
    (void)mRows.reserve(mRows.size() + rows);
    for (unsigned i = 0; i < columns; ++i)
        if (!mColumnNames.push_back(HStr()) || !mUnitNames.push_back(HStr())) break;
    for (unsigned i = 0; i < rows; ++i)
        if (!mRows.push_back(comScore())) break;
}

bool CLeaderboard::Init(const res::CResLock& params, const res::CResLock& result, bool offline,
                        const vyn::TDateTime& date, comSystem& system)
{
    End();
    Clear();
    mOffline = offline;
    mDate = date;
    mInit = true;

    bool ok = false;
    int rowCount = 0, maxRows = 0, numColumns = 0;
    res::CResLock rows;
    LoadLeaderboardResponse(result, &ok, &rowCount, &maxRows, &numColumns, nullptr, &rows);
    // A refused answer leaves an initialized board with its date and offline flag but zero counts,
    // and still returns true.
    if (!ok) return true;
    // The column names are read where they lie, straight into the board.
    const res::CResLock names = result.DictFind(gid_ColumnTexts);
    const unsigned nameCount = ListCount(names);

    HStr category, range, timeScope, playerScope;
    // The request parameters, not the answer, say which board this is; the manager turns the four
    // names into handles.
    LoadRequestLeaderboardParams(params, nullptr, &category, &range, &timeScope, &playerScope);
    const comLeaderboardMgr manager = system.LeaderboardMgr();
    mCategory = manager.GetCategory(category);
    mRange = manager.GetRange(range);
    mTimeScope = manager.GetTimeScope(timeScope);
    mPlayerScope = manager.GetPlayerScope(playerScope);

    // "NumColumns" is the answer's word only: it sizes nothing beyond the
    // names and column values the answer holds.
    const res::CResLock mine = result.DictFind(gid_MyPlayerScore);
    unsigned bound = nameCount;
    // Raises the bound to the longest column list found, so a row may have more columns than there
    // are names.
    auto widest = [&bound](const res::CResLock& entry) {
        const unsigned count = ListCount(entry.DictFind(gid_Columns));
        if (count > bound) bound = count;
    };
    for (int i = 0; i < rowCount; ++i) widest(rows.ArrayVal(static_cast<unsigned>(i)));
    widest(mine);
    // With 3 names and a widest row of 4, an announced 1000 gives 4 columns, an announced 2 gives
    // 2, and -1 gives 0.
    const unsigned columns = numColumns <= 0 ? 0u : std::min(static_cast<unsigned>(numColumns), bound);

    SetColumnAndRow(columns, static_cast<unsigned>(rowCount));
    // The counts come from the lists after filling, so they stay true when memory ran short.
    mColumnCount = mColumnNames.size();
    mRowCount = mRows.size();
    mMaxRowCount = maxRows < 0 ? 0u : static_cast<unsigned>(maxRows);
    // Columns beyond the supplied names keep their blank one: with 4 columns and 3 names, index 3
    // stays empty.
    for (unsigned i = 0; i < mColumnCount && i < nameCount; ++i) mColumnNames[i] = ReadId(names.ArrayVal(i));
    for (unsigned i = 0; i < mRowCount; ++i) mRows[i] = ReadRow(system, rows.ArrayVal(i));
    // Without a dictionary for the local player, mLocalPlayerScore is not assigned.
    if (mine.GetType() == res::eDict) mLocalPlayerScore = ReadRow(system, mine);
    return true;
}

} // namespace qor::com

namespace qor {

namespace {

// One shared empty list per type lets the getters return a reference even for an unbound score,
// where a temporary would dangle.
template <class T> const dtl::vector<T>& NoValues()
{
    static const dtl::vector<T> sEmpty;
    return sEmpty;
}

} // namespace

// The reference points into the score object, so it must not outlive the handles that keep that
// object alive.
const dtl::vector<unsigned long long>& comScore::GetColumns() const
{
    return mScore ? mScore->mColumns : NoValues<unsigned long long>();
}

const dtl::vector<comScore::HStr>& comScore::GetFormattedColumns() const
{
    return mScore ? mScore->mFormattedColumns : NoValues<HStr>();
}

comLeaderboard::HStr comLeaderboard::GetColumnName(int i) const
{
    if (!mBoard || i < 0 || static_cast<unsigned>(i) >= mBoard->mColumnNames.size()) return HStr();
    return mBoard->mColumnNames[static_cast<unsigned>(i)];
}

comLeaderboard::HStr comLeaderboard::GetUnitName(int i) const
{
    if (!mBoard || i < 0 || static_cast<unsigned>(i) >= mBoard->mUnitNames.size()) return HStr();
    return mBoard->mUnitNames[static_cast<unsigned>(i)];
}

comScore comLeaderboard::GetRowScore(int i) const
{
    // A valid index can still return an unbound score, namely for a row whose answer named no
    // player.
    if (!mBoard || i < 0 || static_cast<unsigned>(i) >= mBoard->mRows.size()) return comScore();
    return mBoard->mRows[static_cast<unsigned>(i)];
}

} // namespace qor
