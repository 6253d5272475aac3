// The recorded path drawn for debugging.
#include <gtest/gtest.h>

#include <vector>

#include "NullGuiDebugObj.h"
#include "game/entities/ReplayPathDebug.h"

namespace {

// Stands in for the debug drawer and keeps the calls in order, as x values only; y, z, radius and
// colours are dropped.
class CPathRecorder : public qortest::CNullGuiDebugObj {
public:
    void DrawLine(const Vec3& from, const Vec3& to, const Vec4&) override { mLines.push_back({from.x, to.x}); }
    void DrawSphere(const Vec3& centre, float, int, int, const Vec4&, const Vec4&) override
    {
        mMarkers.push_back(centre.x);
    }
    std::vector<std::vector<float>> mLines;
    std::vector<float> mMarkers;
};

TEST(ReplayPathDebug, EveryRecordButTheLastTwoGetsALineToTheNextAndAMarker)
{
    // With 5 records, lines start at 0, 1 and 2 and the last ends at 3, so record 4 is never
    // touched. Counts of 0 and 2 draw nothing.
    struct {
        unsigned records;
        std::vector<std::vector<float>> lines;
        std::vector<float> markers;
    } const cases[] = {
        {0, {}, {}},
        {2, {}, {}},
        {3, {{0, 1}}, {0}},
        {5, {{0, 1}, {1, 2}, {2, 3}}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        qor::dtl::svector<qor::THumanStateRecord> records;
        for (unsigned i = 0; i < c.records; ++i) {
            qor::THumanStateRecord r;
            // Each record's x is its index, so a recorded number names the record it came from.
            r.mPos = qor::GVec3<float>(static_cast<float>(i), 0.0f, 0.0f);
            (void)records.push_back(r);
        }
        // A new recorder for each case keeps earlier calls out of the comparison.
        CPathRecorder draw;
        qor::DebugDrawReplayPath(records, draw);
        EXPECT_EQ(draw.mLines, c.lines) << c.records;
        EXPECT_EQ(draw.mMarkers, c.markers) << c.records;
    }
}

} // namespace
