// Texture resource documents uploaded through Init, and textures rebuilt by
// their loader after the graphics context was lost.
#include "texture_gl_fixture.h"

#include <cstdio>
#include <vector>

#include "dtl/any.h"
#include "dtl/delegate.h"

using namespace qor::gal;
using namespace textest;

namespace {

// The loader the render manager keeps: Init from the document in the argument.
bool LoadFromDoc(CResource* resource, const qor::dtl::any& arg)
{
    // The argument has to hold exactly a CDoc*. get yields the address of the stored pointer, and
    // a null result fails the load before the resource is touched.
    CDoc* const* doc = arg.get<CDoc*>();
    if (!doc) return false;
    // The downcast is unchecked, so this loader may only be set on a CTexture.
    return static_cast<CTexture*>(resource)->Init(qor::res::CResLock(*doc));
}

class TextureReload : public CTextureGLTest {};

// One R6G6B6A6B6I2 texel: R = 0x3F, G = 0x10, B = 0x01, A = 0x2A.
constexpr std::uint32_t kWord = (0x01u << 26) | (0x10u << 20) | (0x3Fu << 14) | (0x2Au << 8);
const char kPackedDoc[] = "{ .Type Texture2D .Format R6G6B6A6B6I2 .SizeX 1 .SizeY 1 .MinFilter Nearest "
                          ".MagFilter Nearest .WrapS Clamp .WrapT Clamp .Mips [ [!4 00EA0F05] ] }";

} // namespace

TEST_F(TextureReload, APackedDocumentUploadsTheSameTexelsEveryTime)
{
    // Ties the byte text 00 EA 0F 05 in kPackedDoc to the shifts of kWord, so a change to a
    // channel has to be made in both.
    static_assert(kWord == 0x050FEA00u, "the document holds kWord little-endian");
    CDoc doc;
    ASSERT_TRUE(LoadDoc(kPackedDoc, doc));
    const unsigned char* stored = doc.GetDataArea();
    std::vector<unsigned char> before(stored, stored + doc.GetDataSize());

    CTexture tex(HStr("Packed"), nullptr);
    // The second round runs Init on a texture that is already loaded; a conversion done in place
    // would spoil its input and the comparison with the earlier copy.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(tex.Init(qor::res::CResLock(&doc)));
        // Each six-bit channel is widened by a left shift of two, without repeating its high bits:
        // 0x3F gives 0xFC, not 0xFF, and 0x2A gives 0xA8.
        EXPECT_EQ(ReadTexel(tex, 0, 0), (Pixel{0xFC, 0x40, 0x04, 0xA8}));
        // The document is only read: its level bytes are as they were.
        EXPECT_EQ(std::vector<unsigned char>(stored, stored + doc.GetDataSize()), before);
    }
    EXPECT_EQ(tex.mFormat, HStr("R6G6B6A6B6I2"));
    // One texel of four bytes: after two rounds it is still 4, so a repeated Init replaces the
    // size instead of adding to it.
    EXPECT_EQ(tex.mMemSize, 4u);
}

TEST_F(TextureReload, DocumentsChooseTypeFiltersAndWraps)
{
    CDoc doc;
    ASSERT_TRUE(LoadDoc("{ .Format R8G8B8A8 .SizeX 2 .SizeY 1 .WrapS Mirror .WrapT Bogus .MinFilter Bogus "
                        ".MagFilter Nearest .Mips [ [!1 ff000000 00ff0000] ] }",
                        doc));
    CTexture tex(HStr("Doc"), nullptr);
    ASSERT_TRUE(tex.Init(qor::res::CResLock(&doc)));
    const auto& gl = qor::sal::gles::GL();
    // GetTexParameteriv reports on the bound texture. The name Bogus falls back to repeat as a
    // wrap and to linear as a filter.
    gl.BindTexture(GL_TEXTURE_2D, tex.GetGLName());
    GLint value = 0;
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_MIRRORED_REPEAT);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_REPEAT);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(ReadTexel(tex, 1, 0), (Pixel{0, 255, 0, 0}));

    // Refused documents end the texture.
    for (const char* text :
         {"{ .Type TextureVolume .Format R8G8B8A8 .SizeX 1 .SizeY 1 .Mips [ [!1 00000000] ] }",
          "{ .Format R8G8B8A8 .SizeX 1 .SizeY 1 }", "{ .Format R8G8B8A8 .SizeX 4 .SizeY 4 .Mips [ [!1 00000000] ] }"}) {
        SCOPED_TRACE(text);
        CDoc bad;
        ASSERT_TRUE(LoadDoc(text, bad));
        // A good Init comes first so that there is a GL texture to lose; otherwise the zero name
        // below would say nothing about the refused document.
        ASSERT_TRUE(tex.Init(qor::res::CResLock(&doc)));
        EXPECT_FALSE(tex.Init(qor::res::CResLock(&bad)));
        EXPECT_EQ(tex.GetGLName(), 0u);
        EXPECT_FALSE(tex.IsLoaded());
    }
}

TEST_F(TextureReload, ACubeDocumentUsesWholeLevelsPerFace)
{
    // 13 entries: two levels for each face of a 2 x 2 cube, the last unused.
    std::string mips = "[";
    for (int face = 0; face < 6; ++face) {
        // Eight hex digits and the terminator; face 5 gives c83732ff.
        char colour[9];
        std::snprintf(colour, sizeof colour, "%02x%02x%02xff", face * 40, 255 - face * 40, face * 10);
        mips += " [!1 ";
        // Four texels fill the 2 x 2 level and one more the 1 x 1 level, so entries run level by
        // level within a face, then face by face.
        for (int t = 0; t < 4; ++t) mips += colour;
        mips += "] [!1 ";
        mips += colour;
        mips += "]";
    }
    mips += " [!1 00] ]";
    CDoc doc;
    ASSERT_TRUE(
        LoadDoc("{ .Type TextureCube .Format R8G8B8A8 .SizeX 2 .SizeY 99 .WrapS Mirror .Mips " + mips + " }", doc));
    CTexture tex(HStr("Cube"), nullptr);
    ASSERT_TRUE(tex.Init(qor::res::CResLock(&doc)));
    EXPECT_EQ(tex.mMips, 2u);
    EXPECT_EQ(tex.mHeight, 0u);
    const auto& gl = qor::sal::gles::GL();
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, tex.GetGLName());
    GLint wrap = 0;
    gl.GetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // Direction -Z picks the last cube face in GL order, index 5: 5 * 40 = 200, 255 - 200 = 55 and
    // 5 * 10 = 50. Its levels start at entry 5 * 2 = 10, so a wrong level count per face would
    // show as another colour.
    Draw(tex, {0, 0, -1});
    EXPECT_EQ(ReadPixel(10, 10), (Pixel{200, 55, 50, 255}));
}

TEST_F(TextureReload, TheLoaderRebuildsTheTextureInANewContext)
{
    CDoc doc;
    ASSERT_TRUE(LoadDoc("{ .Format R8G8B8A8 .SizeX 1 .SizeY 1 .Mips [ [!1 11223344] ] }", doc));
    CTexture tex(HStr("Reloaded"), nullptr);
    // The any stores a CDoc*, the type LoadFromDoc asks for. Only the pointer is kept, so doc has
    // to outlive each Load.
    tex.SetLoader(qor::dtl::static_delegate<bool(CResource*, const qor::dtl::any&), &LoadFromDoc>(),
                  qor::dtl::any(&doc));
    ASSERT_TRUE(tex.Load());
    EXPECT_EQ(ReadTexel(tex, 0, 0), (Pixel{0x11, 0x22, 0x33, 0x44}));

    // The context goes: the texture gives its GL texture up.
    ASSERT_TRUE(tex.Unload());
    EXPECT_FALSE(tex.IsLoaded());
    EXPECT_EQ(tex.GetGLName(), 0u);
    // The GL name is given up before this point, because names belong to their context and mean
    // nothing in the next one.
    mContext.End();
    ASSERT_TRUE(mContext.InitHeadless(kSize, kSize));

    // A new context: the kept loader builds it again from the same document.
    ASSERT_TRUE(tex.Load());
    EXPECT_TRUE(tex.IsLoaded());
    EXPECT_NE(tex.GetGLName(), 0u);
    EXPECT_EQ(ReadTexel(tex, 0, 0), (Pixel{0x11, 0x22, 0x33, 0x44}));
    tex.End();
}
