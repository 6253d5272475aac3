// Text and pictures on the GPU: a text generator's texture made through the
// GUI context reads back the pixels the CPU rendered, a text label drawn as
// a sprite shows its glyph pixels where the layout put them, and the asset
// manager finds atlas rectangles and whole textures. Skips where no headless
// OpenGL ES context can be made.
#include "headless_gfx_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "gfx/gui/gfxGui.h"
#include "gfx/gui/gfxGuiSprite.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CAtlas.h"
#include "gui/base/CContext.h"
#include "gui/base/CText.h"
#include "gui/base/CTextGen.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"
#include "TextureReadback.h"

namespace qor::guitest {
namespace {

// Adds a sprite batch and a GUI context to the headless graphics fixture. Tests that only read
// textures back use the context; those that look at the screen also fill the batch and call
// Frame().
class TextPixels : public CHeadlessGfxTest {
protected:
    void SetUp() override
    {
        CHeadlessGfxTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it is
        // asked for here before the graphics objects are used.
        if (IsSkipped() || HasFatalFailure()) return;
        mBatch = mApi.GetGui().CreateSpriteBatchObj(HStr("Text"));
        ASSERT_TRUE(mBatch.IsOk());
        mContext.mRenderAPI = mRender;
        mContext.mResManager = mSetup.mDocs.Get();
    }
    void TearDown() override
    {
        // The batch is released while the graphics of the base fixture still exist; as a member it
        // would otherwise live until after the base TearDown. GoogleTest calls TearDown after a
        // skipped SetUp too, so this also runs on a batch that was not created.
        mBatch.Reset();
        CHeadlessGfxTest::TearDown();
    }

    // RGBA bytes of a texture's w x h texels, row 0 first.
    static std::vector<std::uint8_t> ReadTexture(const gal::CTextureBase* texture, int w, int h)
    {
        return qortest::ReadTextureRGBA(texture, w, h);
    }

    // The batch drawn over a blue screen; RGBA rows with the top row first.
    std::vector<std::uint8_t> Frame()
    {
        // DrawFrame hands the lambda the target to draw on. A failed Render is reported here,
        // apart from the wrong pixels it would cause later.
        return DrawFrame([this](gal::CRenderTargetBase* target) { EXPECT_TRUE(mBatch.Get()->Render(target)); });
    }

    gfxGuiSpriteBatchObj mBatch;
    gui::CContext mContext;
};

TEST_F(TextPixels, TheTextureReadsBackTheRenderedPixels)
{
    gui::CTextGen gen(&mSetup.mFonts, 0, gal::TColor(1, 0.5f, 0, 1), 0x00FF00u, false);
    ASSERT_TRUE(gen.Init(reinterpret_cast<const unsigned char*>("AVig\nWA"), GVec2<int>(40, 40), gui::eTextAlignLeft,
                         gui::eTextEffectStroke, nullptr));
    std::uint32_t* pixels = nullptr;
    GVec2<int> size(0, 0);
    // Allocates the buffer and sets both arguments. The caller owns the pixels and gives them back
    // through vyn::mem::Free, so they are copied into a vector first.
    ASSERT_TRUE(gen.CreateTextureData(pixels, size));
    std::vector<std::uint8_t> expected(reinterpret_cast<std::uint8_t*>(pixels),
                                       reinterpret_cast<std::uint8_t*>(pixels) + std::size_t(size.x) * size.y * 4);
    vyn::mem::Free(pixels);
    const galTexture texture = gen.CreateTexture(&mContext, false);
    ASSERT_NE(texture.Get(), nullptr);
    // The texture is exactly as large as the buffer, so the bytes can be compared without skipping
    // padding at the row ends.
    EXPECT_EQ(texture.Get()->GetWidth(), std::uint32_t(size.x));
    EXPECT_EQ(texture.Get()->GetHeight(), std::uint32_t(size.y));
    EXPECT_EQ(ReadTexture(texture.Get(), size.x, size.y), expected);
    EXPECT_EQ(sal::gles::GL().GetError(), static_cast<GLenum>(GL_NO_ERROR));
    const galTexture sixteen = gen.CreateTexture(&mContext, true);
    ASSERT_NE(sixteen.Get(), nullptr) << "the \"RLE565\" format of 16-bit text textures exists";
    EXPECT_STREQ(sixteen.Get()->mFormat.c_str(), "RLE565");
    // The expected bytes are still those of the 32-bit buffer: a texture of this format reads back
    // with nothing rounded to 5 or 6 bits.
    EXPECT_EQ(ReadTexture(sixteen.Get(), size.x, size.y), expected);

    gui::CAssetManager assets;
    const galTexture white = assets.GetPixelTexture(&mContext);
    ASSERT_NE(white.Get(), nullptr);
    EXPECT_EQ(assets.GetPixelTexture(&mContext).Get(), white.Get()) << "made once";
    EXPECT_EQ(ReadTexture(white.Get(), 1, 1), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

TEST_F(TextPixels, ALabelShowsItsGlyphsWhereTheLayoutPutsThem)
{
    gui::CTextGen gen(&mSetup.mFonts, 0, gal::TColor(1, 0, 0, 1), 0, false);
    GVec2<int> size(0, 0);
    ASSERT_TRUE(gen.Init(reinterpret_cast<const unsigned char*>("VA g"), GVec2<int>(30, 30), gui::eTextAlignLeft,
                         gui::eTextEffectNone, &size));
    const gfxGuiSpriteDesc desc = gen.CreateSprite(&mContext, false);
    ASSERT_NE(desc.mTexture.Get(), nullptr);
    EXPECT_EQ(desc.mWidth, float(size.x));
    EXPECT_EQ(desc.mHeight, float(size.y));
    // The two offsets differ, so swapped axes would show.
    const int ox = 5, oy = 7;
    gfxGuiSprite label = mBatch.CreateSprite();
    ASSERT_TRUE(label.Init(GVec2<float>(ox, oy), desc, 0.0f, GVec4<float>(1, 1, 1, 1), GVec2<float>(1, 1)));
    // The label's quad: the text's size at the label's position, the text's
    // rectangle of its power-of-two texture.
    const gfx::CGuiSprite* sprite = label.Get();
    ASSERT_TRUE(sprite && sprite->GetBatch());
    const auto& vertices = sprite->GetBatch()->GetVertices();
    // The sprite's four vertices must lie inside the batch's array before a pointer to them is
    // taken.
    ASSERT_LE(sprite->GetFirstVertex() + 4u, vertices.size());
    const auto* quad = vertices.data() + sprite->GetFirstVertex();
    const float corners[4][2] = {{float(ox), float(oy)},
                                 {float(ox + size.x), float(oy)},
                                 {float(ox + size.x), float(oy + size.y)},
                                 {float(ox), float(oy + size.y)}};
    // The corners run clockwise on the screen from the top left, which makes quad[2] the bottom
    // right one, whose texture coordinates show how much of the 32 x 16 texture is used.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].mPosition.x, corners[i][0]) << i;
        EXPECT_EQ(quad[i].mPosition.y, corners[i][1]) << i;
    }
    EXPECT_FLOAT_EQ(quad[2].mUV.x, float(size.x) / 32.0f);
    EXPECT_FLOAT_EQ(quad[2].mUV.y, float(size.y) / 16.0f);
    mBatch.SetMode(1, true);
    mBatch.Add(label, false);
    const std::vector<std::uint8_t> screen = Frame();
    ASSERT_EQ(screen.size(), std::size_t(kScreen * kScreen * 4));

    // Where the layout puts each glyph pixel: the CPU rendering of the same text.
    gui::CText text;
    // The generator lays the same text out again for the CPU, so the expected pixels come from the
    // same font, box and effect as the texture.
    ASSERT_TRUE(gen.GenerateText(text));
    std::vector<std::uint32_t> cpu(std::size_t(size.x) * size.y, 0);
    text.Render(cpu.data(), static_cast<std::uint32_t>(size.x), size);
    int glyphPixels = 0;
    for (int y = 0; y < kScreen; ++y)
        for (int x = 0; x < kScreen; ++x) {
            const std::uint8_t* p = &screen[(std::size_t(y) * kScreen + x) * 4];
            const int tx = x - ox, ty = y - oy;
            const bool inside = tx >= 0 && ty >= 0 && tx < size.x && ty < size.y;
            // Alpha is the top byte of a CPU pixel. Outside the label it counts as 0, so the loop
            // also checks that the rest of the screen stays blue. Values between 0 and 255 would
            // be blended and are not compared.
            const std::uint32_t alpha = inside ? cpu[std::size_t(ty) * size.x + tx] >> 24 : 0u;
            if (alpha == 0xFF) {
                ++glyphPixels;
                EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{255, 0, 0})) << x << "," << y;
            } else if (alpha == 0) {
                EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0, 0, 255})) << x << "," << y;
            }
        }
    // Guards the loop above, which would also pass if the CPU rendering were empty; the space adds
    // no pixels.
    EXPECT_EQ(glyphPixels, 9 + 10 + 11) << "every pixel of V, A and g";
}

} // namespace
} // namespace qor::guitest

namespace qor::guitest {
namespace {

// GetSize() stays in texture pixels while Init reports display pixels, half as many and rounded
// up. Doubling the rounded 54 gives 108 texels, one more than the 107 of the text, which still
// fits the texture of 128.
TEST_F(TextPixels, DoubleResolutionSpritesShowHalfTheTexturePixels)
{
    gui::CTextGen gen(&mSetup.mFonts, 0, gal::TColor(1, 1, 1, 1), 0, true);
    GVec2<int> size(0, 0);
    // 12 W and an A: 12 x 8 + 3 = 99 pixels; the layout adds the stroke's
    // margin on both sides (103) and the generator twice more (107, odd).
    ASSERT_TRUE(gen.Init(reinterpret_cast<const unsigned char*>("WWWWWWWWWWWWA"), GVec2<int>(100, 20),
                         gui::eTextAlignLeft, gui::eTextEffectStroke, &size));
    ASSERT_EQ(gen.GetSize().x, 107);
    EXPECT_EQ(size.x, 54) << "(107 + 1) / 2";
    const gfxGuiSpriteDesc desc = gen.CreateSprite(&mContext, false);
    ASSERT_NE(desc.mTexture.Get(), nullptr);
    // The rectangle is 54 x 2 = 108 texels; shown at (108 + 1) / 2.
    EXPECT_EQ(desc.mWidth, 54.5f);
    EXPECT_FLOAT_EQ(desc.mU1, 108.0f / 128.0f);
}

} // namespace
} // namespace qor::guitest

namespace qor::guitest {
namespace {

// A texture document of width x height opaque texels.
std::string TextureDoc(int width, int height)
{
    std::string hex;
    // Eight hex digits are the four bytes of one R8G8B8A8 texel, so 8 x 4 texels give 256 digits.
    for (int i = 0; i < width * height; ++i) hex += "80402010";
    return "{ .Type Texture2D .Format R8G8B8A8 .SizeX " + std::to_string(width) + " .SizeY " + std::to_string(height) +
           " .Mips [ [!1 " + hex + " ] ] }";
}

// Parses the text and writes it uncompressed. The path is relative, so the working directory must
// be set and the folders made before the call.
void Save(const std::string& path, const std::string& text)
{
    CTextDoc doc(text.c_str());
    ASSERT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), *doc.Root().GetRes(),
                             res::eCompressionNone, false))
        << path;
}

// Atlas names come from the first folder of a relative file id: the test
// works in its temporary folder.
TEST_F(TextPixels, AtlasRectanglesAndWholeTextures)
{
    // The working directory belongs to the whole process, so the old one is kept and set again at
    // the end.
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(mSetup.File("").c_str()), 0);
    ::mkdir("menu", 0777);
    ::mkdir("menu/icons", 0777);
    Save("menu/atlas.tex", TextureDoc(8, 4));
    // The element's key leaves out the atlas folder: the file id menu/icons/star.png is split into
    // the atlas "menu" and the element "icons/star.png". No star.png is saved, so the sprite can
    // only come from the atlas.
    Save("menu/atlas.res", "{ .SizeX 8 .SizeY 4 .Elements { .'icons/star.png' { .X 2 .Y 0 .Width 4 .Height 2 } } }");
    Save("menu/icons/moon.png", TextureDoc(2, 2));

    // The atlas and the asset manager are given this object's address, so it is declared before
    // them and outlives both.
    gfxManager gfx = mApi.GetManager();
    gui::CAtlas menu(mSetup.mDocs.Get(), &gfx, HStr("menu"));
    EXPECT_TRUE(menu.Load(resFileId("menu/atlas.res")));
    gui::CAssetManager assets;
    assets.SetGfxManager(&gfx);
    ASSERT_TRUE(assets.AddAtlas(menu));

    const gfxGuiSpriteDesc star = assets.GetSprite(resFileId(HStr("menu/icons/"), HStr("star"), HStr("png")));
    ASSERT_NE(star.mTexture.Get(), nullptr) << "the atlas texture";
    EXPECT_EQ(star.mTexture.Get()->GetWidth(), 8u);
    EXPECT_EQ(star.mWidth, 4.0f);
    EXPECT_EQ(star.mHeight, 2.0f);
    // The rectangle divided by the atlas size: 2 / 8 = 0.25 and (2 + 4) / 8 = 0.75 across, 0 / 4 =
    // 0 and 2 / 4 = 0.5 down.
    EXPECT_FLOAT_EQ(star.mU0, 0.25f);
    EXPECT_FLOAT_EQ(star.mV0, 0.0f);
    EXPECT_FLOAT_EQ(star.mU1, 0.75f);
    EXPECT_FLOAT_EQ(star.mV1, 0.5f);

    const gfxGuiSpriteDesc moon = assets.GetSprite(resFileId(HStr("menu/icons/"), HStr("moon"), HStr("png")));
    ASSERT_NE(moon.mTexture.Get(), nullptr) << "not in the atlas: the file's whole texture";
    EXPECT_EQ(moon.mWidth, 2.0f);
    EXPECT_FLOAT_EQ(moon.mU1, 1.0f);
    EXPECT_FLOAT_EQ(moon.mV1, 1.0f);

    // This picture is neither in the atlas nor on disk; the result is a description without a
    // texture and with width 0, which a caller can test for.
    const gfxGuiSpriteDesc none = assets.GetSprite(resFileId(HStr("menu/icons/"), HStr("sun"), HStr("png")));
    EXPECT_EQ(none.mTexture.Get(), nullptr);
    EXPECT_EQ(none.mWidth, 0.0f);
    ASSERT_EQ(::chdir(previous), 0);
}

} // namespace
} // namespace qor::guitest
