#pragma once
// How the state cache reaches the GL objects behind the graphics device's
// objects: the texture and program names, and the vertex streams of a
// geometry buffer. Kept in one place so the state cache depends on those
// classes only here.

#include <cstdint>

#include <GLES2/gl2.h>

namespace qor::gal {
class CTextureBase;
class CProgramBase;
class CGeometryBuffer;
} // namespace qor::gal

namespace qor::gal::GLES {

// The GL name of a texture object; 0 for null or a texture without one.
GLuint TextureName(const CTextureBase* texture);
// Its target (GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP); GL_TEXTURE_2D for null.
GLenum TextureTarget(const CTextureBase* texture);
// The GL name of a linked program; 0 for null or an unlinked program.
GLuint ProgramName(const CProgramBase* program);

// The vertex streams of a geometry buffer for glVertexAttribPointer: the
// buffer object (0 when drawn from the CPU copy) and, per slot, the pointer
// argument (a byte offset into the buffer object, or the address of the
// stream's first element in the CPU copy) and the stride.
struct TVertexStreams {
    GLuint mBufferObject = 0;
    const unsigned char* mData[11] = {};
    std::uint32_t mStride[11] = {};
    bool mLocked = false;
};
// False when the streams of `mask` cannot be reached (a refused read lock).
[[nodiscard]] bool GetVertexStreams(const CGeometryBuffer* buffer, std::uint32_t mask, TVertexStreams& streams);
// Ends a read lock that GetVertexStreams took.
void ReleaseVertexStreams(const CGeometryBuffer* buffer, TVertexStreams& streams);

} // namespace qor::gal::GLES
