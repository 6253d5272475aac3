// Windows on property tables.
#include "prop_fixture.h"

namespace qor::test {
namespace {

// Builds int entries e0, e1 and so on, where the value equals the index, so a name or a value also
// tells the position.
CPropTable Numbered(int n)
{
    CPropTable t;
    for (int i = 0; i < n; ++i) t.Add(CreateStrId("e%d", i), i);
    return t;
}

TEST_F(PropTest, WindowSizesFollowTheTable)
{
    CPropTable table = Numbered(5);
    // Without a count the window reaches to the table's current end: 5 - 2 = 3 entries now, and 7
    // - 2 = 5 after the two additions below.
    const CPropRange toEnd(table, 2);
    EXPECT_EQ(toEnd.GetSize(), 3u);
    const CPropRange two(table, 1, 2);
    EXPECT_EQ(two.GetSize(), 2u);
    const CPropRange past(table, 7, 2);
    EXPECT_EQ(past.GetSize(), 0u);
    const CPropRange huge(table, 3, 0xFFFFFFF0u);
    EXPECT_EQ(huge.GetSize(), 2u) << "begin + n saturates instead of wrapping";

    // A child's begin is added to the parent's: 1 + 1 = 2. Its size comes from the table, 5 - 2 =
    // 3, although the parent stops before index 3.
    const CPropRange child(two, 1);
    EXPECT_EQ(child.GetBegin(), 2u);
    EXPECT_EQ(child.GetSize(), 3u) << "the parent's end is not consulted";
    const CPropRange child1(two, 1, 1);
    EXPECT_EQ(child1.GetBegin(), 2u);
    EXPECT_EQ(child1.GetSize(), 1u);

    table.Add(Name("f"), 5);
    table.Add(Name("g"), 6);
    EXPECT_EQ(toEnd.GetSize(), 5u);
    EXPECT_EQ(two.GetSize(), 2u);
    // Six of the seven entries go. The one left has index 0, which lies before both windows.
    table.Remove(0, 6);
    EXPECT_EQ(toEnd.GetSize(), 0u) << "the window shrinks with the table";
    EXPECT_EQ(two.GetSize(), 0u);
}

// The start is a window position and is itself searched, and the answer is a distance from that
// start. From position 1 (table index 2, e2) the match at table index 3 is 1 away.
TEST_F(PropTest, FindNextCountsFromTheGivenWindowEntry)
{
    CPropTable table = Numbered(3);       // e0 e1 e2
    table.Add(Name("e1"), 10);            // index 3
    table.Add(Name("e1"), 11);            // index 4
    const CPropRange window(table, 1, 3); // e1 e2 e1(10)
    const CPropDef e1(Name("e1"), PropTypeOf<int>());
    EXPECT_EQ(window.FindNext(e1, 0), 0u) << "the window entry itself matches";
    EXPECT_EQ(window.FindNext(e1, 1), 1u) << "distance from window entry 1 to entry 3";
    EXPECT_EQ(window.FindNext(Name("E1"), PropPointerTypeOf<int>(), 1), 1u);
    EXPECT_EQ(window.FindNext(e1, 3), CPropRange::INVALID_PROPERTY) << "index 4 lies outside the window";
    EXPECT_EQ(window.FindNext(e1, 9), CPropRange::INVALID_PROPERTY);
    EXPECT_EQ(window.FindNext(Name("e0"), PropTypeOf<int>(), 0), CPropRange::INVALID_PROPERTY);
}

TEST_F(PropTest, ModifiedFlagsOfAWindow)
{
    CPropTable table = Numbered(5);
    CPropRange window(table, 1, 3);
    EXPECT_FALSE(window.IsModified());
    // Asking a writable table for a value's address marks the entry, even if nothing is written.
    table.GetValuePtr(2);
    EXPECT_TRUE(window.IsModified());
    // Reports whether an entry in the window was marked and clears those marks in the same call,
    // so the second call answers false.
    EXPECT_TRUE(window.UpdateModified());
    EXPECT_FALSE(window.IsModified());
    EXPECT_FALSE(window.UpdateModified());

    window.SetModified();
    EXPECT_EQ(table.GetFlags(0), 0u);
    EXPECT_EQ(table.GetFlags(1), 1u);
    EXPECT_EQ(table.GetFlags(3), 1u);
    EXPECT_EQ(table.GetFlags(4), 0u);
    table.GetValuePtr(4);
    window.ClearModified();
    EXPECT_FALSE(window.IsModified());
    EXPECT_TRUE(table.IsAnyModified()) << "entries outside the window keep their flags";
}

TEST_F(PropTest, RangeOverAnEmptyHandleReleasesNothingItDidNotTake)
{
    CPropTable table;
    {
        CPropRange window(table, 0);
        EXPECT_EQ(window.GetSize(), 0u);
        // The table gets its implementation while the window looks at it.
        table.Add(Name("A"), 1);
        // The window was made before there was an implementation to hold, so the count is the
        // table's own reference. Releasing one at the window's end would destroy the table under
        // its handle.
        EXPECT_EQ(table.GetImp()->GetRefCount(), 1);
        EXPECT_EQ(window.GetSize(), 0u) << "the window was made empty";
    }
    ASSERT_FALSE(table.IsEmpty());
    EXPECT_EQ(table.GetImp()->GetRefCount(), 1) << "still owned by the table";
    EXPECT_EQ(table.GetValue(Name("A"), 0), 1);
}

TEST_F(PropTest, RangeKeepsTheTableItWasMadeOnAlive)
{
    CPropTable table = Numbered(2);
    TPropTableImp* first = table.GetImp();
    {
        CPropRange window(table, 0);
        CPropRange copy(window);
        // One reference each for the table handle, the window and its copy. Replacing the table
        // below drops the handle's share and leaves two.
        EXPECT_EQ(first->GetRefCount(), 3);
        table = Numbered(4);
        EXPECT_EQ(first->GetRefCount(), 2) << "the windows hold the old table";
        EXPECT_EQ(window.GetSize(), 4u) << "and read through the handle";
        copy = window;
        EXPECT_EQ(first->GetRefCount(), 2);
    }
    // The windows read the new table through the handle without taking a reference on it, so their
    // end leaves its count at 1.
    EXPECT_EQ(table.GetImp()->GetRefCount(), 1);
}

TEST_F(PropTest, AssigningThroughARangeReplacesTheWholeTable)
{
    CPropTable target = Numbered(3);
    CPropTable source = Numbered(5);
    CPropRange window(target, 2, 1);
    const CPropRange other(source, 4);
    ASSERT_TRUE(window.Assign(other));
    EXPECT_EQ(target.GetSize(), 5u) << "the windows are not consulted";
    EXPECT_NE(target.GetImp(), source.GetImp());
    ASSERT_TRUE(window.Assign(CPropTable()));
    EXPECT_EQ(target.GetSize(), 5u) << "the empty handle changes nothing";

    CPropTable empty;
    // Assigning through a window on an empty handle gives that handle an implementation, which
    // then receives the five entries.
    CPropRange onEmpty(empty, 0);
    ASSERT_TRUE(onEmpty.Assign(source));
    EXPECT_EQ(empty.GetSize(), 5u);
}

} // namespace
} // namespace qor::test
