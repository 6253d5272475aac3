// Whole frames on a headless context, through the engine's own paths only: a
// shader loaded from its document, shader instances carrying the geometry,
// render primitives committed to the render target inside a pass block (at
// once or queued in the batcher), the state manager binding the streams, the
// linked programs drawing, and the frame read back from a pooled colour
// target. Meshes come from geometry documents (text, or binarized as the
// data tools build them), from the mesh handles' writer path, and skinned on
// the GPU or on the CPU; a context loss rebuilds it all.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "GLRecorder.h"
#include "gal/FPProgramDesc.h"
#include "gal/Geometry.h"
#include "gal/GeometryBatcher.h"
#include "gal/GeometryRes.h"
#include "gal/ObjectPlacement.h"
#include "gal/Variation.h"
#include "gal/api/galMesh.h"
#include "gal/RenderPrimitive.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/geotransforms/SkinningCache.h"
#include "geometry_res_fixture.h"
#include "res/EditRes.h"
#include "res/util_io.h"
#include "shader_fixture.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace {

using namespace shadertest;
using geotest::CDoc;
using geotest::TBytes;
using qor::GMat3x4;
using qor::GVec3;
using qor::GVec4;
using qor::gal::CGeometry;
using qor::gal::CRenderPrimitive;
using qor::gal::CRenderTargetBase;
using qor::gal::TBatchID;
namespace Buffer = qor::gal::Buffer;
namespace Geometry = qor::gal::Geometry;

constexpr int kSize = 32;
using TImage = std::vector<std::uint8_t>; // RGBA rows, bottom row first

// ---- The shader document ------------------------------------------------------

const char kFS[] = "precision mediump float; varying vec4 vp_vColor; void main() { gl_FragColor = vp_vColor; }";
const char kVS[] =
    "attribute vec3 g_vPosData; attribute vec4 g_vColor0Data; uniform mat4 g_mWorld2View; uniform mat4 g_mObj2World; "
    "varying vec4 vp_vColor; void main() { vp_vColor = g_vColor0Data; "
    "gl_Position = g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0); }";
// Skins on the GPU: up to four weighted palette matrices per vertex.
const char kPaletteVS[] =
    "attribute vec3 g_vPosData; attribute vec4 g_vColor0Data; attribute vec4 g_vBones; attribute vec4 g_vWeights; "
    "uniform mat4 g_mSkinPal[32]; uniform mat4 g_mWorld2View; uniform mat4 g_mObj2World; varying vec4 vp_vColor; "
    "void main() { vp_vColor = g_vColor0Data; ivec4 b = ivec4(g_vBones); "
    "mat4 m = g_mSkinPal[b.x] * g_vWeights.x + g_mSkinPal[b.y] * g_vWeights.y + g_mSkinPal[b.z] * g_vWeights.z + "
    "g_mSkinPal[b.w] * g_vWeights.w; "
    "gl_Position = g_mWorld2View * g_mObj2World * m * vec4(g_vPosData, 1.0); }";

std::string ProgramEntry(const char* plainVS, const char* skinnedVS)
{
    auto variation = [](const char* name, const char* vs) {
        return std::string(".") + name + " { .FS \"" + kFS + "\" .VS \"" + vs + "\" } ";
    };
    return "{ .Programable { .Variations { " + variation("alphatest_none_fog_none", plainVS) +
           variation("alphatest_none_skinning_fog_none", skinnedVS) + "} .Constants [ ] } }";
}

// Variation 0 ("Gpu") skins with the palette, variation 1 ("Cpu") has no
// palette in either program, so its skinned draws go through the skinning
// cache. The constant Mode picks one in the pass. The two plain programs
// differ in text only: a variation's id (hence the batch id of its draws)
// comes from its plain program, and the two must not batch together.
std::string ShaderText()
{
    const std::string cpuVS = std::string(kVS) + " /* no palette */";
    return "{ .Constants { .Mode [ Unsigned 1 0 ] } .Programs { .Gpu " + ProgramEntry(kVS, kPaletteVS) + " .Cpu " +
           ProgramEntry(cpuVS.c_str(), cpuVS.c_str()) +
           " } .PixelModes { .Solid { } } .Variations [ [ Gpu Solid ] [ Cpu Solid ] ] "
           ".Passes { .DiffuseOpaque (Switch (Get Mode) 0 (Return +0) 1 (Return +1) (Return -1)) } }";
}

bool LoadShaderDoc(qor::gal::CResource* resource, const qor::dtl::any& arg)
{
    qor::res::CUnmanagedRes* const* doc = arg.get<qor::res::CUnmanagedRes*>();
    return doc && static_cast<CShader*>(resource)->Init(qor::res::CResLock(*doc));
}

// ---- Geometry documents -----------------------------------------------------------

// An axis-aligned quad in clip space (z = 0) in one colour, as one subset.
struct TQuad {
    float mX0, mY0, mX1, mY1;
    std::array<std::uint8_t, 4> mColor;
};

// Quads of format Position + Color0, each its own subset "Q<n>"; with
// `whole`, one more subset "All" draws them all.
std::string QuadsText(const std::vector<TQuad>& quads, bool whole = false)
{
    geotest::TGeoDoc d;
    d.mFormat = "0x022";
    TBytes indices, vertices;
    std::string subsets;
    for (std::uint32_t q = 0; q < quads.size(); ++q) {
        const TQuad& k = quads[q];
        const float xs[2] = {k.mX0, k.mX1}, ys[2] = {k.mY0, k.mY1};
        for (int v = 0; v < 4; ++v)
            vertices.F({xs[v & 1], ys[v >> 1], 0}).U8({k.mColor[0], k.mColor[1], k.mColor[2], k.mColor[3]});
        const auto b = static_cast<std::uint16_t>(4 * q);
        indices.U16({b, std::uint16_t(b + 1), std::uint16_t(b + 2), std::uint16_t(b + 2), std::uint16_t(b + 1),
                     std::uint16_t(b + 3)});
        subsets += geotest::SubSet("Q" + std::to_string(q), 6 * q, 6 * q + 6, 4 * q, 4 * q + 4);
    }
    if (whole) {
        const auto n = static_cast<std::uint32_t>(quads.size());
        subsets += geotest::SubSet("All", 0, 6 * n, 0, 4 * n);
    }
    d.mSubSets = "[ " + subsets + " ]";
    d.mIndices = indices.Bin(2);
    d.mVertices = vertices.Bin(16);
    return d.Text();
}

// A skinned quad over the left half (format Position, Color0, Bone, Weight):
// its left edge wholly on bone 0, its right edge half on bone 0, half on
// bone 1; two bones in the skeleton.
std::string SkinnedQuadText()
{
    geotest::TGeoDoc d;
    d.mFormat = "0x322";
    d.mSubSets = "[ " + geotest::SubSet("Body", 0, 6, 0, 4) + " ]";
    d.mIndices = geotest::U16s({0, 1, 2, 2, 1, 3});
    TBytes v;
    for (int i = 0; i < 4; ++i) {
        const bool right = (i & 1) != 0;
        v.F({right ? 0.0f : -1.0f, (i >> 1) ? 1.0f : -1.0f, 0}).U8({255, 255, 0, 255});
        v.U8({0, 1, 0, 0}).F({right ? 0.5f : 1.0f, right ? 0.5f : 0.0f, 0, 0});
    }
    d.mVertices = v.Bin(36);
    d.mSkl = "{ .Names [ Root Tip ] .Transforms " +
             TBytes().F({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}).F({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}).Bin(48) +
             " .Positions " + TBytes().F({0, 0, 0, 0, 0, 0}).Bin(12) + " .Rotations " +
             TBytes().F({0, 0, 0, 1, 0, 0, 0, 1}).Bin(16) + " }";
    return d.Text();
}

// The document as the data tools make it: parsed into an editable tree,
// binarized, written as a binary document and read back.
bool Binarized(const std::string& text, CDoc& out)
{
    qor::res::EditRes tree;
    qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    if (!qor::res::CTextParser::Load(&in, tree)) return false;
    CDoc built;
    if (!tree.Binarize(built)) return false;
    qor::vyn::CDynamicMemOutputStream bytes;
    if (!qor::res::SaveRes(&bytes, built, qor::res::eCompressionZlib, false)) return false;
    qor::vyn::CMemInputStream back(bytes.mData, bytes.mSize);
    return qor::res::LoadRes(&back, out);
}

GMat3x4<float> Identity() { return GMat3x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}; }

// ---- Images -------------------------------------------------------------------------

std::array<std::uint8_t, 4> At(const TImage& image, int x, int y)
{
    const std::size_t i = 4 * (static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x));
    return {image[i], image[i + 1], image[i + 2], image[i + 3]};
}

// Pixels whose channels differ by more than `tolerance`.
int Differing(const TImage& a, const TImage& b, int tolerance = 0)
{
    int n = 0;
    for (std::size_t p = 0; p + 3 < a.size() && p + 3 < b.size(); p += 4) {
        bool differs = false;
        for (int c = 0; c < 4; ++c) differs |= std::abs(int(a[p + c]) - int(b[p + c])) > tolerance;
        n += differs ? 1 : 0;
    }
    return n;
}

const std::array<std::uint8_t, 4> kClear = {0, 0, 255, 255};

struct TPlacedScene;

class DrawingE2E : public CShaderFixture {
protected:
    // One draw of a frame: an instance of the shader (its geometry and mode),
    // a subset and its object matrix and skin matrices.
    struct TDraw {
        TDraw(CRefPtrConst<CShaderInstance> instance, std::uint32_t subset = 0)
            : mInstance(std::move(instance)), mSubset(subset)
        {}
        CRefPtrConst<CShaderInstance> mInstance;
        std::uint32_t mSubset;
        // Draws of one object share its matrix (the batcher groups draws by
        // the matrices they point at).
        const GMat3x4<float>* mObject = &kIdentity;
        qor::dtl::TBaseStrideIterator mSkin;
        // The order key a batched draw is queued with (0: any order).
        std::uint32_t mOrder = 0;
    };
    static inline const GMat3x4<float> kIdentity = Identity();

    void SetUp() override
    {
        CShaderFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(ParseText(ShaderText(), mShaderDoc));
        mShader = CRefPtr<CShader>(mManager->CreateShader(
            Name("E2E"), qor::dtl::static_delegate<bool(qor::gal::CResource*, const qor::dtl::any&), &LoadShaderDoc>(),
            qor::dtl::any(&mShaderDoc), true));
        ASSERT_TRUE(mShader);
        ASSERT_TRUE(mShader->IsLoaded());
        ASSERT_EQ(2u, mShader->GetVariationCount());
        mPass = mManager->FindPass(Name("DiffuseOpaque"));
        ASSERT_TRUE(mPass.IsValid());
    }
    void TearDown() override
    {
        mShader = CRefPtr<CShader>();
        CShaderFixture::TearDown();
    }

    // The shared instance drawing `geometry` in mode `mode`.
    CRefPtrConst<CShaderInstance> Instance(CGeometry* geometry, std::uint32_t mode = 0)
    {
        return InstanceOf(*mShader, geometry, &mode);
    }
    // The same of any shader; `mode` null for one without the constant.
    static CRefPtrConst<CShaderInstance> InstanceOf(CShader& shader, CGeometry* geometry, const std::uint32_t* mode)
    {
        qor::CPropTable table = shader.GetConstants().Clone();
        *table.GetValueAs<TGeometryRef>(0) = TGeometryRef(geometry);
        if (mode) {
            const std::uint32_t slot = table.Find(Name("Mode"), qor::PropTypeOf<std::uint32_t>());
            EXPECT_NE(qor::CPropTableConst::INVALID_PROPERTY, slot);
            if (auto* v = table.GetValueAs<std::uint32_t>(slot)) *v = *mode;
        }
        CRefPtrConst<CShaderInstance> instance = shader.GetInstance(table);
        EXPECT_TRUE(instance);
        return instance;
    }

    // A geometry of the render manager loaded from a document node, with the
    // resource loader that loads it again after a context loss.
    CRefPtr<CGeometry> FromDoc(const char* name, const qor::res::CResLock& node)
    {
        CRefPtr<CGeometry> g(qor::gal::CreateGeometryFromRes(*mManager, Name(name), node, ~0u));
        EXPECT_TRUE(g && g->IsLoaded()) << name;
        return g;
    }

    // Draws the frame into a pooled colour target inside one pass block:
    // each draw committed at once (its subset's primitives) or queued under
    // the batch id of its instance's pass; returns the pixels.
    TImage Frame(const std::vector<TDraw>& draws, bool batched)
    {
        TImage pixels;
        CRenderTargetBase* target = mApi->GetRenderTarget();
        EXPECT_NE(nullptr, target);
        if (!target) return pixels;
        qor::gal::CTextureBase* color =
            mManager->GetTarget(kSize, kSize, Name("R8G8B8A8"), qor::gal::EFilterType(0), qor::gal::EFilterType(0),
                                qor::gal::EWrapType(0), qor::gal::EWrapType(0));
        EXPECT_NE(nullptr, color);
        if (!color) return pixels;
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(color);
        EXPECT_TRUE(target->Validate());
        target->SetWorld2Cam(Identity());
        target->SetCam2View(qor::GMat4x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
        target->Clear(qor::gal::TColor(0, 0, 1, 1), 1.0f, 0, 3);

        EXPECT_TRUE(target->BeginBlock(mPass));
        const auto pass = static_cast<std::uint32_t>(mPass.mIndex);
        for (const TDraw& d : draws) {
            const CShaderInstance& instance = *d.mInstance;
            const std::int32_t v = instance.GetPassVariation(pass);
            qor::dtl::typed_buffer::const_iterator cache;
            EXPECT_GE(v, 0);
            EXPECT_TRUE(instance.GetPassCache(pass, cache));
            if (v < 0) continue;
            const CRenderPrimitive primitive(
                instance.GetParams(), cache, instance.GetShader()->GetVariationAt(std::uint32_t(v)), d.mObject,
                &target->GetWorld2Cam(), &target->GetCam2View(), d.mSkin, d.mSubset, nullptr);
            if (batched) {
                const auto& ids = instance.GetPassIDs(pass);
                TBatchID id;
                id.mWord[0] = ids.first;
                id.mWord[1] = ids.second;
                target->Commit(primitive, id, d.mOrder);
            } else {
                const CGeometry* g = primitive.mGeometry;
                EXPECT_TRUE(g && g->GetRange());
                if (!g || !g->GetRange()) continue;
                const qor::gal::CSubSet& s = g->GetSubSet(d.mSubset);
                const std::uint32_t first = g->GetRange()->mFirstIndex;
                target->Commit(primitive,
                               qor::GVec2<unsigned int>((first + s.mFirstIndex) / 3, (first + s.mEndIndex) / 3));
            }
        }
        target->EndBlock();

        pixels = ReadTexture(color, kSize, kSize);
        target->SetColorTarget(nullptr);
        EXPECT_TRUE(target->PopViewport());
        mManager->ReleaseTarget(color);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), qor::sal::gles::GL().GetError());
        return pixels;
    }

    // Every pixel with x0 <= x < x1 and y0 <= y < y1 has `inside`, every
    // other one the clear colour.
    static void ExpectBox(const TImage& image, int x0, int y0, int x1, int y1, std::array<std::uint8_t, 4> inside)
    {
        ASSERT_EQ(std::size_t(4 * kSize * kSize), image.size());
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                if (At(image, x, y) != (in ? inside : kClear)) ++wrong;
            }
        EXPECT_EQ(0, wrong) << "pixels off the expected box";
    }

    // Loads the documents and geometries of the placed-draw frames.
    void LoadScene(TPlacedScene& scene);
    // Three seeds of 60 draws of the five instances (two of the first
    // geometry, two of the second, the large mesh last), scaled, turned and
    // moved, queued out of key order: frames drawn one by one in key order,
    // in the batcher unplaced and in the batcher placed are equal pixel for
    // pixel, and the placed frame takes no more draws than runs of one
    // instance.
    void ExpectPlacedFramesMatch(const CRefPtrConst<CShaderInstance> (&instances)[5], std::uint32_t gridQuads);

    qor::res::CUnmanagedRes mShaderDoc;
    CRefPtr<CShader> mShader;
    qor::galPass mPass;
};

const std::array<std::uint8_t, 4> kRed = {255, 0, 0, 255};
const std::array<std::uint8_t, 4> kGreen = {0, 255, 0, 255};
const std::array<std::uint8_t, 4> kWhite = {255, 255, 255, 255};

TEST_F(DrawingE2E, ABinarizedGeometryDocumentDrawsFromItsSharedBuffer)
{
    // Below the root, as the data tools lay meshes out.
    CDoc doc;
    ASSERT_TRUE(Binarized("{ .Meshes { .Left " + QuadsText({{-1, -1, 0, 1, kRed}}) + " } }", doc));
    CRefPtr<CGeometry> g = FromDoc("Left", qor::res::CResLock(&doc)(Name("Meshes"))(Name("Left")));
    ASSERT_TRUE(g);
    ASSERT_NE(nullptr, g->GetBuffer());
    EXPECT_EQ(0x022u, g->mVertexFormat);
    bool shared = false;
    for (const auto& entry : mManager->mSharedBuffers) shared |= entry.third.get() == g->GetBuffer();
    EXPECT_TRUE(shared) << "the geometry's range lies in one of the render manager's shared buffers";

    TDraw d{Instance(g.get())};
    ExpectBox(Frame({d}, false), 0, 0, kSize / 2, kSize, kRed);

    // Its object matrix moves it: the right half, a quarter down.
    GMat3x4<float> moved = Identity();
    moved(0, 3) = 1.0f;
    moved(1, 3) = -0.5f;
    d.mObject = &moved;
    ExpectBox(Frame({d}, false), kSize / 2, 0, kSize, 3 * kSize / 4, kRed);
}

TEST_F(DrawingE2E, BatchedDrawsOfOneSharedBufferMatchImmediateOnesWithFewerDrawCalls)
{
    // Two documents of one format: their geometries share a buffer. The
    // first holds two subsets.
    CDoc a, b;
    ASSERT_TRUE(geotest::LoadText(QuadsText({{-1, -1, 0, 0, kRed}, {-1, 0, 0, 1, kGreen}}), a));
    ASSERT_TRUE(geotest::LoadText(QuadsText({{0, -0.5f, 1, 0.5f, kWhite}}), b));
    CRefPtr<CGeometry> ga = FromDoc("A", qor::res::CResLock(&a));
    CRefPtr<CGeometry> gb = FromDoc("B", qor::res::CResLock(&b));
    ASSERT_TRUE(ga && gb);
    ASSERT_EQ(ga->GetBuffer(), gb->GetBuffer()) << "one shared buffer";

    const std::vector<TDraw> draws = {{Instance(ga.get()), 0}, {Instance(ga.get()), 1}, {Instance(gb.get()), 0}};
    TImage images[2];
    std::size_t calls[2] = {0, 0};
    for (const bool batched : {false, true}) {
        qortest::CGLRecorder recorder(true);
        images[batched] = Frame(draws, batched);
        calls[batched] = recorder.Count("DrawElements") + recorder.Count("DrawArrays");
    }
    ASSERT_EQ(std::size_t(4 * kSize * kSize), images[0].size());
    EXPECT_EQ(kRed, At(images[0], 4, 4));
    EXPECT_EQ(kGreen, At(images[0], 4, kSize - 4));
    EXPECT_EQ(kWhite, At(images[0], kSize - 4, kSize / 2));
    EXPECT_EQ(kClear, At(images[0], kSize - 4, 2));
    EXPECT_EQ(0, Differing(images[0], images[1])) << "the batched frame differs";
    EXPECT_EQ(3u, calls[0]);
    EXPECT_EQ(1u, calls[1]) << "one buffer, one transform, one batch id: one draw";
}

// Overlapping quads of three colours from two documents of one buffer, and
// a mesh too large to copy (more vertices than a placed draw takes from one
// object) drawn whole, in two modes whose draws never share a bind: where
// they overlap only the order decides the colour.
struct TPlacedScene {
    CDoc mA, mB, mC;
    CRefPtr<CGeometry> mGA, mGB, mGC;
    std::uint32_t mGridQuads = 0;
};

std::vector<TQuad> GridQuads()
{
    std::vector<TQuad> grid;
    for (int q = 0; q < 70; ++q) {
        const float x = -0.9f + 0.25f * static_cast<float>(q % 7), y = -0.9f + 0.18f * static_cast<float>(q / 7);
        grid.push_back({x, y, x + 0.2f, y + 0.15f, kGreen});
    }
    return grid;
}

void DrawingE2E::LoadScene(TPlacedScene& scene)
{
    ASSERT_TRUE(
        geotest::LoadText(QuadsText({{-0.5f, -0.5f, 0.5f, 0.5f, kRed}, {-0.3f, -0.6f, 0.4f, 0.2f, kGreen}}), scene.mA));
    ASSERT_TRUE(geotest::LoadText(QuadsText({{-0.4f, -0.2f, 0.6f, 0.3f, kWhite}}), scene.mB));
    const std::vector<TQuad> grid = GridQuads();
    scene.mGridQuads = static_cast<std::uint32_t>(grid.size());
    ASSERT_TRUE(geotest::LoadText(QuadsText(grid, true), scene.mC));
    scene.mGA = FromDoc("A", qor::res::CResLock(&scene.mA));
    scene.mGB = FromDoc("B", qor::res::CResLock(&scene.mB));
    scene.mGC = FromDoc("C", qor::res::CResLock(&scene.mC));
    ASSERT_TRUE(scene.mGA && scene.mGB && scene.mGC);
    ASSERT_GT(4u * scene.mGridQuads, qor::gal::CGeometryBatcher::kMaxPlacedVertices);
}

// Three seeds of 60 draws of the five instances (two of the first
// geometry, two of the second, the large mesh last), scaled, turned and
// moved, queued out of key order: frames drawn one by one in key order,
// in the batcher unplaced and in the batcher placed are equal pixel for
// pixel, and the placed frame takes no more draws than runs of one
// instance.
void DrawingE2E::ExpectPlacedFramesMatch(const CRefPtrConst<CShaderInstance> (&instances)[5], std::uint32_t gridQuads)
{
    qor::gal::CGeometryBatcher* batcher = mApi->GetRenderTarget()->GetBatcher();
    ASSERT_NE(nullptr, batcher);
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        constexpr int kDraws = 60;
        std::vector<GMat3x4<float>> objects(kDraws);
        std::vector<TDraw> draws;
        int runs = 0; // of one instance in the sorted order
        for (int i = 0, last = -1, which = 0; i < kDraws; ++i) {
            const float angle = 3.0f * unit(random), scale = 0.6f + 0.4f * unit(random);
            const float c = scale * std::cos(angle), s = scale * std::sin(angle);
            objects[i] = GMat3x4<float>{{c, -s, 0, 0.6f * unit(random), s, c, 0, 0.6f * unit(random), 0, 0, 1, 0}};
            // Runs of a few draws of one instance, as sorted neighbours of
            // one material come.
            if (i % 4 == 0) which = static_cast<int>(random() % 4);
            // Now and then the large mesh, in the middle of a run.
            const int drawn = i % 11 == 5 ? 4 : which;
            runs += drawn != last ? 1 : 0;
            last = drawn;
            const std::uint32_t subset = drawn == 4  ? gridQuads
                                         : drawn < 2 ? static_cast<std::uint32_t>(random() % 2)
                                                     : 0u;
            TDraw d{instances[drawn], subset};
            d.mObject = &objects[i];
            d.mOrder = static_cast<std::uint32_t>(i + 1);
            draws.push_back(d);
        }
        ASSERT_LT(runs, kDraws / 2);
        // Queued in another order than the keys give.
        std::shuffle(draws.begin(), draws.end(), random);
        // One by one, in ascending order keys, as the batcher orders them.
        std::vector<TDraw> sorted = draws;
        std::sort(sorted.begin(), sorted.end(), [](const TDraw& x, const TDraw& y) { return x.mOrder < y.mOrder; });
        const TImage plain = Frame(sorted, false);

        TImage images[2];
        std::size_t calls[2] = {0, 0};
        for (const bool placing : {false, true}) {
            batcher->SetPlacing(placing);
            qortest::CGLRecorder recorder(true);
            images[placing] = Frame(draws, true);
            calls[placing] = recorder.Count("DrawElements") + recorder.Count("DrawArrays");
        }
        batcher->SetPlacing(true);
        ASSERT_EQ(std::size_t(4 * kSize * kSize), plain.size());
        EXPECT_EQ(0, Differing(plain, images[0])) << "seed " << seed << ": draws one by one in the batcher";
        EXPECT_EQ(0, Differing(plain, images[1])) << "seed " << seed << ": placed draws";
        EXPECT_EQ(std::size_t(kDraws), calls[0]) << "seed " << seed;
        EXPECT_LE(calls[1], std::size_t(runs)) << "seed " << seed << ": neighbours of one bind drawn as one";
    }
}

TEST_F(DrawingE2E, OrderedDrawsOfManyObjectsPlacedAsOneMatchThemDrawnOneByOneInOrder)
{
    TPlacedScene scene;
    LoadScene(scene);
    if (HasFatalFailure()) return;
    const CRefPtrConst<CShaderInstance> instances[5] = {Instance(scene.mGA.get(), 0), Instance(scene.mGA.get(), 1),
                                                        Instance(scene.mGB.get(), 0), Instance(scene.mGB.get(), 1),
                                                        Instance(scene.mGC.get(), 0)};
    ExpectPlacedFramesMatch(instances, scene.mGridQuads);
}

// The same frames drawn by programs generated from fixed-function
// descriptions: the vertex colour replacing, in two programs (the second
// scaling its colour by one) so that runs do not share a bind.
TEST_F(DrawingE2E, FixedFunctionOrderedDrawsPlacedAsOneMatchThemDrawnOneByOneInOrder)
{
    TPlacedScene scene;
    LoadScene(scene);
    if (HasFatalFailure()) return;
    using CSampler = qor::gal::CFPProgramDesc::CSampler;
    using TCombiner = qor::gal::TCombiner;
    CRefPtr<CShader> shaders[2] = {MakeShader("FixedA"), MakeShader("FixedB")};
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(shaders[k]);
        CSampler sampler;
        TCombiner combiner;
        combiner.SetRGB(TCombiner::TPartialCombiner(TCombiner::Replace, TCombiner::PrimaryColor));
        combiner.SetAlpha(TCombiner::TPartialCombiner(TCombiner::Replace, TCombiner::PrimaryColor));
        sampler.SetCombiner(combiner);
        if (k == 1) {
            sampler.mRGBScale.mName = Name("FixedScale");
            sampler.mRGBScale.mLocal = true;
            sampler.mRGBScale.mValue = 1.0f;
        }
        qor::gal::CFPProgramDesc desc;
        ASSERT_TRUE(desc.GetSamplers().push_back(sampler));
        ASSERT_TRUE(shaders[k]->AddConstants(desc));
        const qor::gal::CVariation variation(shaders[k].get(), desc, qor::gal::TPixelMode());
        ASSERT_TRUE(variation.GetMainProgram());
        ASSERT_TRUE(qor::gal::ObjectMatrixOnlyPlacesPositions(variation.GetMainProgram()))
            << "a generated program without skinning, sphere mapping or position coordinates places only";
        ASSERT_GE(shaders[k]->AddVariation(variation), 0);
        ASSERT_TRUE(shaders[k]->AddPass(Name("DiffuseOpaque"), "(Return +0)"));
    }
    const CRefPtrConst<CShaderInstance> instances[5] = {
        InstanceOf(*shaders[0], scene.mGA.get(), nullptr), InstanceOf(*shaders[1], scene.mGA.get(), nullptr),
        InstanceOf(*shaders[0], scene.mGB.get(), nullptr), InstanceOf(*shaders[1], scene.mGB.get(), nullptr),
        InstanceOf(*shaders[0], scene.mGC.get(), nullptr)};
    ExpectPlacedFramesMatch(instances, scene.mGridQuads);
}

TEST_F(DrawingE2E, SkinnedOnTheGpuAndOnTheCpuGiveTheSameImage)
{
    CDoc doc;
    ASSERT_TRUE(geotest::LoadText(SkinnedQuadText(), doc));
    CRefPtr<CGeometry> g = FromDoc("Skinned", qor::res::CResLock(&doc));
    ASSERT_TRUE(g);
    ASSERT_EQ(0x322u, g->mVertexFormat);
    // Bone 0 moves right by half the view; bone 1 also squeezes y to half.
    const GMat3x4<float> skin[2] = {{{1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0}},
                                    {{1, 0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 1, 0}}};
    const qor::dtl::TBaseStrideIterator bones = qor::dtl::TStrideConstIterator<GMat3x4<float>>(skin, 2);

    TDraw gpu{Instance(g.get(), 0)};
    TDraw cpu{Instance(g.get(), 1)};
    const TImage plain = Frame({gpu}, false);
    ExpectBox(plain, 0, 0, kSize / 2, kSize, {255, 255, 0, 255});
    gpu.mSkin = bones;
    cpu.mSkin = bones;
    // Each path shows in what reaches the device: a palette of 32 matrices,
    // or the instance's skinning cache holding the skinned positions.
    auto palettes = [](const qortest::CGLRecorder& recorder) {
        std::size_t n = 0;
        for (const std::string& call : recorder.Of("UniformMatrix4fv")) n += call.find(", 32, ") != std::string::npos;
        return n;
    };
    auto skinned = [](const CShaderInstance& instance) {
        const qor::dtl::typed_buffer& cache = instance.GetCache();
        for (std::uint32_t i = 0; i < cache.size(); ++i)
            if (const auto* c = cache.get<qor::gal::CSkinningCache>(i); c && c->GetData() && c->GetData()->mSkinBuffer)
                return true;
        return false;
    };
    TImage onGpu, onCpu;
    {
        qortest::CGLRecorder recorder(true);
        onGpu = Frame({gpu}, false);
        EXPECT_EQ(1u, palettes(recorder));
        EXPECT_FALSE(skinned(*gpu.mInstance));
    }
    {
        qortest::CGLRecorder recorder(true);
        onCpu = Frame({cpu}, false);
        EXPECT_EQ(0u, palettes(recorder));
        EXPECT_TRUE(skinned(*cpu.mInstance));
    }

    // The skinned quad: left edge at x = -0.5 over the full height, right
    // edge at x = 0.5 over y in [-0.75, 0.75].
    for (const TImage* image : {&onGpu, &onCpu}) {
        SCOPED_TRACE(image == &onGpu ? "GPU" : "CPU");
        EXPECT_EQ(kClear, At(*image, 4, kSize / 2)) << "left of the skinned quad";
        EXPECT_EQ((std::array<std::uint8_t, 4>{255, 255, 0, 255}), At(*image, kSize / 2, kSize / 2));
        EXPECT_EQ((std::array<std::uint8_t, 4>{255, 255, 0, 255}), At(*image, 3 * kSize / 4 - 2, kSize / 2));
        EXPECT_EQ(kClear, At(*image, 3 * kSize / 4 - 2, kSize - 1)) << "above the squeezed edge";
        EXPECT_EQ(kClear, At(*image, kSize - 4, kSize / 2));
    }
    // Only pixels that the slanted edges cut may round differently.
    EXPECT_LE(Differing(onGpu, onCpu, 2), kSize / 2);
    EXPECT_GT(Differing(plain, onGpu), kSize * kSize / 4) << "skinning moved nothing";
    // The skinning left the shared geometry as it was.
    EXPECT_EQ(0, Differing(plain, Frame({TDraw{Instance(g.get(), 1)}}, false)));
}

TEST_F(DrawingE2E, AMeshWrittenThroughItsHandleDraws)
{
    CRefPtr<CGeometry> g(
        mManager->CreateGeometry(Name("Written"), qor::gal::TResourceLoader(), qor::dtl::any(), false));
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->Init(Geometry::TriangleList, 0x022, Buffer::Static));
    ASSERT_EQ(0u, g->AddSubSet(Name("all"), {}));
    {
        qor::galMesh mesh(g.get());
        ASSERT_TRUE(mesh.Resize(4, 6));
        ASSERT_TRUE(mesh.Lock());
        qor::galMeshData data = mesh.LockedData();
        auto positions = data.Positions();
        auto colors = data.Colors();
        auto indices = data.Indices();
        ASSERT_EQ(4u, positions.size());
        ASSERT_EQ(4u, colors.size());
        ASSERT_EQ(6u, indices.size());
        // The top right quarter, in green.
        for (std::uint32_t v = 0; v < 4; ++v) {
            positions[v] = GVec3<float>((v & 1) ? 1.0f : 0.0f, (v >> 1) ? 1.0f : 0.0f, 0.0f);
            colors[v] = GVec4<unsigned char>(0, 255, 0, 255);
        }
        const std::uint16_t first = g->GetRange()->mFirstVertex;
        const std::uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        for (std::uint32_t i = 0; i < 6; ++i) indices[i] = static_cast<std::uint16_t>(first + quad[i]);
        ASSERT_TRUE(mesh.Unlock());
    }
    ExpectBox(Frame({TDraw{Instance(g.get())}}, false), kSize / 2, kSize / 2, kSize, kSize, kGreen);
}

TEST_F(DrawingE2E, AContextLossRebuildsTheSameFrame)
{
    // Nothing of one colour overlaps another, so the order the batcher
    // chooses (free with order key 0) does not show.
    CDoc a, b, skinned;
    ASSERT_TRUE(Binarized(QuadsText({{-1, -1, -0.5f, 0, kRed}, {-1, 0, -0.5f, 1, kGreen}}), a));
    ASSERT_TRUE(geotest::LoadText(QuadsText({{0.75f, -0.5f, 1, 0.5f, kWhite}}), b));
    ASSERT_TRUE(geotest::LoadText(SkinnedQuadText(), skinned));
    CRefPtr<CGeometry> ga = FromDoc("A", qor::res::CResLock(&a));
    CRefPtr<CGeometry> gb = FromDoc("B", qor::res::CResLock(&b));
    CRefPtr<CGeometry> gs = FromDoc("S", qor::res::CResLock(&skinned));
    ASSERT_TRUE(ga && gb && gs);
    const GMat3x4<float> skin[2] = {{{1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0}},
                                    {{1, 0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 1, 0}}};
    const qor::dtl::TBaseStrideIterator bones = qor::dtl::TStrideConstIterator<GMat3x4<float>>(skin, 2);

    TDraw gpu{Instance(gs.get(), 0)}, cpu{Instance(gs.get(), 1)};
    gpu.mSkin = cpu.mSkin = bones;
    GMat3x4<float> up = Identity(), down = Identity();
    up(1, 3) = 0.25f;
    down(1, 3) = -0.25f;
    gpu.mObject = &up;
    cpu.mObject = &down;
    const std::vector<TDraw> draws = {
        {Instance(ga.get()), 0}, {Instance(ga.get()), 1}, {Instance(gb.get()), 0}, gpu, cpu};
    const TImage immediate = Frame(draws, false);
    const TImage batched = Frame(draws, true);
    EXPECT_EQ(kRed, At(immediate, 2, 2));
    EXPECT_EQ(kWhite, At(immediate, kSize - 2, kSize / 2));
    EXPECT_EQ((std::array<std::uint8_t, 4>{255, 255, 0, 255}), At(immediate, kSize / 2, kSize / 2));
    EXPECT_EQ(0, Differing(immediate, batched));

    ASSERT_TRUE(mApi->EndContext());
    EXPECT_FALSE(mShader->IsLoaded());
    EXPECT_FALSE(ga->IsLoaded());
    ASSERT_TRUE(mApi->InitContext());
    ASSERT_TRUE(mShader->IsLoaded());
    ASSERT_TRUE(ga->IsLoaded() && gb->IsLoaded() && gs->IsLoaded());

    EXPECT_EQ(0, Differing(immediate, Frame(draws, false))) << "immediate frame after the reload";
    EXPECT_EQ(0, Differing(batched, Frame(draws, true))) << "batched frame after the reload";
}

} // namespace
