// Lens flares: the switch the flare visuals read, and the standard flare
// from the package put on the objects named with a prefix.
#include "game/LensFlareHelper.h"
#include "gfx/api/gfxScnObj.h"
#include "package_fixture.h"

namespace lens_flare_test {

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// The flare switch is reached through static calls, so its state outlives a test. Tearing down
// turns it on again, and a test that left it off cannot change what later tests see.
class LensFlares : public playtest::CPackageRenderTest {
protected:
    void TearDown() override
    {
        // Runs before the base class's own tear-down.
        LensFlareHelper::EnableLensFlares();
        playtest::CPackageRenderTest::TearDown();
    }
    gfxScnObj Add(gfxScnGrp& group, const char* name)
    {
        gfxScnObj object = group.CreateObject(HStr(name), res::CResRef(), true);
        EXPECT_TRUE(object.IsOk()) << name;
        return object;
    }
    static unsigned Layer(const gfxScnObj& object)
    {
        // The mask drops the other flag bits and the shift brings the layer down to a plain
        // number, so an object on layer fifteen reads as 15 whatever else its flags hold.
        return (object.Get()->GetFlags() & gfx::kFrameLayerMask) >> gfx::kFrameLayerShift;
    }
};

TEST(LensFlareSwitch, OnUntilDisabled)
{
    EXPECT_TRUE(LensFlareHelper::AreLensFlaresEnabled());
    LensFlareHelper::DisableLensFlares();
    EXPECT_FALSE(LensFlareHelper::AreLensFlaresEnabled());
    // A second disable, then a single enable below: the switch is a flag and not a counter, so one
    // enable undoes two disables.
    LensFlareHelper::DisableLensFlares();
    EXPECT_FALSE(LensFlareHelper::AreLensFlaresEnabled());
    LensFlareHelper::EnableLensFlares();
    EXPECT_TRUE(LensFlareHelper::AreLensFlaresEnabled());
}

TEST_F(LensFlares, PrefixMatchedObjectsGetTheFlareOnLayerFifteen)
{
    if (IsSkipped() || HasFatalFailure()) return;
    gfxScnGrp lights = mScene.CreateGroup(HStr("lights"), res::CResRef(), true);
    gfxScnGrp more = mScene.CreateGroup(HStr("more"), res::CResRef(), true);
    // The match ignores case ("LensLight01") and looks at the start of the name only: "len" is
    // shorter than the prefix and "flare_lens" has it at the end. Matches sit in two groups, so
    // stopping after the first group would fail.
    const struct {
        gfxScnGrp* group;
        const char* name;
        bool match;
    } cases[] = {{&lights, "lens", true},
                 {&lights, "LensLight01", true},
                 {&more, "lens_2", true},
                 {&lights, "len", false},
                 {&more, "flare_lens", false}};
    // Filled in the order of the cases, so index i means the same object in both.
    std::vector<gfxScnObj> objects;
    for (const auto& c : cases) objects.push_back(Add(*c.group, c.name));
    ASSERT_TRUE(LensFlareHelper::AddLensFlaresToScene(mScene, HStr("lens")));
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const gfxScnObj& o = objects[i];
        const int flare = o.FindVisual(HStr("lens_flare"));
        // FindVisual gives a negative index when the object has no visual of that name.
        EXPECT_EQ(flare >= 0, cases[i].match) << cases[i].name;
        EXPECT_EQ(Layer(o), cases[i].match ? 15u : 0u) << cases[i].name;
        if (flare >= 0) EXPECT_TRUE(o.GetVisual(flare).IsOk());
    }
    // No object matching: true, nothing changed.
    EXPECT_TRUE(LensFlareHelper::AddLensFlaresToScene(mScene, HStr("spot")));
    // Object 3 is "len", which neither prefix matches, so it must still carry no visual after both
    // calls.
    EXPECT_EQ(objects[3].GetNumVisuals(), 0);
}

TEST_F(LensFlares, EmptySceneIsRefusedAndAMissingFlareIsReported)
{
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_FALSE(LensFlareHelper::AddLensFlaresToScene(gfxScene(), HStr("lens")));
    // Without the package the flare cannot be made: the object still moves
    // to the flare layer, and the answer says the flare is missing.
    gfxScnGrp lights = mScene.CreateGroup(HStr("lights"), res::CResRef(), true);
    gfxScnObj lamp = Add(lights, "lens_lamp");
    // The file system is shared by the whole process, so the package goes back in straight after
    // the call under test and before the checks.
    ASSERT_TRUE(vyn::io::CFileSystem::GetInstance()->RemoveFileSystem(mPackage));
    EXPECT_FALSE(LensFlareHelper::AddLensFlaresToScene(mScene, HStr("lens")));
    vyn::io::CFileSystem::GetInstance()->AddFileSystem(mPackage);
    EXPECT_EQ(Layer(lamp), 15u);
    EXPECT_LT(lamp.FindVisual(HStr("lens_flare")), 0);
}

} // namespace

} // namespace lens_flare_test
