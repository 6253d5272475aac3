#pragma once
// How the state cache reaches the GL objects behind the graphics device's
// objects: the texture and program names, and the vertex streams of a
// geometry buffer.
//
// The platform texture and program write their GL names into the device
// fields of their bases when they make or delete their objects, so a bind
// reads a field: it never asks which class the object is. A texture or
// program of another class leaves the fields 0 and binds nothing.

#include <cstdint>

#include <GLES2/gl2.h>

#include "gal/base/ProgramBase.h"
#include "gal/base/TextureBase.h"

namespace qor::gal {
class CGeometryBuffer;
} // namespace qor::gal

namespace qor::gal::GLES {

// The GL name of a texture object; 0 for null or a texture without one.
inline GLuint TextureName(const CTextureBase* texture) { return texture ? texture->mDeviceName : 0; }
// Its target (GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP); GL_TEXTURE_2D for null
// or a texture without a target of its own.
inline GLenum TextureTarget(const CTextureBase* texture)
{
    return texture && texture->mDeviceTarget ? static_cast<GLenum>(texture->mDeviceTarget)
                                             : static_cast<GLenum>(GL_TEXTURE_2D);
}
// The GL name of a linked program; 0 for null or an unlinked program.
inline GLuint ProgramName(const CProgramBase* program) { return program ? program->mDeviceName : 0; }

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
