#pragma once
// The game-module manager: owns the game's modules, enables and disables
// them, steps the enabled ones once per logic step in the order they were
// enabled, finds them by type, name or pointer, and offers them the input
// events that the application and the engine did not take.
//
// The manager keeps the logic step's one fixed-step scheduler process: its
// period is the step's length. The process runs the logic step the owner
// hands over (SetLogicStep: the application's, which steps input, game
// states, modules and scene in that order); without one it runs the
// manager's own part of it (StepModules).
//
// A module's id is its index in the entry table, in the order of adding.
// Removing a module keeps its entry (skipped by every lookup and fan-out)
// until the manager's next own update erases it; the ids of later entries
// then go down by one. Failed lookups answer kInvalidId.
//
// Main thread only. Module callbacks may add modules and enable, disable or
// remove modules (themselves included) from inside OnEnter, OnLeave, Update
// and the input callbacks. A module enabled during a step is first stepped
// in the next step; one disabled during a step is not stepped again.

#include <climits>
#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "gut/app/GameModule.h"
#include "gut/app/StepRecord.h"
#include "vyn/strings/HashString.h"
#include "vyn/time/CScheduler.h"

namespace qor::vyn::input {
struct TInputEvent;
} // namespace qor::vyn::input

namespace qor {

class CEngine;

class CGameModuleManager {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    // The id of no module: every failed lookup, and AddGameModule(null).
    static constexpr int kInvalidId = INT_MAX;
    // Defaults of the logic step's process: its priority among the
    // scheduler's other processes (services), and its period.
    static constexpr unsigned int kDefaultPriority = 0x3000;
    static constexpr unsigned int kDefaultPeriod = kDefaultStepMs;
    // What the logic step's process runs once per step.
    using TLogicStep = dtl::delegate<void(const TStepRecord&)>;

    enum EState : std::uint32_t {
        eEnabled = 0,
        eDisabled = 1,
        eRemoved = 2,
    };

    struct TModuleDesc {
        HStrNS mName;                   // the module's GetName() when added
        TGameModuleType mType = 0;      // the module's GetType() when added
        IGameModule* mModule = nullptr; // owned by the manager
        std::uint32_t mState = eDisabled;
        // Rank of the latest enabling: enabled modules are stepped in
        // ascending rank, so in the order they were enabled.
        std::uint32_t mEnabledRank = 0;
    };

    CGameModuleManager();
    // Runs End and releases the table.
    ~CGameModuleManager();
    CGameModuleManager(const CGameModuleManager&) = delete;
    CGameModuleManager& operator=(const CGameModuleManager&) = delete;

    // Runs End first. False, leaving the manager empty, when either argument
    // is null. Otherwise keeps both (the engine is only kept), resets the
    // priority and the period to their defaults and connects the logic
    // step's process to the scheduler (fixed step, 50 ms, priority 0x3000).
    // The logic step handed over by SetLogicStep is kept.
    [[nodiscard]] bool Init(CEngine* engine, vyn::time::CScheduler* scheduler);
    // Disables every enabled module (OnLeave) in table order, then destroys
    // every module, removed ones not yet erased included, in table order;
    // empties the table and forgets the engine and the scheduler. Does not
    // disconnect the manager's own process: a manager is destroyed only when
    // its scheduler runs no more. A second End does nothing.
    void End();

    // Appends a disabled entry for `module` (which the manager owns from
    // now on; it must come from vyn::mem::New) and returns its id. The
    // module is not entered. kInvalidId, adding nothing, for null. No
    // duplicate check.
    int AddGameModule(IGameModule* module);
    // Disabled entry: marks it enabled (last in the stepping order), then
    // calls OnEnter. Nothing for an invalid id or an entry that is enabled
    // or removed, or before Init.
    void EnableModule(int id);
    // Enabled entry: marks it disabled, calls OnLeave and answers true.
    // False, doing nothing, otherwise.
    [[nodiscard]] bool DisableModule(int id);
    // Disables every enabled entry as DisableModule does, in table order.
    void DisableAll();
    // Disables an enabled entry (OnLeave), then marks it removed. The module
    // is not destroyed: whoever removes it disposes of it. Nothing for an
    // invalid id or an entry already removed.
    void RemoveGameModule(int id);

    // The first entry, in table order, that is not removed and matches;
    // kInvalidId when none.
    int GetGameModuleIDFromType(TGameModuleType type) const;
    int GetGameModuleIDFromName(const HStrNS& name) const;
    int GetGameModuleIDFromPtr(const IGameModule* module) const;

    // The entry's module; null for an invalid id or a removed entry.
    IGameModule* GetGameModule(int id) const;
    // The entry's state (eEnabled, eDisabled, eRemoved); -1 for an invalid id.
    int GetModuleState(int id) const;
    // Entries in the table, removed ones not yet erased included.
    std::uint32_t GetEntryCount() const { return mEntries.size(); }

    // The logic step's process takes the new value: a new period is the
    // length of every later step, handed to every enabled module. Nothing
    // when it equals the current one; SetUpdatePeriod also ignores 0 and
    // negative periods.
    void SetUpdatePriority(int priority);
    void SetUpdatePeriod(int period);
    unsigned int GetUpdatePriority() const { return mPriority; }
    unsigned int GetUpdatePeriod() const { return mPeriod; }

    // What the logic step's process runs; an empty delegate puts the
    // manager's own StepModules back.
    void SetLogicStep(const TLogicStep& step) { mLogicStep = step; }
    // The logic step's process: makes the step's record (the period, the
    // steps run so far, the scheduler's clock reading and time) and runs the
    // logic step with it.
    void Update(unsigned int elapsed, vyn::time::CScheduler& scheduler);
    // The manager's part of a logic step: erases the removed entries (later
    // ids go down), then steps every module that was enabled before the
    // step began and still is, in the order they were enabled.
    void StepModules(const TStepRecord& step);
    // Logic steps run so far by the process.
    std::uint32_t GetStepCount() const { return mStepCount; }

    // Offers an event to the enabled modules in table order until one takes
    // it: type 1 to OnKeyboardEvent, 2 to OnMouseEvent, 3 to
    // OnAccelerometerEvent; any other type answers false at once. True when
    // a module took it. Modules added during the pass are visited too.
    bool OnInputEvent(const vyn::input::TInputEvent& event);
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent& event);
    bool OnMouseEvent(const vyn::input::TMouseEvent& event);
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent& event);

    CEngine* GetEngine() const { return mEngine; }
    vyn::time::CScheduler* GetScheduler() const { return mScheduler; }
    unsigned int GetProcessId() const { return mProcessId; }

private:
    bool IsValid(int id) const { return id >= 0 && static_cast<std::uint32_t>(id) < mEntries.size(); }
    template <class TEvent, bool (IGameModule::*Handler)(const TEvent&)> bool FanOut(const TEvent& event);

    CEngine* mEngine = nullptr;
    vyn::time::CScheduler* mScheduler = nullptr;
    dtl::svector<TModuleDesc> mEntries;
    unsigned int mPriority = kDefaultPriority;
    unsigned int mPeriod = kDefaultPeriod;
    unsigned int mProcessId = vyn::time::CScheduler::kNoProcess;
    TLogicStep mLogicStep;
    std::uint32_t mStepCount = 0;
    std::uint32_t mNextRank = 1;
};

} // namespace qor
