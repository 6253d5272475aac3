// The runtime's own binding sets: the runtime API with its statistics view,
// property tables read and written as a whole, the community entry, and the
// sets registered and removed together.
#include "vyn/bindings/bindings_api.h"
#include "NoticeRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/bindings/bindings_Community.h"
#include "vyn/bindings/bindings_default.h"
#include "vyn/bindings/bindings_stats.h"
#include "vyn/Notify.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/stats.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/vyn.h"
#include "vyn/vynGID.h"

namespace {
namespace vynapi_test {

using qor::CPropTable;
using qor::vynBindedObj;
using qor::vynExpose;
using qor::dtl::TypeId;
using qor::vyn::TAPIBindings;
using qor::vyn::TCommunityBindings;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// An inspection front end that writes down what it is told.
struct TExposer final : vynExpose::IExposer {
    // The three names are joined with slashes so that a test can compare the whole placement as
    // one string, such as "Tree/vynAPI/Top".
    struct TAttach {
        vynBindedObj obj;
        std::string names;
    };
    // Kept in the order of the calls, since the tests identify attachments by index.
    std::vector<TAttach> attached;
    std::vector<vynBindedObj> detached;

    void OnAttachObject(const vynBindedObj& obj, const Name& a, const Name& b, const Name& c) override
    {
        attached.push_back({obj, std::string(a.c_str()) + "/" + b.c_str() + "/" + c.c_str()});
    }
    void OnDettachObject(const vynBindedObj& obj) override { detached.push_back(obj); }
};

// How many attachments stand for the statistics manager.
unsigned int StatsAttachments()
{
    unsigned int n = 0;
    // Counts in the manager's own list rather than in what an exposer was told, because one detach
    // notice can stand for several attachments.
    for (const qor::TAttachedInstance& a : vynExpose::sExposeManager->mAttached)
        n += a.mObj.GetBindedType() == TypeId<qor::vyn::CStatManager>() ? 1 : 0;
    return n;
}

// The runtime started with its do-nothing network and debug services.
class ApiBindingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Names are hashed strings kept by the string manager, so it is started before the runtime
        // and before a test builds its first name.
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        ASSERT_TRUE(qor::vyn::Init(nullptr));
    }
    void TearDown() override
    {
        // The exposer is a member of the fixture, so it is unregistered while both it and the
        // runtime still exist. The result is ignored because removing one that was never added may
        // fail.
        static_cast<void>(vynExpose::RemoveExposer(Name("test"), &mExposer)); // only some tests add it
        qor::vyn::End();
    }
    // Runs an action through the published API object with an empty argument table, the same route
    // a front end would take.
    bool Act(const Name& action) { return qor::vyn::GetAPIBindedObj().DoAction(action, CPropTable()); }

    TExposer mExposer;
};

TEST_F(ApiBindingsTest, TheRuntimePublishesItsApiAndCommunityEntry)
{
    // The runtime attached its objects during SetUp, before this exposer existed. AddExposer must
    // therefore report the existing attachments to a newcomer, and in the order they were made.
    ASSERT_TRUE(vynExpose::AddExposer(Name("test"), &mExposer));

    ASSERT_EQ(mExposer.attached.size(), 2u);
    EXPECT_EQ(mExposer.attached[0].obj.GetBindedType(), TypeId<TAPIBindings>());
    EXPECT_EQ(mExposer.attached[0].names, "Tree/vynAPI/Top");
    EXPECT_EQ(mExposer.attached[1].obj.GetBindedType(), TypeId<TCommunityBindings>());
    EXPECT_EQ(mExposer.attached[1].names, "Tree/Community/Top");
    // Both stand for an object that can run actions.
    EXPECT_FALSE(mExposer.attached[0].obj.IsConstant());
    EXPECT_FALSE(mExposer.attached[1].obj.IsConstant());
}

TEST_F(ApiBindingsTest, TheApiListsItsCategoryAndSixActionsWithoutArguments)
{
    // The order is part of the check: entries are compared by index, with Category first and the
    // actions after it.
    const std::vector<std::string> expected = {"Category",      "ShowStats",  "HideStats", "ShowProfiller",
                                               "HideProfiller", "ShowMemory", "HideMemory"};
    CPropTable actions;
    ASSERT_TRUE(qor::vyn::GetAPIBindedObj().GetActions(actions));

    ASSERT_EQ(actions.GetSize(), expected.size());
    for (std::uint32_t i = 0; i < actions.GetSize(); ++i) EXPECT_STREQ(actions.GetName(i).c_str(), expected[i].c_str());
    const Name* category = actions.GetValueAs<Name>(0);
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(*category, Name("vynAPI"));
    // Starts at 1 because entry 0 holds the category as a Name; the actions hold tables of their
    // arguments, all empty here.
    for (std::uint32_t i = 1; i < actions.GetSize(); ++i) {
        const CPropTable* arguments = actions.GetValueAs<CPropTable>(i);
        ASSERT_NE(arguments, nullptr) << expected[i];
        EXPECT_EQ(arguments->GetSize(), 0u) << expected[i];
    }

    // Called directly, the binding appends after what the table holds.
    CPropTable held;
    held.Add<int>(Name("Before"), 7);
    ASSERT_TRUE(TAPIBindings::GetActions(0, held, nullptr));
    // One held entry plus the seven listed ones makes eight, which moves Category to index 1 and
    // HideMemory to index 7.
    ASSERT_EQ(held.GetSize(), 8u);
    EXPECT_STREQ(held.GetName(0).c_str(), "Before");
    EXPECT_STREQ(held.GetName(1).c_str(), "Category");
    EXPECT_STREQ(held.GetName(7).c_str(), "HideMemory");
}

TEST_F(ApiBindingsTest, ShowStatsPublishesTheStatisticsManagerAndHideStatsWithdrawsIt)
{
    ASSERT_TRUE(vynExpose::AddExposer(Name("test"), &mExposer));
    // Adding the exposer already reported the API and community objects, so the record is emptied
    // to make the statistics view entry 0.
    mExposer.attached.clear();
    const unsigned int before = vynExpose::GetAttachedCount();
    // Creating one statistic gives the manager a single group, which the property check below
    // expects to find.
    qor::vyn::Stats_FindOrCreate<int>(Name("gfx_Draw"), Name("SpriteBatches"));

    ASSERT_TRUE(Act(qor::vyn::gid_ShowStats));

    ASSERT_EQ(mExposer.attached.size(), 1u);
    const vynBindedObj& stats = mExposer.attached[0].obj;
    EXPECT_EQ(stats.GetBindedType(), TypeId<qor::vyn::CStatManager>());
    // The view is bound to the live manager itself, so what it reads is the current statistics and
    // not a snapshot.
    EXPECT_EQ(stats.GetBindedConstPtr(), qor::vyn::sStatManager);
    EXPECT_EQ(mExposer.attached[0].names, "Tree/vynStats/Left");
    // What the view shows comes from the statistics bindings: one entry per group.
    CPropTable groups;
    ASSERT_TRUE(stats.GetProperties(groups));
    ASSERT_EQ(groups.GetSize(), 1u);
    EXPECT_STREQ(groups.GetName(0).c_str(), "gfx_Draw");

    // Shown twice, hidden once: no attachment of it is left.
    ASSERT_TRUE(Act(qor::vyn::gid_ShowStats));
    // Showing does not look for an existing attachment, so the second call adds another one for
    // the same object.
    EXPECT_EQ(StatsAttachments(), 2u);
    ASSERT_TRUE(Act(qor::vyn::gid_HideStats));
    EXPECT_EQ(StatsAttachments(), 0u);
    // Both attachments went, but the exposer hears of the detached object once.
    EXPECT_EQ(mExposer.detached.size(), 1u);
    EXPECT_EQ(vynExpose::GetAttachedCount(), before);
}

TEST_F(ApiBindingsTest, ProfilerAndMemoryActionsAreNotAvailableAndUnknownOnesFail)
{
    const unsigned int before = vynExpose::GetAttachedCount();
    // No profiler or memory view exists, so neither can be shown or hidden.
    for (const Name* action : {&qor::vyn::gid_ShowProfiller, &qor::vyn::gid_HideProfiller, &qor::vyn::gid_ShowMemory,
                               &qor::vyn::gid_HideMemory})
        EXPECT_FALSE(Act(*action)) << action->c_str();
    // The unchanged count shows that a refused action left no attachment behind.
    EXPECT_EQ(vynExpose::GetAttachedCount(), before);

    EXPECT_FALSE(Act(Name("showmemory")));
    for (const char* action : {"NoSuchAction", "", "ShowGameStates"}) EXPECT_FALSE(Act(Name(action))) << action;
    // Unknown names, the empty one included, fail the same way and attach nothing.
    EXPECT_EQ(vynExpose::GetAttachedCount(), before);
}

TEST_F(ApiBindingsTest, TheCommunityEntryOnlyNamesItsCategory)
{
    CPropTable actions;
    ASSERT_TRUE(qor::vyn::GetCommunityBindedObj().GetActions(actions));
    ASSERT_EQ(actions.GetSize(), 1u);
    EXPECT_STREQ(actions.GetName(0).c_str(), "Category");
    ASSERT_NE(actions.GetValueAs<Name>(0), nullptr);
    EXPECT_EQ(*actions.GetValueAs<Name>(0), Name("Community"));

    // Category appears in the list of actions but cannot be run, and the API's ShowStats is not
    // reachable through this object.
    for (const char* action : {"Category", "ShowStats", "Community", ""})
        EXPECT_FALSE(qor::vyn::GetCommunityBindedObj().DoAction(Name(action), CPropTable())) << action;
}

// ---- property tables as a whole ----

TEST_F(ApiBindingsTest, ATableReadThroughItsBindingIsACopy)
{
    CPropTable bound;
    bound.Add<float>(Name("Speed"), 1.5f);
    vynBindedObj obj;
    // The binding refers to the table's implementation rather than to the handle, so a write
    // through obj is visible through bound.
    obj._init(TypeId<qor::TPropTableImp>(), bound.GetImp(), bound.GetImp(), bound.GetImp());

    CPropTable read;
    // An entry that must be gone after the read: it shows that the out table is replaced and not
    // appended to.
    read.Add<int>(Name("Stale"), 1);
    ASSERT_TRUE(obj.GetProperties(read));
    ASSERT_EQ(read.GetSize(), 1u);
    // Separate implementations are what let the edits below leave bound at one entry and 1.5.
    EXPECT_NE(read.GetImp(), bound.GetImp());
    *read.GetValueAs<float>(0) = 9.0f;
    read.Add<int>(Name("Extra"), 2);
    EXPECT_EQ(bound.GetSize(), 1u);
    // as_const selects the const overload, so the check does not go through the mutable access
    // used to write 9.0 above.
    EXPECT_EQ(*std::as_const(bound).GetValueAs<float>(0), 1.5f);

    // Written back, the table takes the entries of the source, clean.
    ASSERT_TRUE(obj.SetProperties(read));
    ASSERT_EQ(bound.GetSize(), 2u);
    // read was edited and extended before the write, yet no modified mark may travel with its
    // entries.
    EXPECT_FALSE(bound.IsAnyModified());
    EXPECT_EQ(*std::as_const(bound).GetValueAs<float>(0), 9.0f);
    // A source without implementation leaves the table as it is.
    ASSERT_TRUE(obj.SetProperties(CPropTable()));
    EXPECT_EQ(bound.GetSize(), 2u);
}

TEST_F(ApiBindingsTest, BareTableStorageIsReadIntoTheOutTableAndWrittenFromIt)
{
    // Filled from a table that is destroyed at the end of the inner block, so the storage has to
    // hold entries of its own by the time it is read.
    qor::ptable storage;
    {
        CPropTable source;
        source.Add<int>(Name("A"), 1);
        ASSERT_TRUE(storage.assign(*source.GetPTable()));
    }
    vynBindedObj obj;
    obj._init(TypeId<qor::ptable>(), nullptr, &storage, &storage);

    // The out table keeps its implementation, so every handle on it sees the copy.
    CPropTable read;
    read.Add<int>(Name("Stale"), 5);
    // A second handle on the same implementation. Reading the new entries through it shows that
    // the copy was made in place and not by giving read another implementation.
    const CPropTable other = read;
    ASSERT_TRUE(obj.GetProperties(read));
    EXPECT_EQ(read.GetImp(), other.GetImp());
    ASSERT_EQ(other.GetSize(), 1u);
    EXPECT_STREQ(other.GetName(0).c_str(), "A");

    CPropTable in;
    in.Add<int>(Name("B"), 2);
    in.Add<int>(Name("C"), 3);
    ASSERT_TRUE(obj.SetProperties(in));
    // Two entries and not three: writing replaces the earlier A with B and C.
    EXPECT_EQ(storage.size(), 2u);
    // A source without implementation has nothing to read: the storage stays.
    ASSERT_TRUE(obj.SetProperties(CPropTable()));
    EXPECT_EQ(storage.size(), 2u);
}

TEST_F(ApiBindingsTest, TableBindingsRefuseANullObject)
{
    CPropTable table;
    // The entry gives a refused read something to damage; the final size check would catch a table
    // cleared before the null test.
    table.Add<int>(Name("Keep"), 1);
    // A real source table, so a false result comes from the null object and not from an empty
    // source.
    const CPropTable in = table.Clone();
    EXPECT_FALSE(qor::vyn::TPropTableBindings::GetProperties(0, table, nullptr));
    EXPECT_FALSE(qor::vyn::TPropTableBindings::SetProperties(0, in, nullptr));
    EXPECT_FALSE(qor::vyn::TptableBindings::GetProperties(0, table, nullptr));
    EXPECT_FALSE(qor::vyn::TptableBindings::SetProperties(0, in, nullptr));
    EXPECT_EQ(table.GetSize(), 1u);
}

// ---- the sets together ----

TEST_F(ApiBindingsTest, TheEmptySetsReportSuccessAndChangeNothing)
{
    using TSet = bool (*)(bool);
    // All of these share one signature, taking true to register and false to remove, so one loop
    // can run them in both directions.
    const TSet sets[] = {qor::vyn::defaultBindings_file,      qor::vyn::extraBindings_file,
                         qor::vyn::defaultBindings_memory,    qor::vyn::extraBindings_memory,
                         qor::vyn::defaultBindings_profiller, qor::vyn::extraBindings_profiller,
                         qor::vyn::extraBindings_api,         qor::vyn::extraBindings_Community,
                         qor::vyn::extraBindings_stats,       qor::vyn::ExtraBindings};
    const unsigned int before = vynExpose::GetAttachedCount();
    for (bool add : {true, false})
        for (TSet set : sets) EXPECT_TRUE(set(add));
    EXPECT_EQ(vynExpose::GetAttachedCount(), before);
    CPropTable actions;
    ASSERT_TRUE(qor::vyn::GetAPIBindedObj().GetActions(actions));
    // Seven is the category plus six actions, the same list as before the calls.
    EXPECT_EQ(actions.GetSize(), 7u);
}

TEST_F(ApiBindingsTest, RemovingTheDefaultSetsWithdrawsEveryBindingAndObject)
{
    // Removes the bindings while the runtime keeps running, so the later calls reach a working
    // registry that has no records.
    ASSERT_TRUE(qor::vyn::DefaultBindings(false));

    EXPECT_EQ(vynExpose::GetAttachedCount(), 0u);
    // With no record left the registry answers with empty tables.
    CPropTable table;
    // Put in beforehand so that size 0 proves the table was emptied and not just left alone.
    table.Add<int>(Name("X"), 1);
    for (qor::dtl::TTypeId type : {TypeId<TAPIBindings>(), TypeId<TCommunityBindings>()}) {
        ASSERT_TRUE(qor::vyn::GetActions(type, table, nullptr));
        EXPECT_EQ(table.GetSize(), 0u);
    }
    ASSERT_TRUE(qor::vyn::GetProperties(TypeId<qor::vyn::CStatManager>(), table, qor::vyn::sStatManager));
    EXPECT_EQ(table.GetSize(), 0u);
    // With no record the call still returns true, so success does not mean that an action ran.
    // Only the attachment count below can show that.
    EXPECT_TRUE(qor::vyn::DoAction(TypeId<TAPIBindings>(), CPropTable(), nullptr, qor::vyn::gid_ShowStats));
    EXPECT_EQ(vynExpose::GetAttachedCount(), 0u) << "an action still reached the API";

    // Registered again, each binding is there once.
    ASSERT_TRUE(qor::vyn::DefaultBindings(true));
    // The API and the community entry are attached again, once each.
    EXPECT_EQ(vynExpose::GetAttachedCount(), 2u);
    ASSERT_TRUE(qor::vyn::GetActions(TypeId<TAPIBindings>(), table, nullptr));
    // A binding registered twice would list its entries twice, giving 14.
    EXPECT_EQ(table.GetSize(), 7u);
}

// ---- outside a running runtime ----

using TNotices = qortest::CNoticeRecorder;

TEST(ApiBindingsStoppedTest, ActionsCannotBeListedWithoutThePropertyRegistry)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    ASSERT_FALSE(qor::vyn::IsRunning());
    // Created before the calls so that it is there to record the message they raise.
    TNotices notices;

    CPropTable out;
    EXPECT_FALSE(TAPIBindings::GetActions(0, out, nullptr));
    EXPECT_FALSE(TCommunityBindings::GetActions(0, out, nullptr));
    EXPECT_EQ(out.GetSize(), 0u);
    // Asserted first because the next line reads element 0.
    ASSERT_FALSE(TNotices::sMessages.empty());
    EXPECT_EQ(TNotices::sMessages[0], "Error vyn must be initialized");
}

TEST(ApiBindingsStoppedTest, TheStatisticsViewNeedsAStatisticsManager)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    // Starts only the property registry and the bindings, not the whole runtime, which leaves the
    // statistics manager null while attaching still works.
    ASSERT_TRUE(qor::CPropHolder::StartGlobal());
    ASSERT_TRUE(qor::vyn::Bindings_Init());
    ASSERT_EQ(qor::vyn::sStatManager, nullptr);
    vynBindedObj pointerless;
    // Has no pointers at all, so it would match a null statistics manager if hiding compared
    // pointers alone.
    pointerless._init(TypeId<int>(), nullptr, nullptr, nullptr);
    vynExpose::AttachObject(pointerless, Name("Tree"), Name("x"), Name("Top"));

    // Nothing to show; and hiding must not detach other objects that happen
    // to have no pointers either.
    EXPECT_FALSE(TAPIBindings::DoAction(0, CPropTable(), nullptr, qor::vyn::gid_ShowStats));
    EXPECT_FALSE(TAPIBindings::DoAction(0, CPropTable(), nullptr, qor::vyn::gid_HideStats));
    EXPECT_EQ(vynExpose::GetAttachedCount(), 1u);

    // Ends the two parts in the reverse order of their start.
    qor::vyn::Bindings_End();
    qor::CPropHolder::EndGlobal();
}

} // namespace vynapi_test
} // namespace
