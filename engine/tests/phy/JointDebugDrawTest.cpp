// Joints in the rigid system's debug drawing: both frames as axes and the
// line between their origins, coloured by whether the joint is broken.
#include <vector>

#include "NullGuiDebugObj.h"
#include "dyn_fixture.h"
#include "phy/constraints/Joint.h"
#include "vyn/GuiDebug.h"

namespace qortest {
namespace {
namespace joint_debug_draw_test {

using qor::phyJoint;
using qor::phyRigid;
using Vec3 = qor::GVec3<float>;
using Vec4 = qor::GVec4<float>;

// Joint debug drawing is checked by recording the axes and lines it asks for, without a real
// renderer. The fixture registers the recorder with the debug GUI, Draw empties it and runs one
// DrawDebug pass with the given flags, and the tests compare what arrived with positions worked
// out by hand. The recorder drops the axis rotation, so only positions, sizes and colours are
// covered.
class CJointRecorder : public CNullGuiDebugObj {
public:
    struct TAxis {
        Vec3 pos;
        float size;
    };
    struct TLine {
        Vec3 from, to;
        Vec4 colour;
    };
    void DrawAxis(const Vec3& pos, const Quat&, float size) override { mAxes.push_back({pos, size}); }
    void DrawLine(const Vec3& from, const Vec3& to, const Vec4& c) override { mLines.push_back({from, to, c}); }
    std::vector<TAxis> mAxes;
    std::vector<TLine> mLines;
};

void ExpectAt(const Vec3& a, const Vec3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

struct JointDrawing : DynWorld {
    void SetUp() override
    {
        DynWorld::SetUp();
        crs = MakeCRS();
        qor::vyn::dbg::AddGuiDebug(&rec);
    }
    void TearDown() override
    {
        // The GUI was given a pointer to a member of this fixture, so it is taken out before the
        // world goes down and the fixture dies.
        qor::vyn::dbg::RemoveGuiDebug(&rec);
        DynWorld::TearDown();
    }
    void Draw(std::uint32_t flags)
    {
        // Emptying both lists first makes the counts in the tests belong to this one pass.
        rec.mAxes.clear();
        rec.mLines.clear();
        crs.DrawDebug(flags);
    }
    qor::phyCRS crs;
    CJointRecorder rec;
};

TEST_F(JointDrawing, BothFramesAndTheLineBetweenThemByTheJointFlag)
{
    // The joint frame at z = 4.5 lies 0.5 above the lower body, which carries its own frame at
    // that offset. Moving that body to x = 0.3 therefore puts the second frame at (0.3, 0, 4.5)
    // while the first stays.
    const phyRigid upper = crs.CreateRigidSphere(0.1f, At(0, 0, 5), kNoOffset);
    const phyRigid lower = crs.CreateRigidSphere(0.1f, At(0, 0, 4), kNoOffset);
    phyJoint j = crs.CreateJoint(1, 1, At(0, 0, 4.5f), upper, lower);
    ASSERT_TRUE(j.IsOk());
    // The lower body drifts off: its frame goes with it.
    lower.SetPQ(At(0.3f, 0, 4));

    // Bit 0x200 alone decides: 0x20A has it among others, and 0x1DFF is 0x1FFF with just that bit
    // taken out.
    struct TCase {
        std::uint32_t flags;
        bool joint;
    } cases[] = {{0x200, true}, {0x20A, true}, {0x0, false}, {0x100, false}, {0x10, false}, {0x1DFF, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.flags);
        Draw(c.flags);
        std::vector<CJointRecorder::TAxis> frames;
        // Other flags may draw axes of their own, so the joint's frames are picked out by their
        // two sizes, and the link below by its colour.
        for (const auto& a : rec.mAxes)
            if (a.size == 0.4f || a.size == 0.25f) frames.push_back(a);
        std::vector<CJointRecorder::TLine> links;
        for (const auto& l : rec.mLines)
            if (l.colour == Vec4{1, 1, 1, 0.5f}) links.push_back(l);
        if (!c.joint) {
            EXPECT_TRUE(frames.empty());
            EXPECT_TRUE(links.empty());
            continue;
        }
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].size, 0.4f); // the joint frame, on the first body
        ExpectAt(frames[0].pos, {0, 0, 4.5f});
        EXPECT_EQ(frames[1].size, 0.25f); // the frame the second body carries
        ExpectAt(frames[1].pos, {0.3f, 0, 4.5f});
        ASSERT_EQ(links.size(), 1u);
        ExpectAt(links[0].from, {0, 0, 4.5f});
        ExpectAt(links[0].to, {0.3f, 0, 4.5f});
    }

    // Broken: the link turns red and faint.
    j.GetUID()->mBrokenMask = 0x70000;
    Draw(0x200);
    // With 0x200 as the only flag the whole list is counted, with no filter by colour.
    ASSERT_EQ(rec.mLines.size(), 1u);
    EXPECT_EQ(rec.mLines[0].colour, (Vec4{1, 0, 0, 0.1f}));
}

TEST_F(JointDrawing, AWorldJointKeepsItsFrameAndAJointWithoutBodiesDrawsNothing)
{
    const phyRigid body = crs.CreateRigidSphere(0.1f, At(0, 0, 5), kNoOffset);
    phyJoint j = crs.CreateJoint(1, 1, At(0, 0, 6), body);
    ASSERT_TRUE(j.IsOk());
    body.SetPQ(At(1, 0, 5));
    // This joint stays in the system for both draws; the exact counts below show that it adds
    // nothing, and after j is destroyed the lists are empty although it still exists.
    qor::phy::CJoint* loose = crs.Get()->CreateJoint(1, 1); // no bodies yet
    ASSERT_NE(loose, nullptr);
    Draw(0x200);
    ASSERT_EQ(rec.mAxes.size(), 2u);
    ExpectAt(rec.mAxes[0].pos, {0, 0, 6});
    ExpectAt(rec.mAxes[1].pos, {1, 0, 6});
    ASSERT_EQ(rec.mLines.size(), 1u);

    ASSERT_TRUE(j.Destroy());
    Draw(0x200);
    EXPECT_TRUE(rec.mAxes.empty());
    EXPECT_TRUE(rec.mLines.empty());
}

} // namespace joint_debug_draw_test
} // namespace
} // namespace qortest
