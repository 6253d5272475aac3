// The render target's pass blocks, queued draws and camera matrices, on the
// OpenGL ES render target with every GL call recorded (no device needed).

#include <string>
#include <utility>
#include <vector>

#include "gal/GeometryBatcher.h"
#include "gal/OpenGL_ES/2_0/StateManager_GLES20.h"
#include "gal/OpenGL_ES/RenderTarget.h"
#include "gal/PixelMode.h"
#include "gal/Variation.h"
#include "gal/RenderPrimitive.h"
#include "gal/base/ViewportStackBase.h"
#include "rendertarget_fixture.h"
#include "vyn/ptable/ptable.h"

namespace {

using qor::galPass;
using qor::GMat3x4;
using qor::GMat4x4;
using qor::gal::TPixelMode;
using qor::gal::GLES::CRenderTarget;

// A program that needs no vertex stream (the tests bind no geometry) and
// counts its draws.
class CDrawCounter : public qor::gal::CProgramBase {
public:
    // A member of the fixture: it holds a reference of its own so that no
    // released reference deletes it.
    CDrawCounter()
    {
        mStreams = 0;
        AddRef();
    }
    // The cache methods do nothing, which fits Primitive() passing a default cache iterator that
    // must not be read.
    void AddCache(qor::dtl::typed_buffer&) const override {}
    void UpdateCache(const qor::ptable&, const qor::dtl::typed_buffer::iterator&) const override {}
    bool SetConstants(const qor::ptable&, const qor::dtl::typed_buffer::const_iterator&,
                      qor::gal::CStateManagerBase*) const override
    {
        return true;
    }
    // Only the first and last arguments are kept; the matrices, strides and cache are ignored, so
    // the tests can pass null or empty ones.
    bool Draw(int first, int last, const GMat3x4<float>*, const GMat3x4<float>*, const GMat4x4<float>*,
              qor::dtl::TStrideConstIterator<GMat3x4<float>>, qor::dtl::TStrideConstIterator<unsigned char>,
              const qor::dtl::typed_buffer::const_iterator&, qor::gal::CRenderTargetBase*) const override
    {
        mDrawn.push_back({first, last});
        return true;
    }
    // Mutable because Draw is const but has to record its calls.
    mutable std::vector<std::pair<int, int>> mDrawn;
};

class RenderTargetBaseTest : public g2test::RecordedGLTest {
protected:
    void SetUp() override
    {
        g2test::RecordedGLTest::SetUp();
        // Allocated with vyn's New, so TearDown has to release it with the matching Delete.
        mTarget = qor::vyn::mem::New<CRenderTarget>(nullptr);
        ASSERT_NE(nullptr, mTarget);
        mTarget->GetViewportStack()->ResetStack(480, 320);
        // Drops the GL calls made while the target was set up, so that a test sees only its own.
        mRec.Clear();
    }
    // The target goes before the fixture's members are destroyed, so mProgram, which may still be
    // its current program, outlives it.
    void TearDown() override { qor::vyn::mem::Delete(mTarget); }

    qor::gal::CRenderPrimitive Primitive()
    {
        return qor::gal::CRenderPrimitive(mParams, qor::dtl::typed_buffer::const_iterator(), mVariation, nullptr,
                                          &mWorld2Cam, &mCam2View, qor::dtl::TBaseStrideIterator(), 0, nullptr);
    }

    CRenderTarget* mTarget = nullptr;
    qor::ptable mParams;
    GMat3x4<float> mWorld2Cam{};
    GMat4x4<float> mCam2View{};
    CDrawCounter mProgram;
    // Declared after mProgram because it takes its address. Members are destroyed in reverse
    // order, so the variation goes before the program it points to.
    qor::gal::CVariation mVariation{qor::gal::TPixelMode(), &mProgram};
};

TEST_F(RenderTargetBaseTest, UnknownPassIsRefusedAndTheStackStaysAsItWas)
{
    // Index -1 marks a pass that was not found. The refusal must come without a pushed level, as
    // no EndBlock will follow to pop it.
    EXPECT_FALSE(mTarget->BeginBlock(galPass(g2test::Name("Nowhere"), -1)));
    EXPECT_EQ(0u, mTarget->GetViewportStack()->GetDepth());
    EXPECT_FALSE(mTarget->IsInBlock());
}

TEST_F(RenderTargetBaseTest, BlockPushesALevelAndEndRestoresTheDefaultPixelMode)
{
    const galPass pass(g2test::Name("DiffuseOpaque"), 0);
    ASSERT_TRUE(mTarget->BeginBlock(pass));
    EXPECT_TRUE(mTarget->IsInBlock());
    EXPECT_EQ(1u, mTarget->GetViewportStack()->GetDepth());

    TPixelMode blended;
    blended.mBlendMode = TPixelMode::Modulate;
    // The id has to be computed again after a field changes, since the modes are compared by mID
    // below.
    blended.ComputeID();
    mTarget->GetStateManager()->_SetPixelMode(blended);
    // Cleared after the blended mode is set, so that the record holds only what EndBlock sends.
    mRec.Clear();

    mTarget->EndBlock();
    EXPECT_FALSE(mTarget->IsInBlock());
    EXPECT_EQ(0u, mTarget->GetViewportStack()->GetDepth());
    EXPECT_EQ(TPixelMode().mID, mTarget->GetStateManager()->GetPixelMode().mID);
    const std::string blendOff = "Disable(" + std::to_string(GL_BLEND) + ")";
    // The whole list is compared, so a second Disable of any kind would fail too.
    EXPECT_EQ(std::vector<std::string>{blendOff}, mRec.Of("Disable")); // blending off again

    // With the default mode already current nothing is sent.
    ASSERT_TRUE(mTarget->BeginBlock(pass));
    mRec.Clear();
    mTarget->EndBlock();
    // The counts are unsigned, so their sum is 0 only when each of them is 0.
    EXPECT_EQ(0u, mRec.Count("Disable") + mRec.Count("BlendFunc") + mRec.Count("DepthFunc"));

    // An end without a block pops nothing.
    mTarget->EndBlock();
    EXPECT_EQ(0u, mTarget->GetViewportStack()->GetDepth());
}

TEST_F(RenderTargetBaseTest, BlocksCannotPushPastTheLastLevel)
{
    auto* stack = mTarget->GetViewportStack();
    // The loop starts at 1 because the base level takes one of the kMaxLevels places. After
    // kMaxLevels - 1 pushes the stack is full, at depth kMaxLevels - 1.
    for (unsigned i = 1; i < qor::gal::CViewportStackBase::kMaxLevels; ++i) ASSERT_TRUE(stack->PushViewport());
    EXPECT_FALSE(mTarget->BeginBlock(galPass(g2test::Name("DiffuseOpaque"), 0)));
    EXPECT_FALSE(mTarget->IsInBlock());
    EXPECT_EQ(qor::gal::CViewportStackBase::kMaxLevels - 1, stack->GetDepth());
}

TEST_F(RenderTargetBaseTest, ImmediateDrawsOnlyInsideABlock)
{
    // Outside a block the draw is dropped before the program is even made current, which the null
    // GetProgram below confirms.
    mTarget->Commit(Primitive(), qor::GVec2<unsigned int>(0, 2));
    EXPECT_TRUE(mProgram.mDrawn.empty());
    EXPECT_EQ(nullptr, mTarget->GetStateManager()->GetProgram());

    ASSERT_TRUE(mTarget->BeginBlock(galPass(g2test::Name("DiffuseOpaque"), 0)));
    mTarget->Commit(Primitive(), qor::GVec2<unsigned int>(0, 2));
    mTarget->EndBlock();
    ASSERT_EQ(1u, mProgram.mDrawn.size());
    EXPECT_EQ((std::pair<int, int>(0, 2)), mProgram.mDrawn[0]);
    // EndBlock restores the pixel mode but leaves the last program current.
    EXPECT_EQ(&mProgram, mTarget->GetStateManager()->GetProgram());
}

TEST_F(RenderTargetBaseTest, QueuedDrawsOnlyInsideABlock)
{
    const qor::gal::TBatchID id;
    mTarget->Commit(Primitive(), id, 0);
    EXPECT_EQ(0u, mTarget->GetBatcher()->GetQueued());

    ASSERT_TRUE(mTarget->BeginBlock(galPass(g2test::Name("DiffuseOpaque"), 0)));
    mTarget->Commit(Primitive(), id, 0);
    // The same batch id with a different last argument is queued as a second entry, not merged
    // with the first.
    mTarget->Commit(Primitive(), id, 1);
    EXPECT_EQ(2u, mTarget->GetBatcher()->GetQueued());
    mTarget->EndBlock();
    // Ending the block empties the queue, so no draw is left over for the next block. Only the
    // count is checked here.
    EXPECT_EQ(0u, mTarget->GetBatcher()->GetQueued());
}

GMat4x4<float> Mat4(std::initializer_list<float> v)
{
    // Values fill m in storage order and missing ones stay 0. The list must not hold more than 16,
    // as the loop does not check.
    GMat4x4<float> m{};
    unsigned i = 0;
    for (float f : v) m.m[i++] = f;
    return m;
}

TEST_F(RenderTargetBaseTest, WorldToViewIsCamToViewTimesWorldToCam)
{
    const GMat4x4<float> p = Mat4({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    GMat3x4<float> identity{};
    identity(0, 0) = identity(1, 1) = identity(2, 2) = 1.0f;
    mTarget->SetWorld2Cam(identity);
    mTarget->SetCam2View(p); // no display: no rotation
    // The 3x4 matrix counts as having a last row of 0, 0, 0, 1, so the identity must give back P
    // unchanged.
    EXPECT_EQ(p, mTarget->GetWorld2View());

    // A translation by (1, 2, 3): column 3 of the product is P x (1, 2, 3, 1).
    GMat3x4<float> move = identity;
    move(0, 3) = 1.0f;
    move(1, 3) = 2.0f;
    move(2, 3) = 3.0f;
    mTarget->SetWorld2Cam(move);
    // Only the world-to-camera matrix was replaced, so the product has to be brought up to date
    // while P is kept from before.
    const GMat4x4<float>& r = mTarget->GetWorld2View();
    for (unsigned row = 0; row < 4; ++row) {
        for (unsigned col = 0; col < 3; ++col) EXPECT_EQ(p(row, col), r(row, col));
        // A row of P holding 1, 2, 3, 4 would give 1 + 4 + 9 + 4 = 18. Small whole numbers are
        // exact in float, so EXPECT_EQ is enough.
        EXPECT_EQ(p(row, 0) * 1 + p(row, 1) * 2 + p(row, 2) * 3 + p(row, 3), r(row, 3)) << row;
    }
}

} // namespace
