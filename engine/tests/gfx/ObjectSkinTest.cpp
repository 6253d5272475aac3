// Scene objects' skinning and camera alignment: skin tables bound to the
// object's bones, palettes from the pose (rebuilt only when it moved),
// rebinding after a structure change, bone volumes, and the turn toward the
// camera of whole objects and bones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gal/base/RenderTargetBase.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/math/mat3x4.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "../support/NullGuiDebugObj.h"
#include "ObjectFixture.h"

namespace {
namespace object_skin_test {

using namespace qor;
using namespace qor::gfx;
using HStr = THStr;
using M34 = GMat3x4<float>;
using V3 = GVec3<float>;

V3 Col(const M34& m, unsigned c) { return {m(0, c), m(1, c), m(2, c)}; }

void ExpectNear(const V3& got, const V3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// The world-to-camera matrix of a camera at eye with the identity rotation.
M34 ViewFrom(const V3& eye)
{
    M34 pose = gla::Identity3x4();
    pose(0, 3) = eye.x;
    pose(1, 3) = eye.y;
    pose(2, 3) = eye.z;
    M34 view;
    gla::Inverse_Mat3x4(view, pose);
    return view;
}

class ObjectSkin : public qortest::CObjectTest {
protected:
    std::string Strip(const std::string& props = "") const
    {
        return "{ .Type 'Object' " + props + " .Visuals { .body " + Ref(mSkin) +
               " } .Childs { .hip { .Childs { .knee { .Properties { .Position [ 0 1 0 ] } } } } } }";
    }
    gal::CRenderTargetBase* Target() const { return mRender->GetRenderTarget(); }
};

TEST_F(ObjectSkin, SkinTablesBindBonesByName)
{
    gfxScnObj obj = Object(Strip());
    ASSERT_TRUE(obj.IsOk());
    EXPECT_TRUE(obj.HasSkining());
    const CScnObj::TVisualInfo& entry = obj.Get()->GetVisualInfo(0);
    ASSERT_EQ(entry.mSkin.size(), 2u);
    const CHierarchyNode* hip = obj.Get()->GetNode()->FindChild(HStr("hip"));
    const CHierarchyNode* knee = obj.Get()->GetNode()->FindChild(HStr("knee"));
    EXPECT_EQ(entry.mSkin[0].mName, HStr("hip"));
    EXPECT_EQ(entry.mSkin[0].mNode, hip);
    EXPECT_EQ(entry.mSkin[1].mNode, knee);
    EXPECT_EQ(entry.mSkin[1].mSphere.mRadius, 0.5f);
    EXPECT_EQ(obj.Get()->GetSkinStamp(),
              static_cast<const CHierarchyRoot*>(obj.Get()->GetNode())->GetStructureCounter());

    // The rest pose gives the identity for both bones.
    obj.Get()->_BuildMatrixPalette(Target(), entry);
    ASSERT_EQ(entry.mPalette.size(), 2u);
    EXPECT_EQ(entry.mPalette[0], gla::Identity3x4());
    ExpectNear(Col(entry.mPalette[1], 3), V3{0, 0, 0}, "knee at rest");

    // A bone no node carries keeps the identity.
    gfxScnObj bare = Object("{ .Type 'Object' .Visuals { .body " + Ref(mSkin) + " } }");
    ASSERT_TRUE(bare.IsOk());
    EXPECT_TRUE(bare.HasSkining());
    const CScnObj::TVisualInfo& loose = bare.Get()->GetVisualInfo(0);
    EXPECT_EQ(loose.mSkin[0].mNode, nullptr);
    bare.Get()->_BuildMatrixPalette(Target(), loose);
    EXPECT_EQ(loose.mPalette[1], gla::Identity3x4());

    // Removing the skinned visual clears the skinning.
    EXPECT_TRUE(obj.RemoveVisual(0));
    EXPECT_FALSE(obj.HasSkining());
}

TEST_F(ObjectSkin, InverseBindMatricesAreQuantised)
{
    const std::string mesh = WriteDoc(
        "q.geo", qortest::SkinDoc({0.70710678f, -0.70710678f, -0.00003f, 1.23456f, 0, 1, 0, 100.7f, 0, 0, 1, 0}));
    const std::string vis = WriteDoc("q.vis", VisualText(mesh));
    gfxScnObj obj = Object("{ .Type 'Object' .Visuals { .body " + Ref(vis) + " } }");
    ASSERT_TRUE(obj.IsOk());
    const M34& bind = obj.Get()->GetVisualInfo(0).mSkin[1].mInvBind;
    EXPECT_EQ(bind(0, 0), 0.70709228515625f);
    EXPECT_EQ(bind(0, 1), -0.70709228515625f);
    EXPECT_EQ(bind(0, 2), 0.0f);
    EXPECT_EQ(bind(0, 3), 1.234375f);
    EXPECT_EQ(bind(1, 3), 100.699951171875f);
}

TEST_F(ObjectSkin, PalettesAreRebuiltOnlyWhenThePoseMoved)
{
    gfxScnObj obj = Object(Strip());
    ASSERT_TRUE(obj.IsOk());
    CScnObj* o = obj.Get();
    const CScnObj::TVisualInfo& entry = o->GetVisualInfo(0);
    EXPECT_TRUE(o->_Commit(mPass, Target(), 0));
    const std::uint32_t builds = o->GetPaletteBuilds();
    EXPECT_EQ(builds, 1u);
    EXPECT_TRUE(o->_Commit(mPass, Target(), 0));
    EXPECT_EQ(o->GetPaletteBuilds(), builds); // still: nothing rebuilt

    CHierarchyNode* knee = o->GetNode()->FindChild(HStr("knee"));
    knee->SetLocal(V3{0.5f, 1, 0}, kIdentityQuat);
    EXPECT_TRUE(o->_Commit(mPass, Target(), 0));
    EXPECT_EQ(o->GetPaletteBuilds(), builds + 1);
    ExpectNear(Col(entry.mPalette[1], 3), V3{0.5f, 0, 0}, "knee moved");

    // A new bone of that name after a structure change is bound at the next
    // commit that rebuilds.
    knee->UnLink();
    CHierarchyNode::Destroy(knee);
    CHierarchyNode* other = vyn::mem::New<CHierarchyNode>(nullptr, HStr("knee"), nullptr);
    ASSERT_TRUE(o->GetNode()->Link(other));
    other->SetLocal(V3{0, 3, 0}, kIdentityQuat);
    EXPECT_TRUE(o->_Commit(mPass, Target(), 0));
    EXPECT_EQ(entry.mSkin[1].mNode, other);
    ExpectNear(Col(entry.mPalette[1], 3), V3{0, 2, 0}, "rebound knee");

    // Bones that face the camera are rebuilt at every commit.
    obj.SetAlignBones(true, false);
    const std::uint32_t before = o->GetPaletteBuilds();
    EXPECT_TRUE(o->_Commit(mPass, Target(), 0));
    EXPECT_TRUE(o->_Commit(mPass, Target(), 0));
    EXPECT_EQ(o->GetPaletteBuilds(), before + 2);

    // Switching facing off with no move since: the next commit gives the
    // plain palette, not the one that faced the camera.
    Target()->SetWorld2Cam(ViewFrom(V3{5, 0, 10}));
    EXPECT_TRUE(o->_Commit(mPass, Target(), 0));
    obj.SetAlignBones(false, false);
    EXPECT_TRUE(o->_Commit(mPass, Target(), 0));
    dtl::svector<M34> fresh;
    o->TransformToPose(entry.mSkin, fresh);
    ASSERT_EQ(entry.mPalette.size(), fresh.size());
    for (std::uint32_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(entry.mPalette[i], fresh[i]) << "bone " << i;
}

TEST_F(ObjectSkin, BoneSpheresMakeTheSpatialVolumeOfSkinnedObjects)
{
    gfxScene scene = gfxWorld(mWorld).CreateScene(HStr("s"));
    gfxScnGrp group(mWorld->CreateGroup(
        HStr("g"), Doc("{ .Scene { .Childs { .strip " + Strip(".Properties { .Scale [ 2 2 2 ] }") + " } } }"), nullptr,
        false));
    ASSERT_TRUE(group.IsOk());
    scene.AddGroup(group);
    auto* obj = static_cast<CScnObj*>(group.Get()->FindChild(HStr("strip"), true));
    ASSERT_TRUE(obj && obj->GetSpatialNode());
    ASSERT_TRUE(scene.Get()->GetSpatialMgr()->Update());
    const phy::col::FixedVol<float>& vol = obj->GetSpatialNode()->mVol;
    // Bone spheres at y 0.5 and 1.5 in the object's frame, drawn twice as
    // far from its origin and twice as large: the volume holds the scaled
    // skin, not the bones' unscaled places (scale does not reach node
    // transforms, only the object's matrix).
    EXPECT_NEAR(vol.mRanges[1].mMin, 1.0f - 1.0f, 1e-5f);
    EXPECT_NEAR(vol.mRanges[1].mMax, 3.0f + 1.0f, 1e-5f);
    EXPECT_NEAR(vol.mRanges[0].mMax, 1.0f, 1e-5f);

    // A bone deleted with no pose move since: the next refresh (reached by a
    // move of the object, as in a frame) must not read the freed node, and
    // gives the volume of a fresh bind.
    CHierarchyNode* knee = obj->GetNode()->FindChild(HStr("knee"));
    ASSERT_NE(knee, nullptr);
    knee->UnLink();
    CHierarchyNode::Destroy(knee);
    obj->GetNode()->SetLocal(V3{3, 0, 0}, kIdentityQuat);
    ASSERT_TRUE(scene.Get()->GetSpatialMgr()->Update());
    const phy::col::FixedVol<float> refreshed = vol;
    EXPECT_NEAR(refreshed.mRanges[1].mMax, 1.0f + 1.0f, 1e-5f); // the hip's sphere alone
    obj->ResetSkinTable();
    ASSERT_TRUE(scene.Get()->GetSpatialMgr()->Update());
    for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k) {
        EXPECT_EQ(refreshed.mRanges[k].mMin, vol.mRanges[k].mMin) << "direction " << k;
        EXPECT_EQ(refreshed.mRanges[k].mMax, vol.mRanges[k].mMax) << "direction " << k;
    }
    group.Reset();
    scene.Reset();
}

// Records the boxes and spheres it is asked to draw.
class CShapes : public qortest::CNullGuiDebugObj {
public:
    void DrawBox(const Mat3x4& frame, const Vec3& half, const Vec4& wire, const Vec4&) override
    {
        mBoxes.push_back({V3{frame(0, 3), frame(1, 3), frame(2, 3)}, half});
        mWire = wire;
    }
    void DrawSphere(const Vec3& c, float r, int, int, const Vec4&, const Vec4&) override { mSpheres.push_back({c, r}); }
    std::vector<std::pair<V3, V3>> mBoxes;
    std::vector<std::pair<V3, float>> mSpheres;
    Vec4 mWire{0, 0, 0, 0};
};

TEST_F(ObjectSkin, DebugDrawingShowsBoxBonesAndSphere)
{
    gfxScnObj obj = Object(Strip(".Properties { .Position [ 1 0 0 ] .Scale [ 2 2 2 ] }"));
    ASSERT_TRUE(obj.IsOk());
    CShapes none, box, sphere;
    obj.Get()->DrawDebug(&none, dtl::GFlags<int>(0x4));
    EXPECT_TRUE(none.mBoxes.empty() && none.mSpheres.empty());

    obj.Get()->DrawDebug(&box, dtl::GFlags<int>(0x1));
    ASSERT_EQ(box.mBoxes.size(), 1u);
    ExpectNear(box.mBoxes[0].first, V3{1, 2, 0}, "box centre: the scaled local centre, placed");
    ExpectNear(box.mBoxes[0].second, V3{0.2f, 2, 0}, "half sizes scaled");
    EXPECT_EQ(box.mWire, (GVec4<float>{0, 1, 1, 1}));
    // Bone spheres where the scaled skin is drawn: inside the scaled box,
    // their places and radii scaled with it.
    ASSERT_EQ(box.mSpheres.size(), 2u);
    ExpectNear(box.mSpheres[1].first, V3{1, 3, 0}, "knee sphere");
    EXPECT_EQ(box.mSpheres[1].second, 1.0f);

    obj.Get()->DrawDebug(&sphere, dtl::GFlags<int>(0x2));
    ASSERT_EQ(sphere.mSpheres.size(), 1u);
    EXPECT_EQ(sphere.mSpheres[0].second, 2.0f); // radius 1 times the largest scale
}

TEST_F(ObjectSkin, Align2CameraTurnsTheLocalYAxisToTheCamera)
{
    const float h = std::sqrt(0.5f);
    const struct {
        const char* name;
        V3 pos;
        numeric::TQuaternion<float> rot;
        V3 eye;
        bool axial, toward;
        V3 x, y, z;
    } cases[] = {
        {"axial", {0, 0, 0}, kIdentityQuat, {10, 0, 5}, true, true, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {"free", {0, 0, 0}, kIdentityQuat, {0, 0, 10}, false, true, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"along the camera's axis",
         {0, 0, 0},
         kIdentityQuat,
         {10, 0, 0},
         false,
         false,
         {-1, 0, 0},
         {0, 0, 1},
         {0, 1, 0}},
        {"at the camera: unturned", {3, 0, 0}, kIdentityQuat, {3, 0, 0}, false, true, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"own turn kept under the alignment",
         {0, 0, 0},
         {0, 0, h, h},
         {10, 0, 5},
         true,
         true,
         {1, 0, 0},
         {0, 1, 0},
         {0, 0, 1}},
    };
    for (const auto& c : cases) {
        M34 out;
        Align2Camera(c.pos, c.rot, ViewFrom(c.eye), out, c.axial, c.toward);
        ExpectNear(Col(out, 0), c.x, c.name);
        ExpectNear(Col(out, 1), c.y, c.name);
        ExpectNear(Col(out, 2), c.z, c.name);
        ExpectNear(Col(out, 3), c.pos, c.name);
        // A rotation, never a mirror: a mirrored basis would flip the
        // winding of every triangle of the facing object.
        const V3 x = Col(out, 0), y = Col(out, 1), z = Col(out, 2);
        const float det = x.x * (y.y * z.z - y.z * z.y) - x.y * (y.x * z.z - y.z * z.x) + x.z * (y.x * z.y - y.y * z.x);
        EXPECT_NEAR(det, 1.f, 1e-5f) << c.name;
    }
}

TEST_F(ObjectSkin, FacingObjectsKeepTheirScaleInTheRenderMatrix)
{
    gfxScnObj obj = Object("{ .Type 'Object' .Properties { .Flags 0xA1 .Scale [ 2 1 1 ] .Position [ 0 0 0 ] } "
                           ".Visuals { .a " +
                           Ref(mQuad) + " } }");
    ASSERT_TRUE(obj.IsOk());
    Target()->SetWorld2Cam(ViewFrom(V3{10, 0, 5}));
    EXPECT_TRUE(obj.Get()->_Commit(mPass, Target(), 0));
    const M34& m = obj.Get()->GetTmpRenderMatrix();
    ExpectNear(Col(m, 0), V3{0, -2, 0}, "x, scaled");
    ExpectNear(Col(m, 1), V3{1, 0, 0}, "y toward the camera");
    ExpectNear(Col(m, 2), V3{0, 0, 1}, "z up");
}

// Objects with and without bones, and one with both kinds of visual, through
// random bone and object moves, bones removed and added again, bone facing
// switched and the camera moved: after every commit each visual's palette
// equals one built afresh from its bones bound by name, and a visual without
// bones keeps an empty palette.
TEST_F(ObjectSkin, PalettesMatchAFreshBuildOverRandomHistories)
{
    std::vector<gfxScnObj> objects;
    objects.push_back(Object(Strip()));
    objects.push_back(Object("{ .Type 'Object' .Visuals { .a " + Ref(mQuad) + " } }"));
    objects.push_back(Object("{ .Type 'Object' .Visuals { .a " + Ref(mQuad) + " .body " + Ref(mSkin) +
                             " } .Childs { .hip { .Childs { .knee { } } } } }"));
    objects.push_back(Object(Strip()));
    for (const gfxScnObj& o : objects) ASSERT_TRUE(o.IsOk());
    std::uint32_t seed = 7;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto value = [&next] { return static_cast<float>(next(2001)) * 0.01f - 10.f; };
    for (unsigned step = 0; step < 400; ++step) {
        gfxScnObj& obj = objects[next(static_cast<std::uint32_t>(objects.size()))];
        CScnObj* o = obj.Get();
        CHierarchyNode* hip = o->GetNode()->FindChild(HStr("hip"));
        CHierarchyNode* knee = o->GetNode()->FindChild(HStr("knee"));
        const float half = value() * 0.15f;
        const numeric::TQuaternion<float> turn{0.f, std::sin(half), 0.f, std::cos(half)};
        // Palettes are rebuilt, and bones bound again, once the pose has
        // moved: a structure change comes with one. A switch of bone facing
        // needs none.
        auto touch = [o] { o->GetNode()->SetLocal(o->GetNode()->GetLocalPos(), o->GetNode()->GetLocalRot()); };
        switch (next(6)) {
        case 0: o->GetNode()->SetLocal(V3{value(), value(), value()}, turn); break;
        case 1:
            if (knee)
                knee->SetLocal(V3{value(), value(), value()}, turn);
            else if (hip)
                hip->SetLocal(V3{value(), 0.f, value()}, turn);
            break;
        case 2:
            if (knee) {
                knee->UnLink();
                CHierarchyNode::Destroy(knee);
            } else if (hip) {
                CHierarchyNode* n = vyn::mem::New<CHierarchyNode>(nullptr, HStr("knee"), nullptr);
                ASSERT_TRUE(hip->Link(n));
                n->SetLocal(V3{0.f, value(), 0.f}, kIdentityQuat);
            }
            touch();
            break;
        case 3: obj.SetAlignBones(next(2) == 0, false); break;
        case 4: Target()->SetWorld2Cam(ViewFrom(V3{value(), value(), value() + 30.f})); break;
        default: break;
        }
        for (const gfxScnObj& each : objects) {
            CScnObj* c = each.Get();
            if (next(3) == 0) continue; // not drawn this time: its palettes wait
            ASSERT_TRUE(c->_Commit(mPass, Target(), 0));
            const bool aligned = (c->GetFlags() & kObjBonesFaceCamera) != 0;
            for (int v = 0; v < c->GetNumVisuals(); ++v) {
                const CScnObj::TVisualInfo& entry = c->GetVisualInfo(v);
                if (entry.mSkin.empty()) {
                    EXPECT_TRUE(entry.mPalette.empty()) << "step " << step;
                    continue;
                }
                dtl::svector<CScnObj::TSkinInfo> skin;
                dtl::svector<M34> palette;
                for (const CScnObj::TSkinInfo& bone : entry.mSkin) {
                    EXPECT_EQ(bone.mNode, c->GetNode()->FindChild(bone.mName)) << "step " << step;
                    CScnObj::TSkinInfo fresh = bone;
                    fresh.mNode = c->GetNode()->FindChild(bone.mName);
                    ASSERT_TRUE(skin.push_back(fresh));
                }
                if (aligned)
                    c->TransformToPoseAligned(skin, palette, Target()->GetWorld2Cam());
                else
                    c->TransformToPose(skin, palette);
                ASSERT_EQ(entry.mPalette.size(), palette.size()) << "step " << step;
                for (std::uint32_t i = 0; i < palette.size(); ++i)
                    EXPECT_EQ(entry.mPalette[i], palette[i]) << "step " << step << " bone " << i;
            }
        }
    }
}

} // namespace object_skin_test
} // namespace
