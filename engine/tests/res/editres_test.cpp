// Editable resources: roots, cell creation into the pools, retyping and
// value setting by index, clearing, handle counts and resource equality.
#include "edit_fixture.h"

#include "vyn/mem/memory.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace edittest {
namespace {

using ResTest = EditTest;

// The allocator as the tests below see it: requests refused on demand, and
// every pointer given to Free checked against the blocks cut from chunks
// (the allocator ignores a pointer into a block, so such a free would go
// unnoticed).
struct TAllocWatch {
    static inline qor::vyn::mem::TAllocDescr sPrev;
    static inline int sRefuse = 0; // requests still to refuse; negative: all
    static inline int sRefused = 0;
    static inline std::unordered_set<const void*> sChunkBlocks;
    static inline int sChunkBlockFrees = 0;

    static void* Alloc(unsigned int size, int pool)
    {
        if (sRefuse != 0) {
            if (sRefuse > 0) --sRefuse;
            ++sRefused;
            return nullptr;
        }
        return sPrev.Alloc(size, pool);
    }
    static void Free(void* p)
    {
        if (p && sChunkBlocks.count(p)) ++sChunkBlockFrees;
        sPrev.Free(p);
    }
    TAllocWatch()
    {
        sRefuse = sRefused = sChunkBlockFrees = 0;
        sChunkBlocks.clear();
        qor::vyn::mem::TAllocDescr d = qor::vyn::mem::GetAllocator();
        d.Alloc = &Alloc;
        d.Free = &Free;
        sPrev = qor::vyn::mem::SetAllocator(d);
    }
    ~TAllocWatch()
    {
        qor::vyn::mem::SetAllocator(sPrev);
        sChunkBlocks.clear();
    }
    // Adds the chunk blocks of `res` to the list.
    static void NoteChunkBlocks(const EditRes& res)
    {
        for (std::uint32_t i = 0; i < res.mRawData.size(); ++i)
            if (res.mRawData[i].is_fixed()) sChunkBlocks.insert(res.mRawData[i].data());
    }
};

TEST_F(ResTest, ConstructorsMakeTheRoot)
{
    EditRes plain;
    ASSERT_EQ(plain.GetCellCount(), 1u);
    EXPECT_TRUE(plain.GetCell(0)->IsPlainDict());
    EXPECT_EQ(plain.GetCell(0)->mParent, kDetached);
    EXPECT_EQ(plain.mCellsPool.GetName(), std::string("EditRes::CellsPool"));
    EXPECT_EQ(plain.mCellChildsPools[0].GetName(), std::string("EditRes::CellsChildsPool_256"));

    EditRes list{Array()};
    ASSERT_EQ(list.GetCellCount(), 1u);
    EXPECT_TRUE(list.GetCell(0)->IsPlainArray());

    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
    EditRes bin{BinArray{bytes, 2, 3}};
    ASSERT_EQ(bin.GetCellCount(), 1u);
    const TEditCell& root = *bin.GetCell(0);
    EXPECT_TRUE(root.IsBinArray());
    EXPECT_EQ(root.mParam, 2u);
    EXPECT_EQ(root.mCount, 3u);
    ASSERT_EQ(bin.mRawData.size(), 1u);
    EXPECT_EQ(0, std::memcmp(bin.mRawData[0].data(), bytes, 6));
}

TEST_F(ResTest, ClearLeavesNoRootUntilOneIsAskedFor)
{
    for (bool release : {false, true}) {
        EditRes res;
        EditResRef root = res.GetRoot();
        ASSERT_TRUE(root.AddPair(HStr("name"), StrData("value")));
        ASSERT_TRUE(root.AddPair(HStr("data"), BinArray{nullptr, 4, 2}));
        res.Create<float>(nullptr, 5);
        const std::uint32_t cellCapacity = res.mCells.capacity();

        res.Clear(release);
        const EditRes& constRes = res;
        EXPECT_TRUE(constRes.GetRoot().IsEmpty());
        EXPECT_EQ(res.GetCellCount(), 0u);
        EXPECT_EQ(res.mStrData.size(), 0u);
        EXPECT_EQ(res.mTypedArrayData.size(), 0u);
        EXPECT_EQ(res.mRawData.size(), 0u);
        EXPECT_EQ(res.mContext.mIDHnd.size(), 0u);
        EXPECT_EQ(res.mCells.capacity(), release ? 0u : cellCapacity);
        EXPECT_EQ(res.mCellChildsPools[0].GetLiveCount(), 0u);

        EditResRef fresh = res.GetRoot();
        EXPECT_EQ(fresh.mOffset, 0u);
        EXPECT_TRUE(res.GetCell(0)->IsPlainDict());
        EXPECT_EQ(res.GetCell(0)->mCount, 0u);
        // The pools work again after being emptied.
        EXPECT_TRUE(fresh.AddPair(HStr("again"), 1u).mSuccess);
    }
}

TEST_F(ResTest, CreationAppendsToThePools)
{
    EditRes res;
    res.Create<unsigned int>(nullptr, 10);
    EditResRef typed = res.Create<unsigned int>(nullptr, 3);
    EXPECT_EQ(Cell(typed).mValue, 10u);
    EXPECT_EQ(Cell(typed).mCount, 3u);
    EXPECT_EQ(Cell(typed).mParam, 4u);
    ASSERT_EQ(res.mTypedArrayData.size(), 13u);
    EXPECT_EQ(res.mTypedArrayData[12], 0u);

    const float values[] = {1.5f, -2.0f};
    EditResRef floats = res.Create(TypedArray<float>(values, 2));
    EXPECT_EQ(Type(floats), TEditCell::kTypeFloat);
    EXPECT_EQ(res.mTypedArrayData[Cell(floats).mValue + 1], Bits(-2.0f));

    const std::uint32_t before = res.mStrData.size();
    EditResRef a = res.Create(StrData("abc"));
    EditResRef b = res.Create(StrData("abc"));
    EXPECT_EQ(res.mStrData.size(), before + 8);
    EXPECT_EQ(Cell(a).mValue, before);
    EXPECT_EQ(Cell(b).mValue, before + 4);
    EXPECT_EQ(Cell(a).mCount, 3u);
    EXPECT_EQ(Cell(a).mParam, 1u);
    EXPECT_EQ(0, std::memcmp(res.mStrData.data() + before, "abc\0abc", 8));

    // Only the characters counted are taken: a text cut from a longer one
    // ends where it was cut.
    EditResRef cut = res.Create(StrData("abcdef", 2));
    EXPECT_STREQ(cut.AsChar(nullptr), "ab");
    EditResRef blank = res.Create(StrData(nullptr, 3));
    EXPECT_EQ(Cell(blank).mCount, 3u);
    EXPECT_EQ(0, std::memcmp(res.mStrData.data() + Cell(blank).mValue, "\0\0\0\0", 4));

    // Names go to the context once.
    EditResRef id1 = res.Create(HStr("Speed"));
    EditResRef id2 = res.Create(HStr("SPEED"));
    EXPECT_EQ(Cell(id1).mValue, Cell(id2).mValue);
    EditResRef f1 = res.Create(qor::resFileId("data/a.txt"));
    EditResRef f2 = res.Create(qor::resFileId("DATA/A.TXT"));
    EXPECT_EQ(Cell(f1).mValue, Cell(f2).mValue);
    EditResRef fn = res.Create(FnHnd("max"));
    EXPECT_EQ(Type(fn), TEditCell::kTypeFunction);
    EXPECT_EQ(res.mContext.GetFn(Cell(fn).mParam)->mName, HStr("max"));

    // An element size of 0 would make a plain array counting elements it
    // does not list.
    EXPECT_TRUE(res.Create(BinArray{nullptr, 0, 4}).IsEmpty());
}

// New cells are appended to the cell table in place while it has room and
// through its push_back otherwise: the table grows exactly as push_back grows
// an engine vector, and every index names the cell made for it, also in a
// table that Clear emptied but kept.
TEST_F(ResTest, TheCellTableGrowsAsAVectorAndKeepsItsCells)
{
    EditRes res;
    qor::dtl::vector<std::uint32_t> model;
    ASSERT_TRUE(model.push_back(0u));
    for (int round = 0; round < 2; ++round) {
        for (std::uint32_t i = 1; i < 3000; ++i) {
            const EditResRef cell = res.Create(i);
            ASSERT_FALSE(cell.IsEmpty());
            ASSERT_EQ(cell.mOffset, i);
            if (round == 0) ASSERT_TRUE(model.push_back(i));
            ASSERT_EQ(res.mCells.capacity(), model.capacity()) << "cell " << i;
        }
        ASSERT_EQ(res.GetCellCount(), 3000u);
        for (std::uint32_t i = 1; i < 3000; ++i) {
            ASSERT_EQ(res.GetCell(i)->mType, TEditCell::kTypeUnsigned);
            ASSERT_EQ(res.GetCell(i)->mValue, i);
            ASSERT_NE(res.GetCell(i), res.GetCell(i - 1));
        }
        // Emptied with its capacity kept, then refilled from a new root.
        res.Clear(false);
        ASSERT_FALSE(res.GetRoot().IsEmpty());
    }
}

TEST_F(ResTest, ManyIdsStayDistinctAndFoundAgain)
{
    EditRes res;
    std::vector<std::uint32_t> first;
    for (int i = 0; i < 300; ++i) first.push_back(Cell(res.Create(HStr(std::to_string(i).c_str()))).mValue);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(first[i], static_cast<std::uint32_t>(i));
        ASSERT_EQ(Cell(res.Create(HStr(std::to_string(i).c_str()))).mValue, first[i]);
    }
    EXPECT_EQ(res.mContext.mIDHnd.size(), 300u);
    // Entries appended by others are found too.
    ASSERT_TRUE(res.mContext.mIDHnd.push_back(HStr("appended")));
    EXPECT_EQ(Cell(res.Create(HStr("APPENDED"))).mValue, 300u);
}

// Many keys, file ids with repeats (past the size where both tables are
// searched through an index) and enough containers to fill several pages.
void FillLarge(EditRes& res)
{
    EditResRef root = res.GetRoot();
    for (int i = 0; i < 120; ++i) {
        const std::string name = "dir/file_" + std::to_string(i % 40) + ".grp";
        EditResRef entry = res.Create(Dict());
        ASSERT_TRUE(entry.AddPair(HStr("File"), qor::resFileId(name.c_str())).mSuccess);
        ASSERT_TRUE(entry.AddPair(HStr("Index"), static_cast<unsigned int>(i)).mSuccess);
        ASSERT_TRUE(root.AddPair(HStr(("item_" + std::to_string(i)).c_str()), entry).mSuccess);
    }
}

TEST_F(ResTest, ClearKeepingMemoryRefillsToTheSameResource)
{
    EditRes fresh;
    FillLarge(fresh);
    EXPECT_EQ(fresh.mContext.mFileHnd.size(), 40u) << "equal file ids share one entry";
    EXPECT_EQ(fresh.mContext.mIDHnd.size(), 122u);

    EditRes reused;
    for (int round = 0; round < 3; ++round) {
        FillLarge(reused);
        EXPECT_TRUE(reused == fresh) << "round " << round;
        // Entries the lookup indexes knew before the clear must not be
        // taken as present in the emptied tables.
        reused.Clear(false);
        EXPECT_EQ(reused.mContext.mFileHnd.size(), 0u);
        EXPECT_EQ(reused.mCellsPool.GetLiveCount(), 0u);
    }
    EXPECT_TRUE(reused.GetRoot().AddPair(HStr("File"), qor::resFileId("dir/file_7.grp")).mSuccess);
    EXPECT_EQ(reused.mContext.mFileHnd.size(), 1u);
}

TEST_F(ResTest, SetTypeKeepsPoolDataAndDetachesChildren)
{
    EditRes res;
    EditResRef text = res.Create(StrData("hello"));
    const std::uint32_t chars = res.mStrData.size();
    ASSERT_TRUE(res.SetType(text.mOffset, qor::res::eInt));
    EXPECT_EQ(Type(text), TEditCell::kTypeInt);
    EXPECT_EQ(Cell(text).mCount, 0u);
    EXPECT_EQ(Cell(text).mValue, 0u);
    EXPECT_EQ(res.mStrData.size(), chars);

    EditResRef root = res.GetRoot();
    EditResRef value = root.AddPair(HStr("k"), 5).mVal;
    ASSERT_TRUE(res.SetType(0, qor::res::eDict)); // same type: nothing changes
    EXPECT_EQ(Cell(root).mCount, 1u);
    ASSERT_TRUE(root.SetVal(Dict())); // a new empty dictionary
    EXPECT_EQ(Cell(root).mCount, 0u);
    EXPECT_EQ(Parent(value), kDetached);
    EXPECT_TRUE(res.Remove(value));
}

TEST_F(ResTest, SetPtrAndSetValByIndex)
{
    EditRes res;
    EditResRef cell = res.Create(qor::res::eNull);
    const int values[] = {4, -5};
    ASSERT_TRUE(res.SetPtr<int>(cell.mOffset, values, 2));
    EXPECT_EQ(Type(cell), TEditCell::kTypeInt);
    EXPECT_EQ(Cell(cell).mCount, 2u);
    EXPECT_EQ(cell.AsInt(0), 4);

    ASSERT_TRUE(res.SetVal(cell.mOffset, StrData("xyz")));
    EXPECT_STREQ(cell.AsChar(nullptr), "xyz");
    EXPECT_EQ(Cell(cell).mCount, 3u);
}

// Words, characters and binary blocks copied from the resource's own pools
// arrive whole when the copy makes the pool grow (the source then moves with
// the pool).
TEST_F(ResTest, CopiesFromItsOwnPoolsSurviveThePoolGrowing)
{
    EditRes res;
    std::vector<unsigned int> words(300);
    for (unsigned int i = 0; i < words.size(); ++i) words[i] = i * 7u;
    const std::string text(300, 'q');
    EditResRef list = res.Create(Array());
    ASSERT_TRUE(list.Add(TypedArray<unsigned int>(words.data(), 300)).mSuccess);
    ASSERT_TRUE(list.Add(StrData(text.c_str())).mSuccess);
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(list.Add(BinArray{bytes, 2, 3}).mSuccess);
    for (int round = 0; round < 8; ++round) {
        // Each round appends another 300 words and characters: now and then
        // a pool has to grow while the source lies in it.
        EditResRef copy = res.Create<EditResRef>(list);
        ASSERT_FALSE(copy.IsEmpty());
        const TEditCell& c = Cell(copy);
        ASSERT_EQ(c.mCount, Cell(list).mCount);
        for (std::uint32_t k = 0; k < c.mCount; ++k) {
            const TEditCell& e = *res.GetCell(c.Value(k));
            if (e.mType == TEditCell::kTypeString) {
                ASSERT_EQ(std::string(res.mStrData.data() + e.mValue, e.mCount), text);
                continue;
            }
            if (e.IsBinArray()) {
                ASSERT_EQ(res.mRawData[e.mValue].size(), 6u);
                ASSERT_EQ(std::memcmp(res.mRawData[e.mValue].data(), bytes, 6), 0);
                continue;
            }
            ASSERT_EQ(e.mCount, 300u);
            for (std::uint32_t i = 0; i < 300; ++i) ASSERT_EQ(res.mTypedArrayData[e.mValue + i], i * 7u) << round;
        }
    }
}

TEST_F(ResTest, SetValBinArray)
{
    EditRes res;
    const unsigned char bytes[] = {1, 2, 3, 4};
    EditResRef cell = res.Create(BinArray{bytes, 1, 4});
    const std::uint32_t block = Cell(cell).mValue;

    // Without data the cell's own block is resized: leading bytes kept, new ones zero.
    ASSERT_TRUE(res.SetVal(cell.mOffset, BinArray{nullptr, 2, 3}));
    EXPECT_EQ(Cell(cell).mValue, block);
    EXPECT_EQ(Cell(cell).mParam, 2u);
    EXPECT_EQ(Cell(cell).mCount, 3u);
    const unsigned char grown[] = {1, 2, 3, 4, 0, 0};
    ASSERT_EQ(res.mRawData[block].size(), 6u);
    EXPECT_EQ(0, std::memcmp(res.mRawData[block].data(), grown, 6));

    // With data the bytes are replaced, also by bytes of the block itself.
    ASSERT_TRUE(res.SetVal(cell.mOffset, BinArray{res.mRawData[block].data() + 2, 1, 2}));
    ASSERT_EQ(res.mRawData[block].size(), 2u);
    EXPECT_EQ(res.mRawData[block][0], 3);
    EXPECT_EQ(res.mRawData[block][1], 4);

    // A plain array with elements: they are detached, not left listed under
    // what becomes a binary array.
    EditResRef list = res.Create(Array());
    EditResRef element = res.Create(7u);
    ASSERT_TRUE(list.Add(element));
    ASSERT_TRUE(res.SetVal(list.mOffset, BinArray{bytes, 4, 1}));
    EXPECT_TRUE(Cell(list).IsBinArray());
    EXPECT_EQ(Cell(list).WordCount(), 0u);
    EXPECT_EQ(Parent(element), kDetached);

    EXPECT_FALSE(res.SetVal(list.mOffset, BinArray{bytes, 0, 1}));
}

TEST_F(ResTest, RemoveConfirmsDetachedCells)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    EditResRef attached = root.AddPair(HStr("a"), 1u).mVal;
    EditResRef loose = res.Create(2u);
    struct Case {
        std::uint32_t index;
        bool expected;
    };
    const Case cases[] = {{0, true}, {attached.mOffset, false}, {loose.mOffset, true}, {res.GetCellCount(), false}};
    for (const Case& c : cases) EXPECT_EQ(res.Remove(c.index), c.expected) << c.index;
}

TEST_F(ResTest, HandlesCountWhileTheyLive)
{
    EditRes res;
    EXPECT_EQ(res.mRefCount, 0u);
    {
        EditResRef root = res.GetRoot();
        EXPECT_EQ(res.mRefCount, 1u);
        auto result = root.AddPair(HStr("list"), Array());
        EXPECT_EQ(res.mRefCount, 3u); // root, key, value
        EditResRef copy = result.mVal;
        EditResRef& alias = copy;
        copy = alias;
        EXPECT_EQ(res.mRefCount, 4u);
        copy = EditResRef();
        EXPECT_EQ(res.mRefCount, 3u);
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(result.mVal.Add(i));
        EXPECT_EQ(res.mRefCount, 3u);
        EditRes other;
        copy = other.GetRoot();
        EXPECT_EQ(res.mRefCount, 3u);
        EXPECT_EQ(other.mRefCount, 1u);
        copy = root;
        EXPECT_EQ(other.mRefCount, 0u);
    }
    EXPECT_EQ(res.mRefCount, 0u);
}

TEST_F(ResTest, EqualityOfWholeResources)
{
    auto build = [](EditRes& res, const char* text) {
        EditResRef root = res.GetRoot();
        ASSERT_TRUE(root.AddPair(HStr("t"), StrData(text)));
        ASSERT_TRUE(root.AddPair(HStr("b"), BinArray{"ab", 1, 2}));
        const float f[] = {1.0f};
        ASSERT_TRUE(root.AddPair(HStr("f"), TypedArray<float>(f, 1)));
    };
    EditRes a, b, c;
    build(a, "same");
    build(b, "same");
    build(c, "diff");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    ASSERT_TRUE(b.GetRoot().AddPair(HStr("more"), 1u));
    EXPECT_FALSE(a == b);
}

// Binary blocks: small ones are cut from the resource's chunks, large ones
// have storage of their own, and a block that changes size moves its bytes
// to storage of its own. A random run of creations, resizes (keeping the
// leading bytes) and replacements (also by bytes of the resource's own
// blocks), with clears between, against a model of each block's bytes and
// where it lives; no block cut from a chunk is ever handed to Free. Each
// block's copy into a resource of its own keeps its bytes once the source
// is gone.
TEST_F(ResTest, BinaryBlocksMatchAModelOverRandomEdits)
{
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::vector<unsigned char> source(4096);
    for (unsigned char& b : source) b = static_cast<unsigned char>(next(256));
    auto inChunks = [](std::uint32_t bytes) { return bytes != 0 && bytes <= EditRes::kChunkBlockBytes; };

    TAllocWatch watch;
    for (int round = 0; round < 4; ++round) {
        EditRes res;
        struct TBin {
            std::uint32_t cell;
            std::vector<unsigned char> bytes;
            bool chunk; // made small and never changed since
        };
        std::vector<TBin> model;
        for (int step = 0; step < 1500; ++step) {
            const std::uint32_t op = next(10);
            const std::uint32_t elem = 1 + next(4);
            // Mostly small blocks, some past the chunks' limit.
            const std::uint32_t count = next(8) == 0 ? 200 + next(400) : next(40);
            const std::uint32_t bytes = elem * count;
            const unsigned char* data = nullptr;
            std::vector<unsigned char> want;
            if (next(3) != 0) {
                // From the source, or from a block of the resource itself
                // when one is long enough.
                const TBin* from = model.empty() ? nullptr : &model[next(static_cast<std::uint32_t>(model.size()))];
                if (from && from->bytes.size() >= bytes && next(2) == 0) {
                    const std::uint32_t at = next(static_cast<std::uint32_t>(from->bytes.size() - bytes) + 1);
                    data = res.mRawData[res.GetCell(from->cell)->mValue].data() + at;
                    want.assign(from->bytes.begin() + at, from->bytes.begin() + at + bytes);
                } else {
                    const std::uint32_t at = next(static_cast<std::uint32_t>(source.size()) - bytes + 1);
                    data = source.data() + at;
                    want.assign(source.begin() + at, source.begin() + at + bytes);
                }
            }
            if (op < 5 || model.empty()) {
                if (!data) want.assign(bytes, 0);
                EditResRef cell = res.Create(BinArray{data, elem, count});
                ASSERT_FALSE(cell.IsEmpty());
                model.push_back(TBin{cell.mOffset, want, inChunks(bytes)});
            } else if (op < 9) {
                TBin& bin = model[next(static_cast<std::uint32_t>(model.size()))];
                if (!data) {
                    want = bin.bytes;
                    want.resize(bytes, 0);
                }
                ASSERT_TRUE(res.SetVal(bin.cell, BinArray{data, elem, count}));
                bin.bytes = want;
                bin.chunk = false;
            } else if (next(4) == 0) {
                res.Clear(next(2) == 0);
                model.clear();
                TAllocWatch::sChunkBlocks.clear();
                continue;
            }
            for (const TBin& bin : model) {
                const TEditCell* c = res.GetCell(bin.cell);
                ASSERT_TRUE(c && c->IsBinArray());
                const auto& block = res.mRawData[c->mValue];
                ASSERT_EQ(block.size(), bin.bytes.size()) << "round " << round << " step " << step;
                ASSERT_EQ(std::uint64_t(c->mCount) * c->mParam, block.size());
                ASSERT_TRUE(block.empty() || std::memcmp(block.data(), bin.bytes.data(), block.size()) == 0)
                    << "round " << round << " step " << step;
                ASSERT_EQ(block.is_fixed(), bin.chunk) << "round " << round << " step " << step;
            }
            TAllocWatch::sChunkBlocks.clear();
            TAllocWatch::NoteChunkBlocks(res);
            ASSERT_EQ(TAllocWatch::sChunkBlockFrees, 0) << "round " << round << " step " << step;
        }

        // Copies of each block into resources of their own: the copy's
        // block is placed as a new one would be (its own chunks when small)
        // and holds its bytes after the source has given all of its back.
        std::vector<std::unique_ptr<EditRes>> copies;
        for (const TBin& bin : model) copies.push_back(std::make_unique<EditRes>(EditResRef(&res, bin.cell)));
        res.Clear(true);
        TAllocWatch::sChunkBlocks.clear();
        for (std::size_t i = 0; i < model.size(); ++i) {
            const EditRes& copy = *copies[i];
            const TEditCell* c = copy.GetCell(0);
            ASSERT_TRUE(c && c->IsBinArray());
            const auto& block = copy.mRawData[c->mValue];
            ASSERT_EQ(block.size(), model[i].bytes.size());
            ASSERT_TRUE(block.empty() || std::memcmp(block.data(), model[i].bytes.data(), block.size()) == 0);
            EXPECT_EQ(block.is_fixed(), inChunks(block.size()));
        }
        // Destroying the copies frees no chunk block either (the list is
        // emptied with them: their storage may come back as other blocks).
        for (const auto& copy : copies) TAllocWatch::NoteChunkBlocks(*copy);
        copies.clear();
        TAllocWatch::sChunkBlocks.clear();
        ASSERT_EQ(TAllocWatch::sChunkBlockFrees, 0) << "round " << round;
    }
    EXPECT_EQ(TAllocWatch::sChunkBlockFrees, 0);
}

// When memory runs out. A chunk that cannot be had leaves the block to
// storage of its own; a chunk block that cannot get storage of its own to
// change size refuses the change and stays as it was.
TEST_F(ResTest, BinaryBlocksWhenMemoryRunsOut)
{
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char other[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    TAllocWatch watch;
    {
        EditRes res;
        // Room for the cells and blocks made below, so that the chunk is the
        // first request each creation makes.
        ASSERT_TRUE(res.mCells.reserve(16));
        ASSERT_TRUE(res.mRawData.reserve(16));

        TAllocWatch::sRefuse = 1;
        const EditResRef own = res.Create(BinArray{bytes, 2, 4});
        ASSERT_EQ(TAllocWatch::sRefused, 1);
        ASSERT_FALSE(own.IsEmpty());
        const auto& ownBlock = res.mRawData[own.GetCell()->mValue];
        EXPECT_FALSE(ownBlock.is_fixed());
        ASSERT_EQ(ownBlock.size(), 8u);
        EXPECT_EQ(std::memcmp(ownBlock.data(), bytes, 8), 0);

        // With memory again, small blocks come from a chunk.
        const EditResRef cut = res.Create(BinArray{bytes, 1, 8});
        ASSERT_FALSE(cut.IsEmpty());
        const auto& block = res.mRawData[cut.GetCell()->mValue];
        ASSERT_TRUE(block.is_fixed());

        // Replacing by other bytes, resizing, and replacing by its own
        // bytes all need storage of its own: each is refused.
        TAllocWatch::NoteChunkBlocks(res);
        TAllocWatch::sRefuse = -1;
        for (const BinArray& bin :
             {BinArray{other, 1, 20}, BinArray{nullptr, 4, 3}, BinArray{nullptr, 1, 4}, BinArray{block.data(), 1, 6}}) {
            EXPECT_FALSE(res.SetVal(cut.mOffset, bin));
            EXPECT_TRUE(block.is_fixed());
            ASSERT_EQ(block.size(), 8u);
            EXPECT_EQ(std::memcmp(block.data(), bytes, 8), 0);
            EXPECT_EQ(cut.GetCell()->mCount, 8u);
            EXPECT_EQ(cut.GetCell()->mParam, 1u);
        }
        TAllocWatch::sRefuse = 0;

        // And with memory, the change is made.
        ASSERT_TRUE(res.SetVal(cut.mOffset, BinArray{nullptr, 4, 3}));
        EXPECT_FALSE(block.is_fixed());
        ASSERT_EQ(block.size(), 12u);
        EXPECT_EQ(std::memcmp(block.data(), bytes, 8), 0);
        EXPECT_EQ(block[8] | block[9] | block[10] | block[11], 0);
        EXPECT_EQ(cut.GetCell()->mCount, 3u);
    }
    EXPECT_EQ(TAllocWatch::sChunkBlockFrees, 0);
}

// What small blocks cost as the allocator counts it: one costs a few hundred
// bytes beyond its own, and many share a few chunks instead of taking an
// allocation each.
TEST_F(ResTest, SmallBinaryBlocksShareFewSmallChunks)
{
    const qor::vyn::mem::TMemoryStats& stats = *qor::vyn::mem::GetMemoryStatistics(-1);
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        EditRes res;
        ASSERT_TRUE(res.mRawData.reserve(8));
        const unsigned before = stats.bytesInUse;
        ASSERT_FALSE(res.Create(BinArray{bytes, 1, 8}).IsEmpty());
        EXPECT_LE(stats.bytesInUse - before, 8u + 320u);
    }
    {
        EditRes res;
        constexpr unsigned kBlocks = 1000;
        ASSERT_TRUE(res.mCells.reserve(kBlocks + 1));
        ASSERT_TRUE(res.mRawData.reserve(kBlocks));
        const unsigned blocks = stats.blocksInUse;
        for (unsigned i = 0; i < kBlocks; ++i) ASSERT_FALSE(res.Create(BinArray{bytes, 1, 1 + i % 8}).IsEmpty());
        for (unsigned i = 0; i < kBlocks; ++i) ASSERT_TRUE(res.mRawData[i].is_fixed());
        // Cells come from pool pages; the blocks' 16-byte slots from chunks
        // that double up to 16 KiB.
        EXPECT_LE(stats.blocksInUse - blocks, 12u);
    }
}

} // namespace
} // namespace edittest
