// The OpenGL ES render target on a headless context: clearing, viewports on a
// texture target, reading pixels back, the framebuffer cache of target pairs
// (shared renderbuffers, depth-only targets, textures that end), and the
// pass blocks and matrices of the base.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "gal/OpenGL_ES/2_0/StateManager_GLES20.h"
#include "gal/OpenGL_ES/2_0/ViewportStack.h"
#include "gal/OpenGL_ES/RenderTarget.h"
#include "gal/OpenGL_ES/Texture.h"
#include "rendertarget_fixture.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"

namespace {
namespace rendertarget_device_test {

namespace {

using qor::gal::TColor;
using qor::gal::GLES::CRenderTarget;
using qor::gal::GLES::CViewportStack;
using Pixel = std::array<std::uint8_t, 4>;

// A GL texture owned by the test: made from the runtime allocator, held by
// one reference of its own, destroyed (which ends it) when the owner goes.
class TestTexture {
public:
    TestTexture(unsigned int width, unsigned int height, const char* format = "R8G8B8A8")
    {
        mTexture = qor::vyn::mem::New<qor::gal::CTexture>(g2test::Name("TestTexture"), nullptr);
        mTexture->AddRef();
        mOk = mTexture->Init2D(width, height, 1, g2test::Name(format), qor::gal::EFilterType::Nearest,
                               qor::gal::EFilterType::Nearest, qor::gal::EWrapType::Clamp, qor::gal::EWrapType::Clamp,
                               nullptr);
    }
    ~TestTexture() { Destroy(); }
    void Destroy()
    {
        if (mTexture) qor::vyn::mem::Delete(mTexture);
        mTexture = nullptr;
    }
    qor::gal::CTexture* get() const { return mTexture; }
    bool ok() const { return mOk; }

private:
    qor::gal::CTexture* mTexture = nullptr;
    bool mOk = false;
};

class RenderTargetDeviceTest : public g2test::DeviceTest {
protected:
    void SetUp() override
    {
        g2test::DeviceTest::SetUp();
        if (IsSkipped()) return;
        mTarget = qor::vyn::mem::New<CRenderTarget>(nullptr);
        ASSERT_NE(nullptr, mTarget);
        // The test's framebuffer stands for the screen.
        mTarget->GetViewportStack()->ResetStack(kSize, kSize);
    }
    void TearDown() override
    {
        if (mTarget) qor::vyn::mem::Delete(mTarget);
        mTarget = nullptr;
        g2test::DeviceTest::TearDown();
    }
    CViewportStack& Stack() const { return *mTarget->GetGLViewportStack(); }

    CRenderTarget* mTarget = nullptr;
};

const TColor kRed(1, 0, 0, 1);
const TColor kBlue(0, 0, 1, 1);
const Pixel kRedPx{255, 0, 0, 255};
const Pixel kBluePx{0, 0, 255, 255};

TEST_F(RenderTargetDeviceTest, ClearAndReadBackTheScreen)
{
    BindTestFramebuffer();
    mTarget->ResetViewport(true);
    mTarget->Clear(kRed, 1.0f, 0, 1);
    EXPECT_EQ(kRedPx, ReadPixel(0, 0));
    EXPECT_EQ(kRedPx, ReadPixel(kSize - 1, kSize - 1));

    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0);
    CRenderTarget::TDump dump;
    dump.mWidth = 4;
    dump.mHeight = 4;
    dump.mPixels = pixels.data();
    mTarget->DumpColorBuffer(dump);
    EXPECT_EQ(255, pixels[0]);
    EXPECT_EQ(0, pixels[2]);
    EXPECT_EQ(255, pixels[4 * 15 + 3]);
}

TEST_F(RenderTargetDeviceTest, ClearWithoutFlagsStillClearsNothing)
{
    qortest::CGLRecorder rec(true);
    mTarget->Clear(kRed, 0.5f, 3, 0);
    EXPECT_EQ(std::vector<std::string>{"Clear(0)"}, rec.Calls());
    rec.Clear();
    mTarget->Clear(kRed, 0.5f, 3, 0xffffffffu);
    EXPECT_EQ((std::vector<std::string>{
                  "ClearColor(1, 0, 0, 1)", "ClearDepthf(0.5)", "ClearStencil(3)",
                  "Clear(" + std::to_string(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) + ")"}),
              rec.Calls());
}

TEST_F(RenderTargetDeviceTest, DepthClearsAfterADrawWithoutDepthWrites)
{
    // A draw that left depth writes off (an opaque copy, a blended pass)
    // must not turn the next depth clear into nothing: GL skips the depth
    // part of a clear while the write mask is off.
    auto* states = mTarget->GetGLStateManager();
    ASSERT_NE(nullptr, states);
    qor::gal::TPixelMode noWrites = states->GetPixelMode();
    noWrites.mDepthWrite = false;
    states->_SetPixelMode(noWrites);
    const auto writeMask = [] {
        GLboolean on = GL_FALSE;
        qor::sal::gles::GL().GetBooleanv(GL_DEPTH_WRITEMASK, &on);
        return on == GL_TRUE;
    };
    ASSERT_FALSE(writeMask());

    mTarget->Clear(kRed, 1.0f, 0, 1); // colour only: the mask stays as it is
    EXPECT_FALSE(writeMask());
    mTarget->Clear(kRed, 1.0f, 0, 3);
    EXPECT_TRUE(writeMask());
    EXPECT_TRUE(states->GetPixelMode().mDepthWrite);
    // The cache knows, so the same mode turns writes off again.
    states->_SetPixelMode(noWrites);
    EXPECT_FALSE(writeMask());
}

TEST_F(RenderTargetDeviceTest, AfterADepthClearTheCachedModeIdMatchesItsFields)
{
    // Draws send their mode only when its id differs from the cached one's.
    // The depth clear turns writes on in the cached mode; were its id left
    // as the no-write mode's, the next draw with that mode would send
    // nothing and draw with depth writes on.
    auto* states = mTarget->GetGLStateManager();
    ASSERT_NE(nullptr, states);
    qor::gal::TPixelMode noWrites = states->GetPixelMode();
    noWrites.mDepthWrite = false;
    noWrites.ComputeID();
    states->_SetPixelMode(noWrites);
    mTarget->Clear(kRed, 1.0f, 0, 3);

    qor::gal::TPixelMode cached = states->GetPixelMode();
    const std::uint32_t id = cached.mID;
    cached.ComputeID();
    EXPECT_EQ(cached.mID, id);
    // As a draw binds its mode.
    if (states->GetPixelMode().mID != noWrites.mID) states->_SetPixelMode(noWrites);
    GLboolean on = GL_TRUE;
    qor::sal::gles::GL().GetBooleanv(GL_DEPTH_WRITEMASK, &on);
    EXPECT_EQ(GL_FALSE, on);
}

TEST_F(RenderTargetDeviceTest, ViewportsOnATextureTarget)
{
    TestTexture texture(32, 16);
    ASSERT_TRUE(texture.ok());
    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetColorTarget(texture.get());
    ASSERT_TRUE(mTarget->Validate());
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE),
              qor::sal::gles::GL().CheckFramebufferStatus(GL_FRAMEBUFFER));

    int x, y;
    unsigned w, h;
    float n, f;
    mTarget->GetViewport(x, y, w, h, n, f);
    EXPECT_EQ(32u, w);
    EXPECT_EQ(16u, h);

    mTarget->Clear(kBlue, 1.0f, 0, 1);
    // Rows count from the top: (8, 4, 8, 4) covers device rows 8 to 11.
    mTarget->SetViewport(8, 4, 8, 4, 0.0f, 1.0f);
    mTarget->Clear(kRed, 1.0f, 0, 1);
    EXPECT_EQ(kRedPx, ReadPixel(8, 8));
    EXPECT_EQ(kRedPx, ReadPixel(15, 11));
    EXPECT_EQ(kBluePx, ReadPixel(8, 4));
    EXPECT_EQ(kBluePx, ReadPixel(16, 8));
    EXPECT_EQ(kBluePx, ReadPixel(0, 0));

    // Leaving the texture drops back to the screen's framebuffer binding.
    (void)mTarget->PopViewport(); // the screen below has no display to bind here
    EXPECT_EQ(-1, Stack().mCurrentContext);
}

TEST_F(RenderTargetDeviceTest, FramebuffersAreMadeOncePerPairAndShareRenderbuffers)
{
    TestTexture a(32, 32);
    TestTexture b(32, 32);
    ASSERT_TRUE(a.ok() && b.ok());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(mTarget->PushViewport());
        mTarget->SetColorTarget(a.get());
        ASSERT_TRUE(mTarget->Validate());
        (void)mTarget->PopViewport(); // the screen below has no display to bind here
    }
    EXPECT_EQ(1u, Stack().mContexts.size());
    EXPECT_EQ(1u, Stack().mDepthBuffers.size());

    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetColorTarget(b.get());
    ASSERT_TRUE(mTarget->Validate());
    (void)mTarget->PopViewport(); // the screen below has no display to bind here
    EXPECT_EQ(2u, Stack().mContexts.size());
    EXPECT_EQ(1u, Stack().mDepthBuffers.size()); // same size: shared
    EXPECT_EQ(0u, Stack().mColorBuffers.size());
}

// A target drawn into inside another of its size gets a depth buffer of its
// own, so clearing it cannot touch the outer target's depth. Targets at one
// level share one; a pushed level that keeps its targets keeps the
// framebuffer and depth of the level it copied.
TEST_F(RenderTargetDeviceTest, NestedTargetsOfOneSizeKeepTheirOwnDepth)
{
    TestTexture outer(32, 32);
    TestTexture inner(32, 32);
    TestTexture other(32, 32);
    ASSERT_TRUE(outer.ok() && inner.ok() && other.ok());
    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetColorTarget(outer.get());
    ASSERT_TRUE(mTarget->Validate());
    ASSERT_EQ(1u, Stack().mDepthBuffers.size());
    const GLuint outerDepth = Stack().mDepthBuffers[0].mName;

    // The same targets one level up: the same framebuffer and depth.
    ASSERT_TRUE(mTarget->PushViewport());
    ASSERT_TRUE(Stack()._BindTargets());
    EXPECT_EQ(0, Stack().mCurrentContext);
    EXPECT_EQ(1u, Stack().mContexts.size());
    EXPECT_EQ(1u, Stack().mDepthBuffers.size());

    for (const TestTexture* t : {&inner, &other}) {
        mTarget->SetColorTarget(t->get());
        ASSERT_TRUE(mTarget->Validate());
        mTarget->Clear(kRed, 0.0f, 0, 3);
        EXPECT_EQ(kRedPx, ReadPixel(2, 2));
    }
    EXPECT_EQ(3u, Stack().mContexts.size());
    ASSERT_EQ(2u, Stack().mDepthBuffers.size()) << "one more for the level above; inner and other share it";
    EXPECT_NE(outerDepth, Stack().mDepthBuffers[1].mName);
    EXPECT_EQ(0u, Stack().mDepthBuffers[0].mLevel);
    EXPECT_EQ(1u, Stack().mDepthBuffers[1].mLevel);

    // The outer target again, two levels up: its own framebuffer.
    mTarget->SetColorTarget(outer.get());
    ASSERT_TRUE(mTarget->Validate());
    EXPECT_EQ(0, Stack().mCurrentContext);
    EXPECT_EQ(3u, Stack().mContexts.size());
    mTarget->SetColorTarget(nullptr);
    (void)mTarget->PopViewport();
    (void)mTarget->PopViewport(); // the screen below has no display to bind here
}

TEST_F(RenderTargetDeviceTest, ReturningToTheScreenTwiceSwitchesOnce)
{
    TestTexture a(8, 8);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetColorTarget(a.get());
    ASSERT_TRUE(mTarget->Validate());
    qortest::CGLRecorder rec(true);
    mTarget->SetColorTarget(nullptr);
    EXPECT_TRUE(Stack()._BindTargets());
    EXPECT_EQ(-1, Stack().mCurrentContext);
    rec.Clear();
    EXPECT_TRUE(Stack()._BindTargets());
    EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(RenderTargetDeviceTest, ATextureThatEndsTakesItsFramebufferWithIt)
{
    TestTexture a(16, 16);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetColorTarget(a.get());
    ASSERT_TRUE(mTarget->Validate());
    ASSERT_EQ(1u, Stack().mContexts.size());
    const GLuint framebuffer = Stack().mContexts[0].mFramebuffer;
    mTarget->SetColorTarget(nullptr);
    (void)mTarget->PopViewport(); // the screen below has no display to bind here

    a.Destroy();
    EXPECT_EQ(0u, Stack().mContexts.size());
    EXPECT_EQ(GL_FALSE, qor::sal::gles::GL().IsFramebuffer(framebuffer));

    // A new texture (whatever address or name it gets) is bound afresh and
    // drawn into.
    TestTexture b(16, 16);
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetColorTarget(b.get());
    ASSERT_TRUE(mTarget->Validate());
    ASSERT_EQ(1u, Stack().mContexts.size());
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE),
              qor::sal::gles::GL().CheckFramebufferStatus(GL_FRAMEBUFFER));
    mTarget->Clear(kRed, 1.0f, 0, 1);
    EXPECT_EQ(kRedPx, ReadPixel(3, 3));
    mTarget->SetColorTarget(nullptr);
    (void)mTarget->PopViewport(); // the screen below has no display to bind here
}

TEST_F(RenderTargetDeviceTest, TextureEndingWhileBoundMarksTheTargetsUnbound)
{
    TestTexture a(16, 16);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetColorTarget(a.get());
    ASSERT_TRUE(mTarget->Validate());
    // Rebuilt in place (a context loss does this): the old GL object goes.
    ASSERT_TRUE(a.get()->Init2D(16, 16, 1, g2test::Name("R8G8B8A8"), qor::gal::EFilterType::Nearest,
                                qor::gal::EFilterType::Nearest, qor::gal::EWrapType::Clamp, qor::gal::EWrapType::Clamp,
                                nullptr));
    EXPECT_FALSE(Stack().AreTargetsBound());
    ASSERT_TRUE(mTarget->Validate());
    mTarget->Clear(kBlue, 1.0f, 0, 1);
    EXPECT_EQ(kBluePx, ReadPixel(1, 1));
    mTarget->SetColorTarget(nullptr);
}

TEST_F(RenderTargetDeviceTest, DepthTextureTarget)
{
    if (!qor::sal::gles::HasExtension("GL_OES_depth_texture")) {
        GTEST_SKIP() << "the context offers no depth textures (GL_OES_depth_texture)";
    }
    TestTexture depth(32, 32, "Z16U");
    ASSERT_TRUE(depth.ok());
    TestTexture other(16, 8, "Z16U");
    ASSERT_TRUE(other.ok());

    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetDepthTarget(depth.get());
    ASSERT_TRUE(mTarget->Validate());
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE),
              qor::sal::gles::GL().CheckFramebufferStatus(GL_FRAMEBUFFER));
    // A colour renderbuffer of the depth texture's size stands in.
    ASSERT_EQ(1u, Stack().mColorBuffers.size());
    EXPECT_EQ(32u, Stack().mColorBuffers[0].mSize.x);
    mTarget->Clear(kRed, 0.25f, 0, 3);
    EXPECT_EQ(kRedPx, ReadPixel(5, 5));

    mTarget->SetDepthTarget(other.get());
    ASSERT_TRUE(mTarget->Validate());
    EXPECT_EQ(2u, Stack().mColorBuffers.size()); // another size, another renderbuffer
    mTarget->SetDepthTarget(nullptr);
    (void)mTarget->PopViewport(); // the screen below has no display to bind here
}

// Stand-in renderbuffers go with the last framebuffer that holds them: a
// picture and a target nested in it, of each of many sizes, leave nothing
// once their textures end. A target's depth slot counts only the colour
// targets of its size below it, so the same nesting at a higher level of
// the stack reuses the slots.
TEST_F(RenderTargetDeviceTest, StandInsGoWithTheirLastFramebufferAndSlotsFollowNesting)
{
    for (unsigned s = 8; s < 8 + 20; ++s) {
        TestTexture outer(s, s);
        TestTexture inner(s, s);
        ASSERT_TRUE(outer.ok() && inner.ok());
        for (bool raised : {false, true}) {
            TestTexture other(4, 4); // another size below changes no slot
            ASSERT_TRUE(other.ok());
            if (raised) {
                ASSERT_TRUE(mTarget->PushViewport());
                mTarget->SetColorTarget(other.get());
                ASSERT_TRUE(mTarget->Validate());
            }
            ASSERT_TRUE(mTarget->PushViewport());
            mTarget->SetColorTarget(outer.get());
            ASSERT_TRUE(mTarget->Validate());
            ASSERT_TRUE(mTarget->PushViewport());
            mTarget->SetColorTarget(inner.get());
            ASSERT_TRUE(mTarget->Validate());
            EXPECT_EQ(1u, Stack().mContexts[static_cast<std::uint32_t>(Stack().mCurrentContext)].mLevel);
            mTarget->SetColorTarget(nullptr);
            (void)mTarget->PopViewport();
            mTarget->SetColorTarget(nullptr);
            (void)mTarget->PopViewport();
            if (raised) {
                mTarget->SetColorTarget(nullptr);
                (void)mTarget->PopViewport();
            }
        }
        EXPECT_EQ(2u, Stack().mContexts.size()) << "outer and inner, once each";
    }
    EXPECT_EQ(0u, Stack().mContexts.size());
    EXPECT_EQ(0u, Stack().mDepthBuffers.size()) << "depth kept after every texture of its size ended";
}

// The colour stand-in of a depth texture drawn alone is never read: one
// serves it at any level of the stack.
TEST_F(RenderTargetDeviceTest, ADepthTextureAloneHasOneColourStandInAtEveryLevel)
{
    if (!qor::sal::gles::HasExtension("GL_OES_depth_texture")) GTEST_SKIP() << "no depth textures";
    TestTexture depth(32, 32, "Z16U");
    TestTexture picture(32, 32);
    ASSERT_TRUE(depth.ok() && picture.ok());
    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetDepthTarget(depth.get());
    ASSERT_TRUE(mTarget->Validate());
    mTarget->SetDepthTarget(nullptr);
    (void)mTarget->PopViewport();
    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetColorTarget(picture.get());
    ASSERT_TRUE(mTarget->Validate());
    ASSERT_TRUE(mTarget->PushViewport());
    mTarget->SetColorTarget(nullptr);
    mTarget->SetDepthTarget(depth.get());
    ASSERT_TRUE(mTarget->Validate());
    EXPECT_EQ(1u, Stack().mColorBuffers.size());
    mTarget->SetDepthTarget(nullptr);
    (void)mTarget->PopViewport();
    mTarget->SetColorTarget(nullptr);
    (void)mTarget->PopViewport();
    depth.Destroy();
    EXPECT_EQ(0u, Stack().mColorBuffers.size()) << "gone with the depth texture's framebuffer";
}

} // namespace

namespace {
// The stand-in renderbuffer of the framebuffer bound last.
GLuint StandInBound(CViewportStack& s) { return s.mContexts[static_cast<std::uint32_t>(s.mCurrentContext)].mStandIn; }
qor::vyn::mem::TAllocDescr sPlainAllocator;
// Allocations left before the allocator refuses; -1 for no limit.
int sAllocsAllowed = -1;
void* CountedAlloc(unsigned int size, int pool)
{
    if (sAllocsAllowed == 0) return nullptr;
    if (sAllocsAllowed > 0) --sAllocsAllowed;
    return sPlainAllocator.Alloc(size, pool);
}
void* CountedRealloc(void* q, unsigned int size, int pool)
{
    if (sAllocsAllowed == 0) return nullptr;
    if (sAllocsAllowed > 0) --sAllocsAllowed;
    return sPlainAllocator.Realloc(q, size, pool);
}
} // namespace

// Colour targets of one size nested in every order, another size between
// them, the same pair again higher up: a pair never shares its depth with a
// different pair below it and always gets its own back, also when the
// levels above are popped; every depth buffer kept is held.
TEST_F(RenderTargetDeviceTest, NestedPairsNeverShareDepth)
{
    TestTexture a(32, 32), b(32, 32), c(32, 32), d(16, 16);
    ASSERT_TRUE(a.ok() && b.ok() && c.ok() && d.ok());
    qor::gal::CTexture* seq[] = {a.get(), b.get(), d.get(), a.get(), c.get(), b.get(), c.get(), d.get(), a.get()};
    std::vector<std::pair<const void*, GLuint>> below;
    for (int round = 0; round < 2; ++round) {
        below.clear();
        int pushed = 0;
        for (auto* t : seq) {
            ASSERT_TRUE(mTarget->PushViewport());
            ++pushed;
            mTarget->SetColorTarget(t);
            ASSERT_TRUE(mTarget->Validate());
            const GLuint rb = StandInBound(Stack());
            for (auto& p : below)
                if (p.first != t)
                    EXPECT_NE(p.second, rb) << "shared with a different pair below";
                else
                    EXPECT_EQ(p.second, rb);
            below.emplace_back(t, rb);
        }
        // Popped back down, each level binds its own depth again.
        for (int i = pushed - 1; i >= 1; --i) {
            mTarget->SetColorTarget(nullptr);
            (void)mTarget->PopViewport();
            ASSERT_TRUE(mTarget->Validate());
            EXPECT_EQ(below[static_cast<size_t>(i - 1)].second, StandInBound(Stack()));
        }
        mTarget->SetColorTarget(nullptr);
        (void)mTarget->PopViewport();
    }
    for (auto& rb : Stack().mDepthBuffers) {
        bool held = false;
        for (auto& cx : Stack().mContexts) held = held || cx.mStandIn == rb.mName;
        EXPECT_TRUE(held);
    }
}

// A bind refused at every allocation in turn leaves no framebuffer of its
// own bound and no stand-in that no framebuffer holds.
TEST_F(RenderTargetDeviceTest, ARefusedBindLeavesNothingBehind)
{
    for (int budget = 0; budget < 12; ++budget) {
        TestTexture a(24, 24);
        ASSERT_TRUE(a.ok());
        ASSERT_TRUE(mTarget->PushViewport());
        mTarget->SetColorTarget(a.get());
        qor::vyn::mem::TAllocDescr limited = qor::vyn::mem::GetAllocator();
        limited.Alloc = &CountedAlloc;
        limited.Realloc = &CountedRealloc;
        sAllocsAllowed = budget;
        sPlainAllocator = qor::vyn::mem::SetAllocator(limited);
        const bool ok = mTarget->Validate();
        qor::vyn::mem::SetAllocator(sPlainAllocator);
        sAllocsAllowed = -1;
        GLint bound = -1;
        qor::sal::gles::GL().GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        if (!ok) {
            EXPECT_EQ(CViewportStack::kUnknownContext, Stack().mCurrentContext) << budget;
            EXPECT_TRUE(bound == 0 || qor::sal::gles::GL().IsFramebuffer(static_cast<GLuint>(bound))) << budget;
        }
        for (auto& rb : Stack().mDepthBuffers) {
            bool held = false;
            for (auto& cx : Stack().mContexts) held = held || cx.mStandIn == rb.mName;
            EXPECT_TRUE(held) << budget;
            EXPECT_TRUE(qor::sal::gles::GL().IsRenderbuffer(rb.mName)) << budget;
        }
        for (auto& cx : Stack().mContexts) EXPECT_TRUE(qor::sal::gles::GL().IsFramebuffer(cx.mFramebuffer)) << budget;
        mTarget->SetColorTarget(nullptr);
        (void)mTarget->PopViewport();
    }
}

} // namespace rendertarget_device_test
} // namespace
