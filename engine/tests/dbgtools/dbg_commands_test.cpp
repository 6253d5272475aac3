// The engine's console commands on a running application: their answers and
// helps, their effects on the game states, the settings and the exit
// request, registration with the command service, and what they do when a
// service they drive is missing.
#include <string>
#include <vector>

#include "app_fixture.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "gut/dbg/DbgCommands.h"
#include "vyn/dbg/CommandService.h"
#include "vyn/writer/CTextWriter.h"

namespace qor::apptest {
namespace {

using qortest::CDbgCommands;

// A text document parsed once; its root as a lock.
class CDoc {
public:
    explicit CDoc(const std::string& text)
    {
        if (text.empty()) return;
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        EXPECT_TRUE(res::CTextParser::Load(&in, mDoc)) << text;
        mRoot = res::CResLock(static_cast<const res::CRes*>(&mDoc));
    }
    ~CDoc() { mRoot.Reset(); }
    res::CUnmanagedRes mDoc;
    res::CResLock mRoot;
};

// The writer's lines as "N text" (normal), "T text" (title), "E text" (error).
std::vector<std::string> Lines(const vyn::CTextWriter& out)
{
    std::vector<std::string> lines;
    for (int i = 0; i < out.GetLineCount(); ++i) {
        const auto& line = out.GetLine(i);
        const char kind = line.mType == vyn::CTextWriter::TLineInfo::eTittle  ? 'T'
                          : line.mType == vyn::CTextWriter::TLineInfo::eError ? 'E'
                                                                              : 'N';
        lines.push_back(std::string(1, kind) + " " + (line.mText ? line.mText : ""));
    }
    return lines;
}

class DbgCommands : public CAppFixture {
protected:
    void SetUp() override
    {
        CAppFixture::SetUp();
        mLocalDebugServices = true;
        WriteText("app.cfg", "{ }");
        mApp = Start("app.cfg");
        ASSERT_NE(mApp, nullptr);
        ASSERT_TRUE(mApp->Init());
        mCommands = mApp->GetService<CDbgCommands>();
        ASSERT_NE(mCommands, nullptr);
    }
    // The game's services: a state machine going from "Menu" by "OK" to
    // "Play", and the settings with an id entry "Name".
    void AddGameServices(bool states, bool settings)
    {
        if (states) {
            mStates = vyn::mem::New<CGameStates>(nullptr, mApp->GetModuleManager());
            const CDoc table("{ .Menu { .Actions { .OK Play } } .Play { } }");
            mStates->Load(table.mRoot);
            mApp->RegisterService(mStates);
        }
        if (settings) {
            mSettings = vyn::mem::New<CSettings>(nullptr, HStrNS("Option"));
            mApp->RegisterService(mSettings);
        }
    }
    // Back to "Menu" and the name "Ann".
    void Reset()
    {
        if (mStates) {
            (void)mStates->SetState(HStrNS("Menu")); // false when it is the state already
            ASSERT_EQ(State(), "Menu");
        }
        if (mSettings) {
            const CDoc start("{ .Name Ann }");
            ASSERT_TRUE(mSettings->Merge(start.mRoot));
        }
    }
    std::vector<std::string> Run(const char* command, const std::string& params)
    {
        const CDoc doc(params);
        vyn::CTextWriter out;
        EXPECT_TRUE(out.Init());
        mCommands->CommandExecute(HStrNS(command), doc.mRoot, &out);
        return Lines(out);
    }
    std::string State() const { return mStates ? mStates->GetCurrentStateName().c_str() : ""; }
    std::string Name() const { return mSettings ? mSettings->GetString(HStrNS("Name")) : ""; }

    CGameApp* mApp = nullptr;
    CDbgCommands* mCommands = nullptr;
    CGameStates* mStates = nullptr;
    CSettings* mSettings = nullptr;
};

const std::vector<std::string> kRaiseHelp = {"T > RaiseAction Help", "T RaiseAction Action name", "N Raise the action"};
const std::vector<std::string> kStateHelp = {"T > SetState Help", "T SetState StateName", "N Set the State"};
const std::vector<std::string> kSettingsHelp = {
    "T > SetSettings Help", "T SetSettings data [ .SettingName0 SettingVal0 .SettingName1 SettingVal1  ] }",
    "N Modify the settings"};
const std::vector<std::string> kComboHelp = {
    "T > SetStateCombo Help",
    "T SetStateCombo .State StateName .data [ .SettingName0 SettingVal0 .SettingName1 SettingVal1  ] }",
    "N Modify the module settings and THEN set an State"};

std::vector<std::string> Join(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(DbgCommands, HelpIsTheTitleThenTheCommandsLines)
{
    struct TCase {
        const char* name;
        std::vector<std::string> lines;
    };
    const TCase cases[] = {
        {"MemoryLog", {"T > MemoryLog Help", "N Shows the current state of the application's memory."}},
        {"TestRes", {"T > TestRes Help", "N Only for testing if a resource arrives ok to the client"}},
        {"RaiseAction", kRaiseHelp},
        {"SetState", kStateHelp},
        {"SetSettings", kSettingsHelp},
        {"SetStateCombo", kComboHelp},
        {"Quit", {"T > Quit Help", "T Quit Quits Application."}},
        {"Exit", {"T > Exit Help", "T Exit Quits Application."}},
        // Another letter case names the same command (spelt as registered).
        {"setstate", kStateHelp},
        {"NoSuchCommand", {"T > NoSuchCommand Help"}},
    };
    for (const TCase& c : cases) {
        vyn::CTextWriter out;
        ASSERT_TRUE(out.Init());
        mCommands->CommandHelp(HStrNS(c.name), &out);
        EXPECT_EQ(Lines(out), c.lines) << c.name;
    }
    mCommands->CommandHelp(HStrNS("SetState"), nullptr); // a null writer is ignored
}

TEST_F(DbgCommands, CommandsDriveTheGameStatesAndTheSettings)
{
    AddGameServices(true, true);
    struct TCase {
        const char* command;
        const char* params; // text document; "" none
        std::vector<std::string> lines;
        const char* state; // after the command (from "Menu")
        const char* name;  // the setting after it (from "Ann")
    };
    const TCase cases[] = {
        {"MemoryLog",
         "",
         {"E Memory Monitor not available: You must compile the application defining "
          "'QOROPT_USE_MEMORY_MONITOR=1'"},
         "Menu",
         "Ann"},
        {"TestRes", "[ Play ]", {}, "Menu", "Ann"},
        {"RaiseAction", "[ OK ]", {}, "Play", "Ann"},
        {"RaiseAction", "", Join({"E Syntax error or no action found."}, kRaiseHelp), "Menu", "Ann"},
        {"SetState", "[ Play ]", {}, "Play", "Ann"},
        {"setSTATE", "[ Play ]", {}, "Play", "Ann"},
        // A text names the state too: a remote tool sends every parameter so.
        {"SetState", "[ \"Play\" ]", {}, "Play", "Ann"},
        {"SetState", "[ 3 ]", Join({"E Syntax error or no state found."}, kStateHelp), "Menu", "Ann"},
        // An unknown state is the state machine's business: it stays.
        {"SetState", "[ Nowhere ]", {}, "Menu", "Ann"},
        {"SetSettings", "{ .data { .Name Bob } }", {"N Settings merged!"}, "Menu", "Bob"},
        {"SetSettings", "{ .Name Bob }", Join({"E data not found"}, kSettingsHelp), "Menu", "Ann"},
        {"SetSettings", "", Join({"E data not found"}, kSettingsHelp), "Menu", "Ann"},
        // A value of another type is refused by the store.
        {"SetSettings", "{ .data { .Name 5 } }", {"E Error merging settings"}, "Menu", "Ann"},
        {"SetStateCombo", "{ .State Play .data { .Name Bob } }", {"N Settings merged!"}, "Play", "Bob"},
        // No data merges nothing, which succeeds; the state is set.
        {"SetStateCombo", "{ .State Play }", {"N Settings merged!"}, "Play", "Ann"},
        // A failed merge does not stop the state change.
        {"SetStateCombo", "{ .State Play .data { .Name 5 } }", {"E Error merging settings"}, "Play", "Ann"},
        // Without a state nothing is merged or set.
        {"SetStateCombo", "{ .data { .Name Bob } }", Join({"E Syntax error or no state found."}, kComboHelp), "Menu",
         "Ann"},
        {"SetStateCombo", "{ .State \"Play\" }", {"N Settings merged!"}, "Play", "Ann"},
        {"SetStateCombo", "{ .State 3 }", Join({"E Syntax error or no state found."}, kComboHelp), "Menu", "Ann"},
        {"NoSuchCommand", "[ Play ]", {}, "Menu", "Ann"},
    };
    for (const TCase& c : cases) {
        Reset();
        const std::string label = std::string(c.command) + " " + c.params;
        EXPECT_EQ(Run(c.command, c.params), c.lines) << label;
        EXPECT_EQ(State(), c.state) << label;
        EXPECT_EQ(Name(), c.name) << label;
        EXPECT_FALSE(mApp->IsExitRequested()) << label;
    }
}

// Commands that arrive before the game registered its services (or in a
// program without them) say so and change nothing.
TEST_F(DbgCommands, AMissingServiceIsAnErrorLine)
{
    struct TCase {
        bool states, settings;
        const char* command;
        const char* params;
        std::vector<std::string> lines;
        const char* state;
    };
    const TCase cases[] = {
        {false, true, "RaiseAction", "[ OK ]", {"E CGameStates doesn't exist"}, ""},
        {false, true, "SetState", "[ Play ]", {"E CGameStates doesn't exist"}, ""},
        {false, true, "SetStateCombo", "{ .State Play .data { .Name Bob } }", {"E CGameStates doesn't exist"}, ""},
        {true, false, "SetSettings", "{ .data { .Name Bob } }", Join({"E CSettings doesn't exits"}, kSettingsHelp),
         "Menu"},
        // The state is set all the same.
        {true, false, "SetStateCombo", "{ .State Play }", Join({"E CSettings doesn't exits"}, kComboHelp), "Play"},
    };
    for (const TCase& c : cases) {
        mApp->End();
        mStates = nullptr;
        mSettings = nullptr;
        mApp = Start("app.cfg");
        ASSERT_TRUE(mApp->Init());
        mCommands = mApp->GetService<CDbgCommands>();
        ASSERT_NE(mCommands, nullptr);
        AddGameServices(c.states, c.settings);
        Reset();
        const std::string label = std::string(c.command) + " " + c.params;
        EXPECT_EQ(Run(c.command, c.params), c.lines) << label;
        EXPECT_EQ(State(), c.state) << label;
        if (mSettings) EXPECT_EQ(Name(), "Ann") << label;
    }
}

TEST_F(DbgCommands, QuitAndExitAskTheApplicationToExitSilently)
{
    for (const char* command : {"Quit", "exit"}) {
        mApp->End();
        mApp = Start("app.cfg");
        ASSERT_TRUE(mApp->Init());
        mCommands = mApp->GetService<CDbgCommands>();
        ASSERT_NE(mCommands, nullptr);
        EXPECT_FALSE(mApp->IsExitRequested());
        EXPECT_TRUE(Run(command, "").empty()) << command;
        EXPECT_TRUE(mApp->IsExitRequested()) << command;
    }
}

// The application's set answers its names through the command service, as a
// remote request reaches it; a second set is listed after it and gone with it.
TEST_F(DbgCommands, EveryNameIsRegisteredUntilTheSetIsDestroyed)
{
    vyn::dbg::CDebugService_Command* service = vyn::dbg::CDebugService_Command::GetDefault();
    ASSERT_NE(service, nullptr);
    vyn::dbg::IDbgCommand* const set = mCommands;
    for (const char* name : CDbgCommands::kCommands) EXPECT_EQ(vynDebugCommand_Find(HStrNS(name)), set) << name;
    {
        CDbgCommands second(*mApp);
        EXPECT_TRUE(service->IsRegistered(&second));
        for (const char* name : CDbgCommands::kCommands) EXPECT_EQ(vynDebugCommand_Find(HStrNS(name)), set) << name;
    }
    // The second set took its registrations with it.
    for (const auto& listening : service->GetListeners())
        for (const char* name : CDbgCommands::kCommands)
            if (listening.mName == HStrNS(name)) EXPECT_EQ(listening.mCommands.size(), 1u) << name;

    // A remote request runs the command.
    AddGameServices(true, true);
    Reset();
    const CDoc request("{ .Command SetState .Params [ Play ] }");
    service->ResResponseCommand(nullptr, request.mRoot);
    EXPECT_EQ(State(), "Play");
}

} // namespace
} // namespace qor::apptest
