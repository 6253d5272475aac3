#pragma once
// A collidable geometry: one shape at a fixed shape-to-parent pose on a
// parent entity (a world, which may move it kinematically, or a rigid body
// that carries it). It keeps this step's and the previous step's parent
// pose, a move in progress, its collision parameters, its material and a
// cached bounding volume, and answers prediction, velocities and volumes.

#include <cstdint>

#include "numeric/matrix.h"
#include "phy/base/Entity.h"
#include "phy/base/PosQuatPhy.h"
#include "phy/col/SimpleBV.h"
#include "phy/res/ShapeManager.h"
#include "phy/shapes/MeshShapes.h"
#include "phy/shapes/PrimitiveShapes.h"

#include "numeric/fixedpoint.h"

namespace qor {
class CPropTable;
class phyGeom;
class phyGeomSphere;
class phyGeomCapsule;
class phyGeomBox;
class phyGeomPlane;
class phyGeomConvexTriMesh;
class phyGeomGroundTriMesh;
class phyQueryRayCastOnTriMeshResults;
struct phyRayOnTriMeshHitReport;
} // namespace qor

namespace qor::phy {

// The owner a world geom reports its changes to.
class IGeomHost : public IEntity {
public:
    virtual void AddEntity(IEntity* e) = 0;
    virtual void RemoveEntity(IEntity* e) = 0;
    virtual void NotifyEntityDirtyBV(const IEntity* e) = 0;
};

// What a geom on a rigid body reads of it.
class IGeomCarrier : public ICollidableEntity {
public:
    virtual bool IsFrozen() const = 0;
    virtual GVec3<float> GetVel() const = 0;
    virtual GVec3<float> GetVelRot() const = 0;
};

GMat3x4<float> ToMatrix(const TPosQuatPhy& pq);
// Positions blend linearly; quaternions component-wise on the same
// hemisphere, then normalised.
TPosQuatPhy Blend(const TPosQuatPhy& a, const TPosQuatPhy& b, float f);
// The angular velocity turning a into b over time t: zero for the same
// rotation, whichever sign its quaternion has.
GVec3<float> RotationVelocity(const numeric::TQuaternion<float>& a, const numeric::TQuaternion<float>& b, float t);

class CGeom : public ICollidableEntity {
public:
    enum EFlags : int {
        eStatic = 1,
        eBoundary = 2,
        eContinuous = 4 // moves continuously: tested with continuous collision
    };
    static constexpr std::uint32_t kDefaultDrawFlags = 0x261;

    CGeom(IShape* shape, const TPosQuatPhy& s2p);
    ~CGeom() override;
    CGeom(const CGeom&) = delete;
    CGeom& operator=(const CGeom&) = delete;

    int GetEntityType() const override { return eEntityGeom; }
    phyEntity GetEntityAPI() override { return phyEntity(eEntityGeom, mWeak); }
    std::uint32_t GetUID() const override { return mWeak->mUID; }
    bool IsEnabled() const override { return mEnabled; }
    const TCollidableObjectParams* GetCOP() const override { return &mCOP; }
    TCollidableObjectParams* GetCOP() override { return &mCOP; }

    void Init(IEntity* parent, const TPosQuatPhy& pose, int flags);
    void SetEnabled(bool enabled);
    void SetFlags(int flags);
    void SetDirtyBV();
    bool IsFrozen() const;
    // The world that owns this geom directly; null on a rigid body.
    IGeomHost* GetHost() const;

    GMat3x4<float> GetTransformP2W() const { return ToMatrix(mPQ); }
    GMat3x4<float> GetTransformS2W() const;
    GMat3x4<float> TrailTransformS2W(float f) const;
    TPosQuatPhy PredictPQ(float dt) const;
    GVec3<float> PredictPos(float dt) const { return PredictPQ(dt).p; }
    numeric::TQuaternion<float> PredictQuat(float dt) const { return PredictPQ(dt).q; }
    GMat3x4<float> PredictTransformP2W(float dt) const { return ToMatrix(PredictPQ(dt)); }
    GMat3x4<float> PredictTransformS2W(float dt) const;
    GVec3<float> PredictCenterCCD(float dt) const;

    GVec3<float> ComputeVel() const;
    GVec3<float> ComputeVelRot() const;
    void ComputeVelAndVelRot(GVec3<float>& v, GVec3<float>& w) const;
    float ComputeVelUpperBound() const;
    GVec3<float> ComputeVelAtGlobalPoint(const GVec3<float>& p) const;

    void ComputeBV(col::TSimpleBV3& out) const;
    // The cached volume, recomputed first when dirty.
    const col::TSimpleBV3& GetBV();
    col::TSimpleBV3 PredictBV(float t0, float t1);
    bool ProjectSphereSet(unsigned count, const GVec3<float>* centres, unsigned radiusCount, const float* radii,
                          col::TProjectionData* out) const;
    void ChangePivot(const TPosQuatPhy& pose);
    void SyncMoved(float dt);
    // Teleports: no velocity afterwards.
    void SetPQ(const TPosQuatPhy& pose);
    // Moves there over the next `time` of steps.
    void MovePQ(const TPosQuatPhy& pose, float time);

    static CGeom* GetImp(const phyGeom& handle);
    // Draws by mDrawDebugFlags: the shape, frames, trail, velocities,
    // prediction and volume; a null debug object draws nothing.
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug);
    // White static, cyan moving, yellow ground mesh.
    GVec4<float> GetDebugColour() const;

    IShape* mShape;
    TPosQuatPhy mS2P;
    GMat3x4<float> mS2PMatrix;
    void* mUserData = nullptr;
    int mFlags = 0;
    IEntity* mParent = nullptr;
    bool mEnabled = true;
    float mLastDt = 0.0f;
    float mMoveTime = 0.0f;
    TPosQuatPhy mPQ;
    TPosQuatPhy mPrevPQ;
    TPosQuatPhy mTargetPQ;
    GWeakObj<CGeom>* mWeak;
    void* mProxy = nullptr;
    std::uint32_t mProxyId = 0xFFFFFFFFu;
    TCollidableObjectParams mCOP;
    int mMaterial = 0;
    col::TSimpleBV3 mBV;
    bool mDirtyBV = true;
    std::uint32_t mDrawDebugFlags = kDefaultDrawFlags;
};

// Geoms that own their shape.
template <class TShape> class GGeomOwning : public CGeom {
public:
    template <class... Args>
    GGeomOwning(const TPosQuatPhy& s2p, Args&&... args) : CGeom(&mOwnShape, s2p), mOwnShape(args...)
    {}
    TShape mOwnShape;
};
using CGeomSphere = GGeomOwning<TShapeSphere>;
using CGeomCapsule = GGeomOwning<TShapeCapsule>;
using CGeomBox = GGeomOwning<TShapeBox>;
using CGeomPlane = GGeomOwning<TShapePlane>;

// A geom over a shared mesh of the shape manager: made after one use of the
// shape and gives it back when destroyed.
class CGeomManagedShape : public CGeom {
public:
    CGeomManagedShape(IShape* shape, const TPosQuatPhy& s2p, CShapeManager* manager, TShapeId id)
        : CGeom(shape, s2p), mManager(manager), mShapeId(id)
    {}
    ~CGeomManagedShape() override;
    CShapeManager* mManager;
    TShapeId mShapeId;
};

template <class TShape> class GGeomMesh : public CGeomManagedShape {
public:
    GGeomMesh(const TPosQuatPhy& s2p, CShapeManager* manager, TShapeId id, const CTriMesh_Descriptor* mesh)
        : CGeomManagedShape(&mOwnShape, s2p, manager, id), mOwnShape(mesh)
    {}
    TShape mOwnShape;
};
using CGeomConvexTriMesh = GGeomMesh<TShapeConvexTriMesh>;
using CGeomGroundTriMesh = GGeomMesh<TShapeGroundTriMesh>;

} // namespace qor::phy

namespace qor {

// Counted handle on a geom's block.
class phyGeom {
public:
    phyGeom() = default;
    explicit phyGeom(phy::GWeakObj<phy::CGeom>* block) : mBlock(block) {}

    bool IsOk() const { return mBlock && mBlock->mObject; }
    phy::CGeom* Get() const { return mBlock ? mBlock->mObject : nullptr; }
    phy::GWeakObj<phy::CGeom>* GetBlock() const { return mBlock.get(); }
    // A world geom only: removed from its world and freed. True when it was
    // destroyed; every other handle then answers IsOk false.
    bool Destroy();
    GPosQuat<float> GetPQ() const;
    void SetPQ(const GPosQuat<float>& pose) const;
    // Each of the seven components from 17.15 fixed point.
    void SetPQ(const GPosQuat<numeric::TFixedPoint<15u, int>>& pose) const;
    GPosQuat<float> GetS2P() const;
    void MovePQ(const GPosQuat<float>& pose, float time) const;
    void SyncMoved(float dt) const;
    int GetFlags() const;
    bool IsStatic() const { return (GetFlags() & phy::CGeom::eStatic) != 0; }
    bool IsBoundary() const { return (GetFlags() & phy::CGeom::eBoundary) != 0; }
    void SetFlags(int flags) const;
    bool IsEnabled() const { return IsOk() && Get()->IsEnabled(); }
    void SetEnabled(bool enabled) const;
    void SetUserData(void* data) const;
    void* GetUserData() const { return IsOk() ? Get()->mUserData : nullptr; }
    // The entity carrying the geom: its world or its rigid body.
    phyEntity GetOwner() const;
    // The world's next geom (moving, then static, then disabled); empty at
    // the end and for a geom on a rigid body.
    phyGeom Next() const;
    void SetMaterial(int material) const;
    int GetMaterial() const;
    phyCOP GetCOP() const { return phyCOP(IsOk() ? Get()->GetCOP() : nullptr); }
    // A handle sharing the block when the shape has that type, else empty.
    phyGeom As(phy::IShape::EType type) const;
    void SetDrawDebugFlags(std::uint32_t flags) const;
    // Through the first registered debug-draw object; the second form
    // stores the flags first.
    void DrawDebug() const;
    void DrawDebug(std::uint32_t flags) const;
    bool ExportTweaks(CPropTable&) const { return true; }
    bool SyncTweaks(CPropTable&) const { return true; }
    phyGeomSphere AsSphere() const;
    phyGeomCapsule AsCapsule() const;
    phyGeomBox AsBox() const;
    phyGeomPlane AsPlane() const;
    phyGeomConvexTriMesh AsConvexTriMesh() const;
    phyGeomGroundTriMesh AsGroundTriMesh() const;

private:
    dtl::CRefPtr<phy::GWeakObj<phy::CGeom>> mBlock;
};

// Typed handles: made from a block whose geom has the matching shape (the
// As... family checks it). Setters change the shape and tell the world its
// volume moved; every call on an expired handle does nothing.
class phyGeomSphere : public phyGeom {
public:
    phyGeomSphere() = default;
    explicit phyGeomSphere(phy::GWeakObj<phy::CGeom>* block) : phyGeom(block) {}
    float GetRadius() const;
    void SetRadius(float r) const;
};

class phyGeomCapsule : public phyGeom {
public:
    phyGeomCapsule() = default;
    explicit phyGeomCapsule(phy::GWeakObj<phy::CGeom>* block) : phyGeom(block) {}
    float GetRadius() const;
    float GetHeight() const;
    void SetRadius(float r) const;
    void SetHeight(float h) const;
};

class phyGeomBox : public phyGeom {
public:
    phyGeomBox() = default;
    explicit phyGeomBox(phy::GWeakObj<phy::CGeom>* block) : phyGeom(block) {}
    GVec3<float> GetHalfSizes() const;
    void SetHalfSizes(const GVec3<float>& halfSizes) const;
};

class phyGeomPlane : public phyGeom {
public:
    phyGeomPlane() = default;
    explicit phyGeomPlane(phy::GWeakObj<phy::CGeom>* block) : phyGeom(block) {}
    bool IsHalfSpace() const;
    // The plane n.p + d = 0 in the parent's frame: n is the shape frame's z
    // axis, d the shape's offset. Setting turns the shape frame by the
    // shortest arc from z to the (normalised) normal; a zero normal is ignored.
    void SetEquation(const GVec3<float>& normal, float d) const;
    GVec4<float> GetEquation() const;
};

class phyGeomConvexTriMesh : public phyGeom {
public:
    phyGeomConvexTriMesh() = default;
    explicit phyGeomConvexTriMesh(phy::GWeakObj<phy::CGeom>* block) : phyGeom(block) {}
};

// Read access to a ground mesh. Indices out of range answer zeros.
class phyGeomGroundTriMesh : public phyGeom {
public:
    phyGeomGroundTriMesh() = default;
    explicit phyGeomGroundTriMesh(phy::GWeakObj<phy::CGeom>* block) : phyGeom(block) {}
    const phy::CTriMesh_Descriptor* GetDescriptor() const;
    unsigned GetNumFaces() const;
    unsigned GetNumVertices() const;
    void GetFaceVertices(unsigned face, std::uint16_t& a, std::uint16_t& b, std::uint16_t& c) const;
    void GetFaceNeighbours(unsigned face, std::uint16_t& a, std::uint16_t& b, std::uint16_t& c) const;
    GVec3<float> GetFaceNormal(unsigned face) const;
    void GetFacePoints(unsigned face, GVec3<float>& p0, GVec3<float>& p1, GVec3<float>& p2) const;
    GVec3<float> GetVertexPoint(unsigned v) const;
    bool HasVertexColors() const;
    GVec3<float> GetVertexColor(unsigned v) const;
    // The palette entry the face's material index selects; 0 without one.
    int GetFaceMaterial(unsigned face) const;
    // Starts a walk on this mesh; the result of the walk's start (negative
    // when nothing lies below origin, and for an expired handle).
    int QueryRayCastOnTriMesh(const phyQueryRayCastOnTriMeshResults& results, int flags, const GVec3<float>& origin,
                              const GVec3<float>& direction, float length,
                              const phyRayOnTriMeshHitReport* previous) const;
};

} // namespace qor
