// Geometry without GL: subsets in a private buffer, locks on subsets and the
// whole range, bounding volumes, per-bone spheres and the sphere fit.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "gal/Geometry.h"
#include "gal/RenderPrimitive.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/stats.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using qor::GVec3;
using qor::GVec4;
using qor::gal::CGeometry;
using qor::gal::CGeometryBuffer;
namespace Buffer = qor::gal::Buffer;
namespace Geometry = qor::gal::Geometry;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using Palette = qor::dtl::TStrideConstIterator<unsigned char>;

// Starts the global services that a geometry needs, and stops in TearDown only those that this
// fixture started, so that it can share a process with tests that keep them running.
class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        if (!qor::CPropDef::mHolder) {
            ASSERT_TRUE(qor::CPropHolder::StartGlobal());
            mOwnRegistry = true;
        }
        // Statistics are started after the property registry and ended before it in TearDown. The
        // flag is set only once the start has succeeded.
        if (!qor::vyn::sStatManager) {
            ASSERT_TRUE(qor::vyn::Stats_Init());
            mOwnStats = true;
        }
    }
    void TearDown() override
    {
        if (mOwnStats) qor::vyn::Stats_End();
        if (mOwnRegistry) qor::CPropHolder::EndGlobal();
    }
    // A stack geometry: one extra reference so that no release deletes it.
    struct TGeo : CGeometry {
        TGeo() : CGeometry(Name("Geo"), nullptr) { AddRef(); }
    };
    bool mOwnStats = false;
    bool mOwnRegistry = false;
};

TEST_F(GeometryTest, BuiltSubsetsAndResizing)
{
    TGeo g;
    EXPECT_EQ(0u, g.MemSize());
    EXPECT_EQ(CGeometry::kNoSubSet, g.FindSubSet(Name("a")));
    // Format 0x062 has position, colour and one uv: 12 + 4 + 8 = 24 bytes, rounded up to a stride
    // of 32.
    ASSERT_TRUE(g.Init(Geometry::TriangleList, 0x062, Buffer::Dynamic));
    EXPECT_TRUE(g.IsLoaded());
    EXPECT_EQ(32u, g.GetBuffer()->GetStride());

    EXPECT_EQ(0u, g.AddSubSet(Name("a"), Palette()));
    EXPECT_EQ(0u, g.GetSubSet(0).mFirstIndex);
    EXPECT_EQ(0u, g.GetSubSet(0).mFirstVertex);
    ASSERT_TRUE(g.ResizeSubset(0, 4, 6));
    ASSERT_NE(nullptr, g.GetRange());
    EXPECT_EQ(4u, g.GetRange()->mVertexCount);
    EXPECT_EQ(6u, g.GetRange()->mIndexCount);

    const unsigned char pal[3] = {7, 8, 9};
    // A new subset starts where the geometry's range currently ends, here at vertex 4 and index 6,
    // so a subset should get its size before the next one is added.
    EXPECT_EQ(1u, g.AddSubSet(Name("a"), Palette(pal, 3)));
    EXPECT_EQ(0u, g.FindSubSet(Name("a"))) << "the first of two with the same name";
    EXPECT_EQ(4u, g.GetSubSet(1).mFirstVertex);
    EXPECT_EQ(6u, g.GetSubSet(1).mFirstIndex);
    ASSERT_TRUE(g.ResizeSubset(1, 10, 12));
    EXPECT_EQ(14u, g.GetRange()->mVertexCount);
    EXPECT_EQ(18u, g.GetRange()->mIndexCount);
    auto p = qor::gal::SubsetBonePalette(&g, 1);
    ASSERT_EQ(3u, p.size());
    EXPECT_EQ(9u, p[2]);
    EXPECT_TRUE(qor::gal::SubsetBonePalette(&g, 0).empty());
    // A subset number that does not exist gives an empty palette, the same answer as for a subset
    // without one.
    EXPECT_TRUE(qor::gal::SubsetBonePalette(&g, 5).empty());

    // An earlier subset cannot grow past its capacity; within it, only its
    // own end moves and the later subset stays inside the range.
    EXPECT_FALSE(g.ResizeSubset(0, 5, 6));
    // Shrinking changes the subset's count but neither its capacity nor the range, which still has
    // to reach the end of subset 1 at 4 + 10 = 14.
    ASSERT_TRUE(g.ResizeSubset(0, 2, 3));
    EXPECT_EQ(2u, g.GetSubSet(0).GetVertexCount());
    EXPECT_EQ(14u, g.GetRange()->mVertexCount);
    EXPECT_EQ(4u, g.GetSubSet(0).mVertexCapacity);
    // The last may grow past its capacity.
    ASSERT_TRUE(g.ResizeSubset(1, 20, 30));
    EXPECT_EQ(24u, g.GetRange()->mVertexCount);
    EXPECT_EQ(20u, g.GetSubSet(1).mVertexCapacity);
    EXPECT_EQ(g.GetBuffer()->MemSize() + sizeof(CGeometry), g.MemSize());
    EXPECT_FALSE(g.ResizeSubset(2, 1, 1));
    // 65534 vertices alone would fit a buffer, but this subset starts at vertex 4, which puts the
    // end past the limit.
    EXPECT_FALSE(g.ResizeSubset(1, 65534, 1)) << "past the vertex limit";

    // End gives the range back and keeps the subsets.
    g.End();
    EXPECT_FALSE(g.IsLoaded());
    EXPECT_EQ(nullptr, g.GetBuffer());
    EXPECT_EQ(CGeometry::kNoRange, g.mRange);
    EXPECT_EQ(2u, g.GetSubSetCount());
    // End leaves an inverted box, with its minimum at the largest float, so that it contains no
    // point.
    EXPECT_EQ(FLT_MAX, g.mBoxMin.x);
}

TEST_F(GeometryTest, ResizeFailsOnASharedBuffer)
{
    TGeo g;
    g.mBuffer = CGeometryBuffer::Create(nullptr, 0x2, Buffer::Dynamic, 32);
    g.mRange = g.mBuffer->AddRange(4, 6);
    // With a second record behind it, the geometry's range is no longer the last one in the buffer
    // and cannot be resized. This refuses even the smaller size asked for below.
    g.mBuffer->AddRange(4, 6); // another geometry's range
    EXPECT_EQ(0u, g.AddSubSet(Name("s"), Palette()));
    EXPECT_FALSE(g.ResizeSubset(0, 2, 3));
}

TEST_F(GeometryTest, LocksWriteIndicesAndVolumes)
{
    TGeo g;
    ASSERT_TRUE(g.Init(Geometry::TriangleList, 0x003, Buffer::Dynamic));
    g.AddSubSet(Name("a"), Palette());
    ASSERT_TRUE(g.ResizeSubset(0, 2, 3));
    g.AddSubSet(Name("b"), Palette());
    ASSERT_TRUE(g.ResizeSubset(1, 2, 3));
    EXPECT_FALSE(g.Lock(Buffer::kWrite, 7)) << "unknown subset";

    ASSERT_TRUE(g.Lock(Buffer::kWrite, 1));
    const auto* data = g.GetBuffer()->GetData();
    EXPECT_EQ(3u, data->mIndexCount);
    EXPECT_EQ(2u, data->mVertexCount);
    qor::dtl::TStrideIterator<GVec3<float>> pos(data->GetStream(Geometry::Position));
    qor::dtl::TStrideIterator<unsigned short> idx(data->GetStream(Geometry::Index));
    // Stream positions count from the locked subset, so these are vertices 2 and 3 of the range.
    // The index values are not relative to the subset: 2 + i % 2 writes 2, 3, 2.
    pos[0] = GVec3<float>(0, 2, 0);
    pos[1] = GVec3<float>(0, 0, 2);
    for (unsigned short i = 0; i < 3; ++i) idx[i] = static_cast<unsigned short>(2 + i % 2);
    // A second writer is refused, and refusing the vertex lock gives back
    // the index lock it had taken.
    EXPECT_FALSE(g.Lock(Buffer::kWrite, 0));
    EXPECT_TRUE(g.Unlock(false));
    // Unlocking with false skips the volume update. The box still has its starting value, which
    // spans all floats, unlike the inverted box that End leaves.
    EXPECT_EQ(-FLT_MAX, g.mBoxMin.x);
    EXPECT_EQ(FLT_MAX, g.mBoxMax.z);

    // Holding only the vertex side makes the geometry's lock fail halfway, after it has taken the
    // index side. The index lock must then be back at 0, or the buffer would stay blocked.
    ASSERT_TRUE(g.GetBuffer()->LockVertices(Buffer::kWrite, 0, 1, CGeometryBuffer::kAllSlots));
    EXPECT_FALSE(g.Lock(Buffer::kWrite, 0));
    EXPECT_EQ(0u, g.GetBuffer()->GetIndexLock()) << "a refused lock leaves nothing locked";
    g.GetBuffer()->UnlockVertices();

    ASSERT_TRUE(g.Lock(Buffer::kWrite, 0));
    qor::dtl::TStrideIterator<GVec3<float>> first(g.GetBuffer()->GetData()->GetStream(Geometry::Position));
    first[0] = GVec3<float>(0, 0, 0);
    first[1] = GVec3<float>(2, 0, 0);
    // Only subset 0 was locked, but the volume covers the whole range. The points are the origin
    // and 2 on each axis, so the box runs from 0 to 2, its centre is (1, 1, 1), and each point
    // lies sqrt(3) away.
    EXPECT_TRUE(g.Unlock(true));
    EXPECT_EQ(GVec3<float>(0, 0, 0), g.mBoxMin);
    EXPECT_EQ(GVec3<float>(2, 2, 2), g.mBoxMax);
    EXPECT_EQ(GVec3<float>(1, 1, 1), g.mSphereCenter);
    EXPECT_FLOAT_EQ(std::sqrt(3.0f), g.mSphereRadius);

    const CGeometry& cg = g;
    ASSERT_TRUE(cg.Lock(CGeometry::kWholeRange));
    const auto* read = g.GetBuffer()->GetData();
    EXPECT_EQ(6u, read->mIndexCount);
    EXPECT_EQ(qor::dtl::TypeId<const unsigned short>(), read->GetStream(Geometry::Index).mTypeId);
    // Element 4 of the whole range is element 1 of subset 1, written above as 2 + 1 % 2 = 3.
    EXPECT_EQ(3u, qor::dtl::TStrideConstIterator<unsigned short>(read->GetStream(Geometry::Index))[4]);
    EXPECT_TRUE(cg.Unlock());
}

TEST_F(GeometryTest, EmptySubsetLocksNothingOfOthers)
{
    TGeo g;
    ASSERT_TRUE(g.Init(Geometry::TriangleList, 0x003, Buffer::Dynamic));
    g.AddSubSet(Name("a"), Palette());
    ASSERT_TRUE(g.ResizeSubset(0, 4, 6));
    g.AddSubSet(Name("empty"), Palette());
    ASSERT_TRUE(g.ResizeSubset(1, 0, 0));
    // In a buffer lock, count 0 means up to the end. The empty subset starts at vertex 4 of 4, so
    // nothing is left to publish. The lock still succeeds and must be paired with an unlock.
    ASSERT_TRUE(g.Lock(Buffer::kWrite, 1));
    EXPECT_EQ(0u, g.GetBuffer()->GetData()->mStreamBits);
    EXPECT_EQ(0u, g.GetBuffer()->GetData()->mVertexCount);
    EXPECT_TRUE(g.Unlock(false));
}

TEST_F(GeometryTest, NoPositionsGiveAnEmptyBoxAndInfiniteRadius)
{
    TGeo g;
    // Format 0x004 has normals only, so the 3 vertices added below exist but offer no position
    // stream to measure.
    ASSERT_TRUE(g.Init(Geometry::PointList, 0x004, Buffer::Dynamic));
    g.AddSubSet(Name("a"), Palette());
    ASSERT_TRUE(g.ResizeSubset(0, 3, 3));
    g.UpdateVolume();
    EXPECT_EQ(FLT_MAX, g.mBoxMin.x);
    EXPECT_EQ(GVec3<float>(0, 0, 0), g.mSphereCenter);
    EXPECT_TRUE(std::isinf(g.mSphereRadius));
}

TEST_F(GeometryTest, SphereFit)
{
    // Starting values that no fit here produces, so an output that was not written can be seen.
    GVec3<float> c(9, 9, 9);
    float r = 42.0f;
    const GVec3<float> two[2] = {{0, 0, 0}, {4, 2, 0}};
    // The arguments are points, count, iterations, centre and radius. With 0 iterations only the
    // starting centre is written, the midpoint of (0,0,0) and (4,2,0).
    qor::gal::_CalcBoundingSphere(two, 2, 0, c, r);
    EXPECT_EQ(GVec3<float>(2, 1, 0), c);
    EXPECT_EQ(42.0f, r) << "no iteration leaves the radius";

    const GVec3<float> one[1] = {{1, 2, 3}};
    qor::gal::_CalcBoundingSphere(one, 1, 10, c, r);
    EXPECT_EQ(GVec3<float>(1, 2, 3), c);
    EXPECT_EQ(0.0f, r);

    GVec3<float> cube[8];
    // The three low bits of i choose the signs of x, y and z, so corner 6 is (-1, 1, 1). All
    // corners are equally far from the origin, so the centre must stay there.
    for (int i = 0; i < 8; ++i) cube[i] = GVec3<float>(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
    qor::gal::_CalcBoundingSphere(cube, 8, 1, c, r);
    EXPECT_EQ(GVec3<float>(0, 0, 0), c);
    EXPECT_FLOAT_EQ(std::sqrt(3.0f), r);

    r = 5.0f;
    qor::gal::_CalcBoundingSphere(cube, 0, 10, c, r);
    EXPECT_EQ(5.0f, r) << "no points: nothing written";
}

TEST_F(GeometryTest, SkinPoseSpheres)
{
    TGeo g;
    ASSERT_TRUE(g.Init(Geometry::TriangleList, 0x302, Buffer::Dynamic));
    const unsigned char palette[2] = {0, 1};
    g.AddSubSet(Name("plain"), Palette());
    ASSERT_TRUE(g.ResizeSubset(0, 2, 0));
    g.AddSubSet(Name("palette"), Palette(palette, 2));
    ASSERT_TRUE(g.ResizeSubset(1, 2, 0));

    CGeometry::TSkinPose poses[3];
    for (auto& pose : poses) {
        // The matrix is written row by row with the translation as the last element of each row,
        // so it moves points by 10 along x.
        pose.mBind = qor::GMat3x4<float>{{1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0}};
        // A starting radius that none of the results equals, so a pose that the update skipped
        // would show.
        pose.mSphereRadius = 7.0f;
    }
    // The poses have to be set before the unlock below, because its volume update is what fills in
    // their spheres.
    ASSERT_TRUE(g.SetPoseData(qor::dtl::TStrideConstIterator<CGeometry::TSkinPose>(poses, 3)));

    ASSERT_TRUE(g.Lock(Buffer::kWrite, CGeometry::kWholeRange));
    const auto* d = g.GetBuffer()->GetData();
    qor::dtl::TStrideIterator<GVec3<float>> pos(d->GetStream(Geometry::Position));
    qor::dtl::TStrideIterator<GVec4<unsigned char>> bone(d->GetStream(Geometry::Bone));
    qor::dtl::TStrideIterator<GVec4<float>> weight(d->GetStream(Geometry::Weight));
    // Plain subset: both vertices name bone 0 first and bone 1 second, with
    // a second weight of 0 (which counts without a palette).
    pos[0] = GVec3<float>(0, 0, 0);
    pos[1] = GVec3<float>(2, 0, 0);
    // Palette subset: bone numbers 0 and 1 map to poses 0 and 1; the second
    // weight is 0, so pose 1 gets nothing from here.
    pos[2] = GVec3<float>(0, 4, 0);
    pos[3] = GVec3<float>(0, 6, 0);
    for (int v = 0; v < 4; ++v) {
        bone[v] = GVec4<unsigned char>(0, 1, 0, 0);
        weight[v] = GVec4<float>(1, 0, 0, 0);
    }
    EXPECT_TRUE(g.Unlock(true));

    // Pose 0: all four points.
    EXPECT_GT(g.mSkinPoses[0].mSphereRadius, 0.0f);
    // Pose 1: only the plain subset's two points, (0,0,0) and (2,0,0):
    // centre (1,0,0) mapped by the bind translation (10,0,0).
    EXPECT_FLOAT_EQ(11.0f, g.mSkinPoses[1].mSphereCenter.x);
    EXPECT_FLOAT_EQ(0.0f, g.mSkinPoses[1].mSphereCenter.y);
    EXPECT_FLOAT_EQ(1.0f, g.mSkinPoses[1].mSphereRadius);
    // Pose 2: nobody.
    EXPECT_EQ(-1.0f, g.mSkinPoses[2].mSphereRadius);
    EXPECT_EQ(GVec3<float>(0, 0, 0), g.mSkinPoses[2].mSphereCenter);
}

TEST_F(GeometryTest, CountAndEndWithoutBuffer)
{
    const unsigned int id = qor::vyn::Stats_FindOrCreate<int>(Name("gal"), Name("GeometryCount"));
    ASSERT_NE(qor::vyn::kStatInvalid, id);
    // The counter is shared by the whole process, so the test compares with the value found here
    // instead of assuming 0.
    const int before = qor::vyn::Stats_Get<int>(id);
    {
        TGeo g;
        EXPECT_EQ(before + 1, qor::vyn::Stats_Get<int>(id));
        CGeometry::TSkinPose pose;
        ASSERT_TRUE(g.SetPoseData(qor::dtl::TStrideConstIterator<CGeometry::TSkinPose>(&pose, 1)));
        // A range number without a buffer names nothing. End must reset it and drop the poses
        // without trying to remove a range.
        g.mRange = 3; // no buffer: nothing to remove
        g.End();
        EXPECT_TRUE(g.mSkinPoses.empty());
        EXPECT_EQ(CGeometry::kNoRange, g.mRange);
        EXPECT_FALSE(g.Lock(Buffer::kWrite, CGeometry::kWholeRange));
        EXPECT_FALSE(g.Unlock(true));
    }
    // The destructor at the end of the scope takes the count back, although End had already run
    // and the extra reference was never released.
    EXPECT_EQ(before, qor::vyn::Stats_Get<int>(id));
}

} // namespace
