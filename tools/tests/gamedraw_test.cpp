// The data tools and the game's shaders together, through the engine's own
// draw path on a headless context: a qmesh box, textured with a qtex
// texture, drawn by the unlit and the lit shader documents of the package.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ShaderDocLoad.h"
#include "SolidPng.h"
#include "ToolRes.h"
#include "ToolRunner.h"
#include "gal/RenderPrimitive.h"
#include "gal/base/RenderTargetBase.h"
#include "res/util_io.h"
#include "shader_fixture.h"

using namespace shadertest;
using qor::gal::CGeometry;
using qor::gal::CRenderPrimitive;
using qor::gal::CRenderTargetBase;
using qor::tools::CToolRes;
using tooltest::CTemp;
using tooltest::LoadShaderDoc;
using tooltest::RunTool;
using tooltest::SolidPng;
using tooltest::TRun;

namespace {

constexpr int kTargetSize = 32;
const std::array<std::uint8_t, 4> kClear = {0, 0, 255, 255};

bool LoadTextureDoc(qor::gal::CResource* resource, const qor::dtl::any& arg)
{
    CToolRes* const* doc = arg.get<CToolRes*>();
    return doc && static_cast<qor::gal::CTexture*>(resource)->Init(qor::res::CResLock(*doc));
}

std::unique_ptr<CToolRes> LoadDoc(const std::string& bytes)
{
    auto doc = std::make_unique<CToolRes>();
    qor::vyn::CMemInputStream in(bytes.data(), static_cast<unsigned int>(bytes.size()));
    if (!qor::res::LoadRes(&in, *doc)) doc.reset();
    return doc;
}

class GameDraw : public CShaderFixture {
protected:
    void SetUp() override
    {
        CShaderFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(mTemp.Ok());
        // A red texture and a box of half the view, by the tools.
        mTemp.Put("red.png", SolidPng(255, 0, 0));
        TRun run = RunTool(QOR_QTEX, {mTemp / "red.png", mTemp / "red.tex"}, mTemp);
        ASSERT_EQ(run.mStatus, 0) << run.mErr;
        run = RunTool(QOR_QMESH, {"box", "--size", "1,1,1", mTemp / "box.geo"}, mTemp);
        ASSERT_EQ(run.mStatus, 0) << run.mErr;
        run = RunTool(QOR_QMESH, {"strip", mTemp / "strip.geo"}, mTemp);
        ASSERT_EQ(run.mStatus, 0) << run.mErr;
        mTextureDoc = LoadDoc(mTemp.Get("red.tex"));
        mMeshDoc = LoadDoc(mTemp.Get("box.geo"));
        mStripDoc = LoadDoc(mTemp.Get("strip.geo"));
        ASSERT_TRUE(mTextureDoc && mMeshDoc && mStripDoc);
        CToolRes* texture = mTextureDoc.get();
        mTexture = CRefPtr<qor::gal::CTexture>(mManager->CreateTexture(
            Name("Red"), qor::dtl::static_delegate<bool(qor::gal::CResource*, const qor::dtl::any&), &LoadTextureDoc>(),
            qor::dtl::any(texture), true));
        ASSERT_TRUE(mTexture && mTexture->IsLoaded());
        mBox = CRefPtr<CGeometry>(mManager->CreateGeometry(Name("Box"), {}, qor::dtl::any(), false));
        ASSERT_TRUE(mBox && mBox->Init(qor::res::CResLock(mMeshDoc.get()), ~0u));
        mStrip = CRefPtr<CGeometry>(mManager->CreateGeometry(Name("Strip"), {}, qor::dtl::any(), false));
        ASSERT_TRUE(mStrip && mStrip->Init(qor::res::CResLock(mStripDoc.get()), ~0u));
    }
    void TearDown() override
    {
        mShader = CRefPtr<CShader>();
        mBox = CRefPtr<CGeometry>();
        mStrip = CRefPtr<CGeometry>();
        mTexture = CRefPtr<qor::gal::CTexture>();
        CShaderFixture::TearDown();
    }

    using TImage = std::vector<std::uint8_t>; // RGBA rows, bottom row first

    static std::array<std::uint8_t, 4> At(const TImage& image, int x, int y)
    {
        const std::size_t i = 4 * (std::size_t(y) * kTargetSize + x);
        return {image[i], image[i + 1], image[i + 2], image[i + 3]};
    }
    // The pixel where clip-space (x, y) lands.
    static std::array<std::uint8_t, 4> AtClip(const TImage& image, float x, float y)
    {
        return At(image, int((x + 1) / 2 * kTargetSize), int((y + 1) / 2 * kTargetSize));
    }

    // Draws the box with the package's shader `file` in its opaque pass and
    // returns the centre pixel and a corner pixel.
    std::pair<std::array<std::uint8_t, 4>, std::array<std::uint8_t, 4>> DrawBox(const char* file)
    {
        static const qor::GMat3x4<float> kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
        const TImage image = Draw(file, *mBox, kIdentity, qor::dtl::TBaseStrideIterator());
        if (image.empty()) return {};
        return {At(image, kTargetSize / 2, kTargetSize / 2), At(image, 2, 2)};
    }

    // Draws the first subset of `geometry` with the package's shader `file`
    // in its opaque pass, with the object matrix and the skin matrices given.
    TImage Draw(const char* file, CGeometry& geometry, const qor::GMat3x4<float>& object,
                const qor::dtl::TBaseStrideIterator& skin)
    {
        const std::string bytes = CTemp::Read(std::string(QOR_DATA_DIR "/pak/shaders/") + file);
        std::unique_ptr<CToolRes> doc = LoadDoc(bytes);
        EXPECT_TRUE(doc);
        if (!doc) return {};
        CToolRes* docPtr = doc.get();
        mShader = CRefPtr<CShader>(mManager->CreateShader(
            Name(file), qor::dtl::static_delegate<bool(qor::gal::CResource*, const qor::dtl::any&), &LoadShaderDoc>(),
            qor::dtl::any(docPtr), true));
        EXPECT_TRUE(mShader && mShader->IsLoaded());
        if (!mShader || !mShader->IsLoaded()) return {};

        qor::CPropTable table = mShader->GetConstants().Clone();
        *table.GetValueAs<TGeometryRef>(0) = TGeometryRef(&geometry);
        // The skinned figures take their picture as "diffuse", where jerseys go.
        const char* mapName = std::string_view(file) == "skinned.shd" ? "diffuse" : "DiffuseMap";
        const std::uint32_t map = table.Find(Name(mapName), qor::PropTypeOf<TTextureRef>());
        EXPECT_NE(qor::CPropTableConst::INVALID_PROPERTY, map);
        if (auto* t = table.GetValueAs<TTextureRef>(map)) *t = TTextureRef(mTexture.get());
        CRefPtrConst<CShaderInstance> instance = mShader->GetInstance(table);
        EXPECT_TRUE(instance);
        const qor::galPass pass = mManager->FindPass(Name("DiffuseOpaque"));
        EXPECT_TRUE(pass.IsValid());
        if (!instance || !pass.IsValid()) return {};

        CRenderTargetBase* target = mApi->GetRenderTarget();
        qor::gal::CTextureBase* color =
            mManager->GetTarget(kTargetSize, kTargetSize, Name("R8G8B8A8"), qor::gal::EFilterType(0),
                                qor::gal::EFilterType(0), qor::gal::EWrapType(0), qor::gal::EWrapType(0));
        EXPECT_TRUE(target && color);
        if (!target || !color) return {};
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(color);
        EXPECT_TRUE(target->Validate());
        // Clip space is world space.
        static const qor::GMat3x4<float> kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
        target->SetWorld2Cam(kIdentity);
        target->SetCam2View(qor::GMat4x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
        target->Clear(qor::gal::TColor(0, 0, 1, 1), 1.0f, 0, 3);
        EXPECT_TRUE(target->BeginBlock(pass));
        const auto passIndex = static_cast<std::uint32_t>(pass.mIndex);
        const std::int32_t v = instance->GetPassVariation(passIndex);
        qor::dtl::typed_buffer::const_iterator cache;
        EXPECT_EQ(v, 0);
        EXPECT_TRUE(instance->GetPassCache(passIndex, cache));
        if (v >= 0) {
            const CRenderPrimitive primitive(instance->GetParams(), cache, mShader->GetVariationAt(std::uint32_t(v)),
                                             &object, &target->GetWorld2Cam(), &target->GetCam2View(), skin, 0,
                                             nullptr);
            const qor::gal::CSubSet& s = geometry.GetSubSet(0);
            const std::uint32_t first = geometry.GetRange()->mFirstIndex;
            target->Commit(primitive, qor::GVec2<unsigned int>((first + s.mFirstIndex) / 3, (first + s.mEndIndex) / 3));
        }
        target->EndBlock();
        const std::vector<std::uint8_t> pixels = ReadTexture(color, kTargetSize, kTargetSize);
        target->SetColorTarget(nullptr);
        EXPECT_TRUE(target->PopViewport());
        mManager->ReleaseTarget(color);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), qor::sal::gles::GL().GetError());
        return pixels;
    }

    CTemp mTemp;
    std::unique_ptr<CToolRes> mTextureDoc, mMeshDoc, mStripDoc;
    CRefPtr<qor::gal::CTexture> mTexture;
    CRefPtr<CGeometry> mBox;
    CRefPtr<CGeometry> mStrip;
    CRefPtr<CShader> mShader;
};

} // namespace

TEST_F(GameDraw, TheUnlitShaderDrawsTheTextureAsItIs)
{
    const auto [centre, corner] = DrawBox("unlit.shd");
    EXPECT_EQ(centre, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(corner, kClear);
}

TEST_F(GameDraw, TheLitShaderShadesTheTextureByTheSceneLight)
{
    // The face toward the view turns away from the default light: only the
    // ambient term (0.35) lights it.
    const auto [centre, corner] = DrawBox("lit_textured.shd");
    EXPECT_NEAR(centre[0], 89, 2);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(corner, kClear);
}

TEST_F(GameDraw, TheStripBendsByItsTwoBonesOnTheGpuAndOnTheCpu)
{
    // The strip (x within 0.1 of 0, y 0 to 2) widened to 0.4 and squeezed
    // into y -0.5 to 0.5; the tip bone moves its end 0.3 to the right.
    const qor::GMat3x4<float> object{{2, 0, 0, 0, 0, 0.5f, 0, -0.5f, 0, 0, 0.5f, 0}};
    const qor::GMat3x4<float> palette[2] = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
                                            {{1, 0, 0, 0.3f, 0, 1, 0, 0, 0, 0, 1, 0}}};
    const qor::dtl::TBaseStrideIterator bones = qor::dtl::TStrideConstIterator<qor::GMat3x4<float>>(palette, 2);
    // skinned.shd takes the palette; lit_textured.shd has no skinning
    // variant, so the engine skins the strip on the CPU for it.
    for (const char* file : {"lit_textured.shd", "skinned.shd"}) {
        SCOPED_TRACE(file);
        const TImage image = Draw(file, *mStrip, object, bones);
        ASSERT_FALSE(image.empty());
        EXPECT_NE(AtClip(image, 0, -0.4f), kClear);   // the root stays
        EXPECT_EQ(AtClip(image, 0, 0.4f), kClear);    // the tip left its place
        EXPECT_NE(AtClip(image, 0.6f, 0.4f), kClear); // for 0.6 to the right
    }
}
