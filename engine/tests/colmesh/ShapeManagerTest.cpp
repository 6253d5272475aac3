// The shape manager: ids, use counts, the keep flag, record reuse, and that
// no holder is ever left with a freed mesh.
#include <gtest/gtest.h>

#include "cooked_mesh.h"
#include "phy/res/ShapeManager.h"
#include "phy/col/TriMeshDescriptor.h"

namespace {

using namespace qor;
using namespace qor::phy;
namespace cook = qor::tools::phycook;

// Checks a shape manager that hands out ids for meshes read from cooked data, using one cooked
// cube registered many times. Register makes a new shape from that cube, and the tests then pass
// its id to UseShape, ReleaseShape, AsTriMesh and Find to see whether the shape is still there. A
// shape's life hangs on its use count and keep flag, and Clear overrides the flag. The cube is
// declared before the manager, so the manager is destroyed first, while the cube's data still
// exists.
struct ShapeManagerTest : ::testing::Test {
    qortest::TCookedMesh mCube{cook::MakeBox({0.5f, 0.5f, 0.5f})};
    CShapeManager mShapes;
    TShapeId Register(bool keep = false) { return mShapes.RegisterShape(res::CResLock(&mCube.mRes), keep, &mCube); }
};

TEST_F(ShapeManagerTest, RegistrationReadsTheMeshAndKeepsTheCallersData)
{
    EXPECT_EQ(mShapes.GetNumShapes(), 0u);
    EXPECT_EQ(mShapes.GetNumBuckets(), 1u);
    const TShapeId id = Register();
    ASSERT_NE(id, kNoShape);
    const CTriMesh_Descriptor* mesh = mShapes.AsTriMesh(id);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->mIsValid);
    // Six sides of the box, two triangles each.
    EXPECT_EQ(mesh->mNumFaces, 12u);
    EXPECT_EQ(mShapes.Find(id)->mUserData, &mCube);
    // Registering is not a use: the count starts at 0 and rises only with UseShape.
    EXPECT_EQ(mShapes.Find(id)->mUseCount, 0);

    // No mesh entry, or a reference to nothing: still a shape, an invalid mesh.
    const TShapeId empty = mShapes.RegisterShape(res::CResLock(), false, nullptr);
    ASSERT_NE(empty, kNoShape);
    EXPECT_FALSE(mShapes.AsTriMesh(empty)->mIsValid);
    const phyShapeManager handle(&mShapes);
    const TShapeId viaRef = handle.RegisterShape(res::CResRef(), false, nullptr);
    ASSERT_NE(viaRef, kNoShape);
    EXPECT_FALSE(mShapes.AsTriMesh(viaRef)->mIsValid);
    // The handle wraps mShapes, so its count takes in the cube, the empty lock and the empty
    // reference.
    EXPECT_EQ(handle.GetNumShapes(), 3u);
}

TEST_F(ShapeManagerTest, UsesCountAndTheLastReleaseFreesUnkeptShapes)
{
    struct TCase {
        const char* what;
        bool keep;
        int uses;
        int releases;
        bool registered;
    };
    const TCase cases[] = {
        {"two uses, one release: stays", false, 2, 1, true},
        {"two uses, two releases: goes", false, 2, 2, false},
        {"released right after registering: goes", false, 0, 1, false},
        {"kept: survives releases past zero", true, 1, 5, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Read afresh for each case, because a shape that stays registered is carried into the
        // next: the first case leaves one, so the second starts from 1.
        const unsigned before = mShapes.GetNumShapes();
        const TShapeId id = Register(c.keep);
        for (int i = 0; i < c.uses; ++i) EXPECT_EQ(mShapes.UseShape(id), id);
        // Releases beyond the last use still return true while the shape exists. The kept case
        // makes five for a single use, and its count must not drop below zero.
        for (int i = 0; i < c.releases; ++i) EXPECT_TRUE(mShapes.ReleaseShape(id));
        EXPECT_EQ(mShapes.AsTriMesh(id) != nullptr, c.registered);
        EXPECT_EQ(mShapes.GetNumShapes(), before + (c.registered ? 1u : 0u));
        if (c.registered) EXPECT_GE(mShapes.Find(id)->mUseCount, 0);
    }
}

TEST_F(ShapeManagerTest, RecordsAreReusedAndBucketsGrowByThirtyTwo)
{
    const TShapeId first = Register();
    ASSERT_TRUE(mShapes.ReleaseShape(first));
    const TShapeId second = Register();
    EXPECT_NE(second, first); // the freed record went behind the free head
    EXPECT_EQ(Register(), first);
    // With second and the reused first already live, 29 more make 31, one short of the 32 records
    // in a bucket.
    for (int i = 0; i < 29; ++i) (void)Register();
    EXPECT_EQ(mShapes.GetNumBuckets(), 1u);
    (void)Register(); // the 32nd takes the bucket's last free record
    EXPECT_EQ(mShapes.GetNumBuckets(), 2u);
    EXPECT_EQ(mShapes.GetNumShapes(), 32u);
}

TEST_F(ShapeManagerTest, UnknownIdsAreRefused)
{
    const TShapeId id = Register();
    // The null id, one just past a live id, the address of an object that is no shape, and one far
    // outside the pool.
    const TShapeId bogus[] = {kNoShape, id + 1, reinterpret_cast<TShapeId>(&mCube), id + 64 * sizeof(void*) * 1000};
    for (const TShapeId b : bogus) {
        EXPECT_EQ(mShapes.UseShape(b), kNoShape);
        EXPECT_FALSE(mShapes.ReleaseShape(b));
        EXPECT_EQ(mShapes.AsTriMesh(b), nullptr);
    }
    ASSERT_TRUE(mShapes.ReleaseShape(id));
    EXPECT_FALSE(mShapes.ReleaseShape(id)); // gone: its record is free
    EXPECT_EQ(mShapes.UseShape(id), kNoShape);
}

TEST_F(ShapeManagerTest, ClearNeverFreesAMeshInUse)
{
    const TShapeId idle = Register();
    const TShapeId kept = Register(true);
    const TShapeId held = Register(true);
    (void)mShapes.UseShape(held);
    const CTriMesh_Descriptor* mesh = mShapes.AsTriMesh(held);
    // Clear returns how many shapes it had to leave because they are in use. The keep flag alone
    // does not save a shape, so kept goes and held stays.
    EXPECT_EQ(mShapes.Clear(), 1u);
    EXPECT_EQ(mShapes.AsTriMesh(idle), nullptr);
    EXPECT_EQ(mShapes.AsTriMesh(kept), nullptr);
    EXPECT_EQ(mShapes.AsTriMesh(held), mesh);
    EXPECT_EQ(mesh->mNumFaces, 12u);
    // The holder's release is now the last: the keep flag was dropped.
    EXPECT_TRUE(mShapes.ReleaseShape(held));
    EXPECT_EQ(mShapes.GetNumShapes(), 0u);

    // With nothing in use the pool starts over: one bucket, record 0 first.
    for (int i = 0; i < 40; ++i) (void)Register();
    // Forty shapes need a second bucket; with no uses among them Clear leaves none behind and
    // gives that bucket up.
    EXPECT_EQ(mShapes.Clear(), 0u);
    EXPECT_EQ(mShapes.GetNumBuckets(), 1u);
    EXPECT_EQ(mShapes.GetUsedHead(), GDynamicIterablePool<TShape_Descriptor>::kNone);
    const TShapeId again = Register();
    EXPECT_EQ(mShapes.Find(again), &mShapes.Entry(0).mValue);
}

} // namespace
