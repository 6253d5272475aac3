// Geometries through the render manager on a headless context: built and
// shared-buffer geometries are uploaded through the state cache, and after
// the context is given up and taken back their loaders rebuild them with the
// same contents in new buffer objects.

#include <cstdint>
#include <vector>

#include "gal/Geometry.h"
#include "gal/OpenGL_ES/GeometryBuffer.h"
#include "gal/OpenGL_ES/StateManager.h"
#include "gal/base/RenderTargetBase.h"
#include "rendermanager_fixture.h"

namespace {

using qor::GVec3;
using qor::gal::CGeometry;
using qor::gal::CGeometryBuffer;
namespace Buffer = qor::gal::Buffer;
namespace Geometry = qor::gal::Geometry;
using qortest::Name;

// Builds a quad: in a private Static buffer, or (shared) in a range of the
// render manager's shared buffer for its description.
struct CQuadLoader {
    qor::gal::CRenderManager* mManager = nullptr;
    bool mShared = false;
    // Counts the loads, so that a rebuild after a context loss can be told from contents that
    // merely survived.
    int mCalls = 0;

    bool Load(qor::gal::CResource* resource, const qor::dtl::any&)
    {
        ++mCalls;
        auto* g = static_cast<CGeometry*>(resource);
        if (mShared) {
            // A reload may find the geometry with an older range, so End gives that up first. The
            // fields are then filled by hand, and the Init without arguments is used because the
            // other form would make a private buffer.
            g->End();
            g->mPrimitiveType = Geometry::TriangleList;
            g->mVertexFormat = 0x3;
            std::uint32_t range = 0;
            if (!mManager->GetSharedGeometryBuffer(g->GetDesc(), 4, 6, range, g->mBuffer)) return false;
            g->mRange = range;
            g->Init();
        } else {
            if (!g->Init(Geometry::TriangleList, 0x3, Buffer::Static)) return false;
            g->AddSubSet(Name("quad"), {});
            if (!g->ResizeSubset(0, 4, 6)) return false;
        }
        if (!g->Lock(Buffer::kWrite, CGeometry::kWholeRange)) return false;
        const auto* data = g->GetBuffer()->GetData();
        qor::dtl::TStrideIterator<GVec3<float>> pos(data->GetStream(Geometry::Position));
        qor::dtl::TStrideIterator<unsigned short> idx(data->GetStream(Geometry::Index));
        // Indices are stored relative to the buffer, not the range: for a range starting at vertex
        // 8 the quad's index 3 is written as 11. In a private buffer the base is 0.
        const std::uint16_t base = g->GetRange()->mFirstVertex;
        // Bit 0 of v gives x and bit 1 gives y, so the corners are (0,0), (1,0), (0,1) and (1,1),
        // all at z = 0.5.
        for (std::uint32_t v = 0; v < 4; ++v) pos[v] = GVec3<float>(float(v & 1), float(v >> 1), 0.5f);
        const unsigned short quad[6] = {0, 1, 2, 2, 1, 3};
        for (std::uint32_t i = 0; i < 6; ++i) idx[i] = static_cast<unsigned short>(base + quad[i]);
        // Passing true recomputes the bounding volume from the new positions, and the test later
        // reads it through mBoxMax.
        return g->Unlock(true);
    }
    // The delegate points at this object and is called again when the context returns, so the
    // loader has to outlive that reload.
    qor::gal::TResourceLoader Delegate() { return qor::gal::TResourceLoader(this, &CQuadLoader::Load); }
};

struct TContents {
    std::vector<float> mPositions;
    std::vector<unsigned short> mIndices; // relative to the range's first vertex
    bool operator==(const TContents&) const = default;
};

TContents Read(const CGeometry& g)
{
    TContents out;
    // A refused lock gives empty contents. Two empty results would compare equal, so the caller
    // checks for 12 floats and 6 indices before it relies on a comparison.
    if (!g.Lock(CGeometry::kWholeRange)) return out;
    const auto* data = g.GetBuffer()->GetData();
    qor::dtl::TStrideConstIterator<GVec3<float>> pos(data->GetStream(Geometry::Position));
    qor::dtl::TStrideConstIterator<unsigned short> idx(data->GetStream(Geometry::Index));
    for (std::uint32_t v = 0; v < pos.size(); ++v) {
        out.mPositions.push_back(pos[v].x);
        out.mPositions.push_back(pos[v].y);
        out.mPositions.push_back(pos[v].z);
    }
    // Taking off the first vertex makes the result independent of where the range lies, so a
    // rebuilt geometry compares equal even if it was placed elsewhere.
    for (std::uint32_t i = 0; i < idx.size(); ++i)
        out.mIndices.push_back(static_cast<unsigned short>(idx[i] - g.GetRange()->mFirstVertex));
    EXPECT_TRUE(g.Unlock());
    return out;
}

GLint ObjectSize(GLenum target, GLuint name)
{
    const auto& gl = qor::sal::gles::GL();
    gl.BindBuffer(target, name);
    // A query that fails leaves the variable untouched, so -1 keeps a failure apart from a buffer
    // of size 0.
    GLint size = -1;
    gl.GetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    gl.BindBuffer(target, 0);
    return size;
}

class GeometryContextTest : public qortest::CRenderFixture {};

TEST_F(GeometryContextTest, BuiltAndSharedGeometriesSurviveAContextLoss)
{
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared buffer" : "private buffer");
        CQuadLoader loader;
        loader.mManager = mManager;
        loader.mShared = shared;
        qor::dtl::CRefPtr<CGeometry> g(
            mManager->CreateGeometry(Name("Quad"), loader.Delegate(), qor::dtl::any(), true));
        ASSERT_TRUE(g);
        ASSERT_TRUE(g->IsLoaded());
        const TContents before = Read(*g);
        ASSERT_EQ(12u, before.mPositions.size());
        ASSERT_EQ(6u, before.mIndices.size());
        EXPECT_EQ(GVec3<float>(1, 1, 0.5f), g->mBoxMax);

        auto* gles = static_cast<qor::gal::GLES::CGeometryBuffer*>(g->GetBuffer());
        ASSERT_NE(0u, gles->GetVertexBufferName());
        // The upload's binding went through the state cache, which mirrors it.
        auto* cache = static_cast<qor::gal::GLES::CStateManager*>(mApi->GetRenderTarget()->GetStateManager());
        EXPECT_EQ(gles->GetIndexBufferName(), cache->mElementArrayBuffer);

        ASSERT_TRUE(mApi->EndContext());
        EXPECT_FALSE(g->IsLoaded());
        EXPECT_EQ(nullptr, g->GetBuffer());
        ASSERT_TRUE(mApi->InitContext());
        // The first call came from CreateGeometry, the second from InitContext.
        EXPECT_EQ(2, loader.mCalls);
        ASSERT_TRUE(g->IsLoaded());
        EXPECT_EQ(before, Read(*g));

        // The pointer has to be fetched again, because EndContext made the geometry let go of its
        // buffer and the reload supplied one anew.
        gles = static_cast<qor::gal::GLES::CGeometryBuffer*>(g->GetBuffer());
        ASSERT_NE(0u, gles->GetVertexBufferName());
        // The expected sizes come from the buffer's own totals and not from 4 vertices and 6
        // indices: an upload covers the whole store, and a shared buffer may hold more than this
        // quad.
        EXPECT_EQ(GLint(gles->GetVertexBytes()), ObjectSize(GL_ARRAY_BUFFER, gles->GetVertexBufferName()));
        EXPECT_EQ(GLint(2 * gles->GetIndexCount()), ObjectSize(GL_ELEMENT_ARRAY_BUFFER, gles->GetIndexBufferName()));
    }
}

TEST_F(GeometryContextTest, DestroyedBufferLeavesNoStaleBindingInTheCache)
{
    auto* cache = static_cast<qor::gal::GLES::CStateManager*>(mApi->GetRenderTarget()->GetStateManager());
    GLuint name = 0;
    {
        // Passing the API, not null as in the buffer tests, is what ties this buffer's bindings to
        // the cache. The write lock then forces an upload, which leaves the new object bound.
        auto b = CGeometryBuffer::Create(mApi, 0x3, Buffer::Static, 32);
        b->AddRange(3, 3);
        ASSERT_TRUE(b->LockVertices(Buffer::kWrite, 0, 0, CGeometryBuffer::kAllSlots));
        b->UnlockVertices();
        name = static_cast<qor::gal::GLES::CGeometryBuffer*>(b.get())->GetVertexBufferName();
        ASSERT_EQ(name, cache->mArrayBuffer);
    }
    // GL unbinds a deleted object; the mirror must agree, or a new object
    // that reuses the name would never be bound.
    EXPECT_EQ(0u, cache->mArrayBuffer);
}

} // namespace
