// Inspection bindings of the game-state machine: what the inspector reads
// before and after a state is entered, the rows as child objects, and
// "Raise" through the machine whose table holds the row.
#include "../files/TempFolder.h"
#include "gamestate_fixture.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/dbg/GameStatesBindings.h"
#include "sal/platform/Folders.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropTable.h"

namespace gstest {
namespace {

using qor::CGameStates;
using qor::CPropTable;
using qor::vynBindedObj;

class GameStatesBindingsTest : public CStatesTest {
protected:
    void SetUp() override
    {
        CStatesTest::SetUp();
        ASSERT_TRUE(qor::CPropHolder::StartGlobal());
        ASSERT_TRUE(qor::vyn::Bindings_Init());
        ASSERT_TRUE(qor::DefaultGameStatesBindings(true));
    }
    void TearDown() override
    {
        qor::DefaultGameStatesBindings(false);
        qor::vyn::Bindings_End();
        qor::CPropHolder::EndGlobal();
        CStatesTest::TearDown();
    }

    // The names of a table's entries, in order.
    static std::vector<std::string> Names(const CPropTable& table)
    {
        std::vector<std::string> names;
        for (std::uint32_t i = 0; i < table.GetSize(); ++i) names.emplace_back(table.GetName(i).c_str());
        return names;
    }
    CPropTable Properties(const CGameStates& states)
    {
        CPropTable out;
        EXPECT_TRUE(qor::vyn::GetProperties(qor::dtl::TypeId<CGameStates>(), out, &states));
        return out;
    }
    // The bound row named `action` among the machine's properties.
    vynBindedObj Row(const CPropTable& properties, const char* action)
    {
        const std::uint32_t i = properties.Find(Name(action), qor::PropTypeOf<vynBindedObj>());
        EXPECT_NE(i, CPropTable::INVALID_PROPERTY) << action;
        const vynBindedObj* row = i == CPropTable::INVALID_PROPERTY ? nullptr : properties.GetValueAs<vynBindedObj>(i);
        return row ? *row : vynBindedObj();
    }
};

TEST_F(GameStatesBindingsTest, NothingIsShownBeforeTheFirstState)
{
    Load("{ .start { .Actions { .OK menu } } }");
    const CPropTable properties = Properties(*mStates);
    EXPECT_EQ(properties.GetSize(), 0u);

    CPropTable actions;
    EXPECT_TRUE(qor::vyn::GetActions(qor::dtl::TypeId<CGameStates>(), actions, mStates));
    EXPECT_EQ(actions.GetSize(), 0u);
}

TEST_F(GameStatesBindingsTest, CurrentStateAndItsRowsAreShown)
{
    Load("{ .start { .Actions { .OK menu .3 next } } .menu { } .next { } }");
    mStates->SetState("start");
    const CPropTable properties = Properties(*mStates);
    EXPECT_EQ(Names(properties), (std::vector<std::string>{"CurrentState", "OK", "clock"}));
    EXPECT_EQ(properties.GetValue<Name>("CurrentState", Name()), Name("start"));

    const vynBindedObj ok = Row(properties, "OK");
    EXPECT_EQ(ok.GetBindedType(), qor::dtl::TypeId<CGameStates::TAction>());
    CPropTable row;
    EXPECT_TRUE(ok.GetProperties(row));
    EXPECT_EQ(Names(row), (std::vector<std::string>{"Trigger"}));
    EXPECT_EQ(row.GetValue<Name>("Trigger", Name()), Name("menu"));

    CPropTable clockRow;
    EXPECT_TRUE(Row(properties, "clock").GetProperties(clockRow));
    EXPECT_EQ(clockRow.GetValue<Name>("Trigger", Name()), Name("next"));

    CPropTable actions;
    EXPECT_TRUE(ok.GetActions(actions));
    EXPECT_EQ(Names(actions), (std::vector<std::string>{"Raise"}));
    EXPECT_EQ(actions.GetValueAs<CPropTable>(0)->GetSize(), 0u); // no parameters
}

TEST_F(GameStatesBindingsTest, RaiseReachesOnlyTheRowsOwnMachine)
{
    Load("{ .start { .Actions { .OK menu } } .menu { } }");
    mStates->SetState("start");

    // A row outside any machine's table has nowhere to raise its action.
    CGameStates::TAction loose;
    loose.mAction = Name("OK");
    loose.mTarget = Name("menu");
    vynBindedObj looseRow;
    looseRow._init(qor::dtl::TypeId<CGameStates::TAction>(), nullptr, &loose, &loose);
    EXPECT_TRUE(looseRow.DoAction("Raise", CPropTable()));
    EXPECT_EQ(Current(), Name("start"));

    // A loaded row raises on its machine without any application around it.
    EXPECT_TRUE(Row(Properties(*mStates), "OK").DoAction("Raise", CPropTable()));
    EXPECT_EQ(Current(), Name("menu"));
}

TEST_F(GameStatesBindingsTest, RemovedBindingsShowNothing)
{
    Load("{ .start { .Actions { .OK menu } } }");
    mStates->SetState("start");
    qor::DefaultGameStatesBindings(false);
    EXPECT_EQ(Properties(*mStates).GetSize(), 0u);
    qor::DefaultGameStatesBindings(true);
    EXPECT_EQ(Properties(*mStates).GetSize(), 2u);
}

// "Raise" reaches a machine registered as an application's service: the
// application is started in empty temporary folders, and its game utilities
// register the bindings.
class GameStatesRaiseTest : public ::testing::Test {
public:
    bool Listen(const Name& action)
    {
        mHeard.emplace_back(action.c_str());
        return false;
    }

protected:
    // The game-states bindings come with the module the application starts
    // (the game hands it the game utilities' root, which registers them).
    static bool StartBindings() { return qor::DefaultGameStatesBindings(true); }
    static void EndBindings() { (void)qor::DefaultGameStatesBindings(false); }

    void SetUp() override
    {
        ASSERT_TRUE(mData.Ok() && mSave.Ok());
        EXPECT_TRUE(qor::sal::SetAppReadPath(mData.Path().c_str()));
        EXPECT_TRUE(qor::sal::SetAppWritePath(mSave.Path().c_str()));
        mApp = qor::vyn::mem::New<qor::CGameApp>(nullptr, qor::TModuleRoot{&StartBindings, &EndBindings});
        ASSERT_NE(mApp, nullptr);
        ASSERT_TRUE(mApp->Init());
        mStates = qor::vyn::mem::New<CGameStates>(nullptr, mApp->GetModuleManager());
        mApp->RegisterService(mStates); // the registry owns it
    }
    void TearDown() override
    {
        if (mApp) mApp->End();
        EXPECT_TRUE(qor::sal::SetAppReadPath(nullptr));
        EXPECT_TRUE(qor::sal::SetAppWritePath(nullptr));
    }

    vynBindedObj Row(const char* action)
    {
        CPropTable properties;
        EXPECT_TRUE(qor::vyn::GetProperties(qor::dtl::TypeId<CGameStates>(), properties, mStates));
        const std::uint32_t i = properties.Find(Name(action), qor::PropTypeOf<vynBindedObj>());
        const vynBindedObj* row = i == CPropTable::INVALID_PROPERTY ? nullptr : properties.GetValueAs<vynBindedObj>(i);
        return row ? *row : vynBindedObj();
    }

    CTempFolder mData, mSave;
    qor::CGameApp* mApp = nullptr;
    CGameStates* mStates = nullptr;
    std::vector<std::string> mHeard;
};

TEST_F(GameStatesRaiseTest, RaiseActsAsRaisingTheRowsAction)
{
    CTestRes res;
    ASSERT_TRUE(LoadBinary(BuildBinary("{ .start { .Actions { .OK menu .1 later } } .menu { } .later { } }"), res));
    mStates->Load(qor::res::CResLock(&res));
    mStates->RegisterActionListener(CGameStates::TActionListener(this, &GameStatesRaiseTest::Listen));
    mStates->SetState("start");
    mHeard.clear();

    // A clock row raises "clock": taken only when the last second raised
    // is the row's second (still -1 right after entry).
    EXPECT_TRUE(Row("clock").DoAction("Raise", CPropTable()));
    EXPECT_EQ(mStates->GetCurrentStateName(), Name("start"));

    EXPECT_TRUE(Row("OK").DoAction("Raise", CPropTable()));
    EXPECT_EQ(mStates->GetCurrentStateName(), Name("menu"));
    // Listeners heard it first, as with any raised action.
    EXPECT_EQ(mHeard, (std::vector<std::string>{"clock", "OK", "START"}));

    mStates->SetState("start");
    EXPECT_TRUE(Row("OK").DoAction("Other", CPropTable()));
    EXPECT_EQ(mStates->GetCurrentStateName(), Name("start"));
}

} // namespace
} // namespace gstest
