// Particle effects: the catalogue's entries, lifetimes counted in updates,
// the exclusion area, linking or placing, and entries a damaged file holds.
#include <string>
#include <vector>

#include "game/ParticleManager.h"
#include "game/ParticleStage.h"
#include "play_fixture.h"

namespace particles_test {

namespace {

using qor::GVec3;

// Records what the manager asks of the scene.
class CStage : public qor::IParticleStage {
public:
    // The one call that leaves no log entry, so a launch refused because of the target's position
    // still shows an empty log.
    GVec3<float> GetPosition(const qor::gfxScnObj&) override { return mTargetPos; }
    qor::gfxScnObj CreateEffect(const HStrNS& name, const qor::resFileId& file) override
    {
        // The buffer is zeroed because the result of GetFullName is ignored: whatever happens, a
        // terminated string is appended to the log.
        char full[128] = {};
        (void)file.GetFullName(full, sizeof full);
        mLog.push_back(std::string("create ") + name.c_str() + " " + full);
        return qor::gfxScnObj();
    }
    void Attach(const qor::gfxScnObj&, const qor::gfxScnObj&) override { mLog.push_back("attach"); }
    void Place(const qor::gfxScnObj&, const GVec3<float>& p) override
    {
        // std::to_string prints floats with six decimals, which is why the expected log reads
        // 1.500000 and not 1.5.
        mLog.push_back("place " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z));
    }
    void Release(const qor::gfxScnObj&) override { mLog.push_back("release"); }
    void RemoveGroup() override { mLog.push_back("remove group"); }
    GVec3<float> mTargetPos{1, 2, 3};
    std::vector<std::string> mLog;
};

class Particles : public playtest::CPlayTest {
protected:
    // The tests launch by position in this list, counted from 0: spark is 0, twice is 4, and the
    // bare 7 at the end is entry 9 of ten. Entries 5 to 9 are each malformed in one way, so
    // inserting or reordering entries means changing the indices in the tests.
    qor::res::CResLock List()
    {
        return Doc("{ .particles ["
                   "{ .name spark .file @\"fx/spark.vis\" .linked True .duration 1.5 .offset [9.0 9.0 9.0] }"
                   "{ .name snow .file @\"fx/snow.vis\" .linked false .duration 0.099 .offset [0.5 0.0 -1.0] }"
                   "{ .name blink .file @\"fx/b.vis\" .linked no .duration 0.01 }"
                   "{ .name fenced .file @\"fx/f.vis\" .linked no .duration 1.0 .exclusion_area [0.0 0.0 1.0 2.0] }"
                   "{ .name twice .file @\"fx/t.vis\" .linked no .duration 0.1 }"
                   "{ .file @\"fx/noname.vis\" .linked no .duration 1.0 }"
                   "{ .name intdur .file @\"fx/i.vis\" .linked no .duration 1 }"
                   "{ .name shortoff .file @\"fx/s.vis\" .linked no .duration 1.0 .offset [1.0 2.0] }"
                   "{ .name shortarea .file @\"fx/s.vis\" .linked no .duration 1.0 .exclusion_area [1.0 2.0 3.0] }"
                   "7"
                   "] }")(playtest::HStr("particles"));
    }
};

TEST_F(Particles, LinkedEffectsIgnoreTheOffsetAndOthersArePlacedBesideTheTarget)
{
    CStage stage;
    {
        // The inner block ends the manager's life before the log is compared, and the expected log
        // closes with "remove group". The stage is declared outside because the manager keeps
        // using it through the pointer.
        qor::CParticleManager fx(List(), &stage);
        fx.LaunchParticleFX(qor::gfxScnObj(), 0);
        fx.LaunchParticleFX(qor::gfxScnObj(), 1);
        ASSERT_EQ(fx.mInstances.size(), 2u);
        // An update stands for 0.05 s: 1.5 s gives 30. The count is cut, not rounded, so 0.099 s,
        // or 1.98 updates, gives 1.
        EXPECT_EQ(fx.mInstances[0].mUpdatesLeft, 30u) << "1.5 s";
        EXPECT_EQ(fx.mInstances[1].mUpdatesLeft, 1u) << "0.099 s";
    }
    // Spark is linked, so it is attached and its offset of 9 appears nowhere. Snow is placed at
    // target plus offset: (1, 2, 3) + (0.5, 0, -1) = (1.5, 2, 2).
    const std::vector<std::string> want = {"create spark fx/spark.vis", "attach", "create snow fx/snow.vis",
                                           "place 1.500000 2.000000 2.000000", "remove group"};
    EXPECT_EQ(stage.mLog, want);
}

TEST_F(Particles, LifetimesEndInLaunchOrder)
{
    CStage stage;
    qor::CParticleManager fx(List(), &stage);
    fx.LaunchParticleFX(qor::gfxScnObj(), 4); // 2 updates
    fx.LaunchParticleFX(qor::gfxScnObj(), 1); // 1 update
    fx.LaunchParticleFX(qor::gfxScnObj(), 0); // 30 updates
    fx.LaunchParticleFX(qor::gfxScnObj(), 2); // 0.01 s: 0 updates, gone at the first
    // Removes the 1-update and the 0-update effects together, the latter without its count going
    // below zero. The two survivors keep their launch order, with 2 - 1 = 1 and 30 - 1 = 29
    // updates left.
    fx.Update();
    ASSERT_EQ(fx.mInstances.size(), 2u);
    EXPECT_EQ(fx.mInstances[0].mUpdatesLeft, 1u) << "the 2-update effect stays first";
    EXPECT_EQ(fx.mInstances[1].mUpdatesLeft, 29u);
    fx.Update();
    ASSERT_EQ(fx.mInstances.size(), 1u);
    // Two updates have run and the last effect has 28 left, so these 28 bring it to its end.
    for (int i = 0; i < 28; ++i) fx.Update();
    EXPECT_EQ(fx.mInstances.size(), 0u) << "released by the 30th update";
}

TEST_F(Particles, ExclusionIndexAndDamagedEntriesLaunchNothing)
{
    const struct {
        const char* name;
        std::uint32_t index;
        GVec3<float> target;
        bool launched;
    } cases[] = {
        {"target inside the exclusion area", 3, GVec3<float>(1, 2, 0), false}, // bounds are inside
        {"target outside it", 3, GVec3<float>(1.01f, 2, 0), true},
        {"index equal to the count", 10, GVec3<float>(0, 0, 0), false},
        {"far past the list", 0xFFFFFFFFu, GVec3<float>(0, 0, 0), false},
        {"no name", 5, GVec3<float>(0, 0, 0), false},
        {"integer duration", 6, GVec3<float>(0, 0, 0), false},
        {"short offset", 7, GVec3<float>(0, 0, 0), false},
        {"short exclusion area", 8, GVec3<float>(0, 0, 0), false},
        {"an entry that is not a dictionary", 9, GVec3<float>(0, 0, 0), false},
    };
    // Each case gets its own stage and manager, and the log is checked while the manager is still
    // alive, before its end can add an entry. The x of 1.01 lies just past the area's edge at 1,
    // while (1, 2) lies exactly on its corner.
    for (const auto& c : cases) {
        CStage stage;
        stage.mTargetPos = c.target;
        qor::CParticleManager fx(List(), &stage);
        fx.LaunchParticleFX(qor::gfxScnObj(), c.index);
        EXPECT_EQ(fx.mInstances.size(), c.launched ? 1u : 0u) << c.name;
        EXPECT_EQ(!stage.mLog.empty(), c.launched) << c.name << ": no group or object made";
    }
    CStage stage;
    // With a default-constructed lock there is no list to index, so even index 0 must be refused.
    qor::CParticleManager empty(qor::res::CResLock(), &stage);
    empty.LaunchParticleFX(qor::gfxScnObj(), 0);
    EXPECT_TRUE(empty.mInstances.empty()) << "no catalogue";
}

} // namespace

} // namespace particles_test
