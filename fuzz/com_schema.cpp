// libFuzzer target: a binary document read as every community request and
// response dictionary. Every reader runs on the root and on each element of
// every list it names, and both result builders (leaderboard, achievement
// progress) build from it as answer and parameters, with the users they name
// kept by a system. Whatever the bytes, nothing reads outside the document
// and every count stays within what the document holds.
// Coverage: engine/src/com/ComParams.cpp engine/src/com/CLeaderboard.cpp engine/src/com/CAchievementProgressList.cpp
#include <cstddef>
#include <cstdint>

#include "FuzzComSystem.h"
#include "com/CAchievementProgressList.h"
#include "com/CLeaderboard.h"
#include "res/util_io.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;
using fuzzcom::HStr;
using fuzzcom::Require;
using res::CResLock;

// Inputs above 65536 bytes are skipped, so the size always fits the 32-bit length passed to the
// loader.
constexpr std::size_t kMaxInput = 1 << 16;

// Runs every element reader on one entry, whichever list it came from, so an achievement is also
// read as a user, a category and a score. The output variables are shared because their values are
// not compared.
void ReadEntry(const CResLock& entry)
{
    HStr a, b, c, d, e;
    int number = 0;
    bool flag = false;
    float progress = 0;
    vyn::TDateTime date;
    com::LoadAchievement(entry, &a, &b, &c, &d, &e, &number, &flag);
    com::LoadProgress(entry, &a, &date, &progress, &flag, &flag);
    com::LoadUser(entry, &a, &flag);
    com::LoadCategory(entry, &a, &b);
    long long value = 0;
    com::LoadLeaderboardColumnVal(entry, &value, &a);
    com::LoadLeaderboardUser(entry, &a, &b, &flag);
    // Starts at -1 so that a reader which leaves the count unset fails the check below.
    int count = -1;
    CResLock columns;
    com::LoadLeaderboardScore(entry, &number, &date, &count, &columns);
    // The sign is tested first; otherwise a negative count would turn into a huge unsigned number.
    // The upper bound keeps the loop inside the columns list.
    Require(count >= 0 && static_cast<unsigned>(count) <= columns.GetCount());
    for (int j = 0; j < count; ++j)
        com::LoadLeaderboardColumnVal(columns.ArrayVal(static_cast<unsigned>(j)), &value, &a);
}

void ReadAll(const CResLock& root)
{
    HStr a, b, c, d, e;
    bool ok = false;
    float progress = 0;
    com::LoadGenericResponse(root, &ok, &a, &b);
    com::LoadLoginParams(root, &a, &b);
    com::LoadLoginResponse(root, &ok, &a, &b);
    com::LoadAccountParams(root, &a, &b, &c);
    com::LoadChangeAccountInfoResponse(root, &ok, &a, &b);
    dtl::vector<long long> values;
    com::LoadReportScoreParams(root, &a, &b, &values);
    com::LoadReportAchivementProgressParams(root, &a, &b, &progress);
    com::LoadReportAchievementProgressResponse(root, &ok, &a);
    com::LoadRequestLeaderboardParams(root, &a, &b, &c, &d, &e);
    CResLock inner;
    com::LoadReportOffLineParams(root, &a, &b, &inner);
    // Reads the nested value as a response of its own. If the reader above found none, inner is
    // still the empty lock it started as.
    com::LoadGenericResponse(inner, &ok, &a, &b);

    using TListReader = void (*)(const CResLock&, bool*, unsigned*, CResLock*);
    // These four readers share one signature, so one loop can hold each of them to the same rule.
    for (TListReader reader : {&com::LoadRequestAchievementsResponse, &com::LoadRequestProgressResponse,
                               &com::LoadRequestFriendsResponse, &com::LoadCategoriesResponse}) {
        unsigned count = 0;
        CResLock list;
        reader(root, &ok, &count, &list);
        // The reported count must equal the list's length exactly, whereas the leaderboard's rows
        // below may be fewer than its list holds.
        Require(count == list.GetCount());
        for (unsigned i = 0; i < count; ++i) ReadEntry(list.ArrayVal(i));
    }
    // As with the column count, -1 exposes a reader that never sets the rows.
    int rows = -1, maxRows = 0, columns = 0;
    dtl::vector<HStr> names;
    CResLock list;
    com::LoadLeaderboardResponse(root, &ok, &rows, &maxRows, &columns, &names, &list);
    Require(rows >= 0 && static_cast<unsigned>(rows) <= list.GetCount());
    for (int i = 0; i < rows; ++i) ReadEntry(list.ArrayVal(static_cast<unsigned>(i)));
    // The player's own score lies outside the list, so the loop above does not reach it. The key
    // may be absent, and the readers then get the result of a failed lookup.
    ReadEntry(root.DictFind(HStr("MyPlayerScore")));
}

void Build(const res::CUnmanagedRes& document, const CResLock& root)
{
    // Declared before both lists, so it is destroyed after them.
    comSystem system(vyn::mem::New<fuzzcom::CSystem>());
    comLeaderboard board(dtl::NewRefCounted<com::CLeaderboard>());
    // Init must succeed for any document that loaded, however little the root resembles a
    // leaderboard.
    Require(board.Get()->Init(root, root, false, vyn::TDateTime(), system));
    // Counts never go beyond what the document holds.
    Require(board.GetRowsCount() >= 0 &&
            static_cast<unsigned>(board.GetRowsCount()) <= document.GetCounts().mNodeCount);
    // Ties the count to the document's real size: one with 10 nodes that claims a million columns
    // must not report more than 10.
    Require(board.GetColumnsCount() >= 0 &&
            static_cast<unsigned>(board.GetColumnsCount()) <= document.GetCounts().mNodeCount);
    // Goes one step past both ends on purpose: with 2 rows it asks for -1, 0, 1 and 2. The first
    // and last have no row and must still give a score that can be queried.
    for (int i = -1; i <= board.GetRowsCount(); ++i) {
        const comScore row = board.GetRowScore(i);
        (void)row.GetUser().Nick();
        (void)row.GetColumns().size();
    }
    for (int i = -1; i <= board.GetColumnsCount(); ++i) (void)board.GetColumnName(i), (void)board.GetUnitName(i);
    comAchievementProgressList progress(dtl::NewRefCounted<com::CAchievementProgressList>());
    // Passes true where the leaderboard passed false, so the two builders are run with different
    // values of that flag.
    Require(progress.Get()->Init(root, root, true, vyn::TDateTime(), system));
    // Uses the same range as the rows above, so an empty list is still asked for -1 and 0.
    for (int i = -1; i <= progress.GetCount(); ++i) (void)progress.GetAchievementProgress(i).GetProgress();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    // Must come before the first hash string is made, and happens only on the first input that is
    // small enough.
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;
    res::CUnmanagedRes document;
    if (!res::LoadResFromMemory(data, static_cast<std::uint32_t>(size), document)) return 0;
    const CResLock root(&document);
    ReadAll(root);
    // Takes the document as well as the root, because the node total that bounds the counts is
    // asked of the document.
    Build(document, root);
    return 0;
}
