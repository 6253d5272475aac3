// The skinning cache on the OpenGL ES render target's state manager (GL calls
// recorded, none needed): which streams it skins, which path it takes, what
// it binds over the geometry's streams, how its buffer follows the geometry,
// and that copies never share results.

#include <array>
#include <cstring>
#include <deque>
#include <vector>

#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "gal/OpenGL_ES/RenderTarget.h"
#include "gal/base/ProgramBase.h"
#include "gal/base/StateManagerBase.h"
#include "gal/geotransforms/SkinningCache.h"
#include "rendertarget_fixture.h"
#include "vyn/ptable/CPropType.h"
#include "vyn/ptable/ptable.h"

namespace {
namespace skinning_cache_test {

using qor::GMat3x4;
using qor::gal::CGeometry;
using qor::gal::CGeometryBuffer;
using qor::gal::CSkinningCache;
using qor::gal::CStateManagerBase;
namespace Buffer = qor::gal::Buffer;
namespace Geometry = qor::gal::Geometry;
using V3 = std::array<float, 3>;

// The tests also write stream masks as plain hex numbers, in which 0x2 is Position, 0x4 Normal,
// 0x8 Tangent and 0x400 SkinRot. A program mask of 0x3 thus asks for positions, and 0x7 for
// positions and normals.
constexpr std::uint32_t kPos = 1u << Geometry::Position;
constexpr std::uint32_t kNormal = 1u << Geometry::Normal;
constexpr std::uint32_t kTangent = 1u << Geometry::Tangent;
constexpr std::uint32_t kBiTangent = 1u << Geometry::BiTangent;
constexpr std::uint32_t kSkinRot = 1u << Geometry::SkinRot;
constexpr std::uint32_t kSkinned = 0x300; // bones and weights
constexpr std::uint32_t kFullFormat = kPos | kNormal | kTangent | kBiTangent | kSkinned;

// M0 moves by (10, 0, 0), M1 scales by 2 and moves by (0, 20, 0).
const GMat3x4<float> kSkin[2] = {
    {{1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0}},
    {{2, 0, 0, 0, 0, 2, 0, 20, 0, 0, 2, 0}},
};
// `count` limits how many matrices the iterator covers and must not exceed the two in kSkin.
// Skin(1) hides M1 so that a test can put bone 1 out of range.
qor::dtl::TBaseStrideIterator Skin(std::uint32_t count = 2)
{
    return qor::dtl::TStrideConstIterator<GMat3x4<float>>(kSkin, count);
}

// A program that only states the streams it needs.
class CStreamsProgram : public qor::gal::CProgramBase {
public:
    explicit CStreamsProgram(std::uint32_t streams)
    {
        mStreams = streams;
        // The extra reference keeps the count above zero when bindings let go of the program,
        // since the tests create it on the stack and nothing may delete it.
        AddRef();
    }
    // The program lays out no cache elements, which is why BindProgram() can pass an empty cache
    // iterator.
    void AddCache(qor::dtl::typed_buffer&) const override {}
    void UpdateCache(const qor::ptable&, const qor::dtl::typed_buffer::iterator&) const override {}
    bool SetConstants(const qor::ptable&, const qor::dtl::typed_buffer::const_iterator&,
                      CStateManagerBase*) const override
    {
        return true;
    }
    bool Draw(int, int, const GMat3x4<float>*, const GMat3x4<float>*, const qor::GMat4x4<float>*,
              qor::dtl::TStrideConstIterator<GMat3x4<float>>, qor::dtl::TStrideConstIterator<unsigned char>,
              const qor::dtl::typed_buffer::const_iterator&, qor::gal::CRenderTargetBase*) const override
    {
        return false;
    }
};

// A geometry on the stack: one extra reference so no release deletes it.
struct TGeo : CGeometry {
    TGeo() : CGeometry(g2test::Name("Skinned"), nullptr) { AddRef(); }
};

// A default vertex hangs fully on bone 0, so M0 takes it from (1, 2, 3) to (11, 2, 3). Many
// expected values below rest on this; with bone 1 instead, M1 gives (2, 24, 6).
struct TVertex {
    V3 mPos{1, 2, 3};
    std::array<unsigned char, 4> mBones{0, 1, 0, 0};
    std::array<float, 4> mWeights{1, 0, 0, 0};
};

// Writes the vertices' streams (those the format has) at vertex `first` of
// the buffer; normals (0, 0, 1), tangents (1, 0, 0), bitangents (0, 1, 0).
void Write(CGeometryBuffer& buffer, std::uint32_t first, const std::vector<TVertex>& vertices)
{
    // The lock starts at `first`, so the stream pointers already point there and v below counts
    // from zero.
    ASSERT_TRUE(buffer.LockVertices(Buffer::kWrite, first, static_cast<std::uint32_t>(vertices.size()),
                                    CGeometryBuffer::kAllSlots));
    const auto& data = *buffer.GetData();
    const auto put = [&](Geometry::EDataSlot slot, std::uint32_t v, const void* value, std::size_t size) {
        const auto& s = data.mStreams[slot];
        // A stream missing from the format is empty and is skipped. The others are written at
        // their own stride, so the layout of the buffer does not matter here.
        if (!s.empty()) std::memcpy(s.mBegin + v * s.mStride, value, size);
    };
    for (std::uint32_t v = 0; v < vertices.size(); ++v) {
        const V3 n{0, 0, 1}, t{1, 0, 0}, b{0, 1, 0};
        // The sizes are in bytes: 12 for three floats, 4 for the bone bytes and 16 for four
        // weights.
        put(Geometry::Position, v, vertices[v].mPos.data(), 12);
        put(Geometry::Normal, v, n.data(), 12);
        put(Geometry::Tangent, v, t.data(), 12);
        put(Geometry::BiTangent, v, b.data(), 12);
        put(Geometry::Bone, v, vertices[v].mBones.data(), 4);
        put(Geometry::Weight, v, vertices[v].mWeights.data(), 16);
    }
    buffer.UnlockVertices();
}

// A built geometry with one subset over the vertices.
void Build(TGeo& g, std::uint32_t format, const std::vector<TVertex>& vertices, std::vector<unsigned char> palette = {})
{
    ASSERT_TRUE(g.Init(Geometry::TriangleList, format, Buffer::Dynamic));
    const auto count = static_cast<std::uint16_t>(vertices.size());
    // Without a palette the iterator is null with size 0, and bone bytes are matrix numbers
    // themselves. With one, a bone byte first picks a palette entry, and that entry names the
    // matrix.
    g.AddSubSet(g2test::Name("all"), qor::dtl::TStrideConstIterator<unsigned char>(
                                         palette.empty() ? nullptr : palette.data(), palette.size()));
    // The subset needs its vertices before Write() can lock them, so the order of these calls
    // matters.
    ASSERT_TRUE(g.ResizeSubset(0, count, count));
    Write(*g.GetBuffer(), 0, vertices);
}

// Owns a render target and one skinning cache. A test builds geometries with Geo() and Build(),
// binds one with BindProgram(), calls the cache's Bind(), then looks at the result through
// BoundFrom() and Bound().
class SkinningCacheTest : public g2test::RecordedGLTest {
protected:
    void SetUp() override
    {
        g2test::RecordedGLTest::SetUp();
        mTarget = qor::vyn::mem::New<qor::gal::GLES::CRenderTarget>(nullptr);
        // When this fails mStates stays null, which is why TearDown() checks it.
        ASSERT_NE(nullptr, mTarget);
        mStates = mTarget->GetStateManager();
    }
    void TearDown() override
    {
        // References are dropped from the outside in: the parameters filled from mRef, mRef
        // itself, then the state manager's bindings. The target goes last because the earlier
        // steps still use it.
        mParams.clear();
        mRef = qor::dtl::CRefPtrConst<CGeometry>();
        if (mStates) mStates->Clear();
        mCache = CSkinningCache(); // releases the skin buffer while the target still exists
        qor::vyn::mem::Delete(mTarget);
    }

    // Geometries live as long as the test's bindings and parameters.
    TGeo& Geo() { return mGeos.emplace_back(); }

    // What a draw does first: the program and the geometry bound.
    void BindProgram(const CStreamsProgram& program, const CGeometry& g)
    {
        mParams.clear();
        mRef = qor::dtl::CRefPtrConst<CGeometry>(&g);
        // The state manager gets the geometry through this parameter, looked up by name and type,
        // and not as an argument of Bind().
        ASSERT_NE(nullptr, mParams.push_back(qor::CPropDef(g2test::Name("Geometry"),
                                                           qor::PropTypeOf<qor::dtl::CRefPtrConst<CGeometry>>()),
                                             &mRef));
        ASSERT_TRUE(mStates->Bind(&program, mParams, qor::dtl::typed_buffer::const_iterator()));
    }

    // The buffer each slot is bound from, as the next stream binding sees it.
    const CGeometryBuffer* BoundFrom(Geometry::EDataSlot slot) const
    {
        // The loop does not stop at the first match: a later entry overrides an earlier one for
        // the same slot, so the last match counts. Null means that nothing is bound there.
        const CGeometryBuffer* from = nullptr;
        for (const auto& b : mStates->mBoundBuffers)
            if (b.first & (1u << slot)) from = b.second;
        return from;
    }
    // Vertex v (a number of the whole buffer) of a bound stream.
    std::vector<float> Bound(Geometry::EDataSlot slot, std::uint32_t v, std::uint32_t floats = 3) const
    {
        std::vector<float> out;
        qor::dtl::TBaseStrideIterator streams[Geometry::SlotCount];
        // A refused lock, like a vertex past the end of the stream, gives an empty vector, so the
        // comparison in the test fails and no stray memory is read.
        if (!mStates->LockBindedData(streams)) return out;
        const auto& s = streams[slot];
        if (v < s.size()) {
            out.resize(floats);
            // Stepping by the stream's own stride lets the same helper read the packed geometry,
            // the narrow skin buffer and the wide one.
            std::memcpy(out.data(), s.mBegin + v * s.mStride, floats * 4);
        }
        // The lock has to be given back here, because a lock still held on the skin buffer makes
        // the cache's next Bind() fail.
        mStates->UnlockBindedData();
        return out;
    }
    const CGeometryBuffer* SkinBuffer() const
    {
        // Null until a Bind() has had something to skin: the cache may have no data yet, or data
        // without a buffer.
        return mCache.GetData() ? mCache.GetData()->mSkinBuffer.get() : nullptr;
    }

    // Owned by the fixture: made with mem::New in SetUp() and freed with mem::Delete in
    // TearDown().
    qor::gal::GLES::CRenderTarget* mTarget = nullptr;
    CStateManagerBase* mStates = nullptr;
    // A deque, because adding at its end leaves existing elements in place. Tests hold references
    // to several geometries at once, and a growing vector would move them.
    std::deque<TGeo> mGeos;
    qor::ptable mParams;
    qor::dtl::CRefPtrConst<CGeometry> mRef;
    CSkinningCache mCache;
};

using F = std::vector<float>;

TEST_F(SkinningCacheTest, PositionsOnlyTakeTheFastPathWithTheDuplicateMap)
{
    TGeo& g = Geo();
    // Vertex 1 sits elsewhere but is marked as a duplicate of vertex 0;
    // vertex 2's weights only sum to one on the fast path (w1 is not read).
    Build(g, kPos | kNormal | kSkinned, {{}, {{5, 5, 5}}, {{1, 2, 3}, {0, 1, 0, 0}, {0.25f, 0.5f, 0, 0}}});
    // There is one entry per vertex: 0xFFFF for a vertex that stands for itself, otherwise the
    // number of the vertex whose result it takes over.
    ASSERT_TRUE(g.mDuplicates.push_back(0xFFFF));
    ASSERT_TRUE(g.mDuplicates.push_back(0));
    ASSERT_TRUE(g.mDuplicates.push_back(0xFFFF));
    CStreamsProgram program(0x3);
    BindProgram(program, g);

    ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
    EXPECT_EQ(kPos, mCache.GetData()->mSkinnedStreams);
    ASSERT_NE(nullptr, SkinBuffer());
    EXPECT_EQ(kPos, SkinBuffer()->GetVertexFormat());
    EXPECT_EQ(12u, SkinBuffer()->GetStride()) << "positions alone are packed";
    EXPECT_EQ(Buffer::Dynamic, SkinBuffer()->GetBufferType());
    EXPECT_EQ(SkinBuffer(), BoundFrom(Geometry::Position));
    EXPECT_EQ(g.GetBuffer(), BoundFrom(Geometry::Index)) << "indices stay the geometry's";

    EXPECT_EQ((F{11, 2, 3}), Bound(Geometry::Position, 0));
    // Skinned on its own, vertex 1 would go from (5, 5, 5) to (15, 5, 5). The equal result shows
    // that vertex 0's output was copied.
    EXPECT_EQ((F{11, 2, 3}), Bound(Geometry::Position, 1));
    // The fast path takes the second weight as 1 - 0.25 = 0.75 and ignores the stored 0.5: 0.25 *
    // (11, 2, 3) + 0.75 * (2, 24, 6) = (4.25, 18.5, 5.25).
    EXPECT_EQ((F{4.25f, 18.5f, 5.25f}), Bound(Geometry::Position, 2));

    // A second bind (a draw binds before and after drawing) skins the
    // geometry's positions again, not its own output.
    ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
    // Skinning the previous output would move x by 10 once more, to 21.
    EXPECT_EQ((F{11, 2, 3}), Bound(Geometry::Position, 0));

    EXPECT_TRUE(mCache.Unbind(mTarget));
    // Unbind() puts the geometry's own stream back, and its positions are as they were written,
    // since skinning writes to the separate buffer only.
    EXPECT_EQ(g.GetBuffer(), BoundFrom(Geometry::Position));
    EXPECT_EQ((F{1, 2, 3}), Bound(Geometry::Position, 0));
}

TEST_F(SkinningCacheTest, PathChoice)
{
    // Vertex 1 is a duplicate of vertex 0 with another position and weights
    // (0.25, 0.5): the fast path copies and ignores w1, the full path does
    // neither.
    const std::vector<TVertex> vertices = {{}, {{1, 2, 3}, {0, 1, 0, 0}, {0.25f, 0.5f, 0, 0}}};
    // Vertex 0's result, taken over through the duplicate map.
    const F fast1{11, 2, 3};
    // The full path uses the weights as stored, though they sum to 0.75: 0.25 * (11, 2, 3) + 0.5 *
    // (2, 24, 6) = (3.75, 12.5, 3.75).
    const F full1{3.75f, 12.5f, 3.75f};
    // Each case differs from the first in one respect that needs the full path. The palette {0, 1}
    // maps each bone to itself, so it changes the path but not the matrices.
    struct TCase {
        const char* mWhat;
        std::uint32_t mProgram;
        std::vector<unsigned char> mPalette;
        F mVertex1;
    } cases[] = {
        {"positions only", 0x3, {}, fast1},
        {"palette in the first subset", 0x3, {0, 1}, full1},
        {"normals", 0x7, {}, full1},
        {"skin rotations", 0x403, {}, full1},
        {"tangents without normals", 0xB, {}, full1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        TGeo& g = Geo();
        // The geometry has the same streams in each case, so the choice depends on the program's
        // mask and the palette alone.
        Build(g, kFullFormat, vertices, c.mPalette);
        ASSERT_TRUE(g.mDuplicates.push_back(0xFFFF));
        ASSERT_TRUE(g.mDuplicates.push_back(0));
        CStreamsProgram program(c.mProgram);
        BindProgram(program, g);
        ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
        EXPECT_EQ(c.mVertex1, Bound(Geometry::Position, 1));
        mCache.Unbind(mTarget);
    }
}

TEST_F(SkinningCacheTest, FullPathOutputsAndTheirBindings)
{
    TGeo& g = Geo();
    // Vertex 0 blends M0 and M1 by 0.25 and 0.75; vertex 1 has its full weight in w1 and none in
    // w0.
    Build(g, kFullFormat, {{{1, 2, 3}, {0, 1, 0, 0}, {0.25f, 0.75f, 0, 0}}, {{1, 2, 3}, {0, 1, 0, 0}, {0, 1, 0, 0}}});
    CStreamsProgram program(kPos | kNormal | kTangent | kBiTangent | kSkinRot | 0x1);
    BindProgram(program, g);
    ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
    // SkinRot is not in the geometry's format: the cache produces it from the blended matrices,
    // while the other outputs are skinned copies of streams the geometry has.
    EXPECT_EQ(kPos | kNormal | kTangent | kBiTangent | kSkinRot, mCache.GetData()->mSkinnedStreams);
    for (auto slot : {Geometry::Position, Geometry::Normal, Geometry::Tangent, Geometry::BiTangent, Geometry::SkinRot})
        EXPECT_EQ(SkinBuffer(), BoundFrom(slot)) << Geometry::SlotName(slot);
    EXPECT_EQ(g.GetBuffer(), BoundFrom(Geometry::Bone));

    EXPECT_EQ((F{4.25f, 18.5f, 5.25f}), Bound(Geometry::Position, 0));
    // The rotation parts scale by 1 and 2, so the blend scales by 0.25 * 1 + 0.75 * 2 = 1.75. The
    // translation does not touch directions.
    EXPECT_EQ((F{0, 0, 1.75f}), Bound(Geometry::Normal, 0)) << "rotated, not renormalised";
    EXPECT_EQ((F{1.75f, 0, 0}), Bound(Geometry::Tangent, 0));
    EXPECT_EQ((F{0, 1.75f, 0}), Bound(Geometry::BiTangent, 0));
    // Nine floats, the 3x3 part of the blended matrix; here it is 1.75 times the identity.
    EXPECT_EQ((F{1.75f, 0, 0, 0, 1.75f, 0, 0, 0, 1.75f}), Bound(Geometry::SkinRot, 0, 9));
    // w0 <= 0: the identity, whatever the other weights.
    EXPECT_EQ((F{1, 2, 3}), Bound(Geometry::Position, 1));
    EXPECT_EQ((F{1, 0, 0, 0, 1, 0, 0, 0, 1}), Bound(Geometry::SkinRot, 1, 9));
}

TEST_F(SkinningCacheTest, NothingToSkinBindsNothing)
{
    TGeo &skinned = Geo(), &noPositions = Geo(), &unskinned = Geo();
    Build(skinned, kPos | kSkinned, {{}});
    Build(noPositions, kNormal | kSkinned, {{}});
    Build(unskinned, kPos | kNormal, {{}});
    struct TCase {
        const char* mWhat;
        const CGeometry* mGeometry;
        // 0x5 lacks the position bit 0x2; 0x7 asks for positions and normals, so in the other two
        // cases the geometry is what falls short.
        std::uint32_t mProgram;
    } cases[] = {
        {"program needs no positions", &skinned, 0x5},
        {"geometry without positions", &noPositions, 0x7},
        {"geometry without bones and weights", &unskinned, 0x7},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        CStreamsProgram program(c.mProgram);
        BindProgram(program, *c.mGeometry);
        // Copied before the cache's Bind() so that the loop below can show that no binding was
        // added, removed or changed.
        const auto before = mStates->mBoundBuffers;
        EXPECT_FALSE(mCache.Bind(Skin(), mTarget));
        // The data exists even when nothing was skinned; its empty stream mask carries the result,
        // and no skin buffer is made.
        ASSERT_NE(nullptr, mCache.GetData());
        EXPECT_EQ(0u, mCache.GetData()->mSkinnedStreams);
        ASSERT_EQ(before.size(), mStates->mBoundBuffers.size());
        for (std::uint32_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(before[i].first, mStates->mBoundBuffers[i].first);
            EXPECT_EQ(before[i].second, mStates->mBoundBuffers[i].second);
        }
        EXPECT_EQ(nullptr, SkinBuffer());
    }
    // No geometry bound at all.
    CStreamsProgram program(0x3);
    BindProgram(program, skinned);
    // Clear() drops the geometry binding that BindProgram() has just made.
    mStates->Clear();
    EXPECT_FALSE(mCache.Bind(Skin(), mTarget));
    EXPECT_FALSE(mCache.Bind(Skin(), nullptr));
}

TEST_F(SkinningCacheTest, BonesAndPaletteBytesPastTheMatricesLeaveVerticesUnskinned)
{
    TGeo &fast = Geo(), &full = Geo();
    // With two matrices, bones 2 and 3 are out of range and bone 1 is the last valid one. The
    // default weights put each vertex fully on its first bone.
    const std::vector<TVertex> vertices = {
        {{1, 2, 3}, {2, 0, 0, 0}}, {{1, 2, 3}, {1, 0, 0, 0}}, {{1, 2, 3}, {3, 0, 0, 0}}};
    Build(fast, kPos | kSkinned, vertices);
    Build(full, kPos | kSkinned, vertices, {1, 0, 7}); // bone 2 -> matrix 7; bone 3 past the palette
    CStreamsProgram program(0x3);

    BindProgram(program, fast);
    ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
    EXPECT_EQ((F{1, 2, 3}), Bound(Geometry::Position, 0));
    EXPECT_EQ((F{2, 24, 6}), Bound(Geometry::Position, 1));
    // The matrix count comes from the iterator: with one matrix, bone 1 is out.
    ASSERT_TRUE(mCache.Bind(Skin(1), mTarget));
    // The same vertex was at (2, 24, 6) a moment ago, so the cache must not reuse results from a
    // bind with more matrices.
    EXPECT_EQ((F{1, 2, 3}), Bound(Geometry::Position, 1));

    BindProgram(program, full);
    ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
    EXPECT_EQ((F{1, 2, 3}), Bound(Geometry::Position, 0));
    // Palette entry 1 holds 0, so bone 1 ends up at M0 and the vertex at (11, 2, 3), not at M1's
    // (2, 24, 6).
    EXPECT_EQ((F{11, 2, 3}), Bound(Geometry::Position, 1));
    EXPECT_EQ((F{1, 2, 3}), Bound(Geometry::Position, 2));
}

TEST_F(SkinningCacheTest, SkinBufferFollowsTheVertexCountAndWidensForNewStreams)
{
    TGeo &four = Geo(), &two = Geo(), &twoMore = Geo();
    // Vertex count is the main difference between the geometries: `two` and `twoMore` match, so
    // switching between them needs no new size.
    Build(four, kPos | kNormal | kSkinned, std::vector<TVertex>(4));
    Build(two, kPos | kNormal | kSkinned, std::vector<TVertex>(2));
    Build(twoMore, kPos | kNormal | kSkinned, std::vector<TVertex>(2));
    CStreamsProgram positions(0x3), normals(0x7);

    BindProgram(positions, four);
    ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
    const CGeometryBuffer* first = SkinBuffer();
    ASSERT_EQ(1u, first->GetRangeCount());
    EXPECT_EQ(4u, first->GetRange(0).mVertexCount);

    BindProgram(positions, two);
    ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
    // Going from four vertices to two keeps the buffer object and only shrinks its single range.
    EXPECT_EQ(first, SkinBuffer());
    EXPECT_EQ(2u, SkinBuffer()->GetRange(0).mVertexCount) << "resized down";
    // Two vertices of 12 bytes, positions only.
    EXPECT_EQ(24u, SkinBuffer()->GetVertexBytes());
    // Kept to compare after the next bind: an unchanged address shows that the storage was not
    // made again.
    const unsigned char* store = SkinBuffer()->GetVertexData();

    BindProgram(positions, twoMore);
    ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
    EXPECT_EQ(1u, SkinBuffer()->GetRangeCount());
    EXPECT_EQ(2u, SkinBuffer()->GetRange(0).mVertexCount);
    EXPECT_EQ(store, SkinBuffer()->GetVertexData()) << "same count: nothing resized";

    // A program that needs normals the buffer lacks: made again, wider.
    BindProgram(normals, twoMore);
    ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
    EXPECT_EQ(kPos | kNormal, SkinBuffer()->GetVertexFormat());
    EXPECT_EQ(SkinBuffer(), BoundFrom(Geometry::Normal));
    EXPECT_EQ((F{0, 0, 1}), Bound(Geometry::Normal, 1));
    const CGeometryBuffer* wide = SkinBuffer();

    // Back to positions only: the wide buffer serves, positions at its stride.
    BindProgram(positions, four);
    // The buffer was last used for two vertices, so this bind has to grow it to four while keeping
    // its format with normals.
    ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
    EXPECT_EQ(wide, SkinBuffer());
    EXPECT_EQ(kPos, mCache.GetData()->mSkinnedStreams);
    // This bind skinned no normals, so those in the wide buffer must not reach the draw; the slot
    // stays with the geometry.
    EXPECT_NE(wide, BoundFrom(Geometry::Normal)) << "only the skinned slots are bound";
    for (std::uint32_t v = 0; v < 4; ++v) EXPECT_EQ((F{11, 2, 3}), Bound(Geometry::Position, v)) << v;
}

TEST_F(SkinningCacheTest, RangeInASharedBufferKeepsItsVertexNumbers)
{
    // The geometry's range starts at vertex 3 of a shared buffer; its indices
    // name vertices 3 and 4, so the skinned vertices must sit there too.
    TGeo& g = Geo();
    g.mBuffer = CGeometryBuffer::Create(nullptr, kPos | kSkinned, Buffer::Dynamic, 32);
    // The first range holds vertices 0 to 2, which do not belong to the geometry. This pushes its
    // own range to vertex 3, something Build() does not do.
    ASSERT_EQ(0u, g.mBuffer->AddRange(3, 0));
    g.mRange = g.mBuffer->AddRange(2, 3);
    ASSERT_EQ(1u, g.mRange);
    g.mVertexFormat = kPos | kSkinned;
    Write(*g.mBuffer, 0, {{{7, 7, 7}}, {{7, 7, 7}}, {{7, 7, 7}}});
    Write(*g.mBuffer, 3, {{}, {{1, 2, 3}, {1, 0, 0, 0}}});
    // Duplicate entries count from the start of the geometry's range, so two are enough although
    // its vertices are 3 and 4 in the buffer.
    ASSERT_TRUE(g.mDuplicates.push_back(0xFFFF));
    ASSERT_TRUE(g.mDuplicates.push_back(0xFFFF));
    qor::gal::CSubSet all;
    // The subset's end is relative to the range too: 2 covers both of its vertices.
    all.mEndVertex = 2;
    ASSERT_TRUE(g.mSubSets.push_back(all));

    CStreamsProgram program(0x3);
    BindProgram(program, g);
    ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
    // Three vertices in front plus the geometry's two. The skin buffer keeps room for the leading
    // ones so that the indices need no change.
    EXPECT_EQ(5u, SkinBuffer()->GetRange(0).mVertexCount);
    EXPECT_EQ((F{11, 2, 3}), Bound(Geometry::Position, 3));
    // Bone 1 without a palette is M1: (1, 2, 3) doubled and moved by 20 in y.
    EXPECT_EQ((F{2, 24, 6}), Bound(Geometry::Position, 4));
}

TEST_F(SkinningCacheTest, RefusedWriteLockBindsTheGeometrysOwnStreams)
{
    TGeo& g = Geo();
    Build(g, kPos | kSkinned, {{}});
    CStreamsProgram program(0x3);
    BindProgram(program, g);
    // A first successful bind is needed to have a skin buffer that can be locked.
    ASSERT_TRUE(mCache.Bind(Skin(), mTarget));
    CGeometryBuffer* skin = mCache.GetData()->mSkinBuffer.get();
    ASSERT_TRUE(skin->LockVertices(0, 0, CGeometryBuffer::kAllSlots)); // someone reads it

    // The write lock fails while the reader holds the buffer. The cache then also withdraws the
    // earlier result, so the draw gets the unskinned positions and not the skinned ones of the
    // last bind.
    EXPECT_FALSE(mCache.Bind(Skin(), mTarget));
    EXPECT_EQ(0u, mCache.GetData()->mSkinnedStreams);
    EXPECT_EQ(g.GetBuffer(), BoundFrom(Geometry::Position));
    // Unlocked before the test ends, as TearDown() releases the buffer together with the cache.
    skin->UnlockVertices();
}

TEST_F(SkinningCacheTest, CopiesAreEmpty)
{
    TGeo& g = Geo();
    Build(g, kPos | kSkinned, {{}});
    CStreamsProgram program(0x3);
    BindProgram(program, g);
    CSkinningCache a;
    ASSERT_TRUE(a.Bind(Skin(), mTarget));
    ASSERT_NE(nullptr, a.GetData());

    CSkinningCache copy(a);
    EXPECT_EQ(nullptr, copy.GetData());
    CSkinningCache assigned;
    // Gives the target data of its own first, so that the null after the assignment shows it was
    // dropped and not just never made.
    ASSERT_TRUE(assigned.Bind(Skin(), mTarget));
    assigned = a;
    EXPECT_EQ(nullptr, assigned.GetData()) << "assignment gives up the target's own data";
    EXPECT_NE(nullptr, a.GetData());
    // Unbind() also succeeds on a cache that has no data.
    EXPECT_TRUE(copy.Unbind(mTarget));
    // The local caches end with this test body, before TearDown() runs, so the bindings made
    // through them are cleared here while their buffers still exist.
    mStates->Clear();
}

} // namespace skinning_cache_test
} // namespace
