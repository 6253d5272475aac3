#pragma once
// Scene animations on small hand-built hierarchies, for the tests of the
// scene and hierarchy animations, the layer lists, the root controllers and
// the event dispatcher: the animation module with its codecs, test
// animations that stay loaded for the test, and scene objects with a
// skeletal hierarchy ("hero" > "Skeleton" > "Hips").
//
//   CTestAnim& walk = Load(BoneDoc(), "walk");
//   Hero hero;                       // an object, its root and bones
//   gfx::CAnimLayerList list; list.RegisterObj(hero.obj);

#include <cmath>
#include <memory>
#include <vector>

#include "../anm/player_fixture.h"
#include "anm/api/CFadeQueue.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnObj.h"
#include "vyn/mem/memory.h"

namespace guttest {

using namespace playertest;
using qor::gfx::CHierarchyNode;
using qor::gfx::CHierarchyRoot;
using qor::gfx::THStr;
using qor::gfx::TQuatf;
using qor::gfx::TVec3f;

inline qor::anmSourceInfo Once(float speed = 1.0f) { return Info(speed, false); }

inline qor::anmTransitionInfo At(float point, float fade = 0.0f)
{
    qor::anmTransitionInfo t;
    t.mTransition = point;
    t.mFade = fade;
    return t;
}

// Bone k's position at sample k of BoneDoc: (k, 2k, 3k).
inline Vec3 BonePos(float k) { return {k, 2.0f * k, 3.0f * k}; }

// A character animation for "hero": root motion on "Character" (RootPos,
// RootRot of player_fixture.h) and the "Hips" bone at BonePos + base, over
// `samples` samples at 10 per second.
inline CDoc BoneDoc(std::uint32_t samples = 5, float base = 0.0f, bool turning = false)
{
    std::vector<Vec3> pos, bones, scl;
    std::vector<Quat> rot, bonerot;
    for (std::uint32_t k = 0; k < samples; ++k) {
        pos.push_back(RootPos(float(k)));
        rot.push_back(RootRot(float(k), turning));
        scl.push_back(Vec3{1.0f, 1.0f, 1.0f});
        const Vec3 b = BonePos(float(k));
        bones.push_back(Vec3{b.x + base, b.y + base, b.z + base});
        bonerot.push_back(Quat(0, 0, 0, 1));
    }
    const HNode hips{"Hips", {{"BonePos", U(0)}, {"BoneRot", U(0)}}};
    const HNode skeleton{"Skeleton", {}, {hips}};
    const HNode character{
        "Character", {{"Positions", U(0)}, {"Rotations", U(0)}, {"Scales", U(0)}}, {skeleton}, "Character"};
    const anmtest::CTree props =
        anmtest::D({{"Version", U(7)}, {"framerate", U(10)}, {"duration", U(samples)}, {"Character", U(1)}});
    return AnimDoc(props, HeadArray({HNode{"Root", {}, {character}}}),
                   D({{"Positions", RawBlock<Vec3>("RawFloatSample", pos, {0})},
                      {"Rotations", RawBlock<Quat>("RawFloatSample", rot, {0})},
                      {"Scales", RawBlock<Vec3>("RawFloatSample", scl, {0})},
                      {"BonePos", RawBlock<Vec3>("RawFloatSample", bones, {0})},
                      {"BoneRot", RawBlock<Quat>("RawFloatSample", bonerot, {0})}}),
                   D({}));
}

// The module with its codecs and animations that live through the test.
class CGutTest : public CodecTest {
protected:
    void TearDown() override
    {
        mAnims.clear(); // codec managers go while the codec layer is installed
        CodecTest::TearDown();
    }
    CTestAnim& Load(const CDoc& doc, const char* name)
    {
        mAnims.push_back(std::make_unique<CTestAnim>());
        EXPECT_TRUE(LoadAnim(doc, *mAnims.back(), Parts(), FileOf(name)));
        return *mAnims.back();
    }
    std::vector<std::unique_ptr<CTestAnim>> mAnims;
};

// A plain hierarchy without frames: "Root" > "Hips" > "Knee", and "Arm"
// under "Root". Freed with the fixture.
struct Tree {
    CHierarchyRoot* root = qor::vyn::mem::New<CHierarchyRoot>(nullptr, THStr("Root"));
    CHierarchyNode* hips = Add("Hips", root);
    CHierarchyNode* knee = Add("Knee", hips);
    CHierarchyNode* arm = Add("Arm", root);
    ~Tree() { qor::vyn::mem::Delete(root); }
    CHierarchyNode* Add(const char* name, CHierarchyNode* parent)
    {
        auto* n = qor::vyn::mem::New<CHierarchyNode>(nullptr, THStr(name), nullptr);
        EXPECT_TRUE(parent->Link(n));
        return n;
    }
};

// A scene object "hero" whose root holds "Skeleton" > "Hips", visible.
struct Hero {
    qor::gfx::CScnObj* obj = nullptr;
    CHierarchyRoot* root = nullptr;
    CHierarchyNode* hips = nullptr;
    explicit Hero(const char* name = "hero")
    {
        obj = qor::vyn::mem::New<qor::gfx::CScnObj>();
        obj->AddRef();
        root = qor::vyn::mem::New<CHierarchyRoot>(obj, THStr(name));
        EXPECT_TRUE(static_cast<qor::gfx::CScnFrame*>(obj)->Init(THStr(name), root));
        obj->SetFlags(obj->GetFlags() | qor::gfx::kFrameVisible);
        CHierarchyNode* skeleton = Bone("Skeleton", root);
        hips = Bone("Hips", skeleton);
    }
    ~Hero()
    {
        obj->End();
        obj->Release();
    }
    static CHierarchyNode* Bone(const char* name, CHierarchyNode* parent)
    {
        return qor::gfx::CScnFrame::AddChild(THStr(name), qor::gfx::IdentityAffine(), TVec3f{1, 1, 1}, parent);
    }
};

inline void ExpectVec(const TVec3f& v, const Vec3& e, float tol = 1e-4f)
{
    EXPECT_NEAR(v.x, e.x, tol);
    EXPECT_NEAR(v.y, e.y, tol);
    EXPECT_NEAR(v.z, e.z, tol);
}

// The same rotation: q and -q are one.
inline void ExpectRot(const TQuatf& q, const TQuatf& e, float tol = 1e-4f)
{
    const float d = std::fabs(q.x * e.x + q.y * e.y + q.z * e.z + q.w * e.w);
    EXPECT_NEAR(d, 1.0f, tol);
}

} // namespace guttest
