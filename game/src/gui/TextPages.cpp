// Texts packed into shared pages: packing, the page loader and the sprites.
#include "gui/TextPages.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dtl/any.h"
#include "dtl/delegate.h"
#include "dtl/stride_iterator.h"
#include "dtl/type_id.h"
#include "gal/base/Resource.h"
#include "gal/base/TextureBase.h"
#include "gui/GameWidgets.h"
#include "gui/base/CContext.h"
#include "gui/base/CText.h"
#include "gui/base/CTextGen.h"
#include "gui/base/CTextProvider.h"
#include "gui/guiGID.h"
#include "vyn/mem/memory.h"

namespace qor::gui {

namespace {

// A page of 128 x 128 texels is 64 KiB: the C library serves it, and the
// driver its copy, from memory it already holds; bigger pages came from
// freshly mapped memory each time, and its page faults cost more than the
// few more textures made.
constexpr int kPageSide = 128;
// Texts wider than a page (a right-aligned text spans its whole box) go to
// pages of their own width class, a power of two up to this, as many
// texels as a page: a column of them is then a few textures instead of one
// per text.
constexpr int kMaxPageWidth = 512;
constexpr int kPageTexels = kPageSide * kPageSide;

// A text's place in its page: its rectangle of texels starts at (mX, mY)
// inside a one-texel border.
struct TPlaced {
    CTextGen mGen;
    // The layout made when the text was added, used by the page's first
    // fill and then dropped; a fill after a lost context lays out again.
    std::shared_ptr<CText> mLaid;
    int mX = 0;
    int mY = 0;
    int mWidth = 0;
    int mHeight = 0;
};

// What a page's loader renders; shared by the copies of the loader's
// argument, unchanged once the page is made but for the layouts dropped.
struct TPageSource {
    std::vector<TPlaced> mTexts;
    int mWidth = 0;
    int mHeight = 0;
};

struct TPageArg {
    std::shared_ptr<const TPageSource> mSource;
};

// The side of a page for `size` texels (at most `limit`): a power of two,
// as the texts' own textures.
int PageSide(int size, int start, int limit) { return std::min(CTextGen::TextureSide(size, start), limit); }

// A text's rendering inside the page and the texture of its own it stands
// for: `rendered` texels at the text's place hold the text, the rest of
// that texture (`side`) is transparent, and reads outside it clamp to its
// edge. Fills the texels of the text's rectangle and border that lie
// outside the rendered ones with what that texture would give there.
void FillOutside(std::uint32_t* page, int pitch, const TPlaced& placed, GVec2<int> rendered, GVec2<int> side)
{
    std::uint32_t* origin = page + std::ptrdiff_t(placed.mY) * pitch + placed.mX;
    const auto row = [&](int y) { return origin + std::ptrdiff_t(y) * pitch; };
    // Columns [from, to] of `out` as that texture reads them along its row
    // `src` (null: a row below the rendered ones), a run at a time: left of
    // it its first texel, then the rendered texels, transparent ones, and
    // right of it its last texel.
    const auto fill = [&](std::uint32_t* out, const std::uint32_t* src, int from, int to) {
        int x = from;
        const std::uint32_t first = src && rendered.x > 0 ? src[0] : 0u;
        for (; x <= to && x < 0; ++x) out[x] = first;
        const int copied = std::min(to + 1, rendered.x);
        if (x < copied) {
            if (src)
                std::copy(src + x, src + copied, out + x);
            else
                std::fill(out + x, out + copied, 0u);
            x = copied;
        }
        const int cleared = std::min(to + 1, side.x);
        if (x < cleared) {
            std::fill(out + x, out + cleared, 0u);
            x = cleared;
        }
        const std::uint32_t last = src && side.x <= rendered.x ? src[side.x - 1] : 0u;
        for (; x <= to; ++x) out[x] = last;
    };
    // The rendered texels are only read: the rows can be filled in any order.
    for (int y = -1; y <= placed.mHeight; ++y) {
        const int sy = std::clamp(y, 0, side.y - 1);
        const std::uint32_t* src = sy < rendered.y ? row(sy) : nullptr;
        if (y >= 0 && y < rendered.y) {
            fill(row(y), src, -1, -1);
            fill(row(y), src, rendered.x, placed.mWidth);
        } else {
            fill(row(y), src, -1, placed.mWidth);
        }
    }
}

// Renders one text with its border into the page. A text without effect is
// drawn straight into the page; an effect works on the whole texture the
// text would have had, so that texture is rendered aside and copied.
bool RenderPlaced(const TPlaced& placed, std::uint32_t* page, int pitch)
{
    const GVec2<int> size = placed.mGen.GetSize();
    if (placed.mGen.GetEffect() == eTextEffectNone) {
        const GVec2<int> side(CTextGen::TextureSide(size.x, CTextGen::kMinTextureWidth),
                              CTextGen::TextureSide(size.y, CTextGen::kMinTextureHeight));
        const GVec2<int> rendered(std::min(size.x, side.x), std::min(size.y, side.y));
        CText again;
        if (!placed.mLaid && !placed.mGen.GenerateText(again)) return false;
        const CText& text = placed.mLaid ? *placed.mLaid : again;
        text.Render(page + std::ptrdiff_t(placed.mY) * pitch + placed.mX, static_cast<std::uint32_t>(pitch), rendered);
        FillOutside(page, pitch, placed, rendered, side);
        return true;
    }
    std::uint32_t* pixels = nullptr;
    GVec2<int> side(0, 0);
    if (!placed.mGen.CreateTextureData(pixels, side)) return false;
    const auto clampTo = [](int v, int n) { return std::clamp(v, 0, n - 1); };
    for (int y = -1; y <= placed.mHeight; ++y) {
        const std::uint32_t* row = pixels + std::size_t(clampTo(y, side.y)) * std::size_t(side.x);
        std::uint32_t* out = page + std::ptrdiff_t(placed.mY + y) * pitch + placed.mX;
        for (int x = -1; x <= placed.mWidth; ++x) out[x] = row[clampTo(x, side.x)];
    }
    vyn::mem::Free(pixels);
    return true;
}

bool FillPage(gal::CTextureBase* texture, const TPageSource& source)
{
    const std::size_t bytes = std::size_t(source.mWidth) * std::size_t(source.mHeight) * 4u;
    std::vector<std::uint32_t> buffer(std::size_t(source.mWidth) * std::size_t(source.mHeight), 0u);
    std::uint32_t* page = buffer.data();
    for (const TPlaced& placed : source.mTexts)
        if (!RenderPlaced(placed, page, source.mWidth)) return false;
    const dtl::TBaseStrideIterator data(dtl::TypeId<std::uint32_t>(), page,
                                        reinterpret_cast<unsigned char*>(page) + bytes, 4, 4);
    const bool ok = texture->Init2D(static_cast<unsigned>(source.mWidth), static_cast<unsigned>(source.mHeight), 1,
                                    gid_R8G8B8A8, gal::EFilterType::Linear, gal::EFilterType::Linear,
                                    gal::EWrapType::Clamp, gal::EWrapType::Clamp, &data);
    return ok;
}

// The loader of a page: renders every text of its source again, so the
// page is made and, after a loss of the context, made again.
bool LoadPage(gal::CResource* resource, const dtl::any& userData)
{
    const TPageArg* arg = userData.get<TPageArg>();
    if (!resource || !arg || !arg->mSource || resource->GetKind() != gal::eResourceTexture) return false;
    return FillPage(static_cast<gal::CTextureBase*>(resource), *arg->mSource);
}

// Texts are laid into shelves left to right; a page closes when the next
// shelf would not fit, and is made with the texts placed so far.
class CPacker {
public:
    // Pages of `pageWidth` texels (a power of two from kPageSide), as many
    // texels as a page.
    CPacker(CContext* context, std::vector<gfxGuiSpriteDesc>& sprites, int pageWidth)
        : mContext(context), mSprites(sprites), mPageWidth(pageWidth), mPageHeight(kPageTexels / pageWidth)
    {}

    // Whether a text of `shown` texels fits this packer's pages but not the
    // next narrower ones'.
    bool Takes(GVec2<int> shown) const
    {
        return shown.x + 2 <= mPageWidth && (mPageWidth == kPageSide || shown.x + 2 > mPageWidth / 2) &&
               shown.y + 2 <= mPageHeight;
    }

    // The texels CTextGen::CreateSprite shows of `gen`'s text.
    static GVec2<int> Shown(const CTextGen& gen)
    {
        const GVec2<int> size = gen.GetSize();
        if (!gen.IsDoubleResolution()) return size;
        return GVec2<int>((size.x + 1) / 2 * 2, (size.y + 1) / 2 * 2);
    }

    // Places `gen`'s text, whose shown size with its border fits a page.
    void Add(CTextGen gen, std::shared_ptr<CText> laid, std::size_t index)
    {
        const GVec2<int> shown = Shown(gen);
        const int width = shown.x, height = shown.y;
        if (mX + width + 2 > mPageWidth) NewShelf();
        if (mY + height + 2 > mPageHeight) Flush();
        TPlaced& placed = mPage->mTexts.emplace_back();
        placed.mGen = std::move(gen);
        placed.mLaid = std::move(laid);
        placed.mX = mX + 1;
        placed.mY = mY + 1;
        placed.mWidth = width;
        placed.mHeight = height;
        mX += width + 2;
        mUsedWidth = std::max(mUsedWidth, mX);
        mShelf = std::max(mShelf, height + 2);
        mIndices.push_back(index);
    }

    void Flush()
    {
        if (!mPage->mTexts.empty()) {
            NewShelf();
            mPage->mWidth = PageSide(mUsedWidth, CTextGen::kMinTextureWidth, mPageWidth);
            mPage->mHeight = PageSide(mY, CTextGen::kMinTextureHeight, mPageHeight);
            const std::shared_ptr<TPageSource> source = std::move(mPage);
            const galTexture texture = mContext->CreateTexture(
                dtl::static_delegate<bool(gal::CResource*, const dtl::any&), &LoadPage>(), dtl::any(TPageArg{source}));
            // The page is filled; later fills lay their texts out anew.
            for (TPlaced& placed : source->mTexts) placed.mLaid.reset();
            if (!texture.IsEmpty()) {
                for (std::size_t i = 0; i < mIndices.size(); ++i) {
                    const TPlaced& placed = source->mTexts[i];
                    gfxGuiSpriteDesc desc(texture, float(placed.mX), float(placed.mY), float(placed.mWidth),
                                          float(placed.mHeight));
                    if (placed.mGen.IsDoubleResolution()) {
                        desc.mWidth = (desc.mWidth + 1.0f) * 0.5f;
                        desc.mHeight = (desc.mHeight + 1.0f) * 0.5f;
                    }
                    mSprites[mIndices[i]] = desc;
                }
            }
        }
        mPage = std::make_shared<TPageSource>();
        mIndices.clear();
        mX = mY = mShelf = mUsedWidth = 0;
    }

private:
    void NewShelf()
    {
        mY += mShelf;
        mX = mShelf = 0;
    }

    CContext* mContext;
    std::vector<gfxGuiSpriteDesc>& mSprites;
    int mPageWidth;
    int mPageHeight;
    std::shared_ptr<TPageSource> mPage = std::make_shared<TPageSource>();
    std::vector<std::size_t> mIndices;
    int mX = 0;
    int mY = 0;
    int mShelf = 0;
    int mUsedWidth = 0;
};

} // namespace

std::vector<gfxGuiSpriteDesc> TextSprites(const TGameWidgetServices* services, CContext* context,
                                          const std::vector<TTextRequest>& requests)
{
    std::vector<gfxGuiSpriteDesc> sprites(requests.size());
    if (services && services->mSprites) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const TTextRequest& q = requests[i];
            sprites[i] = services->mSprites->Text(q.mText.c_str(), q.mFont, q.mWidth, q.mHeight, q.mAlignment,
                                                  q.mEffect, q.mStroke);
        }
        return sprites;
    }
    CTextProvider* provider = context ? context->mTextProvider : nullptr;
    if (!provider) return sprites;
    const bool twice = DoubleResolutionSprites(context);
    // A packer per page width: kPageSide, twice that, ... kMaxPageWidth.
    std::vector<CPacker> packers;
    for (int width = kPageSide; width <= kMaxPageWidth; width *= 2) packers.emplace_back(context, sprites, width);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const TTextRequest& q = requests[i];
        provider->SetFont(q.mFont);
        provider->SetStrokeColor(q.mStroke);
        std::shared_ptr<CText> laid = q.mLaid ? q.mLaid : std::make_shared<CText>();
        CTextGen gen = provider->CreateTextGen(reinterpret_cast<const unsigned char*>(q.mText.c_str()),
                                               GVec2<int>(q.mWidth, q.mHeight), q.mAlignment, q.mEffect, nullptr, twice,
                                               laid.get());
        if (gen.IsEmpty()) continue;
        const GVec2<int> shown = CPacker::Shown(gen);
        const auto packer =
            std::find_if(packers.begin(), packers.end(), [&](const CPacker& p) { return p.Takes(shown); });
        if (packer == packers.end())
            sprites[i] = gen.CreateSprite(context, false);
        else
            packer->Add(std::move(gen), std::move(laid), i);
    }
    provider->SetStrokeColor(gal::TColor(0, 0, 0, 0));
    provider->SetFont(0);
    for (CPacker& packer : packers) packer.Flush();
    return sprites;
}

} // namespace qor::gui
