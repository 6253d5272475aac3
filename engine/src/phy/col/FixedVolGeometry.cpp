/*
 * Answers geometry queries on a FixedVol: where vertices or edges are needed, a function builds a
 * temporary CFixedVolGeoData and copies or derives its result from it. An incomplete build gives
 * false, or draws nothing, and leaves the outputs as they were.
 */
#include "phy/col/FixedVolGeometry.h"

#include "phy/col/CFixedVolGeoData.h"
#include "vyn/GuiDebug.h"

namespace qor::phy::col {

bool GetVertices(const FixedVol<float>& vol, GVec3<float>* out, unsigned& count, unsigned n)
{
    const CFixedVolGeoData geo(vol, n);
    if (!geo.IsComplete()) return false;
    // No capacity is passed in, so the caller's array must have room for mVertexCount points.
    for (unsigned v = 0; v < geo.mVertexCount; ++v) out[v] = geo.mVertices[v];
    count = geo.mVertexCount;
    return true;
}

bool GetEdges(const FixedVol<float>& vol, GVec3<float>* out, unsigned& count, unsigned n)
{
    const CFixedVolGeoData geo(vol, n);
    if (!geo.IsComplete()) return false;
    geo.GetEdges(out, count);
    return true;
}

bool GetSilhouette(const FixedVol<float>& vol, const GVec3<float>& dir, GVec3<float>* out, unsigned& count, unsigned n)
{
    const CFixedVolGeoData geo(vol, n);
    if (!geo.IsComplete()) return false;
    geo.GetSilhouette(dir, out, count);
    return true;
}

bool CreatePolytope(CConvexPolytope& poly, const FixedVol<float>& vol, const GVec3<float>& dir, unsigned n)
{
    const CFixedVolGeoData geo(vol, n);
    return geo.IsComplete() && geo.GetExtrudedVolume(dir, poly);
}

void DrawDebug(vyn::dbg::IGuiDebugObj* debug, const FixedVol<float>& vol, const GVec4<float>& colour, unsigned n)
{
    if (!debug) return;
    // The first three ranges serve as x, y and z bounds here, so the volume is drawn as a box
    // without building vertices or edges.
    if (n == 3) {
        debug->DrawAABB({vol[0].mMin, vol[1].mMin, vol[2].mMin}, {vol[0].mMax, vol[1].mMax, vol[2].mMax}, colour,
                        GVec4<float>{0, 0, 0, 0});
        return;
    }
    const CFixedVolGeoData geo(vol, n);
    if (!geo.IsComplete()) return;
    for (unsigned e = 0; e < geo.mEdgeCount; ++e)
        debug->DrawLine(geo.mVertices[geo.mEdges[e].mV0], geo.mVertices[geo.mEdges[e].mV1], colour);
}

} // namespace qor::phy::col
