// Texts rendered into shared pages: each sprite's rectangle, and the ring of
// texels around it that filtering may read, holds what the text's own
// texture gives there (clamped at its edges), effects included, on every
// page; and a page made again after a lost context holds the same texels.
// Skips where no headless OpenGL ES context can be made.
#include "headless_gfx_fixture.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gal/base/TextureBase.h"
#include "gui/GameWidgets.h"
#include "gui/TextPages.h"
#include "gui/base/CContext.h"
#include "gui/base/CText.h"
#include "gui/base/CTextProvider.h"

namespace qor::guitest {
namespace {

class TextPages : public CHeadlessGfxTest {
protected:
    void SetUp() override
    {
        CHeadlessGfxTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mProvider.SetFontManager(&mSetup.mFonts);
        mContext.mRenderAPI = mRender;
        mContext.mTextProvider = &mProvider;
    }

    // A texture's texels, w x h, as 32-bit values indexed y * w + x.
    static std::vector<std::uint32_t> Texels(const gfxGuiSpriteDesc& sprite)
    {
        const gal::CTextureBase* texture = sprite.mTexture.Get();
        const int w = static_cast<int>(texture->GetWidth()), h = static_cast<int>(texture->GetHeight());
        const std::vector<std::uint8_t> bytes = qortest::ReadTextureRGBA(texture, w, h);
        std::vector<std::uint32_t> texels(std::size_t(w) * std::size_t(h));
        for (std::size_t i = 0; i < texels.size(); ++i)
            texels[i] = std::uint32_t(bytes[i * 4]) | std::uint32_t(bytes[i * 4 + 1]) << 8 |
                        std::uint32_t(bytes[i * 4 + 2]) << 16 | std::uint32_t(bytes[i * 4 + 3]) << 24;
        return texels;
    }

    // The sprite's rectangle with a one-texel ring, read as a clamped
    // texture reads (row by row from the ring's top-left texel).
    static std::vector<std::uint32_t> Ringed(const gfxGuiSpriteDesc& sprite, const std::vector<std::uint32_t>& texels)
    {
        const int w = static_cast<int>(sprite.mTexture.Get()->GetWidth());
        const int h = static_cast<int>(sprite.mTexture.Get()->GetHeight());
        const int x0 = static_cast<int>(std::lround(sprite.mU0 * float(w)));
        const int y0 = static_cast<int>(std::lround(sprite.mV0 * float(h)));
        const int x1 = static_cast<int>(std::lround(sprite.mU1 * float(w)));
        const int y1 = static_cast<int>(std::lround(sprite.mV1 * float(h)));
        std::vector<std::uint32_t> out;
        for (int y = y0 - 1; y <= y1; ++y)
            for (int x = x0 - 1; x <= x1; ++x)
                out.push_back(texels[std::size_t(std::clamp(y, 0, h - 1)) * std::size_t(w) +
                                     std::size_t(std::clamp(x, 0, w - 1))]);
        return out;
    }

    gui::CTextProvider mProvider;
    gui::CContext mContext;
};

TEST_F(TextPages, EverySpriteShowsItsOwnTexturesTexelsAlsoAfterALostContext)
{
    std::vector<gui::TTextRequest> requests;
    const auto add = [&](const char* text, int width, gui::ETextAlignment alignment, gui::ETextEffect effect) {
        gui::TTextRequest& q = requests.emplace_back();
        q.mText = text;
        q.mWidth = width;
        q.mHeight = 40;
        q.mAlignment = alignment;
        q.mEffect = effect;
        q.mStroke = gal::TColor(1, 0, 0, 1);
    };
    // Texts that fill their own texture's width (its edge clamps), that
    // leave transparent texels beside them, aligned right in a wide box
    // (wider than a page, and than two), and with effects that spread past
    // the text; enough of them to fill more than one page.
    // Some carry the layout of a measuring pass in a wider box: kept where
    // the narrower box cuts no word (right-aligned, broken into lines),
    // else laid out anew (a word wider than the box).
    const auto lend = [&](int box) {
        gui::TTextRequest& q = requests.back();
        q.mLaid = std::make_shared<gui::CText>();
        (void)gui::gamewidgets::MeasureText(nullptr, &mContext, q.mText.c_str(), q.mFont, box, q.mHeight,
                                            gui::eTextAlignLeft, q.mLaid.get());
    };
    for (int i = 0; i < 40; ++i) {
        add("AVig WA AVig", 200, gui::eTextAlignLeft, gui::eTextEffectNone);
        add("AV", 40, gui::eTextAlignRight, gui::eTextEffectNone);
        add("AV i", i % 2 ? 250 : 300, gui::eTextAlignRight, gui::eTextEffectNone);
        if (i % 4 == 0) lend(400);
        add("AVig WA AVig", i % 3 ? 30 : 10, i % 2 ? gui::eTextAlignRight : gui::eTextAlignCenter,
            gui::eTextEffectNone);
        if (i % 4 < 2) lend(400);
        add("WAi", 40, gui::eTextAlignLeft, i % 2 ? gui::eTextEffectBlur : gui::eTextEffectStroke);
    }
    const std::vector<gfxGuiSpriteDesc> sprites = gui::TextSprites(nullptr, &mContext, requests);
    ASSERT_EQ(sprites.size(), requests.size());
    const gal::CTextureBase* firstPage = sprites.front().mTexture.Get();
    EXPECT_NE(firstPage, sprites.back().mTexture.Get()) << "the texts fill more than one page";

    std::vector<std::vector<std::uint32_t>> before;
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        const gui::TTextRequest& q = requests[i];
        const gfxGuiSpriteDesc own = gui::gamewidgets::TextSprite(
            nullptr, &mContext, q.mText.c_str(), q.mFont, q.mWidth, q.mHeight, q.mAlignment, q.mEffect, q.mStroke);
        ASSERT_TRUE(gui::gamewidgets::HasImage(own) && gui::gamewidgets::HasImage(sprites[i])) << i;
        EXPECT_EQ(sprites[i].mWidth, own.mWidth) << i;
        EXPECT_EQ(sprites[i].mHeight, own.mHeight) << i;
        before.push_back(Ringed(sprites[i], Texels(sprites[i])));
        EXPECT_EQ(before.back(), Ringed(own, Texels(own))) << "text " << i << " \"" << q.mText << "\"";
    }

    // The render manager unloads and loads again every resource with a
    // loader when the context is lost; here the pages alone.
    std::vector<const gal::CTextureBase*> pages;
    for (const gfxGuiSpriteDesc& s : sprites)
        if (std::find(pages.begin(), pages.end(), s.mTexture.Get()) == pages.end()) pages.push_back(s.mTexture.Get());
    for (const gal::CTextureBase* page : pages) {
        auto* texture = const_cast<gal::CTextureBase*>(page);
        ASSERT_TRUE(texture->Unload());
        ASSERT_TRUE(texture->Load());
    }
    for (std::size_t i = 0; i < sprites.size(); ++i)
        EXPECT_EQ(Ringed(sprites[i], Texels(sprites[i])), before[i]) << "text " << i << " made again";
}

TEST_F(TextPages, WithoutATextProviderEveryTextHasNoImage)
{
    mContext.mTextProvider = nullptr;
    const std::vector<gfxGuiSpriteDesc> sprites = gui::TextSprites(nullptr, &mContext, {gui::TTextRequest{"AV"}});
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_FALSE(gui::gamewidgets::HasImage(sprites[0]));
}

} // namespace
} // namespace qor::guitest
