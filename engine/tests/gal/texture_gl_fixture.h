/*
 * Turns a texture into pixels that a test can compare, either by sampling it in a shader or by
 * attaching it to a framebuffer. Draw gets a program that suits the texture's target and leaves
 * the picture in the test framebuffer, where ReadPixel finds it; ReadTexel bypasses sampling and
 * then binds that framebuffer again. One program is cached at a time and replaced when the kind of
 * texture changes. It belongs to the context, so TearDown deletes it before the base class ends.
 */
#pragma once
// A headless context with what texture tests draw and read with: a program
// that draws a texture over the whole viewport (2D, or one direction of a
// cube map), read-back of a texture through a framebuffer, and a text
// resource document loaded for Init.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "GLTestContext.h"
#include "gal/OpenGL_ES/Texture.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/parser.h"
#include "sal/gles/gl.h"
#include "vyn/stats.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"
#include "BinDoc.h"

namespace textest {

using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using Pixel = std::array<std::uint8_t, 4>;

using CDoc = qortest::CBinDoc;

inline bool LoadDoc(const std::string& text, CDoc& doc)
{
    qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    return qor::res::CTextParser::Load(&in, doc);
}

// A level view over bytes the caller keeps.
inline qor::dtl::TBaseStrideIterator View(const void* data, std::size_t bytes)
{
    const auto* b = static_cast<const unsigned char*>(data);
    // The range is counted in bytes whatever the texel format, so one RGBA texel of 8-bit channels
    // is a view of 4. Nothing is copied here: data must outlive the view.
    return qor::dtl::TBaseStrideIterator(qor::dtl::TypeId<const unsigned char>(), b, b + bytes, 1, 1);
}

class CTextureGLTest : public qortest::CGLTest {
protected:
    void SetUp() override
    {
        qortest::CGLTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there may be no context to make
        // GL calls on.
        if (mContext.IsValid()) {
            const auto& gl = qor::sal::gles::GL();
            if (mProgram) gl.DeleteProgram(mProgram);
        }
        qortest::CGLTest::TearDown();
    }

    // Draws `texture` over the whole 64 x 64 framebuffer of the test; a cube
    // map is sampled in `direction`.
    void Draw(const qor::gal::CTexture& texture, std::array<float, 3> direction = {1, 0, 0})
    {
        const auto& gl = qor::sal::gles::GL();
        const bool cube = texture.GetGLTarget() == GL_TEXTURE_CUBE_MAP;
        const GLuint program = Program(cube);
        // A failed ASSERT leaves Draw but not the calling test, which goes on to its own checks.
        ASSERT_NE(program, 0u);
        BindTestFramebuffer();
        gl.Viewport(0, 0, kSize, kSize);
        // 0.2 reads back as about 51 in each channel, which tells an undrawn pixel from an
        // incomplete texture, sampled as black.
        gl.ClearColor(0.2f, 0.2f, 0.2f, 0.2f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.UseProgram(program);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(texture.GetGLTarget(), texture.GetGLName());
        gl.Uniform1i(gl.GetUniformLocation(program, "t"), 0);
        if (cube) gl.Uniform3f(gl.GetUniformLocation(program, "dir"), direction[0], direction[1], direction[2]);
        static const float kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // With no buffer bound, the pointer given below is read as client memory; otherwise it
        // would be taken as an offset into the buffer.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.DisableVertexAttribArray(0);
        gl.BindTexture(texture.GetGLTarget(), 0);
        // GL keeps an error until it is fetched, so one raised before Draw and not yet read also
        // fails here.
        ASSERT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Texel (x, y) of level 0 of a 2D texture, through a framebuffer.
    Pixel ReadTexel(const qor::gal::CTexture& texture, int x, int y)
    {
        const auto& gl = qor::sal::gles::GL();
        GLuint fbo = 0;
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        // Attached as GL_TEXTURE_2D, so a cube map cannot be read this way.
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.GetGLName(), 0);
        Pixel p{};
        EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        p = ReadPixel(x, y);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        // Later ReadPixel calls must see the drawn picture again, not the framebuffer just
        // deleted.
        BindTestFramebuffer();
        return p;
    }

private:
    GLuint Program(bool cube)
    {
        const auto& gl = qor::sal::gles::GL();
        if (mProgram && mProgramCube == cube) return mProgram;
        if (mProgram) gl.DeleteProgram(mProgram);
        const char* vs = "attribute vec2 p; varying vec2 uv;\n"
                         "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n";
        const char* fs2d = "precision mediump float; uniform sampler2D t; varying vec2 uv;\n"
                           "void main() { gl_FragColor = texture2D(t, uv); }\n";
        // The direction is one uniform for the whole draw, so all pixels get the same colour and a
        // test may read any of them.
        const char* fsCube = "precision mediump float; uniform samplerCube t; uniform vec3 dir; varying vec2 uv;\n"
                             "void main() { gl_FragColor = textureCube(t, dir); }\n";
        const GLuint v = Compile(GL_VERTEX_SHADER, vs);
        const GLuint f = Compile(GL_FRAGMENT_SHADER, cube ? fsCube : fs2d);
        mProgram = gl.CreateProgram();
        gl.AttachShader(mProgram, v);
        gl.AttachShader(mProgram, f);
        // Draw feeds attribute 0. The binding takes effect at link time, so it has to come before
        // LinkProgram.
        gl.BindAttribLocation(mProgram, 0, "p");
        gl.LinkProgram(mProgram);
        // Attached shaders are only marked for deletion and go away with the program.
        gl.DeleteShader(v);
        gl.DeleteShader(f);
        GLint linked = 0;
        gl.GetProgramiv(mProgram, GL_LINK_STATUS, &linked);
        mProgramCube = cube;
        return linked ? mProgram : 0u;
    }

    static GLuint Compile(GLenum type, const char* source)
    {
        const auto& gl = qor::sal::gles::GL();
        const GLuint s = gl.CreateShader(type);
        gl.ShaderSource(s, 1, &source, nullptr);
        // The compile status is not read here; a shader that does not compile shows up as a failed
        // link in Program.
        gl.CompileShader(s);
        return s;
    }

    GLuint mProgram = 0;
    // Has a meaning only while mProgram is not 0.
    bool mProgramCube = false;
};

} // namespace textest
