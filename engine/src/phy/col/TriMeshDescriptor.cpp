/*
 * Answers geometric questions about a triangle mesh and feeds its faces to the triangle tree.
 * CTriMesh_TreeWraper holds a pointer to a descriptor, and the tree build reads the face count and
 * corners through it. The descriptor's convex queries rest on one rule: normals point outwards, so
 * a point is within the mesh when no face plane has it in front.
 */
#include "phy/col/TriMeshDescriptor.h"

#include <cstdlib>

#include "phy/col/ColVec.h"
#include "phy/col/ConvexHullData.h"

namespace qor::phy {

using namespace col::vec;

unsigned CTriMesh_TreeWraper::NumFaces() const { return mDescriptor ? mDescriptor->mNumFaces : 0u; }

GVec3<float> CTriMesh_TreeWraper::GetNormal(unsigned face) const { return mDescriptor->mFaces[face].Normal(); }

void CTriMesh_TreeWraper::GetFace(unsigned face, GVec3<float>& a, GVec3<float>& b, GVec3<float>& c) const
{
    a = mDescriptor->FaceCorner(face, 0);
    b = mDescriptor->FaceCorner(face, 1);
    c = mDescriptor->FaceCorner(face, 2);
}

bool CTriMesh_TreeWraper::Init(const CTriMesh_Descriptor* descriptor, unsigned leafSize, float minExtent, bool axesOnly)
{
    if (!descriptor) return false;
    // The pointer must be set before _rebuild, which calls back into NumFaces and GetFace. The
    // descriptor is not copied and has to outlive its use here.
    mDescriptor = descriptor;
    return _rebuild(leafSize, minExtent, axesOnly);
}

CTriMesh_Descriptor::CTriMesh_Descriptor() = default;

CTriMesh_Descriptor::~CTriMesh_Descriptor() { FreePalette(); }

void CTriMesh_Descriptor::GetExtremeVID(const GVec3<float>& dir, unsigned& minIdx, unsigned& maxIdx) const
{
    // Index 0 is returned even for an empty mesh, so callers must check the vertex count. Ties
    // keep the lowest index.
    minIdx = 0;
    maxIdx = 0;
    if (mNumVertices < 2) return;
    float lo = Dot(dir, VertexPos(0));
    float hi = lo;
    for (unsigned v = 1; v < mNumVertices; ++v) {
        const float s = Dot(dir, VertexPos(v));
        if (s > hi) {
            hi = s;
            maxIdx = v;
        }
        if (s < lo) {
            lo = s;
            minIdx = v;
        }
    }
}

unsigned CTriMesh_Descriptor::GetSupportVID(const GVec3<float>& dir) const
{
    if (mNumVertices < 2) return 0;
    unsigned best = 0;
    float hi = Dot(dir, VertexPos(0));
    for (unsigned v = 1; v < mNumVertices; ++v) {
        const float s = Dot(dir, VertexPos(v));
        if (s > hi) {
            hi = s;
            best = v;
        }
    }
    return best;
}

bool CTriMesh_Descriptor::IsPointInside_Convex(const GVec3<float>& p) const
{
    // With no faces the loop is skipped and any point counts as inside, which is why the convex
    // overlap tests check mNumFaces first.
    for (unsigned f = 0; f < mNumFaces; ++f)
        if (Dot(mFaces[f].Normal(), p) + mFaces[f].mD > 0.0f) return false;
    return true;
}

float CTriMesh_Descriptor::ComputeInternalPointDepth_Convex(const GVec3<float>& p, const GVec3<float>& dir) const
{
    for (unsigned f = 0; f < mNumFaces; ++f) {
        const V3 a = FaceCorner(f, 0);
        const V3 e1 = FaceCorner(f, 1) - a;
        const V3 e2 = FaceCorner(f, 2) - a;
        const V3 de1 = Cross(dir, e1);
        // det is positive where dir runs with the face normal. u and w below stay multiplied by
        // det, so the division waits until a face is hit. A convex mesh has one way out along the
        // ray, so the first hit in range is the answer.
        const float det = Dot(e2, de1);
        // Only faces the ray leaves through.
        if (det < 0.0001f) continue;
        const V3 s = p - a;
        const float u = Dot(de1, s);
        if (u < 0.0f || u > det) continue;
        const V3 q = Cross(s, e2);
        const float w = Dot(dir, q);
        if (w < 0.0f || u + w > det) continue;
        const float t = Dot(e1, q) / det;
        if (t >= 0.0f && t < 2.0f * mOuterRadiusCCD) return t;
    }
    return 0.0f;
}

bool CTriMesh_Descriptor::IsPointInsideFacePrism(const GVec3<float>& p, unsigned face) const
{
    const V3 n = mFaces[face].Normal();
    for (unsigned e = 0; e < 3; ++e) {
        const V3 s = FaceCorner(face, e);
        const V3 edge = FaceCorner(face, (e + 1) % 3) - s;
        // Cross(n, edge) points into the face when its corners run counterclockwise about n.
        // Height above or below the face is not limited.
        if (Dot(Cross(n, edge), p - s) < 0.0f) return false;
    }
    return true;
}

bool CTriMesh_Descriptor::IsPointInsideFaceVR_Convex(const GVec3<float>& p, unsigned face) const
{
    return IsPointInsideFacePrism(p, face) && Dot(mFaces[face].Normal(), p) + mFaces[face].mD >= 0.0f;
}

bool CTriMesh_Descriptor::IsPointInsideEdgeVR_Convex(const GVec3<float>& p, unsigned face, unsigned edge) const
{
    const TTriMeshFace& f = mFaces[face];
    const unsigned other = f.mNeighbour[edge];
    if (other == kNoFace) return true;
    const V3 s = FaceCorner(face, edge);
    const V3 t = FaceCorner(face, (edge + 1) % 3);
    const V3 e = t - s;
    const V3 ne = Cross(f.Normal(), e);
    const float len = Length(ne);
    const V3 k = len > 0.0f ? ne * (1.0f / len) : ne;
    const V3 ps = p - s;
    // The point must lie beyond the edge as seen from both faces, and strictly between the planes
    // through the edge's two ends. The neighbour runs the same edge backwards, so its comparison
    // is turned round.
    return Dot(k, ps) < 0.0f && Dot(Cross(mFaces[other].Normal(), e), ps) > 0.0f && Dot(e, ps) > 0.0f &&
           Dot(e, p - t) < 0.0f;
}

} // namespace qor::phy
