#pragma once
// A test fixture with a headless OpenGL ES 2.0 context current for each test,
// drawing into a 64 x 64 framebuffer with RGBA8 colour and depth-stencil, so
// a test can draw and read the pixels back. Skips (with the reason) where no
// EGL implementation can make a context.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"

namespace qortest {

class CGLTest : public ::testing::Test {
public:
    static constexpr int kSize = 64;

protected:
    void SetUp() override
    {
        if (!mContext.InitHeadless(kSize, kSize)) {
            GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << mContext.LastError();
        }
        const auto& gl = qor::sal::gles::GL();
        gl.GenFramebuffers(1, &mFbo);
        gl.GenRenderbuffers(2, mRbo);
        gl.BindRenderbuffer(GL_RENDERBUFFER, mRbo[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kSize, kSize);
        gl.BindRenderbuffer(GL_RENDERBUFFER, mRbo[1]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, kSize, kSize);
        gl.BindFramebuffer(GL_FRAMEBUFFER, mFbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mRbo[0]);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mRbo[1]);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mRbo[1]);
        ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), gl.CheckFramebufferStatus(GL_FRAMEBUFFER));
        gl.Viewport(0, 0, kSize, kSize);
    }
    void TearDown() override
    {
        if (!mContext.IsValid()) return;
        const auto& gl = qor::sal::gles::GL();
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (mFbo) gl.DeleteFramebuffers(1, &mFbo);
        gl.DeleteRenderbuffers(2, mRbo);
        mContext.End();
    }

    // The test's own framebuffer (binding it again after a test drew elsewhere).
    GLuint Framebuffer() const { return mFbo; }
    void BindTestFramebuffer() const { qor::sal::gles::GL().BindFramebuffer(GL_FRAMEBUFFER, mFbo); }

    // RGBA bytes of one pixel of the framebuffer bound now.
    static std::array<uint8_t, 4> ReadPixel(int x, int y)
    {
        std::array<uint8_t, 4> px{};
        qor::sal::gles::GL().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    qor::sal::egl::CEGLContext mContext;
    GLuint mFbo = 0;
    GLuint mRbo[2] = {0, 0};
};

} // namespace qortest
