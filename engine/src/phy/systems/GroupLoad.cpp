// Loading a group: the scene walk and the geom, rigid and rigid-system
// descriptors. Each descriptor is read and checked whole before anything is
// created, so a bad one leaves nothing behind.
#include <cmath>
#include <utility>
#include <vector>

#include "GroupRead.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/systems/CConstrainedParticleSystem.h"
#include "phy/systems/CRS.h"
#include "phy/systems/Group.h"
#include "phy/world/Physics.h"

namespace qor::phy {

using namespace group;

namespace {

// The five values arrive in the key order that ReadCOP reads, so this index-to-field mapping and
// the key table there must change together.
void ApplyCOP(TCollidableObjectParams& cop, const TCOPValues& v)
{
    cop.mCollisionClass = v.mValues[0];
    cop.mCollisionClassFilter = v.mValues[1];
    cop.mIntersectionClass = v.mValues[2];
    cop.mIntersectionClassFilter = v.mValues[3];
    cop.mIntersectionClassReportType = v.mValues[4];
}

// A mesh node registered with the shape manager: its id when its
// descriptor is valid (and convex when asked), else nothing is kept.
TShapeId RegisterMesh(CShapeManager* shapes, const res::CResLock& meshNode, bool convexOnly)
{
    // Without a shape manager a mesh shape cannot be used, and the callers treat kNoShape as a
    // failed descriptor.
    if (!shapes) return kNoShape;
    const TShapeId id = shapes->RegisterShape(meshNode, false, nullptr);
    const CTriMesh_Descriptor* mesh = shapes->AsTriMesh(id);
    // A kept shape stays registered and its id goes to the caller. With convexOnly set, a valid
    // but non-convex mesh falls through to the cleanup below.
    if (mesh && mesh->mIsValid && (mesh->mIsConvex || !convexOnly)) return id;
    // One use and its release give an unkept shape back.
    if (id != kNoShape && shapes->UseShape(id) != kNoShape) (void)shapes->ReleaseShape(id);
    return kNoShape;
}

// The parsed form of one shape. mKind says which of the other fields were filled; the rest keep
// their defaults. It owns no created object, so a failed read needs no cleanup.
struct TShapeDesc {
    enum EKind { eNone, ePlane, eSphere, eCapsule, eBox, eMesh } mKind = eNone;
    float mRadius = 0, mHeight = 0;
    GVec3<float> mHalfSizes{0, 0, 0}, mPoint{0, 0, 0}, mNormal{0, 0, 1};
    bool mHalfSpace = false;
    // The identity pose by default. The mesh branch of ReadShape never writes it, which is why the
    // mesh cases pass an identity pose of their own.
    GPosQuat<float> mS2P{{0, 0, 0}, {0, 0, 0, 1}};
    res::CResLock mMesh;
};

// The first shape key present decides; false when it is unusable.
bool ReadShape(const res::CResLock& shape, bool allowPlane, TShapeDesc& out)
{
    // A plane is looked for only when the caller allows it. AddGeom does and AddRigid does not, so
    // a rigid whose shape has just a plane key is refused.
    if (allowPlane && Present(shape, "plane")) {
        const res::CResLock n = shape(HStrNS("plane"));
        std::int64_t half = 0;
        out.mKind = TShapeDesc::ePlane;
        // The comma expression stores the flag and then yields true, so a value of 0 for
        // is_halfspace does not make the whole read fail.
        return ReadVec3(n, "point", out.mPoint) && ReadVec3(n, "normal", out.mNormal) &&
               ReadInt(n, "is_halfspace", half) && ((out.mHalfSpace = half != 0), true);
    }
    if (Present(shape, "sphere")) {
        const res::CResLock n = shape(HStrNS("sphere"));
        out.mKind = TShapeDesc::eSphere;
        return ReadSize(n, "radius", out.mRadius) && ReadS2P(n, out.mS2P);
    }
    if (Present(shape, "capsule")) {
        const res::CResLock n = shape(HStrNS("capsule"));
        out.mKind = TShapeDesc::eCapsule;
        return ReadSize(n, "radius", out.mRadius) && ReadSize(n, "height", out.mHeight) && ReadS2P(n, out.mS2P);
    }
    if (Present(shape, "box")) {
        const res::CResLock n = shape(HStrNS("box"));
        out.mKind = TShapeDesc::eBox;
        float h[3];
        // Half sizes obey the same range as ReadSize, 1e-4 to 1e4, on each axis. A flat box with a
        // zero half size is refused.
        if (!ReadVector(n, "half_sizes", 3, h)) return false;
        for (float x : h)
            if (!(x >= 1e-4f && x <= 1e4f)) return false;
        out.mHalfSizes = {h[0], h[1], h[2]};
        return ReadS2P(n, out.mS2P);
    }
    if (Present(shape, "mesh")) {
        out.mKind = TShapeDesc::eMesh;
        // Only the node is remembered here. Registering it waits until the caller has checked the
        // rest of the descriptor, since registration changes the shape manager.
        out.mMesh = shape(HStrNS("mesh"));
        return true;
    }
    return false;
}

// The normal turned by the node's rotation.
GVec3<float> Turn(const numeric::TQuaternion<float>& q, const GVec3<float>& n)
{
    // Expands the rotation matrix of q, which is only a pure rotation for a unit quaternion;
    // ReadPose normalises it beforehand. For q = (0, 0, 0.707, 0.707) the normal (1, 0, 0) becomes
    // (0, 1, 0), a quarter turn about z.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return {(1 - 2 * (y * y + z * z)) * n.x + 2 * (x * y - z * w) * n.y + 2 * (x * z + y * w) * n.z,
            2 * (x * y + z * w) * n.x + (1 - 2 * (x * x + z * z)) * n.y + 2 * (y * z - x * w) * n.z,
            2 * (x * z - y * w) * n.x + 2 * (y * z + x * w) * n.y + (1 - 2 * (x * x + y * y)) * n.z};
}

} // namespace

bool CGroup::Load(const res::CResLock& root, int loadFlags)
{
    // Kept as a member because each Add method tests its own bit before it reads anything.
    mLoadFlags = loadFlags;
    // False is returned only for an unusable root or scene. Once the walk starts, a node that
    // fails to load is skipped and the result is still true.
    if (root.IsEmpty() || root.GetType() != res::eDict) return false;
    const res::CResLock scene = root(HStrNS("Scene"));
    if (!NonEmpty(scene) || scene.GetType() != res::eDict) return false;
    // An explicit stack: deep scene trees need no call depth. A node comes
    // before its children, the last child first.
    std::vector<std::pair<TName, res::CResLock>> stack;
    stack.emplace_back(TName("Scene"), scene);
    while (!stack.empty()) {
        // Copied before the pop, because pop_back destroys the element and the pushes below may
        // move the stack's storage.
        const std::pair<TName, res::CResLock> top = stack.back();
        stack.pop_back();
        if (top.second.GetType() != res::eDict) continue;
        (void)TryToAddEntity(top.first, top.second);
        // Children are walked even when their parent had no physics or its descriptors were
        // refused.
        const res::CResLock childs = top.second(HStrNS("Childs"));
        if (childs.GetType() != res::eDict) continue;
        for (std::uint32_t i = 0; i < childs.GetCount(); ++i) {
            const res::CResLock key = childs.DictKey(i);
            // A child's key becomes its entity name. Keys that are neither ids nor strings give no
            // text, and such a child is skipped with everything below it.
            const char* text =
                key.GetType() == res::eId || key.GetType() == res::eString ? key.AsChar(nullptr) : nullptr;
            if (text) stack.emplace_back(TName(text), childs.DictVal(i));
        }
    }
    return true;
}

// Tries the four descriptor kinds independently, so one node can make several entities under the
// same name and one bad descriptor does not stop the others. True means at least one was made.
bool CGroup::TryToAddEntity(const TName& name, const res::CResLock& node)
{
    const res::CResLock phy = node(HStrNS("phy"));
    if (!NonEmpty(phy) || phy.GetType() != res::eDict) return false;
    int made = 0;
    const res::CResLock geom = phy(HStrNS("phyGeom_Descriptor"));
    if (NonEmpty(geom) && AddGeom(name, geom)) ++made;
    // The system goes before the node's own rigid. AddCRS puts mCRS back when it is done, so that
    // rigid is not directed into the new system by mCRS.
    const res::CResLock crs = phy(HStrNS("phyCRS_Descriptor"));
    if (NonEmpty(crs) && AddCRS(name, crs)) ++made;
    const res::CResLock rigid = phy(HStrNS("phyRigid_Descriptor"));
    if (NonEmpty(rigid) && AddRigid(name, rigid)) ++made;
    const res::CResLock cps = phy(HStrNS("phyCPS_Descriptor"));
    if (NonEmpty(cps) && AddCPS(name, cps)) ++made;
    return made > 0;
}

bool CGroup::AddGeom(const TName& name, const res::CResLock& desc)
{
    if (!(mLoadFlags & eLoadGeoms)) return false;
    GPosQuat<float> pose;
    std::int64_t isStatic = 0, isBoundary = 0, isDisabled = 0;
    TCOPValues cop;
    // All reads come before the first creation, so each early return up to the shape switch has
    // nothing to undo.
    if (!ReadPose(desc, pose) || !ReadInt(desc, "is_static", isStatic) || !ReadInt(desc, "is_boundary", isBoundary) ||
        !ReadInt(desc, "is_disabled", isDisabled) || !ReadCOP(desc, cop))
        return false;
    const res::CResLock shape = desc(HStrNS("shape"));
    TShapeDesc s;
    if (!NonEmpty(shape) || !ReadShape(shape, true, s)) return false;
    // Any nonzero integer counts as set. The flags are passed on for spheres, capsules, boxes and
    // convex meshes.
    const int flags = (isStatic ? CGeom::eStatic : 0) | (isBoundary ? CGeom::eBoundary : 0);
    CGeom* g = nullptr;
    switch (s.mKind) {
    case TShapeDesc::ePlane: {
        const GVec3<float> n = Turn(pose.q, s.mNormal);
        // The rotation keeps the length, so this tests the descriptor's normal: a squared length
        // of 1e-12 means a length of 1e-6. The negated comparison also refuses NaN.
        if (!(n.x * n.x + n.y * n.y + n.z * n.z > 1e-12f)) return false;
        g = mUniverse->CreateGeomPlane(s.mPoint, n, s.mHalfSpace);
        break;
    }
    case TShapeDesc::eSphere: g = mUniverse->CreateGeomSphere(s.mRadius, pose, s.mS2P, flags); break;
    case TShapeDesc::eCapsule: g = mUniverse->CreateGeomCapsule(s.mRadius, s.mHeight, pose, s.mS2P, flags); break;
    case TShapeDesc::eBox: g = mUniverse->CreateGeomBox(s.mHalfSizes, pose, s.mS2P, flags); break;
    case TShapeDesc::eMesh: {
        CShapeManager* shapes = mUniverse->GetPhysics().GetShapes();
        const TShapeId id = RegisterMesh(shapes, s.mMesh, false);
        if (id == kNoShape) return false;
        // The id passed RegisterMesh, so a descriptor exists for it. Convexity picks the geom
        // type: a convex mesh takes the node's pose, while the other kind is created from the
        // shape alone.
        const bool convex = shapes->AsTriMesh(id)->mIsConvex;
        g = convex ? mUniverse->CreateGeomCTM(shapes, id, pose, {{0, 0, 0}, {0, 0, 0, 1}}, flags)
                   : mUniverse->CreateGeomGTM(shapes, id);
        break;
    }
    default: return false;
    }
    if (!g) return false;
    if (isDisabled) g->SetEnabled(false);
    ApplyCOP(g->mCOP, cop);
    Store(name, g);
    return true;
}

bool CGroup::AddCPS(const TName& name, const res::CResLock& desc)
{
    if (!(mLoadFlags & eLoadCPS)) return false;
    // The descriptor is checked as it is loaded: a refused one makes nothing.
    CConstrainedParticleSystem* s = CConstrainedParticleSystem::Create(mUniverse, desc);
    if (!s) return false;
    TCOPValues cop;
    // The system already exists here, so a failed read does not refuse it as it does in the other
    // loaders; it just keeps the values it was created with.
    if (ReadCOP(desc, cop)) ApplyCOP(s->mCOP, cop);
    Store(name, s);
    return true;
}

// Builds one rigid in the system mCRS points to, and is called both for scene nodes and for the
// entries of a system's array. It creates the body first, then sets mass and inertia, and removes
// the body again if either is refused.
bool CGroup::AddRigid(const TName& name, const res::CResLock& desc)
{
    if (!(mLoadFlags & eLoadRigids)) return false;
    GPosQuat<float> pose;
    std::int64_t canFreeze = 0, ccd = 0;
    TCOPValues cop;
    if (!ReadPose(desc, pose) || !ReadInt(desc, "can_freeze", canFreeze) || !ReadInt(desc, "requires_ccd", ccd) ||
        !ReadCOP(desc, cop))
        return false;
    const res::CResLock shape = desc(HStrNS("shape"));
    TShapeDesc s;
    if (!NonEmpty(shape) || !ReadShape(shape, false, s)) return false;
    float mass = 0.0f, density = 0.0f;
    const bool hasMass = Present(desc, "mass");
    // A mass key that is present decides, even when its value is unreadable: the read then fails
    // instead of falling back to density. With neither key usable the rigid is refused.
    if (hasMass ? !ReadFloat(desc, "mass", mass) : !ReadFloat(desc, "density", density)) return false;
    const float value = hasMass ? mass : density;
    // The same range holds for a mass and for a density: above zero and at most 1e9. Writing the
    // first test negated also catches NaN.
    if (!(value > 0.0f) || value > 1e9f) return false;
    const bool hasInertia = Present(desc, "local_inertia");
    float inertia[3] = {1, 1, 1};
    // The three values are the diagonal of the local inertia. A present but malformed vector
    // refuses the rigid before anything is made.
    if (hasInertia && !ReadVector(desc, "local_inertia", 3, inertia)) return false;

    // The group's system for loose rigids: the world's first, else its own.
    if (!mCRS) {
        // An enabled system is preferred, and a disabled one is taken only when no enabled one
        // exists. The choice is stored in mCRS, so later loose rigids of this group skip the
        // search.
        if (!mUniverse->mCRSs.empty() || !mUniverse->mDisabledCRSs.empty()) {
            mCRS = static_cast<CConstrainedRigidSystem*>(!mUniverse->mCRSs.empty() ? mUniverse->mCRSs.front()
                                                                                   : mUniverse->mDisabledCRSs.front());
        } else {
            phyCRS crs = phyUniverse(mUniverse->mWeak).CreateCRS(TCRSParams{});
            if (!crs.IsOk()) return false;
            mCRS = crs.Get();
            mCRS->mDrawDebugFlags = 3;
            (void)AddEntity(TName(kInternalCRSName), mCRS);
        }
    }
    CRigid* r = nullptr;
    const phyCRS handle(mCRS->mWeak);
    // Each case leaves r null on failure, which is tested once after the switch.
    switch (s.mKind) {
    case TShapeDesc::eSphere: r = handle.CreateRigidSphere(s.mRadius, pose, s.mS2P).Get(); break;
    case TShapeDesc::eCapsule: r = handle.CreateRigidCapsule(s.mRadius, s.mHeight, pose, s.mS2P).Get(); break;
    case TShapeDesc::eBox: r = handle.CreateRigidBox(s.mHalfSizes, pose, s.mS2P).Get(); break;
    case TShapeDesc::eMesh: {
        CShapeManager* shapes = mUniverse->GetPhysics().GetShapes();
        // A rigid needs a convex mesh, so a valid but non-convex one is refused here although
        // AddGeom would accept it.
        const TShapeId id = RegisterMesh(shapes, s.mMesh, true);
        if (id == kNoShape) return false;
        r = mCRS->CreateRigidCTM(shapes, id, pose, {{0, 0, 0}, {0, 0, 0, 1}});
        break;
    }
    default: return false;
    }
    if (!r) return false;
    r->mCanFreeze = canFreeze != 0;
    if (ccd) r->mFlags |= CRigid::eContinuous;
    // By density the mass follows the shape's volume (a shape without one
    // weighs the density itself).
    float m = value;
    if (!hasMass && r->mGeom) {
        // A density of 500 with a volume of 0.2 gives a mass of 100. A zero, negative or
        // non-finite volume leaves m at the density value set above.
        const float volume = r->mGeom->mShape->ComputeVolume();
        if (std::isfinite(volume) && volume > 0.0f) m = value * volume;
    }
    // The mass is set before the inertia, and inertia is only touched when the mass was accepted.
    // Without a local_inertia key it is derived from the geom.
    bool ok = r->SetMass(m, false);
    if (ok && hasInertia)
        ok = r->SetLocalInertia(TMat3::Diagonal(inertia[0], inertia[1], inertia[2]));
    else if (ok)
        r->SetInertiaFromGeom();
    if (!ok) {
        // The body already belongs to the system, so it must be taken out again or a refused
        // descriptor would leave a half-configured rigid behind.
        mCRS->RemoveRigid(r);
        return false;
    }
    // Run after mass and inertia are final, since the world inertia depends on both the local
    // values and the rotation.
    r->UpdateWorldInertia();
    ApplyCOP(r->mGeom->mCOP, cop);
    Store(name, r);
    return true;
}

bool CGroup::AddCRS(const TName& name, const res::CResLock& desc)
{
    if (!(mLoadFlags & eLoadCRS)) return false;
    std::int64_t ccd = 0, vel = 0, sub = 0, pos = 0, priority = 0;
    float dt = 0.0f, linearDrag = 0.0f, angularDrag = 0.0f;
    TCOPValues cop;
    // Every key is required; there are no defaults for a missing one.
    if (!ReadInt(desc, "requires_ccd", ccd) || !ReadFloat(desc, "fixed_dt", dt) || !ReadInt(desc, "vel_iter", vel) ||
        !ReadInt(desc, "vel_subiter", sub) || !ReadInt(desc, "pos_iter", pos) ||
        !ReadFloat(desc, "linear_drag", linearDrag) || !ReadFloat(desc, "angular_drag", angularDrag) ||
        !ReadInt(desc, "priority", priority) || !ReadCOP(desc, cop))
        return false;
    // Iteration counts bound the work of every step.
    if (vel < 0 || vel > 256 || sub < 0 || sub > 16 || pos < 0 || pos > 256 || linearDrag < 0.0f ||
        angularDrag < 0.0f || priority < 0 || priority > 0xFFFFFFFFll)
        return false;
    const res::CResLock rigids = desc(HStrNS("array_rigids"));
    // A missing or non-array value counts as zero rigids, so the system is still created, just
    // empty.
    const std::uint32_t n = rigids.GetType() == res::eArray ? rigids.GetCount() : 0u;
    TCRSParams p;
    p.mRigidCapacity = n;
    p.mConstraintCapacity = 10;
    // Ten pairs per rigid, with the rigid count capped at 6000 so a large array cannot ask for
    // more than 60000. For example 200 rigids give 2000 pairs.
    p.mPairCapacity = 10 * std::min<std::uint32_t>(n, 6000u);
    p.mBroadPhase = 1;
    p.mFixedStep = dt;
    p.mContinuous = ccd != 0;
    p.mVelIterations = static_cast<std::uint32_t>(vel);
    p.mVelSubIterations = static_cast<std::uint32_t>(sub);
    p.mPosIterations = static_cast<std::uint32_t>(pos);
    const phyCRS crs = phyUniverse(mUniverse->mWeak).CreateCRS(p);
    if (!crs.IsOk()) return false;
    CConstrainedRigidSystem* s = crs.Get();
    s->mLinearDrag = linearDrag;
    s->mAngularDrag = angularDrag;
    s->mDefaultMaterial = 0;
    s->mPriority = static_cast<std::uint32_t>(priority);
    ApplyCOP(s->mCOP, cop);
    CConstrainedRigidSystem* kept = mCRS;
    // AddRigid places bodies in mCRS, so it is pointed at the new system for the length of the
    // loop. As it is not null, AddRigid does not search for or create another one.
    mCRS = s;
    for (std::uint32_t i = 0; i < n; ++i) {
        const res::CResLock e = rigids.ArrayVal(i);
        // An entry that is malformed, unnamed or refused by AddRigid is passed over; the system
        // and its other rigids stay.
        if (e.GetType() != res::eDict) continue;
        const res::CResLock rd = e(HStrNS("phyRigid_Descriptor"));
        const res::CResLock rn = e(HStrNS("name"));
        if (!NonEmpty(rd) || (rn.GetType() != res::eId && rn.GetType() != res::eString)) continue;
        const char* text = rn.AsChar(nullptr);
        if (text) (void)AddRigid(TName(text), rd);
    }
    // Must run before returning, or later loose rigids of the group would end up in this system.
    mCRS = kept;
    Store(name, s);
    return true;
}

} // namespace qor::phy
