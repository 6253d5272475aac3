#pragma once
// A render API for fuzz targets that has no GL context: a display that
// claims an OpenGL ES 2.0 context and one 64 x 64 mode, and a dispatch table
// in place of the library that answers every call the way a working driver
// would (new names, complete framebuffers, shaders that compile and link,
// no errors) without drawing anything. Shaders, variations, passes and the
// render manager's globals and script commands then load as in the engine.
#include <cstdint>
#include <cstring>

#include "sal/display/DisplayBase.h"
#include "sal/gles/gl.h"

namespace qorfuzz {

class CNullDisplay : public qor::sal::CDisplayBase {
public:
    int GetWidth() const override { return kSize; }
    int GetHeight() const override { return kSize; }
    bool HasGLCapability(int major, int) const override { return major <= 2; }
    bool InitGL(int major, int) override { return major <= 2; }
    bool ReleaseGL() override { return true; }
    bool GetVideoModeInfo(int i, int& width, int& height, EPixelFormat& format) override
    {
        if (i != 0) return false;
        width = height = kSize;
        format = static_cast<EPixelFormat>(0);
        return true;
    }
    int GetVideoModeCount() override { return 1; }

protected:
    bool _SetVideoMode(int i) override { return i == 0; }

private:
    static constexpr int kSize = 64;
};

namespace nullgl {

inline GLuint sNextName = 1;

template <class R, class... A> R GL_APIENTRY Nothing(A...) { return R(); }

inline void GL_APIENTRY Names(GLsizei n, GLuint* names)
{
    for (GLsizei i = 0; names && i < n; ++i) names[i] = sNextName++;
}
inline GLuint GL_APIENTRY NewName() { return sNextName++; }
inline GLuint GL_APIENTRY NewShader(GLenum) { return sNextName++; }
inline GLenum GL_APIENTRY Complete(GLenum) { return GL_FRAMEBUFFER_COMPLETE; }
inline void GL_APIENTRY Status(GLuint, GLenum pname, GLint* out)
{
    if (out)
        *out = (pname == GL_COMPILE_STATUS || pname == GL_LINK_STATUS || pname == GL_VALIDATE_STATUS) ? GL_TRUE : 0;
}
inline void GL_APIENTRY Log(GLuint, GLsizei size, GLsizei* length, GLchar* text)
{
    if (length) *length = 0;
    if (text && size > 0) text[0] = 0;
}
// Enough room for every query of more than one value (viewport, scissor
// box, depth range), limits large enough for anything the engine makes.
inline void GL_APIENTRY Integers(GLenum pname, GLint* out)
{
    if (!out) return;
    const int count = (pname == GL_VIEWPORT || pname == GL_SCISSOR_BOX || pname == GL_COLOR_WRITEMASK) ? 4
                      : (pname == GL_MAX_VIEWPORT_DIMS || pname == GL_DEPTH_RANGE)                     ? 2
                                                                                                       : 1;
    for (int i = 0; i < count; ++i) out[i] = 0;
    if (pname == GL_MAX_TEXTURE_SIZE || pname == GL_MAX_RENDERBUFFER_SIZE || pname == GL_MAX_CUBE_MAP_TEXTURE_SIZE)
        out[0] = 4096;
    if (pname == GL_MAX_VIEWPORT_DIMS) out[0] = out[1] = 4096;
    if (pname == GL_VIEWPORT) out[2] = out[3] = 64;
    if (pname == GL_MAX_TEXTURE_IMAGE_UNITS || pname == GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS) out[0] = 8;
    if (pname == GL_MAX_VERTEX_ATTRIBS) out[0] = 16;
    if (pname == GL_MAX_VERTEX_UNIFORM_VECTORS || pname == GL_MAX_FRAGMENT_UNIFORM_VECTORS) out[0] = 256;
    if (pname == GL_MAX_VARYING_VECTORS) out[0] = 8;
}
inline void GL_APIENTRY Floats(GLenum pname, GLfloat* out)
{
    if (!out) return;
    const int count = (pname == GL_COLOR_CLEAR_VALUE || pname == GL_BLEND_COLOR) ? 4 : 2;
    for (int i = 0; i < count; ++i) out[i] = 0.0f;
}
inline void GL_APIENTRY Booleans(GLenum, GLboolean* out)
{
    if (out) std::memset(out, 0, 4);
}
inline const GLubyte* GL_APIENTRY String(GLenum)
{
    static const GLubyte kText[] = "OpenGL ES 2.0 (no context)";
    return kText;
}
inline GLint GL_APIENTRY NoLocation(GLuint, const GLchar*) { return -1; }

inline qor::sal::gles::TDispatch MakeTable()
{
    qor::sal::gles::TDispatch t{};
#define QOR_GL_FN(ret, name, params, args) t.name = &Nothing<ret>;
#include "sal/gles/gl_functions.inc"
#undef QOR_GL_FN
    t.GenTextures = &Names;
    t.GenBuffers = &Names;
    t.GenFramebuffers = &Names;
    t.GenRenderbuffers = &Names;
    t.CreateProgram = &NewName;
    t.CreateShader = &NewShader;
    t.CheckFramebufferStatus = &Complete;
    t.GetShaderiv = &Status;
    t.GetProgramiv = &Status;
    t.GetShaderInfoLog = &Log;
    t.GetProgramInfoLog = &Log;
    t.GetIntegerv = &Integers;
    t.GetFloatv = &Floats;
    t.GetBooleanv = &Booleans;
    t.GetString = &String;
    t.GetUniformLocation = &NoLocation;
    t.GetAttribLocation = &NoLocation;
    return t;
}

} // namespace nullgl

// Puts the table in place of the library for the rest of the process.
inline void InstallNullGL()
{
    static const qor::sal::gles::TDispatch sTable = nullgl::MakeTable();
    qor::sal::gles::SetDispatch(&sTable);
}

} // namespace qorfuzz
