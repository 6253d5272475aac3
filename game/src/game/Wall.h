#pragma once
// The low wall drawn along a closed ring of points on the ice: barriers and
// shot-area markers share it. One quad per point i, from p[i] to
// p[(i + 1) mod n], relative to p[0]: four vertices (bottom a, bottom b, top
// a, top b with texture coordinates (0,1) (1,1) (0,0) (1,0)) and twelve
// 16-bit indices, both windings of both triangles, so the wall shows from
// either side.

#include <cstdint>

#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/root/gfxAPI.h"
#include "numeric/vector.h"

namespace qor {

// The most ring points whose 4 vertices a point still fit 16-bit vertex numbers.
inline constexpr std::uint32_t kMaxWallPoints = 16383;

// Writes the wall of ring[0..n) at `height` into caller arrays of 4n
// positions and texture coordinates and 12n indices. False, nothing
// written, for n = 0 or n > kMaxWallPoints.
[[nodiscard]] bool WriteWall(const GVec3<float>* ring, std::uint32_t n, float height, GVec3<float>* positions,
                             GVec2<float>* texCoords, unsigned short* indices);

// Makes the wall object `objectName` in the scene group `groupName` (created
// and added to the scene when missing) from the template group file
// `templateFile`, placed at ring[0]: its visual 0 is cloned and the clone's
// mesh rebuilt as the wall (the clone replaces the template visual only when
// the resize, lock and unlock all succeed). An empty handle when the scene
// is empty. Rings beyond kMaxWallPoints build no wall (reported).
gfxScnObj BuildWallObject(gfxScene scene, gfxManager manager, const char* groupName, const char* objectName,
                          const char* templateFile, const GVec3<float>* ring, std::uint32_t n, float height);

} // namespace qor
