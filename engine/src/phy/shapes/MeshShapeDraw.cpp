// Debug drawing of triangle meshes: shaded faces, edges by code, material
// colours, normals and neighbour links, vertices by code.
#include <algorithm>
#include <vector>

#include "phy/base/Materials.h"
#include "phy/col/ColVec.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/shapes/MeshShapes.h"
#include "vyn/GuiDebug.h"

namespace qor::phy {

using namespace col::vec;
using V4 = GVec4<float>;

namespace {

// The mask keeps the index inside the table: 0 is blue, 1 green, 2 red and 3 yellow.
V4 CodeColour(unsigned code)
{
    static const V4 kColours[4] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}};
    return kColours[code & 3u];
}

// The caller's colour lit by a fixed light: brighter towards it, the
// complementary colour away from it.
V4 Shade(const V4& c, const V3& n)
{
    // This is 1 / sqrt(3), which gives the light direction unit length. The clamp catches rounding
    // just past 1.
    const float k = 0.57735026f;
    const float s = std::clamp(Dot(n, V3{-k, -k, -k}), -1.0f, 1.0f);
    if (s > 0.0f) return {c.x * s, c.y * s, c.z * s, c.w};
    // Since s is not positive here, this equals |s| * (1 - c). A channel of 0.8 with s = -0.5
    // gives 0.1, and s = 0 gives black.
    return {s * (c.x - 1.0f), s * (c.y - 1.0f), s * (c.z - 1.0f), c.w};
}

} // namespace

namespace shape_detail {

void DrawMesh(vyn::dbg::IGuiDebugObj* debug, const CTriMesh_Descriptor& d, const GMat3x4<float>* pose, int flags,
              const V4& colour, const CMaterialManager* materials)
{
    if (!d.mIsValid) return;
    std::vector<V3> pos(d.mNumVertices);
    // Corners are transformed once and shared by the passes below. Without a pose the mesh is
    // drawn in its own space.
    for (unsigned v = 0; v < d.mNumVertices; ++v) pos[v] = pose ? ToWorld(*pose, d.VertexPos(v)) : d.VertexPos(v);
    auto normal = [&](unsigned f) { return pose ? DirToWorld(*pose, d.mFaces[f].Normal()) : d.mFaces[f].Normal(); };
    auto corner = [&](unsigned f, unsigned k) { return pos[d.mFaces[f].mV[k]]; };
    const V4 none{0, 0, 0, 0};
    // A shared edge is met from both faces and drawn only from the lower index: between faces 2
    // and 5, from 2. An open edge is drawn because kNoFace compares above the face indices.
    auto eachEdgeOnce = [&](auto&& draw) {
        for (unsigned f = 0; f < d.mNumFaces; ++f)
            for (unsigned e = 0; e < 3; ++e)
                if (f < d.mFaces[f].mNeighbour[e]) draw(f, e);
    };
    // Filled faces take precedence over the wireframe. With both bits set the outline has half the
    // brightness so that it stands out from the fill.
    if (flags & 0x2) {
        const V4 line = (flags & 0x1) ? V4{colour.x * 0.5f, colour.y * 0.5f, colour.z * 0.5f, colour.w} : none;
        for (unsigned f = 0; f < d.mNumFaces; ++f)
            debug->DrawTriangle(corner(f, 0), corner(f, 1), corner(f, 2), line, Shade(colour, normal(f)));
    } else if (flags & 0x1) {
        eachEdgeOnce([&](unsigned f, unsigned e) {
            // Flat edges are left out of the wireframe unless bit 0x20 asks for them.
            if ((flags & 0x20) || d.mFaces[f].EdgeCode(e) != eFeatFlat)
                debug->DrawLine(corner(f, e), corner(f, (e + 1) % 3), colour);
        });
    }
    if ((flags & 0x4) && materials && d.mFaceLocalMtl) {
        for (unsigned f = 0; f < d.mNumFaces; ++f) {
            // Needs no range test, since ReadPalette has refused any face byte past the palette.
            const int index = d.mMaterialPalette[d.mFaceLocalMtl[f]];
            V4 fill = phyMaterial(materials->GetMaterial(index)).GetDebugColor();
            fill.w = 0.5f;
            debug->DrawTriangle(corner(f, 0), corner(f, 1), corner(f, 2), none, fill);
        }
    }
    if (flags & 0x8) {
        auto centroid = [&](unsigned f) { return (corner(f, 0) + corner(f, 1) + corner(f, 2)) * 0.3333f; };
        // Raises the neighbour links by 0.5 along z so that they do not lie in the faces they
        // join.
        const V3 lift{0, 0, 0.5f};
        for (unsigned f = 0; f < d.mNumFaces; ++f) {
            const V3 c = centroid(f);
            debug->DrawLine(c, c + normal(f), V4{0, 1, 0, 0.2f});
            for (unsigned e = 0; e < 3; ++e)
                if (d.mFaces[f].mNeighbour[e] != kNoFace)
                    debug->DrawLine(c + lift, centroid(d.mFaces[f].mNeighbour[e]) + lift, V4{0, 0, 1, 1});
        }
    }
    if (flags & 0x10) {
        // Unlike the wireframe, this pass shows flat edges too, in the colour of their code.
        eachEdgeOnce([&](unsigned f, unsigned e) {
            debug->DrawLine(corner(f, e), corner(f, (e + 1) % 3), CodeColour(d.mFaces[f].EdgeCode(e)));
        });
        for (unsigned v = 0; v < d.mNumVertices; ++v)
            debug->DrawSphere(pos[v], 0.25f, 4, 4, CodeColour(d.mVertices[v].Code()), none);
    }
}

} // namespace shape_detail

} // namespace qor::phy
