// The engine's console commands.
#include "gut/dbg/DbgCommands.h"

#include <iterator>

#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "NameParam.h"
#include "res/CResLock.h"
#include "vyn/writer/CTextWriter.h"

namespace qor::qortest {

namespace {

using HStrNS = CDbgCommands::HStrNS;
using vyn::CTextWriter;

// The commands, in the order of CDbgCommands::kCommands.
enum ECommand { eMemoryLog, eTestRes, eSetState, eRaiseAction, eSetSettings, eSetStateCombo, eQuit, eExit, eNone };
static_assert(std::size(CDbgCommands::kCommands) == eNone);

ECommand Find(const HStrNS& name)
{
    // Interned names compare ignoring letter case.
    for (int i = 0; i < eNone; ++i)
        if (name == HStrNS(CDbgCommands::kCommands[i])) return static_cast<ECommand>(i);
    return eNone;
}

// One help line: a title (the command's name, then the text) or a normal line.
struct THelpLine {
    bool mTitle;
    const char* mText;
};
struct THelp {
    ECommand mCommand;
    THelpLine mLines[2];
};
constexpr THelp kHelp[] = {
    {eMemoryLog, {{false, "Shows the current state of the application's memory."}, {}}},
    {eTestRes, {{false, "Only for testing if a resource arrives ok to the client"}, {}}},
    {eRaiseAction, {{true, " Action name"}, {false, "Raise the action"}}},
    {eSetState, {{true, " StateName"}, {false, "Set the State"}}},
    {eSetSettings,
     {{true, " data [ .SettingName0 SettingVal0 .SettingName1 SettingVal1  ] }"}, {false, "Modify the settings"}}},
    {eSetStateCombo,
     {{true, " .State StateName .data [ .SettingName0 SettingVal0 .SettingName1 SettingVal1  ] }"},
      {false, "Modify the module settings and THEN set an State"}}},
    {eQuit, {{true, " Quits Application."}, {}}},
    {eExit, {{true, " Quits Application."}, {}}},
};

// A name node: an id, or a text as a remote tool sends every parameter,
// gives its interned name; anything else the empty name.
HStrNS AsName(const res::CResLock& node) { return dbgcommands::IsNameParam(node) ? node.AsStrId(HStrNS()) : HStrNS(); }

// The first element of the parameter list as a name (AsName); no parameters
// give the empty name. A single node sent without a list counts as its
// first element.
HStrNS FirstName(const res::CResLock& params)
{
    return AsName(params.GetType() == res::eArray ? params.ArrayVal(0) : params);
}

// An entry of the parameter dictionary as a name (AsName).
HStrNS EntryName(const res::CResLock& params, const char* key) { return AsName(params(HStrNS(key))); }

// The game states; null, with the error line, when the application has
// none. The game registers them as it starts: a command that comes before
// them (or in a program without them) has nothing to drive.
CGameStates* FindStates(CGameApp& app, CTextWriter& out)
{
    CGameStates* states = app.GetService<CGameStates>();
    if (!states) out.WriteError("%s", "CGameStates doesn't exist");
    return states;
}

} // namespace

CDbgCommands::CDbgCommands(CGameApp& app) : mApp(app)
{
    for (const char* command : kCommands) (void)vynDebugCommand_Add(HStrNS(command), this);
}

CDbgCommands::~CDbgCommands() { (void)vynDebugCommand_Remove(static_cast<vyn::dbg::IDbgCommand*>(this)); }

CDbgCommands::HStrNS CDbgCommands::GetName() const { return HStrNS("DbgCommands"); }

void CDbgCommands::CommandExecute(const HStrNS& name, const res::CResLock& params, CTextWriter* out)
{
    if (!out) return;
    switch (Find(name)) {
    case eMemoryLog:
        out->WriteError("%s", "Memory Monitor not available: You must compile the application defining "
                              "'QOROPT_USE_MEMORY_MONITOR=1'");
        break;
    case eTestRes: break;
    case eRaiseAction: StateCommand(name, params, true, *out); break;
    case eSetState: StateCommand(name, params, false, *out); break;
    case eSetSettings: SetSettings(name, params, *out); break;
    case eSetStateCombo: SetStateCombo(name, params, *out); break;
    case eQuit:
    case eExit: mApp.RequestExit(); break;
    case eNone: break;
    }
}

void CDbgCommands::CommandHelp(const HStrNS& name, CTextWriter* out)
{
    if (!out) return;
    out->WriteTitle("> %s Help", name.c_str());
    const ECommand command = Find(name);
    for (const THelp& help : kHelp) {
        if (help.mCommand != command) continue;
        for (const THelpLine& line : help.mLines) {
            if (!line.mText) continue;
            if (line.mTitle)
                out->WriteTitle("%s%s", name.c_str(), line.mText);
            else
                out->WriteNormal("%s", line.mText);
        }
    }
}

void CDbgCommands::StateCommand(const HStrNS& name, const res::CResLock& params, bool raise, CTextWriter& out)
{
    CGameStates* states = FindStates(mApp, out);
    if (!states) return;
    const HStrNS target = FirstName(params);
    if (target.IsEmpty()) {
        out.WriteError("%s", raise ? "Syntax error or no action found." : "Syntax error or no state found.");
        CommandHelp(name, &out);
        return;
    }
    if (raise)
        (void)states->RaiseAction(target);
    else
        (void)states->SetState(target);
}

CSettings* CDbgCommands::FindSettings(const HStrNS& name, CTextWriter& out)
{
    CSettings* settings = mApp.GetService<CSettings>();
    if (!settings) {
        out.WriteError("%s", "CSettings doesn't exits");
        CommandHelp(name, &out);
    }
    return settings;
}

void CDbgCommands::Merge(CSettings& settings, const res::CResLock& data, CTextWriter& out)
{
    if (settings.Merge(data))
        out.WriteNormal("%s", "Settings merged!");
    else
        out.WriteError("%s", "Error merging settings");
}

void CDbgCommands::SetSettings(const HStrNS& name, const res::CResLock& params, CTextWriter& out)
{
    CSettings* settings = FindSettings(name, out);
    if (!settings) return;
    const res::CResLock data = params(HStrNS("data"));
    if (data.IsEmpty()) {
        out.WriteError("%s", "data not found");
        CommandHelp(name, &out);
        return;
    }
    Merge(*settings, data, out);
}

void CDbgCommands::SetStateCombo(const HStrNS& name, const res::CResLock& params, CTextWriter& out)
{
    CGameStates* states = FindStates(mApp, out);
    if (!states) return;
    const HStrNS target = EntryName(params, "State");
    if (target.IsEmpty()) {
        out.WriteError("%s", "Syntax error or no state found.");
        CommandHelp(name, &out);
        return;
    }
    // The settings' answer does not stop the state change: the state is the
    // point of the command, the settings what it starts with. An absent
    // "data" merges as nothing, which succeeds.
    if (CSettings* settings = FindSettings(name, out)) Merge(*settings, params(HStrNS("data")), out);
    (void)states->SetState(target);
}

} // namespace qor::qortest
