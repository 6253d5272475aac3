// Loading the physics group of a scene object, binding its entities to
// frames by name, and the per-update copies of poses both ways.
#include "gfx/api/CPhysicsBindings.h"

#include <algorithm>
#include <cmath>

#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/TransformMath.h"
#include "gfx/api/gfxScnFrame.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

namespace {

using TPose = GPosQuat<float>;

// A frame's global pose without its scale.
TPose GlobalPose(const CHierarchyNode& node)
{
    // Comes before both reads, so position and rotation are taken from the same settled state of
    // the node.
    node.ClearGlobalDirty();
    return {node.GetGlobal().mPos, node.GetGlobalRot()};
}

void SetGlobalPose(CHierarchyNode& node, const TPose& pose) { node.SetGlobal(pose.p, pose.q); }

// Carries one pose between a frame and a geom. G2P writes the frame's global pose into the physics
// object and P2G writes the object's pose back to the frame. Both do nothing once the handle is no
// longer valid.
class TBindGeom2Frame final : public CPhysicsBindings::IBinding {
public:
    TBindGeom2Frame(CScnFrame* frame, phyGeom geom) : IBinding(frame), mGeom(std::move(geom)) {}
    void UpdateG2P() override
    {
        if (mGeom.IsOk()) mGeom.SetPQ(GlobalPose(*mFrame->GetNode()));
    }
    void UpdateP2G() override
    {
        if (mGeom.IsOk()) SetGlobalPose(*mFrame->GetNode(), mGeom.GetPQ());
    }
    phyEntity GetEntity() const override { return phyEntity(phy::eEntityGeom, mGeom.GetBlock()); }

    phyGeom mGeom;
};

// Works like the geom binding, but asks the live rigid for its entity and returns an empty one if
// the rigid is gone.
class TBindRigid2Frame final : public CPhysicsBindings::IBinding {
public:
    TBindRigid2Frame(CScnFrame* frame, phyRigid rigid) : IBinding(frame), mRigid(std::move(rigid)) {}
    void UpdateG2P() override
    {
        if (mRigid.IsOk()) mRigid.SetPQ(GlobalPose(*mFrame->GetNode()));
    }
    void UpdateP2G() override
    {
        if (mRigid.IsOk()) SetGlobalPose(*mFrame->GetNode(), mRigid.GetPQ());
    }
    phyEntity GetEntity() const override
    {
        phy::CRigid* r = mRigid.Get();
        return r ? r->GetEntityAPI() : phyEntity();
    }

    phyRigid mRigid;
};

// Binds a particle system to a chain of bone frames. Going to physics, only the root pose is
// passed; coming back, the system fills a pose array that is copied to the bone frames.
class TBindCPS2Frame final : public CPhysicsBindings::IBinding {
public:
    TBindCPS2Frame(CScnFrame* frame, phyCPS cps) : IBinding(frame), mCPS(std::move(cps)) {}

    // The root pose hangs on the parent of the first bone frame.
    TPose Root() const
    {
        const CHierarchyNode* anchor = mBoneFrames.front()->GetNode()->GetParent();
        if (!anchor) return mReference;
        const TPose a = GlobalPose(*anchor);
        // Composes the parent's global pose with the stored local one. With the parent at (1,0,0),
        // turned 90 degrees about z, and a reference position of (0,2,0), the offset turns to
        // (-2,0,0) and the root lies at (-1,0,0). The parent's scale is left out.
        const TQuatf q = QuatMul(a.q, mReference.q);
        const GVec3<float> r = phy::Rotate(a.q, mReference.p);
        return {{a.p.x + r.x, a.p.y + r.y, a.p.z + r.z}, q};
    }
    void UpdateG2P() override
    {
        if (mCPS.IsOk()) mCPS.SetRootPQ(Root());
    }
    void SyncG2P() override
    {
        // Resets the system at the root, where UpdateG2P only moves the root of the running one.
        if (mCPS.IsOk()) mCPS.Reset(Root());
    }
    void UpdateP2G() override
    {
        if (!mCPS.IsOk()) return;
        // Element 0 is filled with the root before the system is asked for the poses. If it then
        // reports failure, the frames keep their last pose.
        mBonePoses[0] = Root();
        if (!mCPS.UpdateGD(mBonePoses.data(), static_cast<int>(mBonePoses.size()))) return;
        // There may be more poses than frames: with 3 frames and 10 poses, only the first 3 are
        // copied.
        const std::size_t n = std::min(mBoneFrames.size(), mBonePoses.size());
        for (std::size_t i = 0; i < n; ++i) SetGlobalPose(*mBoneFrames[i]->GetNode(), mBonePoses[i]);
    }
    phyEntity GetEntity() const override { return phyEntity(phy::eEntityCPS, mCPS.GetBlock()); }

    phyCPS mCPS;
    // The first bone frame's local pose as it was when bound. It has to be a stored copy, since
    // UpdateP2G overwrites that frame.
    TPose mReference{{0, 0, 0}, {0, 0, 0, 1}};
    // Never empty in a finished binding, because BindCPS refuses an empty list; Root relies on
    // this when it takes the front. The references keep the frames alive.
    std::vector<dtl::CRefPtr<CScnFrame>> mBoneFrames;
    // Every pose the system writes: one per bone, or one per particle for
    // a system that drives a pose per particle.
    std::vector<TPose> mBonePoses;
};

// The cast is not checked, so the entity's type must already be known to match T, as it is after
// the switch in BindEntity.
template <class T> phy::GWeakObj<T>* BlockOf(const phyEntity& e)
{
    return static_cast<phy::GWeakObj<T>*>(e.GetBlock());
}

} // namespace

CPhysicsBindings::CPhysicsBindings(CScnFrame* owner) : mOwner(owner) {}

// mBindings owns the bindings, while mG2P and mP2G only point to the same objects and are just
// cleared. Bindings go before the group and the group before the universe, so users go before what
// they use.
CPhysicsBindings::~CPhysicsBindings()
{
    for (IBinding* b : mBindings) vyn::mem::Delete(b);
    mBindings.clear();
    mGroup.Destroy();
    if (mDestroyUniverse) mUniverse.Destroy();
    mP2G.clear();
    mG2P.clear();
}

// Must come before Load, which returns 0 without a valid universe. The flag decides whether the
// destructor also destroys the universe.
void CPhysicsBindings::SetUniverse(const phyUniverse& universe, bool destroyWithBindings)
{
    mUniverse = universe;
    mDestroyUniverse = destroyWithBindings;
}

// Returns the number of entities in the new group. The resource is stored even when the result is
// 0, because Bind reads its list from it; an early return leaves the previous group in place.
int CPhysicsBindings::Load(const res::CResRef& resource, int kinds)
{
    mResource = resource;
    const res::CResLock root(mResource);
    const res::CResLock scene = root(res::CResLock::HStrNS("Scene"));
    if (scene.IsEmpty() || scene.GetCount() == 0 || !mUniverse.IsOk()) return 0;
    const char* name = mOwner ? mOwner->GetName().c_str() : "";
    phyGroup group = mUniverse.CreateGroup(name, mResource, kinds);
    // The group it replaces goes with its entities: nothing else holds them.
    mGroup.Destroy();
    mGroup = group;
    return static_cast<int>(mGroup.GetNumEntities());
}

// Only the keys of the dictionary matter: each names both an entity in the group and a frame below
// the owner. A key that lacks either one is skipped, and the result counts the bindings made.
int CPhysicsBindings::Bind(int flags)
{
    const res::CResLock root(mResource);
    const res::CResLock list = root(res::CResLock::HStrNS("Scene"))(res::CResLock::HStrNS("phy2gfx_bindings"));
    if (list.GetType() != res::eDict || list.GetCount() == 0 || !mOwner) return 0;
    int made = 0;
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const res::CResLock key = list.DictKey(i);
        const phyGroup::TName name = key.AsStrId(phyGroup::TName());
        if (name.IsEmpty()) continue;
        const phyEntity entity = mGroup.FindEntity(name);
        CScnFrame* frame = mOwner->FindChild(name, true);
        if (!entity.IsOk() || !frame) continue;
        made += BindEntity(entity, frame, flags) ? 1 : 0;
    }
    return made;
}

// The entity's kind must have its bit set in flags. A rigid, for example, is refused with false
// when eBindRigids is missing, even if a direction bit is set.
bool CPhysicsBindings::BindEntity(const phyEntity& entity, CScnFrame* frame, int flags)
{
    if (!frame) return false;
    switch (entity.GetType()) {
    case phy::eEntityGeom: return (flags & eBindGeoms) && BindGeom(entity, frame, flags);
    case phy::eEntityRigid: return (flags & eBindRigids) && BindRigid(entity, frame, flags);
    case phy::eEntityCPS: return (flags & eBindCPS) && BindCPS(entity, frame, flags);
    default: return false;
    }
}

// Takes ownership of b. With both direction bits it enters both update lists; with neither it is
// owned but not updated.
void CPhysicsBindings::Add(IBinding* b, int flags)
{
    mBindings.push_back(b);
    if (flags & eBindG2P) mG2P.push_back(b);
    if (flags & eBindP2G) mP2G.push_back(b);
}

bool CPhysicsBindings::BindGeom(const phyEntity& entity, CScnFrame* frame, int flags)
{
    Add(vyn::mem::New<TBindGeom2Frame>(frame, phyGeom(BlockOf<phy::CGeom>(entity))), flags);
    return true;
}

bool CPhysicsBindings::BindRigid(const phyEntity& entity, CScnFrame* frame, int flags)
{
    Add(vyn::mem::New<TBindRigid2Frame>(frame, phyRigid(BlockOf<phy::CRigid>(entity))), flags);
    return true;
}

bool CPhysicsBindings::BindCPS(const phyEntity& entity, CScnFrame* frame, int flags)
{
    phyCPS cps(BlockOf<phy::CConstrainedParticleSystem>(entity));
    if (!cps.IsOk()) return false;
    std::vector<dtl::CRefPtr<CScnFrame>> bones;
    const int numBones = cps.GetNumBones();
    for (int i = 0; i < numBones; ++i)
        if (CScnFrame* f = frame->FindChild(cps.GetBoneName(i), true)) bones.emplace_back(f);
    if (bones.empty()) return false;
    auto* b = vyn::mem::New<TBindCPS2Frame>(frame, std::move(cps));
    b->mBoneFrames = std::move(bones);
    // Sized for the larger of the two counts: 4 bones and 12 poses give 12. The minimum of 1 is
    // there because UpdateP2G always writes element 0.
    const std::size_t poses = static_cast<std::size_t>(std::max({numBones, b->mCPS.GetNumPoses(), 1}));
    b->mBonePoses.assign(poses, TPose{{0, 0, 0}, {0, 0, 0, 1}});
    const CHierarchyNode* first = b->mBoneFrames.front()->GetNode();
    // Taken before any update moves the frame, so Root gives back the bone's starting pose for as
    // long as its parent stays put.
    b->mReference = {first->GetLocalPos(), first->GetLocalRot()};
    Add(b, flags);
    return true;
}

// Does nothing unless mRunning is set, as do UpdateP2G and UpdatePhysics, so a stopped simulation
// leaves the frames to other code.
void CPhysicsBindings::UpdateG2P()
{
    if (!mRunning) return;
    for (IBinding* b : mG2P) b->UpdateG2P();
}

void CPhysicsBindings::UpdateP2G()
{
    if (!mRunning) return;
    for (IBinding* b : mP2G) b->UpdateP2G();
}

void CPhysicsBindings::UpdatePhysics(float seconds)
{
    // The sign of the time is dropped: -0.02 steps the universe forward by 0.02 seconds.
    if (mRunning && mUniverse.IsOk()) mUniverse.UpdateStep(std::fabs(seconds));
}

void CPhysicsBindings::Sync()
{
    // Does not depend on mRunning, so a particle system can be reset to its frames while the
    // simulation is stopped.
    for (IBinding* b : mG2P) b->SyncG2P();
    for (IBinding* b : mG2P) b->SyncP2G();
}

void CPhysicsBindings::DrawDebug() const
{
    if (mUniverse.IsOk()) mUniverse.DrawDebug();
}

} // namespace qor::gfx

namespace qor {

bool gfxPhysics::BindExt(const phyEntity& entity, const gfxScnFrame& frame, int flags) const
{
    // Holds a reference for the length of the call, so the frame cannot go away while it is being
    // bound. The physics handle itself must already refer to bindings.
    const dtl::CRefPtr<gfx::CScnFrame> held(frame.Get());
    return Get()->BindExt(entity, held.get(), flags);
}

} // namespace qor
