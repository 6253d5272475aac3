/*
 * Implements the public handles for particle systems: creation, enumeration, destruction,
 * stepping, posing, tuning, collision and debug drawing. A handle holds a weak block, not the
 * system, so each call looks the system up again; where that fails, the call does nothing or
 * returns zero, false or an empty handle. Fixed-point overloads convert to float and forward to
 * the float versions. A walk starts at GetFirstCPS and goes on through Next, enabled systems
 * before disabled ones.
 */
#include "phy/systems/CPSHandle.h"

#include <algorithm>
#include <vector>

#include "res/CResRef.h"
#include "vyn/GuiDebug.h"
#include "vyn/mem/memory.h"

namespace qor {

namespace {

using TFix = phyCPS::TFix;

GPosQuat<float> ToFloat(const GPosQuat<TFix>& p)
{
    return {{p.p.x.ToFloat(), p.p.y.ToFloat(), p.p.z.ToFloat()},
            {p.q.x.ToFloat(), p.q.y.ToFloat(), p.q.z.ToFloat(), p.q.w.ToFloat()}};
}

GPosQuat<TFix> ToFix(const GPosQuat<float>& p)
{
    return {{TFix::FromFloat(p.p.x), TFix::FromFloat(p.p.y), TFix::FromFloat(p.p.z)},
            {TFix::FromFloat(p.q.x), TFix::FromFloat(p.q.y), TFix::FromFloat(p.q.z), TFix::FromFloat(p.q.w)}};
}

// The cast is unchecked, so s must come from one of the two particle-system lists. Null gives an
// empty handle.
phyCPS Handle(phy::IWorldSystem* s)
{
    return s ? phyCPS(static_cast<phy::CConstrainedParticleSystem*>(s)->mWeak) : phyCPS();
}

} // namespace

// The world handle's particle-system factories.
phyCPS phyUniverse::CreateCPS(const res::CResRef& ref) const
{
    const res::CResLock root(ref);
    return CreateCPS(root(res::CResLock::HStrNS("phyCPS_Descriptor")));
}

// A dead world or a failed Create both end as an empty handle, so callers need only one test.
phyCPS phyUniverse::CreateCPS(const res::CResLock& dict) const
{
    phy::CConstrainedParticleSystem* s = IsOk() ? phy::CConstrainedParticleSystem::Create(Get(), dict) : nullptr;
    return s ? phyCPS(s->mWeak) : phyCPS();
}

phyCPS phyUniverse::GetFirstCPS() const
{
    if (!IsOk()) return phyCPS();
    for (auto* list : {&Get()->mCPSs, &Get()->mDisabledCPSs})
        if (!list->empty()) return phyCPS(static_cast<phy::CConstrainedParticleSystem*>(list->front())->mWeak);
    return phyCPS();
}

// The system leaves its world while it is still whole, and is deleted last. The local s is needed
// because this handle lets go of its block before the delete.
bool phyCPS::Destroy()
{
    phy::CConstrainedParticleSystem* s = Get();
    if (!s) return false;
    if (s->mUniverse) s->mUniverse->RemoveEntity(s);
    mBlock.reset();
    vyn::mem::Delete(s);
    return true;
}

// Finds this system by a linear scan over both lists and returns the one behind it. Take the next
// handle before destroying the current one: a dead handle has no successor.
phyCPS phyCPS::Next() const
{
    const phy::CConstrainedParticleSystem* s = Get();
    if (!s || !s->mUniverse) return phyCPS();
    // The flag outlives the inner loop, so the walk crosses from one list to the other: with A, B
    // enabled and C disabled, B leads to C, and C to an empty handle.
    bool after = false;
    for (auto* list : {&s->mUniverse->mCPSs, &s->mUniverse->mDisabledCPSs})
        for (phy::IWorldSystem* x : *list) {
            if (after) return Handle(x);
            after = x == s;
        }
    return phyCPS();
}

float phyCPS::UpdateStep(float dt) const { return IsOk() ? Get()->Advance(dt) : 0.0f; }

// Calls the system's UpdateStep directly, whereas the handle's own UpdateStep goes through Advance
// with a time span.
void phyCPS::SingleStep() const
{
    if (IsOk()) Get()->UpdateStep();
}

void phyCPS::SetRootPQ(const GPosQuat<float>& pose) const
{
    if (IsOk()) Get()->SetRootPQ(pose);
}

void phyCPS::SetRootPQ(const GPosQuat<TFix>& pose) const { SetRootPQ(ToFloat(pose)); }

void phyCPS::Reset(const GPosQuat<float>& pose) const
{
    if (IsOk()) Get()->Reset(pose);
}

void phyCPS::Reset(const GPosQuat<TFix>& pose) const { Reset(ToFloat(pose)); }

bool phyCPS::UpdateGD(GPosQuat<float>* poses, int count) const { return IsOk() && Get()->UpdateGD(poses, count); }

bool phyCPS::UpdateGD(GPosQuat<TFix>* poses, int count) const
{
    // The poses are read here before the system sees them, so null and short arrays must be
    // refused first. A longer array is fine: only its first n entries are read and written.
    if (!IsOk() || !poses || count < GetNumPoses()) return false;
    const int n = GetNumPoses();
    std::vector<GPosQuat<float>> local(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) local[static_cast<std::size_t>(i)] = ToFloat(poses[i]);
    // Results are copied back only on success; after a failure the caller's poses are unchanged.
    if (!Get()->UpdateGD(local.data(), n)) return false;
    for (int i = 0; i < n; ++i) poses[i] = ToFix(local[static_cast<std::size_t>(i)]);
    return true;
}

// A dead handle or an index out of range yields the origin, which a real particle may also occupy.
GVec3<float> phyCPS::GetPos(int i) const
{
    if (!IsOk() || i < 0 || i >= Get()->mNumParticles) return {0, 0, 0};
    return Get()->GetPos_HP(i);
}

void phyCPS::SetPosKP(int i, const GVec3<float>& p) const
{
    if (IsOk() && i >= 0 && i < Get()->mNumParticles) Get()->SetTargetConfiguration(i, p);
}

void phyCPS::SetTotalMass(float m) const
{
    if (IsOk()) Get()->mTotalMass = m;
}

void phyCPS::SetAirDragCoeff(float c) const
{
    if (IsOk()) Get()->SetAirDragCoeff(c);
}

void phyCPS::SetParticleRadius(float r) const
{
    if (IsOk()) Get()->mParticleRadius = r;
}

void phyCPS::SetEnabled(bool e) const
{
    if (IsOk()) Get()->SetEnabled(e);
}

void phyCPS::SetPriority(unsigned p) const
{
    if (IsOk()) Get()->mPriority = p;
}

void phyCPS::SetUserData(void* data) const
{
    if (IsOk()) Get()->mUserData = data;
}

void phyCPS::BeginCollisionTreatment() const
{
    if (IsOk()) Get()->BeginCollisionTreatment();
}

void phyCPS::EndCollisionTreatment() const
{
    if (IsOk()) Get()->EndCollisionTreatment();
}

// Works inside a caller's Begin/End bracket or alone. Inside one, the bounding sphere is used as
// it stands; alone, it is recomputed and the treatment is opened and closed here.
bool phyCPS::CollideWith(const phyGeom& geom) const
{
    phy::CConstrainedParticleSystem* s = Get();
    const phy::CGeom* g = geom.Get();
    if (!s || !g) return false;
    const bool opened = !s->mInCollisionTreatment;
    if (opened) {
        s->RecomputeBV();
        s->mInCollisionTreatment = true;
    }
    GVec3<float> centre{0, 0, 0};
    float radius = 0.0f;
    g->mShape->ComputeBoundingSphere(g->GetTransformS2W(), centre, radius);
    const GVec3<float> d{s->mSphereCenter.x - centre.x, s->mSphereCenter.y - centre.y, s->mSphereCenter.z - centre.z};
    const float reach = s->mSphereRadius + radius;
    // Squared distances avoid a root, and the cheap sphere test spares the exact one. Touching
    // spheres do not count: radii 1 and 0.5 give a reach of 1.5, and centres exactly 1.5 apart
    // compare 2.25 < 2.25, which fails.
    const bool result = d.x * d.x + d.y * d.y + d.z * d.z < reach * reach && s->CollideWith(g);
    if (opened) s->EndCollisionTreatment();
    return result;
}

void phyCPS::DrawDebug() const
{
    if (IsOk()) Get()->DrawDebug(vyn::dbg::GetFirstGuiDebugObj());
}

// The flags stay set after this call and also govern later plain DrawDebug calls.
void phyCPS::DrawDebug(std::uint32_t flags) const
{
    SetDrawDebugFlags(flags);
    DrawDebug();
}

void phyCPS::SetDrawDebugFlags(std::uint32_t flags) const
{
    if (IsOk()) Get()->mDrawDebugFlags = flags;
}

// On a topology mismatch the view stays without a system, so reads give 0 and writes are ignored.
phyCPSView::phyCPSView(const phyCPS& cps, int topology)
{
    if (cps.IsOk() && cps.Get()->mDesc.mTopologyType == topology) mCPS = cps;
}

float phyCPSView::GetIntensity(int set) const
{
    const phy::CConstrainedParticleSystem* s = mCPS.Get();
    if (!s || set < 0 || set >= s->mNumSets) return 0.0f;
    return s->mIntensities[static_cast<std::size_t>(set)];
}

void phyCPSView::SetIntensity(int set, float v) const
{
    phy::CConstrainedParticleSystem* s = mCPS.Get();
    if (s && set >= 0 && set < s->mNumSets) s->mIntensities[static_cast<std::size_t>(set)] = v;
}

} // namespace qor
