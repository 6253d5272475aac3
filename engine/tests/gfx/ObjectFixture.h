#pragma once
// Scene objects on a graphics root: a shader with a float and a colour
// parameter drawn in "DiffuseOpaque", two plain meshes with known stored
// bounds, a mesh skinned on two bones ("hip" at the origin, "knee" one unit
// up), their visual documents, and group documents parsed from text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../anm/anm_fixture.h"
#include "../gal/geometry_res_fixture.h"
#include "../support/NoticeRecorder.h"
#include "anm/codecs/AnimCodecLayer.h"
#include "gal/RenderManager.h"
#include "gfx/api/CScnObj.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/api/gfxScnObj.h"
#include "GfxRootFixture.h"
#include "SceneDoc.h"

namespace qortest {

using geotest::Floats;
using geotest::SubSet;
using geotest::TBytes;
using geotest::TGeoDoc;

inline const char kObjVS[] =
    "attribute vec3 g_vPosData; uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View; void main() { gl_Position = "
    "g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0); }";
inline const char kObjFS[] = "precision mediump float; uniform vec4 g_vTint; void main() { gl_FragColor = g_vTint; }";

inline std::string ObjShaderDoc()
{
    return std::string(
               "{ .Constants { .Mode [ Unsigned 1 1 ] .Gloss [ Float 1 0.5 ] .Tint [ Color 1 [ 1.0 1.0 1.0 "
               "1.0 ] ] } .Programs { .Plain { .Programable { .Variations { .alphatest_none_fog_none { .FS \"") +
           kObjFS + "\" .VS \"" + kObjVS +
           "\" } } .Constants [ ] } } } .PixelModes { .Solid { } } .Variations [ [ Plain Solid ] ] "
           ".Passes { .DiffuseOpaque (Return +0) } }";
}

// A quad (two triangles) in the z = 0 plane from lo to hi, one subset; the
// stored bounds are given separately.
inline std::string QuadDoc(float lo, float hi, const std::string& min, const std::string& max,
                           const std::string& sphere)
{
    TGeoDoc d;
    d.mFormat = "0x002";
    d.mSubSets = "[ " + SubSet("Body", 0, 6, 0, 4) + " ]";
    d.mIndices = geotest::U16s({0, 1, 2, 2, 1, 3});
    TBytes v;
    for (int i = 0; i < 4; ++i) v.F({(i & 1) ? hi : lo, (i & 2) ? hi : lo, 0});
    d.mVertices = v.Bin(12);
    d.mMin = min;
    d.mMax = max;
    d.mSphere = sphere;
    return d.Text();
}

// A strip skinned on "hip" (bind at the origin) and "knee" (bind at y = 1):
// bone spheres centred half a unit up each bone, radius 0.5. Paletted, the
// subset names the bones through a palette (vertex bone 0 is the knee, 1 the
// hip): the same strip.
inline std::string SkinDoc(std::initializer_list<float> kneeBind = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1, 0},
                           bool paletted = false)
{
    TGeoDoc d;
    d.mFormat = "0x322";
    d.mSubSets = "[ " + SubSet("Body", 0, 6, 0, 4, paletted ? " .Skl " + TBytes().U8({1, 0}).Bin(1) : "") + " ]";
    d.mIndices = geotest::U16s({0, 1, 2, 2, 1, 3});
    TBytes v;
    for (int i = 0; i < 4; ++i) {
        const bool top = (i & 2) != 0;
        v.F({(i & 1) ? 0.1f : -0.1f, top ? 2.0f : 0.0f, 0}).U8({255, 255, 255, 255});
        v.U8({std::uint8_t(top != paletted ? 1 : 0), 0, 0, 0}).F({1, 0, 0, 0});
    }
    d.mVertices = v.Bin(36);
    d.mMin = Floats({-0.1f, 0, 0});
    d.mMax = Floats({0.1f, 2, 0});
    d.mSphere = Floats({0, 1, 0, 1});
    d.mSkl = "{ .Names [ hip knee ] .Transforms " +
             TBytes().F({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}).F(kneeBind).Bin(48) + " .Positions " +
             TBytes().F({0, 0, 0, 0, 1, 0}).Bin(12) + " .Rotations " + TBytes().F({0, 0, 0, 1, 0, 0, 0, 1}).Bin(16) +
             " .Volume " + TBytes().F({0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0.5f}).Bin(16) + " }";
    return d.Text();
}

class CObjectTest : public CGfxRootTest {
protected:
    void SetUp() override
    {
        CGfxRootTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The animation module the root is handed, as the engine makes it.
        ASSERT_NE(mAnm.Make(&mResManager, qor::anm::AnimCodecLayer()), nullptr);
        ASSERT_TRUE(mApi.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance(), mAnm.mModule));
        mManager = mApi.Get()->GetManager();
        mWorld = mApi.Get()->GetWorld();
        mShader = WriteDoc("plain.shd", ObjShaderDoc());
        mQuadMesh = WriteDoc("quad.geo",
                             QuadDoc(-1, 1, Floats({-1, -2, -3}), Floats({1, 2, 3}), Floats({0.5f, 0.25f, 0.125f, 4})));
        mWideMesh = WriteDoc("wide.geo", QuadDoc(0, 4, Floats({0, 0, 0}), Floats({4, 1, 1}), Floats({2, 0, 0, 1})));
        mSkinMesh = WriteDoc("skin.geo", SkinDoc());
        mQuad = WriteDoc("quad.vis", VisualText(mQuadMesh));
        mWide = WriteDoc("wide.vis", VisualText(mWideMesh));
        mSkin = WriteDoc("skin.vis", VisualText(mSkinMesh));
        mPass = mRender->GetRenderManager()->FindPass(qor::vyn::HashString<qor::vyn::CHStrMgrNS>("DiffuseOpaque"));
        ASSERT_TRUE(mPass.IsValid());
    }
    void TearDown() override
    {
        if (mWorld) EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
        mDocs.clear();
        mApi.Reset();
        mAnm.End();
        CGfxRootTest::TearDown();
    }

    // The animation module's parts, which the test's animations are handed.
    qor::anm::CModuleParts* Parts() const { return mAnm.mParts.get(); }

    std::string VisualText(const std::string& mesh) const
    {
        return "{ .Mesh @\"" + mesh + "\" .Materials { .Skin { .ShaderType @\"" + mShader + "\" } } }";
    }
    // A file reference in document text.
    static std::string Ref(const std::string& path) { return "@\"" + path + "\""; }
    qor::res::CResLock Doc(const std::string& text)
    {
        mDocs.emplace_back(std::make_unique<CSceneDoc>(text));
        return mDocs.back()->Root();
    }
    qor::dtl::CRefPtr<qor::gfx::CVisual> Visual(const std::string& file)
    {
        return mManager->CreateVisual(qor::resFileId(file.c_str()));
    }
    // A lone object (held by the handle) from an object node's text.
    qor::gfxScnObj Object(const std::string& node, bool skipVisuals = false)
    {
        return qor::gfxScnObj(mWorld->CreateObject(qor::gfx::THStr("obj"), Doc(node), nullptr, skipVisuals));
    }

    qor::gfxAPI mApi;
    qor::gfx::CManager* mManager = nullptr;
    qor::gfx::CWorld* mWorld = nullptr;
    std::string mShader, mQuadMesh, mWideMesh, mSkinMesh, mQuad, mWide, mSkin;
    qor::galPass mPass;
    std::vector<std::unique_ptr<CSceneDoc>> mDocs;
    anmtest::TTestModule mAnm;
};

} // namespace qortest
