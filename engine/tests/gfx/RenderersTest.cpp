// The scaled and post-process renderers around a stand-in inner renderer
// on a headless context: the scaled renderer's figures, the viewport it
// gives the inner renderer, a copy that fills the viewport with exactly
// the picture and, around the default renderer, a picture cleared first; the post-process renderer drawing the bloom graph over the
// inner picture, or, without a graph, the inner picture itself, asking for
// the missing file once.
#include <cstdlib>

#include "NoticeRecorder.h"
#include "PostProcessFixture.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gfx/api/CRenderer.h"
#include "gfx/renderservices/CDefaultRenderer.h"
#include "gfx/renderservices/CPostprocessRenderer.h"
#include "gfx/renderservices/CScaledRenderer.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropTable.h"

namespace {
namespace renderers_test {

using namespace pptest;
using qor::gfx::CPostprocessRenderer;
using qor::gfx::CScaledRenderer;

// Fills its viewport with a background texture and, when given, a square
// of another texture in the middle third; records what it saw.
class CStubRenderer : public qor::gfx::CRenderer {
public:
    CStubRenderer(qor::gfx::CAPI* api, qor::gal::CRenderTargetBase* target) : CRenderer(api), mTarget(target) {}
    bool Render(const qor::gfx::TRenderData&) override
    {
        ++mCalls;
        float lo = 0, hi = 1;
        mTarget->GetViewport(mX, mY, mW, mH, lo, hi);
        if (mBackground) (void)mTarget->Blit(mBackground.get());
        if (mSquare && mW >= 3 && mH >= 3) {
            mTarget->SetViewport(mX + int(mW / 3), mY + int(mH / 3), mW / 3, mH / 3, lo, hi);
            (void)mTarget->Blit(mSquare.get());
            mTarget->SetViewport(mX, mY, mW, mH, lo, hi);
        }
        return true;
    }
    qor::gal::CRenderTargetBase* mTarget;
    TTextureRef mBackground, mSquare;
    int mCalls = 0;
    int mX = 0, mY = 0;
    unsigned mW = 0, mH = 0;
};

class Renderers : public CPostProcessTest {
protected:
    void SetUp() override
    {
        CPostProcessTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mData.Params.Passes.Opaque = mRM->AddPass(HStr("DiffuseOpaque"));
        mStub = qor::dtl::CRefPtr<CStubRenderer>(qor::vyn::mem::New<CStubRenderer>(mApi.get(), mTarget));
    }
    void TearDown() override
    {
        mStub.reset();
        CPostProcessTest::TearDown();
    }
    qor::dtl::CRefPtr<qor::gfx::CRenderer> Inner() { return qor::dtl::CRefPtr<qor::gfx::CRenderer>(mStub.get()); }

    qor::dtl::CRefPtr<CStubRenderer> mStub;
};

TEST_F(Renderers, ScaledFigures)
{
    const struct {
        unsigned w, h;
        float scale;
        unsigned texW, texH, picW, picH;
        int x, y;
    } cases[] = {
        {480, 320, 0.75f, 512, 512, 360, 240, 76, 136},
        {960, 640, 0.5f, 1024, 1024, 480, 320, 272, 352},
        {512, 256, 0.5f, 512, 256, 256, 128, 128, 64},
        {64, 32, 0.01f, 64, 32, 0, 0, 32, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.scale));
        const CScaledRenderer::TLayout l = CScaledRenderer::Layout(c.w, c.h, c.scale);
        EXPECT_EQ(c.texW, l.mTexW);
        EXPECT_EQ(c.texH, l.mTexH);
        EXPECT_EQ(c.picW, l.mPicW);
        EXPECT_EQ(c.picH, l.mPicH);
        EXPECT_EQ(c.x, l.mPicX);
        EXPECT_EQ(c.y, l.mPicY);
    }
}

TEST_F(Renderers, TheScaledCopyFillsTheViewportWithThePicture)
{
    mStub->mBackground = Solid(2, 2, {200, 0, 0, 255});
    auto scaled = qor::dtl::CRefPtr<CScaledRenderer>(qor::vyn::mem::New<CScaledRenderer>(mApi.get(), Inner()));
    scaled->SetScale(0.75f);
    // A 60 x 30 viewport: a 44 x 22 picture, which a texture of its own
    // size holds whole.
    const auto pixels = DrawInto(60, 30, [&] { EXPECT_TRUE(scaled->Render(mData)); });
    EXPECT_EQ(1, mStub->mCalls);
    EXPECT_EQ(0, mStub->mX);
    EXPECT_EQ(0, mStub->mY);
    EXPECT_EQ(44u, mStub->mW);
    EXPECT_EQ(22u, mStub->mH);
    ASSERT_EQ(60u * 30u, pixels.size());
    // The picture covers the viewport to its outermost pixels.
    for (unsigned y : {0u, 1u, 15u, 28u, 29u})
        for (unsigned x : {0u, 1u, 30u, 58u, 59u})
            EXPECT_EQ(200, pixels[y * 60 + x][0]) << "the picture reaches (" << x << ", " << y << ")";
    EXPECT_EQ(0u, mRM->mTargetsInUse.size());

    // Scale 1: the inner renderer draws straight into the target.
    scaled->SetScale(1.0f);
    (void)DrawInto(60, 30, [&] { EXPECT_TRUE(scaled->Render(mData)); });
    EXPECT_EQ(0, mStub->mX);
    EXPECT_EQ(60u, mStub->mW);
    EXPECT_FALSE(qor::dtl::CRefPtr<CScaledRenderer>(
                     qor::vyn::mem::New<CScaledRenderer>(mApi.get(), qor::dtl::CRefPtr<qor::gfx::CRenderer>()))
                     ->Render(mData))
        << "no inner renderer";
}

TEST_F(Renderers, AScaleThatKeepsChangingDoesNotFillTheTargetPool)
{
    // Each picture size is a texture of its own; the one of a size left
    // behind is ended rather than kept free for ever.
    auto scaled = qor::dtl::CRefPtr<CScaledRenderer>(qor::vyn::mem::New<CScaledRenderer>(mApi.get(), Inner()));
    scaled->SetScale(0.75f);
    (void)DrawInto(60, 30, [&] { EXPECT_TRUE(scaled->Render(mData)); });
    const auto pooled = mRM->mFreeTargets.size();
    for (float scale : {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.5f, 0.75f, 0.75f}) {
        scaled->SetScale(scale);
        (void)DrawInto(60, 30, [&] { EXPECT_TRUE(scaled->Render(mData)); });
        EXPECT_EQ(pooled, mRM->mFreeTargets.size()) << "at scale " << scale;
    }
    EXPECT_EQ(0u, mRM->mTargetsInUse.size());
}

// The scaled frame against the same picture drawn the plain way: into a
// texture of the picture's size, then copied over the viewport by the
// target's own texture copy (which clears depth and draws a depth-tested
// quad). Pixel for pixel the same, whatever the depth buffer held before;
// and the scaled copy leaves that depth buffer as it was.
TEST_F(Renderers, TheScaledFrameMatchesThePictureCopiedThePlainWay)
{
    std::vector<std::uint8_t> checks;
    for (int i = 0; i < 16; ++i)
        for (int c : {i * 16, 255 - i * 13, (i * 71) % 256, 255}) checks.push_back(static_cast<std::uint8_t>(c));
    mStub->mBackground = Texture(4, 4, checks);
    mStub->mSquare = Solid(2, 2, {10, 250, 30, 255});
    auto scaled = qor::dtl::CRefPtr<CScaledRenderer>(qor::vyn::mem::New<CScaledRenderer>(mApi.get(), Inner()));
    scaled->SetScale(0.75f);

    const auto plain = DrawInto(60, 30, [&] {
        const qor::gal::CTextureBase* picture = mRM->GetTarget(44, 22, HStr("R8G8B8A8"), qor::gal::Linear,
                                                               qor::gal::Linear, qor::gal::Clamp, qor::gal::Clamp);
        ASSERT_NE(nullptr, picture);
        ASSERT_TRUE(mTarget->PushViewport());
        mTarget->SetColorTarget(picture);
        mTarget->SetDepthTarget(nullptr);
        EXPECT_TRUE(mTarget->Validate());
        mTarget->SetViewport(0, 0, 44, 22, 0.0f, 1.0f);
        mTarget->Clear(qor::gal::TColor{0, 0, 0, 0}, 1.0f, 0, 3);
        EXPECT_TRUE(mStub->Render(mData));
        EXPECT_TRUE(mTarget->PopViewport());
        EXPECT_TRUE(mTarget->Blit(picture));
        mRM->ReleaseTarget(picture);
    });
    // The depth buffer nearest everywhere: a depth-tested copy would show
    // nothing.
    const auto frame = DrawInto(60, 30, [&] {
        mTarget->Clear(qor::gal::TColor{0, 0, 0, 0}, 0.0f, 0, 2);
        EXPECT_TRUE(scaled->Render(mData));
    });
    ASSERT_EQ(plain.size(), frame.size());
    int differing = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) differing += frame[i] != plain[i] ? 1 : 0;
    EXPECT_EQ(0, differing) << "pixels unlike the plain copy's";
    EXPECT_EQ(0u, mRM->mTargetsInUse.size());

    // A depth-tested quad at the copy's depth, drawn after the frame over a
    // cleared depth buffer, shows only where the copy wrote no depth.
    const auto shader = mRM->GetShader(HStr("Simple"));
    ASSERT_TRUE(shader);
    const auto marker = shader->GetInstance(qor::CPropTable())->Clone();
    ASSERT_TRUE(marker);
    auto& drawn = const_cast<qor::gal::CShaderInstance&>(*marker);
    const int slot = drawn.Find(qor::CPropDef(HStr("Texture"), qor::PropTypeOf<TTextureRef>()));
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(drawn.SetParam(static_cast<std::uint32_t>(slot), Solid(1, 1, {0, 0, 255, 255})));
    const auto after = DrawInto(60, 30, [&] {
        EXPECT_TRUE(scaled->Render(mData));
        qor::GMat3x4<float> identity{};
        identity(0, 0) = identity(1, 1) = identity(2, 2) = 1.0f;
        EXPECT_TRUE(mTarget->Blit(*marker, mData.Params.Passes.Opaque, nullptr, false, identity));
    });
    ASSERT_EQ(60u * 30u, after.size());
    for (unsigned y : {0u, 15u, 29u})
        for (unsigned x : {0u, 30u, 59u})
            EXPECT_EQ(255, after[y * 60 + x][2]) << "the quad behind the copy's depth at (" << x << ", " << y << ")";
    (void)drawn.SetParam(static_cast<std::uint32_t>(slot), TTextureRef());
}

// The default renderer clears the picture itself, just before it draws it;
// a picture texture from the pool that still holds an older picture shows
// none of it.
TEST_F(Renderers, AroundTheDefaultRendererThePictureIsClearedBeforeItIsDrawn)
{
    mStub->mBackground = Solid(2, 2, {200, 0, 0, 255});
    auto stubbed = qor::dtl::CRefPtr<CScaledRenderer>(qor::vyn::mem::New<CScaledRenderer>(mApi.get(), Inner()));
    stubbed->SetScale(0.75f);
    const auto older = DrawInto(60, 30, [&] { EXPECT_TRUE(stubbed->Render(mData)); });
    ASSERT_EQ(60u * 30u, older.size());
    ASSERT_EQ(200, older[15 * 60 + 30][0]) << "the pooled picture holds the older picture";

    auto scaled = qor::dtl::CRefPtr<CScaledRenderer>(qor::vyn::mem::New<CScaledRenderer>(
        mApi.get(),
        qor::dtl::CRefPtr<qor::gfx::CRenderer>(qor::vyn::mem::New<qor::gfx::CDefaultRenderer>(mApi.get()))));
    scaled->SetScale(0.75f);
    const auto frame = DrawInto(60, 30, [&] { EXPECT_TRUE(scaled->Render(mData)); });
    ASSERT_EQ(60u * 30u, frame.size());
    int differing = 0;
    for (const Pixel& p : frame) differing += p != Pixel{0, 0, 0, 0} ? 1 : 0;
    EXPECT_EQ(0, differing) << "pixels not of the cleared picture";
    EXPECT_EQ(0u, mRM->mTargetsInUse.size());
}

TEST_F(Renderers, PostprocessDrawsTheBloomOverThePicture)
{
    mStub->mBackground = Solid(2, 2, {20, 20, 20, 255});
    mStub->mSquare = Solid(2, 2, {255, 255, 255, 255});
    auto post = qor::dtl::CRefPtr<CPostprocessRenderer>(qor::vyn::mem::New<CPostprocessRenderer>(mApi.get(), Inner()));
    const auto pixels = DrawInto(96, 96, [&] { EXPECT_TRUE(post->Render(mData)); });
    ASSERT_EQ(96u * 96u, pixels.size());
    auto at = [&](unsigned x, unsigned y) { return pixels[y * 96 + x][0]; };
    EXPECT_EQ(255, at(48, 48)) << "the bright square";
    EXPECT_NEAR(20, at(2, 2), 2) << "far from it the picture as it was";
    EXPECT_GT(at(66, 48), 20 + 10) << "beside the square it glows";
    EXPECT_GT(at(29, 48), 20 + 10);
    EXPECT_EQ(0u, mRM->mTargetsInUse.size());
}

TEST_F(Renderers, WithoutAGraphThePictureIsDrawnPlainAndTheFileAskedForOnce)
{
    std::filesystem::remove(mFolder + "postprocess/common/bloom.ppf");
    mStub->mBackground = Solid(2, 2, {0, 150, 0, 255});
    auto post = qor::dtl::CRefPtr<CPostprocessRenderer>(qor::vyn::mem::New<CPostprocessRenderer>(mApi.get(), Inner()));
    qortest::CNoticeRecorder notices;
    for (int frame = 0; frame < 4; ++frame) {
        const auto pixels = DrawInto(16, 16, [&] { EXPECT_TRUE(post->Render(mData)); });
        ASSERT_EQ(256u, pixels.size());
        EXPECT_NEAR(150, pixels[8 * 16 + 8][1], 1) << "frame " << frame;
    }
    EXPECT_EQ(4, mStub->mCalls);
    EXPECT_EQ(1, notices.sCount) << "the missing file is reported once, not looked for every frame";
}

} // namespace renderers_test
} // namespace
