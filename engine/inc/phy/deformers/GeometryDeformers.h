#pragma once
// Geometry deformers: turn a particle system's positions into the poses of
// the bones that a skinned object follows. Each bone sits at a particle and
// is turned, link by link, by the smallest rotation carrying its x axis onto
// the next link, so a chain has no twist beyond the root's. Pose k belongs
// to the bone at particle k.

#include "numeric/vector.h"
#include "phy/base/PosQuatPhy.h"

namespace qor::phy {

class CCPS_Descriptor;

class IGeometryDeformer {
public:
    virtual ~IGeometryDeformer() = default;
    // poses[0] holds the root pose on entry; the poses the topology names
    // are written, no other entry changes.
    virtual void ComputeGD(TPosQuatPhy* poses, const GVec3<float>* positions) const = 0;
    // One past the highest pose index written: the length a caller's array needs.
    virtual int GetNumPoses() const = 0;
};

// A rope: bones 0 to mNumBones - 1 along particles 0 to mNumBones - 1.
class CCurveGD : public IGeometryDeformer {
public:
    explicit CCurveGD(const CCPS_Descriptor* desc) : mDesc(desc) {}
    void ComputeGD(TPosQuatPhy* poses, const GVec3<float>* positions) const override;
    int GetNumPoses() const override;

    const CCPS_Descriptor* mDesc;
};

// A cloth: branches hanging from the root, each starting at the rest frame
// of its first element under the current root pose.
class CRectangularSurfaceGD : public IGeometryDeformer {
public:
    explicit CRectangularSurfaceGD(const CCPS_Descriptor* desc) : mDesc(desc) {}
    void ComputeGD(TPosQuatPhy* poses, const GVec3<float>* positions) const override;
    int GetNumPoses() const override;

    const CCPS_Descriptor* mDesc;
};

namespace gd {

// The walk along a chain: current point, orientation and its x axis.
struct TLinkWalk {
    GVec3<float> mPoint;
    numeric::TQuaternion<float> mQuat;
    GVec3<float> mAxis;
};

// Turns the walk towards `next` and moves it there; the pose of the bone at
// the old point is written to `pose`. A link of zero length keeps the
// orientation and the axis.
void Link(TLinkWalk& walk, const GVec3<float>& next, TPosQuatPhy& pose);
// The x axis of a unit quaternion's rotation.
GVec3<float> XAxis(const numeric::TQuaternion<float>& q);
// The Hamilton product a ⊗ b: b turns first, then a.
numeric::TQuaternion<float> Mul(const numeric::TQuaternion<float>& a, const numeric::TQuaternion<float>& b);

} // namespace gd

} // namespace qor::phy
