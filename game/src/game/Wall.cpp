/*
 * Turns a closed ring of points into a drawable wall and places it in the scene. BuildWallObject
 * finds or makes the group, creates a disabled object from the template and sets it at ring[0].
 * WriteWall then computes the vertices relative to that point in temporary arrays, which are
 * copied into the locked mesh of a cloned visual. The clone takes the place of visual 0 only after
 * a complete write.
 */
#include "game/Wall.h"

#include <vector>

#include "gal/api/galMesh.h"
#include "game/Report.h"
#include "res/resFileId.h"

namespace qor {

namespace {
using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
}

bool WriteWall(const GVec3<float>* ring, std::uint32_t n, float height, GVec3<float>* positions,
               GVec2<float>* texCoords, unsigned short* indices)
{
    if (!ring || n == 0 || n > kMaxWallPoints) return false;
    const GVec3<float> o = ring[0];
    for (std::uint32_t i = 0; i < n; ++i) {
        const GVec3<float>& a = ring[i];
        // The modulo closes the ring: with 4 points, quad 3 runs from ring[3] back to ring[0].
        const GVec3<float>& b = ring[(i + 1) % n];
        const std::uint32_t v = 4 * i;
        // The ring's own z is dropped here; the object's position at ring[0] supplies the base
        // height for the whole wall.
        positions[v] = GVec3<float>(a.x - o.x, a.y - o.y, 0);
        positions[v + 1] = GVec3<float>(b.x - o.x, b.y - o.y, 0);
        positions[v + 2] = GVec3<float>(a.x - o.x, a.y - o.y, height);
        positions[v + 3] = GVec3<float>(b.x - o.x, b.y - o.y, height);
        texCoords[v] = GVec2<float>(0, 1);
        texCoords[v + 1] = GVec2<float>(1, 1);
        texCoords[v + 2] = GVec2<float>(0, 0);
        texCoords[v + 3] = GVec2<float>(1, 0);
        static constexpr unsigned short kQuad[12] = {2, 1, 0, 0, 1, 2, 2, 3, 1, 1, 3, 2};
        // Quad 2 starts at vertex 8, so its first triangle is 10, 9, 8. At the largest n the last
        // vertex number is 65531, which the cast still holds.
        for (std::uint32_t k = 0; k < 12; ++k) indices[12 * i + k] = static_cast<unsigned short>(v + kQuad[k]);
    }
    return true;
}

gfxScnObj BuildWallObject(gfxScene scene, gfxManager manager, const char* groupName, const char* objectName,
                          const char* templateFile, const GVec3<float>* ring, std::uint32_t n, float height)
{
    if (!scene.IsOk() || !ring || n == 0) return gfxScnObj();
    gfxScnGrp group = scene.FindGroup(HStrNS(groupName));
    if (!group.IsOk()) group = scene.CreateGroup(HStrNS(groupName), res::CResRef(), true);
    if (!group.IsOk()) return gfxScnObj();
    gfxScnObj object = group.CreateObject(HStrNS(objectName), manager.GetDesc(resFileId(templateFile)), false);
    if (!object.IsOk()) return object;
    // Hidden until the wave announcement shows the walls.
    object.SetEnabled(false, true);
    object.GetFrame().SetPos(ring[0]);
    if (n > kMaxWallPoints) {
        ReportPlayProblem("%s: a ring of %u points is beyond the %u a wall can draw; no wall is built", objectName, n,
                          kMaxWallPoints);
        return object;
    }
    if (object.GetNumVisuals() > 0) {
        gfxVisual clone = object.GetVisual(0).Clone();
        galMesh mesh = clone.GetMesh();
        std::vector<GVec3<float>> positions(4u * n);
        std::vector<GVec2<float>> uvs(4u * n);
        std::vector<unsigned short> indices(12u * n);
        // The order matters: the mesh is resized only once the wall is computed, and locked only
        // at its new size.
        if (WriteWall(ring, n, height, positions.data(), uvs.data(), indices.data()) &&
            mesh.Resize(static_cast<unsigned short>(4u * n), 12u * n) && mesh.Lock()) {
            galMeshData data = mesh.LockedData();
            auto pos = data.Positions();
            auto tex = data.TexCoords(0);
            auto idx = data.Indices();
            // Only streams that hold the whole wall are written.
            const bool hasTex = tex.size() >= 4u * n;
            const bool fits = pos.size() >= 4u * n && idx.size() >= 12u * n;
            if (fits) {
                for (std::uint32_t v = 0; v < 4u * n; ++v) {
                    pos[v] = positions[v];
                    if (hasTex) tex[v] = uvs[v];
                }
                for (std::uint32_t k = 0; k < 12u * n; ++k) idx[k] = indices[k];
            }
            // Unlock stands first so that it runs even when the streams were too small; the object
            // then keeps its template visual.
            if (mesh.Unlock() && fits) (void)object.SetVisual(0, clone);
        }
    }
    object.SetTransparentLayer(0, false);
    return object;
}

} // namespace qor
