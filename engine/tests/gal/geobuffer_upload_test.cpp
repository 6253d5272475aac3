// The OpenGL ES geometry buffer on a headless context: a write lock uploads
// the whole store of its side into a fresh buffer object at unlock, a read
// lock uploads nothing, and destruction gives the objects back.

#include <gtest/gtest.h>

#include <cstdint>

#include "GLRecorder.h"
#include "GLTestContext.h"
#include "gal/OpenGL_ES/GeometryBuffer.h"
#include "numeric/vector.h"

namespace {

using qor::gal::CGeometryBuffer;
namespace Buffer = qor::gal::Buffer;
namespace Geometry = qor::gal::Geometry;

class GeoBufferUploadTest : public qortest::CGLTest {};

GLint BufferSize(GLenum target, GLuint name)
{
    const auto& gl = qor::sal::gles::GL();
    gl.BindBuffer(target, name);
    GLint size = -1;
    gl.GetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    gl.BindBuffer(target, 0);
    return size;
}

TEST_F(GeoBufferUploadTest, WriteUnlockReplacesTheObjectWithTheWholeStore)
{
    auto ref = CGeometryBuffer::Create(nullptr, 0x062, Buffer::Static, 32);
    auto* b = static_cast<qor::gal::GLES::CGeometryBuffer*>(ref.get());
    b->AddRange(4, 6);
    b->AddRange(2, 3);

    ASSERT_TRUE(b->LockVertices(Buffer::kWrite, 4, 2, CGeometryBuffer::kAllSlots));
    ASSERT_TRUE(b->LockIndices(Buffer::kWrite, 6, 3));
    EXPECT_TRUE(b->UnlockVertices());
    EXPECT_TRUE(b->UnlockIndices());
    const GLuint vbo = b->GetVertexBufferName();
    const GLuint ibo = b->GetIndexBufferName();
    ASSERT_NE(0u, vbo);
    ASSERT_NE(0u, ibo);
    // Every range goes up, not only the locked run.
    EXPECT_EQ(6 * 32, BufferSize(GL_ARRAY_BUFFER, vbo));
    EXPECT_EQ(9 * 2, BufferSize(GL_ELEMENT_ARRAY_BUFFER, ibo));

    {
        qortest::CGLRecorder rec(true);
        const CGeometryBuffer& cb = *b;
        ASSERT_TRUE(cb.LockVertices(0, 0, CGeometryBuffer::kAllSlots));
        b->UnlockVertices(); // a read lock: nothing to upload
        ASSERT_TRUE(b->LockIndices(Buffer::kRead, 0, 0));
        b->UnlockIndices(); // mode 2 through the writable form: no write bit
        EXPECT_EQ(0u, rec.Calls().size()) << rec.Text();

        ASSERT_TRUE(b->LockVertices(Buffer::kWrite, 0, 0, CGeometryBuffer::kAllSlots));
        b->UnlockVertices();
        EXPECT_EQ(1u, rec.Count("DeleteBuffers"));
        EXPECT_EQ(1u, rec.Count("GenBuffers"));
        EXPECT_EQ(1u, rec.Of("BufferData").size());
        EXPECT_EQ("BufferData(34962, 192, ptr, 35044)", rec.Of("BufferData")[0]);
    }
    EXPECT_EQ(6 * 32, BufferSize(GL_ARRAY_BUFFER, b->GetVertexBufferName()));

    const GLuint last = b->GetVertexBufferName();
    qortest::CGLRecorder rec(true);
    ref.reset();
    EXPECT_EQ(2u, rec.Count("DeleteBuffers")) << rec.Text();
    EXPECT_FALSE(qor::sal::gles::GL().IsBuffer(last));
}

TEST_F(GeoBufferUploadTest, DynamicBuffersNeverMakeObjects)
{
    qortest::CGLRecorder rec(true);
    {
        auto b = CGeometryBuffer::Create(nullptr, 0x062, Buffer::Dynamic, 32);
        b->AddRange(4, 6);
        ASSERT_TRUE(b->LockVertices(Buffer::kWrite, 0, 0, CGeometryBuffer::kAllSlots));
        b->UnlockVertices();
    }
    EXPECT_EQ(0u, rec.Calls().size()) << rec.Text();
}

} // namespace
