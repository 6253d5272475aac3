// The dispatch table and the headless context every drawing test stands on.
#include <gtest/gtest.h>

#include "GLRecorder.h"
#include "GLTestContext.h"
#include "NoticeRecorder.h"
#include "sal/gles/gl.h"

namespace {

using qor::sal::gles::GL;

TEST(GLDispatch, RecorderSeesCallsAndRestoresTheRealTable)
{
    const auto* before = &GL();
    {
        qortest::CGLRecorder rec(/*forward=*/false);
        GL().Enable(GL_BLEND);
        GL().BindTexture(GL_TEXTURE_2D, 7);
        GL().Enable(GL_DEPTH_TEST);
        EXPECT_EQ(0u, GL().GetError()); // nothing forwarded: results are zero
        ASSERT_EQ(4u, rec.Calls().size());
        EXPECT_EQ("Enable(3042)", rec.Calls()[0]);
        EXPECT_EQ("BindTexture(3553, 7)", rec.Calls()[1]);
        EXPECT_EQ(2u, rec.Count("Enable"));
        EXPECT_EQ(0u, rec.Count("Enab")); // a prefix of another name is not that name
    }
    EXPECT_EQ(before, &GL());
    EXPECT_EQ(&qor::sal::gles::Real(), &GL());
}

TEST(GLDispatch, ExtensionsMatchWholeWordsOnly)
{
    // Without a current context there is no extension string at all.
    qortest::CGLRecorder rec(false);
    EXPECT_FALSE(qor::sal::gles::HasExtension("GL_OES_depth_texture"));
}

class GLContextTest : public qortest::CGLTest {};

TEST_F(GLContextTest, ClearsAndReadsBack)
{
    const auto& gl = GL();
    gl.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const auto px = ReadPixel(10, 10);
    EXPECT_EQ(255, px[0]);
    EXPECT_EQ(0, px[1]);
    EXPECT_EQ(0, px[2]);
    EXPECT_EQ(255, px[3]);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl.GetError());
}

TEST_F(GLContextTest, RecorderForwardsToTheRealContext)
{
    qortest::CGLRecorder rec(/*forward=*/true);
    GL().ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    GL().Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(255, ReadPixel(0, 0)[2]);
    EXPECT_EQ(1u, rec.Count("Clear"));
    EXPECT_EQ(1u, rec.Count("ReadPixels"));
}

TEST_F(GLContextTest, ExtensionQueryUsesWholeWords)
{
    const char* all = reinterpret_cast<const char*>(GL().GetString(GL_EXTENSIONS));
    ASSERT_NE(nullptr, all);
    EXPECT_FALSE(qor::sal::gles::HasExtension("GL_OES"));
    EXPECT_FALSE(qor::sal::gles::HasExtension(""));
    EXPECT_EQ(std::string(all).find("GL_OES_texture_npot") != std::string::npos,
              mContext.HasExtension("GL_OES_texture_npot"));
}

#ifndef NDEBUG
// Debug and test builds name the failing call where it failed, and the error
// still reaches whoever asks for it.
TEST_F(GLContextTest, AFailingCallIsReportedByNameAndItsErrorKept)
{
    const auto& gl = GL();
    qortest::CNoticeRecorder notices;
    gl.Enable(0x1234); // no such capability
    ASSERT_EQ(1, qortest::CNoticeRecorder::sCount);
    EXPECT_EQ("Enable", qortest::CNoticeRecorder::sExpression);
    EXPECT_NE(std::string::npos, qortest::CNoticeRecorder::sMessage.find("glEnable failed: GL_INVALID_ENUM"))
        << qortest::CNoticeRecorder::sMessage;
    EXPECT_EQ(static_cast<GLenum>(GL_INVALID_ENUM), gl.GetError());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl.GetError());

    // Calls that succeed report nothing.
    gl.Enable(GL_BLEND);
    gl.Disable(GL_BLEND);
    EXPECT_EQ(1, qortest::CNoticeRecorder::sCount);

    // A recorder in front of the checked table sees the call; the check
    // behind it still names it.
    {
        qortest::CGLRecorder rec(/*forward=*/true);
        GL().BindTexture(0x1234, 1);
        EXPECT_EQ(1u, rec.Count("BindTexture"));
        EXPECT_EQ(static_cast<GLenum>(GL_INVALID_ENUM), GL().GetError());
    }
    ASSERT_EQ(2, qortest::CNoticeRecorder::sCount);
    EXPECT_EQ("BindTexture", qortest::CNoticeRecorder::sExpression);
}

TEST_F(GLContextTest, AnExpectedErrorIsNotReportedButStillRead)
{
    qortest::CNoticeRecorder notices;
    {
        qor::sal::gles::CExpectGLErrors expected;
        GL().Enable(0x1234);
        EXPECT_EQ(static_cast<GLenum>(GL_INVALID_ENUM), GL().GetError());
    }
    EXPECT_EQ(0, qortest::CNoticeRecorder::sCount);
    GL().Enable(0x1234);
    EXPECT_EQ(1, qortest::CNoticeRecorder::sCount) << "reported again once the scope ends";
    EXPECT_EQ(static_cast<GLenum>(GL_INVALID_ENUM), GL().GetError());
}
#endif

TEST(EGLContextLife, EndsAndInitsAgain)
{
    qor::sal::egl::CEGLContext ctx;
    if (!ctx.InitHeadless(16, 16)) GTEST_SKIP() << ctx.LastError();
    EXPECT_TRUE(ctx.IsValid());
    EXPECT_TRUE(ctx.IsHeadless());
    EXPECT_TRUE(ctx.SwapBuffers());
    ctx.End();
    EXPECT_FALSE(ctx.IsValid());
    EXPECT_FALSE(ctx.MakeCurrent());
    ctx.End(); // twice is harmless
    ASSERT_TRUE(ctx.InitHeadless(16, 16));
    EXPECT_TRUE(ctx.MakeCurrent());
}

} // namespace
