// The canvas on the GPU: a control drawn through the canvas lands where its
// section says and is cut by its parent's section; sprites are placed on
// whole pixels and clipped by their section unless turned; text is moved
// by its alignment and always blended. Skips where no headless OpenGL ES
// context can be made.
#include "canvas_pixels_fixture.h"

#include <cmath>
#include <string>

#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "gui/base/CControl.h"

namespace qor::guitest {
namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using Vec = GVec2<float>;
using gui::CCanvas;

// A control that fills its section with its colour.
class CSwatch : public gui::CControl {
public:
    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override { return "CSwatch"; }
    void RegisterProperties() override { CControl::RegisterProperties(); }
    void Redraw(gui::CCanvas* canvas) override
    {
        canvas->Clear();
        canvas->DrawRect(0, 0, GetVisibleSize().x, GetVisibleSize().y, gal::TColor(1, 0, 0, 1));
    }
};

class CanvasPixels : public CCanvasPixelsTest {
protected:
    // The last sprite added to the canvas's last batch.
    static const gfx::CGuiSprite* LastSprite(const CCanvas& canvas)
    {
        const auto& components = canvas.GetComponents();
        if (components.empty() || components.back().mIsCanvas || !components.back().mBatch.IsOk()) return nullptr;
        const gfx::CGuiSpriteBatchObj* batch = components.back().mBatch.Get();
        return batch->GetSpriteCount() ? batch->GetSprite(batch->GetSpriteCount() - 1) : nullptr;
    }
    // Left, top, right and bottom of a sprite's quad.
    static std::array<float, 4> Quad(const gfx::CGuiSprite* sprite)
    {
        const auto* v = sprite->GetBatch()->GetVertices().data() + sprite->GetFirstVertex();
        std::array<float, 4> box{v[0].mPosition.x, v[0].mPosition.y, v[0].mPosition.x, v[0].mPosition.y};
        for (int i = 1; i < 4; ++i) {
            box[0] = std::min(box[0], v[i].mPosition.x);
            box[1] = std::min(box[1], v[i].mPosition.y);
            box[2] = std::max(box[2], v[i].mPosition.x);
            box[3] = std::max(box[3], v[i].mPosition.y);
        }
        return box;
    }
};

TEST_F(CanvasPixels, AControlLandsWhereItsSectionSaysAndIsCutByItsParent)
{
    CTextDoc doc("{ .x 6 .y 4 .width 10 .height 5 }");
    CSwatch swatch;
    swatch.Init(doc.Root(), &mContext, nullptr);
    // A panel section at (10, 12) clipped to 14 x 14: the swatch at (6, 4)
    // inside it covers layer pixels 16..25 x 16..20, cut at the panel's
    // right edge (x 24, its clip maximum 14 plus the one-pixel margin).
    CCanvas* panel = mRoot->EnterSection(Vec(10, 12), Vec(0, 0), Vec(14, 14));
    swatch.Draw(mRoot.get(), Vec(0, 0));
    EXPECT_TRUE(mRoot->LeaveSection());
    ASSERT_EQ(panel->GetChildCanvases(), 1);
    mRoot->OnRender();
    const auto pixels = Frame();
    ASSERT_EQ(pixels.size(), std::size_t(kScreen * kScreen));
    int red = 0;
    for (int y = 0; y < kScreen; ++y)
        for (int x = 0; x < kScreen; ++x) {
            const bool inside = x >= 16 && x < 25 && y >= 16 && y < 21;
            const std::array<int, 3> expected = inside ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 0, 255};
            EXPECT_EQ(pixels[std::size_t(y) * kScreen + x], expected) << x << "," << y;
            red += inside;
        }
    EXPECT_EQ(red, 9 * 5);

    // The next pass redraws into the same section: still one batch, the
    // same pixels.
    const std::uint32_t objects = mLayer.GetNumObject();
    (void)mRoot->EnterSection(Vec(10, 12), Vec(0, 0), Vec(14, 14));
    swatch.Draw(mRoot.get(), Vec(0, 0));
    EXPECT_TRUE(mRoot->LeaveSection());
    mRoot->OnRender();
    EXPECT_EQ(mLayer.GetNumObject(), objects);
    EXPECT_EQ(Frame(), pixels);
}

// Rectangles are filled with the asset manager's kept pixel descriptor:
// always that of the pixel texture, and an empty one, made again on every
// call, while there is no texture.
TEST_F(CanvasPixels, RectanglesAreFilledWithTheDescriptorOfThePixelTexture)
{
    gui::CAssetManager bare;
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(bare.GetPixelSprite(nullptr) == gfxGuiSpriteDesc(galTexture()));
    for (int i = 0; i < 3; ++i) {
        const gfxGuiSpriteDesc& pixel = mAssets->GetPixelSprite(&mContext);
        ASSERT_NE(pixel.mTexture.Get(), nullptr);
        EXPECT_TRUE(pixel == gfxGuiSpriteDesc(mAssets->GetPixelTexture(&mContext)));
        EXPECT_EQ(pixel.mWidth, 1.0f);
        EXPECT_EQ(pixel.mHeight, 1.0f);
    }

    CCanvas* section = mRoot->EnterSection(Vec(2.5f, 1.0f), Vec(0, 0), Vec(30, 20));
    mRoot->DrawRect(3.7f, 2.0f, 7.0f, 5.0f, gal::TColor(1, 0, 0, 1));
    const gfx::CGuiSprite* filled = LastSprite(*section);
    ASSERT_NE(filled, nullptr);
    const std::array<float, 4> rect = Quad(filled);
    mRoot->DrawSprite(3.7f, 2.0f, gfxGuiSpriteDesc(mAssets->GetPixelTexture(&mContext)), 7.0f, 5.0f,
                      gal::TColor(1, 0, 0, 1), 0.0f);
    const gfx::CGuiSprite* drawn = LastSprite(*section);
    ASSERT_NE(drawn, nullptr);
    EXPECT_NE(drawn, filled);
    EXPECT_EQ(Quad(drawn), rect);
    EXPECT_EQ(rect, (std::array<float, 4>{5, 3, 12, 8}));
    EXPECT_TRUE(mRoot->LeaveSection());

    // A lost context unloads the texture in place: while it has no size no
    // rectangle is filled, and once it is made again the pixel is back. The
    // render manager does this to every resource with a loader; here to the
    // one texture.
    auto* texture = const_cast<gal::CTextureBase*>(mAssets->GetPixelTexture(&mContext).Get());
    ASSERT_TRUE(texture->Unload());
    EXPECT_EQ(mAssets->GetPixelSprite(&mContext).mWidth, 0.0f);
    EXPECT_TRUE(mAssets->GetPixelSprite(&mContext) == gfxGuiSpriteDesc(mAssets->GetPixelTexture(&mContext)));
    CCanvas* lost = mRoot->EnterSection(Vec(0, 0), Vec(0, 0), Vec(30, 20));
    mRoot->DrawRect(1.0f, 1.0f, 4.0f, 4.0f, gal::TColor(1, 0, 0, 1));
    EXPECT_EQ(LastSprite(*lost), nullptr);
    EXPECT_TRUE(mRoot->LeaveSection());
    ASSERT_TRUE(texture->Load());
    EXPECT_EQ(mAssets->GetPixelSprite(&mContext).mWidth, 1.0f);
    EXPECT_TRUE(mAssets->GetPixelSprite(&mContext) == gfxGuiSpriteDesc(mAssets->GetPixelTexture(&mContext)));
}

TEST_F(CanvasPixels, SpritesSitOnWholePixelsAndOnlyUnturnedOnesAreClipped)
{
    CCanvas* section = mRoot->EnterSection(Vec(5.9f, 2.0f), Vec(0, 0), Vec(10, 10));
    mRoot->DrawRect(10.7f, 1.0f, 20.0f, 4.0f, gal::TColor(1, 1, 1, 1));
    const gfx::CGuiSprite* clipped = LastSprite(*section);
    ASSERT_NE(clipped, nullptr);
    // Placed at 10 + 5 = 15; the clip's right edge is 5 + 10 + 1 = 16.
    EXPECT_EQ(Quad(clipped), (std::array<float, 4>{15, 3, 16, 7}));

    mRoot->DrawRect(10.7f, 1.0f, 20.0f, 4.0f, gal::TColor(1, 1, 1, 1));
    const gfx::CGuiSprite* turned = nullptr;
    {
        gfxGuiSpriteDesc pixel(mAssets->GetPixelTexture(&mContext));
        mRoot->DrawSprite(10.7f, 1.0f, pixel, 20.0f, 4.0f, gal::TColor(1, 1, 1, 1), 0.001f);
        turned = LastSprite(*section);
    }
    ASSERT_NE(turned, nullptr);
    EXPECT_GT(Quad(turned)[2], 34.0f) << "a turned sprite is not clipped";

    // A turned picture keeps the fractional origin.
    mRoot->DrawPicture(1.0f, 1.0f, resFileId(), 4.0f, 4.0f, gal::TColor(1, 1, 1, 1), 0.5f);
    EXPECT_EQ(LastSprite(*section), turned) << "a picture without texture is dropped";
    EXPECT_EQ(section->GetComponents().size(), 1u) << "every draw went into one batch";
    EXPECT_TRUE(mRoot->LeaveSection());
}

TEST_F(CanvasPixels, TextIsMovedByItsAlignmentAndAlwaysBlended)
{
    CCanvas* section = mRoot->EnterSection(Vec(3, 4), Vec(0, 0), Vec(28, 20));
    mRoot->SetBlendMode(gui::eBlendOpaque);
    Vec left(0, 0);
    mRoot->DrawText(20, 2, "VA g", gal::TColor(1, 1, 1, 1), 0, gui::eTextAlignLeft, gui::eTextEffectNone, &left);
    ASSERT_GT(left.x, 0.0f);
    const int width = static_cast<int>(left.x);
    struct TCase {
        gui::ETextAlignment alignment;
        float x;
    };
    for (const TCase& c : {TCase{gui::eTextAlignLeft, 23.0f}, TCase{gui::eTextAlignCenter, 23.0f - width / 2},
                           TCase{gui::eTextAlignRight, 23.0f - width}}) {
        Vec size(0, 0);
        mRoot->DrawText(20, 2, "VA g", gal::TColor(1, 1, 1, 1), 0, c.alignment, gui::eTextEffectNone, &size);
        EXPECT_EQ(size, left) << c.alignment;
        const gfx::CGuiSprite* sprite = LastSprite(*section);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(Quad(sprite)[0], c.x) << c.alignment;
        EXPECT_EQ(Quad(sprite)[1], 6.0f) << c.alignment;
    }
    EXPECT_EQ(section->GetBlendMode(), gui::eBlendOpaque) << "the section's mode is left alone";
    EXPECT_EQ(section->GetComponents().back().mBatch.Get()->GetBlendMode(), 0u) << "the batch's mode is reset";

    // A font number without a font draws nothing and reports no size.
    mText.SetFontManager(nullptr);
    Vec none(9, 9);
    const std::uint32_t before = section->GetComponents().back().mBatch.Get()->GetSpriteCount();
    mRoot->DrawText(0, 0, "VA", &none);
    EXPECT_EQ(none, Vec(0, 0));
    EXPECT_EQ(section->GetComponents().back().mBatch.Get()->GetSpriteCount(), before);
    EXPECT_TRUE(mRoot->LeaveSection());

    // The text shows white glyph pixels over the blue, within its section.
    mText.SetFontManager(&mSetup.mFonts);
    mRoot->Clear();
    mRoot->EnterSection(Vec(3, 4), Vec(0, 0), Vec(28, 20))->DrawText(0, 0, "VA", nullptr);
    EXPECT_TRUE(mRoot->LeaveSection());
    mRoot->OnRender();
    const auto pixels = Frame();
    ASSERT_EQ(pixels.size(), std::size_t(kScreen * kScreen));
    int white = 0;
    for (int y = 0; y < kScreen; ++y)
        for (int x = 0; x < kScreen; ++x)
            if (pixels[std::size_t(y) * kScreen + x] == std::array<int, 3>{255, 255, 255}) {
                ++white;
                EXPECT_TRUE(x >= 3 && y >= 4 && x < 3 + 29 && y < 4 + 21) << x << "," << y;
            }
    EXPECT_GT(white, 0);

    // An empty section and boxes of no or absurd size lay out no text and
    // draw nothing visible.
    mRoot->Clear();
    CCanvas* empty = mRoot->EnterSubSection(Vec(40, 40), Vec(0, 0), Vec(10, 10));
    ASSERT_LT(empty->GetClipMax().x, empty->GetClipMin().x + 10);
    Vec size(0, 0);
    empty->DrawText(0, 0, "VA", &size);
    empty->DrawTextBox(0, 0, "VA", -5.0f, 1e30f);
    empty->DrawTextBox(0, 0, "VA", std::nanf(""), 3.0f);
    EXPECT_TRUE(mRoot->LeaveSection());
    mRoot->OnRender();
    for (const auto& p : Frame()) EXPECT_EQ(p, (std::array<int, 3>{0, 0, 255}));
}

} // namespace
} // namespace qor::guitest
