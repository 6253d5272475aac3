#pragma once
// A sprite batch of a real graphics root on a headless context, for the
// sprite and batch tests: textures of a chosen colour or reported size, a
// sprite's four vertices and shader parameters, and a frame drawn into a
// pooled colour target and read back. The screen is the reference
// resolution, kSize x kSize unless a test changes it. Skips where no
// headless context can be made.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "GfxRootFixture.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderManager.h"
#include "gal/ShaderInstance.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "gfx/gui/gfxGui.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/gles/gl.h"
#include "TextureReadback.h"

namespace qortest {

class CGuiSpriteTest : public CGfxRootTest {
public:
    static constexpr int kSize = 32;
    using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
    using TTexRef = qor::dtl::CRefPtrConst<qor::gal::CTextureBase>;
    using TPixel = std::array<std::uint8_t, 4>;
    using TImage = std::vector<std::uint8_t>; // RGBA rows, bottom row first

protected:
    void SetUp() override
    {
        CGfxRootTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(mApi.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
        mReference.SetDisplay(mDisplay);
        mApi.Get()->GetGui()->SetReferenceResolution(&mReference);
        mBatch = mApi.GetGui().CreateSpriteBatchObj(HStr("Sprites"));
        ASSERT_TRUE(mBatch.IsOk());
        SetScreen(kSize, kSize);
    }
    void TearDown() override
    {
        mBatch.Reset();
        mApi.Reset();
        qor::gfx::CGuiSpriteBatchObj::mRenderEnabled = true;
        CGfxRootTest::TearDown();
    }

    void SetScreen(int width, int height) { mReference.SetResolution(width, height); }

    qor::gal::CRenderManager* Manager() const { return mRender->GetRenderManager(); }
    qor::galPass Pass() const { return Manager()->FindPass(HStr("DiffuseOpaque")); }

    // A 1 x 1 texture of the given bytes (R lowest).
    qor::galTexture Solid(std::uint32_t rgba)
    {
        qor::gal::CTextureBase* texture =
            Manager()->CreateTexture(HStr("Solid"),
                                     qor::dtl::static_delegate<bool(qor::gal::CResource*, const qor::dtl::any&),
                                                               &qor::gal::CRenderManager::LoadColoredTexture>(),
                                     qor::dtl::any(rgba), true);
        return qor::galTexture(texture);
    }
    // A white texture that reports the given size (what descriptors read).
    qor::galTexture Texture(std::uint32_t width, std::uint32_t height)
    {
        qor::galTexture texture = Solid(0xFFFFFFFFu);
        if (qor::gal::CTextureBase* t = texture.GetWritable()) {
            t->mWidth = width;
            t->mHeight = height;
        }
        return texture;
    }

    // The sprite's four vertices in its batch (none when they are not there).
    static std::vector<qor::gfx::CGuiSprite::TVertex> Quad(const qor::gfxGuiSprite& sprite)
    {
        const qor::gfx::CGuiSprite* s = sprite.Get();
        if (!s || !s->GetBatch()) return {};
        const auto& all = s->GetBatch()->GetVertices();
        if (s->GetFirstVertex() + 4 > all.size()) return {};
        return std::vector<qor::gfx::CGuiSprite::TVertex>(all.data() + s->GetFirstVertex(),
                                                          all.data() + s->GetFirstVertex() + 4);
    }
    // A parameter of the sprite's shader instance at a slot; T() when absent.
    template <class T> static T Param(const qor::gfxGuiSprite& sprite, std::int32_t slot)
    {
        const qor::gal::CShaderInstance* instance = sprite.Get() ? sprite.Get()->GetShaderInstance() : nullptr;
        if (!instance || slot < 0) return T();
        const qor::ptable& params = instance->GetParams();
        const auto at = static_cast<std::uint32_t>(slot);
        if (at >= params.size() || !qor::IsPropTypeOf<T>(params.mRaw.type(at))) return T();
        return *static_cast<const T*>(params.mRaw.value(at));
    }
    static const qor::gal::CTextureBase* TextureOf(const qor::gfxGuiSprite& sprite)
    {
        return Param<TTexRef>(sprite, qor::gfx::CGuiSprite::mTexture_c).get();
    }

    // Draws the batch into a kSize x kSize colour target cleared to kClear;
    // the read-back pixels (empty when no target could be had) and Render's
    // answer.
    TImage Frame(bool* rendered = nullptr)
    {
        TImage pixels;
        qor::gal::CRenderTargetBase* target = mRender->GetRenderTarget();
        qor::gal::CTextureBase* color =
            Manager()->GetTarget(kSize, kSize, HStr("R8G8B8A8"), qor::gal::EFilterType(0), qor::gal::EFilterType(0),
                                 qor::gal::EWrapType(0), qor::gal::EWrapType(0));
        EXPECT_TRUE(target && color);
        if (!target || !color) return pixels;
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(color);
        EXPECT_TRUE(target->Validate());
        target->Clear(qor::gal::TColor(0, 0, 1, 1), 1.0f, 0, 3);
        const bool ok = mBatch.Get()->Render(target);
        if (rendered) *rendered = ok;
        pixels = ReadTexture(color);
        target->SetColorTarget(nullptr);
        EXPECT_TRUE(target->PopViewport());
        Manager()->ReleaseTarget(color);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), qor::sal::gles::GL().GetError());
        return pixels;
    }
    // The pixel at screen (x, y), y counted downwards from the top row.
    static TPixel At(const TImage& image, int x, int y)
    {
        const std::size_t i = 4 * (static_cast<std::size_t>(kSize - 1 - y) * kSize + static_cast<std::size_t>(x));
        if (i + 3 >= image.size()) return {0, 0, 0, 0};
        return {image[i], image[i + 1], image[i + 2], image[i + 3]};
    }

    static TImage ReadTexture(const qor::gal::CTextureBase* texture)
    {
        return qortest::ReadTextureRGBA(texture, kSize, kSize);
    }

    static constexpr TPixel kClear = {0, 0, 255, 255};

    // What the batches place their sprites in; outlives the root.
    qor::sal::CReferenceResolution mReference;
    qor::gfxAPI mApi;
    qor::gfxGuiSpriteBatchObj mBatch;
};

} // namespace qortest
