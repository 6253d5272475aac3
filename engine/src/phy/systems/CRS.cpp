// The rigid system's life: creation in a world, its bodies and their geoms,
// removal that leaves no contact or handle behind, and its settings.
#include "phy/systems/CRS.h"

#include <algorithm>
#include <cmath>

#include "phy/BP/BroadPhase.h"
#include "phy/BP/BroadPhaseFactory.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/col/ColVec.h"
#include "phy/col/TriMeshDescriptor.h"
#include "vyn/mem/memory.h"

namespace qor::phy {

using namespace col::vec;

// Builds the weak block first, then settings, broad phase, pair table and solver arrays. The layer
// count starts one above the body capacity, and CreateRigid raises it if more bodies come.
CConstrainedRigidSystem::CConstrainedRigidSystem(CUniverse* world, const TCRSParams& p)
    : mWorld(world), mFixedStep(p.mFixedStep), mContinuous(p.mContinuous), mMaxAngSpeedSq(8.907318f / p.mFixedStep),
      mLayerCount(p.mRigidCapacity + 1), mWeak(vyn::mem::New<GWeakObj<CConstrainedRigidSystem>>())
{
    // This reference belongs to the system and is given back in the destructor; handles may keep
    // the block longer.
    mWeak->AddRef();
    mWeak->mObject = this;
    mWeak->mEntity = this;
    mCOP = TCollidableObjectParams::Defaults(mWeak->mUID);
    mGravity = world->mGravity;
    mSettings.mVelIterations = p.mVelIterations;
    mSettings.mVelSubIterations = p.mVelSubIterations;
    mSettings.mPosIterations = p.mPosIterations;
    // Called even though the step is already stored, because it also derives the two bias rates.
    SetFixedDT(p.mFixedStep);
    const unsigned capacity = world->mCapacity0 + p.mRigidCapacity;
    // Parameters were checked: the type is 0 to 3.
    mBP = bp::MakeBroadPhase(p.mBroadPhase, capacity, {p.mHashExtent, p.mHashSize, p.mHashFactor});
    // Clamped before narrowing to 16 bits: 70000 becomes 65535 here, where a bare cast would wrap
    // it to 4464.
    mPairs =
        vyn::mem::New<bp::TPairTable>(static_cast<std::uint16_t>(std::min<std::uint32_t>(p.mPairCapacity, 0xFFFFu)));
    // At least one slot, even for a constraint capacity of zero; the contact array takes the same
    // size.
    mSorted.resize(std::max<std::uint32_t>(p.mConstraintCapacity, 1u), nullptr);
    mSortedContacts.resize(mSorted.size(), nullptr);
    mLayerCounts.resize(mLayerCount, 0u);
}

// ClearRigids still uses the broad phase and the pair table, so both must outlive it. The block is
// cleared before its release, so handles that still hold it find no system.
CConstrainedRigidSystem::~CConstrainedRigidSystem()
{
    ClearRigids();
    vyn::mem::Delete(mBP);
    vyn::mem::Delete(mPairs);
    mWeak->Clear();
    mWeak->Release();
}

void CConstrainedRigidSystem::SetFixedDT(float dt)
{
    // The negated test also turns away NaN. A refused step leaves the old step and rates in place.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    mFixedStep = dt;
    // The rates are per second, so they must follow the step: a correction of 0.2 at a step of
    // 0.02 gives 10.
    mSettings.mVelBiasRate = mSettings.mPosCorrectionRate / dt;
    mJointSettings.mJointVelBiasRate = mJointSettings.mJointCorrectionRate / dt;
}

unsigned CConstrainedRigidSystem::StepsToFreeze() const
{
    // Strictly more rest than the time to freeze.
    const float steps = std::floor(mTimeToFreeze / mFixedStep);
    // A freeze time of 0.5 at a step of 0.125 gives 4 + 1 = 5 steps. The cap comes before the
    // cast, since converting a float too large for unsigned is undefined.
    return steps >= 1e6f ? 1000000u : static_cast<unsigned>(steps) + 1u;
}

// The new body has no geom or proxy yet, and starts in the top layer. With capacity 2 the count is
// 3, so two bodies get layer 2; the third raises the count to 4 and gets layer 3.
CRigid* CConstrainedRigidSystem::CreateRigid()
{
    auto* r = vyn::mem::New<CRigid>(this);
    mRigids.push_back(r);
    const auto n = static_cast<std::uint32_t>(mRigids.size());
    if (mLayerCount < n + 1) mLayerCount = n + 1;
    r->mLayer = mLayerCount - 1;
    ++mStructureStamp;
    return r;
}

CRigid* CConstrainedRigidSystem::CreateRigidFromGeom(CGeom* geom, const TPosQuatPhy& pose)
{
    CRigid* r = CreateRigid();
    geom->Init(r, pose, 0);
    r->SetGeom(geom);
    // A solid's mass follows its volume at unit density; shapes without
    // volume keep the unit mass.
    const float volume = geom->mShape->ComputeVolume();
    if (std::isfinite(volume) && volume > 0.0f) (void)r->SetMass(volume, false);
    r->SetInertiaFromGeom();
    r->SyncAll();
    mDirtyBV = true;
    // Null user data marks a body; world geoms pass their ext instead. PairFilter and
    // DetectCollisions tell the two apart by this. The cast matters too, as the stored pointer is
    // later cast back from ICollidableEntity.
    r->mProxy = mBP->Add(static_cast<ICollidableEntity*>(r), nullptr, geom->GetBV(), bp::eProxyDynamic);
    return r;
}

CRigid* CConstrainedRigidSystem::CreateRigidCTM(CShapeManager* shapes, TShapeId id, const TPosQuatPhy& pose,
                                                const TPosQuatPhy& s2p)
{
    if (!shapes) return nullptr;
    const CTriMesh_Descriptor* mesh = shapes->AsTriMesh(id);
    // A body needs a closed convex hull: a ground mesh has no inside to push out of.
    if (!mesh || !mesh->mIsValid || !mesh->mIsConvex || shapes->UseShape(id) == kNoShape) return nullptr;
    auto* g = vyn::mem::New<CGeomConvexTriMesh>(s2p, shapes, id, mesh);
    g->mMaterial = mDefaultMaterial;
    return CreateRigidFromGeom(g, pose);
}

// Everything that names the body goes before the body itself: joints, contacts, table pairs,
// proxy, list entry. A body not in this system is ignored.
void CConstrainedRigidSystem::RemoveRigid(CRigid* r)
{
    const auto it = std::find(mRigids.begin(), mRigids.end(), r);
    if (it == mRigids.end()) return;
    RemoveJointsOf(r);
    RemoveContacts(r, nullptr);
    mPairs->InvalidateObject(static_cast<ICollidableEntity*>(r));
    if (r->mProxy) mBP->Remove(r->mProxy);
    mRigids.erase(it);
    vyn::mem::Delete(r);
    mStructureChanged = true;
    if (mLayerCount > 1) --mLayerCount;
    // No layer may stay at or above the count.
    for (CRigid* x : mRigids) x->mLayer = std::min(x->mLayer, mLayerCount - 1);
    mDirtyBV = true;
    if (mWorld) mWorld->NotifyEntityDirtyBV(this);
    ++mStructureStamp;
}

// Drops all contacts and pair records at once, without telling the delegate that they end.
void CConstrainedRigidSystem::ClearContacts()
{
    for (CContact* c : mContacts) vyn::mem::Delete(c);
    mContacts.clear();
    for (TPairMP* p : mPairList) vyn::mem::Delete(p);
    mPairList.clear();
    // The user data points at the records just deleted, so it is zeroed before the table is reset.
    mPairs->ForEach([](bp::TPair& p) { p.mUserData = 0; });
    mPairs->Reset();
    mNumSorted = 0;
    mStructureChanged = true;
}

// Joints and contacts refer to bodies and so go first. World geoms and their proxies stay
// registered.
void CConstrainedRigidSystem::ClearRigids()
{
    ClearJoints();
    ClearContacts();
    for (CRigid* r : mRigids) {
        if (r->mProxy) mBP->Remove(r->mProxy);
        vyn::mem::Delete(r);
    }
    mRigids.clear();
    mStructureChanged = true;
    mDirtyBV = true;
    ++mStructureStamp;
}

// Drops the contacts of a body, of a world geom, or of both; a null argument matches nothing. The
// delegate is not consulted, unlike in EndContact.
void CConstrainedRigidSystem::RemoveContacts(const CRigid* r, const CGeom* g)
{
    for (TPairMP* p : mPairList) {
        // The null guards are essential: a pair of two bodies has a null mGeomB, so without them a
        // call with a null g would hit every such pair.
        const bool hit = (r && (p->mA == r || p->mRigidB == r)) || (g && p->mGeomB == g);
        if (!hit) continue;
        if (p->mContact) {
            p->mContact->Disconnect(mLayerCount - 1);
            DeleteContact(p->mContact);
            p->mContact = nullptr;
        }
        // The record stays until its pair leaves the table; it no longer
        // names its bodies.
        p->mA = nullptr;
        p->mRigidB = nullptr;
        p->mGeomB = nullptr;
    }
}

// Contacts are dropped because TestPair orders a pair by which body moves; the next detection
// builds new records for the new kind. MakeDynamic does the same but leaves the velocities alone.
void CConstrainedRigidSystem::MakeKinematic(CRigid* r)
{
    r->mFlags = (r->mFlags & ~CRigid::eDynamic) | CRigid::eKinematic;
    r->mVel = r->mVelRot = {0, 0, 0};
    r->Unfreeze();
    RemoveContacts(r, nullptr);
}

void CConstrainedRigidSystem::MakeDynamic(CRigid* r)
{
    r->mFlags = (r->mFlags & ~CRigid::eKinematic) | CRigid::eDynamic;
    r->Unfreeze();
    RemoveContacts(r, nullptr);
}

void CConstrainedRigidSystem::SetEnabled(bool enabled)
{
    if (enabled == mEnabled) return;
    // The flag changes between removal and re-adding, so the world removes the system under its
    // old state and adds it under the new one.
    if (mWorld) mWorld->RemoveEntity(this);
    mEnabled = enabled;
    if (mWorld) mWorld->AddEntity(this);
}

void CConstrainedRigidSystem::SetGravity(const GVec3<float>& g)
{
    // Compared before the overwrite, so setting the same gravity every frame lets resting bodies
    // sleep. The comparison is exact: the slightest difference wakes them all.
    const bool changed = g.x != mGravity.x || g.y != mGravity.y || g.z != mGravity.z;
    mGravity = g;
    // Bodies at rest under the old gravity may not be at rest under the new.
    if (changed) WakeAll();
}

void CConstrainedRigidSystem::WakeAll()
{
    for (CRigid* r : mRigids) r->Unfreeze();
}

// Encloses the bodies that have a geom. With none, the result is just the margin around the
// origin, from -0.05 to 0.05 on each axis.
void CConstrainedRigidSystem::ComputeBV(col::TSimpleBV3& out) const
{
    col::GAABB<3u> box{{0, 0, 0}, {0, 0, 0}};
    bool first = true;
    for (const CRigid* r : mRigids) {
        if (!r->mGeom) continue;
        col::GAABB<3u> b;
        r->mGeom->mShape->ComputeAABB(r->mGeom->GetTransformS2W(), b);
        // The volume reaches as far as the body may go in a step (or in the
        // coming frame's steps, when it runs several), every way: a world
        // geom a body reaches inside the frame is paired before the steps
        // run, and one it leaves stays known until the exact test has seen
        // the pair part.
        const float reach = col::vec::Length(r->mVel) * std::fmax(mFixedStep, mFrameTime);
        // At speed 3, with a step of 0.02 and a frame time of 0.1, the box grows by 0.3 on every
        // side.
        b.mMin = b.mMin - GVec3<float>{reach, reach, reach};
        b.mMax = b.mMax + GVec3<float>{reach, reach, reach};
        // The first box replaces the zero box; merging with it would always pull the origin into
        // the volume.
        if (first) {
            box = b;
            first = false;
        } else {
            box.mMin = {std::fmin(box.mMin.x, b.mMin.x), std::fmin(box.mMin.y, b.mMin.y),
                        std::fmin(box.mMin.z, b.mMin.z)};
            box.mMax = {std::fmax(box.mMax.x, b.mMax.x), std::fmax(box.mMax.y, b.mMax.y),
                        std::fmax(box.mMax.z, b.mMax.z)};
        }
    }
    const float m = 0.05f;
    box.mMin = box.mMin - GVec3<float>{m, m, m};
    box.mMax = box.mMax + GVec3<float>{m, m, m};
    out = box;
}

// The three arrays run in parallel: one index names a geom, its proxy and its ext. The ext is kept
// by pointer and read at every step, so it must live until Notify_VanishedExt.
void CConstrainedRigidSystem::Notify_NewExt(TGeomExt* ext)
{
    CGeom* g = ext->mGeom;
    mWorldGeoms.push_back(g);
    const bp::TProxyId id = mBP->Add(static_cast<ICollidableEntity*>(g), ext, g->GetBV(), bp::eProxyStatic);
    mWorldProxies.push_back(id);
    mWorldExts.push_back(ext);
}

// Nothing to do: RefreshWorldProxies reads the boxes of known geoms anew.
void CConstrainedRigidSystem::Notify_PersistentExt(TGeomExt*) {}

void CConstrainedRigidSystem::Notify_VanishedExt(TGeomExt* ext)
{
    // The geom may be gone already: compare it, never reach through it.
    const CGeom* g = ext->mGeom;
    for (std::size_t i = 0; i < mWorldGeoms.size(); ++i) {
        if (mWorldGeoms[i] != g) continue;
        RemoveContacts(nullptr, g);
        mPairs->InvalidateObject(static_cast<const ICollidableEntity*>(g));
        // The proxy is looked up by index, so it must be removed before the arrays shrink.
        mBP->Remove(mWorldProxies[i]);
        mWorldGeoms.erase(mWorldGeoms.begin() + static_cast<std::ptrdiff_t>(i));
        mWorldProxies.erase(mWorldProxies.begin() + static_cast<std::ptrdiff_t>(i));
        mWorldExts.erase(mWorldExts.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// Just one of rigidB and geomB is set, as TestPair passes them. The caller stores the contact in
// its pair record.
CContact* CConstrainedRigidSystem::NewContact(CRigid* a, CRigid* rigidB, CGeom* geomB)
{
    auto* c = vyn::mem::New<CContact>(&mSettings, a, rigidB, geomB);
    mContacts.push_back(c);
    mStructureChanged = true;
    return c;
}

// The contact must be in the list, as erasing at end() is undefined. Callers disconnect it first
// and then null the record's pointer.
void CConstrainedRigidSystem::DeleteContact(CContact* c)
{
    mContacts.erase(std::find(mContacts.begin(), mContacts.end(), c));
    vyn::mem::Delete(c);
    mStructureChanged = true;
}

float CConstrainedRigidSystem::ComputeFrozenFraction() const
{
    // Avoids dividing zero by zero. Otherwise 3 frozen bodies of 4 give 0.75.
    if (mRigids.empty()) return 0.0f;
    unsigned frozen = 0;
    for (const CRigid* r : mRigids) frozen += r->mFrozen ? 1u : 0u;
    return static_cast<float>(frozen) / static_cast<float>(mRigids.size());
}

// Sums over every body, frozen and kinematic ones included, under the system's own gravity.
float CConstrainedRigidSystem::ComputeMechanicalEnergy() const
{
    float e = 0.0f;
    for (const CRigid* r : mRigids) e += r->ComputePotentialEnergy(mGravity) + r->ComputeKineticEnergy();
    return e;
}

// Counts points, not contacts: one contact with 4 points and one with 1 give 5.
unsigned CConstrainedRigidSystem::ComputeNumCPR() const
{
    unsigned n = 0;
    for (const CContact* c : mContacts) n += c->GetNumPoints();
    return n;
}

} // namespace qor::phy
