// Memory monitor: registered blocks, their records, groups and the report.
#include "vyn/mem/memory_monitor.h"

#include "vyn/mem/memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qor::vyn::mem;

namespace {

// Collects what a walk or a report hands out.
std::vector<TMemoryBlock> gSeenBlocks;
std::vector<TMemoryBlocksGroup> gSeenGroups;
std::vector<std::string> gReportLines;

// Stores copies, so a test can still check the entries after the records are freed. The collectors
// are plain functions writing to globals because they are passed as function pointers, which carry
// no state of their own.
void CollectBlock(const TMemoryBlock& b) { gSeenBlocks.push_back(b); }
void CollectGroup(const TMemoryBlocksGroup& g) { gSeenGroups.push_back(g); }
// Builds a std::string from the text, so the line stays readable after the report has ended.
void CollectLine(const char* line) { gReportLines.emplace_back(line); }

// Walks from the oldest record along mNewer until null, so an empty list gives 0. A record with a
// wrong mNewer link would change the count.
unsigned int CountRecords()
{
    unsigned int n = 0;
    for (const TMemoryBlock* b = GetOldestMemoryBlock(); b; b = b->mNewer) ++n;
    return n;
}

// Only this file registers blocks: block ids count from 1 until its first test ran.
bool gRegisteredBefore = false;

// Every test leaves the list as it found it.
class MemMonitor : public ::testing::Test {
protected:
    // The collectors' globals outlive each test, so they are emptied here; otherwise entries from
    // one test would show up in the next.
    void SetUp() override
    {
        gSeenBlocks.clear();
        gSeenGroups.clear();
        gReportLines.clear();
        mRecordsBefore = CountRecords();
    }
    void TearDown() override
    {
        // Runs after a test body that stopped at a failed ASSERT too, so a test that bails out
        // before freeing its blocks also reports the records it left.
        EXPECT_EQ(CountRecords(), mRecordsBefore);
        // Set after a test of this fixture whether or not it registered a block, so from then on
        // the check for block id 1 is skipped.
        gRegisteredBefore = true;
    }

    unsigned int mRecordsBefore = 0;
};

// An array, not a pointer: sizeof(kFile) is then the 25 characters plus the terminating zero, 26,
// which the report test uses to step over the path and one separator.
const char kFile[] = "engine/src/vyn/sample.cpp";

} // namespace

TEST_F(MemMonitor, FirstRegisteredBlockIsDescribedByItsRecord)
{
    void* p = RegisteredAlloc(100, "TSample", kFile, 42, kDefaultCategory, 0x200, "sample");
    ASSERT_NE(p, nullptr);

    // The path from block to record: the block's user data points at the first MemoryBlockInfo of
    // a chain, whose mType names the facility and whose mData leads to the monitor's TMemoryBlock.
    auto* head = static_cast<MemoryBlockInfo*>(GetUserData(p));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->mType, MemoryBlockInfo::eMemoryMonitor);
    const auto* rec = static_cast<const TMemoryBlock*>(head->mData);
    EXPECT_EQ(rec, GetNewestMemoryBlock());
    // With shuffled or repeated tests another test may have used up id 1 already, so the exact
    // value is checked just for the first test that runs.
    if (!gRegisteredBefore) {
        EXPECT_EQ(rec->mBlockID, 1u); // the run's first registered block
    }
    EXPECT_EQ(rec->mPool, kPoolSystem);
    EXPECT_EQ(rec->mSize, 100u);
    // A plain block has count 0, and so does an array of no elements, so mCount alone does not
    // tell the two apart.
    EXPECT_EQ(rec->mCount, 0u);
    EXPECT_EQ(rec->mAddress, p);
    EXPECT_EQ(rec->mCategory, kDefaultCategory);
    EXPECT_EQ(rec->mLibCategory, 0x200u);
    EXPECT_STREQ(rec->mTypeName, "TSample");
    // Compares pointers, not text: the record keeps the caller's file pointer, so the string must
    // live as long as the record.
    EXPECT_EQ(rec->mFile, kFile);
    EXPECT_EQ(rec->mLine, 42);
    // The low byte does not affect a library's name: 0x200 | 0xA5 is 0x2A5 and still gives the
    // name of 0x200.
    EXPECT_STREQ(GetCategoryName(rec->mLibCategory | 0xA5), "    QOR_LIB_SAL");
    // The record itself lives in pool 0.
    EXPECT_EQ(GetPoolIDFromPtr(head), kPoolDebug);

    RegisteredFree(p);
    EXPECT_EQ(GetNewestMemoryBlock(), nullptr);
    EXPECT_EQ(GetOldestMemoryBlock(), nullptr);
}

// Names are right-aligned to 15 characters, and a code without a library name is printed as
// upper-case hex: 0xAFF still belongs to RES, while 0xB00 becomes twelve spaces and "B00". The
// suite has its own name because GoogleTest does not let TEST and TEST_F share one.
TEST(MemMonitorNames, CategoryNamesAreFifteenWide)
{
    const struct {
        unsigned int code;
        const char* name;
    } cases[] = {
        {0x100, "    QOR_LIB_VYN"}, {0x3FF, "    QOR_LIB_DTL"}, {0x500, "QOR_LIB_NUMERIC"},
        {0x9AB, "    QOR_LIB_ANM"}, {0xAFF, "    QOR_LIB_RES"}, {0x0FF, "             FF"},
        {0xB00, "            B00"}, {0x0, "              0"},   {0x12345678, "       12345678"},
    };
    for (const auto& c : cases) EXPECT_STREQ(GetCategoryName(c.code), c.name) << std::hex << c.code;
}

TEST_F(MemMonitor, BlockIdsGrowByOneAlsoWhenAnAllocationFails)
{
    void* a = RegisteredAlloc(8, "A", kFile, 1, kDefaultCategory, QOR_LIB_VYN, nullptr);
    ASSERT_NE(a, nullptr);
    // The starting id is read rather than assumed, since it depends on how many blocks earlier
    // tests registered.
    const unsigned int first = GetNewestMemoryBlock()->mBlockID;
    const TMemoryBlock* newest = GetNewestMemoryBlock();

    // Larger than any block the system pool serves.
    EXPECT_EQ(RegisteredAlloc(0xFFFFFFF0u, "B", kFile, 2, kDefaultCategory, 0, nullptr), nullptr);
    // The refused request adds no record, so the newest one is still that of a.
    EXPECT_EQ(GetNewestMemoryBlock(), newest);

    void* c = RegisteredAlloc(8, "C", kFile, 3, kDefaultCategory, 0, nullptr);
    ASSERT_NE(c, nullptr);
    // The failed request used up an id: if a got 5, the failure took 6 and c gets 7. Gaps in the
    // ids are therefore normal.
    EXPECT_EQ(GetNewestMemoryBlock()->mBlockID, first + 2);
    RegisteredFree(a);
    RegisteredFree(c);
}

namespace {
// Must hold the working allocator before AllocFailingInPool0 is called for any pool but
// kPoolDebug, because those requests are forwarded through it.
TAllocDescr gAllocatorBeforeFailing;
// Refuses requests for the pool that holds the records and serves the rest, so the caller's block
// can be had but its record cannot.
void* AllocFailingInPool0(unsigned int size, int pool)
{
    return pool == kPoolDebug ? nullptr : gAllocatorBeforeFailing.Alloc(size, pool);
}
} // namespace

TEST_F(MemMonitor, NoRecordNoBlock)
{
    // Taken before the attempt, so that a block left behind without a record would show as a
    // higher count afterwards.
    const unsigned int blocksBefore = GetMemoryStatistics(kPoolSystem)->blocksInUse;
    // Starts as a copy of the current descriptor and swaps one function, so the other operations,
    // such as giving the block back, work as before.
    TAllocDescr failing = GetAllocator();
    failing.Alloc = &AllocFailingInPool0;
    gAllocatorBeforeFailing = SetAllocator(failing);
    void* p = RegisteredAlloc(16, "T", kFile, 1, kDefaultCategory, 0, nullptr);
    // Put back right after the one call under test, so that TearDown and later tests do not run
    // with the refusing allocator.
    SetAllocator(gAllocatorBeforeFailing);

    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(GetMemoryStatistics(kPoolSystem)->blocksInUse, blocksBefore);
}

TEST_F(MemMonitor, FreeingKeepsBothEndsOfTheList)
{
    void* a = RegisteredAlloc(10, "A", kFile, 1, kDefaultCategory, 0, nullptr);
    void* b = RegisteredAlloc(20, "B", kFile, 2, kDefaultCategory, 0, nullptr);
    void* c = RegisteredAlloc(30, "C", kFile, 3, kDefaultCategory, 0, nullptr);
    void* d = RegisteredAlloc(40, "D", kFile, 4, kDefaultCategory, 0, nullptr);
    ASSERT_TRUE(a && b && c && d);

    // Freeing an end must move that end inward and clear the link that pointed past it. Here c
    // becomes the newest and its mNewer null; a stale pointer would send a walk into a freed
    // record.
    RegisteredFree(d); // newest
    EXPECT_EQ(GetNewestMemoryBlock()->mAddress, c);
    EXPECT_EQ(GetNewestMemoryBlock()->mNewer, nullptr);
    RegisteredFree(a); // oldest
    EXPECT_EQ(GetOldestMemoryBlock()->mAddress, b);
    EXPECT_EQ(GetOldestMemoryBlock()->mOlder, nullptr);

    // The walk goes from oldest to newest, so b comes before c.
    GetMemoryInfo(&CollectBlock);
    ASSERT_EQ(gSeenBlocks.size(), 2u);
    EXPECT_EQ(gSeenBlocks[0].mAddress, b);
    EXPECT_EQ(gSeenBlocks[1].mAddress, c);

    RegisteredFree(c);
    // With one record left, both ends point to it; freeing it must then reset both to null.
    EXPECT_EQ(GetNewestMemoryBlock(), GetOldestMemoryBlock());
    RegisteredFree(b);
    EXPECT_EQ(GetNewestMemoryBlock(), nullptr);
    EXPECT_EQ(GetOldestMemoryBlock(), nullptr);
}

// With a, b and c in the list, freeing b has to change two links: c's mOlder to a, and a's mNewer
// to c. Both directions are checked, since fixing just one would leave walks the other way broken.
TEST_F(MemMonitor, MiddleRecordUnlinksAndJoinsNeighbours)
{
    void* a = RegisteredAlloc(1, "A", kFile, 1, kDefaultCategory, 0, nullptr);
    void* b = RegisteredAlloc(2, "B", kFile, 2, kDefaultCategory, 0, nullptr);
    void* c = RegisteredAlloc(3, "C", kFile, 3, kDefaultCategory, 0, nullptr);
    RegisteredFree(b);
    const TMemoryBlock* newest = GetNewestMemoryBlock();
    ASSERT_EQ(newest->mAddress, c);
    ASSERT_NE(newest->mOlder, nullptr);
    EXPECT_EQ(newest->mOlder->mAddress, a);
    EXPECT_EQ(newest->mOlder->mNewer, newest);
    RegisteredFree(a);
    RegisteredFree(c);
}

TEST_F(MemMonitor, RecordsCostOneDebugBlockEach)
{
    // The blocks themselves come from kDefaultCategory, so a change in the debug pool's count is
    // due to the monitor's bookkeeping alone. An array of 4 elements costs one block there, the
    // same as a single object.
    const unsigned int before = GetMemoryStatistics(kPoolDebug)->blocksInUse;
    void* a = RegisteredAlloc(10, "A", kFile, 1, kDefaultCategory, 0, nullptr);
    void* b = RegisteredAllocArray(40, 4, "B", kFile, 2, kDefaultCategory, 0, nullptr);
    EXPECT_EQ(GetMemoryStatistics(kPoolDebug)->blocksInUse, before + 2);
    RegisteredFree(a);
    RegisteredFreeArray(b);
    EXPECT_EQ(GetMemoryStatistics(kPoolDebug)->blocksInUse, before);
}

TEST_F(MemMonitor, ArraysRecordCountAndZeroSizeForNoElements)
{
    void* a = RegisteredAllocArray(48, 4, "int[]", kFile, 1, kDefaultCategory, 0, nullptr);
    ASSERT_NE(a, nullptr);
    // The size is that of the whole array in bytes, not of one element: 48 bytes for 4 elements.
    EXPECT_EQ(GetNewestMemoryBlock()->mSize, 48u);
    EXPECT_EQ(GetNewestMemoryBlock()->mCount, 4u);
    void* e = RegisteredAllocArray(16, 0, "int[]", kFile, 2, kDefaultCategory, 0, nullptr);
    ASSERT_NE(e, nullptr);
    // 16 bytes were asked for and a real block came back, yet the record shows size 0 because the
    // element count is 0. The block still has to be freed.
    EXPECT_EQ(GetNewestMemoryBlock()->mSize, 0u);
    EXPECT_EQ(GetNewestMemoryBlock()->mCount, 0u);
    RegisteredFreeArray(a);
    RegisteredFreeArray(e);
}

TEST_F(MemMonitor, AlignedBlocksAreRegisteredAndFreed)
{
    void* p = RegisteredAlignedAlloc(100, 256, "TAligned", kFile, 7, kDefaultCategory, QOR_LIB_GAL, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
    // The lookup takes the aligned address the caller got, so the caller needs no other pointer to
    // reach the record.
    EXPECT_EQ(FindBlockInfo(p, MemoryBlockInfo::eMemoryMonitor)->mData, GetNewestMemoryBlock());
    RegisteredAlignedFree(p);
}

TEST_F(MemMonitor, ReallocMovesTheRecordWithTheBlock)
{
    char* p = static_cast<char*>(RegisteredAlloc(8, "TBuf", kFile, 10, kDefaultCategory, QOR_LIB_RES, "first"));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(i);

    // Changes size, pool, file, line and label at once, to show which of them the record takes
    // over: address, size, pool, category and label follow the new call, while the file and line
    // passed here are dropped.
    char* q = static_cast<char*>(RegisteredRealloc(p, 4096, "other.cpp", 99, kPoolDebug, "second"));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(q[i], i);
    const TMemoryBlock* rec = GetNewestMemoryBlock();
    EXPECT_EQ(FindBlockInfo(q, MemoryBlockInfo::eMemoryMonitor)->mData, rec);
    EXPECT_EQ(rec->mAddress, q);
    EXPECT_EQ(rec->mSize, 4096u);
    EXPECT_EQ(rec->mPool, kPoolDebug);
    EXPECT_EQ(rec->mCategory, kPoolDebug);
    EXPECT_STREQ(rec->mLabel, "second");
    // What the first allocation said about the block stays.
    EXPECT_STREQ(rec->mTypeName, "TBuf");
    EXPECT_EQ(rec->mFile, kFile);
    EXPECT_EQ(rec->mLine, 10);
    EXPECT_EQ(rec->mLibCategory, QOR_LIB_RES);

    // A failed reallocation keeps block and record.
    EXPECT_EQ(RegisteredRealloc(q, 0xFFFFFFF0u, kFile, 11, kDefaultCategory, "third"), nullptr);
    // After a failed call q is still the caller's block and must be freed by it; the null result
    // must not overwrite the only pointer to it.
    EXPECT_EQ(rec->mAddress, q);
    EXPECT_EQ(rec->mSize, 4096u);
    RegisteredFree(q);
}

TEST_F(MemMonitor, ReallocOfNullRegistersAndOfUnknownBlocksPassesThrough)
{
    // A null block makes this an allocation. RegisteredRealloc takes no type name or library
    // category, so the new record gets "" and 0 for them.
    void* p = RegisteredRealloc(nullptr, 24, kFile, 5, kDefaultCategory, "lbl");
    ASSERT_NE(p, nullptr);
    const TMemoryBlock* rec = GetNewestMemoryBlock();
    EXPECT_EQ(rec->mAddress, p);
    EXPECT_STREQ(rec->mTypeName, "");
    EXPECT_EQ(rec->mLibCategory, 0u);
    EXPECT_EQ(rec->mSize, 24u);
    RegisteredFree(p);

    void* plain = Alloc(16, kDefaultCategory);
    void* grown = RegisteredRealloc(plain, 64, kFile, 6, kDefaultCategory, nullptr);
    ASSERT_NE(grown, nullptr);
    // Growing a block that was never registered does not register it, so the list stays empty.
    EXPECT_EQ(GetNewestMemoryBlock(), nullptr);
    EXPECT_EQ(FindBlockInfo(grown, MemoryBlockInfo::eMemoryMonitor), nullptr);

    // Unregistering a block the monitor does not know still frees it.
    const unsigned int blocks = GetMemoryStatistics(kPoolSystem)->blocksInUse;
    RegisteredFree(grown);
    // The count is per pool, so one fewer here means the block really went back although no record
    // was found for it.
    EXPECT_EQ(GetMemoryStatistics(kPoolSystem)->blocksInUse, blocks - 1);
    // Both free functions accept null; TearDown then confirms that the record count did not
    // change.
    RegisteredFree(nullptr);
    RegisteredAlignedFree(nullptr);
}

TEST_F(MemMonitor, BlockInfoChainHoldsSeveralFacilities)
{
    void* p = Alloc(32, kDefaultCategory);
    ASSERT_NE(p, nullptr);
    const auto kOther = static_cast<MemoryBlockInfo::EBlockType>(7);
    // The chain links these very nodes instead of copying them, as the pointer comparisons below
    // show. They live on the stack, so they have to be taken off the chain before the test ends.
    MemoryBlockInfo mon{MemoryBlockInfo::eMemoryMonitor, nullptr, nullptr};
    MemoryBlockInfo other{kOther, nullptr, nullptr};
    AddBlockInfo(p, &mon);
    AddBlockInfo(p, &other); // in front
    EXPECT_EQ(GetUserData(p), &other);
    EXPECT_EQ(FindBlockInfo(p, MemoryBlockInfo::eMemoryMonitor), &mon);
    EXPECT_EQ(FindBlockInfo(p, static_cast<MemoryBlockInfo::EBlockType>(3)), nullptr);

    EXPECT_EQ(RemoveBlockInfo(p, MemoryBlockInfo::eMemoryMonitor), &mon); // behind the first
    EXPECT_EQ(GetUserData(p), &other);
    // Removing the node behind the head must clear the head's mNext, or the chain would still lead
    // to the removed node.
    EXPECT_EQ(other.mNext, nullptr);
    EXPECT_EQ(RemoveBlockInfo(p, MemoryBlockInfo::eMemoryMonitor), nullptr);
    EXPECT_EQ(RemoveBlockInfo(p, kOther), &other); // the first
    // When the last node goes, the block's user data returns to null instead of pointing at a node
    // that is no longer linked.
    EXPECT_EQ(GetUserData(p), nullptr);
    Free(p);
}

TEST_F(MemMonitor, RecordIsFoundInTheListWhenTheChainLostIt)
{
    void* p = RegisteredAlloc(12, "T", kFile, 1, kDefaultCategory, 0, nullptr);
    ASSERT_NE(p, nullptr);
    // Takes the node off the block's chain but leaves the record in the monitor's list, so the
    // free below cannot reach the record through the user data.
    ASSERT_NE(RemoveBlockInfo(p, MemoryBlockInfo::eMemoryMonitor), nullptr);
    EXPECT_EQ(GetUserData(p), nullptr);
    RegisteredFree(p); // still unlinks and frees its record
    EXPECT_EQ(GetNewestMemoryBlock(), nullptr);
}

TEST_F(MemMonitor, LikeAllocationsFoldIntoGroups)
{
    // Same file text through another pointer, same label text: one group.
    const std::string fileCopy = kFile;
    // Both copies must outlive the records, which keep pointers to the text; the blocks are freed
    // at the end of the test, before these strings go.
    const std::string labelCopy = "mesh";
    void* a = RegisteredAlloc(100, "A", kFile, 20, kDefaultCategory, QOR_LIB_GFX, "mesh");
    void* b = RegisteredAlloc(10, "B", kFile, 30, kDefaultCategory, QOR_LIB_GFX, "mesh"); // other line
    void* c = RegisteredAlloc(50, "C", fileCopy.c_str(), 20, kDefaultCategory, QOR_LIB_GFX, labelCopy.c_str());
    void* d = RegisteredAlloc(5, "D", kFile, 20, kPoolDebug, QOR_LIB_GFX, "mesh");        // other pool
    void* e = RegisteredAlloc(7, "E", kFile, 20, kDefaultCategory, QOR_LIB_GFX, nullptr); // other label
    ASSERT_TRUE(a && b && c && d && e);

    GetMemoryInfo(&CollectGroup);
    // Five blocks make four groups. a and c fold together although their type names differ, giving
    // 2 blocks and 100 + 50 = 150 bytes; b differs by line, d by pool and e by its null label.
    ASSERT_EQ(gSeenGroups.size(), 4u);
    EXPECT_EQ(gSeenGroups[0].mLine, 20);
    EXPECT_EQ(gSeenGroups[0].mPool, kPoolSystem);
    EXPECT_EQ(gSeenGroups[0].mCount, 2u);
    EXPECT_EQ(gSeenGroups[0].mTotalSize, 150u);
    // Groups come in the order of their oldest block, and this one carries the file pointer of a,
    // its first member, not that of the copy used for c.
    EXPECT_EQ(gSeenGroups[0].mFile, kFile);
    EXPECT_EQ(gSeenGroups[1].mLine, 30);
    EXPECT_EQ(gSeenGroups[2].mPool, kPoolDebug);
    EXPECT_EQ(gSeenGroups[3].mLabel, nullptr);
    EXPECT_EQ(gSeenGroups[3].mTotalSize, 7u);

    // A second walk gives the same groups: the marks are cleared each time.
    gSeenGroups.clear();
    GetMemoryInfo(&CollectGroup);
    EXPECT_EQ(gSeenGroups.size(), 4u);
    for (void* p : {a, b, c, d, e}) RegisteredFree(p);
}

TEST_F(MemMonitor, EmptyReportLeavesEveryCounterAtZero)
{
    // The collector is installed just around the report, so output from other calls does not end
    // up in gReportLines.
    SetMemoryReportWriter(&CollectLine);
    LogMemoryData(0);
    SetMemoryReportWriter(nullptr);
    const TMemoryReportCounters c = GetMemoryReportCounters();
    EXPECT_EQ(c.mTotalMem, 0u);
    EXPECT_EQ(c.mTotalCount, 0u);
    EXPECT_EQ(c.mTotalAccumMem, 0u);
    EXPECT_EQ(c.mTotalAccumCount, 0u);
    EXPECT_EQ(c.mMinSize, 0u);
    // Stays 0 with no records, whereas a report that has blocks to sum ends with 128 here, the
    // upper bound of the last size class.
    EXPECT_EQ(c.mMaxSize, 0u);
    EXPECT_EQ(c.mMinDumpSize, 0u);
    EXPECT_EQ(c.mReportedGroups, 0u);
    EXPECT_EQ(c.mPendingGroups, 0u);
    EXPECT_FALSE(gReportLines.empty()); // the pool statistics are reported all the same
}

TEST_F(MemMonitor, ReportSumsSizeClassesAndSortsGroups)
{
    // One block per size class, plus one of 32 MiB that falls in none.
    const unsigned int sizes[] = {100, 128, 1024, 64u << 10, 256u << 10, 1u << 20, 32u << 20};
    std::vector<void*> blocks;
    // Line numbers fall as blocks are added, 100 down to 94, so correct sorting has to reverse the
    // order of allocation. A line of its own for each block also keeps the seven from folding into
    // groups.
    for (unsigned int i = 0; i < 7; ++i)
        blocks.push_back(RegisteredAlloc(sizes[i], "T", kFile, 100 - static_cast<int>(i), kDefaultCategory,
                                         i < 3 ? QOR_LIB_RES : QOR_LIB_VYN, nullptr));
    for (void* p : blocks) ASSERT_NE(p, nullptr);

    SetMemoryReportWriter(&CollectLine);
    LogMemoryData(1024);
    SetMemoryReportWriter(nullptr);

    const TMemoryReportCounters c = GetMemoryReportCounters();
    // The 32 MiB block is in no size class, so six of the seven blocks are summed, 1377508 bytes
    // in total.
    EXPECT_EQ(c.mTotalAccumCount, 6u);
    EXPECT_EQ(c.mTotalAccumMem, 100u + 128 + 1024 + (64u << 10) + (256u << 10) + (1u << 20));
    // The 100-byte block falls in the last class, [0, 128), yet these read 0: the per-class totals
    // are back at zero when the report ends, and the accumulated ones keep the sums.
    EXPECT_EQ(c.mTotalCount, 0u);
    EXPECT_EQ(c.mTotalMem, 0u);
    EXPECT_EQ(c.mMinSize, 0u); // the last class walked is [0, 128)
    EXPECT_EQ(c.mMaxSize, 128u);
    EXPECT_EQ(c.mMinDumpSize, 1024u);
    // Counts groups before the dump size is applied, so it is 7 although just five are written
    // out.
    EXPECT_EQ(c.mReportedGroups, 7u);
    EXPECT_EQ(c.mPendingGroups, 0u);

    // Groups come out by library category, then (same label and file) by line;
    // groups below the dump size are left out.
    std::vector<int> lines;
    for (const std::string& l : gReportLines) {
        const auto at = l.find(kFile);
        // Skips the path and one separator character, then std::stoi reads the line number and
        // stops at the first non-digit. Report lines without the path, such as pool statistics,
        // are passed over.
        if (at != std::string::npos) lines.push_back(std::stoi(l.substr(at + sizeof(kFile))));
    }
    const std::vector<int> expected = {94, 95, 96, 97, 98}; // VYN 94..97, then RES 98 (1024 bytes)
    EXPECT_EQ(lines, expected);

    for (void* p : blocks) RegisteredFree(p);
}
