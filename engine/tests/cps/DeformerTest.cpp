// Deformers: bone orientations along a chain of positions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "phy/deformers/GeometryDeformers.h"
#include "phy/res/CPSDescriptor.h"

using namespace qor::phy;
using V3 = qor::GVec3<float>;
using Quat = qor::numeric::TQuaternion<float>;

namespace {

const Quat kId{0, 0, 0, 1};
const float kS = std::sqrt(0.5f);

// Same rotation: q and -q both count.
void ExpectSameRotation(const Quat& a, const Quat& b, float tol = 2e-4f)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tol) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

std::vector<TPosQuatPhy> Curve(const std::vector<V3>& points, const Quat& root, int bones = -1)
{
    CCPS_Descriptor desc;
    desc.mNumBones = bones < 0 ? static_cast<int>(points.size()) : bones;
    CCurveGD gd(&desc);
    const TPosQuatPhy marker{{9, 9, 9}, {0, 0, 0, 1}};
    std::vector<TPosQuatPhy> poses(points.size() + 1, marker);
    poses[0].q = root;
    gd.ComputeGD(poses.data(), points.data());
    return poses;
}

} // namespace

TEST(Deformers, CurveLinkRotations)
{
    struct Case {
        const char* name;
        std::vector<V3> points;
        Quat root;
        std::vector<Quat> expected; // per bone
    };
    const Quat quarterZ{0, 0, kS, kS};
    const Case cases[] = {
        {"straight along the root's x axis keeps the root orientation",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         kId,
         {kId, kId, kId}},
        {"straight along a turned root's x axis",
         {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}},
         quarterZ,
         {quarterZ, quarterZ, quarterZ}},
        {"a right-angle bend turns a quarter about z",
         {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}},
         kId,
         {quarterZ, quarterZ, quarterZ}},
        {"turning back onto the axis is half a turn about world y",
         {{0, 0, 0}, {-1, 0, 0}},
         kId,
         {Quat{0, 1, 0, 0}, Quat{0, 1, 0, 0}}},
        {"the last bone keeps the orientation of the one before",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
         kId,
         {kId, quarterZ, quarterZ}},
        // A zero-length link has no direction: orientation kept, not flipped.
        {"a zero-length link keeps the previous orientation",
         {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 2, 0}},
         kId,
         {quarterZ, quarterZ, quarterZ, quarterZ}},
        {"one bone takes its own quaternion at particle 0", {{3, 4, 5}}, quarterZ, {quarterZ}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TPosQuatPhy> poses = Curve(c.points, c.root);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectSameRotation(poses[i].q, c.expected[i]);
            EXPECT_EQ(poses[i].p, c.points[i]);
        }
        EXPECT_EQ(poses[c.points.size()].p, (V3{9, 9, 9})) << "a pose past the bones was written";
    }
}

TEST(Deformers, CurveWithoutBonesWritesNothing)
{
    const std::vector<TPosQuatPhy> poses = Curve({{1, 2, 3}, {4, 5, 6}}, kId, 0);
    EXPECT_EQ(poses[0].p, (V3{9, 9, 9}));
    EXPECT_EQ(poses[1].p, (V3{9, 9, 9}));
}

// Two branches of two elements over particles 1..4; particle 0 and 5 are
// not elements, so their poses stay.
TEST(Deformers, SurfaceBranchesStartAtTheirRestFrameUnderTheRoot)
{
    TParticleData recs[6] = {};
    const V3 rest[6] = {{0, 0, 0}, {1, 0, 0}, {1, 0, -1}, {2, 0, 0}, {2, 0, -1}, {0, 0, -5}};
    for (int i = 0; i < 6; ++i) {
        recs[i].mPos[0] = rest[i].x;
        recs[i].mPos[1] = rest[i].y;
        recs[i].mPos[2] = rest[i].z;
        recs[i].mQuat[3] = 1.0f;
    }
    const std::int16_t map[] = {0, 1, 2, 3, 4};
    CCPS_Descriptor desc;
    desc.mParticleData = recs;
    desc.mParticleIdxE2I = map;
    desc.mNumBranches = 2;
    desc.mNumBonesPerBranch = 2;
    CRectangularSurfaceGD gd(&desc);

    // Root moved to (10, 0, 0) and turned a quarter about z; the simulated
    // positions hang each branch straight down from its rest point.
    const Quat quarterZ{0, 0, kS, kS};
    const TPosQuatPhy marker{{9, 9, 9}, {0, 0, 0, 1}};
    std::vector<TPosQuatPhy> poses(6, marker);
    poses[0] = {{10, 0, 0}, quarterZ};
    const V3 sim[6] = {{7, 7, 7}, {7, 7, 7}, {10, 1, -1}, {7, 7, 7}, {10, 2, -1}, {7, 7, 7}};
    gd.ComputeGD(poses.data(), sim);

    EXPECT_EQ(poses[0].p, (V3{10, 0, 0})) << "the root is not an element";
    EXPECT_EQ(poses[5].p, (V3{9, 9, 9}));
    // Branch 0 starts at root + R(quarter z)(1, 0, 0) = (10, 1, 0), not at
    // the simulated position of particle 1.
    EXPECT_NEAR(poses[1].p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(poses[1].p.y, 1.0f, 1e-5f);
    EXPECT_NEAR(poses[3].p.y, 2.0f, 1e-5f);
    // Its link points down: x axis (0, 1, 0) turned onto (0, 0, -1).
    const V3 x1 = gd::XAxis(poses[1].q);
    EXPECT_NEAR(x1.z, -1.0f, 1e-4f);
    ExpectSameRotation(poses[2].q, poses[1].q);
    EXPECT_EQ(poses[2].p, (V3{10, 1, -1}));
    EXPECT_EQ(poses[4].p, (V3{10, 2, -1}));

    // One bone per branch: each writes its first element's rest frame.
    desc.mNumBonesPerBranch = 1;
    const std::int16_t single[] = {0, 1, 3};
    desc.mParticleIdxE2I = single;
    std::vector<TPosQuatPhy> one(6, marker);
    one[0] = {{10, 0, 0}, quarterZ};
    gd.ComputeGD(one.data(), sim);
    EXPECT_NEAR(one[3].p.y, 2.0f, 1e-5f);
    ExpectSameRotation(one[3].q, quarterZ);
    EXPECT_EQ(one[2].p, (V3{9, 9, 9}));
}
