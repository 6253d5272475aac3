// Lights: document properties, the volume they are filed under in the
// spatial index and which setters refresh it, and the handle.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gfx/api/CScene.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnLight.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/spatial/CSpatialNode.h"
#include "NoticeRecorder.h"
#include "SceneDoc.h"
#include "VynScope.h"
#include "vyn/mem/memory.h"

namespace {
namespace light_test {

using namespace qor;
using namespace qor::gfx;

// Each test builds a light from document text through the fixture, then checks its state directly,
// through the spatial index or through a handle. Doc() parses the text and keeps it, and Light()
// turns it into a group held by mGroup and finds the light by name. The volume test also puts that
// group in a scene, where a setter may queue the light's node and the manager's Update() then
// recomputes its bounds. The returned lights are raw pointers, so they are used only while their
// group is held. TearDown() drops the group and the scene before it expects no live frames in the
// world.
struct LightTest : qortest::CVynTest {
    void SetUp() override
    {
        qortest::CVynTest::SetUp();
        mNotices = std::make_unique<qortest::CNoticeRecorder>();
    }
    void TearDown() override
    {
        mGroup.Reset();
        mScene.Reset();
        // Reads through the raw mWorld, so it has to come before mWorldHandle is reset.
        EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
        mWorldHandle.Reset();
        mNotices.reset();
        qortest::CVynTest::TearDown();
    }
    res::CResLock Doc(const std::string& text)
    {
        // Kept until the fixture is destroyed, so the returned root never outlives its document.
        // The unique_ptr keeps each document at a fixed address when the vector grows.
        mDocs.emplace_back(std::make_unique<qortest::CSceneDoc>(text));
        return mDocs.back()->Root();
    }
    // Builds a group from text, keeps it and returns its light named name.
    CScnLight* Light(const std::string& text, const char* name)
    {
        CScnGrp* g = mWorld->CreateGroup(THStr("level"), Doc(text), nullptr, false);
        // ASSERT_NE cannot be used in a function that returns a value, so failure goes back as
        // null and callers assert on it.
        EXPECT_NE(g, nullptr) << text;
        if (!g) return nullptr;
        // A second call replaces the group, so a light from an earlier call should not be used
        // afterwards.
        mGroup = gfxScnGrp(g);
        CScnFrame* f = g->FindChild(THStr(name), true);
        EXPECT_TRUE(f && f->GetType() == eFrameType_Light) << name;
        return f && f->GetType() == eFrameType_Light ? static_cast<CScnLight*>(f) : nullptr;
    }

    std::unique_ptr<qortest::CNoticeRecorder> mNotices;
    // Must stay declared above mWorldHandle, which is initialised from it; members are initialised
    // in declaration order.
    CWorld* mWorld = vyn::mem::New<CWorld>();
    gfxWorld mWorldHandle{mWorld};
    gfxScene mScene;
    gfxScnGrp mGroup;
    std::vector<std::unique_ptr<qortest::CSceneDoc>> mDocs;
};

TEST_F(LightTest, DocumentDefaultsAndKeys)
{
    // A quarter turn about Y: (0, 0, -1) becomes (-1, 0, 0).
    const float s = std::sqrt(0.5f);
    CScnLight* bare = Light("{ .Scene { .Childs { .sun { .Type 'Light' .Properties { .Rotation [ 0 " +
                                std::to_string(s) + " 0 " + std::to_string(s) + " ] } } } } }",
                            "sun");
    ASSERT_NE(bare, nullptr);
    // With no direction key, the direction comes from the rotation. The tolerance absorbs
    // std::to_string, which writes 0.707107.
    EXPECT_NEAR(bare->GetDirection().x, -1.f, 1e-5f);
    EXPECT_NEAR(bare->GetDirection().y, 0.f, 1e-5f);
    EXPECT_NEAR(bare->GetDirection().z, 0.f, 1e-5f);
    EXPECT_EQ(bare->GetDiffuse(), gal::TColor());
    EXPECT_EQ(bare->GetIntensity(), 1.f);
    EXPECT_FALSE(bare->IsEnabled());
    EXPECT_EQ(bare->GetFlags(), 0x101u);
    EXPECT_EQ(bare->GetLightType(), eLightType_Directional);

    CScnLight* lamp = Light(R"({ .Scene { .Childs { .lamp { .Type 'Light'
        .Properties { .Color [ 1 0.5 0 ] .direction [ 0 -1 0 ] } } } } })",
                            "lamp");
    ASSERT_NE(lamp, nullptr);
    // The document gives three components; alpha is filled in as 1.
    EXPECT_EQ(lamp->GetDiffuse(), (gal::TColor{1.f, 0.5f, 0.f, 1.f}));
    EXPECT_EQ(lamp->GetDirection(), (GVec3<float>{0.f, -1.f, 0.f}));
}

TEST_F(LightTest, MistypedKeysRefuseTheDocument)
{
    for (const char* props : {".Color 'red'", ".Color [ 1 0.5 ]", ".Direction [ 0 'down' 0 ]", ".Direction 1"}) {
        // sCount is a running total, so each case compares against its own starting value.
        const auto notices = qortest::CNoticeRecorder::sCount;
        const std::string text = std::string("{ .Scene { .Childs { .ok { .Type 'Primitive' } .l { .Type 'Light' "
                                             ".Properties { ") +
                                 props + " } } } } }";
        EXPECT_EQ(mWorld->CreateGroup(THStr("g"), Doc(text), nullptr, false), nullptr) << props;
        EXPECT_GT(qortest::CNoticeRecorder::sCount, notices) << props;
        // The valid sibling .ok must not survive the refusal either.
        EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u) << props;
    }
}

TEST_F(LightTest, VolumeByTypeAndWhichSettersRefreshIt)
{
    mScene = mWorldHandle.CreateScene(THStr("Default"));
    ASSERT_TRUE(mScene.IsOk());
    CScnLight* light = Light(R"({ .Scene { .Childs { .l { .Type 'Light'
        .Properties { .Position [ 1 2 3 ] } } } } })",
                             "l");
    ASSERT_NE(light, nullptr);
    mScene.AddGroup(mGroup);
    CSpatialMgr* mgr = mScene.Get()->GetSpatialMgr();
    ASSERT_TRUE(mgr->Update());
    CSpatialNode* node = light->GetSpatialNode();
    ASSERT_NE(node, nullptr);
    // Directional: holds every point.
    EXPECT_EQ(node->mVol[0].mMin, -FLT_MAX);
    EXPECT_EQ(node->mVol[0].mMax, FLT_MAX);

    // The light is still directional, yet its node is queued.
    light->SetRangeMax(10.f);
    EXPECT_TRUE(node->IsQueued());
    light->SetLightType(eLightType_Point);
    ASSERT_TRUE(mgr->Update());
    // Position (1, 2, 3) with range 10: x spans 1 - 10 = -9 to 1 + 10 = 11, and z starts at 3 - 10
    // = -7. Interval 3 fits the x + y diagonal: (1 + 2) * sqrt(0.5) + 10, about 12.12.
    EXPECT_FLOAT_EQ(node->mVol[0].mMin, -9.f);
    EXPECT_FLOAT_EQ(node->mVol[0].mMax, 11.f);
    EXPECT_FLOAT_EQ(node->mVol[2].mMin, -7.f);
    EXPECT_FLOAT_EQ(node->mVol[3].mMax, 3.f * std::sqrt(0.5f) + 10.f);

    struct Setter {
        const char* name;
        void (*set)(CScnLight&);
        // Whether the setter must leave the node queued.
        bool dirties;
    };
    const Setter setters[] = {
        {"intensity", [](CScnLight& l) { l.SetIntensity(2.f); }, false},
        {"range base", [](CScnLight& l) { l.SetRangeBase(1.f); }, false},
        {"inner angle", [](CScnLight& l) { l.SetInnerAngle(0.2f); }, false},
        {"range max", [](CScnLight& l) { l.SetRangeMax(5.f); }, true},
        {"outer angle", [](CScnLight& l) { l.SetOuterAngle(0.5f); }, true},
        {"direction",
         [](CScnLight& l) {
             l.SetDirection({1.f, 0.f, 0.f});
         },
         true},
        {"type", [](CScnLight& l) { l.SetLightType(eLightType_Spot); }, true},
    };
    for (const Setter& s : setters) {
        // Empties the queue first; otherwise a node queued by the previous row would hide a setter
        // that fails to queue it.
        ASSERT_TRUE(mgr->Update());
        ASSERT_FALSE(node->IsQueued());
        s.set(*light);
        // The light is a point light until the last row, so outer angle and direction queue the
        // node whatever the current type.
        EXPECT_EQ(node->IsQueued(), s.dirties) << s.name;
    }
    // An unknown type is the origin alone.
    light->SetLightType(static_cast<ELightType>(7));
    ASSERT_TRUE(mgr->Update());
    for (unsigned k = 0; k < 9; ++k) {
        // Zero even though the light stands at (1, 2, 3): its position is not used.
        EXPECT_EQ(node->mVol[k].mMin, 0.f) << k;
        EXPECT_EQ(node->mVol[k].mMax, 0.f) << k;
    }
    EXPECT_TRUE(mScene.RemoveGroup(mGroup));
}

TEST_F(LightTest, Handle)
{
    gfxScnLight empty;
    // Getters on an empty handle return false or zeros.
    EXPECT_FALSE(empty.IsEnabled());
    EXPECT_EQ(empty.GetIntensity(), 0.f);
    EXPECT_EQ(empty.GetDirection(), (GVec3<float>{0.f, 0.f, 0.f}));
    empty.SetShadowCast(true); // nothing
    EXPECT_FALSE(empty.IsShadowCast());

    CScnLight* l = Light("{ .Scene { .Childs { .l { .Type 'Light' } } } }", "l");
    ASSERT_NE(l, nullptr);
    gfxScnLight light(l);
    EXPECT_EQ(light.GetFrame().GetType(), eFrameType_Light);
    light.SetEnabled(true);
    EXPECT_TRUE(light.IsEnabled());
    light.SetShadowCast(true);
    // Shadow casting is bit 0x2. Enabling left no trace here: the flags without that bit are
    // 0x101, as on the disabled light in the defaults test.
    EXPECT_EQ(l->GetFlags(), 0x103u);
    light.SetShadowCast(false);
    EXPECT_EQ(l->GetFlags(), 0x101u);
    light.SetDiffuse({0.1f, 0.2f, 0.3f, 1.f});
    EXPECT_EQ(light.GetDiffuse(), (gal::TColor{0.1f, 0.2f, 0.3f, 1.f}));
}

} // namespace light_test
} // namespace
