// The game-state machine: table, state changes, actions and the clock.
#include "gut/app/services/GameStates.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

#include "gut/app/GameModuleManager.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/services/GameStatesGID.h"
#include "sal/DebugLog.h"
#include "vyn/Notify.h"
#include "vyn/InputEvents.h"
#include "vyn/vynGID.h"

namespace qor {

using namespace qor::states;

namespace {

// Counts one level of state-change nesting for the length of a scope.
class CNestingScope {
public:
    explicit CNestingScope(int& depth) : mDepth(depth) { ++mDepth; }
    ~CNestingScope() { --mDepth; }
    CNestingScope(const CNestingScope&) = delete;
    CNestingScope& operator=(const CNestingScope&) = delete;

private:
    int& mDepth;
};

CGameStates::TLogSink sLogSink;

void FormatLog(const char* label, const char* format, va_list args)
{
    // Formatted as the shipping game does, so that a logger can be put
    // behind it; only the sink, when set, reads the text.
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    if (sLogSink) sLogSink(label, text);
}

} // namespace

CGameStates::CGameStates(gui::CGuiSystem* gui, CGameModuleManager* modules) : mGui(gui), mModules(modules)
{
    if (mGui) mGui->RegisterActionListener(TActionListener(this, &CGameStates::RaiseAction));
}

CGameStates::~CGameStates() { mCurrent = -1; }

CGameStates::HStrNS CGameStates::GetName() const { return vyn::gid_GameStates; }

// ---- Table ---------------------------------------------------------------------

std::uint32_t CGameStates::LowerBound(const HStrNS& name) const
{
    std::uint32_t lo = 0, hi = mStates.size();
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (mStates[mid].mName < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int CGameStates::FindState(const HStrNS& name) const
{
    const std::uint32_t i = LowerBound(name);
    return i < mStates.size() && mStates[i].mName == name ? static_cast<int>(i) : -1;
}

int CGameStates::FindSerial(std::uint32_t serial) const
{
    for (std::uint32_t i = 0; i < mStates.size(); ++i)
        if (mStates[i].mSerial == serial) return static_cast<int>(i);
    return -1;
}

CGameStates::TState& CGameStates::AddState(const HStrNS& name) { return Insert(name, TTrigger()); }

void CGameStates::AddTrigger(const HStrNS& name, const TTrigger& trigger) { Insert(name, trigger); }

CGameStates::TState& CGameStates::Insert(const HStrNS& name, const TTrigger& trigger)
{
    const std::uint32_t at = LowerBound(name);
    TState entry;
    entry.mName = name;
    entry.mTrigger = trigger;
    entry.mSerial = mNextSerial++;
    if (!mStates.insert(mStates.begin() + at, entry)) {
        QOR_NOTIFY_IF_FAILED(false, 0, "game states: no memory for the state '%s'", name.c_str());
        mScratch = TState();
        return mScratch;
    }
    if (mCurrent >= static_cast<int>(at)) ++mCurrent;
    RefindCurrent();
    return mStates[at];
}

void CGameStates::RemoveTrigger(const HStrNS& name)
{
    const int i = FindState(name);
    if (i < 0 || !mStates[static_cast<std::uint32_t>(i)].IsTrigger()) return;
    mStates.erase(mStates.begin() + i);
    // A trigger is never current, so the current entry only moves down.
    if (mCurrent > i) --mCurrent;
    RefindCurrent();
}

void CGameStates::RefindCurrent()
{
    if (mCurrent < 0) return;
    // The current state is kept by name: the newest state of its name. A
    // trigger of that name is passed over, since a trigger never becomes
    // current (it has no rows, no modules and no UI of its own).
    const HStrNS name = mStates[static_cast<std::uint32_t>(mCurrent)].mName;
    for (std::uint32_t i = LowerBound(name); i < mStates.size() && mStates[i].mName == name; ++i) {
        if (!mStates[i].IsTrigger()) {
            mCurrent = static_cast<int>(i);
            return;
        }
    }
}

const CGameStates::TState* CGameStates::GetCurrentState() const
{
    return mCurrent >= 0 ? &mStates[static_cast<std::uint32_t>(mCurrent)] : nullptr;
}

CGameStates::HStrNS CGameStates::GetCurrentStateName() const
{
    const TState* state = GetCurrentState();
    return state ? state->mName : HStrNS();
}

// ---- State changes ---------------------------------------------------------------

bool CGameStates::SetState(const HStrNS& name)
{
    const int found = FindState(name);
    // Rows and callers must name entries; a name that is neither a state nor
    // a trigger changes nothing.
    if (found < 0) return false;
    if (!QOR_CHECK(mNesting < kMaxNesting, "game states: state changes nest deeper than %d entering '%s'", kMaxNesting,
                   name.c_str()))
        return false;
    CNestingScope nesting(mNesting);

    const std::uint32_t previous = mCurrent >= 0 ? mStates[static_cast<std::uint32_t>(mCurrent)].mSerial : 0u;
    TState& entry = mStates[static_cast<std::uint32_t>(found)];
    if (entry.IsTrigger()) {
        LogState("Executed trigger", "%s", name.c_str());
        // The trigger may change the table: call a copy.
        const TTrigger trigger = entry.mTrigger;
        trigger();
        const std::uint32_t now = mCurrent >= 0 ? mStates[static_cast<std::uint32_t>(mCurrent)].mSerial : 0u;
        return now != previous;
    }

    const std::uint32_t serial = entry.mSerial;
    const bool changed = found != mCurrent;
    if (changed && mCurrent >= 0) {
        // The old state's "FINISH" rows call their triggers; rows naming a
        // real state or nothing are passed over. The rows are copied: a
        // trigger may change the table.
        const dtl::svector<TAction> rows = mStates[static_cast<std::uint32_t>(mCurrent)].mActions;
        for (const TAction& row : rows) {
            if (row.mAction != gid_FINISH) continue;
            const int target = FindState(row.mTarget);
            if (target < 0 || !mStates[static_cast<std::uint32_t>(target)].IsTrigger()) continue;
            LogState("Executed trigger", "%s", row.mTarget.c_str());
            const TTrigger trigger = mStates[static_cast<std::uint32_t>(target)].mTrigger;
            trigger();
        }
    }

    int index = FindSerial(serial);
    if (index < 0) return false; // states never leave the table; kept for safety
    LogState("Entering state", "%s", name.c_str());
    mCurrent = index;
    mClock = 0;
    mLastSecond = -1;
    mUILoaded = true;
    mCurrentMask = mStates[static_cast<std::uint32_t>(index)].mModuleMask;

    ApplyModules();

    index = FindSerial(serial);
    if (index >= 0) {
        const TState& state = mStates[static_cast<std::uint32_t>(index)];
        for (std::uint32_t i = 0; i < state.mUI.size(); ++i)
            LogState("Loading UI", "%d: %s", static_cast<int>(i), state.mUI[i].GetFullNameNoCopy());
        if (mGui) {
            // The GUI may call back into the machine while it loads.
            const dtl::svector<vyn::io::CFileId> files = state.mUI;
            const bool popup = state.mPopup;
            // The state is entered all the same (its modules run, START is
            // raised); the failure is told where it is known.
            mUILoaded = mGui->LoadUI(files, popup);
            if (!mUILoaded) {
                char line[512];
                std::snprintf(line, sizeof line, "Game states: the UI of state %s did not load", name.c_str());
                QOR_LOG(eLibGut, eLogError, "%s", line);
            }
        }
    }

    RaiseAction(gid_START);
    return changed;
}

void CGameStates::ApplyModules()
{
    if (!mModules) return;
    // In list order, disabling and enabling interleaved; the list and the
    // mask are read again at each step, since a module's OnEnter or OnLeave
    // may change either.
    for (std::uint32_t i = 0; i < mModuleNames.size(); ++i) {
        const HStrNS moduleName = mModuleNames[i];
        const int id = mModules->GetGameModuleIDFromName(moduleName);
        if (id == CGameModuleManager::kInvalidId) continue;
        const bool wanted = (mCurrentMask & ModuleBit(i)) != 0;
        const bool enabled = mModules->GetModuleState(id) == CGameModuleManager::eEnabled;
        if (!wanted && enabled) {
            LogState("Deactivating module", "%d: %s", static_cast<int>(i), moduleName.c_str());
            (void)mModules->DisableModule(id); // it is enabled, so this disables it
        } else if (wanted && !enabled) {
            LogState("Activating module", "%d: %s", static_cast<int>(i), moduleName.c_str());
            mModules->EnableModule(id);
        }
    }
}

// ---- Actions ---------------------------------------------------------------------

bool CGameStates::RaiseAction(const HStrNS& action)
{
    if (action == gid_resetclock) {
        LogState("Raised action", " %s (clock reset to 0)", action.c_str());
        mClock = 0;
        mLastSecond = -1;
        return true;
    }

    if (!mListeners.empty()) {
        // Listeners may register or unregister listeners: call a copy.
        const dtl::svector<TActionListener> listeners = mListeners;
        bool taken = false;
        for (const TActionListener& listener : listeners) taken = listener(action);
        if (taken) {
            VerboseState("Raised action executed by a listener", "%s", action.c_str());
            return false;
        }
    }

    const bool clock = action == gid_clock;
    const TState* state = GetCurrentState();
    const TAction* row = nullptr;
    if (state) {
        for (const TAction& candidate : state->mActions) {
            if (candidate.mAction != action) continue;
            if (clock && candidate.mSecond != mLastSecond) continue;
            row = &candidate;
            break;
        }
    }
    if (!row) {
        if (!clock) VerboseState("Raised action ignored", "%s", action.c_str());
        return false;
    }

    if (clock)
        LogState("Raised action", "%d", row->mSecond);
    else
        LogState("Raised action", "%s", action.c_str());
    // Entering the target changes the table's current entry: keep the name.
    const HStrNS target = row->mTarget;
    SetState(target);
    return true;
}

void CGameStates::RegisterActionListener(const TActionListener& listener)
{
    for (const TActionListener& known : mListeners)
        if (known == listener) return;
    (void)mListeners.push_back(listener); // without room the listener is not registered
}

void CGameStates::UnregisterActionListener(const TActionListener& listener)
{
    for (std::uint32_t i = 0; i < mListeners.size(); ++i) {
        if (mListeners[i] == listener) {
            mListeners.erase(mListeners.begin() + i);
            return;
        }
    }
}

void CGameStates::Update(const TStepRecord& step)
{
    if (mCurrent < 0) return;
    // A state may be current for longer than an int of milliseconds holds:
    // the clock then stays at its largest value.
    const long long clock = static_cast<long long>(mClock) + step.mStepMs;
    mClock = clock > INT_MAX ? INT_MAX : static_cast<int>(clock);
    // One "clock" per whole second passed, in order, until one is taken (the
    // new state then runs its own clock from 0).
    while (mClock / 1000 > mLastSecond) {
        ++mLastSecond;
        if (RaiseAction(gid_clock)) break;
    }
}

// ---- Default input ----------------------------------------------------------------

bool CGameStates::DefaultKeyboardEvent(CGameStates& states, const vyn::input::TKeyboardEvent& event)
{
    using namespace vyn::input;
    if (event.mEvent != eKeyPressed || event.mHandled != 0) return false;
    const HStrNS* action = nullptr;
    switch (event.mKey) {
    case eKeyLeft: action = &gid_LEFT; break;
    case eKeyRight: action = &gid_RIGHT; break;
    case eKeyOk: action = &gid_OK; break;
    case eKeyLsk: action = &gid_LSK; break;
    case eKeyRsk: action = &gid_RSK; break;
    case eKeyEsc: action = &gid_ESC; break;
    default: return false;
    }
    if (!states.RaiseAction(*action)) return false;
    // Events travel by constant reference through the modules, yet a taken
    // key is marked on the record itself, as every receiver does; the record
    // is the dispatcher's own, never a constant object.
    const_cast<TKeyboardEvent&>(event).mHandled = 1;
    return true;
}

bool CGameStates::DefaultMouseEvent(CGameStates& states, const vyn::input::TMouseEvent& event)
{
    if (event.mAction != vyn::input::eMouseRelease) return false;
    return states.RaiseAction(gid_ANYKEY);
}

// ---- Modules, queue and log --------------------------------------------------------

int CGameStates::FindModule(const HStrNS& name) const
{
    for (std::uint32_t i = 0; i < mModuleNames.size(); ++i)
        if (mModuleNames[i] == name) return static_cast<int>(i);
    return -1;
}

void CGameStates::RequestModule(const HStrNS& name)
{
    const int i = FindModule(name);
    if (i >= 0) mCurrentMask |= ModuleBit(static_cast<std::uint32_t>(i));
}

void CGameStates::QueueAction(const HStrNS& action)
{
    (void)mPending.push_back(action); // without room the action is dropped
}

void CGameStates::LogState(const char* label, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatLog(label, format, args);
    va_end(args);
}

void CGameStates::VerboseState(const char* label, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatLog(label, format, args);
    va_end(args);
}

void CGameStates::SetLogSink(const TLogSink& sink) { sLogSink = sink; }

} // namespace qor
