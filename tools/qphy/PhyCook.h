#pragma once
// Cooking of triangle lists into the physics mesh dictionary
// "phyMesh_Descriptor": face planes, neighbours, edge and vertex codes from
// dihedral angles, each vertex's face, bounds, closed data (volume, centre
// of mass, unit-density inertia) and convex data (face depths, the two
// continuous-collision radii). Used by the `qphy` command, the tests, the
// benchmarks and the fuzz seeds.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "numeric/vector.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace qor::tools::phycook {

struct TTriangleList {
    std::vector<GVec3<float>> mPositions;
    std::vector<std::array<std::uint16_t, 3>> mTriangles; // counter-clockwise seen from outside
    std::vector<std::string> mPalette;                    // material names; empty writes no face materials
    std::vector<std::uint8_t> mFaceMtl;                   // one palette index per triangle when the palette is given
};

struct TCookOptions {
    // Two faces whose normals differ by less than this angle (radians) meet
    // at a flat edge.
    float mFlatAngle = 0.01f;
};

// Shapes. A box centred on the origin with half sizes h (12 triangles); a
// height grid of nx by ny cells of `cell` metres in the x-y plane from the
// origin, z up, heights given per grid point row by row ((nx + 1) * (ny + 1)
// values, or none for a flat grid); a ramp: such a grid flat over its first
// ny / 2 rows of cells, then rising by `slope` (rise over run) along y.
TTriangleList MakeBox(const GVec3<float>& h);
TTriangleList MakeGrid(unsigned nx, unsigned ny, float cell, const std::vector<float>& heights = {});
TTriangleList MakeRamp(unsigned nx, unsigned ny, float cell, float slope);
// The convex hull of points (at most 4096), each face triangulated.
// Answers an empty list when the points span no volume.
TTriangleList MakeHull(const std::vector<GVec3<float>>& points);
// n points spread over the sphere of radius r about the origin (a golden-
// angle spiral, no four on one plane), the input of a round hull.
std::vector<GVec3<float>> SpherePoints(unsigned n, float r);

// What the cooker derives, before it is written.
struct TCooked {
    std::vector<std::uint8_t> mVertexBytes; // 28-byte records
    std::vector<std::uint8_t> mFaceBytes;   // 32-byte records
    std::vector<std::uint16_t> mEdgeCodes;  // per face, as stored
    std::vector<std::int16_t> mVertexCodes;
    float mMin[3] = {0, 0, 0}, mMax[3] = {0, 0, 0};
    bool mClosed = false, mConvex = false, mConnected = false;
    float mVolume = 0, mCom[3] = {0, 0, 0}, mInertia[9] = {};
    float mOuterRadius = 0, mInnerRadius = 0;
    std::vector<float> mFaceDepth;
};

// Derives the records; false with a reason for a list that cannot be a
// mesh (no triangles, an index out of range, more than 65,535 faces or
// vertices, a triangle without area, a non-finite position).
[[nodiscard]] bool Cook(const TTriangleList& list, const TCookOptions& options, TCooked& out, std::string& error);

// Adds the "phyMesh_Descriptor" dictionary to the root of `doc`.
[[nodiscard]] bool WriteDescriptor(const TTriangleList& list, const TCooked& cooked, res::EditRes& doc,
                                   std::string& error);

// Cooks and binarizes in one step: a resource whose root holds the
// dictionary, ready for CResLock.
[[nodiscard]] bool CookResource(const TTriangleList& list, const TCookOptions& options, res::CUnmanagedRes& out,
                                std::string& error);

} // namespace qor::tools::phycook
