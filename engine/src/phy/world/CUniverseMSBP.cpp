// The world's broad-phase pipeline: proxies follow their entities, the pair
// table ages, the broad phase reports the filtered overlapping pairs, and
// each pair of a geom with a system (or of two systems) keeps a chain of
// extension records whose owner hears of the pair's birth, life and end.

#include "phy/BP/BroadPhase.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/BP/ProxyEntity.h"
#include "phy/world/CUniverse.h"

namespace qor::phy {

namespace {

bool IsSystem(const IEntity* e) { return e->GetEntityType() == eEntityCRS || e->GetEntityType() == eEntityCPS; }

// Receiver and source of a system pair: the later type receives, unless
// both are rigid systems and the later one ranks below the earlier.
void Roles(ICollidableEntity* lo, ICollidableEntity* hi, IWorldSystem*& receiver, IWorldSystem*& source)
{
    receiver = static_cast<IWorldSystem*>(hi);
    source = static_cast<IWorldSystem*>(lo);
    // Priorities compare as unsigned, so -1 would rank highest; on a tie hi stays the receiver.
    if (lo->GetEntityType() == eEntityCRS && hi->GetEntityType() == eEntityCRS &&
        static_cast<unsigned>(receiver->GetPriority()) < static_cast<unsigned>(source->GetPriority())) {
        receiver = static_cast<IWorldSystem*>(lo);
        source = static_cast<IWorldSystem*>(hi);
    }
}

// Puts the lower type value first, so callers need to test one arrangement of a pair. Their tests
// count on the system types sorting below eEntityGeom, and eEntityCRS below eEntityCPS.
void Order(ICollidableEntity*& a, ICollidableEntity*& b)
{
    if (b->GetEntityType() < a->GetEntityType()) {
        ICollidableEntity* t = a;
        a = b;
        b = t;
    }
}

} // namespace

TGeomExt* CUniverse::NewExt(CGeom* geom, ISystem* owner, std::int32_t stamp)
{
    auto* e = mExtPool.New();
    if (!e) return nullptr;
    // Wipes what an earlier use of the slot left, above all mNext, which must end the chain.
    e->mValue = TGeomExt{};
    e->mValue.mGeom = geom;
    e->mValue.mOwner = owner;
    e->mValue.mStamp = stamp;
    return &e->mValue;
}

// Sends no notices, so an owner that should hear of the end must be told before this call. A null
// chain is fine and does nothing.
void CUniverse::FreeChain(TGeomExt* chain)
{
    while (chain) {
        // The link is read before the entry goes back to the pool.
        TGeomExt* next = chain->mNext;
        // The record is the first member of its pool entry.
        mExtPool.Delete(reinterpret_cast<GDynamicIterablePool<TGeomExt, 5u>::TEntry*>(chain));
        chain = next;
    }
}

void CUniverse::UpdateProxiesBP()
{
    if (!mBP) return;
    // Static geoms are left out, so this pass does not refresh their proxies.
    for (CGeom* g : mDynamicGeoms)
        if (g->mProxy) mBP->Set(reinterpret_cast<std::uintptr_t>(g->mProxy), g->GetBV());
    for (auto* list : {&mCRSs, &mCPSs})
        for (IWorldSystem* s : *list) {
            col::TSimpleBV3 bv;
            s->ComputeBV(bv);
            s->mDirtyBV = false;
            if (s->mWorldProxy) mBP->Set(s->mWorldProxy, bv);
        }
}

// Builds the chain for a pair: one record for a geom against a system, or one per rigid geom of
// the source for two systems, so a source with three gives three, linked in order. If the pool
// runs out midway, the shorter chain stands. Pairs that need no records, such as two geoms, give
// null.
TGeomExt* CUniverse::ProcessPairNew(ICollidableEntity* a, ICollidableEntity* b)
{
    Order(a, b);
    if (IsSystem(a) && b->GetEntityType() == eEntityGeom) {
        auto* owner = static_cast<IWorldSystem*>(a);
        TGeomExt* e = NewExt(static_cast<CGeom*>(b), owner, 0);
        if (e) owner->Notify_NewExt(e);
        return e;
    }
    if (a->GetEntityType() == eEntityCRS && IsSystem(b)) {
        IWorldSystem *receiver, *source;
        Roles(a, b, receiver, source);
        TGeomExt *head = nullptr, *tail = nullptr;
        const std::int32_t stamp = source->GetStructureTimeStamp();
        for (unsigned i = 0; i < source->GetNumRigidGeoms(); ++i) {
            TGeomExt* e = NewExt(source->GetRigidGeom(i), receiver, stamp);
            if (!e) break;
            (tail ? tail->mNext : head) = e;
            tail = e;
            receiver->Notify_NewExt(e);
        }
        return head;
    }
    return nullptr;
}

TGeomExt* CUniverse::ProcessPairPersistent(ICollidableEntity* a, ICollidableEntity* b, TGeomExt* chain)
{
    Order(a, b);
    if (IsSystem(a) && b->GetEntityType() == eEntityGeom) {
        // A static geom's record stays in the chain, but its owner hears of its birth and end and
        // not of the steps between.
        if (!(static_cast<CGeom*>(b)->mFlags & CGeom::eStatic))
            static_cast<IWorldSystem*>(a)->Notify_PersistentExt(chain);
        return chain;
    }
    if (a->GetEntityType() == eEntityCRS && IsSystem(b)) {
        IWorldSystem *receiver, *source;
        Roles(a, b, receiver, source);
        // A changed stamp means the source's geoms may no longer match the records, so the chain
        // is ended and built anew. Looking at the head is enough, as all records of a chain got
        // the same stamp.
        if (source->GetStructureTimeStamp() != chain->mStamp) {
            for (TGeomExt* e = chain; e; e = e->mNext) receiver->Notify_VanishedExt(e);
            FreeChain(chain);
            return ProcessPairNew(a, b);
        }
        for (TGeomExt* e = chain; e; e = e->mNext) receiver->Notify_PersistentExt(e);
        return chain;
    }
    return nullptr;
}

void CUniverse::ProcessPairVanished(ICollidableEntity* a, bool aliveA, ICollidableEntity* b, bool aliveB,
                                    TGeomExt* chain)
{
    // The records of a chain share one owner. It is called only if it is a side still alive; the
    // records go back to the pool in either case.
    ISystem* owner = chain->mOwner;
    const bool ownerA = aliveA && static_cast<IEntity*>(owner) == static_cast<IEntity*>(a);
    const bool ownerB = aliveB && static_cast<IEntity*>(owner) == static_cast<IEntity*>(b);
    if (ownerA || ownerB)
        for (TGeomExt* e = chain; e; e = e->mNext) owner->Notify_VanishedExt(e);
    FreeChain(chain);
}

void CUniverse::MSBP_Update()
{
    if (!mBP) return;
    // Proxies must be fresh before the test, or overlaps would be judged on the last step's
    // volumes.
    UpdateProxiesBP();
    mPairs->AgePairs();
    mBP->Update();
    (void)mBP->TestAll(mPairs, &TCollidableObjectParams::DefaultCollisionPFCB,
                       bp::eTestDynamicDynamic | bp::eTestStaticDynamic | bp::eTestPersistent);
    // Vanished pairs go first, so their records are back in the pool when new pairs draw from it.
    // Clearing mUserData keeps the freed chain from being used again.
    mPairs->ForEach([&](bp::TPair& p) {
        if (p.mState != bp::ePairVanished || !p.mUserData) return;
        // A side that is gone has no proxy left to read.
        ProcessPairVanished(p.mAliveA ? proxies::EntityOf(p.mProxyA) : nullptr, p.mAliveA != 0,
                            p.mAliveB ? proxies::EntityOf(p.mProxyB) : nullptr, p.mAliveB != 0,
                            reinterpret_cast<TGeomExt*>(p.mUserData));
        p.mUserData = 0;
    });
    mPairs->ForEach([&](bp::TPair& p) {
        auto* chain = reinterpret_cast<TGeomExt*>(p.mUserData);
        // A persistent pair without a chain is tried again each step, which lets one that met a
        // full pool get its records later.
        if (p.mState == bp::ePairNew || (p.mState == bp::ePairPersistent && !chain))
            chain = ProcessPairNew(proxies::EntityOf(p.mProxyA), proxies::EntityOf(p.mProxyB));
        else if (p.mState == bp::ePairPersistent)
            chain = ProcessPairPersistent(proxies::EntityOf(p.mProxyA), proxies::EntityOf(p.mProxyB), chain);
        else
            return;
        p.mUserData = reinterpret_cast<std::uintptr_t>(chain);
    });
}

} // namespace qor::phy
