#pragma once
// The OpenGL ES geometry buffer: one vertex and one index buffer object per
// buffer. A Static buffer uploads the whole store of a side when a write lock
// of that side ends (every range, since ranges share the objects); a Dynamic
// buffer has no buffer objects and is drawn from the CPU copy.
//
// Main thread only, with the graphics context current when a write lock ends
// or the buffer is destroyed.

#include <cstdint>

#include <GLES2/gl2.h>

#include "gal/GeometryBuffer.h"

namespace qor::gal::GLES {

class CGeometryBuffer : public qor::gal::CGeometryBuffer {
public:
    CGeometryBuffer(CRenderAPI* api, std::uint32_t vertexFormat, Buffer::EBufferType type,
                    std::uint32_t strideAlignment);
    // Deletes the buffer objects it made (names other than 0).
    ~CGeometryBuffer() override;

    // For a Static buffer whose side was locked with the write bit: replaces
    // that side's buffer object with a new one holding the whole store
    // (glDeleteBuffers, glGenBuffers, glBufferData GL_STATIC_DRAW; the
    // binding goes through the render target's state cache when there is
    // one), then the base unlock. Always true.
    bool UnlockVertices() override;
    bool UnlockIndices() override;
    using qor::gal::CGeometryBuffer::UnlockIndices;
    using qor::gal::CGeometryBuffer::UnlockVertices;

    GLuint GetVertexBufferName() const { return mVertexBuffer; }
    GLuint GetIndexBufferName() const { return mIndexBuffer; }

    GLuint mVertexBuffer = 0;
    GLuint mIndexBuffer = 0;

private:
    // Replaces the buffer object `name` of `target` with the given bytes.
    void _Upload(GLenum target, GLuint& name, const void* data, std::uint32_t bytes);
};

} // namespace qor::gal::GLES
