// Mesh handles: counted references across copies and assignment, the three
// forms of a stream accessor, locks and resizing through a handle, and the
// writer path from Resize to the upload of a Static buffer.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "GLTestContext.h"
#include "gal/Geometry.h"
#include "gal/OpenGL_ES/GeometryBuffer.h"
#include "gal/api/galMesh.h"
#include "sal/gles/gl.h"
#include "vyn/stats.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using qor::galMesh;
using qor::galMeshData;
using qor::GVec2;
using qor::GVec3;
using qor::GVec4;
using qor::dtl::TBaseStrideIterator;
using qor::dtl::TypeId;
using qor::gal::CGeometry;
using qor::gal::CGeometryBuffer;
using qor::gal::CGeometryData;
namespace Buffer = qor::gal::Buffer;
namespace Geometry = qor::gal::Geometry;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using Palette = qor::dtl::TStrideConstIterator<unsigned char>;

// Interned names and the statistics a geometry counts itself in, started
// when no other test did.
class CGeometryEnv {
public:
    // Must run before a Name or a geometry is made. It returns false at the first step that fails.
    // Stats_Init runs when no manager exists yet, and mOwnStats then records that this object has
    // to end it.
    bool Start()
    {
        if (!qor::vyn::CHStrMgr::mHolder.Init()) return false;
        if (!qor::vyn::sStatManager) {
            if (!qor::vyn::Stats_Init()) return false;
            mOwnStats = true;
        }
        return true;
    }
    // Ends the statistics if Start began them here, so a manager set up elsewhere stays alive.
    // Without a Start, or on a second call, the flag is false and nothing happens. The interned
    // names are not undone.
    void Stop()
    {
        if (mOwnStats) qor::vyn::Stats_End();
        mOwnStats = false;
    }

private:
    bool mOwnStats = false;
};

// A stack geometry that counts how often its last reference went instead of
// freeing itself, so a handle that drops the count to zero too early shows.
struct TGeo : CGeometry {
    // Interns a name on construction, so CGeometryEnv::Start has to come first. The reference
    // count starts at zero and the first handle takes it to 1.
    TGeo() : CGeometry(Name("Mesh"), nullptr) {}
    void DeleteMe() override { ++mDeletes; }
    // Expected to be 1 once the last handle has gone. A higher value means the count reached zero
    // more than once.
    int mDeletes = 0;
};

// The same for a locked view.
struct TData : CGeometryData {
    void DeleteMe() override { ++mDeletes; }
    int mDeletes = 0;
};

// Init with a private buffer and one subset of `vertices` and `indices`.
bool Build(TGeo& g, std::uint32_t format, Buffer::EBufferType type, std::uint16_t vertices, std::uint32_t indices)
{
    // The chain stops at the first failure. The subset has to exist before it can be sized, and
    // its index must be 0 because ResizeSubset addresses it by that number.
    return g.Init(Geometry::TriangleList, format, type) && g.AddSubSet(Name("s"), Palette()) == 0 &&
           g.ResizeSubset(0, vertices, indices);
}

// The typed empty result: null begin and end, but with the element type of T, const or not, and
// sizeof(T) as both stride and element size. For GVec2<float> that is a stride of 8. The tests
// hold it apart from a default TBaseStrideIterator(), which accessors give when a view is there
// but its stream does not fit.
template <class T> TBaseStrideIterator EmptyOf(bool constant)
{
    const auto size = static_cast<std::uint32_t>(sizeof(T));
    return TBaseStrideIterator(constant ? TypeId<const T>() : TypeId<T>(), nullptr, nullptr, size, size);
}

// Copies, assignment (also to itself and to an empty handle) and
// destruction of either handle leave every count as many references as
// there are handles, and the object goes exactly when the last one does.
template <class THandle, class TObject, class TConstPtr> void ExpectBalancedReferences()
{
    // Both objects live outside the inner block, so their counts and mDeletes can still be read
    // after the handles are destroyed.
    TObject a, b;
    {
        THandle writable(&a);
        EXPECT_EQ(1, a.GetRefCount());
        // The cast to the const pointer type selects the read-only constructor. Such a handle
        // still counts a reference but leaves mWritable null.
        THandle readOnly(static_cast<TConstPtr>(&b));
        EXPECT_EQ(1, b.GetRefCount());
        EXPECT_EQ(nullptr, readOnly.mWritable);

        THandle copy(writable);
        EXPECT_EQ(2, a.GetRefCount());
        EXPECT_EQ(&a, copy.mWritable);

        // Moves one reference from `a` to `b`: the count of `a` falls from 2 to 1 and that of `b`
        // rises from 1 to 2.
        copy = readOnly;
        EXPECT_EQ(1, a.GetRefCount());
        EXPECT_EQ(2, b.GetRefCount());
        EXPECT_EQ(nullptr, copy.mWritable) << "assignment copies the read-only field too";

        // The only handle on `a` assigned to itself: releasing first would
        // drop `a` before the reference is taken again.
        THandle& alias = writable;
        writable = alias;
        EXPECT_EQ(1, a.GetRefCount());
        EXPECT_EQ(0, a.mDeletes);
        EXPECT_EQ(&a, writable.mWritable);

        // Assigning an empty handle releases what was held, so `b` goes from 2 back to 1, kept by
        // readOnly, and must not be deleted yet.
        copy = THandle();
        EXPECT_EQ(1, b.GetRefCount());
        EXPECT_EQ(nullptr, copy.mWritable);
        EXPECT_EQ(0, b.mDeletes);
    }
    // At the end of the block copy is empty, so writable and readOnly release the last references.
    // Each count drops from 1 to 0 and DeleteMe runs once per object.
    EXPECT_EQ(0, a.GetRefCount());
    EXPECT_EQ(0, b.GetRefCount());
    EXPECT_EQ(1, a.mDeletes);
    EXPECT_EQ(1, b.mDeletes);
}

class MeshHandleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mEnv.Start()); }
    // Googletest runs TearDown even when the assertion in SetUp failed, which Stop allows for
    // through its flag.
    void TearDown() override { mEnv.Stop(); }
    CGeometryEnv mEnv;
};

TEST_F(MeshHandleTest, ReferencesStayBalanced)
{
    {
        SCOPED_TRACE("galMesh");
        ExpectBalancedReferences<galMesh, TGeo, const CGeometry*>();
    }
    {
        SCOPED_TRACE("galMeshData");
        ExpectBalancedReferences<galMeshData, TData, const CGeometryData*>();
    }
}

TEST_F(MeshHandleTest, EmptyAndReadOnlyHandlesRefuseWhatNeedsMore)
{
    galMesh none;
    EXPECT_EQ(0u, none.Semantics());
    EXPECT_FALSE(none.Lock());
    // The const overloads of Lock, Unlock and LockedData are the read-only forms and the plain
    // ones are the write forms. std::as_const picks the read-only form on a handle that is not
    // const itself.
    EXPECT_FALSE(std::as_const(none).Lock());
    EXPECT_FALSE(none.Unlock());
    EXPECT_FALSE(std::as_const(none).Unlock());
    EXPECT_FALSE(none.Resize(4, 6));
    EXPECT_EQ(nullptr, none.LockedData().mData.get());
    EXPECT_EQ(nullptr, std::as_const(none).LockedData().mData.get());
    const galMeshData noData;
    EXPECT_EQ(0u, noData.Semantics());
    EXPECT_EQ(0u, noData.IdxCount());
    EXPECT_EQ(0u, noData.VtxCount());
    // Without a view the accessor still reports its element type, const here because noData is
    // const.
    EXPECT_EQ(EmptyOf<GVec4<float>>(true), noData.Weights());

    TGeo g;
    ASSERT_TRUE(Build(g, 0x042, Buffer::Dynamic, 4, 6));
    // The geometry is writable. It is the const pointer given to the constructor that makes this
    // handle read-only.
    galMesh ro(static_cast<const CGeometry*>(&g));
    EXPECT_EQ(0x042u, ro.Semantics());
    EXPECT_FALSE(ro.Lock());
    EXPECT_FALSE(ro.Resize(8, 12));
    // The refused Resize must leave the range at the 4 vertices that Build gave it.
    EXPECT_EQ(4u, g.GetRange()->mVertexCount);

    // A read-only lock through the const form works.
    ASSERT_TRUE(std::as_const(ro).Lock());
    // ro is not a const object, so this calls the write form, which yields empty mesh data for a
    // read-only handle although the lock is held.
    galMeshData empty = ro.LockedData();
    EXPECT_EQ(nullptr, empty.mData.get());
    EXPECT_EQ(EmptyOf<GVec3<float>>(false), empty.Positions());
    EXPECT_EQ(EmptyOf<GVec3<float>>(true), std::as_const(empty).Positions());

    galMeshData view = std::as_const(ro).LockedData();
    ASSERT_EQ(g.GetBuffer()->GetData(), view.mData.get());
    EXPECT_EQ(nullptr, view.mWritable);
    // With mWritable null the plain accessor gives the typed empty iterator. When mWritable is set
    // but the stream is locked read-only, it gives the default iterator instead, as
    // ReadOnlyLockClearsTheWritableAccessors checks.
    EXPECT_EQ(EmptyOf<GVec3<float>>(false), view.Positions()) << "no writable view";
    EXPECT_EQ(4u, std::as_const(view).Positions().size());
    // The refused write unlock must leave the read lock in place, since the const Unlock on the
    // next line still has to succeed.
    EXPECT_FALSE(ro.Unlock()) << "a read-only handle has no write unlock";
    EXPECT_TRUE(std::as_const(ro).Unlock());
}

TEST_F(MeshHandleTest, LocksAndCountsOfTheWholeRange)
{
    TGeo g;
    ASSERT_TRUE(Build(g, 0x066, Buffer::Dynamic, 24, 36)); // Position, Normal, TexUV0
    galMesh mesh(&g);
    ASSERT_TRUE(mesh.Lock());
    // Both refused attempts must leave the first lock untouched: vertices and indices still report
    // kWrite afterwards, and one Unlock is enough to free them.
    EXPECT_FALSE(mesh.Lock()) << "locks do not nest";
    EXPECT_FALSE(std::as_const(mesh).Lock());
    EXPECT_EQ(Buffer::kWrite, g.GetBuffer()->GetVertexLock());
    EXPECT_EQ(Buffer::kWrite, g.GetBuffer()->GetIndexLock());

    // Holds a reference to the view beyond the Unlock below, which is how the emptied counts can
    // be seen through the same handle.
    const galMeshData d = mesh.LockedData();
    EXPECT_EQ(36u, d.IdxCount());
    EXPECT_EQ(24u, d.VtxCount());
    // The 0x066 asked for in Build with bit 0 added. That bit is not part of the format passed to
    // Init and stands for the index stream.
    EXPECT_EQ(0x067u, d.Semantics());
    EXPECT_TRUE(mesh.Unlock());
    EXPECT_EQ(0u, g.GetBuffer()->GetVertexLock());
    EXPECT_EQ(0u, d.IdxCount()) << "a Dynamic buffer empties the view at unlock";
    EXPECT_TRUE(mesh.Lock()) << "free to lock again";
    EXPECT_TRUE(mesh.Unlock());
}

TEST_F(MeshHandleTest, ResizeOnlyASingleSubset)
{
    TGeo g;
    ASSERT_TRUE(Build(g, 0x002, Buffer::Dynamic, 4, 6));
    galMesh mesh(&g);
    // With one subset, the whole range and the subset are the same thing, so both must go from 4
    // vertices to 10 and the indices from 6 to 15.
    EXPECT_TRUE(mesh.Resize(10, 15));
    EXPECT_EQ(10u, g.GetRange()->mVertexCount);
    EXPECT_EQ(15u, g.GetRange()->mIndexCount);
    EXPECT_EQ(10u, g.GetSubSet(0).GetVertexCount());

    ASSERT_EQ(1u, g.AddSubSet(Name("t"), Palette()));
    ASSERT_TRUE(g.ResizeSubset(1, 2, 3));
    // A total of 20 vertices does not say how to split them between subsets, so the call is
    // refused and changes nothing. The range stays at the sums 10 + 2 = 12 vertices and 15 + 3 =
    // 18 indices.
    EXPECT_FALSE(mesh.Resize(20, 30)) << "two subsets";
    EXPECT_EQ(12u, g.GetRange()->mVertexCount);
    EXPECT_EQ(18u, g.GetRange()->mIndexCount);
    EXPECT_EQ(10u, g.GetSubSet(0).GetVertexCount());
    EXPECT_EQ(15u, g.GetSubSet(0).GetIndexCount());
    EXPECT_EQ(2u, g.GetSubSet(1).GetVertexCount());
}

// The form each accessor gives for what a slot holds.
TEST_F(MeshHandleTest, AccessorFormsFollowTheSlotsElementType)
{
    GVec3<float> store[4] = {};
    // Makes a stream over store with a fixed stride of 12 and four elements. Type and element size
    // are the caller's, so a case can be wrong in one of them alone.
    const auto at = [&](qor::dtl::TTypeId type, std::uint32_t size) {
        return TBaseStrideIterator(type, store, store + 4, sizeof(GVec3<float>), size);
    };
    struct TCase {
        const char* what;
        TBaseStrideIterator stream;
        // Whether the plain accessor hands the stream out. False means the default iterator is
        // expected, not the typed empty one. The next field says the same for the const accessor.
        bool writableGetsStream;
        bool constGetsStream;
    };
    const TCase cases[] = {
        {"writable element type", at(TypeId<GVec3<float>>(), 12), true, true},
        {"locked read-only", at(TypeId<const GVec3<float>>(), 12), false, true},
        {"another element type", at(TypeId<GVec4<float>>(), 16), false, false},
        {"another const element type", at(TypeId<const GVec2<float>>(), 8), false, false},
        {"right type, wrong element size", at(TypeId<GVec3<float>>(), 16), false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TData view;
        // Brings the count to 1 before the handle adds its own, so it goes 2 and back to 1 and
        // DeleteMe is not reached while view is on the stack.
        view.AddRef(); // the test's own reference
        view.SetStream(Geometry::Position, c.stream);
        galMeshData d(static_cast<CGeometryData*>(&view));

        // A stream that is handed out keeps its pointers, stride and size but carries the
        // accessor's own type. The first case holds a writable GVec3<float>, yet the const
        // accessor must report const GVec3<float>, so the type is replaced before each comparison.
        TBaseStrideIterator expected = c.stream;
        expected.mTypeId = TypeId<GVec3<float>>();
        EXPECT_EQ(c.writableGetsStream ? expected : TBaseStrideIterator(), d.Positions());
        expected.mTypeId = TypeId<const GVec3<float>>();
        EXPECT_EQ(c.constGetsStream ? expected : TBaseStrideIterator(), std::as_const(d).Positions());
    }

    // Texture sets past 1 have no slot: the empty result, whatever the view.
    TData view;
    view.AddRef();
    galMeshData d(static_cast<CGeometryData*>(&view));
    EXPECT_EQ(EmptyOf<GVec2<float>>(false), d.TexCoords(2));
    EXPECT_EQ(EmptyOf<GVec2<float>>(true), std::as_const(d).TexCoords(2));
    // The stride is that of two floats, which shows that a set without a slot gives the typed
    // empty form and not the default iterator.
    EXPECT_EQ(8u, d.TexCoords(2).mStride);
    EXPECT_EQ(EmptyOf<GVec2<float>>(false), galMeshData().TexCoords(7));
}

// Every accessor reads its own slot of a locked geometry with all streams.
TEST_F(MeshHandleTest, EachAccessorReadsItsOwnSlot)
{
    TGeo g;
    // 0x3FE sets bits 1 to 9, the slots from Position to Weight. Bit 0 is left out because the
    // index stream comes without being asked for.
    ASSERT_TRUE(Build(g, 0x3FE, Buffer::Dynamic, 3, 3));
    galMesh mesh(&g);
    ASSERT_TRUE(mesh.Lock());
    galMeshData d = mesh.LockedData();
    // A const reference to the same handle, so that c picks the const accessors and d the writable
    // ones.
    const galMeshData& c = d;
    const CGeometryData* view = g.GetBuffer()->GetData();
    ASSERT_EQ(view, d.mWritable);
    const auto begin = [&](Geometry::EDataSlot s) { return view->GetStream(s).mBegin; };
    // Rules out null streams first. Otherwise the comparisons below could pass by matching one
    // null pointer with another.
    for (std::uint32_t s = 0; s <= Geometry::Weight; ++s) ASSERT_NE(nullptr, begin(Geometry::EDataSlot(s)));

    EXPECT_EQ(begin(Geometry::Index), d.Indices().mBegin);
    EXPECT_EQ(begin(Geometry::Position), d.Positions().mBegin);
    EXPECT_EQ(begin(Geometry::Color0), d.Colors().mBegin);
    EXPECT_EQ(begin(Geometry::TexUV0), d.TexCoords(0).mBegin);
    EXPECT_EQ(begin(Geometry::TexUV1), d.TexCoords(1).mBegin);
    EXPECT_EQ(begin(Geometry::Bone), d.Bones().mBegin);
    EXPECT_EQ(begin(Geometry::Weight), d.Weights().mBegin);

    EXPECT_EQ(begin(Geometry::Index), c.Indices().mBegin);
    EXPECT_EQ(begin(Geometry::Position), c.Positions().mBegin);
    EXPECT_EQ(begin(Geometry::Normal), c.Normals().mBegin);
    EXPECT_EQ(begin(Geometry::Tangent), c.Tangents().mBegin);
    EXPECT_EQ(begin(Geometry::BiTangent), c.BiTangents().mBegin);
    EXPECT_EQ(begin(Geometry::Color0), c.Colors().mBegin);
    EXPECT_EQ(begin(Geometry::TexUV0), c.TexCoords(0).mBegin);
    EXPECT_EQ(begin(Geometry::TexUV1), c.TexCoords(1).mBegin);
    EXPECT_EQ(begin(Geometry::Bone), c.Bones().mBegin);
    EXPECT_EQ(begin(Geometry::Weight), c.Weights().mBegin);
    EXPECT_EQ(3u, c.Weights().size());
    // The const accessor reports a const element type even though this is a write lock.
    EXPECT_EQ(TypeId<const GVec4<float>>(), c.Weights().mTypeId);
    EXPECT_TRUE(mesh.Unlock());
}

TEST_F(MeshHandleTest, ReadOnlyLockClearsTheWritableAccessors)
{
    TGeo g;
    ASSERT_TRUE(Build(g, 0x022, Buffer::Dynamic, 4, 6)); // Position, Color0
    galMesh mesh(&g);
    ASSERT_TRUE(std::as_const(mesh).Lock());
    // The handle is writable, so the plain LockedData succeeds and sets mWritable even though the
    // lock is read-only. What blocks writing is the const element type of the streams, so the
    // plain accessors return the default iterator.
    galMeshData d = mesh.LockedData();
    ASSERT_NE(nullptr, d.mWritable);

    EXPECT_EQ(TBaseStrideIterator(), d.Positions());
    EXPECT_EQ(TBaseStrideIterator(), d.Indices());
    EXPECT_EQ(TBaseStrideIterator(), d.Colors());
    const auto positions = std::as_const(d).Positions();
    EXPECT_EQ(TypeId<const GVec3<float>>(), positions.mTypeId);
    EXPECT_EQ(4u, positions.size());
    // Positions step by the full vertex stride, because the streams of a vertex are interleaved.
    EXPECT_EQ(g.GetBuffer()->GetStride(), positions.mStride);
    EXPECT_EQ(6u, std::as_const(d).Indices().size());
    EXPECT_TRUE(std::as_const(mesh).Unlock());
}

// Keeps the bytes of every glBufferData call before passing it on, to see
// what reached the buffer objects (ES 2 cannot read a buffer back).
class CUploadCapture {
public:
    struct TUpload {
        GLenum target;
        std::vector<unsigned char> bytes;
    };
    // Copies the current dispatch table and swaps a single entry, so the other GL calls go where
    // they went before. sSelf is set before the table is installed because the static callback
    // reaches the object through it.
    CUploadCapture() : mTable(qor::sal::gles::GL())
    {
        sSelf = this;
        mTable.BufferData = &BufferData;
        mPrev = qor::sal::gles::SetDispatch(&mTable);
    }
    // Puts the old table back before clearing sSelf, so no upload can enter the callback with a
    // null pointer. Captures must not overlap, as they share sSelf.
    ~CUploadCapture()
    {
        qor::sal::gles::SetDispatch(mPrev);
        sSelf = nullptr;
    }
    // A copy would restore the dispatch a second time and clear sSelf while the first object is
    // still in use.
    CUploadCapture(const CUploadCapture&) = delete;
    CUploadCapture& operator=(const CUploadCapture&) = delete;

    std::vector<TUpload> mUploads;

private:
    static void GL_APIENTRY BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        // glBufferData accepts null data to reserve storage without filling it. That is recorded
        // as an empty vector, since there are no bytes to read.
        sSelf->mUploads.push_back({target, p ? std::vector<unsigned char>(p, p + size) : std::vector<unsigned char>()});
        // Passes the call on through the previous table. Going through the installed one would
        // enter this function again.
        sSelf->mPrev->BufferData(target, size, data, usage);
    }

    static inline CUploadCapture* sSelf = nullptr;
    qor::sal::gles::TDispatch mTable;
    const qor::sal::gles::TDispatch* mPrev = nullptr;
};

class MeshWriterTest : public qortest::CGLTest {
protected:
    void SetUp() override
    {
        qortest::CGLTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be checked here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(mEnv.Start());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order. It also runs after a skipped SetUp, where Start was not
        // called and Stop does nothing.
        mEnv.Stop();
        qortest::CGLTest::TearDown();
    }
    CGeometryEnv mEnv;
};

// Resize, lock, write positions, texture coordinates and indices, unlock:
// the volume is recomputed and a Static buffer uploads exactly its CPU copy;
// mesh data kept past the unlock still reads what was written (Static) or
// shows empty streams (Dynamic).
TEST_F(MeshWriterTest, ResizeLockWriteUnlock)
{
    const GVec3<float> points[4] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    const std::uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (const Buffer::EBufferType type : {Buffer::Static, Buffer::Dynamic}) {
        SCOPED_TRACE(type == Buffer::Static ? "Static" : "Dynamic");
        TGeo g;
        ASSERT_TRUE(g.Init(Geometry::TriangleList, 0x042, type)); // Position, TexUV0
        ASSERT_EQ(0u, g.AddSubSet(Name("s"), Palette()));
        galMesh mesh(&g);
        ASSERT_TRUE(mesh.Resize(4, 6));

        // Created after the Resize, so the list holds uploads from the lock and unlock and none
        // from setting up the geometry.
        CUploadCapture uploads;
        galMeshData kept;
        {
            ASSERT_TRUE(mesh.Lock());
            // d lives in the inner block so that its reference is gone before the counts are
            // checked. What remains is kept alone for Static, a count of 1, and kept plus the
            // buffer for Dynamic, a count of 2.
            galMeshData d = mesh.LockedData();
            auto pos = d.Positions();
            auto uv = d.TexCoords(0);
            auto idx = d.Indices();
            ASSERT_EQ(4u, pos.size());
            ASSERT_EQ(4u, uv.size());
            ASSERT_EQ(6u, idx.size());
            EXPECT_TRUE(d.TexCoords(1).empty()) << "the format has no second set";
            const std::uint16_t first = g.GetRange()->mFirstVertex;
            for (std::uint32_t i = 0; i < 4; ++i) {
                pos[i] = points[i];
                // Runs from (0, 1) to (0.75, 0.25). Multiples of a quarter are exact in binary, so
                // the comparison below can ask for equality.
                uv[i] = GVec2<float>(0.25f * i, 1.0f - 0.25f * i);
            }
            // Indices count from the start of the vertex buffer, so the first vertex of the range
            // is added to the local numbers 0 to 3.
            for (std::uint32_t i = 0; i < 6; ++i) idx[i] = static_cast<std::uint16_t>(quad[i] + first);
            kept = d;
        }
        ASSERT_TRUE(mesh.Unlock());

        EXPECT_EQ(GVec3<float>(0, 0, 0), g.mBoxMin);
        EXPECT_EQ(GVec3<float>(2, 2, 2), g.mBoxMax);
        EXPECT_EQ(GVec3<float>(1, 1, 1), g.mSphereCenter);
        // The centre of the box is (1, 1, 1), and each of the four points lies one unit from it
        // along every axis, which makes the distance sqrt(1 + 1 + 1).
        EXPECT_FLOAT_EQ(std::sqrt(3.0f), g.mSphereRadius);

        const auto* buffer = static_cast<const qor::gal::GLES::CGeometryBuffer*>(g.GetBuffer());
        const std::uint32_t stride = buffer->GetStride();
        // A position takes 12 bytes and a texture coordinate 8, so 20 of the 32 bytes hold data.
        // The texture coordinate is read at offset 12 below.
        ASSERT_EQ(32u, stride);
        // The CPU copy holds what was written, interleaved.
        for (std::uint32_t i = 0; i < 4; ++i) {
            GVec3<float> p;
            GVec2<float> t;
            // Copied out of the byte buffer with memcpy, which needs no alignment and avoids
            // reading raw bytes through a float vector pointer.
            std::memcpy(&p, buffer->GetVertexData() + i * stride, sizeof p);
            std::memcpy(&t, buffer->GetVertexData() + i * stride + 12, sizeof t);
            EXPECT_EQ(points[i], p);
            EXPECT_EQ(GVec2<float>(0.25f * i, 1.0f - 0.25f * i), t);
        }
        EXPECT_EQ(0, std::memcmp(quad, buffer->GetIndexData(), sizeof quad));

        if (type == Buffer::Static) {
            // One upload per side, with the indices first because their lock ends first. The
            // positions in this list depend on that order.
            ASSERT_EQ(2u, uploads.mUploads.size());
            const auto& indices = uploads.mUploads[0];
            const auto& vertices = uploads.mUploads[1];
            EXPECT_EQ(static_cast<GLenum>(GL_ELEMENT_ARRAY_BUFFER), indices.target);
            EXPECT_EQ(std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(quad),
                                                 reinterpret_cast<const unsigned char*>(quad) + sizeof quad),
                      indices.bytes);
            EXPECT_EQ(static_cast<GLenum>(GL_ARRAY_BUFFER), vertices.target);
            // Compares the complete vertex copy, including the bytes between the streams that the
            // test did not write.
            EXPECT_EQ(
                std::vector<unsigned char>(buffer->GetVertexData(), buffer->GetVertexData() + buffer->GetVertexBytes()),
                vertices.bytes);
            EXPECT_NE(0u, buffer->GetVertexBufferName());
            EXPECT_NE(0u, buffer->GetIndexBufferName());

            // The buffer let its view go when the second side ended; the
            // kept handle alone holds it, its vertex streams still reading
            // the CPU copy. The indices ended first, while the vertices were
            // still locked, so their stream was emptied.
            EXPECT_EQ(nullptr, buffer->GetData());
            ASSERT_NE(nullptr, kept.mData.get());
            EXPECT_EQ(1, kept.mData->GetRefCount());
            EXPECT_EQ(4u, kept.VtxCount());
            EXPECT_EQ(0u, kept.IdxCount());
            const auto keptPos = std::as_const(kept).Positions();
            ASSERT_EQ(4u, keptPos.size());
            for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(points[i], keptPos[i]);
            EXPECT_TRUE(std::as_const(kept).Indices().empty());
        } else {
            EXPECT_TRUE(uploads.mUploads.empty()) << "a Dynamic buffer has no buffer objects";
            EXPECT_EQ(0u, buffer->GetVertexBufferName());
            EXPECT_EQ(buffer->GetData(), kept.mData.get());
            EXPECT_EQ(2, kept.mData->GetRefCount());
            // A Dynamic buffer keeps its view object for the next lock and empties it at unlock,
            // so the kept handle is still valid but shows no streams.
            EXPECT_EQ(0u, kept.VtxCount());
            EXPECT_EQ(0u, kept.Semantics());
            EXPECT_TRUE(std::as_const(kept).Positions().empty());
        }
    }
}

} // namespace
