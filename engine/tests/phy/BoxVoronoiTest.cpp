/*
 * Checks the table of the 27 regions around a box, and that a point is mapped to the entry of the
 * region it lies in.
 */
#include "phy/col/BoxVoronoi.h"

#include <gtest/gtest.h>

#include "phy_fixture.h"

namespace {
namespace box_voronoi_test {

using namespace qor::phy::col;
using qortest::V3;

TEST(BoxVoronoiRegions, TheTwentySevenEntries)
{
    // The kind is the number of axes outside the box less one, with 3 for the inside. In kind 1
    // the edge direction is -1 along the one axis still inside, whose sign is filled with 1.
    struct Row {
        int kind;
        V3 signs, edge;
    } rows[27] = {
        {3, {0, 0, 0}, {0, 0, 0}},    {0, {0, 0, 1}, {0, 0, 0}},   {0, {0, 0, -1}, {0, 0, 0}},
        {0, {0, 1, 0}, {0, 0, 0}},    {1, {1, 1, 1}, {-1, 0, 0}},  {1, {1, 1, -1}, {-1, 0, 0}},
        {0, {0, -1, 0}, {0, 0, 0}},   {1, {1, -1, 1}, {-1, 0, 0}}, {1, {1, -1, -1}, {-1, 0, 0}},
        {0, {1, 0, 0}, {0, 0, 0}},    {1, {1, 1, 1}, {0, -1, 0}},  {1, {1, 1, -1}, {0, -1, 0}},
        {1, {1, 1, 1}, {0, 0, -1}},   {2, {1, 1, 1}, {0, 0, 0}},   {2, {1, 1, -1}, {0, 0, 0}},
        {1, {1, -1, 1}, {0, 0, -1}},  {2, {1, -1, 1}, {0, 0, 0}},  {2, {1, -1, -1}, {0, 0, 0}},
        {0, {-1, 0, 0}, {0, 0, 0}},   {1, {-1, 1, 1}, {0, -1, 0}}, {1, {-1, 1, -1}, {0, -1, 0}},
        {1, {-1, 1, 1}, {0, 0, -1}},  {2, {-1, 1, 1}, {0, 0, 0}},  {2, {-1, 1, -1}, {0, 0, 0}},
        {1, {-1, -1, 1}, {0, 0, -1}}, {2, {-1, -1, 1}, {0, 0, 0}}, {2, {-1, -1, -1}, {0, 0, 0}},
    };
    const V3 h{1, 2, 3};
    const float where[3] = {0.0f, 1.0f, -1.0f}; // in, +, - as multiples beyond the extent
    for (unsigned i = 0; i < 27; ++i) {
        const TBoxVoronoiRegion& e = SBoxVR::sRegions[i];
        EXPECT_EQ(e.mKind, rows[i].kind) << "entry " << i;
        EXPECT_EQ(e.mSigns, rows[i].signs) << "entry " << i;
        EXPECT_EQ(e.mEdgeDir, rows[i].edge) << "entry " << i;
        // A point placed in the region's cell looks it up.
        const V3 p{where[i / 9] * (h.x + 0.5f), where[(i / 3) % 3] * (h.y + 0.5f), where[i % 3] * (h.z + 0.5f)};
        EXPECT_EQ(SBoxVR::IndexOf(p, h), i);
    }
    // On the boundary a point still counts as inside that slab.
    EXPECT_EQ(SBoxVR::IndexOf({1, -2, 3}, h), 0u);
}

} // namespace box_voronoi_test
} // namespace
