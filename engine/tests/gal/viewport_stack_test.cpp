// The viewport stack: levels, push and pop, target changes and their
// binding, the bounds of the level array; then the OpenGL ES stack's
// viewport, scissor and depth range placement (calls recorded, not sent).

#include <string>
#include <vector>

#include "gal/OpenGL_ES/2_0/ViewportStack.h"
#include "gal/OpenGL_ES/StateManager.h"
#include "gal/base/ViewportStackBase.h"
#include "rendertarget_fixture.h"

namespace {

using qor::gal::CViewportStackBase;
using Calls = std::vector<std::string>;

// The base stack with its binding counted: binding succeeds for a texture
// pair and (no display here) for the screen only when `mScreenBinds`.
class CountingStack : public CViewportStackBase {
public:
    // The base is handed a null display. What the stack uses instead comes from the GetDisplay()
    // override below, which the fixture points at its fake display.
    CountingStack() : CViewportStackBase(nullptr) {}
    void SetViewport(int x, int y, unsigned int w, unsigned int h, float n, float f) override
    {
        CViewportStackBase::SetViewport(x, y, w, h, n, f);
        ++mViewportsSet;
    }
    // Reports success for every pair of targets, so a false from Validate() or PopViewport() in
    // these tests is never the binding's own answer. The count shows whether the base asked for a
    // binding or found the targets already bound.
    bool _BindTargets() override
    {
        ++mBinds;
        return true;
    }
    qor::sal::IDisplay* GetDisplay() const override { return mDisplay; }
    int mBinds = 0;
    g2test::CFakeDisplay* mDisplay = nullptr;
    int mViewportsSet = 0;
};

// Compared field by field and without a tolerance, floats included: the stack is expected to hand
// back the depth range exactly as it was set.
struct Viewport {
    int x, y;
    unsigned w, h;
    float n, f;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

Viewport Get(const CViewportStackBase& s)
{
    Viewport v{};
    s.GetViewport(v.x, v.y, v.w, v.h, v.n, v.f);
    return v;
}

class ViewportStackTest : public g2test::RecordedGLTest {
protected:
    void SetUp() override
    {
        g2test::RecordedGLTest::SetUp();
        mStack.mDisplay = &mDisplay;
    }
    // Declared before the stack, so it is destroyed after it and the pointer the stack keeps stays
    // valid for the stack's whole life.
    g2test::CFakeDisplay mDisplay;
    CountingStack mStack;
};

TEST_F(ViewportStackTest, ResetStackGivesOneBoundScreenLevel)
{
    mStack.ResetStack(480, 320);
    EXPECT_EQ(0u, mStack.GetDepth());
    EXPECT_TRUE(mStack.AreTargetsBound());
    EXPECT_EQ((Viewport{0, 0, 480, 320, 0.0f, 1.0f}), Get(mStack));
    EXPECT_TRUE(mStack.Validate());
    EXPECT_EQ(0, mStack.mBinds); // already bound: nothing to do
}

TEST_F(ViewportStackTest, TextureLevelTakesTheTextureSizeAndPopRestoresTheWholeScreen)
{
    auto texture = g2test::MakeSizedTexture(256, 256);
    mStack.ResetStack(480, 320);
    // Deliberately smaller than the screen, so that the check after the pop can tell "the whole
    // screen" from "the rectangle the level had".
    mStack.SetViewport(10, 10, 100, 100, 0.0f, 1.0f);
    ASSERT_TRUE(mStack.PushViewport());
    mStack.SetColorTarget(texture.get());
    // Setting a target only marks the level as unbound. The binding and the new viewport both come
    // with Validate(), which is why the size is read after it.
    EXPECT_FALSE(mStack.AreTargetsBound());
    ASSERT_TRUE(mStack.Validate());
    EXPECT_EQ((Viewport{0, 0, 256, 256, 0.0f, 1.0f}), Get(mStack));
    EXPECT_EQ(256u, mStack.Top().mTargetHeight);
    EXPECT_EQ(1, mStack.mBinds);

    // The screen goes back, and with it the whole screen as viewport,
    // whatever rectangle the bottom level had before the push.
    mStack.mBinds = 0;
    // No Validate() follows here: the pop itself has to bind the screen again, since the level
    // below has other targets than the one removed.
    ASSERT_TRUE(mStack.PopViewport());
    EXPECT_EQ(0u, mStack.GetDepth());
    EXPECT_EQ(1, mStack.mBinds);
    EXPECT_TRUE(mStack.AreTargetsBound());
    EXPECT_EQ((Viewport{0, 0, 480, 320, 0.0f, 1.0f}), Get(mStack));
    // The texture is no longer held by any level.
    EXPECT_EQ(1, texture->GetRefCount());
}

TEST_F(ViewportStackTest, PushAndPopWithoutTargetChangesBindNothing)
{
    mStack.ResetStack(480, 320);
    mStack.SetViewport(5, 6, 70, 80, 0.1f, 0.9f);
    ASSERT_TRUE(mStack.PushViewport());
    // A push copies the level below, so the new one starts with the same rectangle and depth range
    // rather than with the whole target.
    EXPECT_EQ((Viewport{5, 6, 70, 80, 0.1f, 0.9f}), Get(mStack));
    mStack.SetViewport(1, 2, 3, 4, 0.0f, 1.0f);
    ASSERT_TRUE(mStack.PopViewport());
    // Both levels name the same targets, so neither the push nor the pop has anything to bind.
    // Compare the texture test above, where a pop between different targets costs one binding and
    // resets the rectangle.
    EXPECT_EQ(0, mStack.mBinds);
    EXPECT_TRUE(mStack.AreTargetsBound());
    EXPECT_EQ((Viewport{5, 6, 70, 80, 0.1f, 0.9f}), Get(mStack)); // its own rectangle, applied again
}

TEST_F(ViewportStackTest, SettingTheSameTargetAgainKeepsTheBinding)
{
    auto texture = g2test::MakeSizedTexture(64, 32);
    mStack.ResetStack(480, 320);
    mStack.SetColorTarget(texture.get());
    ASSERT_TRUE(mStack.Validate());
    mStack.SetColorTarget(texture.get());
    // The depth target is null already, so this changes nothing either. Only the next call, from
    // null to a texture, makes the pair differ from what is bound.
    mStack.SetDepthTarget(nullptr);
    EXPECT_TRUE(mStack.AreTargetsBound());
    mStack.SetDepthTarget(texture.get());
    EXPECT_FALSE(mStack.AreTargetsBound());
}

TEST_F(ViewportStackTest, DepthOnlyLevelTakesTheDepthTextureSize)
{
    auto depth = g2test::MakeSizedTexture(128, 64);
    mStack.ResetStack(480, 320);
    // The colour target stays null, so the size can only come from the depth texture: 128 by 64 in
    // place of the screen's 480 by 320.
    mStack.SetDepthTarget(depth.get());
    ASSERT_TRUE(mStack.Validate());
    EXPECT_EQ((Viewport{0, 0, 128, 64, 0.0f, 1.0f}), Get(mStack));
}

TEST_F(ViewportStackTest, PushBeyondTheLastLevelAndPopBelowTheBottomAreRefused)
{
    auto texture = g2test::MakeSizedTexture(16, 16);
    mStack.ResetStack(480, 320);
    EXPECT_FALSE(mStack.PopViewport());
    EXPECT_EQ(0u, mStack.GetDepth());

    mStack.SetColorTarget(texture.get());
    // The loop starts at 1 because the bottom level already takes one of the kMaxLevels places.
    // GetDepth() is the index of the top level, so a full stack reads kMaxLevels - 1. The streamed
    // number tells which push failed.
    for (unsigned i = 1; i < CViewportStackBase::kMaxLevels; ++i) ASSERT_TRUE(mStack.PushViewport()) << i;
    EXPECT_EQ(CViewportStackBase::kMaxLevels - 1, mStack.GetDepth());
    // Each level holds its own reference to the texture. A refused push must leave this count as
    // it was, otherwise the texture would outlive the stack's levels.
    const int refsAtTop = texture->GetRefCount();
    EXPECT_FALSE(mStack.PushViewport());
    EXPECT_EQ(CViewportStackBase::kMaxLevels - 1, mStack.GetDepth());
    EXPECT_EQ(refsAtTop, texture->GetRefCount());

    for (unsigned i = 1; i < CViewportStackBase::kMaxLevels; ++i) ASSERT_TRUE(mStack.PopViewport()) << i;
    EXPECT_FALSE(mStack.PopViewport());
    EXPECT_EQ(0u, mStack.GetDepth());
    EXPECT_EQ(2, texture->GetRefCount()); // the test's reference and the bottom level's
}

TEST_F(ViewportStackTest, AScreenThatCannotBeSizedStaysUnboundUntilItCan)
{
    auto texture = g2test::MakeSizedTexture(32, 32);
    mStack.ResetStack(480, 320);
    ASSERT_TRUE(mStack.PushViewport());
    mStack.SetColorTarget(texture.get());
    ASSERT_TRUE(mStack.Validate());
    mDisplay.mValid = false;
    // False has two meanings here. At the bottom nothing is popped, as in the test above; in this
    // case the level is gone (the depth is 0) but the screen could not be sized, so its targets
    // stay unbound.
    EXPECT_FALSE(mStack.PopViewport());
    EXPECT_EQ(0u, mStack.GetDepth());
    EXPECT_FALSE(mStack.AreTargetsBound());
    EXPECT_FALSE(mStack.Validate());
    mDisplay.mValid = true;
    // Validate() tries again each time it finds the targets unbound, so the stack recovers with no
    // further push, pop or target change once the display is valid.
    EXPECT_TRUE(mStack.Validate());
    EXPECT_EQ((Viewport{0, 0, 480, 320, 0.0f, 1.0f}), Get(mStack));
}

TEST_F(ViewportStackTest, ResetViewportAndClearVars)
{
    mStack.ResetStack(200, 100);
    ASSERT_TRUE(mStack.PushViewport());
    mStack.SetViewport(1, 2, 3, 4, 0.5f, 0.6f);
    // With false only the top level goes back to its full target and the depth stays at 1; with
    // true, further down, the stack also drops to its bottom level.
    mStack.ResetViewport(false);
    EXPECT_EQ(1u, mStack.GetDepth());
    EXPECT_EQ((Viewport{0, 0, 200, 100, 0.0f, 1.0f}), Get(mStack));
    mStack.ResetViewport(true);
    EXPECT_EQ(0u, mStack.GetDepth());
    mStack.ClearVars();
    EXPECT_EQ(0u, mStack.GetDepth());
    EXPECT_FALSE(mStack.AreTargetsBound());
    // The qualified name skips the override, which would still return the fixture's fake display,
    // and reads the base's own answer.
    EXPECT_EQ(nullptr, mStack.CViewportStackBase::GetDisplay());
}

// ---- the OpenGL ES stack, recorded ----

class GLViewportStackTest : public g2test::RecordedGLTest {
protected:
    void SetUp() override
    {
        g2test::RecordedGLTest::SetUp();
        mStack.mStateCache = &mCache;
        mStack.ResetStack(320, 480);
        // Cleared last, so that whatever the setup and the reset sent stays out of the call lists
        // the tests compare.
        mRec.Clear();
    }
    // A state cache for the depth range only (never initialised: no device
    // defaults are sent).
    class CDepthCache : public qor::gal::GLES::CStateManager {};
    class CDisplayedStack : public qor::gal::GLES::CViewportStack {
    public:
        CDisplayedStack() : qor::gal::GLES::CViewportStack(nullptr) {}
        qor::sal::IDisplay* GetDisplay() const override { return mDisplay; }
        g2test::CFakeDisplay* mDisplay = nullptr;
    };
    // Declared before the stack that points to it, so the cache is destroyed after the stack.
    CDepthCache mCache;
    CDisplayedStack mStack;
};

TEST_F(GLViewportStackTest, ViewportAndScissorCountRowsFromTheBottom)
{
    // OpenGL counts rows from the bottom edge while the stack counts from the top, so y becomes
    // 480 - 20 - 50 = 410. No depth range call is expected, as 0 to 1 is what the reset left.
    mStack.SetViewport(10, 20, 100, 50, 0.0f, 1.0f);
    EXPECT_EQ((Calls{"Viewport(10, 410, 100, 50)", "Enable(" + std::to_string(GL_SCISSOR_TEST) + ")",
                     "Scissor(10, 410, 100, 50)"}),
              mRec.Calls());
}

TEST_F(GLViewportStackTest, DepthRangeIsSentOnlyWhenItChanges)
{
    mStack.SetViewport(0, 0, 10, 10, 0.2f, 0.8f);
    mStack.SetViewport(0, 0, 20, 20, 0.2f, 0.8f);
    EXPECT_EQ(Calls{"DepthRangef(0.2, 0.8)"}, mRec.Of("DepthRangef"));
    // The recording is not cleared in between, so the count of 2 is the first call plus this one;
    // the second SetViewport() changed the size only and added none.
    mStack.SetViewport(0, 0, 20, 20, 0.0f, 1.0f);
    EXPECT_EQ(2u, mRec.Count("DepthRangef"));
}

TEST_F(GLViewportStackTest, ReturningToTheScreenTwiceBindsTheDisplaysFramebufferOnce)
{
    g2test::CFakeDisplay display;
    mStack.mDisplay = &display;
    // The value -1 in mCurrentContext stands for the screen, which the reset left current, so
    // binding succeeds without asking the display.
    EXPECT_TRUE(mStack._BindTargets()); // the screen is current already
    EXPECT_EQ(0, display.mDefaultFBOCalls);

    mStack.mCurrentContext = 0; // as if a texture pair had been bound
    EXPECT_TRUE(mStack._BindTargets());
    // The call before this one set mCurrentContext back to -1, so this one returns early and the
    // display is asked for its framebuffer once in all.
    EXPECT_TRUE(mStack._BindTargets());
    EXPECT_EQ(1, display.mDefaultFBOCalls);
    EXPECT_EQ(-1, mStack.mCurrentContext);
}

} // namespace
