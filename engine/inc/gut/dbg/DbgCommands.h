#pragma once
// The engine's console commands: what the remote debug tool runs by name,
// through the debug command service, to drive the application from outside.
//
//   MemoryLog                       error line: no memory monitor in this build
//   TestRes                         nothing (a client's check that a request arrives)
//   RaiseAction Name                raises the game states' action Name
//   SetState Name                   enters the game states' state Name
//   SetSettings { .data { .Key Value ... } }
//                                   merges the pairs into the settings
//   SetStateCombo { .State Name .data { ... } }
//                                   merges the pairs, then enters state Name
//   Quit, Exit                      asks the application to exit
//
// Command names compare ignoring letter case. A name parameter is the first
// element of the parameter list when it is an id; anything else (a string, a
// number, no parameters) is no name. Every failure is an error line, for a
// missing or unreadable parameter followed by the command's help; nothing is
// changed by a command that fails before its action. Successful actions
// write nothing but "Settings merged!".
//
// Main thread only, as the command service runs its commands.
#include "vyn/app/AppService.h"
#include "vyn/dbg/CommandService.h"

namespace qor {
class CGameApp;
class CSettings;
} // namespace qor

namespace qor::qortest {

class CDbgCommands : public CAppService<CDbgCommands>, public vyn::dbg::IDbgCommand {
public:
    using HStrNS = IAppService::HStrNS;

    // The command names, in registration order.
    static constexpr const char* kCommands[] = {"MemoryLog",   "TestRes",       "SetState", "RaiseAction",
                                                "SetSettings", "SetStateCombo", "Quit",     "Exit"};

    // Registers every command with the default debug manager's command
    // service (without one nothing is registered and nothing runs remotely;
    // the commands still run when called). `app` answers the service
    // look-ups and the exit request, and outlives the set: the application
    // destroys its services before itself.
    explicit CDbgCommands(CGameApp& app);
    // Removes every registration of the set.
    ~CDbgCommands() override;
    CDbgCommands(const CDbgCommands&) = delete;
    CDbgCommands& operator=(const CDbgCommands&) = delete;

    // "DbgCommands".
    HStrNS GetName() const override;

    // Runs the command `name` (any letter case) with the parameter node
    // `params` (an empty lock when the request has none), writing its lines
    // into `out`. Another name, or a null writer, does nothing.
    void CommandExecute(const HStrNS& name, const res::CResLock& params, vyn::CTextWriter* out) override;
    // The title line "> <name> Help", then the command's help lines; only the
    // title for a name that is not one of the set. A null writer is ignored.
    void CommandHelp(const HStrNS& name, vyn::CTextWriter* out) override;

private:
    void StateCommand(const HStrNS& name, const res::CResLock& params, bool raise, vyn::CTextWriter& out);
    void SetSettings(const HStrNS& name, const res::CResLock& params, vyn::CTextWriter& out);
    void SetStateCombo(const HStrNS& name, const res::CResLock& params, vyn::CTextWriter& out);
    // The settings service; null, with the error and help lines, when the
    // application has none.
    CSettings* FindSettings(const HStrNS& name, vyn::CTextWriter& out);
    // Merges `data` into the settings and writes the answer.
    static void Merge(CSettings& settings, const res::CResLock& data, vyn::CTextWriter& out);

    CGameApp& mApp;
};

} // namespace qor::qortest
