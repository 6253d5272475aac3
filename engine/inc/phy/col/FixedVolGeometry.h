#pragma once
// Single questions about a fixed volume through a temporary geometry object
// (CFixedVolGeoData). Buffers are the caller's: 48 vertices, or 192 points
// for edges and silhouettes. Each returns false, writing nothing, when the
// volume's geometry does not fit the fixed capacities or n is outside 3..9.

#include "dtl/flags.h"
#include "numeric/vector.h"
#include "phy/col/CConvexPolytope.h"
#include "phy/col/FixedVol.h"

namespace qor::vyn::dbg {
class IGuiDebugObj;
}

namespace qor::phy::col {

// The vertices in discovery order; count = their number.
bool GetVertices(const FixedVol<float>& vol, GVec3<float>* out, unsigned& count, unsigned n);
// Edge e's ends at out[2e], out[2e + 1]; count = the edge count.
bool GetEdges(const FixedVol<float>& vol, GVec3<float>* out, unsigned& count, unsigned n);
// Appends the silhouette seen along dir (count is not reset).
bool GetSilhouette(const FixedVol<float>& vol, const GVec3<float>& dir, GVec3<float>* out, unsigned& count, unsigned n);
// Appends to poly the prism swept by vol along dir; false, poly unchanged,
// when the geometry or poly's 32 planes cannot hold it.
[[nodiscard]] bool CreatePolytope(CConvexPolytope& poly, const FixedVol<float>& vol, const GVec3<float>& dir,
                                  unsigned n);
// Draws vol's outline: n = 3 as one box, otherwise edge by edge. Draws
// nothing without a debug object or when the geometry does not fit.
void DrawDebug(vyn::dbg::IGuiDebugObj* debug, const FixedVol<float>& vol, const GVec4<float>& colour, unsigned n);

} // namespace qor::phy::col
