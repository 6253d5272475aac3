// Cached query results: the file's name and key spellings, entries told
// apart by their parameters, answers only for the current player, replaced
// results that keep their place, an answer kept only while the next is the
// same document, answers after a rebuild, writes of answers close together
// made once, damaged files and failed writes.
#include "offline_fixture.h"

#include "com/CQueryOffLine.h"
#include "com/comGID.h"
#include "res/CResContext.h"
#include "sal/libc/libc.h"
#include "vyn/mem/memory.h"
#include "vyn/time/ManualTimeSource.h"

namespace {

using namespace qor;
using namespace qor::comtest;
using res::CResLock;

class QueryOffLineTest : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        ASSERT_TRUE(mCache.Init(com::gid_wyndell, 2, mFolder.c_str()));
    }
    static res::CUnmanagedRes Params(const char* timeScope)
    {
        res::CUnmanagedRes params;
        com::CreateRequestLeaderboardParams(&params, HStr(), HStr("points"), HStr("top10"), HStr(timeScope),
                                            HStr("global"));
        return params;
    }
    // A finished request with a generic answer whose code tells answers apart.
    static comQuery Finished(const char* type, const res::CUnmanagedRes& params, const char* code, long long when)
    {
        comQuery query(dtl::NewRefCounted<com::CComQuery>());
        EXPECT_TRUE(query.Get()->Init(0, HStr(type), &params, nullptr));
        res::CUnmanagedRes answer;
        com::CreateGenericResponse(&answer, true, HStr(code), HStr());
        query.Get()->SetResult(answer);
        vyn::TDateTime date;
        date.SetFromSeconds1900(when);
        query.Get()->SetDateTime(date);
        return query;
    }
    static comUser User(const char* id) { return comUser(vyn::mem::New<CTestUser>(HStr(id), HStr(id), false)); }
    // The code of the cached answer, or "none"; its date's seconds in *when.
    std::string Cached(com::CQueryOffLine& cache, const char* type, const res::CUnmanagedRes& params,
                       long long* when = nullptr)
    {
        vyn::TDateTime date;
        const res::CRes* result = cache.GetResultOffLine(HStr(type), &params, &date);
        if (!result) return "none";
        if (when) *when = date.GetSecondsFrom1900();
        HStr code;
        com::LoadGenericResponse(CResLock(result), nullptr, &code, nullptr);
        return code.c_str();
    }

    // The clock moves only when a test moves it.
    vyn::time::CManualTimeSource mClock;
    vyn::time::CScopedTimeSource mScope{mClock};
    TTempFolder mFolder;
    com::CQueryOffLine mCache;
};

TEST_F(QueryOffLineTest, FileNameAndKeys)
{
    EXPECT_EQ(std::string(mCache.GetFilePath()), mFolder.File("QueryOffLine_wyndell_2.cfg"));
    ASSERT_TRUE(mCache.SetMyUser(User("A")));
    ASSERT_TRUE(mCache.Save(Finished("RequestLeaderboard", Params("week"), "R1", 3900000000LL)));
    ASSERT_TRUE(mCache.Save(Finished("RequestAchievementProgress", res::CUnmanagedRes(), "R2", 5)));
    ASSERT_TRUE(mCache.Flush());
    const res::CUnmanagedRes doc = FileDocument(mCache.GetFilePath());
    const CResLock root(&doc);
    EXPECT_EQ(Keys(root), Lower({"DefaultPlayerId", "Players"}));
    EXPECT_EQ(root.DictFind(HStr("DefaultPlayerId")).GetType(), res::eId);
    const CResLock player = root.DictFind(HStr("Players")).ArrayVal(0);
    EXPECT_EQ(Keys(player), Lower({"PlayerId", "DataOffLine"}));
    EXPECT_EQ(player.DictFind(HStr("PlayerId")).GetType(), res::eString);
    const CResLock entries = player.DictFind(HStr("DataOffLine"));
    EXPECT_EQ(Keys(entries.ArrayVal(0)), Lower({"Type", "Param", "Result", "DateTime"}));
    EXPECT_STREQ(entries.ArrayVal(0).DictFind(HStr("DateTime")).AsChar(""), "3900000000");
    // Parameters without data leave "Param" out.
    EXPECT_EQ(Keys(entries.ArrayVal(1)), Lower({"Type", "Result", "DateTime"}));
}

TEST_F(QueryOffLineTest, EntriesPlayersAndReplacedResults)
{
    EXPECT_FALSE(mCache.Save(Finished("RequestLeaderboard", Params("week"), "R0", 1))) << "no player yet";
    EXPECT_FALSE(std::filesystem::exists(mCache.GetFilePath()));

    ASSERT_TRUE(mCache.SetMyUser(User("A")));
    ASSERT_TRUE(mCache.Save(Finished("RequestLeaderboard", Params("week"), "WEEK", 1)));
    ASSERT_TRUE(mCache.Save(Finished("RequestLeaderboard", Params("all"), "ALL", 2)));
    EXPECT_EQ(Cached(mCache, "RequestLeaderboard", Params("week")), "WEEK");
    EXPECT_EQ(Cached(mCache, "RequestLeaderboard", Params("all")), "ALL");
    EXPECT_EQ(Cached(mCache, "RequestAchievementProgress", Params("all")), "none") << "the type counts too";
    EXPECT_EQ(Cached(mCache, "RequestLeaderboard", Params("day")), "none");

    // A newer answer replaces the result and its date; the entry keeps its place.
    ASSERT_TRUE(mCache.Save(Finished("requestleaderboard", Params("week"), "WEEK2", 7)));
    long long when = 0;
    EXPECT_EQ(Cached(mCache, "RequestLeaderboard", Params("week"), &when), "WEEK2");
    EXPECT_EQ(when, 7);
    com::CQueryOffLine::TDataOffLinePlayer* a = mCache.FindDataOffLinePlayer(HStr("a"));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->mEntries.size(), 2u);
    EXPECT_TRUE(a->mEntries[0]->mType == HStr("RequestLeaderboard"));

    // Another player: only that player's results are served.
    ASSERT_TRUE(mCache.SetMyUser(User("B")));
    EXPECT_EQ(Cached(mCache, "RequestLeaderboard", Params("week")), "none");
    ASSERT_TRUE(mCache.Save(Finished("RequestLeaderboard", Params("week"), "B", 9)));
    EXPECT_EQ(Cached(mCache, "RequestLeaderboard", Params("week")), "B");
    EXPECT_FALSE(mCache.SetMyUser(comUser()));
    EXPECT_TRUE(mCache.GetCurrentPlayer() == HStr("B"));

    // Rebuilt over the same folder, the cache answers for the file's last
    // player, with the stored dates; A's results stay in the file.
    ASSERT_TRUE(mCache.Flush());
    com::CQueryOffLine rebuilt;
    ASSERT_TRUE(rebuilt.Init(com::gid_wyndell, 2, mFolder.c_str()));
    EXPECT_TRUE(rebuilt.GetCurrentPlayer() == HStr("B"));
    EXPECT_EQ(rebuilt.GetPlayerCount(), 2u);
    EXPECT_EQ(Cached(rebuilt, "RequestLeaderboard", Params("week"), &when), "B");
    EXPECT_EQ(when, 9);
    ASSERT_TRUE(rebuilt.SetMyUser(User("A")));
    EXPECT_EQ(Cached(rebuilt, "RequestLeaderboard", Params("all"), &when), "ALL");
    EXPECT_EQ(when, 2);
}

// A generic answer whose two texts trade their slots in the text table:
// the same names, nodes and text bytes, read the other way round.
res::CUnmanagedRes TextsSwapped(const res::CUnmanagedRes& answer)
{
    res::CUnmanagedRes out;
    const res::TResCounts counts = answer.GetCounts();
    EXPECT_EQ(counts.mStrPtrCount, 2u);
    if (counts.mStrPtrCount != 2u) return out;
    auto* block = static_cast<unsigned char*>(
        vyn::mem::Alloc(static_cast<unsigned>(counts.BlockSize()), vyn::mem::kDefaultCategory));
    unsigned char* at = block;
    const auto put = [&at](const void* from, std::uint64_t bytes) {
        if (bytes) sal::MemoryCopy(at, from, static_cast<unsigned>(bytes));
        at += bytes;
    };
    put(answer.GetDataTable(), 4ull * counts.mDataPtrCount);
    const std::uint32_t table[2] = {answer.GetStrTable()[1], answer.GetStrTable()[0]};
    put(table, sizeof table);
    put(answer.GetRoot(), std::uint64_t(res::CRes::kNodeSize) * counts.mNodeCount);
    put(answer.GetDataArea(), counts.mDataSize);
    put(answer.GetStrArea(), counts.mStrSize);
    res::CResContext* context = res::CResContext::Create();
    *context = *answer.GetContext();
    EXPECT_TRUE(out.SetData(context, block, counts));
    return out;
}

TEST_F(QueryOffLineTest, TheKeptAnswerIsTheLastOneWhateverItsBytes)
{
    ASSERT_TRUE(mCache.SetMyUser(User("A")));
    const auto answer = [](const char* code, const char* text) {
        res::CUnmanagedRes out;
        com::CreateGenericResponse(&out, true, HStr(code), HStr(text));
        return out;
    };
    const res::CUnmanagedRes first = answer("CODE", "TEXT");
    const res::CUnmanagedRes swapped = TextsSwapped(first);
    // The swapped answer compares equal as a document, yet reads otherwise.
    ASSERT_TRUE(swapped == first);
    struct TCase {
        const res::CUnmanagedRes* mAnswer;
        const char* mCode;
        const char* mText;
    };
    const res::CUnmanagedRes sameLength = answer("DAYS", "TEXT");
    const TCase cases[] = {
        {&first, "CODE", "TEXT"},      {&first, "CODE", "TEXT"},   // the same answer again
        {&sameLength, "DAYS", "TEXT"},                             // other text bytes, the same counts
        {&first, "CODE", "TEXT"},      {&swapped, "TEXT", "CODE"}, // the same bytes, another text table
    };
    long long when = 0;
    for (const TCase& c : cases) {
        ++when;
        comQuery query(dtl::NewRefCounted<com::CComQuery>());
        const res::CUnmanagedRes params = Params("week");
        ASSERT_TRUE(query.Get()->Init(0, HStr("RequestLeaderboard"), &params, nullptr));
        query.Get()->SetResult(*c.mAnswer);
        vyn::TDateTime date;
        date.SetFromSeconds1900(when);
        query.Get()->SetDateTime(date);
        ASSERT_TRUE(mCache.Save(query));
        vyn::TDateTime kept;
        const res::CRes* result = mCache.GetResultOffLine(HStr("RequestLeaderboard"), &params, &kept);
        ASSERT_NE(result, nullptr);
        HStr code, text;
        com::LoadGenericResponse(CResLock(result), nullptr, &code, &text);
        EXPECT_STREQ(code.c_str(), c.mCode) << "answer " << when;
        EXPECT_STREQ(text.c_str(), c.mText) << "answer " << when;
        EXPECT_EQ(kept.GetSecondsFrom1900(), when);
    }
}

TEST_F(QueryOffLineTest, AnswersCloseTogetherAreWrittenOnceAndNoneIsLost)
{
    const auto fileCode = [&](const char* timeScope) {
        com::CQueryOffLine reader;
        EXPECT_TRUE(reader.Init(com::gid_wyndell, 2, mFolder.c_str()));
        return Cached(reader, "RequestLeaderboard", Params(timeScope));
    };
    ASSERT_TRUE(mCache.SetMyUser(User("A"))); // written at once, as every login
    // The last write is recent: the answer waits in memory, and is served.
    ASSERT_TRUE(mCache.Save(Finished("RequestLeaderboard", Params("week"), "WEEK", 1)));
    EXPECT_TRUE(mCache.HasUnwrittenAnswers());
    EXPECT_EQ(Cached(mCache, "RequestLeaderboard", Params("week")), "WEEK");
    EXPECT_EQ(fileCode("week"), "none");
    // Not yet due: nothing is written.
    mClock.AdvanceMili(com::CQueryOffLine::kWriteDelayMs - 1);
    mCache.WriteIfDue();
    EXPECT_EQ(fileCode("week"), "none");
    // Due: one write takes every answer kept since.
    ASSERT_TRUE(mCache.Save(Finished("RequestLeaderboard", Params("all"), "ALL", 2)));
    mClock.AdvanceMili(1);
    mCache.WriteIfDue();
    EXPECT_FALSE(mCache.HasUnwrittenAnswers());
    EXPECT_EQ(fileCode("week"), "WEEK");
    EXPECT_EQ(fileCode("all"), "ALL");
    // Long after the last write, an answer is written at once.
    mClock.AdvanceMili(com::CQueryOffLine::kWriteDelayMs);
    ASSERT_TRUE(mCache.Save(Finished("RequestLeaderboard", Params("day"), "DAY", 3)));
    EXPECT_FALSE(mCache.HasUnwrittenAnswers());
    EXPECT_EQ(fileCode("day"), "DAY");
    // What still waits when the cache ends is written then.
    ASSERT_TRUE(mCache.Save(Finished("RequestLeaderboard", Params("week"), "WEEK2", 4)));
    EXPECT_EQ(fileCode("week"), "WEEK");
    mCache.End();
    EXPECT_EQ(fileCode("week"), "WEEK2");
}

TEST_F(QueryOffLineTest, DamagedFilesAndFailedWrites)
{
    ASSERT_TRUE(mCache.SetMyUser(User("A")));
    ASSERT_TRUE(mCache.Save(Finished("RequestLeaderboard", Params("week"), "WEEK", 1)));
    ASSERT_TRUE(mCache.Flush());
    const std::vector<char> before = FileBytes(mCache.GetFilePath());
    {
        CFailingFiles failing;
        failing.mFailWrites = true;
        EXPECT_TRUE(mCache.Save(Finished("RequestLeaderboard", Params("week"), "LOST", 2))) << "kept for later";
        EXPECT_FALSE(mCache.Flush());
        mClock.AdvanceMili(com::CQueryOffLine::kWriteDelayMs);
        EXPECT_FALSE(mCache.Save(Finished("RequestLeaderboard", Params("week"), "LOST", 3))) << "written at once";
        EXPECT_FALSE(mCache.SetMyUser(User("B")));
        EXPECT_TRUE(mCache.HasUnwrittenAnswers());
    }
    EXPECT_EQ(FileBytes(mCache.GetFilePath()), before);

    // Damaged files: an empty cache with no player, answering nothing.
    for (const std::string bytes :
         {std::string(), std::string("QDF1 not a document"), std::string(before.begin(), before.end() - 9)}) {
        std::ofstream(mCache.GetFilePath(), std::ios::binary | std::ios::trunc) << bytes;
        com::CQueryOffLine damaged;
        ASSERT_TRUE(damaged.Init(com::gid_wyndell, 2, mFolder.c_str()));
        EXPECT_TRUE(damaged.GetCurrentPlayer().IsEmpty());
        EXPECT_EQ(damaged.GetPlayerCount(), 0u);
        EXPECT_EQ(Cached(damaged, "RequestLeaderboard", Params("week")), "none");
    }
}

} // namespace

// A result read in place inside its answer (the answer's other names and
// nodes around it) is stored as the same bytes as a compact copy of it.
TEST_F(QueryOffLineTest, AResultReadInsideItsAnswerIsStoredAsItsCopyWouldBe)
{
    res::CUnmanagedRes answer = Document([](res::EditRes& doc, res::EditResRef& root) {
        res::EditResRef result = doc.Create(res::eDict);
        com::CreateGenericResponse(&result, true, HStr("R1"), HStr());
        res::EditResRef rows = doc.Create(res::eArray);
        (void)rows.Add(res::StrData("ann"));
        (void)rows.Add(7);
        (void)result.AddPair(HStr("Rows"), rows);
        (void)root.AddPair(HStr("Id"), 12);
        (void)root.AddPair(HStr("Result"), result);
    });
    std::uint32_t at = 0;
    res::CUnmanagedRes copy;
    {
        // The lock pins the answer: given back before the take.
        const CResLock node = CResLock(&answer)(HStr("Result"));
        at = node.GetIndex();
        copy = res::CUnmanagedRes(node);
    }
    res::CUnmanagedRes inPlace;
    ASSERT_TRUE(inPlace.TakeSubtree(answer, at));

    com::CQueryOffLine other;
    ASSERT_TRUE(other.Init(com::gid_wyndell, 3, mFolder.c_str()));
    const struct {
        com::CQueryOffLine* cache;
        const res::CUnmanagedRes* result;
    } sides[] = {{&mCache, &copy}, {&other, &inPlace}};
    vyn::TDateTime date;
    date.SetFromSeconds1900(3900000000LL);
    const res::CUnmanagedRes params = Params("week");
    for (const auto& side : sides) {
        ASSERT_TRUE(side.cache->SetMyUser(User("A")));
        ASSERT_TRUE(side.cache->Save(HStr("RequestLeaderboard"), &params, side.result, date));
        ASSERT_TRUE(side.cache->Flush());
    }
    const std::vector<char> stored = FileBytes(mCache.GetFilePath());
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored, FileBytes(other.GetFilePath()));
    EXPECT_EQ(Cached(other, "RequestLeaderboard", params), "R1");
    other.End();
}
