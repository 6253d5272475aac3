#pragma once
// The GUI toolkit's state machine for screens.
//
// A table of UI states: each names the UI files it shows (as a screen or as
// a popup), the modules (IGameModule.h) that run while it is current, and
// action rows leading to other states. Triggers share the table: named
// entries that run a function instead of being entered. Descriptions fill
// the table (Load); SetState enters a state; actions (raised, queued, from
// the six table keys, "ANYKEY", "START" on entry, and "clock" once a second
// of the state clock) follow the current state's rows.
//
// A description, from a file (outside bytes):
//   {
//       .VirtualUIs <any>                   handed to the GUI system
//       .menu {                             a state named by its key
//           .mode popup                     popup; anything else: a screen
//           .ui @"gui/menu.ui" | [ @"a.ui" @"b.ui" ]
//           .Actions { .OK play .5 attract }  id key: an action; unsigned
//                                           key N: the clock row of second N
//           .Modules [ hud sound ]          modules registered by AddModule
//       }
//   }
// It is checked whole before anything is added: a description that is not
// a dictionary of dictionaries, whose "Actions" is not a dictionary of ids,
// whose "Modules" is not a list of ids, or whose "ui" list holds anything
// but file ids, is refused with a notice naming the file, and the table is
// left as it was. A "mode" or "ui" value of another kind, and an action key
// that is neither an id nor an unsigned number (a row nothing reaches), are
// accepted as the format allows.
//
// Names are case-insensitive interned names compared by identity. The
// table is sorted by name identity; a newer entry of a name shadows the
// older ones. Modules are bits of 64-bit masks: the 65th and later
// registered modules never run.
//
// Loops: a "START" row leading back into the chain of states entered by
// "START" rows is refused with a notice (the chain stops in the last state
// entered), and state changes nest at most kMaxNesting deep. A clock row
// of second 0 that resets the clock runs at most once more per PreUpdate
// than the seconds that had passed.
//
// The GUI system and the frame's input are reached through
// StateManagerHost.h. Main thread only; modules and triggers may call back
// into the state machine, and every loop reads counts, flags and sets anew
// after each call out.
#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "vyn/io/FileId.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResLock;
class CResManager;
} // namespace qor::res

namespace qor::gui {

class IGameModule;
class IStateManagerHost;

class CStateManager {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    using TTrigger = dtl::delegate<void()>;

    static constexpr std::uint32_t kMaxMaskedModules = 64;
    // Deepest nesting of state changes (SetState inside SetState).
    static constexpr int kMaxNesting = 32;

    // One action row.
    struct TAction {
        HStrNS mAction;             // "clock" for a clock row
        HStrNS mTarget;             // state or trigger entered when it fires
        std::uint32_t mSeconds = 0; // clock rows: the whole second it fires at
    };
    // A state, or a trigger when mTrigger is set.
    struct TState {
        HStrNS mName;
        dtl::svector<TAction> mActions;
        dtl::svector<vyn::io::CFileId> mUIFiles;
        std::uint64_t mModuleMask = 0; // bit n: the module registered n-th
        TTrigger mTrigger;
        bool mPopup = false;

        bool IsTrigger() const { return !mTrigger.empty(); }
    };
    // One registered module.
    struct TModule {
        HStrNS mName;
        IGameModule* mModule = nullptr; // not owned
        bool mActive = false;
    };

    // No states, no modules, no resource manager. `host` (not owned) loads
    // the states' UI files and gives the frame's input: normally the GUI
    // system (CGuiSystem). Without one, states are entered but their UI files
    // count as not loaded (IsUILoaded), "VirtualUIs" tables are not read and
    // no frame input is offered.
    explicit CStateManager(IStateManagerHost* host);
    // A copy refers to the same modules; each copy calls their Shutdown when
    // it is destroyed.
    CStateManager(const CStateManager& other);
    CStateManager& operator=(const CStateManager& other);
    // Calls Shutdown of every registered module (no OnLeave).
    ~CStateManager();

    // ---- Description ------------------------------------------------------------
    // Kept for Load; not owned.
    void SetResManager(res::CResManager* manager);
    // Loads the description file through the resource manager and adds its
    // states (register the modules it names first). False, with a notice
    // naming the file and the table unchanged, when there is no resource
    // manager, the file cannot be loaded, or the description is refused
    // (see above). Loading never enters a state.
    [[nodiscard]] bool Load(const vyn::io::CFileId& file);
    // The same from a description already loaded; `source` names it in notices.
    [[nodiscard]] bool Load(const res::CResLock& root, const char* source);
    // A new empty entry before the older entries of its name; the current
    // and previous states are found again by name (the newest state of it:
    // a trigger never takes a state's place). Valid until the table next
    // changes.
    TState& AddState(const HStrNS& name);
    // Position of the newest entry of that name, or -1.
    int FindState(const HStrNS& name) const;
    std::uint32_t GetStateCount() const;
    // Entry i (below GetStateCount()).
    const TState& GetStateAt(std::uint32_t i) const;

    // ---- Modules ---------------------------------------------------------------------
    // Registers a module (not owned) unless one of its name is registered.
    void AddModule(IGameModule* module);
    // Position of the first module of that name, or -1.
    int FindModule(const HStrNS& name) const;
    bool IsModuleActive(const HStrNS& name) const;
    // Adds the module to the set of the state change under way (from inside
    // a module call of that change); any other time it does nothing.
    void RequestModule(const HStrNS& name);
    // Keeps the module running in every state (repeats count), then
    // re-enters the current state.
    void ActivateModule(const HStrNS& name);
    // Removes every occurrence, then re-enters the current state.
    void DeactivateModule(const HStrNS& name);

    // ---- Triggers and states -----------------------------------------------------
    void AddTrigger(const HStrNS& name, const TTrigger& function);
    // Removes the newest entry of the name when it is a trigger.
    void RemoveTrigger(const HStrNS& name);
    // Calls a trigger, or enters a state: clock reset, modules started and
    // stopped (dependencies included), UI files to the host, "START" raised.
    // A name no entry has does nothing.
    void SetState(const HStrNS& name);
    HStrNS GetCurrentStateName() const;
    HStrNS GetPreviousStateName() const;
    // False when the UI files of the state entered last were not loaded (the
    // host refused them, or there is no host); the state is entered all the
    // same and the failure noticed. True before any state and for a state
    // without UI files.
    bool IsUILoaded() const;

    // ---- Actions and frame ---------------------------------------------------------
    // "resetclock" restarts the clock (true). Else the current state's first
    // matching row (for "clock": of the last second raised) enters its
    // target (true even when the target names nothing); false when no state
    // is current or no row matches.
    bool RaiseAction(const HStrNS& action);
    // Raised by the next PostUpdate.
    void QueueAction(const HStrNS& action);
    // The state clock at the frame's time (milliseconds, the engine clock's
    // reading): "clock" once for every whole second passed since the state
    // was entered or the clock reset. Entering and resetting between frames
    // start the clock at the time PreUpdate was handed last (0 before any).
    void PreUpdate(std::uint32_t now);
    // Queued actions, then (unless the state changed this frame) pointer and
    // key events to the running modules and to the key table, the modules'
    // Update(time), and "ANYKEY" once when a key was pressed.
    void PostUpdate(std::uint32_t time);
    // Render of every running module.
    void Render();

    struct Impl;

private:
    Impl* mImpl = nullptr;
};

} // namespace qor::gui
