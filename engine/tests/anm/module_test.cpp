// The animation module's root: creation, teardown and its pools.
#include <cstring>

#include "anm_fixture.h"

#include "anm/api/CHeadManager.h"
#include "anm/api/CManager.h"
#include "anm/api/CMemPoolManager.h"
#include "anm/util/CPropRegistry.h"

namespace {
namespace module_test {

using namespace anmtest;
using qor::anm::CAPI;
using qor::anm::CMemPoolManager;
using qor::anm::CModuleParts;

using ModuleTest = AnmTest;

TEST_F(ModuleTest, ASecondModuleOnTheSamePartsIsRefusedAndDestroyEndsIt)
{
    EXPECT_EQ(Parts()->GetAPI(), nullptr);
    CAPI* first = MakeModule(nullptr, qortest::NoAnimCodecs());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Parts()->GetAPI(), first);
    EXPECT_EQ(&first->GetParts(), Parts());
    qor::anm::CPropRegistry* registry = first->mPropRegistry;
    ASSERT_TRUE(first->IsComplete());
    EXPECT_EQ(first->mHeadManager->GetHeadCount(), 0u);
    EXPECT_EQ(first->mManager->GetResManager(), nullptr);

    // The parts serve one module at a time: a second one is not made.
    EXPECT_EQ(CAPI::Create(*Parts(), nullptr, qortest::NoAnimCodecs()), nullptr);
    EXPECT_EQ(Parts()->GetAPI(), first);
    EXPECT_EQ(Parts()->GetPropRegistry(), registry);

    DestroyModule();
    EXPECT_EQ(Parts()->GetAPI(), nullptr);
    EXPECT_EQ(Parts()->GetPropRegistry(), nullptr);
    CAPI::Destroy(nullptr); // nothing to do

    // A new module starts from scratch: names added to the old registry are gone.
    ASSERT_NE(MakeModule(nullptr, qortest::NoAnimCodecs()), nullptr);
    EXPECT_EQ(Module()->mPropRegistry->GetCount(), 10u);
    EXPECT_EQ(Module()->mHeadManager->GetHeadCount(), 0u);
}

// The registry is built while the root is being constructed; it must already
// find the root through the parts then.
TEST_F(ModuleTest, MembersFindTheRootWhileItIsBuilt)
{
    struct CWatchingCodecs : qortest::CNoAnimCodecs {
        qor::anm::TCodecCreators BuiltinRawCodecs(const qor::CPropType*) override
        {
            mSeen = mParts->GetAPI();
            ++mCalls;
            return {};
        }
        CModuleParts* mParts = nullptr;
        CAPI* mSeen = nullptr;
        int mCalls = 0;
    } codecs;
    codecs.mParts = Parts();
    ASSERT_NE(MakeModule(nullptr, codecs), nullptr);
    EXPECT_GT(codecs.mCalls, 0);
    EXPECT_EQ(codecs.mSeen, Module());
    EXPECT_EQ(Module()->mPools != nullptr, true);
    DestroyModule(); // before the codecs go
}

// Modules made side by side on their own parts share nothing: each has its
// own registry, head registry, pools and manager, and one's end leaves the
// other running.
TEST_F(ModuleTest, ModulesSideBySideShareNothing)
{
    ASSERT_NE(MakeModule(nullptr, qortest::NoAnimCodecs()), nullptr);
    qor::dtl::CRefPtr<CModuleParts> otherParts(CModuleParts::Create());
    ASSERT_TRUE(otherParts);
    CAPI* other = CAPI::Create(*otherParts, nullptr, qortest::NoAnimCodecs());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, Module());
    EXPECT_NE(other->mPropRegistry, Module()->mPropRegistry);
    EXPECT_NE(other->mHeadManager, Module()->mHeadManager);
    EXPECT_NE(other->mPools, Module()->mPools);

    ASSERT_TRUE(Module()->mPropRegistry->Add(Name("Glow"), qor::PropTypeOf<float>()));
    EXPECT_EQ(Module()->mPropRegistry->GetCount(), 11u);
    EXPECT_EQ(other->mPropRegistry->GetCount(), 10u) << "a name added to one registry is not in the other";

    DestroyModule();
    EXPECT_EQ(otherParts->GetAPI(), other);
    EXPECT_EQ(other->mPropRegistry->GetCount(), 10u);
    CAPI::Destroy(other);
    EXPECT_EQ(otherParts->GetAPI(), nullptr);
}

class PoolTest : public AnmTest {
protected:
    void SetUp() override
    {
        AnmTest::SetUp();
        for (std::uint32_t p = 0; p < CMemPoolManager::kPoolCount; ++p)
            mSaved[p] = CMemPoolManager::GetObjectSize(static_cast<CMemPoolManager::EPool>(p));
    }
    void TearDown() override
    {
        AnmTest::TearDown();
        for (std::uint32_t p = 0; p < CMemPoolManager::kPoolCount; ++p)
            CMemPoolManager::SetObjectSize(static_cast<CMemPoolManager::EPool>(p), mSaved[p]);
    }
    std::uint32_t mSaved[CMemPoolManager::kPoolCount] = {};
};

TEST_F(PoolTest, PoolsCarryTheirNamesIdsAndPagesOfEightObjects)
{
    struct TCase {
        CMemPoolManager::EPool pool;
        const char* name;
        std::uint32_t id;
        std::uint32_t objectSize;
        std::uint32_t pageBytes; // 8 objects of the pool that sets the page
    };
    // The root base players use pages of eight root players.
    const TCase cases[] = {
        {CMemPoolManager::ePoolAnimPlayers, "Pool for Anim Players", 0, 96, 8 * 96},
        {CMemPoolManager::ePoolFadePlayers, "Pool for Fade Players", 1, 80, 8 * 80},
        {CMemPoolManager::ePoolRootPlayers, "Pool for Root Players", 2, 128, 8 * 128},
        {CMemPoolManager::ePoolRootBasePlayers, "Pool for Root Base Players", 3, 64, 8 * 128},
        {CMemPoolManager::ePoolMixers, "Pool for Mixers ", 4, 72, 8 * 72},
        {CMemPoolManager::ePoolQueues, "Pool for Queues", 6, 40, 8 * 40},
    };
    for (const TCase& c : cases) CMemPoolManager::SetObjectSize(c.pool, c.objectSize);
    ASSERT_NE(MakeModule(nullptr, qortest::NoAnimCodecs()), nullptr);
    CMemPoolManager* pools = Module()->mPools;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qor::dtl::rawPool<qor::dtl::dlList>* pool = pools->GetPool(c.pool);
        ASSERT_NE(pool, nullptr);
        EXPECT_STREQ(pool->GetName(), c.name);
        EXPECT_EQ(pool->GetUserWord(), c.id);
        EXPECT_EQ(pool->GetPageSize(), c.pageBytes);
        EXPECT_EQ(pool->GetObjectSize(), c.objectSize);
        // The page trailer takes room from the last object.
        EXPECT_EQ(pool->GetObjectsPerPage(),
                  (c.pageBytes - sizeof(qor::dtl::rawPool<qor::dtl::dlList>::TPage)) / c.objectSize);
        void* object = pool->Alloc();
        ASSERT_NE(object, nullptr);
        pool->Free(object);
    }
    EXPECT_EQ(pools->GetPool(CMemPoolManager::ePoolAnimPlayers)->GetObjectsPerPage(), 7u);
}

TEST_F(PoolTest, APoolWithoutAKnownObjectSizeHandsOutNothing)
{
    CMemPoolManager::SetObjectSize(CMemPoolManager::ePoolQueues, 0);
    ASSERT_NE(MakeModule(nullptr, qortest::NoAnimCodecs()), nullptr);
    qor::dtl::rawPool<qor::dtl::dlList>* queues = Module()->mPools->GetPool(CMemPoolManager::ePoolQueues);
    EXPECT_STREQ(queues->GetName(), "Pool for Queues");
    EXPECT_EQ(queues->Alloc(), nullptr);
}

} // namespace module_test
} // namespace
