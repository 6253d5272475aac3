// The tweak-panel value types: the defaults of a number in range, and records
// with owned lists surviving table copies.
#include <limits>

#include "prop_fixture.h"
#include "vyn/ptable/TweakValues.h"

namespace qor::test {
namespace {

using vyn::GNumberInRange;
using vyn::TEnumerated;
using vyn::TFlagMask;
using vyn::TSequenceTag;

// A range built without arguments takes its limits and step from the element type alone: integers
// span the whole type in steps of 1, floating types use the numeric_limits min and max with a step
// of 0.000001.
TEST(TweakValues, NumberInRangeDefaultsByType)
{
    const GNumberInRange<int> i;
    // Written as a subtraction because the literal 2147483648 does not fit a 32-bit int, so it
    // could not simply be negated.
    EXPECT_EQ(i.mMin, -2147483647 - 1);
    EXPECT_EQ(i.mMax, 2147483647);
    EXPECT_EQ(i.mStep, 1);
    const GNumberInRange<unsigned int> u;
    EXPECT_EQ(u.mMin, 0u);
    EXPECT_EQ(u.mMax, 4294967295u);
    EXPECT_EQ(u.mStep, 1u);
    const GNumberInRange<float> f;
    EXPECT_EQ(f.mMin, std::numeric_limits<float>::min()); // smallest positive normal, not the lowest
    EXPECT_EQ(f.mMax, std::numeric_limits<float>::max());
    EXPECT_FLOAT_EQ(f.mStep, 0.000001f);
    const GNumberInRange<double> d;
    EXPECT_EQ(d.mMin, std::numeric_limits<double>::min());
    EXPECT_DOUBLE_EQ(d.mStep, 0.000001);
}

// Each source record is changed or goes unused after Add, and the original table is dropped after
// Clone, so the values read at the end can only come from the clone's own storage.
TEST_F(PropTest, FlagMasksEnumerationsAndTagsKeepTheirContentThroughClonesAndTheirTypeInSearches)
{
    CPropTable table;
    TFlagMask mask;
    mask.mMask = 0x5;
    (void)mask.mNames.push_back(Name("Bit A"));
    (void)mask.mNames.push_back(Name("Bit B"));
    TSequenceTag tag;
    tag.mKind = TSequenceTag::eBegin;
    tag.mName = Name("<Group>");
    ASSERT_NE(table.Add(Name("Tag"), tag), CPropTable::INVALID_PROPERTY);
    ASSERT_NE(table.Add(Name("Mask"), mask), CPropTable::INVALID_PROPERTY);
    mask.mNames.clear(); // the table holds its own copy
    TEnumerated choice;
    EXPECT_EQ(choice.mIndex, 4294967295u); // a default record chooses nothing
    (void)choice.mList.push_back(dtl::pair<std::uint32_t, Name>(7u, Name("Seven")));
    // The index and the number inside the pair are separate values: 0 is stored here while the
    // only entry carries 7, and both must come back unchanged.
    choice.mIndex = 0;
    ASSERT_NE(table.Add(Name("Choice"), choice), CPropTable::INVALID_PROPERTY);
    choice.mList.clear();

    const CPropTable copy = table.Clone();
    // The original goes before the first read, so a clone that merely pointed into its lists would
    // fail below.
    table = CPropTable();
    const TFlagMask* m = copy.GetValueAs<TFlagMask>(copy.Find(Name("Mask"), PropTypeOf<TFlagMask>()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mMask, 0x5u);
    ASSERT_EQ(m->mNames.size(), 2u);
    EXPECT_STREQ(m->mNames[1].c_str(), "Bit B");
    // A tag is not a mask: searches match the value type.
    EXPECT_EQ(copy.Find(Name("Tag"), PropTypeOf<TFlagMask>()), CPropTable::INVALID_PROPERTY);
    // Entries keep the order of the Add calls, so Tag is 0, Mask is 1 and Choice is 2.
    const TSequenceTag* t = copy.GetValueAs<TSequenceTag>(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mKind, TSequenceTag::eBegin);
    EXPECT_STREQ(t->mName.c_str(), "<Group>");
    const TEnumerated* e = copy.GetValueAs<TEnumerated>(2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mIndex, 0u);
    ASSERT_EQ(e->mList.size(), 1u);
    EXPECT_EQ(e->mList[0].first, 7u);
    EXPECT_STREQ(e->mList[0].second.c_str(), "Seven");
}

} // namespace
} // namespace qor::test
