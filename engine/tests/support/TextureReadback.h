#pragma once
// Reading a texture's texels back in tests: the texture is attached to a
// framebuffer of its own for the read, and the caller's framebuffer binding
// is restored after. Rows come as OpenGL gives them, row 0 (the bottom)
// first; a texture that cannot be read leaves the 0xCD fill, and `readable`
// (when given) says whether the read happened.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gal/OpenGL_ES/Texture.h"
#include "sal/gles/gl.h"

namespace qortest {

inline std::vector<std::uint8_t> ReadTextureRGBA(const qor::gal::CTextureBase* texture, int width, int height,
                                                 bool* readable = nullptr)
{
    if (readable) *readable = false;
    const auto& gl = qor::sal::gles::GL();
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4, 0xCD);
    if (!texture) return pixels;
    GLint previous = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                            static_cast<const qor::gal::CTexture*>(texture)->GetGLName(), 0);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        if (readable) *readable = true;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    gl.DeleteFramebuffers(1, &fbo);
    return pixels;
}

} // namespace qortest
