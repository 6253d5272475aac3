// Editable cells: child storage (pool block, then heap growing x4), the
// child-list edits and their refusals, index reads and cell equality.
#include "edit_fixture.h"

#include "vyn/mem/memory.h"

namespace edittest {
namespace {

using CellTest = EditTest;

std::uint32_t PoolLive(const EditRes& res) { return res.mCellChildsPools[0].GetLiveCount(); }

TEST_F(CellTest, ChildStorageMovesFromPoolBlockToHeapByFours)
{
    struct Case {
        bool dict;
        unsigned adds; // elements or pairs
        std::uint32_t capacity;
        std::uint32_t blocksInPool;
    };
    const Case cases[] = {
        {false, 1, 256, 1},     {false, 256, 256, 1}, {false, 257, 1024, 0}, {false, 1024, 1024, 0},
        {false, 1025, 4096, 0}, {true, 128, 256, 1},  {true, 129, 1024, 0},
    };
    for (const Case& c : cases) {
        EditRes res;
        TEditCell& cell = *res.Create(c.dict ? qor::res::eDict : qor::res::eArray).GetCell();
        for (unsigned i = 0; i < c.adds; ++i)
            ASSERT_TRUE(c.dict ? cell.AddPair(&res, 1000 + 2 * i, 1001 + 2 * i) : cell.AddCell(&res, 1000 + i));
        SCOPED_TRACE(c.adds);
        EXPECT_EQ(cell.Capacity(), c.capacity);
        // Attached storage marks the vector fixed (the cell alone grows and
        // frees it) under the shared record, with the storage's capacity.
        EXPECT_TRUE(cell.mChilds.is_fixed());
        EXPECT_EQ(cell.mChilds.mType, &TEditCell::kAttached);
        EXPECT_EQ(cell.mChilds.mCapacity, c.capacity);
        EXPECT_EQ(PoolLive(res), c.blocksInPool);
        EXPECT_EQ(cell.mCount, c.adds);
        // The words survive the moves in order.
        const unsigned step = c.dict ? 2 : 1;
        for (unsigned i = 0; i < c.adds * step; ++i) ASSERT_EQ(cell.Words()[i], 1000 + i);
    }
}

// A container reserved small keeps its words in an 8-slot block, then moves
// to a full block and past that to the heap; each block goes back to its
// own pool.
TEST_F(CellTest, SmallStorageMovesToAFullBlockThenToTheHeap)
{
    struct Case {
        bool dict;
        unsigned adds; // elements or pairs
        std::uint32_t capacity;
        std::uint32_t small;
        std::uint32_t full;
    };
    const Case cases[] = {
        {false, 0, 8, 1, 0},      {false, 8, 8, 1, 0}, {false, 9, 256, 0, 1}, {false, 256, 256, 0, 1},
        {false, 257, 1024, 0, 0}, {true, 4, 8, 1, 0},  {true, 5, 256, 0, 1},  {true, 129, 1024, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.dict ? "pairs " : "elements ") << c.adds);
        EditRes res;
        TEditCell& cell = *res.Create(c.dict ? qor::res::eDict : qor::res::eArray).GetCell();
        ASSERT_TRUE(cell._ReserveSmall(&res));
        for (unsigned i = 0; i < c.adds; ++i)
            ASSERT_TRUE(c.dict ? cell.AddPair(&res, 1000 + 2 * i, 1001 + 2 * i) : cell.AddCell(&res, 1000 + i));
        EXPECT_EQ(cell.Capacity(), c.capacity);
        EXPECT_EQ(cell.mChilds.mType, &TEditCell::kAttached);
        EXPECT_EQ(res.mCellChildsPools[1].GetLiveCount(), c.small);
        EXPECT_EQ(PoolLive(res), c.full);
        const unsigned step = c.dict ? 2 : 1;
        for (unsigned i = 0; i < c.adds * step; ++i) ASSERT_EQ(cell.Words()[i], 1000 + i);
        cell.End(&res);
        EXPECT_EQ(res.mCellChildsPools[1].GetLiveCount(), 0u);
        EXPECT_EQ(PoolLive(res), 0u);
    }
    // A cell that held heap storage once (and is listed for it) may hold a
    // small block later: giving the cells back frees only the heap's.
    EditRes res;
    TEditCell& cell = *res.Create(qor::res::eArray).GetCell();
    for (unsigned i = 0; i < 300; ++i) ASSERT_TRUE(cell.AddCell(&res, i));
    cell.End(&res);
    ASSERT_TRUE(cell._ReserveSmall(&res));
    ASSERT_TRUE(cell._ReserveSmall(&res)) << "storage already there";
    EXPECT_EQ(res.mCellChildsPools[1].GetLiveCount(), 1u);
    res.Clear(false);
    EXPECT_EQ(res.mCellChildsPools[1].GetLiveCount(), 0u);
}

TEST_F(CellTest, EmptiedContainerKeepsItsStorage)
{
    EditRes res;
    TEditCell& cell = *res.Create(qor::res::eArray).GetCell();
    for (unsigned i = 0; i < 300; ++i) ASSERT_TRUE(cell.AddCell(&res, i));
    const void* storage = cell.mChilds.mData;
    ASSERT_TRUE(cell.RemoveAll());
    EXPECT_EQ(cell.mCount, 0u);
    EXPECT_EQ(cell.WordCount(), 0u);
    for (unsigned i = 0; i < 1024; ++i) ASSERT_TRUE(cell.AddCell(&res, i));
    EXPECT_EQ(cell.mChilds.mData, storage);
    EXPECT_EQ(cell.Capacity(), 1024u);
}

TEST_F(CellTest, EndGivesStorageBackAndNullsTheCell)
{
    EditRes res;
    TEditCell& bare = *res.Create(qor::res::eInt).GetCell();
    bare.mParent = 7;
    bare.End(&res);
    EXPECT_EQ(bare.mType, TEditCell::kTypeNull);
    EXPECT_EQ(bare.mParent, 7u);

    TEditCell& dict = *res.Create(qor::res::eDict).GetCell();
    ASSERT_TRUE(dict.AddPair(&res, 1, 2));
    EXPECT_EQ(PoolLive(res), 1u);
    dict.End(&res);
    EXPECT_EQ(PoolLive(res), 0u);
    EXPECT_EQ(dict.mType, TEditCell::kTypeNull);
    EXPECT_EQ(dict.Capacity(), 0u);
    EXPECT_EQ(dict.mChilds.mData, nullptr);
}

TEST_F(CellTest, InitRefusedWhileChildWordsRemain)
{
    EditRes res;
    TEditCell& cell = *res.Create(qor::res::eArray).GetCell();
    ASSERT_TRUE(cell.AddCell(&res, 5));
    EXPECT_FALSE(cell.Init(3));
    EXPECT_FALSE(cell.Init(1.5f));
    EXPECT_FALSE(cell.Init(qor::res::eDict, 0, 0, 0));
    EXPECT_EQ(cell.mType, TEditCell::kTypeArray);
    EXPECT_EQ(cell.mCount, 1u);
    ASSERT_TRUE(cell.RemoveAll());
    ASSERT_TRUE(cell.Init(-4));
    EXPECT_EQ(cell.mType, TEditCell::kTypeInt);
    EXPECT_EQ(cell.mValue, 0xFFFFFFFCu);
}

TEST_F(CellTest, PairEdits)
{
    EditRes res;
    TEditCell& d = *res.Create(qor::res::eDict).GetCell();
    ASSERT_TRUE(d.AddPair(&res, 10, 11));
    ASSERT_TRUE(d.AddPair(&res, 20, 21));
    ASSERT_TRUE(d.AddPair(&res, 30, 31));

    // A present key keeps its place and takes the new value.
    ASSERT_TRUE(d.AddPair(&res, 20, 99));
    EXPECT_EQ(d.mCount, 3u);
    EXPECT_EQ(d.Value(1), 99u);

    // A present key moves to the new position.
    ASSERT_TRUE(d.InsertPair(&res, 0, 30, 31));
    const std::uint32_t moved[] = {30, 31, 10, 11, 20, 99};
    ASSERT_EQ(d.WordCount(), 6u);
    EXPECT_EQ(0, std::memcmp(d.Words(), moved, sizeof moved));

    // Positions past the end are refused, for a present key counted without it.
    EXPECT_FALSE(d.InsertPair(&res, 4, 40, 41));
    EXPECT_FALSE(d.InsertPair(&res, 3, 10, 11));
    EXPECT_EQ(0, std::memcmp(d.Words(), moved, sizeof moved));
    ASSERT_TRUE(d.InsertPair(&res, 2, 10, 11));
    EXPECT_EQ(d.Key(2), 10u);

    EXPECT_FALSE(d.RemovePair(77));
    ASSERT_TRUE(d.RemovePair(30));
    EXPECT_EQ(d.mCount, 2u);
    EXPECT_EQ(d.Key(0), 20u);
}

TEST_F(CellTest, KeySearchOnlyLooksAtKeys)
{
    // A key equal to the last value word must not be taken for a key: its
    // "value" would lie past the end of the child words.
    EditRes res;
    TEditCell& d = *res.Create(qor::res::eDict).GetCell();
    ASSERT_TRUE(d.AddPair(&res, 1, 2));
    ASSERT_TRUE(d.AddPair(&res, 2, 3));
    EXPECT_EQ(d.mCount, 2u);
    EXPECT_EQ(d.Value(0), 2u);
    EXPECT_EQ(d.Value(1), 3u);
    EXPECT_FALSE(d.RemovePair(3));
    EXPECT_EQ(d.WordCount(), 4u);
}

TEST_F(CellTest, ListEdits)
{
    EditRes res;
    TEditCell& a = *res.Create(qor::res::eArray).GetCell();
    ASSERT_TRUE(a.InsertCell(&res, 0, 7));
    ASSERT_TRUE(a.AddCell(&res, 9));
    ASSERT_TRUE(a.InsertCell(&res, 1, 8));
    EXPECT_FALSE(a.InsertCell(&res, 4, 1));
    ASSERT_EQ(a.mCount, 3u);
    EXPECT_EQ(a.Value(0), 7u);
    EXPECT_EQ(a.Value(1), 8u);
    EXPECT_EQ(a.Value(2), 9u);
    // Removing a word that is not there changes nothing and succeeds.
    EXPECT_TRUE(a.RemoveCell(42));
    EXPECT_EQ(a.mCount, 3u);
    EXPECT_TRUE(a.RemoveCell(8));
    EXPECT_EQ(a.mCount, 2u);
    EXPECT_EQ(a.Value(1), 9u);
}

TEST_F(CellTest, OperationsRefusedByCellKind)
{
    EditRes res;
    EditResRef bin = res.Create<BinArray>(BinArray{nullptr, 2, 3});
    EditResRef text = res.Create<StrData>(StrData("abc"));
    EditResRef ref = res.Create<Ref>(Ref());
    EditResRef list = res.Create<Array>(Array());
    EditResRef fn = res.Create<FnHnd>(FnHnd("f"));
    EditResRef dict = res.Create<Dict>(Dict());

    for (const EditResRef* h : {&bin, &text, &ref, &list, &fn}) {
        TEditCell& c = *h->GetCell();
        EXPECT_FALSE(c.AddPair(&res, 1, 2));
        EXPECT_FALSE(c.InsertPair(&res, 0, 1, 2));
        EXPECT_FALSE(c.RemovePair(1));
    }
    for (const EditResRef* h : {&bin, &text, &ref, &dict}) EXPECT_FALSE(h->GetCell()->RemoveCell(1));
    for (const EditResRef* h : {&bin, &text, &ref}) EXPECT_FALSE(h->GetCell()->RemoveAll());
    for (const EditResRef* h : {&list, &fn, &dict}) EXPECT_TRUE(h->GetCell()->RemoveAll());
    EXPECT_TRUE(fn.GetCell()->RemoveCell(1));
}

TEST_F(CellTest, IndexReadsOutOfRange)
{
    EditRes res;
    TEditCell& d = *res.Create(qor::res::eDict).GetCell();
    ASSERT_TRUE(d.AddPair(&res, 4, 5));
    ASSERT_TRUE(d.AddPair(&res, 6, 7));
    TEditCell& a = *res.Create(qor::res::eArray).GetCell();
    ASSERT_TRUE(a.AddCell(&res, 8));
    TEditCell& s = *res.Create<StrData>(StrData("xy")).GetCell();

    struct Case {
        const TEditCell* cell;
        unsigned i;
        std::uint32_t at, key, value;
    };
    const Case cases[] = {
        {&d, 0, 4, 4, 5},          {&d, 1, 5, 6, 7},
        {&d, 2, 6, 0, 0xFFFFFFFF}, {&d, 3, 7, 0, 0xFFFFFFFF}, // raw words below 2 x pairs
        {&d, 4, 0, 0, 0xFFFFFFFF}, {&a, 0, 8, 0, 8},
        {&a, 1, 0, 0, 0xFFFFFFFF}, {&s, 0, 0, 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(c.cell->At(c.i), c.at);
        EXPECT_EQ(c.cell->Key(c.i), c.key);
        EXPECT_EQ(c.cell->Value(c.i), c.value);
    }
}

// Heap child storage and lookup indexes are freed with the resource whether
// it is cleared (keeping its memory or not) or destroyed, also for a cell
// that took heap storage, gave it back and took it again: the allocator's
// count of blocks in use comes back to where it was.
TEST_F(CellTest, ResourceGivesBackEveryCellsHeapStorageAndIndex)
{
    enum class End { kClearKeeping, kClearReleasing, kDestroy };
    // The string manager's table is made on first use and kept.
    const HStr first("k0");
    for (End end : {End::kClearKeeping, End::kClearReleasing, End::kDestroy}) {
        SCOPED_TRACE(static_cast<int>(end));
        const unsigned blocksBefore = qor::vyn::mem::GetMemoryStatistics(-1)->blocksInUse;
        {
            EditRes res;
            for (int round = 0; round < 2; ++round) {
                EditResRef root = res.GetRoot();
                // Pool block, then heap.
                TEditCell& moved = *res.Create(qor::res::eArray).GetCell();
                for (unsigned i = 0; i < 300; ++i) ASSERT_TRUE(moved.AddCell(&res, i));
                // Straight to the heap, back to nothing, and to the heap again.
                TEditCell& again = *res.Create(qor::res::eArray).GetCell();
                ASSERT_TRUE(again._ResizeChildsArray(&res, 2000));
                again.End(&res);
                ASSERT_TRUE(again._ResizeChildsArray(&res, 600));
                ASSERT_TRUE(again.AddCell(&res, 1));
                // A dictionary large enough to be searched through an index.
                EditResRef dict = res.Create(Dict());
                for (int i = 0; i < 40; ++i)
                    ASSERT_TRUE(
                        dict.AddPair(HStr(("k" + std::to_string(i)).c_str()), static_cast<unsigned>(i)).mSuccess);
                ASSERT_NE(Cell(dict).mIndex, nullptr);
                ASSERT_TRUE(root.AddPair(HStr("dict"), dict).mSuccess);
                EXPECT_EQ(moved.Capacity(), 1024u);
                EXPECT_EQ(again.Capacity(), 600u);
                if (end == End::kDestroy) break;
                res.Clear(end == End::kClearReleasing);
                EXPECT_EQ(res.mCellChildsPools[0].GetLiveCount(), 0u);
                EXPECT_EQ(res.mCellsPool.GetLiveCount(), 0u);
            }
        }
        EXPECT_EQ(qor::vyn::mem::GetMemoryStatistics(-1)->blocksInUse, blocksBefore);
    }
    // Without a resource no heap storage is taken: nothing could free it.
    TEditCell loose;
    EXPECT_FALSE(loose._ResizeChildsArray(nullptr, 300));
    EXPECT_EQ(loose.Capacity(), 0u);
}

TEST_F(CellTest, EqualityComparesContentAcrossResources)
{
    EditRes a, b;
    TEditCell& x = *a.Create(qor::res::eArray).GetCell();
    TEditCell& y = *b.Create(qor::res::eArray).GetCell();
    ASSERT_TRUE(x.AddCell(&a, 3));
    ASSERT_TRUE(y.AddCell(&b, 3));
    EXPECT_TRUE(x == y);
    ASSERT_TRUE(y.AddCell(&b, 4));
    EXPECT_FALSE(x == y);

    // Copying a cell copies its words as they stand.
    TEditCell& z = *a.Create(qor::res::eNull).GetCell();
    z.mParent = 12;
    ASSERT_TRUE(z.Init(&a, y));
    EXPECT_TRUE(z == y);
    EXPECT_EQ(z.mParent, 12u);
    // The copy shares the attached record but has storage of its own.
    EXPECT_EQ(z.mChilds.mType, &TEditCell::kAttached);
    EXPECT_NE(z.Words(), y.Words());
}

} // namespace
} // namespace edittest
