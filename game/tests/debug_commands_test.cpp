// The game's console commands over a module manager holding the game
// module: the six drawings switched by their argument, all at once, the
// help lines, and names of none of the commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/BrevinarDebugCommands.h"
#include "game/BrevinarGame.h"
#include "gut/app/GameModuleManager.h"
#include "play_fixture.h"
#include "vyn/mem/memory.h"
#include "vyn/time/CScheduler.h"
#include "vyn/writer/CTextWriter.h"

namespace {

using qor::CBrevinarGame;
using EDraw = CBrevinarGame::EDebugDraw;
using Name = qor::CBrevinarDebugCommands::HStrNS;

// Runs console commands by name against a real game object and reads the result back from its
// debug-draw flags or from the lines of a text writer. The fixture builds a scheduler, a module
// manager on top of it and a game registered there; each test then makes its own command object
// over that manager. The commands receive no pointer to the game, so a flag that changes on mGame
// shows that they found it through the manager. Each test starts with a new game.
class DebugCommands : public playtest::CPlayTest {
protected:
    void SetUp() override
    {
        playtest::CPlayTest::SetUp();
        ASSERT_TRUE(mScheduler.Init());
        // The engine pointer is only the address of an int, so nothing reached from these tests
        // may read through it as an engine.
        ASSERT_TRUE(mModules.Init(reinterpret_cast<qor::CEngine*>(&mEngineStandIn), &mScheduler));
        mGame = qor::vyn::mem::New<CBrevinarGame>();
        // A failed assertion here ends the set-up and gtest skips the test body, but TearDown
        // still runs.
        ASSERT_NE(mModules.AddGameModule(mGame), qor::CGameModuleManager::kInvalidId);
    }
    void TearDown() override
    {
        // The manager was given the scheduler's address, so it ends first, while the scheduler is
        // still running.
        mModules.End();
        mScheduler.End();
        playtest::CPlayTest::TearDown();
    }
    std::vector<std::string> Lines(qor::vyn::CTextWriter& out)
    {
        std::vector<std::string> lines;
        // A line may have a null text, which must not reach std::string; it counts as an empty
        // line.
        for (int i = 0; i < out.GetLineCount(); ++i) lines.push_back(out.GetLine(i).mText ? out.GetLine(i).mText : "");
        return lines;
    }

    int mEngineStandIn = 0;
    qor::vyn::time::CScheduler mScheduler;
    qor::CGameModuleManager mModules;
    // Nothing in the fixture deletes the game after handing it to mModules; treat the pointer as
    // unusable once mModules has ended.
    CBrevinarGame* mGame = nullptr;
};

TEST_F(DebugCommands, ADrawingIsOnOnlyForTheIntegerOne)
{
    qor::CBrevinarDebugCommands commands(&mModules);
    // The real 1.0 and the string '1' do not count as the integer, while an array holding 1 does.
    const struct {
        const char* mArgument; // a document's root, or null for none
        bool mOn;
    } cases[] = {{"1", true},    {"[ 1 ]", true}, {"0", false},    {"2", false},
                 {"1.0", false}, {"'1'", false},  {nullptr, false}};
    for (const auto& c : cases) {
        const qor::res::CResLock argument = c.mArgument ? Doc(c.mArgument) : qor::res::CResLock();
        // Both flags start opposite to the expected result, so a command that does nothing fails:
        // for "0" they start on and must go off, and a missing argument must also switch them off.
        mGame->SetDebugDraw(EDraw::Awareness, !c.mOn);
        mGame->SetDebugDraw(EDraw::DefendersPath, !c.mOn);
        for (const char* name : {"RenderAwareness", "ShowDefendersPath"})
            commands.CommandExecute(Name(name), argument, nullptr);
        EXPECT_EQ(mGame->GetDebugDraw(EDraw::Awareness), c.mOn) << (c.mArgument ? c.mArgument : "none");
        EXPECT_EQ(mGame->GetDebugDraw(EDraw::DefendersPath), c.mOn) << (c.mArgument ? c.mArgument : "none");
    }
}

TEST_F(DebugCommands, ShowAllDebugSwitchesEveryDrawingOnAndAnUnknownNameChangesNothing)
{
    qor::CBrevinarDebugCommands commands(&mModules);
    // The name is one letter too long and the argument is 1, so a match on the beginning of a name
    // would switch a drawing on.
    commands.CommandExecute(Name("RenderAxiss"), Doc("1"), nullptr);
    for (unsigned d = 0; d < static_cast<unsigned>(EDraw::Count); ++d)
        EXPECT_FALSE(mGame->GetDebugDraw(static_cast<EDraw>(d)));
    // The lower-case spelling must match too, and no argument is needed.
    commands.CommandExecute(Name("showalldebug"), qor::res::CResLock(), nullptr);
    for (unsigned d = 0; d < static_cast<unsigned>(EDraw::Count); ++d)
        EXPECT_TRUE(mGame->GetDebugDraw(static_cast<EDraw>(d))) << d;
}

TEST_F(DebugCommands, HelpLinesByCommand)
{
    qor::CBrevinarDebugCommands commands(&mModules);
    EXPECT_STREQ(commands.GetName().c_str(), "CVrelDebugCommands");
    // The texts are compared character by character, spelling and runs of spaces included.
    const struct {
        const char* mCommand;
        std::vector<std::string> mLines;
    } cases[] = {
        {"help_game",
         {"> help_game Help", "SetTopViewCamera:     Sets the top view camera",
          "SetRunningCamera:     Sets the normal running camera"}},
        {"ShowAllDebug", {"> ShowAllDebug Help"}},
        {"RenderAwareness",
         {"> RenderAwareness Help",
          "RenderAwareness bool:     Sets if render awareness area. Parameter must be 0 or 1"}},
        {"ShowDefendersPath",
         {"> ShowDefendersPath Help",
          "ShowDefendersPath bool:     Sets it show the path followrd by the defenders. Parameter must be 0 or 1"}},
        {"SetRunningCamera", {"> SetRunningCamera Help", "SetRunningCamera:     Sets the normal running camera"}},
    };
    for (const auto& c : cases) {
        // A new writer for each case keeps earlier help lines out of the comparison.
        qor::vyn::CTextWriter out;
        ASSERT_TRUE(out.Init());
        commands.CommandHelp(Name(c.mCommand), &out);
        EXPECT_EQ(Lines(out), c.mLines) << c.mCommand;
    }
    // help_game run as a command writes its help.
    qor::vyn::CTextWriter out;
    ASSERT_TRUE(out.Init());
    commands.CommandExecute(Name("help_game"), qor::res::CResLock(), &out);
    // Three lines are the title and the two camera commands.
    EXPECT_EQ(Lines(out).size(), 3u);
}

TEST_F(DebugCommands, WithoutTheGameModuleNothingChanges)
{
    // The game is still registered in mModules, but a null manager leaves the commands no way to
    // it; the call must simply return.
    qor::CBrevinarDebugCommands commands(nullptr);
    commands.CommandExecute(Name("ShowAllDebug"), qor::res::CResLock(), nullptr);
    EXPECT_FALSE(mGame->GetDebugDraw(EDraw::Axis));
}

} // namespace
