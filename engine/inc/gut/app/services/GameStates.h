#pragma once
// The game-state machine: the service that drives the game's screens.
//
// Its states come from "game.states" documents (Load). Each state enables a
// set of game modules, shows a set of GUI layout files as a screen or as a
// pop-up over the screen, and maps named actions to the state (or trigger)
// to enter next. Actions are raised by name (RaiseAction) from GUI controls,
// game modules, game code, debug tools, and the machine's own clock, which
// raises "clock" once for every whole second spent in the current state; the
// application's logic step advances the clock (Update) before it steps the
// modules.
// Triggers are named entries whose "entry" calls code instead of changing
// the state, so that a table row can call into the game.
//
// Names (states, actions, modules) are case-insensitive interned names
// compared by identity.
//
// Re-entrancy: triggers, listeners, modules' OnEnter/OnLeave, the GUI's
// layout loading and the "START" action may raise actions or set states
// while SetState or RaiseAction runs; the nested change completes first and
// the outer call then goes on with its remaining steps. State changes nest
// at most kMaxNesting deep: a table whose rows lead from state to state
// without end (two "START" rows naming each other) is stopped there with a
// notice instead of exhausting the stack.
//
// Main thread only.

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/type_id.h"
#include "dtl/vector.h"
#include "gut/app/StepRecord.h"
#include "vyn/app/AppService.h"
#include "vyn/io/FileId.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {
class CGuiSystem;
} // namespace qor::gui

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::vyn::input {
struct TKeyboardEvent;
struct TMouseEvent;
} // namespace qor::vyn::input

namespace qor {

class CGameModuleManager;

class CGameStates : public CAppService<CGameStates> {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    using TTrigger = dtl::delegate<void()>;
    using TActionListener = dtl::delegate<bool(const HStrNS&)>;

    // Module names beyond this many carry no bit: no state enables them.
    static constexpr std::uint32_t kMaxMaskedModules = 64;
    // Deepest nesting of state changes (SetState inside SetState).
    static constexpr int kMaxNesting = 32;

    // One action row of a state.
    struct TAction {
        HStrNS mAction;  // "clock" for a clock row
        HStrNS mTarget;  // the state or trigger to enter
        int mSecond = 0; // clock rows: the whole second of the state clock at which it fires
        // The machine whose table holds the row (set by Load), so the row's
        // inspection binding can raise it there; null for a loose row.
        CGameStates* mMachine = nullptr;
    };

    // One table entry: a state, or a trigger when mTrigger is bound.
    struct TState {
        HStrNS mName;
        dtl::svector<TAction> mActions;     // in table order
        dtl::svector<vyn::io::CFileId> mUI; // GUI layout files, in table order
        std::uint64_t mModuleMask = 0;      // bit i: module name i of the machine's list
        TTrigger mTrigger;
        bool mPopup = false; // shown over the current screen
        // Names this entry for the length of the run, whatever moves in the
        // table while code called from a state change adds or removes entries.
        std::uint32_t mSerial = 0;

        bool IsTrigger() const { return !mTrigger.empty(); }
    };

    // Empty table, no current state. With a GUI system, registers
    // RaiseAction as its action listener, so that GUI controls' actions reach
    // the machine. Either argument may be null.
    CGameStates(gui::CGuiSystem* gui, CGameModuleManager* modules);
    // Drops everything, without "FINISH" rows and without disabling modules
    // (the module manager ends its own). Does not withdraw the GUI listener:
    // the application destroys the GUI first.
    ~CGameStates() override;
    CGameStates(const CGameStates&) = delete;
    CGameStates& operator=(const CGameStates&) = delete;

    // ---- Service identity ---------------------------------------------------
    // GetClassType() and GetTypeId() come from CAppService.
    // "GameStates".
    HStrNS GetName() const override;

    // ---- Table ----------------------------------------------------------------
    // Adds the states of a "game.states" document to the table. The root is
    // a dictionary read in its stored order:
    //   .VirtualUIs <any>          handed whole to the GUI (ParseVirtualGUIs)
    //   .<state> {                 any other id key: a state of that name
    //       .mode popup            its UI goes over the screen (any other
    //                              value: shown as a screen)
    //       .ui @"f" | [ @"f" ... ] its GUI layout files, in order
    //       .Actions { .OK next .3 menu }  rows: an id key names the action,
    //                              an unsigned key N is the clock row for
    //                              second N, any other key never matches;
    //                              the value is the target's id
    //       .Modules [ Game Hud ]  modules enabled while it is current
    //   }
    // References are followed wherever a value is read. Module names get
    // positions in order of first mention, and only names the module manager
    // knows: add the modules first. Nothing is reported: what does not fit
    // the format is passed over, and whatever the document holds nothing is
    // read out of bounds (only the lock's bounded accessors are used). The
    // current state is kept by name (see AddState).
    void Load(const res::CResLock& root);
    // A new empty entry (no rows, no UI, mask 0, no trigger, screen) found
    // before any older entry of the same name. The current state is kept by
    // name: a newer state of its name becomes the current entry; a trigger
    // of its name does not. The reference is valid until the table next
    // changes.
    TState& AddState(const HStrNS& name);
    // AddState, then binds the trigger.
    void AddTrigger(const HStrNS& name, const TTrigger& trigger);
    // Removes the newest entry of that name when it is a trigger; a state of
    // that name, or no entry, leaves the table unchanged.
    void RemoveTrigger(const HStrNS& name);
    // Index of the newest entry of that name, -1 when none.
    int FindState(const HStrNS& name) const;
    std::uint32_t GetStateCount() const { return mStates.size(); }
    // Entry i (0 <= i < GetStateCount()).
    const TState& GetStateAt(std::uint32_t i) const { return mStates[i]; }

    // ---- Running --------------------------------------------------------------
    // Runs a trigger (true when it changed the current state), or enters a
    // state: "FINISH" rows of the old state run their trigger targets (not
    // when re-entering the same state), the clock restarts, modules are
    // enabled and disabled by the state's mask in module-list order, the UI
    // files go to the GUI as a screen or a pop-up, and "START" is raised.
    // True when the current state changed. A name that is neither a state nor
    // a trigger does nothing and answers false.
    bool SetState(const HStrNS& name);
    // "resetclock" restarts the state clock (true). Otherwise every listener
    // is called in registration order and, when the last one answers true,
    // the action stops there (false). Else the first row of the current state
    // whose action matches (for "clock": whose second is the last second
    // raised) is taken: its target is entered and the answer is true. False
    // when nothing takes the action.
    bool RaiseAction(const HStrNS& action);
    // Appends the listener unless an equal one is registered.
    void RegisterActionListener(const TActionListener& listener);
    // Removes the equal listener, if any.
    void UnregisterActionListener(const TActionListener& listener);
    // The clock's part of a logic step: adds the step's length and raises
    // "clock" once for every whole second passed since the last one raised,
    // in order, until one is taken.
    void Update(const TStepRecord& step);

    // The current state's name; the empty name before the first state.
    HStrNS GetCurrentStateName() const;
    // Index of the current state in the table, -1 before the first state.
    int GetCurrentStateIndex() const { return mCurrent; }
    // The current state's entry, null before the first state.
    const TState* GetCurrentState() const;
    // Milliseconds since the current state was entered (or its clock reset).
    int GetStateClock() const { return mClock; }
    // The last whole second raised as "clock" (-1 on entry).
    int GetLastClockSecond() const { return mLastSecond; }
    // False when the GUI did not load the current state's UI files (the
    // state is entered all the same; the failure is logged).
    bool IsUILoaded() const { return mUILoaded; }
    // The modules of the current state (bit i: module name i).
    std::uint64_t GetCurrentModuleMask() const { return mCurrentMask; }
    // The module-name list: a name's index is its bit in every mask.
    const dtl::svector<HStrNS>& GetModuleNames() const { return mModuleNames; }
    // Index of a name in the module-name list, -1 when absent.
    int FindModule(const HStrNS& name) const;

    // Turns a fresh key press into an action: 14 "LEFT", 15 "RIGHT", 16 "OK",
    // 19 "LSK", 20 "RSK", 24 "ESC". When the action is taken the event is
    // marked handled and the answer is true. Anything else answers false.
    static bool DefaultKeyboardEvent(CGameStates& states, const vyn::input::TKeyboardEvent& event);
    // A touch that ended raises "ANYKEY"; the answer is RaiseAction's.
    static bool DefaultMouseEvent(CGameStates& states, const vyn::input::TMouseEvent& event);

    // Kept for callers of the machine's older interface: QueueAction appends
    // to a queue that nothing reads; RequestModule sets the name's bit in the
    // current mask (enabling nothing; the next state change overwrites it);
    // UpdateWatches does nothing.
    void QueueAction(const HStrNS& action);
    void RequestModule(const HStrNS& name);
    void UpdateWatches() {}
    const dtl::svector<HStrNS>& GetPendingActions() const { return mPending; }

    // The machine's two log levels: format `format` (at most 4096 bytes)
    // under `label` and hand both to the log sink, if one is set; nothing
    // else is written out in this configuration.
    static void LogState(const char* label, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void VerboseState(const char* label, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The one receiver of the machines' log lines (the label, then the
    // formatted text: "Entering state", "Executed trigger", "Raised action"
    // and the others), for tools and tests that follow the game's flow
    // without taking part in it as a listener would; an empty delegate
    // (the default) receives nothing. Main thread only.
    using TLogSink = dtl::delegate<void(const char*, const char*)>;
    static void SetLogSink(const TLogSink& sink);

private:
    // Where a name's entries begin in the sorted table.
    std::uint32_t LowerBound(const HStrNS& name) const;
    void ApplyModules();
    // AddState and AddTrigger: the new entry goes before older ones of its name.
    TState& Insert(const HStrNS& name, const TTrigger& trigger);
    // After the table changed: the current state is the newest state (never
    // a trigger) of the current name.
    void RefindCurrent();
    // The entry with that serial, -1 when it left the table.
    int FindSerial(std::uint32_t serial) const;
    // Bit of module-list position i in a mask (0 from 64 on).
    static std::uint64_t ModuleBit(std::uint32_t i) { return i < kMaxMaskedModules ? (1ull << i) : 0ull; }

    gui::CGuiSystem* mGui = nullptr;
    dtl::svector<HStrNS> mModuleNames;
    dtl::svector<TState> mStates; // sorted by the identity of the name's item
    int mCurrent = -1;
    int mClock = 0;
    int mLastSecond = -1;
    bool mUILoaded = true;
    std::uint64_t mCurrentMask = 0;
    dtl::svector<HStrNS> mPending;
    CGameModuleManager* mModules = nullptr;
    dtl::svector<TActionListener> mListeners;
    int mNesting = 0; // state changes under way
    std::uint32_t mNextSerial = 1;
    TState mScratch; // answered by AddState when the table cannot grow
};

} // namespace qor
