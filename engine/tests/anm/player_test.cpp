// The animation player and its handle: the clock, sampling at the clock's
// position, writing into tables, and the write-skipping rules.
#include <climits>
#include <vector>

#include "player_fixture.h"

#include "anm/api/CAnimPlayer.h"
#include "anm/codecs/CAnimProvider.h"
#include "anm/codecs/CCodecMgr.h"
#include "anm/api/anmPlayer.h"
#include "anm/api/CTimeController.h"

namespace {
namespace player_test {

using namespace playertest;
using qor::anmPlayer;
using qor::anm::CAnimPlayer;
using qor::anm::CTimeController;

// A clock of `duration` ms already scaled to speed 1.
CTimeController Clock(int duration, std::uint32_t samples = 5)
{
    CTimeController c;
    c.mDuration = duration;
    c.Init(samples);
    return c;
}

TEST(TimeControllerTest, UpdateCases)
{
    struct Case {
        const char* what;
        int start;
        int ms;
        float speed;
        int overflow;
        int time;
        int scaled;
    };
    const Case cases[] = {
        {"speed 0 stands still", 100, 50, 0.0f, 0, 100, 500},
        {"inside the animation", 100, 50, 1.0f, 0, 150, 500},
        {"forward past the end", 480, 50, 1.0f, 30, 500, 500},
        {"negative elapsed plays backward", 100, -30, 1.0f, 0, 70, 500},
        {"backward past the start", 20, 50, -1.0f, 30, 0, 500},
        {"speed 2 rescales, overflow doubled", 200, 160, 2.0f, 20, 250, 250},
        {"speed -2 past the start", 200, 150, -2.0f, 100, 0, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTimeController clock = Clock(500);
        clock.mTime = c.start;
        EXPECT_EQ(clock.Update(c.ms, c.speed), c.overflow);
        EXPECT_EQ(clock.mTime, c.time);
        EXPECT_EQ(clock.mScaledDuration, c.scaled);
    }
}

TEST(TimeControllerTest, SpeedChangeKeepsTheNormalisedPosition)
{
    CTimeController clock = Clock(500);
    clock.mTime = 250;
    clock.Update(0, 2.0f);
    EXPECT_EQ(clock.mTime, 125);
    EXPECT_FLOAT_EQ(clock.GetAverage(), 0.5f);
    clock.mTime = clock.mScaledDuration; // at the end: stays at the end whatever the speed
    clock.Update(0, 0.5f);
    EXPECT_EQ(clock.mTime, 1000);
    EXPECT_EQ(clock.GetAnimTime(), 500);
}

TEST(TimeControllerTest, LoopWrapsOnlyAtTheEndItRunsTo)
{
    CTimeController clock = Clock(500);
    clock.mTime = 500;
    EXPECT_TRUE(clock.Loop());
    EXPECT_EQ(clock.mTime, 0);
    EXPECT_FALSE(clock.Loop());
    clock.mSpeed = -1.0f;
    EXPECT_TRUE(clock.Loop());
    EXPECT_EQ(clock.mTime, 500);
}

class PlayerTest : public CodecTest {
protected:
    void Load(const TAnimSpec& spec, CTestAnim& anim, const char* name = "walk")
    {
        ASSERT_TRUE(LoadAnim(HipsDoc(spec), anim, Parts(), FileOf(name)));
        ASSERT_NE(anim.GetCodecMgr(), nullptr);
    }
};

// 5 samples over 500 ms: frame position = time / 125.
TEST_F(PlayerTest, WritesTheAnalyticFrameAtTheClockPosition)
{
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "raw fixed" : "raw float");
        CTestAnim anim;
        TAnimSpec spec;
        spec.fixed = fixed;
        Load(spec, anim, fixed ? "fixed" : "float");
        qor::CPropTable table = DefaultTable(anim);
        anmPlayer player(RefOf(anim), Info(), table);
        ASSERT_FALSE(player.IsEmpty());

        const float tol = fixed ? 1e-3f : 1e-5f;
        player.SetToSample(2.0f);
        EXPECT_VEC3_NEAR(*Entry<Vec3>(table, "Positions"), HipsPos(2.0f), tol);
        player.SetToTime(0);
        player.Update(60); // frame 0.48
        EXPECT_VEC3_NEAR(*Entry<Vec3>(table, "Positions"), HipsPos(0.48f), tol);
        player.SetToAverage(0.25f);
        EXPECT_VEC3_NEAR(*Entry<Vec3>(table, "Positions"), HipsPos(1.0f), tol);
        EXPECT_EQ(table.GetFlags(table.Find(Name("Positions"), qor::PropTypeOf<Vec3>())), 1u);
    }
}

TEST_F(PlayerTest, LoopOverflowIsFedBackScaledBySpeed)
{
    CTestAnim anim;
    Load({}, anim);
    qor::CPropTable table = DefaultTable(anim);
    anmPlayer player(RefOf(anim), Info(2.0f), table);
    player.Update(240); // 480 animation ms
    player.Update(20);  // 10 ms past the end -> 20 more after the wrap
    CAnimPlayer* p = player.GetPlayer();
    EXPECT_EQ(p->GetState()->mClock.mTime, 20);
    EXPECT_EQ(player.GetAnimState().GetAnimTime(), 40);
    EXPECT_VEC3_NEAR(*Entry<Vec3>(table, "Positions"), HipsPos(40.0f / 125.0f), 1e-5f);

    // Not looping: it rests at the end.
    player.GetAnimState().SetLoop(false);
    player.Update(1000);
    EXPECT_TRUE(player.GetAnimState().IsFinished());
    EXPECT_VEC3_NEAR(*Entry<Vec3>(table, "Positions"), HipsPos(4.0f), 1e-5f);
}

TEST_F(PlayerTest, EndAndSnappedPositions)
{
    CTestAnim anim;
    Load({}, anim);
    for (bool smooth : {true, false}) {
        SCOPED_TRACE(smooth ? "smooth" : "snapped");
        qor::CPropTable table = DefaultTable(anim);
        anmPlayer player(RefOf(anim), Info(1.0f, false, smooth), table);
        player.SetToAverage(1.0f);
        EXPECT_EQ(player.GetPlayer()->GetState()->GetFramePos(), 4.0f);
        EXPECT_EQ(*Entry<Vec3>(table, "Positions"), HipsPos(4.0f));
        player.SetToTime(300); // frame 2.4
        EXPECT_VEC3_NEAR(*Entry<Vec3>(table, "Positions"), HipsPos(smooth ? 2.4f : 2.0f), 1e-5f);
    }
}

TEST_F(PlayerTest, RotationsTakeTheShorterArc)
{
    // Sample 1 is -q of a 90 degree turn about z: halfway must be a 45 degree
    // turn, not a turn the long way round.
    const float h = std::sqrt(0.5f);
    TAnimSpec spec;
    spec.samples = 2;
    spec.rotations = {Quat(0, 0, 0, 1), Quat(0, 0, -h, -h)};
    CTestAnim anim;
    Load(spec, anim);
    qor::CPropTable table = DefaultTable(anim);
    anmPlayer player(RefOf(anim), Info(), table);
    player.SetToSample(0.5f);
    const Quat* q = Entry<Quat>(table, "Rotations");
    ASSERT_NE(q, nullptr);
    const float s = std::sin(0.3926991f), c = std::cos(0.3926991f);
    // Either sign is the same rotation; the blend keeps the first key's sign.
    EXPECT_NEAR(q->z, s, 1e-5f);
    EXPECT_NEAR(q->w, c, 1e-5f);
}

TEST_F(PlayerTest, UnchangedWriteIsSkipped)
{
    CTestAnim anim;
    Load({}, anim);
    qor::CPropTable table = DefaultTable(anim);
    anmPlayer player(RefOf(anim), Info(), table);
    player.Update(100);
    const std::uint32_t counter = table.GetImp()->mValueCounter;
    player.GetPlayer()->CopyOutput();
    EXPECT_EQ(table.GetImp()->mValueCounter, counter);

    // Another writer changed the table: the frame is written again.
    ++table.GetImp()->mValueCounter;
    player.GetPlayer()->CopyOutput();
    EXPECT_EQ(table.GetImp()->mValueCounter, counter + 2);
}

TEST_F(PlayerTest, BlendWeights)
{
    CTestAnim anim;
    Load({}, anim);
    qor::CPropTable table = DefaultTable(anim);
    anmPlayer player(RefOf(anim), Info(), table);
    player.SetToSample(4.0f);
    CAnimPlayer* p = player.GetPlayer();
    p->GetState()->mClock.SetAverage(0.0f);
    const std::uint32_t counter = table.GetImp()->mValueCounter;
    p->BlendOutput(0.0f);
    p->BlendOutput(-1.0f);
    EXPECT_EQ(table.GetImp()->mValueCounter, counter);
    p->BlendOutput(0.25f); // 0.75 x sample 4 + 0.25 x sample 0
    EXPECT_VEC3_NEAR(*Entry<Vec3>(table, "Positions"), HipsPos(3.0f), 1e-5f);
}

TEST_F(PlayerTest, TwoAnimationsOfOneHeadShareBinds)
{
    CTestAnim anim;
    Load({}, anim);
    CTestAnim other;
    TAnimSpec spec;
    spec.base = 100.0f;
    Load(spec, other, "run");
    qor::CPropTable table = DefaultTable(anim);
    anmPlayer player(RefOf(anim), Info(), table);
    player.SetToSample(1.0f);
    const qor::CPropTable binds = player.GetPlayer()->GetBinds();

    player.SetAnimation(RefOf(other), Info());
    EXPECT_EQ(player.GetPlayer()->GetBinds().GetImp(), binds.GetImp());
    player.SetToSample(1.0f);
    EXPECT_VEC3_NEAR(*Entry<Vec3>(table, "Positions"), HipsPos(1.0f, 100.0f), 1e-4f);
    EXPECT_EQ(player.GetAnimState().GetFile(), FileOf("run"));
}

TEST_F(PlayerTest, LayoutChangeRebinds)
{
    CTestAnim anim;
    Load({}, anim);
    qor::CPropTable table = DefaultTable(anim);
    anmPlayer player(RefOf(anim), Info(), table);
    player.SetToSample(1.0f);
    // An empty group in front of everything moves the bound entries down one place.
    const unsigned int none = 0;
    ASSERT_NE(table.GetImp()->mTable.insert(0, qor::CPropDef(Name("Spare"), qor::PropTypeOf<unsigned int>()), &none),
              nullptr);
    player.SetToSample(3.0f);
    EXPECT_VEC3_NEAR(*Entry<Vec3>(table, "Positions"), HipsPos(3.0f), 1e-5f);
}

// The player keeps its binds resolved between frames; a bind group edited in
// place (same list, same layouts) must be followed from the next write on.
TEST_F(PlayerTest, BindGroupEditsReachTheNextWrite)
{
    CTestAnim anim;
    Load({}, anim);
    qor::CPropTable table = DefaultTable(anim);
    anmPlayer player(RefOf(anim), Info(), table);
    player.SetToSample(1.0f);
    CAnimPlayer::TBindList binds = player.GetPlayer()->GetBinds();
    const std::uint32_t at = binds.FindGroup(Name("Positions"));
    ASSERT_NE(at, CAnimPlayer::TBindList::INVALID_PROPERTY);
    auto* group = binds.GetGroupForWrite(at);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->mBinds.size(), 1u);
    const qor::anm::TBindAnim bind = group->mBinds[0];
    const std::uint32_t layout = table.GetPTable()->mVersion;
    auto mark = [&table] {
        *table.GetValueAs<Vec3>(table.Find(Name("Positions"), qor::PropTypeOf<Vec3>())) = Vec3(-7.0f, -7.0f, -7.0f);
    };

    // Unbound: the entry keeps what it holds.
    group->mBinds.clear();
    mark();
    player.SetToSample(3.0f);
    EXPECT_EQ(*Entry<Vec3>(table, "Positions"), Vec3(-7.0f, -7.0f, -7.0f));

    // Bound again: written again.
    ASSERT_NE(group->mBinds.push_back(bind), nullptr);
    player.SetToSample(2.0f);
    EXPECT_VEC3_NEAR(*Entry<Vec3>(table, "Positions"), HipsPos(2.0f), 1e-5f);

    // Rewritten in place (same array, same count) to a frame element past
    // the end: nothing written; restored, written again.
    group->mBinds[0] = qor::anm::TBindAnim{bind.mOffset + 100, bind.mIndex};
    mark();
    player.SetToSample(3.0f);
    EXPECT_EQ(*Entry<Vec3>(table, "Positions"), Vec3(-7.0f, -7.0f, -7.0f));
    group->mBinds[0] = bind;
    player.SetToSample(2.0f);
    EXPECT_VEC3_NEAR(*Entry<Vec3>(table, "Positions"), HipsPos(2.0f), 1e-5f);

    // Another property's id in the group: the provider of that property
    // (rotations, which this animation does not drive) writes nothing here.
    group->mPropId = 1;
    mark();
    player.SetToSample(1.0f);
    EXPECT_EQ(*Entry<Vec3>(table, "Positions"), Vec3(-7.0f, -7.0f, -7.0f));
    group->mPropId = 0;
    player.SetToSample(4.0f);
    EXPECT_VEC3_NEAR(*Entry<Vec3>(table, "Positions"), HipsPos(4.0f), 1e-5f);
    EXPECT_EQ(table.GetPTable()->mVersion, layout) << "no layout change: only the groups moved";
}

// Frames copied through the player's plan (into its own output) must land
// exactly as the copy with a check per bind (into any other table) puts
// them, whatever the position group binds: entries of other types, entries
// past the table, elements past the frame.
TEST_F(PlayerTest, PlannedCopiesWriteWhatCheckedCopiesWrite)
{
    CTestAnim anim;
    Load({}, anim);
    qor::CPropTable table = DefaultTable(anim);
    qor::CPropTable other = DefaultTable(anim);
    anmPlayer player(RefOf(anim), Info(), table);
    player.SetToSample(1.0f);
    CAnimPlayer* p = player.GetPlayer();
    CAnimPlayer::TBindList binds = p->GetBinds();
    const std::uint32_t at = binds.FindGroup(Name("Positions"));
    ASSERT_NE(at, CAnimPlayer::TBindList::INVALID_PROPERTY);
    auto* group = binds.GetGroupForWrite(at);
    ASSERT_NE(group, nullptr);
    ASSERT_FALSE(group->mBinds.empty());
    const qor::anm::TBindAnim bind = group->mBinds[0];
    const std::uint32_t entries = table.GetSize();
    ASSERT_EQ(other.GetSize(), entries);
    const qor::anm::CAnimProvider* provider = p->GetCodecMgr()->GetProvider(static_cast<std::uint32_t>(group->mPropId));
    ASSERT_NE(provider, nullptr);
    const std::uint32_t frameCount = provider->GetFrame().mCount;
    ASSERT_GT(frameCount, 0u);

    std::vector<std::vector<qor::anm::TBindAnim>> cases = {
        {bind},
        {bind, {bind.mOffset, entries}, {bind.mOffset, entries + 7}},
        {{frameCount - 1, bind.mIndex}, bind},
        {bind, {frameCount, bind.mIndex}},
        {{frameCount + 3, bind.mIndex}, {0xFFFFFFFFu, bind.mIndex}},
        {{0xFFFFFFFFu, bind.mIndex}, bind},
    };
    std::vector<qor::anm::TBindAnim> everyEntry;
    for (std::uint32_t i = 0; i < entries; ++i) everyEntry.push_back({bind.mOffset, i});
    cases.push_back(everyEntry);

    auto reset = [](qor::CPropTable& t) {
        for (std::uint32_t i = 0; i < t.GetSize(); ++i)
            if (Vec3* v = t.GetValueAs<Vec3>(i)) *v = Vec3(-7.0f, -7.0f, -7.0f);
        t.ClearAllModified();
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "case " << c);
        group->mBinds.clear();
        for (const qor::anm::TBindAnim& b : cases[c]) ASSERT_NE(group->mBinds.push_back(b), nullptr);
        // The first copy after an edit plans again; the second runs the plan.
        for (int pass = 0; pass < 2; ++pass) {
            reset(table);
            p->CopyFrames(table.GetImp()->mTable, p->GetBinds(), 2.5f);
        }
        reset(other);
        p->CopyFrames(other.GetImp()->mTable, p->GetBinds(), 2.5f);
        for (std::uint32_t i = 0; i < entries; ++i) {
            EXPECT_EQ(table.GetFlags(i), other.GetFlags(i)) << "entry " << i;
            if (const Vec3* v = table.GetValueAs<Vec3>(i)) EXPECT_EQ(*v, *other.GetValueAs<Vec3>(i)) << "entry " << i;
            if (const Quat* q = table.GetValueAs<Quat>(i)) EXPECT_EQ(*q, *other.GetValueAs<Quat>(i)) << "entry " << i;
        }
    }
}

TEST_F(PlayerTest, InvalidSourcesAndEmptyHandles)
{
    anmPlayer empty;
    empty.Update(10);
    empty.SetToAverage(0.5f);
    EXPECT_TRUE(empty.GetOutput().IsEmpty());
    EXPECT_TRUE(empty.GetAnimState().IsFinished());

    CTestDoc doc;
    anmPlayer player;
    player.SetAnimation(qor::res::CResRef(&doc), Info());
    EXPECT_TRUE(player.IsEmpty());

    // A player without a source (made of the module of the parts its
    // handle was given): zero-length clock, looping, must not spin.
    qor::CPropTable table;
    player.SetOutput(table);
    EXPECT_TRUE(player.IsEmpty()) << "without an animation or parts no module is known";
    player = anmPlayer(*Parts());
    player.SetOutput(table);
    ASSERT_FALSE(player.IsEmpty());
    player.Update(100);
    player.Update(-100);
    player.SetToSample(3.0f);
    EXPECT_EQ(player.GetPlayer()->GetState()->mClock.mTime, 0);
}

} // namespace player_test
} // namespace
