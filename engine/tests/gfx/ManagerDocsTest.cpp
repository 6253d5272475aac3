// The manager's generators meet documents that are resident already: another
// name of the same file, another vertex mask of one mesh, a document a caller
// holds, and the rebuild after a context loss. Each must build from the
// file's real contents, never fail because the document was loaded before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../gal/geometry_res_fixture.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderManager.h"
#include "gfx/root/gfxAPI.h"
#include "GfxDocs.h"
#include "GfxRootFixture.h"
#include "res/CResLock.h"
#include "sal/gles/gl.h"
#include "vyn/io/FileSystem.h"
#include "TextureReadback.h"

namespace {
namespace manager_docs_test {

using namespace qor;
using namespace qor::gfx;

namespace {

// One quad of positions.
std::string MeshDoc()
{
    geotest::TGeoDoc d;
    d.mFormat = "0x002";
    d.mSubSets = "[ " + geotest::SubSet("Quad", 0, 6, 0, 4) + " ]";
    d.mIndices = geotest::U16s({0, 1, 2, 2, 1, 3});
    geotest::TBytes v;
    for (int i = 0; i < 4; ++i) v.F({float(i), 0, 0});
    d.mVertices = v.Bin(12);
    return d.Text();
}

// The red byte of texel (0, 0), read through a framebuffer; -1 when the
// texture cannot be read.
int FirstTexelRed(const gal::CTextureBase* texture)
{
    bool readable = false;
    const std::vector<std::uint8_t> texel = qortest::ReadTextureRGBA(texture, 1, 1, &readable);
    return readable ? texel[0] : -1;
}

class ManagerDocs : public qortest::CGfxRootTest {
protected:
    void SetUp() override
    {
        qortest::CGfxRootTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(mApi.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
        mManager = mApi.Get()->GetManager();
        mTexture = WriteDoc("a.tex", qortest::TextureDoc(0x42));
        mShader = WriteDoc("plain.shd", qortest::PlainShaderDoc());
        mMesh = WriteDoc("quad.geo", MeshDoc());
        // Relative names are found in the fixture's folder.
        vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
        ASSERT_NE(files, nullptr);
        mSavedFolder = files->GetWorkingFolder();
        ASSERT_TRUE(files->Init(vyn::io::CPath(mFolder.c_str())));
        mRestoreFolder = true;
    }
    void TearDown() override
    {
        if (mRestoreFolder) (void)vyn::io::CFileSystem::GetInstance()->Init(mSavedFolder);
        mApi.Reset();
        qortest::CGfxRootTest::TearDown();
    }

    gfxAPI mApi;
    CManager* mManager = nullptr;
    std::string mTexture, mShader, mMesh;
    vyn::io::CPath mSavedFolder;
    bool mRestoreFolder = false;
};

} // namespace

TEST_F(ManagerDocs, EveryNameOfOneFileBuildsFromItsContents)
{
    const resFileId texAbs(mTexture.c_str()), texRel("a.tex");
    const resFileId shdAbs(mShader.c_str()), shdRel("plain.shd");
    const resFileId geoAbs(mMesh.c_str()), geoRel("quad.geo");
    // Two names, two cache keys: each name builds its own resource from the
    // one resident document.
    ASSERT_NE(mManager->KeyOf(texAbs), mManager->KeyOf(texRel));

    const auto first = mManager->GetTexture(texAbs);
    const auto second = mManager->GetTexture(texRel);
    ASSERT_TRUE(first);
    EXPECT_TRUE(second) << "the second name met the document the first one released";
    EXPECT_EQ(FirstTexelRed(first.get()), 0x42);
    EXPECT_EQ(FirstTexelRed(second.get()), 0x42);

    EXPECT_TRUE(mManager->GetShader(shdAbs));
    EXPECT_TRUE(mManager->GetShader(shdRel));

    // A geometry keeps its document locked: every other name or vertex mask
    // meets it resident.
    const auto all = mManager->GetMesh(geoAbs, 0xFFFFFFFFu);
    ASSERT_TRUE(all);
    const auto positions = mManager->GetMesh(geoAbs, 0x002);
    const auto other = mManager->GetMesh(geoRel, 0xFFFFFFFFu);
    EXPECT_TRUE(positions);
    EXPECT_NE(positions.get(), all.get());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetSubSetCount(), all->GetSubSetCount());
}

TEST_F(ManagerDocs, ATextureLeavesTheDocumentOfAnotherHolderWhole)
{
    const resFileId file(mTexture.c_str());
    const res::CResRef held = mManager->GetDesc(file);
    ASSERT_FALSE(held.IsEmpty());
    const auto texture = mManager->GetTexture(file);
    ASSERT_TRUE(texture);
    EXPECT_EQ(FirstTexelRed(texture.get()), 0x42);
    // The holder still reads the pixels: only a document the texture loaded
    // itself gives them up.
    EXPECT_GT(held.GetRes()->GetDataSize(), 0u);
}

TEST_F(ManagerDocs, ResourcesComeBackAfterAContextLoss)
{
    const auto texture = mManager->GetTexture(resFileId(mTexture.c_str()));
    const auto shader = mManager->GetShader(resFileId(mShader.c_str()));
    const auto mesh = mManager->GetMesh(resFileId(mMesh.c_str()), 0xFFFFFFFFu);
    ASSERT_TRUE(texture && shader && mesh);
    gal::CRenderManager* rm = mRender->GetRenderManager();

    // The manager's own round: it sweeps before unloading, but the mesh's
    // document is still locked by its geometry then.
    ASSERT_TRUE(mManager->UnloadResources());
    EXPECT_FALSE(texture->IsLoaded());
    EXPECT_TRUE(mManager->ReloadResources());
    EXPECT_TRUE(texture->IsLoaded());
    EXPECT_TRUE(shader->IsLoaded());
    EXPECT_TRUE(mesh->IsLoaded());
    EXPECT_EQ(FirstTexelRed(texture.get()), 0x42);

    // The render manager's round with nothing swept: the texture's document
    // is resident with its pixels released.
    (void)rm->UnloadResources();
    EXPECT_TRUE(rm->ReloadResources());
    EXPECT_TRUE(texture->IsLoaded());
    EXPECT_TRUE(shader->IsLoaded());
    EXPECT_TRUE(mesh->IsLoaded());
    EXPECT_EQ(FirstTexelRed(texture.get()), 0x42);
}

} // namespace manager_docs_test
} // namespace
