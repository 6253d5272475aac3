// Statistics groups: ids, reset, hold, pause, defaults and their bindings.
#include "vyn/stats.h"

#include "binding_fixture.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/bindings_stats.h"

#include <string>
#include <vector>

namespace {
namespace stat_test {

using namespace qor;
using namespace qor::vyn;

// These tests drive the global statistics manager through the Stats_ functions and check it both
// by their results and by looking into sStatManager. An id packs a group index in the high 16 bits
// and a statistic index in the low 16, so tests shift or mask ids to reach a group's tables.
// Values are written with Set or Add, go back to their defaults at a reset, and can be shielded by
// a group's hold or diverted by its pause. The later tests cover a missing manager, ids out of
// range, logging and the property bindings.
class Stats : public qor::test::RuntimeFixture {};

using HS = TStatName;

TEST_F(Stats, IdsAreGroupIndexAndStatisticIndex)
{
    // The first statistic of the first group gets id 0, so 0 is a valid id and failure has to be
    // told by kStatInvalid.
    const unsigned int a = Stats_FindOrCreate<int>("First", "Count");
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(Stats_FindOrCreate<int>("first", "COUNT"), a); // names ignore letter case

    // The same name with another value type is another statistic.
    EXPECT_EQ(Stats_FindOrCreate<float>("First", "Count"), 1u);
    EXPECT_TRUE(Stats_Exists<float>("First", "Count"));
    EXPECT_FALSE(Stats_Exists<bool>("First", "Count"));

    // "Second" is group index 1 and its statistics take indices 0, 1 and 2 in creation order, so
    // "C" becomes (1 << 16) | 2 = 0x10002.
    Stats_FindOrCreate<int>("Second", "A");
    Stats_FindOrCreate<bool>("Second", "B");
    EXPECT_EQ(Stats_FindOrCreate<HS>("Second", "C"), 0x10002u);
    EXPECT_EQ(Stats_GetNumGroups(), 2u);
    EXPECT_EQ(Stats_GetNumInGroup(1), 3u);
    EXPECT_EQ(Stats_GetNumInGroup(7), 0u);
    EXPECT_EQ(Stats_GetStatId(1, 2), 0x10002u);
    // The unsigned overload takes a group index and the name overload looks the group up; both
    // give the index shifted into the high half, with the low 16 bits zero.
    EXPECT_EQ(Stats_GetGroupId(1u), 0x10000u);
    EXPECT_EQ(Stats_GetGroupId(HS("SECOND")), 0x10000u);
    EXPECT_NE((*sStatManager)[1].GetDef(0x10002u), 0u);
    EXPECT_EQ((*sStatManager)[1].GetDef(kStatInvalid), 0u);
}

TEST_F(Stats, LookingUpAGroupCreatesNothing)
{
    // A failed lookup must leave the group count at 0; if it added the group, merely asking for a
    // name would shift the indices of groups created later.
    EXPECT_EQ(Stats_GetGroupId(HS("gal_Frame")), kStatInvalid);
    EXPECT_EQ(Stats_GetNumGroups(), 0u);
    EXPECT_FALSE(Stats_Exists<int>("gal_Frame", "X"));
    EXPECT_EQ(Stats_GetNumGroups(), 0u);
    EXPECT_EQ(Stats_AddGroup("gal_Frame"), 0u);
    // Adding a group that exists, in whatever letter case, returns its id again instead of making
    // a second one.
    EXPECT_EQ(Stats_AddGroup("GAL_FRAME"), 0u);
    EXPECT_EQ(Stats_GetNumGroups(), 1u);
    EXPECT_EQ(Stats_GetNumInGroup(0), 0u);
}

// Each row: a counter with default 7 is set to 3, then 5 is added (while
// paused when asked), then the statistics are reset by the given id.
TEST_F(Stats, ResetHoldAndPause)
{
    enum EReset { eNoReset, eResetAll, eResetOwn, eResetOther, eCloseFrameAll };
    const struct {
        const char* what;
        bool hold;
        bool pauseForAdd;
        EReset reset;
        int expected;
        int pauseBuffer;
    } cases[] = {
        {"running, no reset", false, false, eNoReset, 8, 0},
        {"reset of every group", false, false, eResetAll, 7, 0},
        {"reset of its own group", false, false, eResetOwn, 7, 0},
        {"reset of another group", false, false, eResetOther, 8, 0},
        {"frame closed", false, false, eCloseFrameAll, 7, 0},
        {"held, reset of every group", true, false, eResetAll, 8, 0},
        {"held, reset of its own group", true, false, eResetOwn, 8, 0},
        {"paused add", false, true, eNoReset, 3, 5},
        {"paused add, then reset", false, true, eResetAll, 7, 5},
        {"held, paused add, then reset", true, true, eResetAll, 3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a new manager, so values, holds and pause buffers of the row before cannot
        // leak into it.
        Stats_End();
        ASSERT_TRUE(Stats_Init());
        // "Other" is created first and takes index 0, which puts "Group" at index 1 and the
        // counter at id 0x10000. The row that resets another group therefore works with two
        // distinct group ids.
        const unsigned int other = Stats_AddGroup("Other");
        const unsigned int id = Stats_FindOrCreate<int>("Group", "Counter");
        const unsigned int group = Stats_GetGroupId(HS("Group"));
        Stats_SetGroupHold(group, c.hold);
        Stats_SetDefault<int>(id, 7);
        EXPECT_EQ(Stats_Get<int>(id), 0); // a default reaches the value only at a reset

        Stats_Set<int>(id, 3);
        // The pause covers only the add: the 3 is already in the normal values, while the 5 goes
        // to the pause buffer. Without a pause the value is 3 + 5 = 8; with it the value stays 3
        // and the buffer holds 5.
        if (c.pauseForAdd) Stats_SetGroupPause(group, true);
        Stats_Add<int>(id, 5);
        if (c.pauseForAdd) Stats_SetGroupPause(group, false);

        // kStatInvalid stands for all groups here, while a group id limits the reset to that
        // group. A held group keeps its value in both cases, so those rows still expect 8 rather
        // than the default 7.
        switch (c.reset) {
        case eNoReset: break;
        case eResetAll: Stats_ResetStats(kStatInvalid); break;
        case eResetOwn: Stats_ResetStats(group); break;
        case eResetOther: Stats_ResetStats(other); break;
        case eCloseFrameAll: Stats_CloseFrame(kStatInvalid); break;
        }
        EXPECT_EQ(Stats_Get<int>(id), c.expected);
        // The pause buffer is never reset.
        EXPECT_EQ(*(*sStatManager)[id >> 16].mPause.GetValueAs<int>(id & 0xFFFF), c.pauseBuffer);
    }
}

TEST_F(Stats, StatisticsWithoutDefaultGoBackToZero)
{
    // One statistic of each value type shares the group, so a single reset has to restore each
    // type's own zero: 0, 0.0f, false and the empty name.
    const unsigned int i = Stats_FindOrCreate<int>("RenderService", "SortedPolyCount");
    const unsigned int f = Stats_FindOrCreate<float>("RenderService", "Ratio");
    const unsigned int b = Stats_FindOrCreate<bool>("RenderService", "Flag");
    const unsigned int h = Stats_FindOrCreate<HS>("RenderService", "Trace");
    Stats_Add<int>(i, 12);
    Stats_Add<float>(f, 0.5f);
    Stats_Set<bool>(b, true);
    Stats_Set<HS>(h, HS("Obj12"));
    EXPECT_EQ(Stats_Get<int>(i), 12);
    EXPECT_FLOAT_EQ(Stats_Get<float>(f), 0.5f);
    EXPECT_TRUE(Stats_Get<bool>(b));
    EXPECT_EQ(Stats_Get<HS>(h), HS("obj12"));

    Stats_ResetStats(kStatInvalid);
    EXPECT_EQ(Stats_Get<int>(i), 0);
    EXPECT_EQ(Stats_Get<float>(f), 0.0f);
    EXPECT_FALSE(Stats_Get<bool>(b));
    EXPECT_EQ(Stats_Get<HS>(h), HS());
}

TEST_F(Stats, NameDefaultsHoldTheirOwnReference)
{
    const unsigned int h = Stats_FindOrCreate<HS>("RenderService_Hints", "TraceObjOcclusion");
    // The std::string is gone when this statement ends, so the default must not depend on its
    // buffer. Setting the equal name again must not release the reference that is still needed.
    Stats_SetDefault<HS>(h, HS(std::string("Tower_01").c_str()));
    Stats_SetDefault<HS>(h, HS(std::string("Tower_01").c_str())); // same item again
    Stats_ResetStats(kStatInvalid);
    // Comparing the text instead of the name object shows that the string behind the name is still
    // alive after the reset.
    EXPECT_STREQ(Stats_Get<HS>(h).c_str(), "Tower_01");
    Stats_SetDefault<int>(kStatInvalid, 1); // ignored
}

TEST_F(Stats, NothingWithoutAManager)
{
    Stats_End();
    EXPECT_EQ(sStatManager, nullptr);
    EXPECT_EQ(Stats_FindOrCreate<int>("G", "S"), kStatInvalid);
    EXPECT_FALSE(Stats_Exists<int>("G", "S"));
    EXPECT_EQ(Stats_AddGroup("G"), kStatInvalid);
    EXPECT_EQ(Stats_GetGroupId(HS("G")), kStatInvalid);
    EXPECT_EQ(Stats_GetGroupId(0u), kStatInvalid);
    EXPECT_EQ(Stats_GetStatId(0, 0), kStatInvalid);
    // Counts report 0 without a manager, whereas the calls that return ids report kStatInvalid,
    // because 0 would be a real id.
    EXPECT_EQ(Stats_GetNumGroups(), 0u);
    EXPECT_EQ(Stats_GetNumInGroup(0), 0u);
    // The calls without a result are checked only by returning normally while sStatManager is
    // null.
    Stats_SetGroupHold(0, true);
    Stats_SetGroupPause(0, true);
    Stats_ResetStats(kStatInvalid);
    CPropTable out;
    Stats_LogGroup(0, out);
    EXPECT_EQ(out.GetSize(), 0u);
    Stats_LogAll();
}

TEST_F(Stats, OutOfRangeGroupIdsAreIgnored)
{
    Stats_FindOrCreate<int>("G", "S");
    // 0x50000 means group index 5, but only index 0 exists. The last check makes sure the hold did
    // not land on group 0 instead.
    Stats_SetGroupHold(0x50000, true);
    Stats_SetGroupPause(0x50000, true);
    CPropTable out;
    Stats_LogGroup(0x50000, out);
    EXPECT_EQ(out.GetSize(), 0u);
    EXPECT_FALSE((*sStatManager)[0].mHold);
}

// The log writer is a plain function pointer and cannot carry state, so the lines are gathered in
// a global that the test clears before use.
std::vector<std::string> gLogLines;
void CollectLine(const char* line) { gLogLines.emplace_back(line); }

TEST_F(Stats, LogCopiesAndWritesTheCurrentValues)
{
    const unsigned int a = Stats_FindOrCreate<int>("gfx_Draw", "SpriteBatches");
    const unsigned int b = Stats_FindOrCreate<bool>("gfx_Draw", "On");
    Stats_Set<int>(a, 4);
    Stats_Set<bool>(b, true);

    CPropTable out;
    // Masking off the low 16 bits turns a statistic's id into the id of its group.
    Stats_LogGroup(a & 0xFFFF0000u, out);
    ASSERT_EQ(out.GetSize(), 2u);
    EXPECT_EQ(out.GetValue<int>("SpriteBatches", -1), 4);
    EXPECT_FALSE(out.IsAnyModified());
    Stats_Set<int>(a, 5); // a copy: the log does not follow
    EXPECT_EQ(out.GetValue<int>("SpriteBatches", -1), 4);

    gLogLines.clear();
    Stats_SetLogWriter(&CollectLine);
    Stats_LogAll();
    // The writer is taken out again before the comparison, so later logging no longer reaches the
    // global vector.
    Stats_SetLogWriter(nullptr);
    // Lines come in creation order as group, dot, statistic and value, with a bool written as a
    // word. The 5 shows that LogAll reads the live value, not the table copied earlier.
    const std::vector<std::string> expected = {"gfx_Draw.SpriteBatches = 5", "gfx_Draw.On = true"};
    EXPECT_EQ(gLogLines, expected);
}

TEST_F(Stats, BindingsListGroupsAsReadOnlyTables)
{
    ASSERT_TRUE(defaultBindings_stats(true));
    const unsigned int a = Stats_FindOrCreate<int>("RenderService", "Total_Objects");
    // This group never gets a statistic, so it has no value table to bind; the listing must still
    // show it.
    Stats_AddGroup("Empty");
    Stats_Set<int>(a, 9);

    CPropTable props;
    ASSERT_TRUE(GetProperties(dtl::TypeId<CStatManager>(), props, sStatManager));
    ASSERT_EQ(props.GetSize(), 2u);
    EXPECT_EQ(props.GetName(0), HS("RenderService"));
    EXPECT_EQ(props.GetName(1), HS("Empty"));

    const vynBindedObj* first = props.GetValueAs<vynBindedObj>(0);
    ASSERT_NE(first, nullptr);
    // The bound object must refer to the group's own table, not a copy, so its const pointer and
    // its owner are compared with this address. The writable pointer stays null because the
    // binding is read-only.
    TPropTableImp* values = (*sStatManager)[0].mValues.GetImp();
    EXPECT_EQ(first->GetBindedType(), dtl::TypeId<TPropTableImp>());
    EXPECT_EQ(first->GetBindedConstPtr(), values);
    EXPECT_EQ(first->GetBindedPtr(), nullptr);
    EXPECT_EQ(first->GetOwner(), values);
    EXPECT_TRUE(first->IsConstant());
    EXPECT_FALSE(first->SetProperties(CPropTable()));
    // Values, write handle, and the bound object in the table.
    EXPECT_EQ(values->GetRefCount(), 3);

    // A group without statistics yields a valid bound object whose pointers are null, so code that
    // reads it has to check the pointer as well as IsValid.
    const vynBindedObj* empty = props.GetValueAs<vynBindedObj>(1);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsValid());
    EXPECT_EQ(empty->GetBindedConstPtr(), nullptr);
    EXPECT_EQ(empty->GetBindedPtr(), nullptr);

    EXPECT_FALSE(TStatManagerBindings::GetProperties(0, props, nullptr));

    // Once the bindings are switched off the query still succeeds but lists nothing, and the two
    // entries left in props from before are gone.
    ASSERT_TRUE(defaultBindings_stats(false));
    EXPECT_TRUE(GetProperties(dtl::TypeId<CStatManager>(), props, sStatManager));
    EXPECT_EQ(props.GetSize(), 0u);
    EXPECT_TRUE(extraBindings_stats(true));
}

} // namespace stat_test
} // namespace
