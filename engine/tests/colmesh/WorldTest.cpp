// The world end to end: the module makes it, its geoms of every kind step
// under each broad phase, and two recording systems hear of exactly the
// filtered overlapping pairs.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "NullGuiDebugObj.h"
#include "cooked_mesh.h"
#include "phy/world/CUniverse.h"
#include "phy/world/Physics.h"
#include "phy/BP/CVolTreeBP.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/col/ColVec.h"

namespace {
namespace world_test {

using namespace qor;
using namespace qor::phy;
namespace cook = qor::tools::phycook;
using V3 = GVec3<float>;
using col::vec::operator+;
using col::vec::operator-;
using col::vec::operator*;

// Runs whole physics worlds and checks what their systems are told. TRecordingSystem stands in for
// a real system: a test places its box and lists its rigid geoms, the world's UpdateStep sends
// new, persistent and vanished notices, and the recorded sets are compared with overlaps worked
// out by hand or by brute force. Other tests cover making and ending worlds, gravity, the growth
// of the world's bounding volume, and refitting the broad phase. Systems are created with New,
// handed over through AdoptSystem and not deleted by the tests, which do not touch them once the
// world is gone.
const TPosQuatPhy kIdentity{{0, 0, 0}, {0, 0, 0, 1}};
TPosQuatPhy At(const V3& p) { return {p, {0, 0, 0, 1}}; }

// A system whose volume is a box the test moves; it records its notices
// and checks they come in a sensible order.
struct TRecordingSystem : IWorldSystem {
    // The weak object must exist before the collision parameters are filled in, because they are
    // built from its UID. The AddRef here is paired with the Release in the destructor.
    TRecordingSystem(int type, int priority)
        : mType(type), mPriority(priority), mWeak(vyn::mem::New<GWeakObj<TRecordingSystem>>())
    {
        mWeak->AddRef();
        mWeak->mObject = this;
        mWeak->mEntity = this;
        mCOP = TCollidableObjectParams::Defaults(mWeak->mUID);
    }
    // Clear comes before Release, so a holder that still has the weak object finds it empty and
    // not pointing at a destroyed system.
    ~TRecordingSystem() override
    {
        mWeak->Clear();
        mWeak->Release();
    }
    int GetEntityType() const override { return mType; }
    std::uint32_t GetUID() const override { return mWeak->mUID; }
    bool IsEnabled() const override { return true; }
    const TCollidableObjectParams* GetCOP() const override { return &mCOP; }
    TCollidableObjectParams* GetCOP() override { return &mCOP; }
    int GetPriority() const override { return mPriority; }
    int GetStructureTimeStamp() const override { return mStamp; }
    // mLive holds the geoms between their new and vanished notices. A failed insert means the same
    // geom was announced twice without vanishing in between.
    void Notify_NewExt(TGeomExt* e) override
    {
        EXPECT_EQ(e->mOwner, this);
        EXPECT_TRUE(mLive.insert(e->mGeom).second) << "new twice";
        ++mNew;
    }
    // Persistent notices do not change mLive; they are collected apart so that a test can clear
    // them before a step and see what that step alone sent.
    void Notify_PersistentExt(TGeomExt* e) override
    {
        EXPECT_EQ(mLive.count(e->mGeom), 1u) << "persistent before new";
        mPersistent.insert(e->mGeom);
    }
    void Notify_VanishedExt(TGeomExt* e) override
    {
        EXPECT_EQ(mLive.erase(e->mGeom), 1u) << "vanished before new";
        ++mVanished;
    }
    // Computed from the centre and half sizes at each call, so a test moves the system just by
    // writing mCentre. With the default half sizes, a centre at x = 10 covers 8 to 12.
    void ComputeBV(col::TSimpleBV3& out) const override { out = col::GAABB<3u>{mCentre - mHalf, mCentre + mHalf}; }
    void SetGravity(const V3& g) override
    {
        mGravity = g;
        ++mGravityCalls;
    }
    void UpdateStep(float) override { ++mSteps; }
    void SingleStep() override {}
    void SyncMoved(float) override {}
    unsigned GetNumRigidGeoms() const override { return static_cast<unsigned>(mRigidGeoms.size()); }
    CGeom* GetRigidGeom(unsigned i) const override { return mRigidGeoms[i]; }

    // Raising mStamp tells the world that the list of rigid geoms has changed, which makes it
    // withdraw the old pairs and announce them again.
    int mType, mPriority, mStamp = 1;
    GWeakObj<TRecordingSystem>* mWeak;
    TCollidableObjectParams mCOP;
    V3 mCentre{0, 0, 0}, mHalf{2, 2, 2};
    std::vector<CGeom*> mRigidGeoms;
    std::set<const CGeom*> mLive, mPersistent;
    int mNew = 0, mVanished = 0, mSteps = 0;
    V3 mGravity{0, 0, 0};
    int mGravityCalls = 0;
};

TEST(World, SystemsHearOfExactlyTheFilteredOverlapsUnderEveryBroadPhase)
{
    CPhysics physics;
    // The manager address is merely a non-null number; the meshes of this test are registered
    // straight from memory.
    ASSERT_TRUE(physics.Init(reinterpret_cast<res::CResManager*>(0x10)));
    qortest::TCookedMesh grid(cook::MakeGrid(4, 4, 1.0f));
    qortest::TCookedMesh cube(cook::MakeBox({0.5f, 0.5f, 0.5f}));
    CShapeManager* shapes = phyShapeManager::GetImp(physics.GetShapeManager());
    // Both meshes are registered with the keep flag, so they outlast each world and the same ids
    // serve all four broad phases.
    const TShapeId groundId = shapes->RegisterShape(res::CResLock(&grid.mRes), true, nullptr);
    const TShapeId cubeId = shapes->RegisterShape(res::CResLock(&cube.mRes), true, nullptr);

    std::vector<std::vector<int>> noticesPerType;
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        phyUniverse::TParams params;
        params.mBroadPhase = type;
        params.mHashExtent = {100, 20, 20};
        params.mHashSize = {2, 2, 2};
        phyUniverse handle = physics.CreateUniverse(params);
        ASSERT_TRUE(handle.IsOk());
        CUniverse& w = *handle.Get();

        // Stations ten apart along x; the ground lies under station 0.
        std::vector<CGeom*> geoms = {
            w.CreateGeomGTM(shapes, groundId),
            w.CreateGeomSphere(0.5f, At({10, 2, 2}), kIdentity, 0),
            w.CreateGeomBox({0.5f, 0.5f, 0.5f}, At({20, 2, 2}), kIdentity, CGeom::eStatic),
            w.CreateGeomCapsule(0.3f, 0.6f, At({30, 2, 2}), kIdentity, CGeom::eBoundary),
            w.CreateGeomCTM(shapes, cubeId, At({40, 2, 2}), kIdentity, 0),
            w.CreateGeomSphere(0.5f, At({50, 2, 2}), kIdentity, 0), // filtered out below
        };
        for (CGeom* g : geoms) ASSERT_NE(g, nullptr);
        // Class and filter are both 0x2 here, while the systems below use 0x1, so this sphere must
        // stay unheard even when the rover's box covers it.
        geoms[5]->mCOP.mCollisionClass = geoms[5]->mCOP.mCollisionClassFilter = 0x2;
        EXPECT_EQ(w.mNumGeoms, 6u);
        // The ground counts as both static and boundary; the box adds the second static geom and
        // the capsule the second boundary one.
        EXPECT_EQ(w.mNumStaticGeoms, 2u);
        EXPECT_EQ(w.mNumBoundaryGeoms, 2u);
        EXPECT_EQ(w.GetGroundGeoms().size(), 1u);

        auto* rover = vyn::mem::New<TRecordingSystem>(eEntityCRS, 0);
        auto* keeper = vyn::mem::New<TRecordingSystem>(eEntityCPS, 0);
        for (auto* s : {rover, keeper}) s->mCOP.mCollisionClass = s->mCOP.mCollisionClassFilter = 0x1;
        // These bodies belong to the rover and are not in the geoms list. They live on the stack
        // of this loop pass, so the world has to be destroyed before the pass ends, as it is
        // below.
        CGeomSphere rigidA(kIdentity, 0.5f), rigidB(kIdentity, 0.5f);
        rover->mRigidGeoms = {&rigidA, &rigidB};
        // The keeper stays around station 1, covering x from 8 to 12, so it holds that sphere
        // throughout and meets the rover whenever it comes by.
        keeper->mCentre = {10, 2, 2};
        w.AdoptSystem(rover);
        w.AdoptSystem(keeper);
        EXPECT_EQ(w.mNumCRS, 1u);
        EXPECT_EQ(w.mNumCPS, 1u);

        std::vector<int> notices;
        for (int step = 0; step < 100; ++step) {
            // The rover visits each station for two steps, then waits between.
            const int station = (step / 3) % 6;
            rover->mCentre = step % 3 == 2 ? V3{10.0f * station + 5, 2, 2} : V3{10.0f * station + 1, 2, 1};
            // Step 40 is the rover's second step at station 1 (40 / 3 = 13, 13 % 6 = 1, 40 % 3 =
            // 1), so its bodies are already live with the keeper when the stamp changes.
            if (step == 40) ++rover->mStamp; // its rigid bodies changed
            // The sphere bobs by 0.1 to keep moving, yet stays well inside the keeper's box, so
            // the motion must not cause vanished or new notices.
            geoms[1]->MovePQ(At({10, 2, 2.0f + 0.1f * float(step % 2)}), 0.02f);
            rover->mPersistent.clear();
            keeper->mPersistent.clear();
            const int keeperVanishedBefore = keeper->mVanished, keeperNewBefore = keeper->mNew;
            w.UpdateStep(0.02f);

            // The expected set comes from testing every geom against the system's box directly,
            // with no broad phase involved, so it is the same yardstick for all four types.
            for (TRecordingSystem* s : {rover, keeper}) {
                col::TSimpleBV3 box;
                s->ComputeBV(box);
                std::set<const CGeom*> expected;
                for (CGeom* g : geoms)
                    if (TCollidableObjectParams::PairsForCollision(s->mCOP, g->mCOP) && box.Overlaps(g->GetBV()))
                        expected.insert(g);
                std::set<const CGeom*> live;
                // The rover's bodies reach the keeper too but are not in geoms, so they are left
                // out here and checked on their own below.
                for (const CGeom* g : s->mLive)
                    if (g != &rigidA && g != &rigidB) live.insert(g);
                EXPECT_EQ(live, expected) << "step " << step;
                for (const CGeom* g : s->mPersistent)
                    EXPECT_FALSE(g->mFlags & CGeom::eStatic) << "a static geom stays silent";
            }
            // The rover's bodies reach the keeper while the two overlap.
            const bool meet = station == 1 && step % 3 != 2;
            // At station 1 the rover covers x from 9 to 13 and overlaps the keeper's 8 to 12;
            // waiting at 15 it covers 13 to 17 and does not.
            EXPECT_EQ(keeper->mLive.count(&rigidA), meet ? 1u : 0u) << step;
            if (step == 40 && meet) {
                // The changed stamp must make both bodies vanish and come back within this one
                // step. The keeper's own sphere adds nothing to either count.
                EXPECT_EQ(keeper->mVanished - keeperVanishedBefore, 2);
                EXPECT_EQ(keeper->mNew - keeperNewBefore, 2);
            }
            // Packs the running counts into one number, so 3 new and 2 vanished give 3002. The
            // list then shows at which step two broad phases part ways.
            notices.push_back(rover->mNew * 1000 + rover->mVanished);
        }
        EXPECT_GT(rover->mNew, 10);
        EXPECT_EQ(rover->mSteps, 100);
        EXPECT_EQ(rover->mLive.count(geoms[5]), 0u);
        noticesPerType.push_back(notices);

        // Destroying a geom the keeper holds: it hears the pair vanish.
        phyGeom kept(geoms[1]->mWeak);
        EXPECT_TRUE(kept.Destroy());
        w.UpdateStep(0.02f);
        // From here on geoms[1] serves purely as a key for the lookup; the geom it pointed to is
        // gone and must not be followed.
        EXPECT_EQ(keeper->mLive.count(geoms[1]), 0u);
        EXPECT_FALSE(kept.IsOk());
        EXPECT_TRUE(handle.Destroy());
        EXPECT_FALSE(handle.IsOk());
    }
    for (const auto& n : noticesPerType) EXPECT_EQ(n, noticesPerType[0]);
    EXPECT_EQ(shapes->GetNumShapes(), 2u); // the worlds gave their uses back
    EXPECT_TRUE(physics.Shutdown());
}

TEST(World, ModuleMakesListsAndEndsWorlds)
{
    CPhysics physics;
    ASSERT_TRUE(physics.Init(reinterpret_cast<res::CResManager*>(0x10)));
    EXPECT_FALSE(physics.GetFirstUniverse().IsOk());
    phyUniverse::TParams bad;
    // Types 0 to 3 are the valid ones, so these test just below, just above and far beyond the
    // range, and each gives an empty handle.
    for (const int type : {-1, 4, 99}) {
        bad.mBroadPhase = type;
        EXPECT_FALSE(physics.CreateUniverse(bad).IsOk()) << type;
    }
    phyUniverse::TParams p;
    const phyUniverse first = physics.CreateUniverse(p);
    p.mBroadPhase = 2;
    const phyUniverse second = physics.CreateUniverse(p);
    // The world made first stays at the front of the list after a second one joins.
    EXPECT_EQ(physics.GetFirstUniverse().Get(), first.Get());

    // A shared mesh in use by a live world at shutdown: the world goes
    // first, so its geom never holds a freed mesh.
    qortest::TCookedMesh grid(cook::MakeGrid(2, 2, 1.0f));
    CShapeManager* shapes = phyShapeManager::GetImp(physics.GetShapeManager());
    // Registered without the keep flag, so the ground geom's use is what holds the mesh.
    const TShapeId id = shapes->RegisterShape(res::CResLock(&grid.mRes), false, nullptr);
    CGeom* ground = second.Get()->CreateGeomGTM(shapes, id);
    ASSERT_NE(ground, nullptr);
    // Shutdown destroys the geom and leaves the raw pointer dangling; the weak handle can still be
    // asked afterwards whether the geom exists.
    const phyGeom g(ground->mWeak);
    EXPECT_EQ(second.Get()->CreateGeomGTM(shapes, id + 8), nullptr); // an id never registered
    EXPECT_TRUE(physics.Shutdown());
    EXPECT_FALSE(first.IsOk());
    EXPECT_FALSE(second.IsOk());
    EXPECT_FALSE(g.IsOk());
    EXPECT_FALSE(physics.GetFirstUniverse().IsOk());
}

TEST(World, GravityReachesSystemsOnlyWhenApplied)
{
    CPhysics physics;
    CUniverse w{physics, CUniverse::TParams{}};
    // Set before any system exists, so the value can reach them only through AdoptSystem.
    w.SetGravity({0, 0, -3}, false);
    auto* rigid = vyn::mem::New<TRecordingSystem>(eEntityCRS, 0);
    auto* particles = vyn::mem::New<TRecordingSystem>(eEntityCPS, 0);
    w.AdoptSystem(rigid);
    w.AdoptSystem(particles);
    for (TRecordingSystem* s : {rigid, particles}) // joining gives the stored gravity
        EXPECT_EQ(s->mGravity, (V3{0, 0, -3})) << s->GetEntityType();
    // Joining has already called SetGravity on the system, so the count is compared with this
    // starting point and not with zero.
    const int calls = rigid->mGravityCalls;
    w.SetGravity({1, 0, 0}, false); // stored, no one told
    EXPECT_EQ(rigid->mGravityCalls, calls);
    EXPECT_EQ(w.mGravity, (V3{1, 0, 0}));
    w.SetGravity({0, 2, 0}, true);
    for (TRecordingSystem* s : {rigid, particles}) EXPECT_EQ(s->mGravity, (V3{0, 2, 0})) << s->GetEntityType();
}

TEST(World, TheHigherPriorityRigidSystemHearsOfTheOther)
{
    // Priorities compare unsigned, so -1 ranks above every other.
    struct TCase {
        // The two numbers are the priorities of systems a and b. Taken as unsigned 32-bit, -1
        // becomes 4294967295 and so beats 7 whichever side it is on.
        int a, b;
        bool aReceives;
    } cases[] = {{1, 5, false}, {5, 1, true}, {-1, 7, true}, {7, -1, false}};
    for (const TCase& t : cases) {
        for (const int type : {0, 3}) { // the pair order differs between broad phases
            CUniverse::TParams params;
            params.mBroadPhase = type;
            CPhysics physics;
            CUniverse w{physics, params};
            auto* a = vyn::mem::New<TRecordingSystem>(eEntityCRS, t.a);
            auto* b = vyn::mem::New<TRecordingSystem>(eEntityCRS, t.b);
            CGeomSphere ga(kIdentity, 0.5f), gb(kIdentity, 0.5f);
            a->mRigidGeoms = {&ga};
            b->mRigidGeoms = {&gb};
            // The boxes overlap, a covering x from -2 to 2 and b from -1 to 3, so the pair is
            // certain and just its direction is in question.
            b->mCentre = {1, 0, 0};
            w.AdoptSystem(a);
            w.AdoptSystem(b);
            w.UpdateStep(0.02f);
            TRecordingSystem* receiver = t.aReceives ? a : b;
            TRecordingSystem* source = t.aReceives ? b : a;
            EXPECT_EQ(receiver->mLive.count(source->mRigidGeoms[0]), 1u) << t.a << " vs " << t.b << " bp " << type;
            // Notices go one way: the lower system must not hear of the higher one's bodies as
            // well.
            EXPECT_TRUE(source->mLive.empty()) << t.a << " vs " << t.b << " bp " << type;
        }
    }
}

TEST(World, DirtyNoticesGrowTheVolumeUntilTheCapThenMarkItDirty)
{
    CPhysics physics;
    CUniverse w{physics, CUniverse::TParams{}};
    CGeom* g = w.CreateGeomSphere(0.5f, kIdentity, kIdentity, 0);
    // Drawing the volume rebuilds it and starts a new count.
    qortest::CNullGuiDebugObj debug;
    w.mDrawDebugFlags = 0x8;
    w.DrawDebug(&debug);
    EXPECT_FALSE(w.mBVDirty);
    // The loop below has to start from zero notices to use up exactly the allowed number.
    w.mBVNotices = 0;
    // Each move notifies once; the volume takes each new place in.
    for (unsigned i = 1; i <= CUniverse::kMaxDirtyNotices; ++i) {
        g->SetPQ(At({float(i), 0, 0}));
        ASSERT_FALSE(w.mBVDirty) << i;
    }
    col::GAABB<3u> box;
    w.mBV.CastInto(box);
    // The last centre lies at x = kMaxDirtyNotices and the sphere's radius is 0.5, so a volume
    // that grew along with each move reaches at least their sum.
    EXPECT_GE(box.mMax.x, float(CUniverse::kMaxDirtyNotices) + 0.5f);
    g->SetPQ(At({-100, 0, 0})); // one too many: recomputed on demand instead
    EXPECT_TRUE(w.mBVDirty);
    EXPECT_EQ(w.mBVNotices, 0u);
}

// The tree's shape: each node's depth, split direction and item count,
// depth first.
void Shape(const col::VolTree::Node* n, unsigned depth, std::vector<unsigned>& out)
{
    // A missing child adds nothing to the list. The depth stored with each node still tells the
    // levels apart, so a root with two leaves gives nine numbers, with depths 0, 1, 1.
    if (!n) return;
    out.insert(out.end(), {depth, n->GetSplitDir(), n->mItemCount});
    Shape(n->mChild0, depth + 1, out);
    Shape(n->mChild1, depth + 1, out);
}

// The cast is unchecked, so this may be called only for a world made with broad phase type 3.
std::vector<unsigned> TreeShape(const CUniverse& w)
{
    std::vector<unsigned> out;
    Shape(static_cast<const bp::CVolTreeBP*>(w.mBP)->GetTree().GetRoot(), 0, out);
    return out;
}

// Accepts each pair offered, so the test sees what the broad phase finds before any collision
// filtering.
bool AcceptAll(void*, void*, void*, void*) { return true; }

TEST(World, OptimizeRefitsTheBroadPhaseAndKeepsPairsAndRays)
{
    CPhysics physics;
    ASSERT_TRUE(physics.Init(reinterpret_cast<res::CResManager*>(0x10)));
    // A sheet of overlapping spheres (every sixth static) and a system over
    // part of it, at the given places; wide enough for the tree to split.
    auto populate = [](CUniverse& w, const std::vector<V3>& at, std::vector<CGeom*>& geoms) {
        // Radius 3 at a spacing of 5 makes neighbours in a row or column overlap. Every sixth
        // sphere, k = 5, 11, 17 and so on, is static, 16 of the 96.
        for (std::size_t k = 0; k < at.size(); ++k)
            geoms.push_back(w.CreateGeomSphere(3.0f, At(at[k]), kIdentity, k % 6 == 5 ? CGeom::eStatic : 0));
        auto* system = vyn::mem::New<TRecordingSystem>(eEntityCRS, 0);
        // Covers x from 5 to 35 and y from 5 to 20, a part of the sheet that spans 0 to 75 by 0 to
        // 25.
        system->mCentre = {20, 12.5f, 0};
        system->mHalf = {15, 7.5f, 5};
        w.AdoptSystem(system);
        return system;
    };
    std::vector<V3> start, end;
    for (int k = 0; k < 96; ++k) {
        start.push_back({5.0f * float(k % 16), 5.0f * float(k / 16), 0});
        // The moving spheres turn the sheet on its side: the tree's first
        // splits no longer fit.
        const V3 onSide{5.0f * float(k / 16), 2.5f * float(k % 16) - 5.0f, 5.0f * float(k % 16)};
        // Static spheres end where they start. Sphere 18, for one, moves from {10, 5, 0} to {5, 0,
        // 10}.
        end.push_back(k % 6 == 5 ? start.back() : onSide);
    }
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        phyUniverse::TParams params;
        params.mBroadPhase = type;
        params.mHashExtent = {100, 100, 100};
        params.mHashSize = {5, 5, 5};
        phyUniverse handle = physics.CreateUniverse(params);
        ASSERT_TRUE(handle.IsOk());
        CUniverse& w = *handle.Get();
        std::vector<CGeom*> geoms;
        TRecordingSystem* system = populate(w, start, geoms);
        w.UpdateStep(0.02f);
        // The move is spread over ten steps with an update after each, so the broad phase follows
        // it bit by bit and is not built anew for the final places.
        for (int step = 1; step <= 10; ++step) {
            for (std::size_t k = 0; k < geoms.size(); ++k)
                geoms[k]->SetPQ(At(start[k] + (end[k] - start[k]) * (0.1f * float(step))));
            w.UpdateStep(0.02f);
        }

        using TPairs = std::set<std::pair<void*, void*>>;
        // Collects into a table of its own, leaving the world's pair records alone, so calling it
        // does not disturb the notices checked at the end.
        auto pairs = [&w] {
            bp::TPairTable table(0);
            (void)w.mBP->TestAll(&table, &AcceptAll, bp::eTestDynamicDynamic | bp::eTestStaticDynamic);
            TPairs out;
            table.ForEach([&](bp::TPair& p) {
                // The order within a pair may differ from one run to the next, so the two pointers
                // are sorted and {a, b} equals {b, a}.
                out.insert({std::min(p.mProxyA->mObject, p.mProxyB->mObject),
                            std::max(p.mProxyA->mObject, p.mProxyB->mObject)});
            });
            return out;
        };
        auto rays = [&w] {
            std::vector<std::set<void*>> out;
            bp::IRayCastIterator* it = w.mBP->GetRCI();
            // A broad phase may offer no ray iterator. The list is then empty before and after
            // Optimize, and the hit count check below allows for it.
            if (!it) return out;
            for (int r = 0; r < 8; ++r) {
                // Eight rays enter from x = -10 at rising y and z. Ray 4 starts at {-10, 12.5, 20}
                // and runs along {1, 0, -0.1}.
                it->mOrigin = {-10.0f, 3.75f * float(r) - 2.5f, 5.0f * float(r)};
                it->mDir = {1.0f, 0.05f * float(r - 4), -0.1f};
                it->mLength = 100.0f;
                it->mStart = 0;
                it->mFlags = 3;
                it->mFilter = nullptr;
                // A set, because a refitted tree may report the same hits in another order.
                std::set<void*> hit;
                it->_Begin();
                while (bp::TProxy* p = it->_Next()) hit.insert(p->mObject);
                out.push_back(hit);
            }
            return out;
        };
        const TPairs pairsBefore = pairs();
        const auto raysBefore = rays();
        // Guards against a comparison that passes because there was next to nothing to compare.
        EXPECT_GT(pairsBefore.size(), 20u);
        std::size_t hits = 0;
        for (const auto& h : raysBefore) hits += h.size();
        EXPECT_TRUE(w.mBP->GetRCI() == nullptr || hits > 8) << hits;

        // The tree a world builds for these places from the start.
        std::vector<unsigned> freshShape;
        if (type == 3) {
            phyUniverse fresh = physics.CreateUniverse(params);
            std::vector<CGeom*> unused;
            (void)populate(*fresh.Get(), end, unused);
            fresh.Get()->UpdateStep(0.02f);
            freshShape = TreeShape(*fresh.Get());
            // If the moved tree already had the fresh shape, finding them equal after Optimize
            // would prove nothing.
            EXPECT_NE(TreeShape(w), freshShape) << "the moves should leave the first tree";
            EXPECT_TRUE(fresh.Destroy());
        }

        // Taken before Optimize, so a pair dropped or announced again by the refit shows up as a
        // changed count after the next step.
        const int newBefore = system->mNew, vanishedBefore = system->mVanished;
        handle.Optimize(0.5f, 0);
        EXPECT_EQ(pairs(), pairsBefore);
        EXPECT_EQ(rays(), raysBefore);
        if (type == 3) {
            const auto& tree = static_cast<bp::CVolTreeBP*>(w.mBP)->GetTree();
            EXPECT_TRUE(tree.Validate());
            EXPECT_EQ(tree.GetItemCount(), 97u); // the spheres and the system
            EXPECT_EQ(TreeShape(w), freshShape);
        }
        // The world's own pairs carry on: nothing new, nothing vanished.
        w.UpdateStep(0.02f);
        EXPECT_EQ(system->mNew, newBefore);
        EXPECT_EQ(system->mVanished, vanishedBefore);
        // Unchanged counts mean something only if the system still holds pairs.
        EXPECT_FALSE(system->mLive.empty());
        EXPECT_TRUE(handle.Destroy());
    }
    EXPECT_TRUE(physics.Shutdown());
}

} // namespace world_test
} // namespace
