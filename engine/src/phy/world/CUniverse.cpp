/*
 * Owns the geoms and systems of one world and steps them. An entity enters through AddEntity,
 * which files it by type and enabled state, keeps the counts and gives enabled ones a broad-phase
 * proxy; RemoveEntity undoes that, so the two must stay mirror images. UpdateStep and SingleStep
 * bring the pairs up to date with MSBP_Update before stepping the systems, and move the geoms
 * last. The bounds of the static geoms are cached apart from the rest. Geoms and systems still
 * listed when the world ends are deleted with it.
 */
#include "phy/world/CUniverse.h"

#include <algorithm>
#include <cmath>

#include "phy/BP/BroadPhaseFactory.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/world/Physics.h"
#include "vyn/mem/memory.h"

namespace qor::phy {

namespace {
template <class T> bool Unlink(std::vector<T*>& list, const void* e)
{
    // The result tells callers which list held the entity; erase keeps the order of the others,
    // which GetNextGeom walks by.
    const auto it = std::find(list.begin(), list.end(), e);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

bool IsSystemType(int type) { return type == eEntityCRS || type == eEntityCPS; }
} // namespace

// The pair table and the extension pool take 16-bit sizes, so larger capacities are cut to 65535;
// a bare cast would turn 70000 into 4464.
CUniverse::CUniverse(CPhysics& physics, const TParams& p)
    : mWeak(vyn::mem::New<GWeakObj<CUniverse>>()), mCapacity0(p.mCapacity0), mCapacity1(p.mCapacity1),
      mExtPool(static_cast<std::uint16_t>(std::min<std::uint32_t>(p.mCapacity0, 0xFFFFu))), mPhysics(&physics)
{
    mWeak->AddRef();
    mWeak->mObject = this;
    mWeak->mEntity = this;
    const unsigned capacity = p.mCapacity0 + p.mCapacity1;
    mBP =
        bp::MakeBroadPhase(static_cast<unsigned>(p.mBroadPhase), capacity, {p.mHashExtent, p.mHashSize, p.mHashFactor});
    mPairs =
        vyn::mem::New<bp::TPairTable>(static_cast<std::uint16_t>(std::min<std::uint32_t>(p.mPairCapacity, 0xFFFFu)));
    mBV = col::GAABB<3u>{{0, 0, 0}, {0, 0, 0}};
    mStaticBV = mBV;
}

CUniverse::~CUniverse()
{
    // mGroundGeoms is left out, since its geoms also stand in the static or dynamic list and would
    // be deleted twice.
    for (auto* list : {&mDynamicGeoms, &mStaticGeoms, &mDisabledGeoms})
        for (CGeom* g : *list) vyn::mem::Delete(g);
    for (auto* list : {&mCRSs, &mDisabledCRSs, &mCPSs, &mDisabledCPSs})
        for (IWorldSystem* s : *list) vyn::mem::Delete(s);
    vyn::mem::Delete(mBP);
    vyn::mem::Delete(mPairs);
    for (IWorldOwned* g : mGroups) vyn::mem::Delete(g);
    mWeak->Clear();
    mWeak->Release();
}

void CUniverse::AddProxy(IEntity* e, const col::TSimpleBV3& bv, int flags, std::uintptr_t& slot)
{
    // Stores the address of the ICollidableEntity base, the one RemoveEntity passes to
    // InvalidateObject; another base's address could differ. Without a broad phase the slot is 0,
    // which later code takes as no proxy.
    slot = mBP ? mBP->Add(static_cast<void*>(static_cast<ICollidableEntity*>(e)), nullptr, bv, flags) : 0;
}

void CUniverse::AddEntity(IEntity* e)
{
    const int type = e->GetEntityType();
    if (type == eEntityGeom) {
        auto* g = static_cast<CGeom*>(e);
        ++mNumGeoms;
        // A disabled geom is listed and counted but gets no proxy and no share in the bounds,
        // which is why RemoveEntity can return early for it.
        if (!g->mEnabled) {
            mDisabledGeoms.push_back(g);
            ++mNumDisabledGeoms;
            return;
        }
        const bool isStatic = (g->mFlags & CGeom::eStatic) != 0;
        const bool boundary = (g->mFlags & CGeom::eBoundary) != 0;
        if (isStatic) {
            mStaticGeoms.push_back(g);
            mStaticBVDirty = true;
            ++mNumStaticGeoms;
        } else {
            mDynamicGeoms.push_back(g);
            ++mNumDynamicGeoms;
        }
        mBVDirty = true;
        std::uintptr_t proxy = 0;
        // The proxy flags hold 1 for a plain geom or 2 for a boundary, plus 4 for a static one: a
        // ground mesh from CreateGeomGTM gets 2 + 4 = 6.
        AddProxy(g, g->GetBV(), (boundary ? 2 : 1) + (isStatic ? 4 : 0), proxy);
        g->mProxy = reinterpret_cast<void*>(proxy);
        if (g->mShape->GetType() == IShape::eGroundTriMesh) mGroundGeoms.push_back(static_cast<CGeomGroundTriMesh*>(g));
        if (boundary) ++mNumBoundaryGeoms;
        return;
    }
    if (!IsSystemType(type)) return;
    auto* s = static_cast<IWorldSystem*>(e);
    const bool crs = type == eEntityCRS;
    if (!s->IsEnabled()) {
        (crs ? mDisabledCRSs : mDisabledCPSs).push_back(s);
        return;
    }
    (crs ? mCRSs : mCPSs).push_back(s);
    ++(crs ? mNumCRS : mNumCPS);
    mBVDirty = true;
    // SetGravity skips disabled systems, so the current value is handed over on entry.
    s->SetGravity(mGravity);
    col::TSimpleBV3 bv;
    s->ComputeBV(bv);
    s->mDirtyBV = false;
    AddProxy(s, bv, 1, s->mWorldProxy);
}

void CUniverse::RemoveEntity(IEntity* e)
{
    const int type = e->GetEntityType();
    auto* ce = static_cast<ICollidableEntity*>(e);
    if (type == eEntityGeom) {
        auto* g = static_cast<CGeom*>(e);
        --mNumGeoms;
        if (Unlink(mDisabledGeoms, g)) {
            --mNumDisabledGeoms;
            return;
        }
        if (Unlink(mStaticGeoms, g)) {
            mStaticBVDirty = true;
            --mNumStaticGeoms;
        } else if (Unlink(mDynamicGeoms, g)) {
            --mNumDynamicGeoms;
        }
        mBVDirty = true;
        // The pair table hears of the removal before the proxy goes; MSBP_Update later checks the
        // alive marks of a vanished pair before it reads a proxy.
        mPairs->InvalidateObject(ce);
        if (mBP && g->mProxy) mBP->Remove(reinterpret_cast<std::uintptr_t>(g->mProxy));
        g->mProxy = nullptr;
        Unlink(mGroundGeoms, g);
        if (g->mFlags & CGeom::eBoundary) --mNumBoundaryGeoms;
        return;
    }
    if (!IsSystemType(type)) return;
    auto* s = static_cast<IWorldSystem*>(e);
    const bool crs = type == eEntityCRS;
    if (Unlink(crs ? mDisabledCRSs : mDisabledCPSs, s)) return;
    if (!Unlink(crs ? mCRSs : mCPSs, s)) return;
    --(crs ? mNumCRS : mNumCPS);
    mBVDirty = true;
    mPairs->InvalidateObject(ce);
    if (mBP && s->mWorldProxy) mBP->Remove(s->mWorldProxy);
    s->mWorldProxy = 0;
}

void CUniverse::NotifyEntityDirtyBV(const IEntity* e)
{
    // Include can grow mBV but not shrink it, so after kMaxDirtyNotices notices the next one sets
    // mBVDirty instead and starts the count again.
    if (++mBVNotices > kMaxDirtyNotices) {
        mBVDirty = true;
        mBVNotices = 0;
        return;
    }
    if (e->GetEntityType() == eEntityGeom) {
        auto* g = const_cast<CGeom*>(static_cast<const CGeom*>(e));
        if (g->mEnabled) mBV.Include(g->GetBV());
    } else if (IsSystemType(e->GetEntityType()) && e->IsEnabled()) {
        auto* s = const_cast<IWorldSystem*>(static_cast<const IWorldSystem*>(e));
        col::TSimpleBV3 bv;
        s->ComputeBV(bv);
        s->mDirtyBV = false;
        mBV.Include(bv);
    }
}

CGeom* CUniverse::Place(CGeom* g, const TPosQuatPhy& pose, int flags)
{
    // Init comes first, as AddEntity reads the flags and the volume, which depends on the pose.
    g->Init(this, pose, flags);
    AddEntity(g);
    return g;
}

CGeom* CUniverse::CreateGeomSphere(float radius, const TPosQuatPhy& pose, const TPosQuatPhy& s2p, int flags)
{
    return Place(vyn::mem::New<CGeomSphere>(s2p, radius), pose, flags);
}

CGeom* CUniverse::CreateGeomCapsule(float radius, float height, const TPosQuatPhy& pose, const TPosQuatPhy& s2p,
                                    int flags)
{
    return Place(vyn::mem::New<CGeomCapsule>(s2p, radius, height), pose, flags);
}

CGeom* CUniverse::CreateGeomBox(const GVec3<float>& h, const TPosQuatPhy& pose, const TPosQuatPhy& s2p, int flags)
{
    return Place(vyn::mem::New<CGeomBox>(s2p, h), pose, flags);
}

CGeom* CUniverse::CreateGeomPlane(const GVec3<float>& point, const GVec3<float>& normal, bool halfSpace)
{
    const float len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    const GVec3<float> n{normal.x / len, normal.y / len, normal.z / len};
    // The rotation taking +z onto n.
    const GVec3<float> axis{-n.y, n.x, 0.0f};
    const float axisLen2 = axis.x * axis.x + axis.y * axis.y;
    numeric::TQuaternion<float> q{0, 0, 0, 1};
    // For n = (1, 0, 0) the axis is y and theta a quarter turn, so q = (0, 0.7071, 0, 0.7071).
    // Near +z or -z the axis shrinks to nothing and cannot be divided by its length, hence the
    // fixed answers: no turn for up, half a turn for down.
    if (axisLen2 > 1e-6f) {
        const float theta = std::acos(std::fmin(1.0f, std::fmax(-1.0f, n.z)));
        const float s = std::sin(theta / 2) / std::sqrt(axisLen2);
        q = {axis.x * s, axis.y * s, 0.0f, std::cos(theta / 2)};
    } else if (n.z < 0.0f) {
        q = {1, 0, 0, 0}; // straight down: half a turn about x
    }
    auto* g = vyn::mem::New<CGeomPlane>(TPosQuatPhy{{0, 0, 0}, {0, 0, 0, 1}},
                                        -(n.x * point.x + n.y * point.y + n.z * point.z), halfSpace);
    return Place(g, {point, q}, CGeom::eStatic | CGeom::eBoundary);
}

CGeom* CUniverse::CreateGeomCTM(CShapeManager* shapes, TShapeId id, const TPosQuatPhy& pose, const TPosQuatPhy& s2p,
                                int flags)
{
    // UseShape takes the use that the geom will hold; on failure nothing has been built, so
    // returning null needs no undoing.
    if (!shapes || shapes->UseShape(id) == kNoShape) return nullptr;
    return Place(vyn::mem::New<CGeomConvexTriMesh>(s2p, shapes, id, shapes->AsTriMesh(id)), pose, flags);
}

CGeom* CUniverse::CreateGeomGTM(CShapeManager* shapes, TShapeId id)
{
    if (!shapes || shapes->UseShape(id) == kNoShape) return nullptr;
    const TPosQuatPhy identity{{0, 0, 0}, {0, 0, 0, 1}};
    return Place(vyn::mem::New<CGeomGroundTriMesh>(identity, shapes, id, shapes->AsTriMesh(id)), identity,
                 CGeom::eStatic | CGeom::eBoundary);
}

// The world owns the system from here on and deletes it in its destructor if it is still listed.
void CUniverse::AdoptSystem(IWorldSystem* system) { AddEntity(system); }

void CUniverse::SetGravity(const GVec3<float>& g, bool apply)
{
    mGravity = g;
    // Without apply, the value waits for systems that are added later.
    if (!apply) return;
    for (IWorldSystem* s : mCRSs) s->SetGravity(g);
    for (IWorldSystem* s : mCPSs) s->SetGravity(g);
}

void CUniverse::SyncMovedGeom(float dt)
{
    // A geom's notice may not change the lists, so a copy is not needed.
    for (CGeom* g : mDynamicGeoms) g->SyncMoved(dt);
    mExtPool.ForEach([](auto& e) { e.mValue.mStepValue = 0.0f; });
}

void CUniverse::SyncMoved(float dt)
{
    SyncMovedGeom(dt);
    for (IWorldSystem* s : mCRSs) s->SyncMoved(dt);
    for (IWorldSystem* s : mCPSs) s->SyncMoved(dt);
}

void CUniverse::UpdateStep(float dt)
{
    const float d = dt * mScales.z;
    // BeginFrame precedes the broad phase, and the systems step after their pairs are current.
    // Geoms move last, so during the step mPQ is still the start of their move. With dt 0.02 and
    // mScales.z 0.5 all of these calls get 0.01.
    for (IWorldSystem* s : mCRSs) s->BeginFrame(d);
    MSBP_Update();
    for (IWorldSystem* s : mCRSs) s->UpdateStep(d);
    for (IWorldSystem* s : mCPSs) s->UpdateStep(d);
    SyncMovedGeom(d);
}

void CUniverse::SingleStep()
{
    MSBP_Update();
    for (IWorldSystem* s : mCRSs) s->SingleStep();
    for (IWorldSystem* s : mCPSs) s->SingleStep();
    SyncMovedGeom(0.02f);
}

void CUniverse::ComputeBV(col::TSimpleBV3& out)
{
    if (mStaticBVDirty) {
        mStaticBV = col::TSimpleBV3();
        bool first = true;
        for (CGeom* g : mStaticGeoms) {
            col::GAABB<3u> box;
            g->GetBV().CastInto(box);
            if (first)
                mStaticBV = box;
            else
                mStaticBV.Include(box);
            first = false;
        }
        mStaticBVDirty = false;
    }
    out = mStaticBV;
    // The flag makes the first volume replace the starting one instead of joining it, or the
    // bounds would take in a volume that no entity has.
    bool empty = mStaticGeoms.empty();
    auto include = [&](const col::TSimpleBV3& bv) {
        if (empty)
            out = bv;
        else
            out.Include(bv);
        empty = false;
    };
    for (CGeom* g : mDynamicGeoms) include(g->GetBV());
    for (auto* list : {&mCRSs, &mCPSs})
        for (IWorldSystem* s : *list) {
            col::TSimpleBV3 bv;
            s->ComputeBV(bv);
            include(bv);
        }
}

CGeom* CUniverse::GetFirstGeom() const
{
    for (auto* list : {&mDynamicGeoms, &mStaticGeoms, &mDisabledGeoms})
        if (!list->empty()) return list->front();
    return nullptr;
}

// Must walk the lists in the order GetFirstGeom uses. Each call looks for g from the start, so
// take the next geom before removing or refiling g: for a removed one the answer is null.
CGeom* CUniverse::GetNextGeom(const CGeom* g) const
{
    bool after = false;
    for (auto* list : {&mDynamicGeoms, &mStaticGeoms, &mDisabledGeoms})
        for (CGeom* x : *list) {
            if (after) return x;
            after = x == g;
        }
    return nullptr;
}

} // namespace qor::phy

namespace qor {

bool phyUniverse::Destroy()
{
    phy::CUniverse* w = Get();
    if (!w) return false;
    // The world pointer is fetched before this reset, because the handle no longer leads to it
    // afterwards.
    mBlock.reset();
    w->GetPhysics().DestroyWorld(w);
    return true;
}

} // namespace qor
