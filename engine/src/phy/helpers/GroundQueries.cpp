/*
 * Finds the ground below a point and the edges of the walkable area around it. QueryGround casts a
 * ray down -Z against the valid ground meshes and keeps the nearest hit in the report. That report
 * then serves as the starting face for QueryBoundary, which spreads from face to face through the
 * neighbour links and records the edges that cannot be crossed. It also works as a cache: passing
 * the same report to QueryGround again lets the search begin at the last face.
 */
#include "phy/helpers/GroundQueries.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "phy/base/Materials.h"
#include "phy/col/ColVec.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/world/CUniverse.h"

namespace qor::phy {

using namespace col::vec;

namespace {

// Falls back to material 0 without a palette, and to the first palette entry when faces have no
// local material.
int FaceMaterial(const CTriMesh_Descriptor& d, unsigned face)
{
    if (!d.mMaterialPalette || d.GetPaletteCount() == 0) return 0;
    return d.mMaterialPalette[d.mFaceLocalMtl ? d.mFaceLocalMtl[face] : 0];
}

// Weights the corner colours by closeness to p, then normalises. These are not barycentric
// weights: at a corner with distances 0, 1 and 1 they are 1, 0.5 and 0.5, so that corner gives
// half of the colour.
V3 BlendedColour(const CTriMesh_Descriptor& d, unsigned face, const V3& p)
{
    static const V3 kCorners[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float dist[3], sum = 0.0f;
    for (unsigned k = 0; k < 3; ++k) {
        dist[k] = Length(p - d.FaceCorner(face, k));
        sum += dist[k];
    }
    V3 c{0, 0, 0};
    float wsum = 0.0f;
    for (unsigned k = 0; k < 3; ++k) {
        // If all distances are zero the corners count equally, which avoids dividing by zero.
        const float w = sum > 0.0f ? std::fmin(1.0f, std::fmax(0.0f, 1.0f - dist[k] / sum)) : 1.0f;
        const unsigned v = d.mFaces[face].mV[k];
        const V3 ck = d.mVertexColors
                          ? V3{d.mVertexColors[3 * v], d.mVertexColors[3 * v + 1], d.mVertexColors[3 * v + 2]}
                          : kCorners[k];
        c = c + ck * w;
        wsum += w;
    }
    return wsum > 0.0f ? c * (1.0f / wsum) : c;
}

} // namespace

bool QueryGround(const CUniverse& world, phyQueryGroundReport& report, const GVec3<float>& point, float maxDistance,
                 int flags)
{
    report.mFlags = flags;
    if (world.GetGroundGeoms().empty()) return false;
    const TShapeGroundTriMesh* hitMesh = nullptr;
    unsigned hitFace = 0;
    float nearest = maxDistance;
    V3 hitPoint{0, 0, 0}, hitNormal{0, 0, 0};
    for (const CGeomGroundTriMesh* g : world.GetGroundGeoms()) {
        const TShapeGroundTriMesh& mesh = g->mOwnShape;
        if (!mesh.mDescriptor || !mesh.mDescriptor->mIsValid) continue;
        // The cached face is used only for the mesh it came from and only if it is still in range;
        // otherwise the search starts at face 0.
        unsigned face = report.mMesh == &mesh && report.mFace < mesh.mDescriptor->mNumFaces ? report.mFace : 0u;
        float t;
        V3 p, n;
        // Within range and nearer than any mesh before.
        if (mesh.TestRayWithCache(point, {0, 0, -1}, maxDistance, t, p, n, face) && t < nearest) {
            nearest = t;
            hitMesh = &mesh;
            hitFace = face;
            hitPoint = p;
            hitNormal = n;
        }
    }
    if (!hitMesh) {
        // On a miss the mesh and face are cleared, but the point, normal, material and colour keep
        // their old values, so check the return value first.
        report.mMesh = nullptr;
        report.mFace = 0;
        return false;
    }
    report.mMesh = hitMesh;
    report.mFace = hitFace;
    report.mPoint = hitPoint;
    report.mNormal = hitNormal;
    if (flags & phyQueryGroundReport::eWantMaterial) report.mMaterial = FaceMaterial(*hitMesh->mDescriptor, hitFace);
    if (flags & phyQueryGroundReport::eWantColor)
        report.mColor = BlendedColour(*hitMesh->mDescriptor, hitFace, hitPoint);
    return true;
}

bool QueryBoundary(const CUniverse& world, phyMultiPointContactReport& out, const GVec3<float>& centre, float radius,
                   const phyQueryGroundReport& ground, const CMaterialManager* materials)
{
    out = phyMultiPointContactReport{};
    if (world.GetGroundGeoms().empty() || !ground.mMesh || !ground.mMesh->mDescriptor) return false;
    const CTriMesh_Descriptor& D = *ground.mMesh->mDescriptor;
    if (ground.mFace >= D.mNumFaces) return false;
    // Without a material manager all faces are walkable. With one, a face needs a known material
    // whose lowest flag bit is set.
    auto walkable = [&](unsigned face) {
        if (!materials) return true;
        const TMaterial* m = materials->GetMaterial(FaceMaterial(D, face));
        return m && (m->mFlags & 1);
    };
    struct TEdge {
        unsigned mFace, mEdge;
    };
    std::vector<TEdge> stack;
    std::vector<unsigned> visited;
    stack.reserve(64);
    visited.reserve(64);
    const unsigned f0 = ground.mFace;
    // The search starts with the three edges of the ground face; a stack replaces recursion, so
    // large meshes cannot exhaust the call stack.
    stack.push_back({f0, 0});
    stack.push_back({f0, 1});
    stack.push_back({f0, 2});
    visited.push_back(f0);
    V3 normalSum{0, 0, 0};
    float depthSum = 0.0f;
    while (!stack.empty()) {
        const TEdge top = stack.back();
        stack.pop_back();
        const TTriMeshFace& F = D.mFaces[top.mFace];
        const V3 v0 = D.FaceCorner(top.mFace, top.mEdge);
        const V3 e = D.FaceCorner(top.mFace, (top.mEdge + 1) % 3) - v0;
        const V3 c = Cross(F.Normal(), e);
        const float len = Length(c);
        // A zero-length edge or a degenerate face has no usable direction. Written this way, the
        // test also rejects NaN.
        if (!(len > 0.0f)) continue;
        const V3 m = c * (1.0f / len);
        const float d = Dot(m, centre - v0);
        // An edge line at least one radius away along m cannot be touched, so the search does not
        // continue past it.
        if (d - radius >= 0.0f) continue;
        const unsigned g = F.mNeighbour[top.mEdge];
        // An edge blocks when it has no neighbour, an invalid one or one that is not walkable.
        if (g == kNoFace || g >= D.mNumFaces || !walkable(g)) {
            if (out.mCount < phyMultiPointContactReport::kMaxPoints) {
                const unsigned i = out.mCount++;
                out.mPoints[i][0] = centre + m * radius;
                out.mPoints[i][1] = centre + m * d;
                out.mNormals[i] = m;
                // With radius 0.5 and d = 0.2 the depth is 0.3.
                out.mDepths[i] = radius - d;
                normalSum = normalSum + m;
                depthSum += radius - d;
            }
            // Counts blocking edges even when the point array is full, so mNumFound may exceed
            // mCount. The averages use only the stored points.
            ++out.mNumFound;
            continue;
        }
        // A face is entered once; without this check, faces around a shared vertex would send the
        // search in circles.
        if (std::find(visited.begin(), visited.end(), g) != visited.end()) continue;
        const TTriMeshFace& G = D.mFaces[g];
        // Finds the edge of g through which it was entered, so that only its other two edges are
        // pushed.
        const unsigned j = G.mNeighbour[0] == top.mFace ? 0u : (G.mNeighbour[1] == top.mFace ? 1u : 2u);
        stack.push_back({g, (j + 1) % 3});
        stack.push_back({g, (j + 2) % 3});
        visited.push_back(g);
    }
    if (out.mCount == 0) return false;
    const float n = static_cast<float>(out.mCount);
    // Opposite edges, as in a narrow corridor, can cancel out. The near-zero sum is then kept as
    // it is, since normalising it would give a meaningless direction.
    out.mNormal = LengthSq(normalSum) > 1e-6f ? normalSum * (1.0f / Length(normalSum)) : normalSum;
    out.mDepth = depthSum / n;
    return true;
}

} // namespace qor::phy
