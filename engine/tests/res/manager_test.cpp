// The resource manager: factory registry, sweep order and what blocks a
// collection.

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "res/CResManager.h"
#include "res/IResFactory.h"
#include "vyn/mem/memory.h"

namespace qor::res {
namespace {

// A resource the manager sweeps: it records each Collect in a shared log and
// destroys itself when told it may go.
class CSweepRes : public CRes {
public:
    CSweepRes(char name, bool collectable, std::string* log)
        : CRes(dtl::TypeId<CSweepRes>()), mName(name), mCollectable(collectable), mLog(log)
    {}
    // Takes the memory from vyn::mem and constructs in place, because Collect ends the object with
    // an explicit destructor call and vyn::mem::Free. An object made with new or on the stack must
    // not be given to the manager.
    static CSweepRes* Make(char name, bool collectable, std::string* log)
    {
        void* p = vyn::mem::Alloc(sizeof(CSweepRes), vyn::mem::kDefaultCategory);
        return ::new (p) CSweepRes(name, collectable, log);
    }
    bool Collect() override
    {
        *mLog += mName;
        // The name is logged before this test, so a refusal leaves its mark in the log as well.
        if (!mCollectable) return false;
        this->~CSweepRes();
        // The object is gone after this call, so nothing below may touch a member.
        vyn::mem::Free(this);
        return true;
    }
    bool Register() override { return false; }
    bool Parse(const CRes&, const dtl::any_ptr&) override { return false; }
    bool Update() override { return true; }
    bool Save() override { return false; }

    char mName;
    bool mCollectable;
    // Not owned. It points to the fixture's log, which must outlive the resource.
    std::string* mLog;
};

// Adds one to a counter of the test when it is destroyed, which is how the tests see the manager
// drop its factories.
class CCountedFactory : public IResFactory {
public:
    explicit CCountedFactory(int* destroyed) : IResFactory("CCountedFactory"), mDestroyed(destroyed) {}
    ~CCountedFactory() override { ++*mDestroyed; }
    static CCountedFactory* Make(int* destroyed)
    {
        void* p = vyn::mem::Alloc(sizeof(CCountedFactory), vyn::mem::kDefaultCategory);
        return ::new (p) CCountedFactory(destroyed);
    }
    int* mDestroyed;
};

struct ManagerTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(mManager.Init()); }
    void TearDown() override
    {
        // Resources the test kept alive are freed here, not by the manager.
        for (std::uint32_t i = 0; i < mManager.GetResourceCount(); ++i) {
            CRes* res = mManager.GetResource(i);
            res->~CRes();
            // The destructor is virtual, so the call above ended the whole CSweepRes; this returns
            // the block that Make allocated.
            vyn::mem::Free(res);
        }
        // The list must be emptied before Done, which would otherwise sweep pointers to memory
        // just freed.
        mManager.mResources.clear();
        mManager.Done();
    }
    // Creates a resource and hands it to the manager. The returned pointer is dead once a sweep
    // has collected the resource.
    CSweepRes* Add(char name, bool collectable)
    {
        CSweepRes* res = CSweepRes::Make(name, collectable, &mLog);
        mManager.Register(res);
        return res;
    }
    std::string Names() const
    {
        std::string names;
        // Reads the names in slot order, so the result also shows where a sweep moved things. The
        // cast holds because Add registers nothing but CSweepRes.
        for (std::uint32_t i = 0; i < mManager.GetResourceCount(); ++i)
            names += static_cast<const CSweepRes*>(mManager.GetResource(i))->mName;
        return names;
    }

    CResManager mManager;
    std::string mLog;
};

TEST_F(ManagerTest, SweepMovesTheLastResourceIntoEachFreedSlot)
{
    struct Case {
        const char* names;
        const char* collectable; // '1' per collectable resource
        int collected;
        const char* left;
        const char* offered;
    };
    // In row one A goes, C moves from the end into slot 0 and is offered next, then B: offered
    // "ACB", left "CB". In row three B goes and D takes slot 1, D goes and C takes it: offered
    // "ABDC", left "AC".
    const Case cases[] = {
        {"ABC", "100", 1, "CB", "ACB"},
        {"AB", "11", 2, "", "AB"},
        {"ABCD", "0101", 2, "AC", "ABDC"},
        {"ABC", "000", 0, "ABC", "ABC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names + std::string("/") + c.collectable);
        for (int i = 0; c.names[i]; ++i) Add(c.names[i], c.collectable[i] == '1');
        // The log lives on between rows, since TearDown does not clear it.
        mLog.clear();
        EXPECT_EQ(mManager.Garbage(-1), c.collected);
        EXPECT_EQ(Names(), c.left);
        EXPECT_EQ(mLog, c.offered);
        // Runs the fixture by hand to give each row an empty manager. The last SetUp is matched by
        // gtest's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(ManagerTest, ReferencesAndLocksKeepAResourceFromBeingOffered)
{
    CSweepRes* referenced = Add('R', true);
    CSweepRes* locked = Add('L', true);
    Add('F', true);
    referenced->AddRef();
    locked->AddLock();

    EXPECT_EQ(mManager.Garbage(-1), 1);
    // R and L are missing from the log, so they were passed over without a call to Collect,
    // although both would have agreed to go.
    EXPECT_EQ(mLog, "F");
    EXPECT_EQ(Names(), "RL");

    referenced->ReleaseRef();
    locked->ReleaseLock();
    // Giving the counts back did not free them by itself; it took this sweep to collect both.
    EXPECT_EQ(mManager.Garbage(-1), 2);
    EXPECT_EQ(mManager.GetResourceCount(), 0u);
}

TEST_F(ManagerTest, LimitBoundsTheSweep)
{
    Add('A', true);
    Add('B', true);
    Add('C', true);
    // A limit of 0 stops the sweep before anything is offered, while -1 sets no limit.
    EXPECT_EQ(mManager.Garbage(0), 0);
    EXPECT_EQ(mLog, "");
    EXPECT_EQ(mManager.Garbage(2), 2);
    EXPECT_EQ(mManager.GetResourceCount(), 1u);
    EXPECT_EQ(mManager.Garbage(-1), 1);
}

TEST_F(ManagerTest, FactoriesAreFoundByTypeAndDestroyedByDone)
{
    // A factory still registered when the body ends would be destroyed in TearDown and write to
    // this dead local. The second Init below destroys all three first.
    int destroyed = 0;
    const dtl::TTypeId typeA = dtl::TypeId<CCountedFactory>();
    const dtl::TTypeId typeB = dtl::TypeId<CSweepRes>();
    IResFactory* first = mManager.AddFactory(typeA, CCountedFactory::Make(&destroyed));
    // A second factory under the same type is accepted and counted, but FindFactory keeps
    // returning the first.
    IResFactory* second = mManager.AddFactory(typeA, CCountedFactory::Make(&destroyed));
    IResFactory* other = mManager.AddFactory(typeB, CCountedFactory::Make(&destroyed));
    ASSERT_TRUE(first && second && other);
    EXPECT_EQ(first->GetManager(), &mManager);
    EXPECT_EQ(mManager.FindFactory(typeA), first);
    EXPECT_EQ(mManager.FindFactory(typeB), other);
    EXPECT_EQ(mManager.FindFactory(dtl::TypeId<int>()), nullptr);
    EXPECT_EQ(mManager.FindFactory<CCountedFactory>(), first);
    // A null factory is refused and leaves the count at 3.
    EXPECT_EQ(mManager.AddFactory(typeA, nullptr), nullptr);
    EXPECT_EQ(mManager.GetFactoryCount(), 3u);

    // A second Init shuts the first run down, factories included.
    ASSERT_TRUE(mManager.Init());
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(mManager.GetFactoryCount(), 0u);
    EXPECT_EQ(mManager.FindFactory(typeA), nullptr);
}

TEST_F(ManagerTest, DoneSweepsUntilNothingGoesAndForgetsTheRest)
{
    CSweepRes* kept = Add('K', true);
    Add('A', true);
    CSweepRes* refusing = Add('B', false);
    // The reference keeps K from being offered, whereas B is offered and refuses. Both outlive
    // Done, for different reasons.
    kept->AddRef();

    mManager.Done();
    EXPECT_FALSE(mManager.IsInitialized());
    EXPECT_EQ(mManager.GetResourceCount(), 0u);
    // Done repeats sweeps while they free something: A goes in the first,
    // the second frees nothing; B refuses twice.
    EXPECT_EQ(mLog, "ABB");

    // Forgotten resources are never offered again.
    kept->ReleaseRef();
    mLog.clear();
    EXPECT_EQ(mManager.Garbage(-1), 0);
    EXPECT_EQ(mLog, "");
    // They are the owner's now.
    for (CSweepRes* res : {kept, refusing}) {
        // Frees them the way Collect would. TearDown cannot do it, because the manager's list is
        // already empty.
        res->~CSweepRes();
        vyn::mem::Free(res);
    }
}

TEST(ManagerLifecycle, DoneOnAManagerNeverInitialisedDoesNothing)
{
    CResManager manager;
    manager.Done();
    EXPECT_FALSE(manager.IsInitialized());
    // Without Init there is nothing to sweep, so even a sweep with no limit returns 0.
    EXPECT_EQ(manager.Garbage(-1), 0);
}

} // namespace
} // namespace qor::res
