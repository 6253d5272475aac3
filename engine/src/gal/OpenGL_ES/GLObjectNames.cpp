#include "gal/OpenGL_ES/GLObjectNames.h"

#include "gal/GeometryBuffer.h"
#include "gal/OpenGL_ES/2_0/Program.h"
#include "gal/OpenGL_ES/Texture.h"

namespace qor::gal::GLES {

// The device objects of this back end are CTexture and CProgram. Anything
// else (a texture with no GL object behind it) has no name: checked, not
// assumed, since a wrong cast here would bind a random name.

GLuint TextureName(const CTextureBase* texture)
{
    const auto* gl = dynamic_cast<const CTexture*>(texture);
    return gl ? gl->GetGLName() : 0;
}

GLenum TextureTarget(const CTextureBase* texture)
{
    const auto* gl = dynamic_cast<const CTexture*>(texture);
    return gl ? gl->GetGLTarget() : static_cast<GLenum>(GL_TEXTURE_2D);
}

GLuint ProgramName(const CProgramBase* program)
{
    const auto* gl = dynamic_cast<const CProgram*>(program);
    return gl ? gl->GetProgramName() : 0;
}

bool GetVertexStreams(const CGeometryBuffer* /*buffer*/, std::uint32_t /*mask*/, TVertexStreams& streams)
{
    // SEAM: the shared geometry buffer's stream layout, buffer objects and
    // read locks come with the geometry buffer itself. Until then no stream
    // can be reached and no attribute is set from a buffer.
    streams = TVertexStreams();
    return false;
}

void ReleaseVertexStreams(const CGeometryBuffer* /*buffer*/, TVertexStreams& streams) { streams.mLocked = false; }

} // namespace qor::gal::GLES
