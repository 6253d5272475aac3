// The mixer: header matching, bind groups, weights and lazy rebinding.
#include "anm_fixture.h"

#include "anm/api/CAnimMixer.h"
#include "anm/util/anmTableHeaders.h"
#include "numeric/vector.h"

namespace {
namespace mixer_test {

using namespace anmtest;
using qor::anmBoneHeader;
using qor::anmMixer;
using qor::anmPropHeader;
using qor::CPropTable;
using Vec3 = qor::GVec3<float>;

anmBoneHeader Bone(std::uint32_t count, float weight, const char* id = "")
{
    anmBoneHeader h;
    h.mCount = count;
    h.mId = Name(id);
    h.mWeight = weight;
    return h;
}

anmPropHeader Prop(std::uint32_t count, const char* id)
{
    anmPropHeader h;
    h.mCount = count;
    h.mId = Name(id);
    return h;
}

template <class T> T Get(const CPropTable& t, std::uint32_t i)
{
    const T* v = t.GetValueAs<T>(i);
    EXPECT_NE(v, nullptr) << "entry " << i;
    return v ? *v : T();
}

using MixerTest = AnmModuleTest;

// output: 0 Hips{2} 1 Positions 2 Fov 3 Arm{1} 4 Positions
CPropTable Output()
{
    CPropTable t;
    t.Add(Name("Hips"), Bone(2, 1.0f));
    t.Add(Name("Positions"), Vec3{0, 0, 0});
    t.Add(Name("Fov"), 0.0f);
    t.Add(Name("Arm"), Bone(1, 1.0f));
    t.Add(Name("Positions"), Vec3{0, 0, 0});
    return t;
}

// input: 0 Arm{1} 1 Positions 2 Hips{2} 3 Fov 4 Positions
CPropTable Input(float hips, float arm)
{
    CPropTable t;
    t.Add(Name("Arm"), Bone(1, arm));
    t.Add(Name("Positions"), Vec3{4, 4, 4});
    t.Add(Name("Hips"), Bone(2, hips));
    t.Add(Name("Fov"), 10.0f);
    t.Add(Name("Positions"), Vec3{8, 8, 8});
    return t;
}

TEST_F(MixerTest, BlendsMatchedChildrenAtTheirHeaderWeight)
{
    CPropTable out = Output();
    CPropTable in = Input(0.5f, 1.0f);
    anmMixer mixer(*Parts(), out, in);
    mixer.Update(1.0f); // full: each bind at its header's weight
    EXPECT_EQ(Get<Vec3>(out, 1), (Vec3{4, 4, 4}));
    EXPECT_FLOAT_EQ(Get<float>(out, 2), 5.0f);
    EXPECT_EQ(Get<Vec3>(out, 4), (Vec3{4, 4, 4}));
    EXPECT_EQ(out.GetFlags(4), 1u);

    // Both headers' "Positions" share one group.
    const auto& binds = mixer.Get()->GetBinds();
    const std::uint32_t g = binds.FindGroup(Name("Positions"));
    ASSERT_NE(g, binds.INVALID_PROPERTY);
    EXPECT_EQ(binds.GetGroup(g)->mBinds.size(), 2u);

    mixer.Update(0.5f); // faded: 0.5 x 0.5 towards the input
    EXPECT_FLOAT_EQ(Get<float>(out, 2), 6.25f);
}

TEST_F(MixerTest, ZeroWeightHeadersAndWeightsWriteNothing)
{
    CPropTable out = Output();
    CPropTable in = Input(1.0f, 0.0f);
    anmMixer mixer(*Parts(), out, in);
    const std::uint32_t counter = out.GetImp()->mValueCounter;
    mixer.Update(0.0f);
    mixer.Update(-1.0f);
    EXPECT_EQ(out.GetImp()->mValueCounter, counter);
    EXPECT_EQ(Get<float>(out, 2), 0.0f);

    mixer.Update(2.0f);
    EXPECT_EQ(Get<Vec3>(out, 1), (Vec3{8, 8, 8}));
    EXPECT_EQ(Get<Vec3>(out, 4), (Vec3{0, 0, 0})); // the arm's input header weighs 0
    EXPECT_EQ(out.GetImp()->mValueCounter, counter + 1);
}

// Headers without a weight blend at full weight; only headers with an id
// are matched on it; a child count past the end stops at the end.
TEST_F(MixerTest, HeadersWithoutWeightOrIdAndOverlongCounts)
{
    CPropTable out;
    out.Add(Name("Cam"), Prop(1, "b"));
    out.Add(Name("Fov"), 1.0f);
    out.Add(Name("Light"), 1u);
    out.Add(Name("AspectRatio"), 1.0f);
    CPropTable in;
    in.Add(Name("Cam"), Prop(1, "a"));
    in.Add(Name("Fov"), 50.0f);
    in.Add(Name("Cam"), Prop(1, "b"));
    in.Add(Name("Fov"), 30.0f);
    in.Add(Name("Light"), 1000u); // runs past the end of the table
    in.Add(Name("AspectRatio"), 3.0f);

    anmMixer mixer(*Parts(), out, in);
    mixer.Update(1.0f);
    EXPECT_EQ(Get<float>(out, 1), 30.0f);
    EXPECT_EQ(Get<float>(out, 3), 3.0f);
}

TEST_F(MixerTest, RebindsOnlyWhenATableOrItsLayoutChanges)
{
    CPropTable out = Output();
    CPropTable in = Input(1.0f, 1.0f);
    anmMixer mixer(*Parts(), out, in);
    mixer.Update(1.0f);
    const qor::TPropTableImp* binds = mixer.Get()->GetBinds().GetImp();
    mixer.SetTables(out, in); // the same tables: nothing to rebind
    mixer.Update(1.0f);
    EXPECT_EQ(mixer.Get()->GetBinds().GetImp(), binds);

    // An entry in front of the input moves every index: the binds follow.
    const float extra = 0.0f;
    ASSERT_NE(in.GetImp()->mTable.insert(0, qor::CPropDef(Name("Extra"), qor::PropTypeOf<float>()), &extra), nullptr);
    *in.GetValueAs<float>(4) = 20.0f;
    mixer.Update(1.0f);
    EXPECT_EQ(Get<float>(out, 2), 20.0f);
}

TEST_F(MixerTest, EmptyHandleAndMissingTable)
{
    anmMixer empty;
    empty.Update(1.0f);
    EXPECT_TRUE(empty.GetOutput().IsEmpty());

    CPropTable out = Output();
    anmMixer half(*Parts());
    half.SetOutput(out);
    const std::uint32_t counter = out.GetImp()->mValueCounter;
    half.Update(1.0f); // no input: nothing happens
    EXPECT_EQ(out.GetImp()->mValueCounter, counter);
    EXPECT_EQ(half.GetOutput().GetImp(), out.GetImp());
}

} // namespace mixer_test
} // namespace
