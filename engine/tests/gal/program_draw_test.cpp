// A linked program drawing built geometries through the render target's
// state manager on a headless context: pixels, semantic matrices, the skin
// palette, primitive modes and ranges, client-memory indices and the CPU
// skinning cache.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "gal/GeometryBuffer.h"
#include "gal/Variation.h"
#include "gal/RenderPrimitive.h"
#include "gal/geotransforms/SkinningCache.h"
#include "program_draw_fixture.h"
#include "vyn/stats.h"

namespace {
namespace program_draw_test {

using namespace programdraw;
using qor::GVec3;
using qor::GVec4;
using qor::gal::CSkinningCache;
using qor::gal::CVariation;
using qor::gal::TPixelMode;
using Skin = qor::dtl::TStrideConstIterator<GMat3x4<float>>;
using Palette = qor::dtl::TStrideConstIterator<unsigned char>;
namespace Buffer = qor::gal::Buffer;

// All three matrices take part in the product, so none is optimised away and each keeps a location
// the tests can look up. The uploaded World2View already contains world-to-camera, so the extra
// g_mWorld2Cam factor leaves positions alone only while mWorld2Cam is the identity, as it is in
// the pixel tests.
const char kVS[] =
    "attribute vec3 g_vPosData;\n"
    "uniform mat4 g_mWorld2View;\n"
    "uniform mat4 g_mWorld2Cam;\n"
    "uniform mat4 g_mObj2World;\n"
    "void main() { gl_Position = g_mWorld2View * g_mWorld2Cam * g_mObj2World * vec4(g_vPosData, 1.0); }\n";

// g_vTint is filled from the "Tint" entry of the bound table, so a drawn pixel has the colour
// SetUp stored there.
const char kFS[] = "precision mediump float;\n"
                   "uniform vec4 g_vTint;\n"
                   "void main() { gl_FragColor = g_vTint; }\n";

// Palette programs, with and without their own object transform.
const char kPaletteVS[] =
    "attribute vec3 g_vPosData;\n"
    "attribute vec4 g_vBones;\n"
    "uniform mat4 g_mSkinPal[32];\n"
    "uniform mat4 g_mWorld2View;\n"
    "uniform mat4 g_mObj2World;\n"
    "void main() {\n"
    "  gl_Position = g_mWorld2View * g_mObj2World * g_mSkinPal[int(g_vBones.x)] * vec4(g_vPosData, 1.0);\n"
    "}\n";
// With no g_mObj2World the program has no location for the object matrix, and the draw has to fold
// that matrix into the palette entries instead.
const char kPaletteNoObjectVS[] =
    "attribute vec3 g_vPosData;\n"
    "attribute vec4 g_vBones;\n"
    "uniform mat4 g_mSkinPal[32];\n"
    "uniform mat4 g_mWorld2View;\n"
    "void main() { gl_Position = g_mWorld2View * g_mSkinPal[int(g_vBones.x)] * vec4(g_vPosData, 1.0); }\n";

// The local flag makes Link look "Tint" up in the table passed to it rather than in the render
// manager's globals.
const std::initializer_list<TConst> kTint = {{"Tint", true, Data::Vec4}};

// A quad over the left half of clip space.
const std::vector<GVec3<float>> kLeftQuad = {{-1, -1, 0}, {0, -1, 0}, {-1, 1, 0}, {0, 1, 0}};
// Two triangles sharing the edge between vertices 1 and 2, so drawing primitives 0 to 2 covers the
// whole quad.
const std::vector<unsigned short> kQuadIndices = {0, 1, 2, 2, 1, 3};

// Twelve vertices and indices: enough for four triangles, six lines or
// twelve points.
std::vector<GVec3<float>> Twelve()
{
    // Lays the vertices out in three rows of four, 0.1 apart: vertex 7 lands at (0.3, 0.1, 0).
    std::vector<GVec3<float>> v;
    for (int i = 0; i < 12; ++i) v.push_back({float(i % 4) * 0.1f, float(i / 4) * 0.1f, 0.0f});
    return v;
}
// Each index equals its own place in the list, so the expected counts and offsets follow from
// primitive numbers alone.
const std::vector<unsigned short> kTwelveIndices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Holds what a draw needs beside the program: one parameter table and the two camera matrices. A
// test builds a geometry, calls LinkAndBind, which resolves constants against mTable and writes
// the geometry into it, and then Draw. The matrices are passed by address at each draw, so a test
// can change them after binding.
class ProgramDrawTest : public programdraw::CProgramDrawFixture {
protected:
    void SetUp() override
    {
        CProgramDrawFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function. Without this
        // check the code below would go on to use a render target that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        // States() is a dynamic_cast, so null here means the render target has no state manager of
        // the type these tests inspect.
        ASSERT_NE(nullptr, States());
        // ParamTable puts "Geometry" at entry 0, which is where SetGeometry writes. "Tint"
        // therefore has to be added after it.
        mTable = ParamTable();
        mTable.Add(Name("Tint"), GVec4<float>(0.0f, 1.0f, 0.0f, 1.0f));
    }
    void TearDown() override
    {
        // The hint is global and outlives a test. Resetting it here covers a test that returned
        // from a failed ASSERT while lines were still forced.
        SetForceLines(false);
        // The table refers to the last geometry set. Replacing it with an empty one lets go of
        // that reference before the base class tears down the context.
        mTable = qor::CPropTable();
        CProgramDrawFixture::TearDown();
    }

    // Creates the hint if nothing has registered it yet, and does nothing when no stat manager is
    // running.
    static void SetForceLines(bool on)
    {
        if (!qor::vyn::sStatManager) return;
        qor::vyn::Stats_Set<bool>(qor::vyn::Stats_FindOrCreate<bool>(Name("gal_Hints"), Name("ForceLines")), on);
    }

    // Links `vs` with the tint shader and binds it with `geometry`.
    bool LinkAndBind(CProgram& p, const char* vs, CGeometry* geometry,
                     const qor::dtl::typed_buffer::const_iterator& data = {})
    {
        // A failed link returns before the table is touched, so mTable keeps the geometry of the
        // previous call.
        if (!Link(p, vs, kFS, kTint, mTable)) return false;
        SetGeometry(mTable, geometry);
        return Bind(p, mTable, data);
    }

    // `first` and `last` count primitives, with `last` excluded: 1 to 3 on a triangle list draws
    // two triangles, or six indices. A null object matrix means the identity, and the empty
    // default skin and palette mean an unskinned draw.
    bool Draw(const CProgram& p, int first, int last, const GMat3x4<float>* object = nullptr, Skin skin = {},
              Palette palette = {}, const qor::dtl::typed_buffer::const_iterator& data = {})
    {
        return p.Draw(first, last, object, &mWorld2Cam, &mCam2View, skin, palette, data, Target());
    }

    qor::CPropTable mTable;
    // Both camera matrices start as the identity, so in the pixel tests world positions are clip
    // space positions.
    GMat3x4<float> mWorld2Cam = Translation(0, 0, 0);
    GMat4x4<float> mCam2View{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
};

using TPixel = std::array<std::uint8_t, 4>;
// Green is the tint set in SetUp and blue the clear colour. Their channels are all 0 or 255, so
// they can be compared exactly.
const TPixel kGreen = {0, 255, 0, 255};
const TPixel kBlue = {0, 0, 255, 255};

TEST_F(ProgramDrawTest, BuiltGeometryReachesThePixelsWhereItsObjectMatrixPutsIt)
{
    // Format 0x3 asks for the index and position streams only.
    auto quad = Build(Geometry::TriangleList, 0x3, Buffer::Static, kLeftQuad, kQuadIndices);
    ASSERT_TRUE(quad);
    CProgram p;
    ASSERT_TRUE(LinkAndBind(p, kVS, quad.get()));

    // The quad spans x from -1 to 0, and a translation by 1 moves it to 0 to 1, so the two halves
    // swap colours. The first case's matrix is all zeros but is never used, because mNull makes
    // the draw pass a null pointer.
    const struct {
        const char* mWhat;
        GMat3x4<float> mObject;
        bool mNull;
        TPixel mLeft, mRight;
    } cases[] = {
        {"no object matrix (identity)", {}, true, kGreen, kBlue},
        {"moved right by its translation", Translation(1, 0, 0), false, kBlue, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mWhat);
        Clear(0, 0, 1, 1);
        ASSERT_TRUE(Draw(p, 0, 2, c.mNull ? nullptr : &c.mObject));
        // The samples sit in the middle of each half, away from the quad's edge at x = 0 where
        // rounding could decide the colour.
        EXPECT_EQ(c.mLeft, Pixel(kSize / 4, kSize / 2));
        EXPECT_EQ(c.mRight, Pixel(3 * kSize / 4, kSize / 2));
    }
    // GL keeps an error flag until it is read, so this one check covers both draws.
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), qor::sal::gles::GL().GetError());
}

TEST_F(ProgramDrawTest, SemanticMatricesGoOutInColumnOrder)
{
    auto quad = Build(Geometry::TriangleList, 0x3, Buffer::Static, kLeftQuad, kQuadIndices);
    ASSERT_TRUE(quad);
    CProgram p;
    ASSERT_TRUE(LinkAndBind(p, kVS, quad.get()));
    // All twelve values differ, so a transposed or shifted upload cannot compare equal by chance.
    mWorld2Cam = Distinct();
    // The values run from -3 to 4.5 in steps of 0.5. Halves times small whole numbers are exact in
    // a float, so the products below can be compared with == whatever order they are summed in.
    for (unsigned i = 0; i < 16; ++i) mCam2View.m[i] = 0.5f * static_cast<float>(i) - 3.0f;
    const GMat3x4<float> object = Distinct(100.0f);

    // camera-to-view x world-to-camera, the latter completed with (0, 0, 0, 1).
    std::vector<float> world2view;
    // Columns form the outer loop because the expected list is in the order GL reads a mat4, one
    // column after another.
    for (unsigned c = 0; c < 4; ++c) {
        for (unsigned r = 0; r < 4; ++r) {
            // The missing fourth row (0, 0, 0, 1) contributes only to the last column, where it
            // adds mCam2View(r, 3) times 1.
            float sum = c == 3 ? mCam2View(r, 3) : 0.0f;
            for (unsigned k = 0; k < 3; ++k) sum += mCam2View(r, k) * mWorld2Cam(k, c);
            world2view.push_back(sum);
        }
    }
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // The order matters: the draw without an object comes second, so an upload left out there
    // could not pass unnoticed behind the first draw's matrix.
    for (const bool withObject : {true, false}) {
        SCOPED_TRACE(withObject ? "object matrix given" : "no object matrix");
        // The capture replaces the GL dispatch only for this iteration. Its destructor puts the
        // previous table back, and its lists start empty each time.
        CDrawCapture capture;
        ASSERT_TRUE(Draw(p, 0, 2, withObject ? &object : nullptr));
        const auto cam = capture.At(p.GetSemanticLocation(qor::gal::Semantics::World2Cam));
        const auto view = capture.At(p.GetSemanticLocation(qor::gal::Semantics::World2View));
        const auto obj = capture.At(p.GetSemanticLocation(qor::gal::Semantics::Obj2World));
        ASSERT_EQ(1u, cam.size());
        ASSERT_EQ(1u, view.size());
        ASSERT_EQ(1u, obj.size());
        // For Distinct() the expected floats begin 1, 11, 21, 0, 2, 12, 22, 0 and end 4, 14, 24,
        // 1.
        EXPECT_EQ(Columns(mWorld2Cam), cam[0].mValues);
        EXPECT_EQ(world2view, view[0].mValues);
        // Without an object matrix the identity is still uploaded, since a uniform otherwise keeps
        // its last value.
        EXPECT_EQ(withObject ? Columns(object) : identity, obj[0].mValues);
    }
}

TEST_F(ProgramDrawTest, SkinPaletteEntriesAreCheckedAndMapped)
{
    auto quad = Build(Geometry::TriangleList, 0x3, Buffer::Static, kLeftQuad, kQuadIndices);
    ASSERT_TRUE(quad);
    CProgram p;
    ASSERT_TRUE(LinkAndBind(p, kPaletteVS, quad.get()));
    const GLint palette = p.GetSemanticLocation(qor::gal::Semantics::SkinPal);
    // A location of -1 would match no upload, and the checks that a refused draw uploads nothing
    // would then prove nothing.
    ASSERT_NE(-1, palette);

    std::vector<GMat3x4<float>> skin;
    // Bone i holds 100i + 1 to 100i + 24, so bone 39 starts at 3901 and every entry can be traced
    // to its bone.
    for (int i = 0; i < 40; ++i) skin.push_back(Distinct(100.0f * static_cast<float>(i)));
    std::vector<unsigned char> bytes;
    // The bytes count down from 39, so no palette entry names the bone with its own number and a
    // mapping that ignored the palette would show.
    for (int i = 0; i < 32; ++i) bytes.push_back(static_cast<unsigned char>(39 - i));

    // The limit is 31 bones although the shader array has 32 entries: 31 draws and 32 is refused,
    // with or without a palette. In the fifth case the only byte used is 39, one past the last of
    // 39 matrices, whose valid numbers are 0 to 38.
    const struct {
        const char* mWhat;
        std::uint32_t mSkin;
        std::uint32_t mPalette; // bytes used from `bytes`, 0: no palette
        bool mDrawn;
    } cases[] = {
        {"31 matrices", 31, 0, true},
        {"32 matrices", 32, 0, false},
        {"31 palette entries", 40, 31, true},
        {"32 palette entries", 40, 32, false},
        {"palette byte naming matrix 39 of 39", 39, 1, false},
        {"no skin matrices for a palette", 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mWhat);
        CDrawCapture capture;
        const Skin s = c.mSkin ? Skin(skin.data(), c.mSkin) : Skin();
        const Palette pal = c.mPalette ? Palette(bytes.data(), c.mPalette) : Palette();
        EXPECT_EQ(c.mDrawn, Draw(p, 0, 2, nullptr, s, pal));
        // A refused draw has to fail before it reaches GL, so neither a draw call nor a palette
        // upload may be recorded.
        EXPECT_EQ(c.mDrawn ? 1u : 0u, capture.mDraws.size());
        const auto uploads = capture.At(palette);
        if (!c.mDrawn) {
            EXPECT_TRUE(uploads.empty());
            continue;
        }
        ASSERT_EQ(1u, uploads.size());
        // The whole array goes out even when fewer bones are bound, which is how the unused
        // entries get reset.
        EXPECT_EQ(32, uploads[0].mCount);
        const std::uint32_t used = c.mPalette ? c.mPalette : c.mSkin;
        for (std::uint32_t i = 0; i < used; ++i) {
            // With the palette, entry 0 must hold bone 39 and entry 30 bone 9. Without it, entry i
            // holds bone i.
            const std::uint32_t bone = c.mPalette ? bytes[i] : i;
            // One matrix takes 16 floats, so entry 2 is floats 32 to 47 of the upload.
            const std::vector<float> entry(uploads[0].mValues.begin() + 16 * i,
                                           uploads[0].mValues.begin() + 16 * (i + 1));
            ASSERT_EQ(Columns(skin[bone]), entry) << "entry " << i;
        }
        // Entries past the bound bones leave a vertex that names them
        // unskinned, whatever an earlier draw uploaded.
        const std::vector<float> identity = Columns(Translation(0, 0, 0));
        // Both cases that draw use 31 entries, so this loop checks entry 31 alone.
        for (std::uint32_t i = used; i < 32; ++i) {
            const std::vector<float> entry(uploads[0].mValues.begin() + 16 * i,
                                           uploads[0].mValues.begin() + 16 * (i + 1));
            ASSERT_EQ(identity, entry) << "entry " << i;
        }
    }
}

TEST_F(ProgramDrawTest, PaletteCarriesTheObjectOnlyWithoutAnObjectUniform)
{
    auto quad = Build(Geometry::TriangleList, 0x3, Buffer::Static, kLeftQuad, kQuadIndices);
    ASSERT_TRUE(quad);
    const GMat3x4<float> object = Translation(1, 2, 3);
    const GMat3x4<float> bone = Distinct();
    GMat3x4<float> moved = bone;
    // Multiplying by a pure translation on the left changes only the last column, because the
    // bone's implied fourth row is (0, 0, 0, 1). That column goes from (4, 14, 24) to (5, 16, 27).
    moved(0, 3) += 1;
    moved(1, 3) += 2;
    moved(2, 3) += 3;

    for (const bool ownObject : {true, false}) {
        SCOPED_TRACE(ownObject ? "program with g_mObj2World" : "program without g_mObj2World");
        CProgram p;
        ASSERT_TRUE(LinkAndBind(p, ownObject ? kPaletteVS : kPaletteNoObjectVS, quad.get()));
        // Confirms that the two sources really differ in this uniform before the palettes are
        // compared.
        ASSERT_EQ(ownObject, p.GetSemanticLocation(qor::gal::Semantics::Obj2World) != -1);
        CDrawCapture capture;
        ASSERT_TRUE(Draw(p, 0, 2, &object, Skin(&bone, 1)));
        const auto uploads = capture.At(p.GetSemanticLocation(qor::gal::Semantics::SkinPal));
        ASSERT_EQ(1u, uploads.size());
        const std::vector<float> entry(uploads[0].mValues.begin(), uploads[0].mValues.begin() + 16);
        // When the program has its own object uniform the bone must go out unchanged, or the
        // object transform would be applied twice.
        EXPECT_EQ(Columns(ownObject ? bone : moved), entry);
    }
}

TEST_F(ProgramDrawTest, PrimitiveTypesAndRangesGiveModeCountAndOffset)
{
    // Count is (last - first) times the vertices per primitive, and offset is first times the same
    // number times 2 bytes per index. Triangles 1 to 3 give 2 * 3 = 6 indices at byte 1 * 3 * 2 =
    // 6, and the last triangle starts at 3 * 3 * 2 = 18. Forcing lines changes the mode but
    // neither number.
    const struct {
        const char* mWhat;
        Geometry::EPrimitiveType mType;
        bool mForceLines;
        int mFirst, mLast;
        GLenum mMode;
        GLsizei mCount;
        std::uintptr_t mOffset;
    } cases[] = {
        {"triangles", Geometry::TriangleList, false, 1, 3, GL_TRIANGLES, 6, 6},
        {"triangles as lines", Geometry::TriangleList, true, 1, 3, GL_LINES, 6, 6},
        {"lines", Geometry::LineList, false, 1, 3, GL_LINES, 4, 4},
        {"points", Geometry::PointList, false, 1, 3, GL_POINTS, 2, 2},
        {"empty range", Geometry::TriangleList, false, 2, 2, GL_TRIANGLES, 0, 12},
        {"last triangle", Geometry::TriangleList, false, 3, 4, GL_TRIANGLES, 3, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mWhat);
        auto g = Build(c.mType, 0x3, Buffer::Static, Twelve(), kTwelveIndices);
        ASSERT_TRUE(g);
        CProgram p;
        ASSERT_TRUE(LinkAndBind(p, kVS, g.get()));
        // The hint is switched on after the bind, so it is the draw itself that has to read it.
        SetForceLines(c.mForceLines);
        CDrawCapture capture;
        ASSERT_TRUE(Draw(p, c.mFirst, c.mLast));
        SetForceLines(false);
        // An empty range is no error and still issues one call, with a count of 0.
        ASSERT_EQ(1u, capture.mDraws.size());
        const auto& d = capture.mDraws[0];
        EXPECT_TRUE(d.mElements);
        EXPECT_EQ(c.mMode, d.mMode);
        EXPECT_EQ(c.mCount, d.mCount);
        EXPECT_EQ(c.mOffset, reinterpret_cast<std::uintptr_t>(d.mIndices)) << "byte offset into the index buffer";
        GLint elements = 0;
        // Asks GL for the real binding and compares it with the state manager's own record. A
        // non-zero buffer is also what makes GL read the captured pointer as an offset.
        qor::sal::gles::GL().GetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
        EXPECT_NE(0, elements);
        EXPECT_EQ(static_cast<GLuint>(elements), States()->mElementArrayBuffer);
    }
}

TEST_F(ProgramDrawTest, RefusesRangesAndTypesItCannotDraw)
{
    auto g = Build(Geometry::TriangleList, 0x3, Buffer::Static, Twelve(), kTwelveIndices);
    auto dynamic = Build(Geometry::TriangleList, 0x3, Buffer::Dynamic, Twelve(), kTwelveIndices);
    ASSERT_TRUE(g && dynamic);
    // Twelve indices make four triangles, so 4 is the highest `last` that can be drawn. The
    // dynamic geometry repeats the overrun for indices read from client memory.
    const struct {
        const char* mWhat;
        CGeometry* mGeometry;
        int mFirst, mLast;
        std::uint32_t mType;
    } cases[] = {
        {"past the indices", g.get(), 2, 5, Geometry::TriangleList},
        {"past client-memory indices", dynamic.get(), 3, 5, Geometry::TriangleList},
        {"negative first", g.get(), -1, 1, Geometry::TriangleList},
        {"reversed", g.get(), 2, 1, Geometry::TriangleList},
        {"unknown primitive type", g.get(), 0, 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mWhat);
        const Geometry::EPrimitiveType kept = c.mGeometry->mPrimitiveType;
        // The type is overwritten on the finished geometry. Linking and binding still succeed with
        // it, so the refusal has to come from the draw.
        c.mGeometry->mPrimitiveType = static_cast<Geometry::EPrimitiveType>(c.mType);
        CProgram p;
        ASSERT_TRUE(LinkAndBind(p, kVS, c.mGeometry));
        CDrawCapture capture;
        EXPECT_FALSE(Draw(p, c.mFirst, c.mLast));
        EXPECT_TRUE(capture.mDraws.empty());
        // The cases share their geometries, so each one puts the type back for the next.
        c.mGeometry->mPrimitiveType = kept;
    }
}

TEST_F(ProgramDrawTest, ClientMemoryIndicesStartAtTheRangesFirstPrimitive)
{
    auto indexed = Build(Geometry::TriangleList, 0x3, Buffer::Dynamic, Twelve(), kTwelveIndices);
    // An empty index list gives a geometry that has to be drawn from its vertices in order.
    auto unindexed = Build(Geometry::TriangleList, 0x3, Buffer::Dynamic, Twelve(), {});
    ASSERT_TRUE(indexed && unindexed);
    CProgram p;

    ASSERT_TRUE(LinkAndBind(p, kVS, indexed.get()));
    {
        CDrawCapture capture;
        ASSERT_TRUE(Draw(p, 2, 4));
        ASSERT_EQ(1u, capture.mDraws.size());
        EXPECT_TRUE(capture.mDraws[0].mElements);
        EXPECT_EQ(6, capture.mDraws[0].mCount);
        // Primitive 2 starts at index 2 * 3 = 6. With no element buffer bound, GL takes this
        // pointer as an address rather than an offset.
        EXPECT_EQ(static_cast<const void*>(indexed->GetBuffer()->GetIndexData() + 6), capture.mDraws[0].mIndices);
        EXPECT_EQ(0u, States()->mElementArrayBuffer) << "client memory needs no element buffer bound";
        // The draw locks the indices while GL reads them and must have released them by the time
        // it returns.
        EXPECT_EQ(Buffer::kUnlocked, indexed->GetBuffer()->GetIndexLock());
    }
    // Links the same program object again, now with the unindexed geometry in the table.
    ASSERT_TRUE(LinkAndBind(p, kVS, unindexed.get()));
    {
        CDrawCapture capture;
        ASSERT_TRUE(Draw(p, 2, 4));
        ASSERT_EQ(1u, capture.mDraws.size());
        EXPECT_FALSE(capture.mDraws[0].mElements);
        // Without indices the range becomes a first vertex and a count, so primitive 2 starts at
        // vertex 6.
        EXPECT_EQ(6, capture.mDraws[0].mFirst);
        EXPECT_EQ(6, capture.mDraws[0].mCount);
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), qor::sal::gles::GL().GetError());
}

TEST_F(ProgramDrawTest, RefusedIndexLockDrawsNothingAndSucceeds)
{
    auto g = Build(Geometry::TriangleList, 0x3, Buffer::Dynamic, Twelve(), kTwelveIndices);
    ASSERT_TRUE(g);
    CProgram p;
    ASSERT_TRUE(LinkAndBind(p, kVS, g.get()));
    // Someone else holds the indices: the view may show their lock's data.
    ASSERT_TRUE(g->GetBuffer()->LockIndices(Buffer::kWrite, 0, 0));
    CDrawCapture capture;
    // Unlike a bad range, indices that are locked elsewhere count as success: the draw is left out
    // and the caller sees no error.
    EXPECT_TRUE(Draw(p, 0, 2));
    EXPECT_TRUE(capture.mDraws.empty());
    EXPECT_EQ(Buffer::kWrite, g->GetBuffer()->GetIndexLock()) << "the other lock is left alone";
    g->GetBuffer()->UnlockIndices();
}

// ---- CPU skinning -----------------------------------------------------------

// Bones and weights with every vertex wholly on bone 0.
void WeighOnBoneZero(CGeometry& g)
{
    // An ASSERT in a helper returns from the helper only, so the calling test carries on after a
    // failure here.
    ASSERT_TRUE(g.Lock(Buffer::kWrite, CGeometry::kWholeRange));
    const auto* data = g.GetBuffer()->GetData();
    qor::dtl::TStrideIterator<GVec4<float>> weights(data->GetStream(Geometry::Weight));
    // Only the weights are written. Build leaves the other streams at zero, so every bone index
    // already names bone 0.
    for (std::uint32_t v = 0; v < weights.size(); ++v) weights[v] = GVec4<float>(1, 0, 0, 0);
    ASSERT_TRUE(g.Unlock(true));
}

TEST_F(ProgramDrawTest, OnlyProgramsWithoutAPaletteKeepASkinningCache)
{
    qor::CPropTable t = ParamTable();
    t.Add(Name("Tint"), GVec4<float>());
    CProgram cpu, palette;
    ASSERT_TRUE(Link(cpu, kVS, kFS, kTint, t));
    ASSERT_TRUE(Link(palette, kPaletteVS, kFS, kTint, t));
    qor::dtl::typed_buffer cache;
    // A program with a skin palette leaves the buffer as it was, while one without appends a
    // single cache. Positions in the buffer therefore depend on which programs came before.
    palette.AddCache(cache);
    EXPECT_EQ(0u, cache.size());
    cpu.AddCache(cache);
    ASSERT_EQ(1u, cache.size());
    EXPECT_NE(nullptr, cache.get<CSkinningCache>(0));
}

TEST_F(ProgramDrawTest, CpuSkinnedDrawUsesTheCacheAtItsPositionAndUnbindsIt)
{
    // The wider format gives the geometry the streams for skinning that WeighOnBoneZero fills.
    auto quad = Build(Geometry::TriangleList, 0x303, Buffer::Static, kLeftQuad, kQuadIndices);
    ASSERT_TRUE(quad);
    WeighOnBoneZero(*quad);
    CProgram p;
    qor::dtl::typed_buffer cache;
    ASSERT_GE(cache.push_back(0u), 0); // the cache need not be the buffer's first element
    // Taken before AddCache, the iterator names position 1, the place where the cache is about to
    // be appended.
    const qor::dtl::typed_buffer::const_iterator at(cache.size(), &cache);
    ASSERT_TRUE(Link(p, kVS, kFS, kTint, mTable));
    // Has to follow Link, because whether a cache is added depends on the linked program having a
    // palette or not.
    p.AddCache(cache);
    SetGeometry(mTable, quad.get());
    ASSERT_TRUE(Bind(p, mTable, at));
    const CSkinningCache* skinning = at.get_as<CSkinningCache>();
    ASSERT_NE(nullptr, skinning);

    // No skin matrices: the cache is not touched.
    ASSERT_TRUE(Draw(p, 0, 2, nullptr, {}, {}, at));
    // The cache holds no data until a draw brings skin matrices.
    EXPECT_EQ(nullptr, skinning->GetData());

    const GMat3x4<float> right = Translation(1, 0, 0);
    Clear(0, 0, 1, 1);
    ASSERT_TRUE(Draw(p, 0, 2, nullptr, Skin(&right, 1), {}, at));
    ASSERT_NE(nullptr, skinning->GetData()) << "the draw did not find the cache at its position";
    const qor::gal::CGeometryBuffer* skinned = skinning->GetData()->mSkinBuffer.get();
    for (const auto& bound : States()->mBoundBuffers)
        EXPECT_NE(skinned, bound.second) << "the skinned streams stay bound after the draw";
    // The cache lookup and binding checks hold either way, but the pixels below only move if a
    // skinned buffer was produced.
    if (!skinned) GTEST_SKIP() << "this build skins nothing on the CPU";
    // Skinned before the streams were bound: the quad shows where bone 0 put it.
    EXPECT_EQ(kBlue, Pixel(kSize / 4, kSize / 2));
    EXPECT_EQ(kGreen, Pixel(3 * kSize / 4, kSize / 2));

    // The next draw of the same state reads the geometry's own streams.
    Clear(0, 0, 1, 1);
    // Drawn without binding again, so anything the skinned draw left behind in the state would
    // show as a quad still on the right.
    ASSERT_TRUE(Draw(p, 0, 2, nullptr, {}, {}, at));
    EXPECT_EQ(kGreen, Pixel(kSize / 4, kSize / 2));
    EXPECT_EQ(kBlue, Pixel(3 * kSize / 4, kSize / 2));
}

TEST_F(ProgramDrawTest, RenderPrimitiveHandsTheSkinnedProgramItsOwnCache)
{
    auto quad = Build(Geometry::TriangleList, 0x303, Buffer::Static, kLeftQuad, kQuadIndices);
    ASSERT_TRUE(quad);
    WeighOnBoneZero(*quad);
    auto shader = MakeShader("Skinned");
    ASSERT_TRUE(shader);
    CPPProgramDesc desc;
    desc.SetVariation(0)->mVS.append(kVS);
    desc.SetVariation(0)->mFS.append("precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    const CVariation variation(shader.get(), desc, TPixelMode());
    // A variation that reads at least one stream shows that its programs linked.
    ASSERT_GT(variation.GetStreams(), 0u);

    qor::dtl::typed_buffer cache;
    variation.AddCache(cache);
    // Works on a copy so that the shader's own constants keep no reference to this test's
    // geometry.
    qor::CPropTable params = shader->GetConstants().Clone();
    SetGeometry(params, quad.get());
    const GMat3x4<float> bone = Translation(1, 0, 0);
    // The primitive gets the start of the cache buffer, not the position of any one program's
    // cache, and has to find the right one itself. The bone and the camera matrices are passed by
    // address and must outlive the draw.
    const qor::gal::CRenderPrimitive primitive(*params.GetPTable(), cache.begin(), variation, nullptr, &mWorld2Cam,
                                               &mCam2View, Skin(&bone, 1), 0, nullptr);
    ASSERT_TRUE(primitive.Bind(States()));
    ASSERT_TRUE(primitive.Draw(0, 2, Target()));

    std::uint32_t used = 0;
    // The typed get yields null for an element of another type, so the loop can walk the whole
    // buffer and count only skinning caches that hold data.
    for (std::uint32_t i = 0; i < cache.size(); ++i)
        if (const CSkinningCache* c = cache.get<CSkinningCache>(i); c && c->GetData()) ++used;
    EXPECT_EQ(1u, used) << "exactly the skinned program's cache skins";
}

} // namespace program_draw_test
} // namespace
