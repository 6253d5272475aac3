// Materials: typed parameters from documents (numbers converted by value,
// other kinds refused), copy-on-write sharing, geometry rebinding and copies.
#include <gtest/gtest.h>

#include <string>

#include "gal/RenderManager.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/api/gfxMaterial.h"
#include "GfxRootFixture.h"
#include "SceneDoc.h"

namespace {
namespace material_test {

using namespace qor;
using namespace qor::gfx;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

namespace {

class MaterialTest : public qortest::CGfxRootTest {
protected:
    void SetUp() override
    {
        qortest::CGfxRootTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(mApi.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
        mManager = mApi.Get()->GetManager();
        gal::CRenderManager* rm = mRender->GetRenderManager();
        gal::CShader* shader = rm->CreateShader(HStr("test.shd"), gal::TResourceLoader(), dtl::any(), false);
        ASSERT_NE(shader, nullptr);
        mShader = dtl::CRefPtrConst<gal::CShader>(shader);
        ASSERT_TRUE(shader->Init());
        mTint = shader->AddConstant(true, HStr("Tint"), gal::TColor{1, 1, 1, 1}, true).mSlot;
        mGloss = shader->AddConstant(true, HStr("Gloss"), 0.5f, true).mSlot;
        mCount = shader->AddConstant(true, HStr("Count"), 3u, true).mSlot;
        mMode = shader->AddConstant(true, HStr("Mode"), HStr("plain"), true).mSlot;
        ASSERT_GT(mMode, 0);
    }
    void TearDown() override
    {
        mShader.reset();
        mApi.Reset();
        qortest::CGfxRootTest::TearDown();
    }
    dtl::CRefPtr<CMaterial> Make(const char* params)
    {
        mDocs.emplace_back(std::make_unique<qortest::CSceneDoc>(params));
        return mManager->CreateMaterial(mShader, res::CResRef(mDocs.back()->Root()), nullptr);
    }

    gfxAPI mApi;
    CManager* mManager = nullptr;
    dtl::CRefPtrConst<gal::CShader> mShader;
    std::vector<std::unique_ptr<qortest::CSceneDoc>> mDocs;
    int mTint = -1, mGloss = -1, mCount = -1, mMode = -1;
};

} // namespace

TEST_F(MaterialTest, DocumentValuesAreTypedAndConverted)
{
    const struct {
        const char* params;
        bool made;
        float gloss;
        unsigned count;
    } cases[] = {
        {"{ }", true, 0.5f, 3},
        {"{ .Gloss 0.25 .Count 7 }", true, 0.25f, 7},
        {"{ .Gloss 2 }", true, 2.0f, 3},   // an integer for a float: its value
        {"{ .Count 4.0 }", true, 0.5f, 4}, // a whole float for an unsigned
        {"{ .Count 4.5 }", false, 0, 0},   // never its bits
        {"{ .Count -1 }", false, 0, 0},
        {"{ .Gloss \"high\" }", false, 0, 0},
        {"{ .Tint [ 1 0 0 ] }", false, 0, 0}, // a colour needs four numbers
        {"{ .Mode \"text\" }", false, 0, 0},  // a name must be an identifier
        {"{ .Missing 1 }", true, 0.5f, 3},
    };
    for (const auto& c : cases) {
        const auto m = Make(c.params);
        EXPECT_EQ(bool(m), c.made) << c.params;
        if (!m) continue;
        gfxMaterial h(m.get());
        EXPECT_EQ(h.GetReal(mGloss), c.gloss) << c.params;
        EXPECT_EQ(*m->GetParam<unsigned>(mCount), c.count) << c.params;
    }
    // Refused materials went back to the pool and left no listener behind.
    EXPECT_EQ(mManager->GetMaterialCount(), 0u);
}

TEST_F(MaterialTest, WritesCopyASharedInstanceFirst)
{
    const auto a = Make("{ .Tint [ 0 1 0 1 ] .Mode 'fancy' }");
    const auto b = Make("{ .Tint [ 0 1 0 1 ] .Mode 'fancy' }");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetInstance(), b->GetInstance()); // equal values share one instance
    gfxMaterial ha(a.get()), hb(b.get());
    EXPECT_EQ(ha.GetStrId(mMode), HStr("fancy"));
    EXPECT_TRUE(ha.SetReal(mGloss, 0.9f));
    EXPECT_FALSE(a->IsShared());
    EXPECT_NE(a->GetInstance(), b->GetInstance());
    EXPECT_EQ(hb.GetReal(mGloss), 0.5f); // the other material keeps its value
    EXPECT_EQ(ha.GetReal(mGloss), 0.9f);
    EXPECT_FALSE(ha.SetReal(mCount, 1.0f)); // the wrong type changes nothing
    EXPECT_EQ(*a->GetParam<unsigned>(mCount), 3u);

    // A copy of a private material writes its own values.
    const auto c = a->Clone();
    ASSERT_TRUE(c);
    gfxMaterial hc(c.get());
    EXPECT_TRUE(hc.SetColor(mTint, gal::TColor{1, 0, 0, 1}));
    EXPECT_EQ(ha.GetColor(mTint)->g, 1.0f);
    EXPECT_EQ(hc.GetColor(mTint)->r, 1.0f);

    // Rebinding the geometry keeps edited values and shares again.
    a->SetGeometry(nullptr);
    EXPECT_TRUE(a->IsShared());
    EXPECT_EQ(ha.GetReal(mGloss), 0.9f);
    EXPECT_EQ(mManager->GetMaterialCount(), 3u);
}

} // namespace material_test
} // namespace
