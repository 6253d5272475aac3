// Slots of a table that a view refreshes: places only for entries of each
// slot's own direct type, kept while the table keeps its version (wherever
// its block moves), found again after any edit or for another table, and
// the entries' modified marks read and cleared through them.
#include <string>

#include "prop_fixture.h"
#include "vyn/ptable/PropSlots.h"

namespace qor::test {
namespace {

enum ESlot : unsigned { eCount, eRatio, eShown, eMissing, eSlots };
using TSlots = TPropSlots<eSlots>;

// "count" int, "ratio" float, "shown" bool, then "other" int.
CPropTable Fixture()
{
    CPropTable t;
    EXPECT_TRUE(t.MakeImp());
    (void)t.Add(Name("count"), 1);
    (void)t.Add(Name("ratio"), 0.5f);
    (void)t.Add(Name("shown"), true);
    (void)t.Add(Name("other"), 7);
    return t;
}

void SetAll(TSlots& slots, std::uint32_t missing)
{
    slots.Set<int>(eCount, 0);
    slots.Set<float>(eRatio, 1);
    slots.Set<bool>(eShown, 2);
    slots.Set<int>(eMissing, missing);
}

TEST_F(PropTest, SlotsHavePlacesOnlyInEntriesOfTheirOwnDirectType)
{
    int outside = 3;
    const struct {
        const char* what;
        std::uint32_t index; // of the eMissing slot, an int
        bool placed;
    } cases[] = {
        {"an int entry", 3, true},    {"a float entry", 1, false},        {"a pointer to an int", 4, false},
        {"past the count", 5, false}, {"no entry", TSlots::kNone, false},
    };
    for (const auto& c : cases) {
        CPropTable t = Fixture();
        (void)t.AddPointer(Name("outside"), &outside);
        TSlots slots;
        SetAll(slots, c.index);
        const auto places = slots.Bind(t);
        ASSERT_TRUE(places) << c.what;
        EXPECT_EQ(places.Value<int>(eCount), t.GetValueAs<int>(0)) << c.what;
        EXPECT_EQ(places.Value<float>(eRatio), t.GetValueAs<float>(1)) << c.what;
        EXPECT_EQ(places.Value<bool>(eShown), t.GetValueAs<bool>(2)) << c.what;
        EXPECT_EQ(places.Value<int>(eMissing) != nullptr, c.placed) << c.what;
        EXPECT_FALSE(places.IsModified(eMissing)) << c.what;
        places.ClearModified(eMissing); // nothing to clear without a place
        EXPECT_EQ(places.Value<int>(eSlots), nullptr) << c.what;
    }
    CPropTable empty;
    TSlots slots;
    SetAll(slots, 3);
    EXPECT_FALSE(slots.Bind(empty));
    EXPECT_EQ(slots.Bind(empty).Value<int>(eCount), nullptr);
}

TEST_F(PropTest, SlotPlacesFollowTheTableThroughEditsMovesAndOtherTables)
{
    CPropTable t = Fixture();
    TSlots slots;
    SetAll(slots, 3);
    *slots.Bind(t).Value<int>(eMissing) = 70;
    EXPECT_EQ(t.GetValue(Name("other"), 0), 70);

    // The block moved without an edit: the same layout, the new block.
    ASSERT_TRUE(t.GetPTable()->mRaw.reserve(t.GetPTable()->mRaw.capacity() + 4096));
    *slots.Bind(t).Value<float>(eRatio) = 2.5f;
    EXPECT_EQ(t.GetValue(Name("ratio"), 0.0f), 2.5f);

    // An entry inserted in front: each slot's index now names the entry
    // before its own, and only those of the slot's type have places.
    const double first = 1.0;
    ASSERT_NE(t.GetPTable()->insert(0, CPropDef(Name("first"), PropTypeOf<double>()), &first), nullptr);
    const auto shifted = slots.Bind(t);
    EXPECT_EQ(shifted.Value<int>(eCount), nullptr);   // a double now
    EXPECT_EQ(shifted.Value<float>(eRatio), nullptr); // the int "count"
    EXPECT_EQ(shifted.Value<bool>(eShown), nullptr);  // the float "ratio"
    EXPECT_EQ(shifted.Value<int>(eMissing), nullptr); // the bool "shown"

    // Another table of the same layout: its own entries.
    CPropTable other = Fixture();
    *slots.Bind(other).Value<int>(eCount) = 9;
    EXPECT_EQ(other.GetValue(Name("count"), 0), 9);
    EXPECT_EQ(t.GetValue(Name("count"), 0), 1);
}

TEST_F(PropTest, SlotsReadAndClearMarksWithoutMarkingAndHoldTheirTable)
{
    CPropTable t = Fixture();
    TSlots slots;
    SetAll(slots, 3);
    const auto places = slots.Bind(t);
    *places.Value<bool>(eShown) = false;
    EXPECT_FALSE(t.IsAnyModified()) << "writing through a place does not mark";
    *static_cast<float*>(t.GetValuePtr(1)) = 4.0f; // as the user's edit does
    EXPECT_TRUE(places.IsModified(eRatio));
    EXPECT_FALSE(places.IsModified(eCount));
    places.ClearModified(eRatio);
    EXPECT_EQ(t.GetFlags(1), 0u);

    // The binding keeps the table it found its places in until it lets go.
    const std::int32_t refs = t.GetImp()->GetRefCount();
    slots.Unbind();
    EXPECT_EQ(t.GetImp()->GetRefCount(), refs - 1);
    (void)slots.Bind(t);
    slots.Reset();
    EXPECT_EQ(t.GetImp()->GetRefCount(), refs - 1);
    EXPECT_EQ(slots.GetIndex(eCount), TSlots::kNone);
    EXPECT_EQ(slots.Bind(t).Value<int>(eCount), nullptr);
}

} // namespace
} // namespace qor::test
