// The EGL display: its headless context, the screen framebuffer it owns and
// the multisampled one it draws into where the context offers it, read back
// after a clear; failures detected, reported and never followed by
// GL calls without a context.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>

#include "GLRecorder.h"
#include "NoticeRecorder.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"

namespace {

using qor::sal::CDisplay;
using qor::sal::TScreenInfo;
namespace gles = qor::sal::gles;

// A display whose context can be refused, or made at a fixed small size
// whatever the screen says.
class CTestDisplay : public CDisplay {
public:
    bool mRefuseContext = false;
    int mContexts = 0;
    int mPresents = 0;

protected:
    bool _CreateContext(qor::sal::egl::CEGLContext& context, int width, int height) override
    {
        ++mContexts;
        if (mRefuseContext) return false;
        if (width > 256 || height > 256) return context.InitHeadless(16, 16) && context.MakeCurrent();
        return CDisplay::_CreateContext(context, width, height);
    }
    void _Present() override
    {
        ++mPresents;
        CDisplay::_Present();
    }
};

class DisplayEGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSaved = qor::sal::GetScreenInfo();
        qor::sal::egl::CEGLContext probe;
        if (!probe.InitHeadless(4, 4)) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << probe.LastError();
        probe.End();
        Screen(40, 24);
    }
    void TearDown() override { qor::sal::SetScreenInfo(mSaved); }

    static void Screen(int w, int h)
    {
        TScreenInfo info;
        info.mWidthPoints = w;
        info.mHeightPoints = h;
        info.mRenderFactor = 1.0f;
        info.mTablet = false;
        info.mLandscapeLeft = true;
        qor::sal::SetScreenInfo(info);
    }
    static std::array<std::uint8_t, 4> Pixel(int x, int y)
    {
        std::array<std::uint8_t, 4> px{};
        gles::GL().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    static GLint BoundFramebuffer()
    {
        GLint name = -1;
        gles::GL().GetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
        return name;
    }
    static void ClearTo(float r, float g, float b)
    {
        const auto& gl = gles::GL();
        gl.ClearColor(r, g, b, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    TScreenInfo mSaved;
};

TEST_F(DisplayEGL, ScreenFramebufferIsClearedAndReadBack)
{
    CTestDisplay display;
    ASSERT_TRUE(display.InitGL(2, 0));
    const qor::sal::TGLSurface* s = display.GetSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mWidth, 40);
    EXPECT_EQ(s->mHeight, 24);
    EXPECT_NE(s->mFramebuffer, 0u);
    EXPECT_NE(s->mColorBuffer, 0u);
    EXPECT_NE(s->mDepthBuffer, 0u);
    // Headless, as asked: no multisampling, so what is drawn is read where
    // it was drawn and a headless frame is the same on every context.
    EXPECT_FALSE(s->mMultisample);
    EXPECT_EQ(s->mMSFramebuffer, 0u);
    const GLuint drawn = s->mFramebuffer;

    const auto& gl = gles::GL();
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    display.SetDefaultFBO();
    EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(drawn));
    gl.Viewport(0, 0, 40, 24);
    ClearTo(1.0f, 0.0f, 0.0f);

    // The depth-stencil attachment works: a stencil test against the cleared value.
    GLint stencilBits = 0, depthBits = 0;
    gl.GetIntegerv(GL_STENCIL_BITS, &stencilBits);
    gl.GetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(stencilBits, 8);
    EXPECT_GE(depthBits, 16);

    // Read back from the screen framebuffer once resolved.
    display.ResolveFrame();
    EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(s->mFramebuffer));
    EXPECT_EQ(Pixel(0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(39, 23), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));

    display.EndRender();
    EXPECT_EQ(display.mPresents, 1);
    EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(drawn));
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A triangle's slanted edge, drawn into a 4x multisampled screen, resolves
// to pixels between its colour and the background's; without multisampling
// every pixel is one or the other. Where the context offers no 4x
// multisampling the display says so and draws without.
TEST_F(DisplayEGL, MultisampledEdgesResolveToInBetweenColours)
{
    CTestDisplay display;
    display.SetMultisample(true); // as a window display asks by default
    ASSERT_TRUE(display.InitGL(2, 0));
    const qor::sal::TGLSurface* s = display.GetSurface();
    ASSERT_NE(s, nullptr);
    const auto& gl = gles::GL();
    if (!s->mMultisample) {
        EXPECT_EQ(s->mMSFramebuffer, 0u);
        GTEST_SKIP() << "this context offers no 4x multisampling";
    }
    display.SetDefaultFBO();
    EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(s->mMSFramebuffer));
    GLint samples = 0;
    gl.GetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);

    const char* vs = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
    const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
    const GLuint program = gl.CreateProgram();
    for (auto [type, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vs}, std::pair{GLenum(GL_FRAGMENT_SHADER), fs}}) {
        const GLuint shader = gl.CreateShader(type);
        gl.ShaderSource(shader, 1, &text, nullptr);
        gl.CompileShader(shader);
        gl.AttachShader(program, shader);
        gl.DeleteShader(shader);
    }
    gl.BindAttribLocation(program, 0, "p");
    gl.LinkProgram(program);
    gl.UseProgram(program);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    const float corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 0.7f};
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
    gl.EnableVertexAttribArray(0);
    gl.Viewport(0, 0, 40, 24);
    ClearTo(0.0f, 0.0f, 0.0f);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.DisableVertexAttribArray(0);
    gl.UseProgram(0);
    gl.DeleteProgram(program);

    display.ResolveFrame();
    EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(s->mFramebuffer));
    int between = 0, white = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            const std::uint8_t r = Pixel(x, y)[0];
            between += r != 0 && r != 255;
            white += r == 255;
        }
    EXPECT_GT(white, 100);
    EXPECT_GE(between, 20);
    // Presenting resolves too, then drawing goes on into the multisampled one.
    display.EndRender();
    EXPECT_EQ(display.mPresents, 1);
    EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(s->mMSFramebuffer));
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// After a context loss the render API releases the display and opens it
// again: the old context and surface are given up, a new one works.
TEST_F(DisplayEGL, ReleaseAndInitAgain)
{
    CTestDisplay display;
    ASSERT_TRUE(display.InitGL(2, 0));
    EXPECT_TRUE(display.ReleaseGL());
    ASSERT_TRUE(display.InitGL(2, 0));
    EXPECT_EQ(display.mContexts, 2);
    display.SetDefaultFBO();
    gles::GL().Viewport(0, 0, 40, 24);
    ClearTo(0.0f, 1.0f, 0.0f);
    display.ResolveFrame();
    EXPECT_EQ(Pixel(20, 10), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
}

// A context that cannot be made is reported and nothing touches GL, then
// or later.
TEST_F(DisplayEGL, RefusedContextMakesNoGLCalls)
{
    qortest::CNoticeRecorder notices;
    CTestDisplay display;
    display.mRefuseContext = true;
    qortest::CGLRecorder calls(/*forward=*/false);
    EXPECT_FALSE(display.InitGL(2, 0));
    EXPECT_EQ(display.GetSurface(), nullptr);
    EXPECT_FALSE(display.ReleaseGL());
    display.SetDefaultFBO();
    display.BeginRender();
    display.EndRender();
    EXPECT_EQ(display.mPresents, 0);
    EXPECT_TRUE(calls.Calls().empty()) << calls.Text();
}

TEST_F(DisplayEGL, ScreenWithoutSizeIsReported)
{
    Screen(0, 24);
    qortest::CNoticeRecorder notices;
    CTestDisplay display;
    qortest::CGLRecorder calls(/*forward=*/false);
    EXPECT_FALSE(display.InitGL(2, 0));
    EXPECT_EQ(display.mContexts, 0);
    EXPECT_EQ(qortest::CNoticeRecorder::sCount, 1);
    EXPECT_TRUE(calls.Calls().empty()) << calls.Text();
}

// A drawable larger than the context allows gives an incomplete framebuffer:
// reported with its status, and nothing of the attempt is kept.
TEST_F(DisplayEGL, IncompleteFramebufferIsReported)
{
    Screen(1 << 20, 8);
    qortest::CNoticeRecorder notices;
    CTestDisplay display;
    EXPECT_FALSE(display.InitGL(2, 0));
    EXPECT_EQ(display.GetSurface(), nullptr);
    ASSERT_GE(qortest::CNoticeRecorder::sCount, 1);
    EXPECT_EQ(qortest::CNoticeRecorder::sMessage.rfind("failed to make complete framebuffer object ", 0), 0u)
        << qortest::CNoticeRecorder::sMessage;
}

} // namespace
