// "game.states" documents: what the reader makes of each key, module
// positions and masks, documents in their binary form (the shipped one
// included), and damaged documents.
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "gamestate_fixture.h"
#include "vyn/streams/CMD5.h"

namespace gstest {
namespace {

using qor::CGameStates;

class GameStatesTableTest : public CStatesTest {
protected:
    const CGameStates::TState& State(const char* name)
    {
        const int i = mStates->FindState(name);
        EXPECT_GE(i, 0) << name;
        return mStates->GetStateAt(static_cast<std::uint32_t>(i < 0 ? 0 : i));
    }
    std::vector<std::string> UI(const char* name)
    {
        std::vector<std::string> files;
        for (const auto& f : State(name).mUI) files.push_back(LowerName(f.GetFullNameNoCopy()));
        return files;
    }
};

TEST_F(GameStatesTableTest, ModeMakesAPopupOnlyForTheIdPopup)
{
    Load("{ .none { } .popup { .mode popup } .upper { .mode Popup } .other { .mode screen } "
         ".text { .mode \"popup\" } .number { .mode 1 } }");
    const std::pair<const char*, bool> cases[] = {{"none", false},  {"popup", true}, {"upper", true},
                                                  {"other", false}, {"text", false}, {"number", false}};
    for (const auto& [name, popup] : cases) EXPECT_EQ(State(name).mPopup, popup) << name;
}

TEST_F(GameStatesTableTest, UiIsOneFileOrAnArrayOfFiles)
{
    Load("{ .one { .ui @\"gui/title.gui\" } .two { .ui [ @\"gui/a.gui\" @\"gui/b.gui\" ] } "
         ".mixed { .ui [ @\"gui/a.gui\" 'b' 3 ] } .text { .ui \"gui/a.gui\" } .none { } }");
    EXPECT_EQ(UI("one"), (std::vector<std::string>{"gui/title.gui"}));
    EXPECT_EQ(UI("two"), (std::vector<std::string>{"gui/a.gui", "gui/b.gui"}));
    EXPECT_EQ(UI("mixed"), (std::vector<std::string>{"gui/a.gui"}));
    EXPECT_TRUE(UI("text").empty());
    EXPECT_TRUE(UI("none").empty());
}

TEST_F(GameStatesTableTest, ActionKeysMakeClockRowsAndNamedRows)
{
    Load("{ .start { .Actions { .3 menu .OK play .clock soon .4294967295 never } } }");
    const auto& rows = State("start").mActions;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].mAction, Name("clock"));
    EXPECT_EQ(rows[0].mSecond, 3);
    EXPECT_EQ(rows[0].mTarget, Name("menu"));
    EXPECT_EQ(rows[1].mAction, Name("OK"));
    EXPECT_EQ(rows[1].mTarget, Name("play"));
    EXPECT_EQ(rows[2].mAction, Name("clock")); // an id "clock" fires at second 0
    EXPECT_EQ(rows[2].mSecond, 0);
    EXPECT_EQ(rows[3].mSecond, INT_MAX); // beyond any clock
}

TEST_F(GameStatesTableTest, ModulesGetPositionsInOrderOfFirstMention)
{
    AddModule("A");
    AddModule("B");
    Load("{ .first { .Modules [ A ] } .second { .Modules [ B A Missing ] } }");
    ASSERT_EQ(mStates->GetModuleNames().size(), 2u);
    EXPECT_EQ(mStates->FindModule("A"), 0);
    EXPECT_EQ(mStates->FindModule("b"), 1);
    EXPECT_EQ(mStates->FindModule("Missing"), -1); // never added to the manager
    EXPECT_EQ(State("first").mModuleMask, 0x1u);
    EXPECT_EQ(State("second").mModuleMask, 0x3u);
}

TEST_F(GameStatesTableTest, ModulesPastSixtyFourHaveNoBit)
{
    std::string all = "{ .all { .Modules [";
    for (int i = 0; i < 65; ++i) {
        const std::string name = "M" + std::to_string(i);
        AddModule(name.c_str());
        all += " " + name;
    }
    all += " ] } .last { .Modules [ M64 ] } .none { } }";
    Load(all);
    EXPECT_EQ(mStates->FindModule("M64"), 64);
    EXPECT_EQ(State("all").mModuleMask, ~0ull);
    EXPECT_EQ(State("last").mModuleMask, 0u);

    // No state enables the 65th module, and every state change disables it.
    mStates->SetState("last");
    const int id = mManager.GetGameModuleIDFromName("M64");
    EXPECT_NE(mManager.GetModuleState(id), qor::CGameModuleManager::eEnabled);
    mManager.EnableModule(id);
    mStates->SetState("none");
    EXPECT_EQ(mManager.GetModuleState(id), qor::CGameModuleManager::eDisabled);
}

TEST_F(GameStatesTableTest, ReferencesAreFollowedWhereValuesAreRead)
{
    AddModule("A");
    Load("{ .base { .mode popup .ui [ @\"gui/shared.gui\" ] .Modules [ A ] .Actions { .OK base } } "
         ".copy { .mode >[ base mode ] .ui >[ base ui ] .Modules [ >[ base Modules 0 ] ] .Actions >[ base Actions ] } "
         "}");
    EXPECT_TRUE(State("copy").mPopup);
    EXPECT_EQ(UI("copy"), (std::vector<std::string>{"gui/shared.gui"}));
    EXPECT_EQ(State("copy").mModuleMask, 0x1u);
    ASSERT_EQ(State("copy").mActions.size(), 1u);
    EXPECT_EQ(State("copy").mActions[0].mTarget, Name("base"));
}

TEST_F(GameStatesTableTest, VirtualUIsGoToTheGuiAndAreNoState)
{
    Load("{ .VirtualUIs { .a @\"gui/b.gui\" } .start { } }");
    EXPECT_EQ(mGui.mVirtualTables, 1);
    EXPECT_EQ(mGui.mVirtualType, qor::res::eDict);
    EXPECT_EQ(mStates->GetStateCount(), 1u);
    EXPECT_EQ(mStates->FindState("VirtualUIs"), -1);
}

TEST_F(GameStatesTableTest, WhatDoesNotFitTheFormatIsPassedOver)
{
    const char* documents[] = {
        "[ 1 2 3 ]",                     // no dictionary at the root
        "{ }",                           // no states
        "{ .7 { .ui @\"gui/a.gui\" } }", // a root key that is no id
    };
    for (const char* d : documents) {
        Load(d);
        EXPECT_EQ(mStates->GetStateCount(), 0u) << d;
    }
    // A state whose value is no dictionary, and keys of the wrong types:
    // a state with nothing in it.
    Load("{ .plain 12 .odd { .ui 4 .Actions [ OK ] .Modules OK .mode [ popup ] } }");
    for (const char* name : {"plain", "odd"}) {
        const auto& s = State(name);
        EXPECT_TRUE(s.mUI.empty() && s.mActions.empty()) << name;
        EXPECT_EQ(s.mModuleMask, 0u) << name;
        EXPECT_FALSE(s.mPopup) << name;
    }
}

TEST_F(GameStatesTableTest, LaterDocumentsAddStatesAndTheLaterOfTwoNamesIsFound)
{
    Load("{ .start { .Actions { .OK a } } .a { } }");
    mStates->SetState("start");
    Load("{ .start { .Actions { .OK b } } .b { } }");
    // The current state is kept by name: the newer "start", with its rows.
    EXPECT_EQ(Current(), Name("start"));
    EXPECT_EQ(mStates->GetCurrentStateIndex(), mStates->FindState("start"));
    EXPECT_TRUE(mStates->RaiseAction("OK"));
    EXPECT_EQ(Current(), Name("b"));
    EXPECT_EQ(mStates->GetStateCount(), 4u);
}

TEST_F(GameStatesTableTest, TheShippedDocumentLoadsAndHasAStartState)
{
    std::string path = __FILE__;
    path = path.substr(0, path.rfind("engine/tests/")) + "data/pak/game.states.txt";
    if (path[0] != '/') {
        // A compiler cache may make the source name relative to the build
        // folder (two levels above this program), not to where it runs.
        char exe[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (length > 0) {
            exe[length] = 0;
            const std::string folder(exe, std::strrchr(exe, '/') - exe);
            path = folder + "/../../" + path;
        }
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Load(text);
    ASSERT_GE(mStates->FindState("start"), 0);
    mStates->SetState("start");
    EXPECT_NE(Current(), Name());
}

// Every byte of a binary document changed in turn, its digest made right
// again so that the loader's checks of the structure are what stands
// between the bytes and the reader: whatever loads reads in bounds (the
// sanitizers watch) and gives a table that runs.
TEST_F(GameStatesTableTest, DamagedDocumentsNeverReadOutOfBounds)
{
    const std::vector<unsigned char> good = BuildBinary(
        "{ .VirtualUIs { .a @\"gui/b.gui\" } .start { .mode popup .ui [ @\"gui/a.gui\" @\"b.gui\" ] "
        ".Modules [ A B ] .Actions { .OK b .2 start .FINISH t } } .b { .ui @\"x.gui\" .Actions { .START start } } }");
    AddModule("A");
    AddModule("B");
    int loaded = 0;
    for (std::size_t at = 0; at + 16 < good.size(); ++at) {
        for (unsigned char value : {0x00, 0x7F, 0xFF}) {
            std::vector<unsigned char> bytes = good;
            bytes[at] = static_cast<unsigned char>(bytes[at] ^ (value ? value : 0x01));
            qor::vyn::CMD5 md5;
            md5.AddData(bytes.data(), static_cast<unsigned int>(bytes.size() - 16));
            md5.GetHash(bytes.data() + bytes.size() - 16);
            CTestRes res;
            if (!LoadBinary(bytes, res)) continue;
            ++loaded;
            CGameStates states(&mGui, &mManager);
            states.Load(qor::res::CResLock(&res));
            states.SetState("start");
            states.RaiseAction("OK");
            states.Update(qor::MakeStepRecord(2500));
        }
    }
    EXPECT_GT(loaded, 0);
}

} // namespace
} // namespace gstest
