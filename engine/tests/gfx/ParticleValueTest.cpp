// Ranged and interpolated particle values: reading the ranges from a
// visual document, drawing a particle's keys, laying its life out in spans,
// interpolating, and the inspection group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/visuals/CInterpolableProperty.h"
#include "gfx/visuals/CRangedValue.h"
#include "SceneDoc.h"
#include "VynScope.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"
#include "vyn/utils/CRandGenerator.h"

namespace {
namespace particle_value_test {

using namespace qor;
using namespace qor::gfx;
using qor::vyn::utils::CRandGenerator;
using qor::vyn::utils::gRand;

using V3 = GVec3<float>;
using THStr = vyn::HashString<vyn::CHStrMgrNS>;
// This is the largest finite float. A span that is not in use has it as its start, so no ordinary
// age reaches that span.
constexpr float kOff = 3.4028235e38f;

struct ParticleValueTest : qortest::CVynTest {
    // The next n numbers the process-wide generator will give.
    static std::vector<float> NextRands(unsigned n)
    {
        // A second generator is started from the current state, so looking ahead does not advance
        // gRand. The numbers match only if Init is the next thing to draw; any other draw in
        // between would shift them.
        CRandGenerator peek(gRand.GetState());
        std::vector<float> out;
        for (unsigned i = 0; i < n; ++i) out.push_back(peek.Rand());
        return out;
    }
};

TEST_F(ParticleValueTest, DocumentsReadOrRefused)
{
    // The last five fields are the state expected after Init, for refused documents as well, so
    // each row also fixes how much a failed read leaves behind.
    struct Case {
        const char* what;
        const char* body; // the value under "size"
        bool ok;
        float min1, max1;
        std::int32_t e1, e2, e3;
    };
    // Flags are cut to whole numbers with their sign kept: 0.5 becomes 0 and -1 stays -1. Among
    // the refused rows, a wrong number of keys leaves pair 1 at zero, while a missing .enabled
    // still leaves it at 3 and 4, because the pairs are stored before the flags are looked for.
    const Case cases[] = {
        {"the documented example", ".values [ [ 0.1 0.2 ] [ 0.5 0.6 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 1 0 0 ]", true, 0.5f,
         0.6f, 1, 0, 0},
        {"integers and mixed kinds", ".values [ [ 1 2 ] [ -3 4.5 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 0.5 1 -1 ]", true, -3.f,
         4.5f, 0, 1, -1},
        {"pairs as nodes", ".values [ [ [ 1 ] 2 ] [ 7 8 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 1 1 1 ]", true, 7.f, 8.f, 1, 1,
         1},
        {"three keys", ".values [ [ 1 2 ] [ 3 4 ] [ 5 6 ] ] .enabled [ 1 0 0 ]", false, 0, 0, 0, 0, 0},
        {"five keys", ".values [ [ 1 2 ] [ 3 4 ] [ 5 6 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 1 0 0 ]", false, 0, 0, 0, 0, 0},
        {"a key of three numbers", ".values [ [ 1 2 ] [ 3 4 5 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 1 0 0 ]", false, 0, 0, 0,
         0, 0},
        {"no enabled", ".values [ [ 1 2 ] [ 3 4 ] [ 0 0 ] [ 0 0 ] ]", false, 3.f, 4.f, 0, 0, 0},
        {"no values", ".enabled [ 1 0 0 ]", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        qortest::CSceneDoc doc(std::string("{ .size { ") + c.body + " } }");
        CRangedValue<float> v;
        EXPECT_EQ(v.Init(doc.Root(), THStr("size")), c.ok) << c.what;
        // The name is set even when the body is refused, so it says nothing about whether the read
        // succeeded.
        EXPECT_EQ(v.GetName(), THStr("size")) << c.what;
        EXPECT_FLOAT_EQ(v.GetRange(1).mMin, c.min1) << c.what;
        EXPECT_FLOAT_EQ(v.GetRange(1).mMax, c.max1) << c.what;
        EXPECT_EQ(v.GetEnabled(1), c.e1) << c.what;
        EXPECT_EQ(v.GetEnabled(2), c.e2) << c.what;
        EXPECT_EQ(v.GetEnabled(3), c.e3) << c.what;
    }
    // The pairs read before a bad one keep their values.
    qortest::CSceneDoc partial("{ .size { .values [ [ 1 2 ] [ 3 4 ] [ 5 ] [ 0 0 ] ] .enabled [ 1 1 1 ] } }");
    CRangedValue<float> v;
    EXPECT_FALSE(v.Init(partial.Root(), THStr("size")));
    EXPECT_FLOAT_EQ(v.GetRange(1).mMax, 4.f);
    // The document asks for 1 1 1, but the bad third pair ends the read before the flags are
    // taken.
    EXPECT_EQ(v.GetEnabled(1), 0);
    // An absent key changes nothing, not even the name.
    EXPECT_FALSE(v.Init(partial.Root(), THStr("alpha")));
    EXPECT_EQ(v.GetName(), THStr("size"));

    // For a vector value each end of a pair is itself a list of three numbers, one level deeper
    // than for floats.
    qortest::CSceneDoc colour(
        "{ .color { .values [ [ [ 1 0 0 ] [ 0 0 1 ] ] [ [ 0 1 0 ] [ 0 1 0 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] "
        "[ [ 0 0 0 ] [ 0 0 0 ] ] ] .enabled [ 1 0 0 ] } }");
    CRangedValue<V3> c;
    ASSERT_TRUE(c.Init(colour.Root(), THStr("color")));
    EXPECT_EQ(c.GetRange(0).mMin, (V3{1, 0, 0}));
    EXPECT_EQ(c.GetRange(0).mMax, (V3{0, 0, 1}));
    EXPECT_EQ(c.GetRange(1).mMax, (V3{0, 1, 0}));
}

TEST_F(ParticleValueTest, SpansFollowTheEnabledKeys)
{
    // Keys are packed as they are drawn: key j + 1 comes from pair drawnPairs[j]. With keys 1 and
    // 3 enabled, key 2 of the property therefore comes from pair 3.
    struct Case {
        const char* what;
        std::int32_t e1, e2, e3;
        float lifetime;
        std::vector<std::pair<float, float>> spans; // the active ones, in order
        std::vector<unsigned> drawnPairs;           // pair of each key after key 0
    };
    // The lifetime is shared equally among the enabled keys, whatever their numbers. Keys 2 and 3
    // with a lifetime of 4 give 4 / 2 = 2 for each span, so {0, 2} and {2, 4}. Any flag other than
    // 0 counts as enabled, as -1 and 7 show.
    const Case cases[] = {
        {"none", 0, 0, 0, 2, {}, {}},
        {"keys 1 and 3", 1, 0, 1, 2, {{0, 1}, {1, 2}}, {1, 3}},
        {"key 3 alone", 0, 0, 1, 2, {{0, 2}}, {3}},
        {"key 2 alone", 0, 1, 0, 2, {{0, 2}}, {2}},
        {"all three", 1, 1, 1, 3, {{0, 1}, {1, 2}, {2, 3}}, {1, 2, 3}},
        {"keys 2 and 3", 0, 1, 1, 4, {{0, 2}, {2, 4}}, {2, 3}},
        {"flags -1 and 7", -1, 0, 7, 2, {{0, 1}, {1, 2}}, {1, 3}},
    };
    // One value serves all the rows, so each row has to set all three flags or it would inherit
    // those of the row before.
    CRangedValue<float> value;
    // Pair k draws in [10k, 10k + 1].
    for (unsigned k = 0; k < 4; ++k) value.SetRange(k, 10.f * k, 10.f * k + 1.f);
    for (const Case& c : cases) {
        value.SetEnabled(1, c.e1);
        value.SetEnabled(2, c.e2);
        value.SetEnabled(3, c.e3);
        // One number is used for key 0 and one for each enabled pair. A disabled pair uses none;
        // if it did, the later keys would no longer match r. For keys 1 and 3 the last key is 30 +
        // r[2].
        const std::vector<float> r = NextRands(1 + static_cast<unsigned>(c.drawnPairs.size()));
        CInterpolableProperty<float> p;
        p.Init(value, c.lifetime);
        EXPECT_FLOAT_EQ(p.GetKey(0), r[0]) << c.what;
        // The current value is already key 0 after Init, before any call to Interpolate.
        EXPECT_FLOAT_EQ(p.GetCurrent(), r[0]) << c.what;
        for (unsigned j = 0; j < c.drawnPairs.size(); ++j)
            EXPECT_FLOAT_EQ(p.GetKey(j + 1), 10.f * c.drawnPairs[j] + r[j + 1]) << c.what << " key " << j + 1;
        for (unsigned i = 0; i < 3; ++i) {
            if (i < c.spans.size()) {
                ASSERT_TRUE(p.IsSpanActive(i)) << c.what << " span " << i;
                EXPECT_FLOAT_EQ(p.GetSpan(i).mStart, c.spans[i].first) << c.what << " span " << i;
                EXPECT_FLOAT_EQ(p.GetSpan(i).mEnd, c.spans[i].second) << c.what << " span " << i;
                EXPECT_FLOAT_EQ(p.GetDuration(i), c.spans[i].second - c.spans[i].first) << c.what << " span " << i;
            } else {
                EXPECT_EQ(p.GetSpan(i).mStart, kOff) << c.what << " span " << i;
            }
        }
        // The life's end lands on the last drawn key.
        p.Interpolate(c.lifetime);
        // With no enabled key the index is 0, so this row expects key 0 at the end of life.
        EXPECT_FLOAT_EQ(p.GetCurrent(), p.GetKey(static_cast<unsigned>(c.drawnPairs.size()))) << c.what;
    }
}

TEST_F(ParticleValueTest, InterpolationBetweenKeys)
{
    // Pairs with equal ends make the draws certain: the keys are 0, 10 and 30. Two enabled keys
    // over a lifetime of 2 give the spans 0 to 1 and 1 to 2.
    CRangedValue<float> value;
    value.SetRange(0, 0.f, 0.f);
    value.SetRange(1, 10.f, 10.f);
    value.SetRange(3, 30.f, 30.f);
    value.SetEnabled(1, 1);
    value.SetEnabled(3, 1);
    CInterpolableProperty<float> p;
    p.Init(value, 2.f);
    struct Case {
        float age, value;
    };
    // Ages outside every span keep the value before.
    const Case ages[] = {{0.f, 0.f},  {0.5f, 5.f}, {1.f, 10.f},   {1.5f, 20.f},
                         {2.f, 30.f}, {3.f, 30.f}, {0.25f, 2.5f}, {-1.f, 2.5f}};
    // The order of the ages matters, since one property runs through them all. Age 1.5 is halfway
    // through the second span, 10 + 0.5 * 20 = 20. Age 3 keeps the 30 from age 2, and age -1 keeps
    // the 2.5 from age 0.25.
    for (const Case& c : ages) {
        p.Interpolate(c.age);
        EXPECT_FLOAT_EQ(p.GetCurrent(), c.value) << c.age;
    }

    // No enabled key: key 0 for the whole life.
    CRangedValue<float> flat;
    flat.SetRange(0, 4.f, 4.f);
    CInterpolableProperty<float> still;
    still.Init(flat, 5.f);
    for (float age : {0.f, 2.5f, 5.f}) {
        still.Interpolate(age);
        EXPECT_EQ(still.GetCurrent(), 4.f) << age;
    }

    // A lifetime of 0 gives spans of length 0 and no division by it.
    CInterpolableProperty<float> instant;
    instant.Init(value, 0.f);
    instant.Interpolate(0.f);
    // The same keys are enabled as above, yet the result is key 0. A division of 0 by 0 would give
    // a NaN, which this comparison would also reject.
    EXPECT_EQ(instant.GetCurrent(), 0.f);

    // A reversed pair still draws between its ends.
    CRangedValue<float> reversed;
    reversed.SetRange(0, 5.f, 1.f);
    const float r = NextRands(1)[0];
    CInterpolableProperty<float> q;
    q.Init(reversed, 1.f);
    // The draw is min + r * (max - min) without sorting the ends: an r of 0.25 would give 5 - 1 =
    // 4.
    EXPECT_FLOAT_EQ(q.GetKey(0), 5.f + r * (1.f - 5.f));
}

TEST_F(ParticleValueTest, ColoursDrawOnTheSegment)
{
    CRangedValue<V3> colour;
    colour.SetRange(0, {1, 0, 0}, {0, 0, 1});
    colour.SetRange(2, {0, 1, 0}, {0, 1, 0});
    colour.SetEnabled(2, 1);
    for (int i = 0; i < 4; ++i) {
        // Init draws two keys, but only the first number is needed, because both ends of pair 2
        // are the same colour. Each Init advances gRand, so the four rounds see different numbers.
        const float r = NextRands(1)[0];
        CInterpolableProperty<V3> p;
        p.Init(colour, 2.f);
        // One number moves all three channels together. With a number for each channel, x and z
        // would not add up to 1 and the colour would leave the line between the ends.
        EXPECT_FLOAT_EQ(p.GetKey(0).x, 1.f - r);
        EXPECT_FLOAT_EQ(p.GetKey(0).y, 0.f);
        EXPECT_FLOAT_EQ(p.GetKey(0).z, r);
        // Key 2 alone spans the whole life of 2, so age 1 is halfway between key 0 and green.
        p.Interpolate(1.f);
        EXPECT_FLOAT_EQ(p.GetCurrent().x, (1.f - r) / 2.f);
        EXPECT_FLOAT_EQ(p.GetCurrent().y, 0.5f);
        EXPECT_FLOAT_EQ(p.GetCurrent().z, r / 2.f);
    }
}

TEST_F(ParticleValueTest, InspectionGroupRoundTrips)
{
    qortest::CSceneDoc doc(
        "{ .alpha { .values [ [ 0.1 0.2 ] [ 0.3 0.4 ] [ 0.5 0.6 ] [ 0.7 0.8 ] ] .enabled [ 1 0 2 ] } }");
    CRangedValue<float> alpha;
    ASSERT_TRUE(alpha.Init(doc.Root(), THStr("alpha")));
    CPropTable table;
    (void)table.Add(THStr("before"), 1u);
    alpha.GetProperties(table);
    // One entry was there before, and the group adds 12: the category, eight range ends and three
    // flags.
    ASSERT_EQ(table.GetSize(), 13u);
    const char* names[] = {"Category",    "Value 0 Min",     "Value 0 Max",     "Value 1 Min",
                           "Value 1 Max", "Value 2 Min",     "Value 2 Max",     "Value 3 Min",
                           "Value 3 Max", "Value 1 Enabled", "Value 2 Enabled", "Value 3 Enabled"};
    for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(table.GetName(i + 1), THStr(names[i])) << i;
    EXPECT_EQ(*std::as_const(table).GetValueAs<THStr>(1), THStr("alpha"));
    EXPECT_FLOAT_EQ(*std::as_const(table).GetValueAs<float>(9), 0.8f);
    // The flag was 2 in the document; the table holds it as a bool, so it comes back below as 1.
    EXPECT_TRUE(*std::as_const(table).GetValueAs<bool>(12));
    EXPECT_FALSE(*std::as_const(table).GetValueAs<bool>(11));

    // Read back by position into another value; the index ends on the
    // group's last entry.
    *table.GetValueAs<float>(4) = 9.f;
    CRangedValue<float> back;
    // The index starts on the entry before the group, and SetProperties steps forward before each
    // read. Ending on 12 lets a following group continue from the same index.
    unsigned int index = 0;
    EXPECT_TRUE(back.SetProperties(table, index));
    EXPECT_EQ(index, 12u);
    EXPECT_FLOAT_EQ(back.GetRange(0).mMin, 0.1f);
    EXPECT_FLOAT_EQ(back.GetRange(1).mMin, 9.f);
    EXPECT_FLOAT_EQ(back.GetRange(3).mMax, 0.8f);
    EXPECT_EQ(back.GetEnabled(1), 1);
    EXPECT_EQ(back.GetEnabled(2), 0);
    EXPECT_EQ(back.GetEnabled(3), 1);

    // Entries of another type (a vector group read as floats) give zeros.
    CRangedValue<V3> colour;
    colour.SetRange(0, {1, 2, 3}, {4, 5, 6});
    colour.SetEnabled(1, 1);
    CPropTable vectors;
    (void)vectors.Add(THStr("before"), 1u);
    colour.GetProperties(vectors);
    index = 0;
    EXPECT_TRUE(back.SetProperties(vectors, index));
    EXPECT_EQ(back.GetRange(0).mMin, 0.f);
    // The flags are bools at the same positions in both kinds of group, so they survive although
    // the ranges do not.
    EXPECT_EQ(back.GetEnabled(1), 1);
    CRangedValue<V3> colourBack;
    index = 0;
    EXPECT_TRUE(colourBack.SetProperties(vectors, index));
    EXPECT_EQ(colourBack.GetRange(0).mMax, (V3{4, 5, 6}));
    index = 0;
    EXPECT_TRUE(colourBack.SetProperties(table, index));
    EXPECT_EQ(colourBack.GetRange(0).mMax, (V3{0, 0, 0}));
    // An empty table reads as zeros too.
    index = 0;
    EXPECT_TRUE(colourBack.SetProperties(CPropTable(), index));
    // The index moves past all 12 positions even when there are no entries, and the flag set by
    // the earlier read is overwritten with 0.
    EXPECT_EQ(index, 12u);
    EXPECT_EQ(colourBack.GetEnabled(1), 0);
}

} // namespace particle_value_test
} // namespace
