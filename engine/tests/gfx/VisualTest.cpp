// Standard visuals from visual documents: materials from shader files bound
// to the geometry's subsets, refusals that leave nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "../gal/geometry_res_fixture.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/api/gfxVisual.h"
#include "gfx/visuals/CVisualStd.h"
#include "gfx/visuals/CVisualFactory.h"
#include "GfxDocs.h"
#include "GfxRootFixture.h"

namespace {
namespace visual_test {

using namespace qor;
using namespace qor::gfx;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using geotest::SubSet;
using geotest::TBytes;
using geotest::TGeoDoc;

namespace {

// Two quads: subsets "Grass" and "Stone".
std::string MeshDoc()
{
    // The first six indices use vertices 0 to 3 and the last six use 4 to 7, so the subsets share
    // no vertex. All vertices lie on the x axis, as only ranges and counts matter here.
    TGeoDoc d;
    d.mFormat = "0x002";
    d.mSubSets = "[ " + SubSet("Grass", 0, 6, 0, 4) + SubSet("Stone", 6, 12, 0x10004, 0x20008) + " ]";
    d.mIndices = geotest::U16s({0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7});
    TBytes v;
    for (int i = 0; i < 8; ++i) v.F({float(i), 0, 0});
    d.mVertices = v.Bin(12);
    return d.Text();
}

class VisualTest : public qortest::CGfxRootTest {
protected:
    void SetUp() override
    {
        qortest::CGfxRootTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(mApi.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
        mManager = mApi.Get()->GetManager();
        mShader = WriteDoc("plain.shd", qortest::PlainShaderDoc());
        mMesh = WriteDoc("quads.geo", MeshDoc());
        // Loading the shader here keeps a broken fixture from passing as a correct refusal in the
        // bad-document test.
        ASSERT_TRUE(mManager->GetShader(resFileId(mShader.c_str()))) << "shader fixture";
    }
    // The graphics root goes before the base fixture takes down what the root was created with.
    void TearDown() override
    {
        mApi.Reset();
        qortest::CGfxRootTest::TearDown();
    }
    // Gives a null reference when the document is refused. The name becomes the file's name, so
    // each document in a test needs its own.
    dtl::CRefPtr<CVisual> Make(const std::string& name, const std::string& body)
    {
        const std::string path = WriteDoc(name, "{ " + body + " }");
        return mManager->CreateVisual(resFileId(path.c_str()));
    }
    std::string Material(const char* name) const
    {
        return std::string(".") + name + " { .ShaderType @\"" + mShader + "\" }";
    }
    std::string Mesh() const { return ".Mesh @\"" + mMesh + "\""; }

    gfxAPI mApi;
    CManager* mManager = nullptr;
    std::string mShader, mMesh;
};

} // namespace

// The inner block ends the life of both visuals, so the counts after it show that nothing still
// holds a visual or a material.
TEST_F(VisualTest, MaterialsBindToSubsetsByName)
{
    {
        gfxVisual one(Make("one.vis", Mesh() + " .Materials { " + Material("Anything") + " }").get());
        ASSERT_TRUE(one.IsOk());
        EXPECT_EQ(one.Get()->GetType(), HStr("visStd"));
        EXPECT_EQ(one.Get()->GetFlags(), 0x14u);
        ASSERT_EQ(one.GetNumMaterials(), 1u);
        // One material draws every subset whatever the names.
        EXPECT_EQ(one.Get()->GetMaterial(0)->GetSubsets().size(), 2u);
        // Twelve indices make four triangles, two for each quad.
        EXPECT_EQ(one.Get()->GetPolyCount(), 4u);

        gfxVisual two(Make("two.vis", Mesh() + " .Materials { " + Material("Stone") + " " + Material("Moss") + " " +
                                          Material("Grass") + " }")
                          .get());
        ASSERT_TRUE(two.IsOk());
        ASSERT_EQ(two.GetNumMaterials(), 2u); // "Moss" draws nothing and is dropped
        // Kept materials stay in document order and close the gap left by "Moss": "Stone" is 0 and
        // "Grass" is 1. Material 0 therefore draws subset 1, as "Stone" is the second subset of
        // the mesh.
        EXPECT_EQ(two.FindMaterial(HStr("Stone")), 0);
        EXPECT_EQ(two.FindMaterial(HStr("Grass")), 1);
        EXPECT_EQ(two.FindMaterial(HStr("Moss")), -1);
        EXPECT_EQ(two.Get()->GetMaterial(0)->GetSubsets()[0], 1u);
        EXPECT_FALSE(two.Get()->IsSkinned());
        EXPECT_TRUE(two.Get()->Update(0));
        EXPECT_FALSE(two.Get()->IsDirty());
        EXPECT_EQ(CVisualFactory<CVisualStd>::Get().GetLiveCount(), 2u);
    }
    EXPECT_EQ(CVisualFactory<CVisualStd>::Get().GetLiveCount(), 0u);
    EXPECT_EQ(mManager->GetMaterialCount(), 0u);
}

TEST_F(VisualTest, BadDocumentsAreRefusedWhole)
{
    // Each body differs from a good document in one point. Of those without a note, one gives the
    // parameter .Mode the value 1.5, one gives a number where the materials table belongs, and one
    // names the mesh by an id instead of a file.
    const std::string cases[] = {
        ".Materials { " + Material("A") + " }",                         // no mesh
        Mesh() + " .Materials { .A { .ShaderType 'plain' } }",          // an id, not a file id
        Mesh() + " .Materials { .A { } }",                              // no shader
        Mesh() + " .Materials { .A { .ShaderType @\"missing.shd\" } }", // a shader that cannot load
        Mesh() + " .Materials { .A { .ShaderType @\"" + mShader + "\" .ShaderParams { .Mode 1.5 } } }",
        Mesh() + " .Materials 3",
        ".Mesh 'quads' .Materials { " + Material("A") + " }",
    };
    // The running number gives each case a file of its own, bad0.vis, bad1.vis and so on.
    int n = 0;
    for (const std::string& body : cases) EXPECT_FALSE(Make("bad" + std::to_string(n++) + ".vis", body)) << body;
    EXPECT_EQ(CVisualFactory<CVisualStd>::Get().GetLiveCount(), 0u);
    EXPECT_EQ(mManager->GetMaterialCount(), 0u);
    // An empty handle answers -1, as for an unknown name.
    EXPECT_EQ(gfxVisual().FindMaterial(HStr("A")), -1);
}

} // namespace visual_test
} // namespace
