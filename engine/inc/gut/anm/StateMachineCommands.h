#pragma once
// The character state machines' console commands: what a remote debug tool
// sends by name to inspect and drive the state machine of the scene object
// selected in the graphics debug module.
//
//   LogStateMachineEvent aName, CancelLogStateMachineEvent aName,
//   LogStateMachineRequests, LogStateMachineState,
//   LogStateMachineControlParams, SendRequest "name", TakeSnapshots,
//   PlaySnapshots, StopSnapshots
//
// Names are compared without letter case. An event name is the first
// parameter as an identifier (anything else: the empty name); a request name
// must be a string. Answers are lines of the command's text writer (none when
// it is null); names read from the machine or its bundle are written as
// text, never used as formats.
//
// The selection is asked anew for every command through an IDbgSelection,
// since the graphics debug module lives above the character code: whoever
// composes both (the game application) hands the manager its source, and
// takes it back before it goes. Main thread only.
#include "gfx/api/gfxScnFrame.h"
#include "gut/anm/gutStateMachine.h"
#include "vyn/dbg/CommandService.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {

class CStateMachineMgr;

// The scene frame a debug tool has selected.
class IDbgSelection {
public:
    virtual ~IDbgSelection() = default;
    // False when the selecting tool is not active (`frame` is left alone);
    // otherwise true with its selection in `frame` (empty when none).
    virtual bool GetDbgSelection(gfxScnFrame& frame) const = 0;
};

class CStateMachineCommands : public vyn::dbg::IDbgCommand {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    static constexpr unsigned kCommandCount = 9;
    // The command names, in the order they are registered and matched.
    static const char* const kCommands[kCommandCount];
    // What the snapshot commands ask of the machine: 600 snapshots, one
    // every 100 ms, played at normal speed.
    static constexpr unsigned kSnapshotCount = 600;
    static constexpr unsigned kSnapshotIntervalMs = 100;

    // Registers the names with the debug command service (nothing without
    // it); the selection comes from `owner`'s source at each command.
    explicit CStateMachineCommands(const CStateMachineMgr& owner);
    // Removes every registration.
    ~CStateMachineCommands() override;
    CStateMachineCommands(const CStateMachineCommands&) = delete;
    CStateMachineCommands& operator=(const CStateMachineCommands&) = delete;

    void CommandExecute(const HStrNS& name, const res::CResLock& params, vyn::CTextWriter* out) override;
    // The command's one help line; nothing for the listing commands and for
    // names that are not this set's.
    void CommandHelp(const HStrNS& name, vyn::CTextWriter* out) override;

    // The graphics debug module's selection; empty, after the error line,
    // when the module is not active, and empty without a word when nothing
    // answers for the selection.
    gfxScnFrame GetSelection(vyn::CTextWriter* out) const;
    // The selection's character state machine: empty unless the selection is
    // an object whose animation controller is one.
    gutStateMachine GetSelectionStateMachine(vyn::CTextWriter* out) const;

    // One control parameter's line: its name and its value by type (float,
    // unsigned, bool, vector, quaternion; "???" for any other).
    static void LogControlParam(const CPropDef& definition, const CPropType* type, const void* value,
                                vyn::CTextWriter* out);

private:
    const CStateMachineMgr& mOwner;
};

} // namespace qor
