#pragma once
// The tessellations of the primitive cache's shapes: each fills a record
// whose three arrays are empty with the line (and fill) vertices of its key,
// in the shape's own space.
//
// Validate, then run: each first works out its vertex counts and reserves
// exactly that much; when a count is too small to divide by, or the vertices
// exceed CObjectCache::kMaxShapeVertices, or the storage cannot be had, the
// record is left empty. Counts, with n bands, m meridians and p profile parts
// for the shapes of revolution (sphere 1, capsule 3, cylinder 1 plus one per
// cap built):
//   ruler     2 (count + 2) line vertices, fewer when a colour is invisible
//   AABB      24 line vertices, 24 fill vertices (quads)
//   box       24 line vertices, 36 fill vertices (both forms)
//   grid      2 (countU + 1) + 2 (countV + 1) line, 6 countU countV fill
//   disk      2 m (n + 1) line, 6 (m - 1) n fill
//   revolved  2 m p (n + 1) line, 6 (m - 1) p n fill

#include "gfx/gui/CGuiDebugObjCache.h"

namespace qor::gfx {

// 2π as the single-precision value the angles are taken from.
inline constexpr float kDebugTwoPi = 6.2831855f;

void TessellateRuler(CObjectCache::TInstance& record, const CObjectCache::TRulerKey& key);
void TessellateAABB(CObjectCache::TInstance& record, const CObjectCache::TAABBKey& key);
void TessellateBox(CObjectCache::TInstance& record, const CObjectCache::TBoxKey& key);
void TessellateGrid(CObjectCache::TInstance& record, const CObjectCache::TGridKey& key);
void TessellateDisk(CObjectCache::TInstance& record, const CObjectCache::TDiskKey& key);
void TessellateSphere(CObjectCache::TInstance& record, const CObjectCache::TSphereKey& key);
void TessellateCylinder(CObjectCache::TInstance& record, const CObjectCache::TCylinderKey& key);
void TessellateCapsule(CObjectCache::TInstance& record, const CObjectCache::TCapsuleKey& key);

} // namespace qor::gfx
