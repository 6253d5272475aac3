// OpenGL ES textures on a headless context: uploads that draw and read back,
// mip chains, cube faces, the level-data checks, failures that leave nothing
// behind, statistics, and a rebuild after the context was lost.
#include "texture_gl_fixture.h"

#include <functional>
#include <vector>

#include "GLRecorder.h"
#include "gal/OpenGL_ES/GLObjectNames.h"
#include "vyn/ptable/CPropDef.h"

namespace {
namespace texture_gl_test {

using namespace qor::gal;
using namespace textest;

namespace {

// RGBA bytes of one colour repeated for `texels` texels.
std::vector<unsigned char> Fill(std::size_t texels, Pixel colour)
{
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i < texels; ++i) out.insert(out.end(), colour.begin(), colour.end());
    return out;
}

constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kWhite{255, 255, 255, 255};

class TextureGL : public CTextureGLTest {};

} // namespace

TEST_F(TextureGL, A2DTextureUploadsAndDrawsItsTexels)
{
    // 2 x 2: red, green / blue, white (rows from the first).
    std::vector<unsigned char> texels;
    for (const Pixel& p : {kRed, kGreen, kBlue, kWhite}) texels.insert(texels.end(), p.begin(), p.end());
    const auto level = View(texels.data(), texels.size());
    CTexture tex(HStr("Quad"), nullptr);
    ASSERT_TRUE(tex.Init2D(2, 2, 1, HStr("R8G8B8A8"), Nearest, Nearest, Clamp, Clamp, &level));
    EXPECT_TRUE(tex.IsLoaded());
    EXPECT_NE(tex.GetGLName(), 0u);
    EXPECT_EQ(tex.mWidth, 2u);
    EXPECT_EQ(tex.mHeight, 2u);
    EXPECT_EQ(tex.mMips, 1u);
    EXPECT_EQ(tex.mMemSize, 16u);
    EXPECT_TRUE(tex.mHasAlpha);

    Draw(tex);
    EXPECT_EQ(ReadPixel(4, 4), kRed);
    EXPECT_EQ(ReadPixel(60, 4), kGreen);
    EXPECT_EQ(ReadPixel(4, 60), kBlue);
    EXPECT_EQ(ReadPixel(60, 60), kWhite);
    EXPECT_EQ(ReadTexel(tex, 1, 0), kGreen);
}

TEST_F(TextureGL, TightlyPackedRgbRowsUploadWhole)
{
    // 3 x 2 RGB: 9-byte rows, not padded to 4. The last texel of the last row
    // is the one a padded read would take from past the data.
    const unsigned char texels[18] = {10, 0, 0, 20, 0, 0, 30, 0, 0, 0, 40, 0, 0, 50, 0, 1, 2, 3};
    const auto level = View(texels, sizeof texels);
    CTexture tex(HStr("Rgb"), nullptr);
    ASSERT_TRUE(tex.Init2D(3, 2, 1, HStr("R8G8B8"), Nearest, Nearest, Clamp, Clamp, &level));
    EXPECT_FALSE(tex.mHasAlpha);
    Draw(tex);
    EXPECT_EQ(ReadPixel(60, 60), (Pixel{1, 2, 3, 255}));
    EXPECT_EQ(ReadPixel(30, 60), (Pixel{0, 50, 0, 255}));
    // The unpack alignment is put back.
    GLint alignment = 0;
    qor::sal::gles::GL().GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

TEST_F(TextureGL, EachGivenLevelLandsOnItsOwnMipLevel)
{
    // 256 x 256 drawn over 64 x 64 pixels samples level 2.
    std::vector<std::vector<unsigned char>> data;
    std::vector<qor::dtl::TBaseStrideIterator> levels;
    const Pixel colours[3] = {kRed, kGreen, kBlue};
    for (std::uint32_t l = 0; l < 9; ++l) data.push_back(Fill(std::size_t(256 >> l) * (256 >> l), colours[l % 3]));
    for (const auto& d : data) levels.push_back(View(d.data(), d.size()));
    CTexture tex(HStr("Chain"), nullptr);
    ASSERT_TRUE(tex.Init2D(256, 256, 9, HStr("R8G8B8A8"), Nearest, Nearest, Repeat, Repeat, levels.data()));
    EXPECT_EQ(tex.mMemSize, 4u * (65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1));
    Draw(tex);
    EXPECT_EQ(ReadPixel(32, 32), kBlue);

    // Skipping the largest level makes level 1 the top: 128 over 64 samples
    // GL level 1, which is the given level 2.
    gTextureMipMapOffset = 1;
    const bool again = tex.Init2D(256, 256, 9, HStr("R8G8B8A8"), Nearest, Nearest, Repeat, Repeat, levels.data());
    gTextureMipMapOffset = 0;
    ASSERT_TRUE(again);
    Draw(tex);
    EXPECT_EQ(ReadPixel(32, 32), kBlue);
    EXPECT_EQ(ReadTexel(tex, 127, 127), kGreen);
}

TEST_F(TextureGL, AChainThatStopsAboveOneTexelStillSamples)
{
    // Two levels of a 4 x 4 texture: a mipmap filter would make it
    // incomplete (drawn black); it samples its largest level instead.
    const auto l0 = Fill(16, kRed);
    const auto l1 = Fill(4, kGreen);
    const qor::dtl::TBaseStrideIterator levels[2] = {View(l0.data(), l0.size()), View(l1.data(), l1.size())};
    qortest::CGLRecorder rec(true);
    CTexture tex(HStr("Partial"), nullptr);
    ASSERT_TRUE(tex.Init2D(4, 4, 2, HStr("R8G8B8A8"), Linear, Linear, Repeat, Repeat, levels));
    EXPECT_EQ(rec.Count("TexImage2D"), 2u);
    EXPECT_EQ(rec.Of("TexParameteri").front(),
              "TexParameteri(3553, " + std::to_string(GL_TEXTURE_MIN_FILTER) + ", " + std::to_string(GL_LINEAR) + ")");
    Draw(tex);
    EXPECT_EQ(ReadPixel(32, 32), kRed);
}

TEST_F(TextureGL, AnEmptyTextureAskedForNoMipCountGetsTheFullChain)
{
    qortest::CGLRecorder rec(true);
    CTexture tex(HStr("Target"), nullptr);
    ASSERT_TRUE(tex.Init2D(256, 64, 0, HStr("R8G8B8A8"), Linear, Linear, Clamp, Clamp, nullptr));
    // 256 x 64 down to 1 x 1: nine levels, the last one 1 x 1.
    const auto uploads = rec.Of("TexImage2D");
    ASSERT_EQ(uploads.size(), 9u);
    EXPECT_EQ(uploads[7].rfind("TexImage2D(3553, 7, 6408, 2, 1, 0,", 0), 0u) << uploads[7];
    EXPECT_EQ(uploads[8].rfind("TexImage2D(3553, 8, 6408, 1, 1, 0,", 0), 0u) << uploads[8];
    EXPECT_NE(rec.Text().find("TexParameteri(3553, 10241, 9987)"), std::string::npos) << rec.Text();
    EXPECT_EQ(tex.mMips, 0u);

    // One requested level is one level, with the plain filter; and the
    // texture can be rendered into.
    rec.Clear();
    ASSERT_TRUE(tex.Init2D(16, 16, 1, HStr("R8G8B8A8"), Nearest, Linear, Clamp, Clamp, nullptr));
    EXPECT_EQ(rec.Count("TexImage2D"), 1u);
    EXPECT_NE(rec.Text().find("TexParameteri(3553, 10241, 9728)"), std::string::npos) << rec.Text();
    const auto& gl = qor::sal::gles::GL();
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex.GetGLName(), 0);
    ASSERT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    gl.ClearColor(0, 0, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    EXPECT_EQ(ReadTexel(tex, 15, 15), kBlue);
}

TEST_F(TextureGL, CubeFacesTakeTheirLevelsInFaceOrder)
{
    const Pixel faces[6] = {kRed, kGreen, kBlue, kWhite, Pixel{255, 255, 0, 255}, Pixel{0, 255, 255, 255}};
    std::vector<std::vector<unsigned char>> data;
    std::vector<qor::dtl::TBaseStrideIterator> levels;
    for (const Pixel& p : faces) {
        data.push_back(Fill(4, p)); // 2 x 2
        data.push_back(Fill(1, p)); // 1 x 1
    }
    for (const auto& d : data) levels.push_back(View(d.data(), d.size()));
    CTexture tex(HStr("Sky"), nullptr);
    ASSERT_TRUE(tex.InitCUBE(2, 2, HStr("R8G8B8A8"), Nearest, Nearest, levels.data()));
    EXPECT_EQ(tex.GetGLTarget(), static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(tex.mType, 1u);
    EXPECT_EQ(tex.mWidth, 2u);
    EXPECT_EQ(tex.mHeight, 0u);
    // Six square faces of 4 + 1 texels.
    EXPECT_EQ(tex.mMemSize, 6u * 5u * 4u);

    const std::array<float, 3> directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        Draw(tex, directions[f]);
        EXPECT_EQ(ReadPixel(32, 32), faces[f]) << "face " << f;
    }
}

TEST_F(TextureGL, BindsReachTheGLObjectThroughTheBase)
{
    // The state cache sees textures only as bases: it must find the GL name
    // and target that the texture made, and none once the texture ended.
    const auto texels = Fill(6 * 4, kRed);
    std::vector<qor::dtl::TBaseStrideIterator> faces(6, View(texels.data(), 16));
    struct TCase {
        const char* mWhat;
        bool mCube;
        GLenum mTarget;
    };
    for (const TCase& c : {TCase{"2D", false, GL_TEXTURE_2D}, TCase{"cube", true, GL_TEXTURE_CUBE_MAP}}) {
        CTexture tex(HStr("Bound"), nullptr);
        ASSERT_TRUE(c.mCube ? tex.InitCUBE(2, 1, HStr("R8G8B8A8"), Nearest, Nearest, faces.data())
                            : tex.Init2D(2, 2, 1, HStr("R8G8B8A8"), Nearest, Nearest, Clamp, Clamp, faces.data()))
            << c.mWhat;
        const CTextureBase* base = &tex;
        EXPECT_NE(0u, GLES::TextureName(base)) << c.mWhat;
        EXPECT_EQ(tex.GetGLName(), GLES::TextureName(base)) << c.mWhat;
        EXPECT_EQ(c.mTarget, GLES::TextureTarget(base)) << c.mWhat;
        tex.End();
        EXPECT_EQ(0u, GLES::TextureName(base)) << c.mWhat;
        EXPECT_EQ(static_cast<GLenum>(GL_TEXTURE_2D), GLES::TextureTarget(base)) << c.mWhat;
    }
}

TEST_F(TextureGL, RefusedInputsUploadNothingAndLeaveTheTextureEmpty)
{
    const auto l0 = Fill(4, kRed);
    const auto full = View(l0.data(), l0.size());
    const auto shortLevel = View(l0.data(), l0.size() - 1);
    const qor::dtl::TBaseStrideIterator faces[6] = {full, shortLevel, full, full, full, full};
    const HStr rgba("R8G8B8A8");
    const auto& gl = qor::sal::gles::GL();
    struct {
        const char* what;
        std::function<bool(CTexture&)> run;
    } const cases[] = {
        {"level data short by a byte",
         [&](CTexture& t) { return t.Init2D(2, 2, 1, rgba, Linear, Linear, Clamp, Clamp, &shortLevel); }},
        {"level data with mip count 0",
         [&](CTexture& t) { return t.Init2D(2, 2, 0, rgba, Linear, Linear, Clamp, Clamp, &full); }},
        {"more levels than a full chain",
         [&](CTexture& t) { return t.Init2D(2, 2, 3, rgba, Linear, Linear, Clamp, Clamp, nullptr); }},
        {"unknown format",
         [&](CTexture& t) { return t.Init2D(1, 1, 1, HStr("DXT1"), Linear, Linear, Clamp, Clamp, &full); }},
        {"cube map without levels", [&](CTexture& t) { return t.InitCUBE(1, 1, rgba, Linear, Linear, nullptr); }},
        {"cube map with a short second face",
         [&](CTexture& t) { return t.InitCUBE(2, 1, rgba, Linear, Linear, faces); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The texture held a good one before.
        CTexture tex(HStr("T"), nullptr);
        ASSERT_TRUE(tex.Init2D(2, 2, 1, rgba, Linear, Linear, Clamp, Clamp, &full));
        const GLuint old = tex.GetGLName();
        {
            qortest::CGLRecorder rec(true);
            EXPECT_FALSE(c.run(tex));
            EXPECT_EQ(rec.Count("GenTextures"), 0u) << rec.Text();
            EXPECT_EQ(rec.Count("TexImage2D"), 0u);
        }
        EXPECT_EQ(tex.GetGLName(), 0u);
        EXPECT_FALSE(gl.IsTexture(old));
        EXPECT_FALSE(tex.IsLoaded());
        EXPECT_EQ(tex.mWidth, 0u);
        EXPECT_EQ(tex.mMemSize, 0u);
        EXPECT_TRUE(tex.mFormat.IsEmpty());
        EXPECT_TRUE(tex.mHasAlpha);
    }
}

TEST_F(TextureGL, OptionalFormatsNeedTheirExtension)
{
    CTexture tex(HStr("F"), nullptr);
    // PVRTC and ATC are not offered by this context: they fail like an unknown name.
    for (const char* name : {"PVRTC_RGBA4", "ATC_RGB"}) {
        if (qor::sal::gles::HasExtension(name[0] == 'P' ? "GL_IMG_texture_compression_pvrtc"
                                                        : "GL_AMD_compressed_ATC_texture"))
            continue;
        std::vector<unsigned char> blocks(64, 0);
        const auto level = View(blocks.data(), blocks.size());
        EXPECT_FALSE(tex.Init2D(8, 8, 1, HStr(name), Linear, Linear, Clamp, Clamp, &level)) << name;
    }
    const bool half = qor::sal::gles::HasExtension("GL_OES_texture_half_float");
    EXPECT_EQ(tex.Init2D(4, 4, 1, HStr("RGBA16F"), Nearest, Nearest, Clamp, Clamp, nullptr), half);
    {
        // A context whose extension string names nothing.
        qortest::CGLRecorder rec(false);
        EXPECT_FALSE(tex.Init2D(4, 4, 1, HStr("A16F"), Nearest, Nearest, Clamp, Clamp, nullptr));
        EXPECT_FALSE(tex.Init2D(4, 4, 1, HStr("RGBA32F"), Nearest, Nearest, Clamp, Clamp, nullptr));
        EXPECT_EQ(rec.Count("GenTextures"), 0u);
    }
    if (qor::sal::gles::HasExtension("GL_OES_texture_float")) {
        // Float level data goes through glTexImage2D.
        const float texel[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        const auto level = View(texel, sizeof texel);
        qortest::CGLRecorder rec(true);
        EXPECT_TRUE(tex.Init2D(1, 1, 1, HStr("RGBA32F"), Nearest, Nearest, Clamp, Clamp, &level));
        EXPECT_EQ(rec.Count("CompressedTexImage2D"), 0u);
        EXPECT_EQ(rec.Count("TexImage2D"), 1u);
    }
}

TEST_F(TextureGL, CreationLeavesTheBindingAsItFoundIt)
{
    const auto& gl = qor::sal::gles::GL();
    GLuint other = 0;
    gl.GenTextures(1, &other);
    gl.BindTexture(GL_TEXTURE_2D, other);
    const auto one = Fill(1, kRed);
    const auto view = View(one.data(), one.size());
    CTexture tex(HStr("B"), nullptr);
    ASSERT_TRUE(tex.Init2D(1, 1, 1, HStr("R8G8B8A8"), Linear, Linear, Clamp, Clamp, &view));
    GLint bound = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), other);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.DeleteTextures(1, &other);
}

TEST_F(TextureGL, StatisticsCountLiveTexturesOnly)
{
    // Statistics live in property tables: both registries run, as in the engine.
    const bool ownRegistry = !qor::CPropDef::mHolder;
    if (ownRegistry) {
        ASSERT_TRUE(qor::CPropHolder::StartGlobal());
    }
    // Other tests of this program may keep the statistics running for the
    // whole run: end them only when this test started them.
    const bool ownStats = !qor::vyn::sStatManager;
    ASSERT_TRUE(qor::vyn::Stats_Init());
    const unsigned int count = qor::vyn::Stats_FindOrCreate<int>("gal", "TextureCount");
    const unsigned int size = qor::vyn::Stats_FindOrCreate<int>("gal", "TextureSize");
    {
        CTexture tex(HStr("S"), nullptr);
        ASSERT_TRUE(tex.Init2D(8, 8, 4, HStr("R8G8B8A8"), Linear, Linear, Clamp, Clamp, nullptr));
        EXPECT_EQ(qor::vyn::Stats_Get<int>(count), 1);
        EXPECT_EQ(qor::vyn::Stats_Get<int>(size), 340);
        // A failed rebuild lowers them with the old texture and adds nothing.
        EXPECT_FALSE(tex.Init2D(8, 8, 1, HStr("DXT5"), Linear, Linear, Clamp, Clamp, nullptr));
        EXPECT_EQ(qor::vyn::Stats_Get<int>(count), 0);
        EXPECT_EQ(qor::vyn::Stats_Get<int>(size), 0);
        ASSERT_TRUE(tex.Init2D(2, 2, 1, HStr("R4G4B4A4"), Linear, Linear, Clamp, Clamp, nullptr));
        EXPECT_EQ(qor::vyn::Stats_Get<int>(size), 8);
    }
    EXPECT_EQ(qor::vyn::Stats_Get<int>(count), 0);
    EXPECT_EQ(qor::vyn::Stats_Get<int>(size), 0);
    if (ownStats) qor::vyn::Stats_End();
    if (ownRegistry) qor::CPropHolder::EndGlobal();
}

} // namespace texture_gl_test
} // namespace
