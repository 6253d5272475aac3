// The factory template: one object per (class, descriptor), the table's
// sorted prefix and tail, failed loads and parses, collection and sources.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <new>
#include <vector>

#include "res/CResData.h"
#include "res/CResContext.h"
#include "res/CResFactory.h"
#include "res/CResManager.h"
#include "res/CResRef.h"
#include "vyn/mem/memory.h"

namespace qor::res {
namespace {

struct TTestDesc {
    TTestDesc() = default;
    explicit TTestDesc(int id) : mId(id) {}
    virtual ~TTestDesc() = default;
    virtual const char* GetSourceInfo() const
    {
        static char text[32];
        std::snprintf(text, sizeof text, "source %d", mId);
        return text;
    }
    friend bool operator<(const TTestDesc& a, const TTestDesc& b) { return a.mId < b.mId; }
    int mId = 0;
};

// A document of one int node holding `value`.
bool MakeIntDocument(CRes& res, int value)
{
    void* block = vyn::mem::Alloc(CRes::kNodeSize, vyn::mem::kDefaultCategory);
    const CResData node(eInt, 0, 0, static_cast<std::uint32_t>(value));
    std::memcpy(block, &node, sizeof node);
    CResContext* context = CResContext::Create();
    TResCounts counts;
    counts.mNodeCount = 1;
    if (res.SetData(context, block, counts)) return true;
    vyn::mem::Free(block);
    context->AddRef();
    context->Release();
    return false;
}

int RootValue(const CRes* res) { return res && res->GetRoot() ? res->GetRoot()->GetInt() : -1; }

// Reads documents of one int node: the descriptor's id is the value.
// Negative ids name sources that cannot be read.
class CTestFactory : public CResFactory<CTestFactory, TTestDesc> {
public:
    CTestFactory() : CResFactory("CTestFactory") {}
    bool LoadRaw(const TTestDesc& desc, CRawRes& raw) override
    {
        ++mLoads[desc.mId];
        return desc.mId >= 0 && MakeIntDocument(raw, desc.mId);
    }
    bool Save(const TKey* key, CRes& res)
    {
        mSaved = key->second.mId;
        mSavedValue = RootValue(&res);
        return true;
    }
    std::map<int, int> mLoads;
    int mSaved = -1;
    int mSavedValue = -1;
};

// A second resource class over the same documents.
class CTaggedRes : public CBinRes {
public:
    CTaggedRes() : CBinRes(dtl::TypeId<CTaggedRes>()) {}
};

// Parse fails after taking the data over.
class CTakeThenFailRes : public CBinRes {
public:
    CTakeThenFailRes() : CBinRes(dtl::TypeId<CTakeThenFailRes>()) {}
    bool Parse(const CRes& src, const dtl::any_ptr& arg) override
    {
        // Takes the data whatever the base answers, then fails.
        (void)CBinRes::Parse(src, arg);
        return !src.HasData();
    }
};

// Parse fails without touching the data.
class CRefuseRes : public CBinRes {
public:
    CRefuseRes() : CBinRes(dtl::TypeId<CRefuseRes>()) {}
    bool Parse(const CRes& src, const dtl::any_ptr& arg) override
    {
        if (src.HasData()) return false;
        return CBinRes::Parse(src, arg);
    }
};

// Parse copies the data into a block of its own.
class CCopyRes : public CBinRes {
public:
    CCopyRes() : CBinRes(dtl::TypeId<CCopyRes>()) {}
    bool Parse(const CRes& src, const dtl::any_ptr& arg) override
    {
        if (!src.HasData()) return CBinRes::Parse(src, arg);
        return MakeIntDocument(*this, RootValue(&src));
    }
};

unsigned int BlocksInUse() { return vyn::mem::GetMemoryStatistics(-1)->blocksInUse; }

struct FactoryTest : ::testing::Test {
    void SetUp() override
    {
        EXPECT_TRUE(mManager.Init());
        void* p = vyn::mem::Alloc(sizeof(CTestFactory), vyn::mem::kDefaultCategory);
        mFactory =
            static_cast<CTestFactory*>(mManager.AddFactory(dtl::TypeId<CTestFactory>(), ::new (p) CTestFactory()));
    }
    void TearDown() override
    {
        mHeld.clear();
        mManager.Done();
    }
    CBinRes* Load(int id) { return mFactory->Load<CBinRes>(TTestDesc(id)); }
    // Loads and keeps a reference until the test ends.
    CBinRes* Hold(int id)
    {
        CBinRes* res = Load(id);
        mHeld.emplace_back(res);
        return res;
    }
    // Gives the table its storage, so that later counts of blocks in use
    // see only resources.
    void Warm()
    {
        Load(1000);
        Sweep();
    }
    void Sweep()
    {
        while (mManager.Garbage(-1) != 0) {}
    }
    std::vector<int> TableIds() const
    {
        std::vector<int> ids;
        for (std::uint32_t i = 0; i < mFactory->GetEntryCount(); ++i)
            ids.push_back(mFactory->GetEntry(i).first.second.mId);
        return ids;
    }

    CResManager mManager;
    CTestFactory* mFactory = nullptr;
    std::vector<CResRef> mHeld;
};

TEST_F(FactoryTest, OneObjectPerClassAndDescriptor)
{
    CBinRes* first = Load(7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RootValue(first), 7);
    EXPECT_EQ(Load(7), first);
    EXPECT_EQ(mFactory->mLoads[7], 1);
    EXPECT_EQ(mFactory->GetEntryCount(), 1u);
    EXPECT_EQ(mFactory->Find(TTestDesc(7), dtl::TypeId<CBinRes>()), first);
    EXPECT_EQ(first->GetFactory(), mFactory);
    EXPECT_EQ(first->GetTypeId(), dtl::TypeId<CBinRes>());
    EXPECT_EQ(first->GetRefCount(), 0u);
    EXPECT_EQ(mManager.GetResourceCount(), 1u);

    // The class is part of the key: the same source as another class is
    // another object with its own entry.
    CTaggedRes* tagged = mFactory->Load<CTaggedRes>(TTestDesc(7));
    ASSERT_NE(tagged, nullptr);
    EXPECT_NE(static_cast<CRes*>(tagged), static_cast<CRes*>(first));
    EXPECT_EQ(tagged->GetTypeId(), dtl::TypeId<CTaggedRes>());
    EXPECT_EQ(mFactory->GetEntryCount(), 2u);
    EXPECT_EQ(mFactory->Find(TTestDesc(7), dtl::TypeId<CTaggedRes>()), tagged);
    EXPECT_EQ(mFactory->Find(TTestDesc(8), dtl::TypeId<CBinRes>()), nullptr);
}

TEST_F(FactoryTest, UnreadableSourceKeepsOneEmptyEntryUntilTheSweep)
{
    EXPECT_EQ(Load(-1), nullptr);
    EXPECT_EQ(Load(-1), nullptr);
    EXPECT_EQ(mFactory->mLoads[-1], 2);
    ASSERT_EQ(mFactory->GetEntryCount(), 1u);
    EXPECT_FALSE(mFactory->GetEntry(0).second->HasData());

    Sweep();
    EXPECT_EQ(mFactory->GetEntryCount(), 0u);
    EXPECT_EQ(mManager.GetResourceCount(), 0u);
}

TEST_F(FactoryTest, FailedParseLeavesTheResourceEmptyAndFreesTheRawDataOnce)
{
    Warm();
    const unsigned int before = BlocksInUse();
    CTakeThenFailRes* took = mFactory->Load<CTakeThenFailRes>(TTestDesc(1));
    CRefuseRes* refused = mFactory->Load<CRefuseRes>(TTestDesc(1));
    CCopyRes* copied = mFactory->Load<CCopyRes>(TTestDesc(1));
    ASSERT_TRUE(took && refused && copied);
    EXPECT_FALSE(took->HasData());
    EXPECT_FALSE(refused->HasData());
    EXPECT_EQ(RootValue(copied), 1);
    EXPECT_EQ(mFactory->GetEntryCount(), 3u);

    // An empty resource is loaded again on the next request.
    EXPECT_EQ(mFactory->Load<CRefuseRes>(TTestDesc(1)), refused);
    EXPECT_EQ(mFactory->mLoads[1], 4);

    Sweep();
    EXPECT_EQ(mFactory->GetEntryCount(), 0u);
    EXPECT_EQ(BlocksInUse(), before);
}

TEST_F(FactoryTest, ReloadLoadsOnlyWhatTheTableLacks)
{
    CBinRes* res = mFactory->Reload<CBinRes>(TTestDesc(3));
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(RootValue(res), 3);
    EXPECT_EQ(mFactory->Reload<CBinRes>(TTestDesc(3)), nullptr);
    EXPECT_EQ(mFactory->mLoads[3], 1);
    EXPECT_EQ(Load(3), res);
}

TEST_F(FactoryTest, TableSortsOnlyWhenLargeAndItsTailLong)
{
    // Descending ids, so that registration order is never key order.
    for (int id = 100; id > 84; --id) Hold(id);
    ASSERT_EQ(mFactory->GetEntryCount(), 16u);
    Hold(84); // sees 16 entries: not more than 16
    EXPECT_EQ(mFactory->GetSortedCount(), 0u);
    Hold(83); // sees 17 entries, none sorted
    EXPECT_EQ(mFactory->GetSortedCount(), 17u);
    EXPECT_EQ(mFactory->GetEntryCount(), 18u);

    // Collecting inside the sorted prefix shrinks it; the others keep their
    // order.
    const std::vector<int> before = TableIds();
    for (CResRef& ref : mHeld) {
        const int id = RootValue(ref.GetRes());
        if (id == 84 || id == 90 || id == 95 || id == 100) ref.Reset();
    }
    Sweep();
    EXPECT_EQ(mFactory->GetSortedCount(), 13u);
    std::vector<int> expected;
    for (int id : before) {
        if (id != 84 && id != 90 && id != 95 && id != 100) expected.push_back(id);
    }
    EXPECT_EQ(TableIds(), expected);

    // 14 entries, 13 sorted: three more give 17 with a tail of 4, which is
    // not more than a quarter.
    Hold(50);
    Hold(49);
    Hold(48);
    Hold(47);
    EXPECT_EQ(mFactory->GetSortedCount(), 13u);
    EXPECT_EQ(mFactory->GetEntryCount(), 18u);

    // A tail entry goes without touching the prefix.
    for (CResRef& ref : mHeld) {
        if (RootValue(ref.GetRes()) == 47) ref.Reset();
    }
    Sweep();
    EXPECT_EQ(mFactory->GetSortedCount(), 13u);
    for (CResRef& ref : mHeld) {
        if (RootValue(ref.GetRes()) == 99) ref.Reset();
    }
    Sweep();
    EXPECT_EQ(mFactory->GetSortedCount(), 12u); // 16 entries
    Hold(46);                                   // 16 entries: no sort
    EXPECT_EQ(mFactory->GetSortedCount(), 12u);
    Hold(45); // 17 entries, 12 sorted: tail 5 > 4
    EXPECT_EQ(mFactory->GetSortedCount(), 17u);

    // Every resource is still found, in the prefix and in the tail.
    for (const CResRef& ref : mHeld) {
        if (ref.IsEmpty()) continue;
        const int id = RootValue(ref.GetRes());
        EXPECT_EQ(mFactory->Find(TTestDesc(id), dtl::TypeId<CBinRes>()), ref.GetRes()) << id;
        EXPECT_EQ(Load(id), ref.GetRes()) << id;
    }
    for (const auto& loads : mFactory->mLoads) EXPECT_EQ(loads.second, 1) << loads.first;
}

TEST_F(FactoryTest, ReferencesAndLocksKeepFactoryResourcesAlive)
{
    CBinRes* referenced = Load(1);
    CBinRes* locked = Load(2);
    Load(3);
    CResRef ref(referenced);
    locked->AddLock();
    Sweep();
    EXPECT_EQ(mFactory->GetEntryCount(), 2u);
    EXPECT_EQ(RootValue(referenced), 1);
    EXPECT_EQ(RootValue(locked), 2);

    locked->ReleaseLock();
    ref.Reset();
    Sweep();
    EXPECT_EQ(mFactory->GetEntryCount(), 0u);
    EXPECT_EQ(mManager.GetResourceCount(), 0u);
}

TEST_F(FactoryTest, ASourceSharingItsBlockIsFreedOnceAndOnlyAfterItsUser)
{
    Warm();
    const unsigned int before = BlocksInUse();
    CBinRes* source = Load(1);
    using TRes = CTestFactory::CFacRes<CBinRes>;
    auto* user = static_cast<TRes*>(Load(2));
    ASSERT_TRUE(source && user);
    // The user takes over the source's data and counts on it.
    ASSERT_TRUE(user->Parse(*source, dtl::any_ptr()));
    user->mSource = CResRef(source);
    EXPECT_EQ(user->GetBlock(), source->GetBlock());

    // A user that its factory no longer finds refuses to go and keeps its
    // source, so the shared block stays alive and readable.
    const std::uint32_t at = mFactory->Lookup(user->mKey);
    mFactory->EraseEntry(at);
    EXPECT_EQ(mManager.Garbage(-1), 0);
    EXPECT_EQ(user->mSource.GetRes(), source);
    EXPECT_EQ(source->GetRefCount(), 1u);
    EXPECT_EQ(RootValue(user), 1);
    EXPECT_EQ(mManager.Garbage(-1), 0);

    // Back in the table, the user goes first and frees nothing of the
    // source's; then the source frees the block.
    ASSERT_TRUE(mFactory->AddEntry(user->mKey, user));
    Sweep();
    EXPECT_EQ(mManager.GetResourceCount(), 0u);
    EXPECT_EQ(BlocksInUse(), before);
}

TEST_F(FactoryTest, FactoryResourcesDescribeAndSaveThroughTheirKey)
{
    CBinRes* res = Load(5);
    ASSERT_NE(res, nullptr);
    EXPECT_STREQ(res->GetSourceInfo(), "source 5");
    EXPECT_TRUE(res->Save());
    EXPECT_EQ(mFactory->mSaved, 5);
    EXPECT_EQ(mFactory->mSavedValue, 5);

    CTestFactory::CRawRes raw;
    EXPECT_STREQ(raw.GetSourceInfo(), "Not available on resource");
    EXPECT_FALSE(raw.Collect());
    EXPECT_EQ(raw.GetTypeId(), dtl::TypeId<IResFactory::RawRes>());
}

TEST(FactoryWithoutManager, LoadsNothing)
{
    CTestFactory factory;
    EXPECT_EQ(factory.Load<CBinRes>(TTestDesc(1)), nullptr);
    EXPECT_EQ(factory.GetEntryCount(), 0u);
    EXPECT_TRUE(factory.mLoads.empty());
}

} // namespace
} // namespace qor::res
