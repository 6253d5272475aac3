// The world's check that an engine animation fits a group document: the
// character shape must match the animation's head.
#include <gtest/gtest.h>

#include "../anm/anim_fixture.h"
#include "anm/api/anmAPI.h"
#include "gfx/api/CWorld.h"
#include "NoAnimCodecs.h"
#include "SceneDoc.h"
#include "VynScope.h"

namespace {
namespace anim_check_test {

using namespace qor;
using namespace anmtest;

namespace {

class AnimCheck : public qortest::CVynTest {
protected:
    void SetUp() override
    {
        qortest::CVynTest::SetUp();
        // The base fixture comes first, and the module is made with the codec set of
        // NoAnimCodecs(). A failed Make() ends the setup, so no test body runs without the module.
        ASSERT_NE(mAnm.Make(nullptr, qortest::NoAnimCodecs()), nullptr);
    }
    // The reverse order of SetUp(): the module ends while what the base fixture set up is still
    // there.
    void TearDown() override
    {
        mAnm.End();
        qortest::CVynTest::TearDown();
    }
    // Borrowed from the module, so it is usable only between SetUp() and TearDown().
    anm::CModuleParts* Parts() const { return mAnm.mParts.get(); }

    anmtest::TTestModule mAnm;
};

} // namespace

TEST_F(AnimCheck, CharacterAnimationsNeedTheCharacterShape)
{
    CTestAnim character, prop;
    ASSERT_TRUE(
        LoadAnim(AnimDoc(Props(30, 10), HeadArray({HNode("Character", {}, {HNode("Skeleton", {}, {HNode("hip")})})}),
                         D({}), D({})),
                 character, Parts(), FileOf("walk")));
    ASSERT_TRUE(LoadAnim(AnimDoc(Props(30, 10), HeadArray({HNode("Root", {}, {HNode("door")})}), D({}), D({})), prop,
                         Parts(), FileOf("door")));
    qortest::CSceneDoc hero("{ .Scene { .Childs { .hero { .Childs { .Skeleton { .Childs { .hip { } } } } } } } }");
    qortest::CSceneDoc doorway("{ .Scene { .Childs { .door { } .frame { } } } }");
    gfx::CWorld* world = vyn::mem::New<gfx::CWorld>();
    // The world is reference counted; this holder keeps it alive through the checks and lets it go
    // when the test ends.
    const dtl::CRefPtr<gfx::CWorld> hold(world);
    const res::CResRef walk(&character), swing(&prop);
    // The four checks pair both documents with both animations. The head with Character and
    // Skeleton fits only the hero, the plain head with a door only the doorway, so a mismatch is
    // refused in both directions.
    EXPECT_TRUE(world->CheckAnimation(res::CResRef(hero.Root()), walk));
    EXPECT_FALSE(world->CheckAnimation(res::CResRef(doorway.Root()), walk));
    EXPECT_TRUE(world->CheckAnimation(res::CResRef(doorway.Root()), swing));
    EXPECT_FALSE(world->CheckAnimation(res::CResRef(hero.Root()), swing));
}

TEST_F(AnimCheck, AnimationsCompareSampleBySample)
{
    CTestAnim a, longer;
    const auto head = HeadArray({HNode("Root", {}, {HNode("door")})});
    ASSERT_TRUE(LoadAnim(AnimDoc(Props(30, 10), head, D({}), D({})), a, Parts(), FileOf("a")));
    // The head is shared and the tracks are alike; only the second property, 2000 against 10,
    // differs, so the inequality below must come from it.
    ASSERT_TRUE(LoadAnim(AnimDoc(Props(30, 2000), head, D({}), D({})), longer, Parts(), FileOf("b")));
    gfx::CWorld* world = vyn::mem::New<gfx::CWorld>();
    const dtl::CRefPtr<gfx::CWorld> hold(world);
    const res::CResRef ra(&a), rb(&longer);
    EXPECT_TRUE(world->CompareAnimations(ra, ra));
    EXPECT_FALSE(world->CompareAnimations(ra, rb));
}

} // namespace anim_check_test
} // namespace
