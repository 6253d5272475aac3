// The geom handle's pose, owner and iteration calls, and the typed handles'
// shape accessors.
#include <cmath>

#include "phy/col/ColVec.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/world/CGeom.h"
#include "phy/world/CUniverse.h"

namespace qor {

namespace {

// Returns the geom's shape as TShape, or null when the handle has no geom or the shape is of
// another type. The static_cast rests on the tag test alone, so TShape and type have to name the
// same kind of shape.
template <class TShape> TShape* ShapeOf(const phyGeom& h, phy::IShape::EType type)
{
    phy::CGeom* g = h.Get();
    return g && g->mShape->GetType() == type ? static_cast<TShape*>(g->mShape) : nullptr;
}

// The shape changed: refresh what it derives and tell the world.
void Touch(const phyGeom& h)
{
    h.Get()->mShape->SetDirty();
    h.Get()->SetDirtyBV();
}

// The gate for the ground mesh accessors below: a wrong shape type, an absent descriptor and one
// not marked valid all come out as null, which each accessor turns into zeros, false or null.
const phy::CTriMesh_Descriptor* GroundMesh(const phyGeom& h)
{
    const auto* s = ShapeOf<phy::TShapeGroundTriMesh>(h, phy::IShape::eGroundTriMesh);
    return s && s->mDescriptor && s->mDescriptor->mIsValid ? s->mDescriptor : nullptr;
}

} // namespace

// Converts each component to float and hands over to the float overload, so both kinds of pose
// take one path. The quaternion is not renormalised on the way.
void phyGeom::SetPQ(const GPosQuat<numeric::TFixedPoint<15u, int>>& pose) const
{
    SetPQ(GPosQuat<float>{{pose.p.x.ToFloat(), pose.p.y.ToFloat(), pose.p.z.ToFloat()},
                          {pose.q.x.ToFloat(), pose.q.y.ToFloat(), pose.q.z.ToFloat(), pose.q.w.ToFloat()}});
}

// Without a geom this is the identity pose: no offset, and a quaternion whose w, stored last, is
// 1.
GPosQuat<float> phyGeom::GetS2P() const { return IsOk() ? Get()->mS2P : GPosQuat<float>{{0, 0, 0}, {0, 0, 0, 1}}; }

void phyGeom::SetUserData(void* data) const
{
    if (IsOk()) Get()->mUserData = data;
}

// A geom without a parent has no owner and gives an empty handle, unlike ReportEntity, which falls
// back to the geom's own entity.
phyEntity phyGeom::GetOwner() const { return IsOk() && Get()->mParent ? Get()->mParent->GetEntityAPI() : phyEntity(); }

// An empty handle ends the walk. A handle without a geom gives one too, so a loop that destroys
// geoms must take Next() beforehand.
phyGeom phyGeom::Next() const
{
    phy::CGeom* g = Get();
    if (!g || !g->GetHost()) return phyGeom();
    // A geom's host is always a world.
    const auto* world = static_cast<const phy::CUniverse*>(g->GetHost());
    phy::CGeom* next = world->GetNextGeom(g);
    return next ? phyGeom(next->mWeak) : phyGeom();
}

// The typed handles are built on the block of whatever As() returns. Their accessors test the
// shape type again through ShapeOf, so an empty result reads as zeros and ignores writes.
phyGeomSphere phyGeom::AsSphere() const { return phyGeomSphere(As(phy::IShape::eSphere).GetBlock()); }
phyGeomCapsule phyGeom::AsCapsule() const { return phyGeomCapsule(As(phy::IShape::eCapsule).GetBlock()); }
phyGeomBox phyGeom::AsBox() const { return phyGeomBox(As(phy::IShape::eBox).GetBlock()); }
phyGeomPlane phyGeom::AsPlane() const { return phyGeomPlane(As(phy::IShape::ePlane).GetBlock()); }
phyGeomConvexTriMesh phyGeom::AsConvexTriMesh() const
{
    return phyGeomConvexTriMesh(As(phy::IShape::eConvexTriMesh).GetBlock());
}
phyGeomGroundTriMesh phyGeom::AsGroundTriMesh() const
{
    return phyGeomGroundTriMesh(As(phy::IShape::eGroundTriMesh).GetBlock());
}

float phyGeomSphere::GetRadius() const
{
    const auto* s = ShapeOf<phy::TShapeSphere>(*this, phy::IShape::eSphere);
    return s ? s->mRadius : 0.0f;
}
void phyGeomSphere::SetRadius(float r) const
{
    if (auto* s = ShapeOf<phy::TShapeSphere>(*this, phy::IShape::eSphere)) {
        s->mRadius = r;
        // The square is stored beside the radius and must change with it: a radius of 1.5 goes
        // with 2.25.
        s->mRadiusSq = r * r;
        Touch(*this);
    }
}

float phyGeomCapsule::GetRadius() const
{
    const auto* s = ShapeOf<phy::TShapeCapsule>(*this, phy::IShape::eCapsule);
    return s ? s->mRadius : 0.0f;
}
float phyGeomCapsule::GetHeight() const
{
    const auto* s = ShapeOf<phy::TShapeCapsule>(*this, phy::IShape::eCapsule);
    return s ? s->mHeight : 0.0f;
}
void phyGeomCapsule::SetRadius(float r) const
{
    if (auto* s = ShapeOf<phy::TShapeCapsule>(*this, phy::IShape::eCapsule)) {
        s->mRadius = r;
        // As with the sphere, radius and square are written together, before Touch passes the
        // change on.
        s->mRadiusSq = r * r;
        Touch(*this);
    }
}
void phyGeomCapsule::SetHeight(float h) const
{
    if (auto* s = ShapeOf<phy::TShapeCapsule>(*this, phy::IShape::eCapsule)) {
        s->mHeight = h;
        Touch(*this);
    }
}

GVec3<float> phyGeomBox::GetHalfSizes() const
{
    const auto* s = ShapeOf<phy::TShapeBox>(*this, phy::IShape::eBox);
    return s ? s->mHalfSizes : GVec3<float>{0, 0, 0};
}
// Does nothing when the handle holds no box, so a caller who must know has to read the sizes back.
void phyGeomBox::SetHalfSizes(const GVec3<float>& halfSizes) const
{
    if (auto* s = ShapeOf<phy::TShapeBox>(*this, phy::IShape::eBox)) {
        s->mHalfSizes = halfSizes;
        Touch(*this);
    }
}

bool phyGeomPlane::IsHalfSpace() const
{
    const auto* s = ShapeOf<phy::TShapePlane>(*this, phy::IShape::ePlane);
    return s && s->mIsHalfSpace;
}
// A plane's normal is not stored as such: it is the z axis of the shape frame, so setting it means
// turning mS2P. The offset d goes into the shape unscaled, whatever the length of the normal.
void phyGeomPlane::SetEquation(const GVec3<float>& normal, float d) const
{
    using namespace phy::col::vec;
    auto* s = ShapeOf<phy::TShapePlane>(*this, phy::IShape::ePlane);
    const float len = Length(normal);
    // The negated test also catches NaN. A zero, NaN or infinite length leaves the plane as it
    // was, before anything is divided by it.
    if (!s || !(len > 0.0f) || !std::isfinite(len)) return;
    const GVec3<float> n{normal.x / len, normal.y / len, normal.z / len};
    // Shortest arc from z to n; half a turn about x when n is -z.
    numeric::TQuaternion<float> q{0, 0, 0, 1};
    // Close to -z both the axis and w run to zero, and inv below would blow up.
    if (n.z < -1.0f + 1e-6f) {
        q = {1, 0, 0, 0};
    } else {
        const GVec3<float> axis = Cross(GVec3<float>{0, 0, 1}, n);
        // The axis has length sin t and w is 1 + cos t, which stand in the ratio of the half
        // angle's sine and cosine, so normalising gives the quaternion. For n = (1, 0, 0) the axis
        // is (0, 1, 0), w is 1 and q is about (0, 0.707, 0, 0.707).
        const float w = 1.0f + n.z;
        const float inv = 1.0f / std::sqrt(LengthSq(axis) + w * w);
        q = {axis.x * inv, axis.y * inv, axis.z * inv, w * inv};
    }
    phy::CGeom* g = Get();
    g->mS2P.q = q;
    // The matrix is a second copy of mS2P and has to be rebuilt whenever the pose changes.
    g->mS2PMatrix = phy::ToMatrix(g->mS2P);
    s->mOffset = d;
    Touch(*this);
}
// Rebuilds the normal from the pose: q = (0, 0.707, 0, 0.707) gives back (1, 0, 0). Four zeros
// mean that the handle holds no plane.
GVec4<float> phyGeomPlane::GetEquation() const
{
    const auto* s = ShapeOf<phy::TShapePlane>(*this, phy::IShape::ePlane);
    if (!s) return {0, 0, 0, 0};
    const auto& q = Get()->mS2P.q;
    // Column 2 of the rotation: the shape frame's z axis in the parent.
    return {2 * (q.x * q.z + q.w * q.y), 2 * (q.y * q.z - q.w * q.x), 1 - 2 * (q.x * q.x + q.y * q.y), s->mOffset};
}

const phy::CTriMesh_Descriptor* phyGeomGroundTriMesh::GetDescriptor() const { return GroundMesh(*this); }
unsigned phyGeomGroundTriMesh::GetNumFaces() const
{
    const auto* m = GroundMesh(*this);
    return m ? m->mNumFaces : 0u;
}
unsigned phyGeomGroundTriMesh::GetNumVertices() const
{
    const auto* m = GroundMesh(*this);
    return m ? m->mNumVertices : 0u;
}
// All three outputs are written even on failure. Since 0 is also a vertex index, check the face
// against GetNumFaces() rather than the result.
void phyGeomGroundTriMesh::GetFaceVertices(unsigned face, std::uint16_t& a, std::uint16_t& b, std::uint16_t& c) const
{
    const auto* m = GroundMesh(*this);
    const bool ok = m && face < m->mNumFaces;
    a = ok ? m->mFaces[face].mV[0] : 0;
    b = ok ? m->mFaces[face].mV[1] : 0;
    c = ok ? m->mFaces[face].mV[2] : 0;
}
// The same bounds rule as GetFaceVertices, and zeros here do not prove a failure either.
void phyGeomGroundTriMesh::GetFaceNeighbours(unsigned face, std::uint16_t& a, std::uint16_t& b, std::uint16_t& c) const
{
    const auto* m = GroundMesh(*this);
    const bool ok = m && face < m->mNumFaces;
    a = ok ? m->mFaces[face].mNeighbour[0] : 0;
    b = ok ? m->mFaces[face].mNeighbour[1] : 0;
    c = ok ? m->mFaces[face].mNeighbour[2] : 0;
}
GVec3<float> phyGeomGroundTriMesh::GetFaceNormal(unsigned face) const
{
    const auto* m = GroundMesh(*this);
    return m && face < m->mNumFaces ? m->mFaces[face].Normal() : GVec3<float>{0, 0, 0};
}
void phyGeomGroundTriMesh::GetFacePoints(unsigned face, GVec3<float>& p0, GVec3<float>& p1, GVec3<float>& p2) const
{
    const auto* m = GroundMesh(*this);
    const bool ok = m && face < m->mNumFaces;
    p0 = ok ? m->FaceCorner(face, 0) : GVec3<float>{0, 0, 0};
    p1 = ok ? m->FaceCorner(face, 1) : GVec3<float>{0, 0, 0};
    p2 = ok ? m->FaceCorner(face, 2) : GVec3<float>{0, 0, 0};
}
GVec3<float> phyGeomGroundTriMesh::GetVertexPoint(unsigned v) const
{
    const auto* m = GroundMesh(*this);
    return m && v < m->mNumVertices ? m->VertexPos(v) : GVec3<float>{0, 0, 0};
}
bool phyGeomGroundTriMesh::HasVertexColors() const
{
    const auto* m = GroundMesh(*this);
    return m && m->mVertexColors;
}
GVec3<float> phyGeomGroundTriMesh::GetVertexColor(unsigned v) const
{
    const auto* m = GroundMesh(*this);
    if (!m || !m->mVertexColors || v >= m->mNumVertices) return {0, 0, 0};
    // Colours are packed as three floats per vertex: vertex 4 reads floats 12, 13 and 14.
    const float* c = m->mVertexColors + 3u * v;
    return {c[0], c[1], c[2]};
}
// Goes from the face to a local index and from there to the palette. With a palette of {10, 11,
// 12}, a face with local index 2 gives 12, and one with local index 3 gives 0.
int phyGeomGroundTriMesh::GetFaceMaterial(unsigned face) const
{
    const auto* m = GroundMesh(*this);
    if (!m || !m->mFaceLocalMtl || !m->mMaterialPalette || face >= m->mNumFaces) return 0;
    const unsigned local = m->mFaceLocalMtl[face];
    return local < m->GetPaletteCount() ? m->mMaterialPalette[local] : 0;
}

} // namespace qor
