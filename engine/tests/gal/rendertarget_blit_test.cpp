// Blits on a headless context: a texture copied through "Simple" into a
// texture target gives its texels back; a blit through a caller's instance
// draws into its own target, cleared only when asked, and leaves the
// viewport stack as it was; refused blits draw nothing; the quad is rebuilt
// after its resources are given up; and a frame drawn into a texture reaches
// the screen when it is presented.

#include <array>
#include <cstdint>
#include <vector>

#include "dtl/refcount.h"
#include "gal/Geometry.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/ShaderRenderTarget.h"
#include "gal/base/TextureBase.h"
#include "gal/base/ViewportStackBase.h"
#include "rendermanager_fixture.h"
#include "sal/gles/gl.h"
#include "vyn/ptable/CPropTable.h"

namespace {
namespace rendertarget_blit_test {

using qor::GMat3x4;
using qor::dtl::CRefPtr;
using qor::dtl::CRefPtrConst;
using qor::gal::CGeometry;
using qor::gal::CShaderInstance;
using qor::gal::CShaderRenderTarget;
using qor::gal::CTextureBase;
using qor::gal::TColor;
using qortest::Name;
using Pixel = std::array<std::uint8_t, 4>;
using Bytes = std::vector<std::uint8_t>;
using TTextureRef = CRefPtrConst<CTextureBase>;

// 4 x 2 texels, every one different, opaque; the first row is the bottom.
const Bytes kPattern = {
    255, 0,   0,   255, 0,   255, 0,   255, 0,   0,  255, 255, 255, 255, 0,   255, // bottom row
    0,   255, 255, 255, 255, 0,   255, 255, 128, 64, 32,  255, 255, 255, 255, 255, // top row
};

GMat3x4<float> Scale(float s)
{
    GMat3x4<float> m{};
    m(0, 0) = m(1, 1) = m(2, 2) = s;
    return m;
}

void SetBoolHint(const char* group, const char* name, bool value)
{
    qor::vyn::Stats_Set<bool>(qor::vyn::Stats_FindOrCreate<bool>(Name(group), Name(name)), value);
}

void SetIntHint(const char* group, const char* name, int value)
{
    qor::vyn::Stats_Set<int>(qor::vyn::Stats_FindOrCreate<int>(Name(group), Name(name)), value);
}

// Fills a texture with the 4 x 2 pattern, sampled nearest.
struct CPatternLoader {
    int mCalls = 0;
    bool Load(qor::gal::CResource* resource, const qor::dtl::any&)
    {
        ++mCalls;
        const qor::dtl::TBaseStrideIterator level(qor::dtl::TypeId<std::uint32_t>(), kPattern.data(),
                                                  kPattern.data() + kPattern.size(), 4, 4);
        return static_cast<CTextureBase*>(resource)->Init2D(
            4, 2, 1, Name("R8G8B8A8"), qor::gal::Nearest, qor::gal::Nearest, qor::gal::Clamp, qor::gal::Clamp, &level);
    }
};

class BlitTest : public qortest::CRenderFixture {
protected:
    void SetUp() override
    {
        qortest::CRenderFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The blit's quad and pass are the shader render target's; every
        // render target the render API makes is one.
        mTarget = static_cast<CShaderRenderTarget*>(mApi->GetRenderTarget());
        ASSERT_NE(nullptr, mTarget);
        mPattern = TTextureRef(mManager->CreateTexture(
            Name("Pattern"), qor::gal::TResourceLoader(&mLoader, &CPatternLoader::Load), qor::dtl::any(), true));
        ASSERT_TRUE(mPattern);
    }
    void TearDown() override
    {
        SetBoolHint("gal_Hints", "DelaySwap", false);
        SetBoolHint("gal_Debug_Hints", "Render2Texture", false);
        qor::gal::bSwap = false;
        mPattern.reset();
        qortest::CRenderFixture::TearDown();
    }

    CTextureBase* Target(unsigned int width, unsigned int height)
    {
        return mManager->GetTarget(width, height, Name("R8G8B8A8"), qor::gal::Nearest, qor::gal::Nearest,
                                   qor::gal::Clamp, qor::gal::Clamp);
    }

    // Draws into `texture` for the length of `draw` (a level of its own).
    template <class F> void Into(const CTextureBase* texture, F&& draw)
    {
        ASSERT_TRUE(mTarget->PushViewport());
        mTarget->SetColorTarget(texture);
        ASSERT_TRUE(mTarget->Validate());
        draw();
        EXPECT_TRUE(mTarget->PopViewport());
    }

    // Colour and depth, so that what a test draws passes the depth test.
    void Fill(const CTextureBase* texture, const TColor& color)
    {
        Into(texture, [&] { mTarget->Clear(color, 1.0f, 0, 3); });
    }

    // A clone of the shared "Simple" instance with its texture set, as a
    // post-process effect would hold it.
    CRefPtrConst<CShaderInstance> SimpleInstance(const CTextureBase* texture)
    {
        const auto& simple = mManager->GetShader(Name("Simple"));
        EXPECT_TRUE(simple);
        if (!simple) return {};
        CRefPtrConst<CShaderInstance> clone = simple->GetInstance(qor::CPropTable())->Clone();
        auto* writable = const_cast<CShaderInstance*>(clone.get());
        const int slot = writable->Find(qor::CPropDef(Name("Texture"), qor::PropTypeOf<TTextureRef>()));
        EXPECT_TRUE(slot >= 0 && writable->SetParam(static_cast<std::uint32_t>(slot), TTextureRef(texture)));
        return clone;
    }

    Pixel ScreenPixel(int x, int y)
    {
        mDisplay->SetDefaultFBO();
        Pixel px{};
        qor::sal::gles::GL().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    CPatternLoader mLoader;
    TTextureRef mPattern;
    CShaderRenderTarget* mTarget = nullptr;
};

// The quad as stored: per vertex x, y, z, r, g, b, a, u, v; then the indices
// counted from the range's first vertex.
std::vector<float> QuadContents(const CGeometry& quad)
{
    std::vector<float> out;
    if (!quad.Lock(CGeometry::kWholeRange)) return out;
    namespace G = qor::gal::Geometry;
    const auto* data = quad.GetBuffer()->GetData();
    qor::dtl::TStrideConstIterator<qor::GVec3<float>> pos(data->GetStream(G::Position));
    qor::dtl::TStrideConstIterator<qor::GVec4<unsigned char>> color(data->GetStream(G::Color0));
    qor::dtl::TStrideConstIterator<qor::GVec2<float>> uv(data->GetStream(G::TexUV0));
    qor::dtl::TStrideConstIterator<unsigned short> index(data->GetStream(G::Index));
    for (std::uint32_t v = 0; v < pos.size(); ++v) {
        out.insert(out.end(), {pos[v].x, pos[v].y, pos[v].z, float(color[v].x), float(color[v].y), float(color[v].z),
                               float(color[v].w), uv[v].x, uv[v].y});
    }
    for (std::uint32_t i = 0; i < index.size(); ++i) out.push_back(float(index[i] - quad.GetRange()->mFirstVertex));
    EXPECT_TRUE(quad.Unlock());
    return out;
}

// The pattern scaled by 2: each texel covers 2 x 2 pixels.
Bytes Doubled(const Bytes& pattern)
{
    Bytes out;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c) out.push_back(pattern[static_cast<std::size_t>(((y / 2) * 4 + x / 2) * 4 + c)]);
    return out;
}

TEST_F(BlitTest, ATextureBlitCopiesEveryTexelInPlace)
{
    const struct {
        unsigned int mWidth, mHeight;
        Bytes mExpected;
    } cases[] = {{4, 2, kPattern}, {8, 4, Doubled(kPattern)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mWidth << " x " << c.mHeight);
        CTextureBase* target = Target(c.mWidth, c.mHeight);
        ASSERT_NE(nullptr, target);
        Fill(target, TColor(0, 0, 0, 0));
        const unsigned int depth = mTarget->GetViewportStack()->GetDepth();
        Into(target, [&] {
            EXPECT_TRUE(mTarget->Blit(mPattern.get()));
            EXPECT_FALSE(mTarget->IsInBlock());
        });
        EXPECT_EQ(depth, mTarget->GetViewportStack()->GetDepth());
        EXPECT_EQ(c.mExpected, ReadTexture(target, static_cast<int>(c.mWidth), static_cast<int>(c.mHeight)));
        mManager->ReleaseTarget(target);
    }

    // One quad serves every blit: a triangle list of 4 vertices and 6
    // indices, made through the render manager so that it is rebuilt.
    ASSERT_TRUE(mTarget->mBlitGeometry);
    const CGeometry& quad = *mTarget->mBlitGeometry;
    EXPECT_EQ(Name("CRenderTargetBase::Blit"), quad.GetName());
    EXPECT_TRUE(quad.IsLoaded());
    EXPECT_EQ(0x62u, quad.mVertexFormat);
    ASSERT_TRUE(quad.GetRange());
    EXPECT_EQ(4u, quad.GetRange()->mVertexCount);
    EXPECT_EQ(6u, quad.GetRange()->mIndexCount);
    EXPECT_EQ(qor::gal::Geometry::TriangleList, quad.mPrimitiveType);
    ASSERT_EQ(1u, quad.GetSubSetCount());
    EXPECT_EQ(Name(""), quad.GetSubSet(0).mName);
    EXPECT_EQ((std::vector<float>{-1, -1, 0, 255, 255, 255, 255, 0, 0, //
                                  1,  -1, 0, 255, 255, 255, 255, 1, 0, //
                                  1,  1,  0, 255, 255, 255, 255, 1, 1, //
                                  -1, 1,  0, 255, 255, 255, 255, 0, 1, //
                                  0,  1,  2, 0,   2,   3}),
              QuadContents(quad));
    EXPECT_EQ(Name("DiffuseOpaque"), mTarget->mBlitPass.mName);
}

TEST_F(BlitTest, AnInstanceBlitDrawsIntoItsTargetAndClearsOnlyWhenAsked)
{
    const qor::galPass opaque = mManager->AddPass(Name("DiffuseOpaque"));
    // The screen must not be drawn on by a blit into a texture.
    mTarget->Clear(TColor(0, 1, 0, 1), 1.0f, 0, 7);
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "cleared" : "not cleared");
        CTextureBase* target = Target(8, 8);
        ASSERT_NE(nullptr, target);
        Fill(target, TColor(0, 0, 1, 1));
        const auto instance = SimpleInstance(mManager->GetWhiteTexture());
        const unsigned int depth = mTarget->GetViewportStack()->GetDepth();

        // Half size: the quad covers the middle 4 x 4 pixels.
        EXPECT_TRUE(mTarget->Blit(*instance, opaque, target, clear, Scale(0.5f)));

        EXPECT_EQ(depth, mTarget->GetViewportStack()->GetDepth());
        EXPECT_EQ(nullptr, mTarget->GetViewportStack()->Top().mColorTarget.get());
        EXPECT_FALSE(mTarget->IsInBlock());
        const Bytes pixels = ReadTexture(target, 8, 8);
        const auto at = [&](int x, int y) {
            const auto i = static_cast<std::size_t>((y * 8 + x) * 4);
            return Pixel{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
        };
        EXPECT_EQ((Pixel{255, 255, 255, 255}), at(3, 4));
        EXPECT_EQ((Pixel{255, 255, 255, 255}), at(2, 2));
        EXPECT_EQ((Pixel{255, 255, 255, 255}), at(5, 5));
        const Pixel outside = clear ? Pixel{0, 0, 0, 0} : Pixel{0, 0, 255, 255};
        EXPECT_EQ(outside, at(0, 0));
        EXPECT_EQ(outside, at(7, 1));
        EXPECT_EQ(outside, at(6, 6));
        EXPECT_EQ((Pixel{0, 255, 0, 255}), ScreenPixel(1, 1));
        // The instance now draws the blit quad.
        const auto* geometry = static_cast<const CRefPtrConst<CGeometry>*>(instance->GetParams().mRaw.value(0));
        ASSERT_NE(nullptr, geometry);
        EXPECT_EQ(mTarget->mBlitGeometry.get(), geometry->get());
        mManager->ReleaseTarget(target);
    }
}

TEST_F(BlitTest, RefusedBlitsDrawNothingAndLeaveTheStackAsItWas)
{
    CTextureBase* target = Target(4, 2);
    ASSERT_NE(nullptr, target);
    Fill(target, TColor(0, 0, 1, 1));
    const Bytes blue = ReadTexture(target, 4, 2);
    const unsigned int depth = mTarget->GetViewportStack()->GetDepth();

    // A pass that was never registered: no block, so no clear and no quad.
    const auto instance = SimpleInstance(mPattern.get());
    EXPECT_FALSE(mTarget->Blit(*instance, qor::galPass(), target, true, Scale(1.0f)));
    EXPECT_EQ(depth, mTarget->GetViewportStack()->GetDepth());
    EXPECT_EQ(nullptr, mTarget->GetViewportStack()->Top().mColorTarget.get());
    EXPECT_FALSE(mTarget->mBlitGeometry);

    // No texture: nothing to copy.
    Into(target, [&] { EXPECT_FALSE(mTarget->Blit(static_cast<const CTextureBase*>(nullptr))); });
    EXPECT_EQ(depth, mTarget->GetViewportStack()->GetDepth());
    EXPECT_EQ(blue, ReadTexture(target, 4, 2));
    mManager->ReleaseTarget(target);
}

TEST_F(BlitTest, TheQuadIsRebuiltAfterItsResourcesAreGivenUp)
{
    CTextureBase* target = Target(4, 2);
    ASSERT_NE(nullptr, target);
    Into(target, [&] { ASSERT_TRUE(mTarget->Blit(mPattern.get())); });
    ASSERT_EQ(kPattern, ReadTexture(target, 4, 2));
    mManager->ReleaseTarget(target);

    // A caller's instance keeps the quad as its geometry beyond the render
    // target that made it.
    const auto instance = SimpleInstance(mPattern.get());
    const qor::galPass opaque = mManager->AddPass(Name("DiffuseOpaque"));
    target = Target(4, 2);
    ASSERT_TRUE(mTarget->Blit(*instance, opaque, target, true, Scale(1.0f)));
    mManager->ReleaseTarget(target);
    const CRefPtr<CGeometry> first = mTarget->mBlitGeometry;

    // Resources given up and rebuilt under the same render target.
    EXPECT_TRUE(mManager->UnloadResources());
    EXPECT_FALSE(first->IsLoaded());
    mManager->ReloadResources();
    EXPECT_TRUE(first->IsLoaded());
    target = Target(4, 2);
    Fill(target, TColor(0, 0, 0, 0));
    Into(target, [&] { ASSERT_TRUE(mTarget->Blit(mPattern.get())); });
    EXPECT_EQ(first.get(), mTarget->mBlitGeometry.get());
    EXPECT_EQ(kPattern, ReadTexture(target, 4, 2));
    mManager->ReleaseTarget(target);

    // The whole context given up: the render target goes and a new one
    // comes; the old quad, still held by the instance, is rebuilt without it
    // (under the sanitizers a loader left pointing at the old target fails
    // here) with the same contents.
    const std::vector<float> contents = QuadContents(*first);
    ASSERT_EQ(QuadContents(*mTarget->mBlitGeometry), contents);
    ASSERT_TRUE(mApi->EndContext());
    EXPECT_FALSE(first->IsLoaded());
    ASSERT_TRUE(mApi->InitContext());
    EXPECT_TRUE(first->IsLoaded());
    EXPECT_EQ(contents, QuadContents(*first));

    // The new context links its programs again instead of using names of the
    // old one, so the copy draws the same pixels.
    mTarget = static_cast<CShaderRenderTarget*>(mApi->GetRenderTarget());
    ASSERT_NE(nullptr, mTarget);
    target = Target(4, 2);
    Fill(target, TColor(0, 0, 0, 0));
    Into(target, [&] { ASSERT_TRUE(mTarget->Blit(mPattern.get())); });
    EXPECT_EQ(kPattern, ReadTexture(target, 4, 2));
    mManager->ReleaseTarget(target);
}
TEST_F(BlitTest, AFrameDrawnIntoATextureIsShownOnTheScreen)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        SetBoolHint("gal_Debug_Hints", "Render2Texture", false);
        ASSERT_TRUE(mTarget->BeginRender());
        mTarget->Clear(TColor(0, 1, 0, 1), 1.0f, 0, 7);
        mTarget->EndRender(nullptr);
        ASSERT_EQ((Pixel{0, 255, 0, 255}), ScreenPixel(0, 0));

        SetBoolHint("gal_Debug_Hints", "Render2Texture", true);
        SetIntHint("gal_Debug_Hints", "Render2Texture_Scale", scale);
        ASSERT_TRUE(mTarget->BeginRender());
        ASSERT_NE(nullptr, mTarget->GetViewportStack()->Top().mColorTarget.get());
        mTarget->Clear(TColor(1, 0, 0, 1), 1.0f, 0, 7);
        mTarget->EndRender(nullptr);

        EXPECT_EQ(0u, mTarget->GetViewportStack()->GetDepth());
        EXPECT_EQ((Pixel{255, 0, 0, 255}), ScreenPixel(0, 0));
        EXPECT_EQ((Pixel{255, 0, 0, 255}), ScreenPixel(63, 31));
        EXPECT_EQ((Pixel{255, 0, 0, 255}), ScreenPixel(31, 15));
    }

    // Frame after frame, each one replaces the last on the screen.
    const struct {
        TColor mColor;
        Pixel mPixel;
    } frames[] = {{TColor(0, 0, 1, 1), Pixel{0, 0, 255, 255}},
                  {TColor(1, 1, 0, 1), Pixel{255, 255, 0, 255}},
                  {TColor(0, 1, 1, 1), Pixel{0, 255, 255, 255}}};
    for (const auto& frame : frames) {
        ASSERT_TRUE(mTarget->BeginRender());
        mTarget->Clear(frame.mColor, 1.0f, 0, 7);
        mTarget->EndRender(nullptr);
        EXPECT_EQ(frame.mPixel, ScreenPixel(10, 10));
    }
}

} // namespace rendertarget_blit_test
} // namespace
