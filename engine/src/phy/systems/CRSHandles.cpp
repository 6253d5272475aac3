// The handles of rigid systems and rigid bodies, and the world's factory of
// rigid systems. Calls through an expired handle do nothing.
#include <algorithm>
#include <cmath>

#include "phy/systems/CRS.h"
#include "vyn/mem/memory.h"

namespace qor {

using phy::CConstrainedRigidSystem;
using phy::CRigid;

// Bad parameters are refused before anything is allocated. The new system is handed to the world
// before its handle is returned, and the caller holds just a weak reference.
phyCRS phyUniverse::CreateCRS(const phy::TCRSParams& params) const
{
    if (!IsOk() || !phy::TCRSParams::IsValid(params)) return phyCRS();
    auto* s = vyn::mem::New<CConstrainedRigidSystem>(Get(), params);
    Get()->AdoptSystem(s);
    return phyCRS(s->mWeak);
}

namespace phy {
CConstrainedRigidSystem* CConstrainedRigidSystem::GetImp(const phyCRS& handle) { return handle.Get(); }
} // namespace phy

// The system leaves its world's list before it is deleted, so the world is not left with a pointer
// to freed memory. The raw pointer is fetched first because resetting the block empties this
// handle. Returns false when the handle has already expired.
bool phyCRS::Destroy()
{
    CConstrainedRigidSystem* s = Get();
    if (!s) return false;
    phy::CUniverse* world = s->mWorld;
    if (world) world->RemoveEntity(s);
    mBlock.reset();
    vyn::mem::Delete(s);
    return true;
}

// The velocity count also sets how many propagation passes run before the constraints are sorted.
// The sub-iteration count is an upper limit on what each constraint asks for: a hint of 4 with a
// limit of 2 gives 2 solves per iteration. Zero position iterations skip the whole position pass,
// including its energy guard.
void phyCRS::SetSolverIterations(unsigned vel, unsigned velSub, unsigned pos) const
{
    if (!IsOk()) return;
    Get()->mSettings.mVelIterations = vel;
    Get()->mSettings.mVelSubIterations = velSub;
    Get()->mSettings.mPosIterations = pos;
}

void phyCRS::SetPriority(unsigned priority) const
{
    if (IsOk()) Get()->mPriority = priority;
}

phyRigid phyCRS::GetFirstRigid() const
{
    return IsOk() && !Get()->mRigids.empty() ? phyRigid(Get()->mRigids.front()->mWeak) : phyRigid();
}

// Finds this system in the world's list by a linear search and steps one on, so a walk over n
// systems costs on the order of n squared. The last system, or one no longer in a world, gives an
// empty handle, which ends the walk.
phyCRS phyCRS::Next() const
{
    if (!IsOk() || !Get()->mWorld) return phyCRS();
    const auto& list = Get()->mWorld->mCRSs;
    auto it = std::find(list.begin(), list.end(), static_cast<phy::IWorldSystem*>(Get()));
    if (it == list.end() || ++it == list.end()) return phyCRS();
    return phyCRS(static_cast<CConstrainedRigidSystem*>(*it)->mWeak);
}

void phyCRS::SetDrawDebugFlags(std::uint32_t flags) const
{
    if (IsOk()) Get()->mDrawDebugFlags = flags;
}

void phyCRS::SetContactResponseDelegate(const phy::TContactResponseDelegate& d) const
{
    if (IsOk()) Get()->mDelegate = d;
}

// Made copies the value into a geom when it creates a body, so bodies it made earlier keep the
// material they have.
void phyCRS::SetDefaultMaterial(int material) const
{
    if (IsOk()) Get()->mDefaultMaterial = material;
}

// Both values are checked before either is stored, so a bad one leaves the old pair intact. Zero
// is accepted; negative, infinite and NaN values are not.
void phyCRS::SetFreezingParams(float energy, float time) const
{
    if (!IsOk() || !std::isfinite(energy) || !std::isfinite(time) || energy < 0.0f || time < 0.0f) return;
    Get()->mFreezeThreshold = energy;
    Get()->mTimeToFreeze = time;
}

// The step passes both coefficients to every body's IntegrateVel, so a change acts from the next
// step on.
void phyCRS::SetAirDragCoeff(float linear, float angular) const
{
    if (!IsOk()) return;
    Get()->mLinearDrag = linear;
    Get()->mAngularDrag = angular;
}

void phyCRS::SetGravity(const GVec3<float>& g) const
{
    if (IsOk()) Get()->SetGravity(g);
}

void phyCRS::SetFixedDT(float dt) const
{
    if (IsOk()) Get()->SetFixedDT(dt);
}

void phyCRS::SetEnabled(bool enabled) const
{
    if (IsOk()) Get()->SetEnabled(enabled);
}

void phyCRS::SetUserData(void* data) const
{
    if (IsOk()) Get()->mUserData = data;
}

unsigned phyCRS::GetNumRigids() const { return IsOk() ? static_cast<unsigned>(Get()->mRigids.size()) : 0u; }

float phyCRS::ComputeFrozenFraction() const { return IsOk() ? Get()->ComputeFrozenFraction() : 0.0f; }

float phyCRS::ComputeMechanicalEnergy() const { return IsOk() ? Get()->ComputeMechanicalEnergy() : 0.0f; }

// An expired handle leaves the three outputs untouched, so the caller should set them beforehand.
void phyCRS::GetContactStats(unsigned& pairs, unsigned& contacts, unsigned& points) const
{
    if (!IsOk()) return;
    pairs = static_cast<unsigned>(Get()->Pairs().size());
    contacts = static_cast<unsigned>(Get()->mContacts.size());
    points = Get()->ComputeNumCPR();
}

// Runs one fixed step at once and leaves the remainder kept by UpdateStep as it was. A disabled
// system does not move.
void phyCRS::SingleStep() const
{
    if (IsOk()) Get()->SingleStep();
}

// Time that does not fill a fixed step is carried in the system's remainder to the next call, so a
// short dt may run no step at all. A disabled system drops the dt without adding it to the
// remainder.
void phyCRS::UpdateStep(float dt) const
{
    if (IsOk()) Get()->UpdateStep(dt);
}

void phyCRS::Clear() const
{
    if (IsOk()) Get()->ClearRigids();
}

namespace {
// The shared end of the box, sphere and capsule creators. The material is set before the system
// builds the body from the geom, so the body is created with it in place.
phyRigid Made(CConstrainedRigidSystem* s, phy::CGeom* g, const GPosQuat<float>& pose)
{
    g->mMaterial = s->mDefaultMaterial;
    return phyRigid(s->CreateRigidFromGeom(g, pose)->mWeak);
}

// The isfinite test is needed for infinity, which would pass the comparison; NaN fails either way.
bool Positive(float x) { return std::isfinite(x) && x > 0.0f; }
} // namespace

// Sizes are checked before the geom is allocated, so a refused call returns an empty handle and
// leaves nothing to free. The sphere and capsule creators keep the same order.
phyRigid phyCRS::CreateRigidBox(const GVec3<float>& h, const GPosQuat<float>& pose, const GPosQuat<float>& s2p) const
{
    if (!IsOk() || !Positive(h.x) || !Positive(h.y) || !Positive(h.z)) return phyRigid();
    return Made(Get(), vyn::mem::New<phy::CGeomBox>(s2p, h), pose);
}

phyRigid phyCRS::CreateRigidSphere(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& s2p) const
{
    if (!IsOk() || !Positive(radius)) return phyRigid();
    return Made(Get(), vyn::mem::New<phy::CGeomSphere>(s2p, radius), pose);
}

phyRigid phyCRS::CreateRigidCapsule(float radius, float height, const GPosQuat<float>& pose,
                                    const GPosQuat<float>& s2p) const
{
    if (!IsOk() || !Positive(radius) || !Positive(height)) return phyRigid();
    return Made(Get(), vyn::mem::New<phy::CGeomCapsule>(s2p, radius, height), pose);
}

// Turns an existing hosted geom into a body at its current pose. The checks come before the
// removal, so a refused call leaves the geom with its host. The geom must leave that host before
// the system takes it, or two owners would list it. Unlike Made, this does not assign the default
// material.
phyRigid phyCRS::CreateRigidGeom(const phyGeom& geom) const
{
    phy::CGeom* g = geom.Get();
    if (!IsOk() || !g || !g->GetHost()) return phyRigid();
    g->GetHost()->RemoveEntity(g);
    // The world keeps no other record of the geom once it is out.
    const GPosQuat<float> pose = g->mPQ;
    return phyRigid(Get()->CreateRigidFromGeom(g, pose)->mWeak);
}

// The owner removes the body, since it holds it in its own list. The pointer is taken before the
// block is reset, because the handle is empty afterwards.
bool phyRigid::Destroy()
{
    CRigid* r = Get();
    if (!r) return false;
    mBlock.reset();
    phy::CConstrainedRigidSystem::OwnerOf(r)->RemoveRigid(r);
    return true;
}

// Reports the pivot's pose, not mPos and mQuat, which are kept at the centre of mass. An expired
// handle gives the origin with the identity rotation.
GPosQuat<float> phyRigid::GetPQ() const
{
    if (!IsOk()) return {{0, 0, 0}, {0, 0, 0, 1}};
    const phy::TPosQuatPhy pivot = Get()->GetPivotPose();
    return {pivot.p, pivot.q};
}

// Converts the pivot pose to the centre-of-mass pose the body stores, the reverse of GetPQ.
// Velocities are kept, and a frozen body wakes.
void phyRigid::SetPQ(const GPosQuat<float>& pose) const
{
    if (!IsOk()) return;
    CRigid* r = Get();
    const phy::TPosQuatPhy com = r->CoMPoseForPivot({pose.p, pose.q});
    r->mPos = com.p;
    r->mQuat = com.q;
    r->Unfreeze();
    r->SyncAll();
    // The previous pose is made equal to the new one after the sync, so the jump does not count as
    // motion from the old place.
    r->mGeom->mPrevPQ = r->mGeom->mPQ;
}

void phyRigid::SetCenterOfMassRelativeToPivot(const GPosQuat<float>& com) const
{
    if (!IsOk()) return;
    CRigid* r = Get();
    r->ChangeCoM({com.p, com.q});
    r->Unfreeze();
    r->SyncAll();
}

GVec3<float> phyRigid::GetVel() const { return IsOk() ? Get()->mVel : GVec3<float>{0, 0, 0}; }

// Ignored for a kinematic body. Any other body wakes, even when the velocity set is zero.
void phyRigid::SetVel(const GVec3<float>& v) const
{
    if (!IsOk() || Get()->IsKinematic()) return;
    Get()->mVel = v;
    Get()->Unfreeze();
}

GVec3<float> phyRigid::GetVelRot() const { return IsOk() ? Get()->mVelRot : GVec3<float>{0, 0, 0}; }

void phyRigid::SetVelRot(const GVec3<float>& w) const
{
    if (!IsOk() || Get()->IsKinematic()) return;
    Get()->mVelRot = w;
    Get()->Unfreeze();
}

float phyRigid::GetMass() const { return IsOk() ? Get()->mMass : 0.0f; }

bool phyRigid::SetMass(float mass) const { return IsOk() && Get()->SetMass(mass, true); }

bool phyRigid::IsFrozen() const { return IsOk() && Get()->mFrozen; }

void phyRigid::Unfreeze() const
{
    if (IsOk()) Get()->Unfreeze();
}

void phyRigid::SetKinematic(bool kinematic) const
{
    if (IsOk()) Get()->SetKinematic(kinematic);
}

bool phyRigid::IsKinematic() const { return IsOk() && Get()->IsKinematic(); }

// Changes this one bit and leaves the body's other flags as they are.
void phyRigid::SetContinuous(bool on) const
{
    if (!IsOk()) return;
    CRigid* r = Get();
    r->mFlags = on ? (r->mFlags | CRigid::eContinuous) : (r->mFlags & ~CRigid::eContinuous);
}

// The body is woken before the impulse is applied, and the impulse is then passed on to the
// velocity at once instead of waiting for a step.
void phyRigid::AddImpulse(const GVec3<float>& impulse, const GVec3<float>& point) const
{
    if (!IsOk()) return;
    Get()->Unfreeze();
    Get()->ApplyImpulseAt(impulse, point);
    Get()->AccumulateImpulsesOnVel();
}

phyGeom phyRigid::GetGeom() const { return IsOk() && Get()->mGeom ? phyGeom(Get()->mGeom->mWeak) : phyGeom(); }

void phyRigid::SetUserData(void* data) const
{
    if (IsOk()) Get()->mUserData = data;
}

void* phyRigid::GetUserData() const { return IsOk() ? Get()->mUserData : nullptr; }

} // namespace qor
