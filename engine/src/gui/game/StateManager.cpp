// The GUI state machine: table, modules, triggers, state changes, actions,
// the state clock and the per-frame work.
#include "gui/game/StateManager.h"

#include "gui/game/IGameModule.h"
#include "gui/game/StateManagerImpl.h"
#include "gui/guiGID.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::gui {

namespace {

using HStrNS = CStateManager::HStrNS;

// Runs the GUI as a machine of named states: raising an action finds a matching row of the current
// state and enters the row's target. SetState does the main work: it settles which modules the
// state needs, lets them join or leave, has the host load the UI files, then raises START, which
// may lead on to another state. In a frame, PreUpdate comes first and raises the clock seconds;
// PostUpdate then runs queued actions, input and module updates. They share mFrameState, the
// position PreUpdate started from. Current and previous state are table positions, found again by
// name when the table changes.
TGuiGid gid_START("START");

// Counts one level for the length of a scope.
class CDepth {
public:
    // Tied to a scope so that each early return in SetState gives its level back.
    explicit CDepth(int& depth) : mDepth(depth) { ++mDepth; }
    ~CDepth() { --mDepth; }
    CDepth(const CDepth&) = delete;
    CDepth& operator=(const CDepth&) = delete;

private:
    int& mDepth;
};

// The action of a key of the key table; null for other keys.
const HStrNS* KeyAction(std::uint32_t key)
{
    // The addresses are those of long-lived names, so the result may be kept after the call. A key
    // without an action here can still count towards ANYKEY in PostUpdate.
    switch (key) {
    case 14: return &gid_LEFT;
    case 15: return &gid_RIGHT;
    case 16: return &gid_OK;
    case 19: return &gid_LSK;
    case 20: return &gid_RSK;
    case 24: return &gid_ESC;
    default: return nullptr;
    }
}

} // namespace

// ---- The record and the table -------------------------------------------------------------

CStateManager::Impl::Impl(IStateManagerHost* host) : mGuiSystem(host) {}

std::uint32_t CStateManager::Impl::LowerBound(const HStrNS& name) const
{
    // Gives the first entry whose name is not less than the one asked for, or the table's size
    // when there is none. Among entries of the same name it is the first, which FindState and
    // FindEnteredState both rely on.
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

int CStateManager::Impl::FindState(const HStrNS& name) const
{
    const std::uint32_t i = LowerBound(name);
    return i < mStates.size() && mStates[i].mName == name ? static_cast<int>(i) : -1;
}

int CStateManager::Impl::FindModule(const HStrNS& name) const
{
    // A plain walk, because modules stay in the order they were registered: the position found
    // here also picks the module's bit in the request mask, so sorting this list would change what
    // the masks mean.
    for (std::uint32_t i = 0; i < mModules.size(); ++i)
        if (mModules[i].mName == name) return static_cast<int>(i);
    return -1;
}

int CStateManager::Impl::FindEnteredState(const HStrNS& name) const
{
    // A trigger is never entered: a trigger that shadows the current state's
    // name must not take its place, or the state's rows would stop working.
    for (std::uint32_t i = LowerBound(name); i < mStates.size() && mStates[i].mName == name; ++i)
        if (!mStates[i].IsTrigger()) return static_cast<int>(i);
    return -1;
}

HStrNS CStateManager::Impl::NameAt(std::int32_t position) const
{
    // A position of -1, or one past the end, gives the empty name, which callers read as "no
    // state".
    return position >= 0 && static_cast<std::uint32_t>(position) < mStates.size()
               ? mStates[static_cast<std::uint32_t>(position)].mName
               : HStrNS();
}

CStateManager::TState& CStateManager::Impl::AddState(const HStrNS& name, const TTrigger& trigger)
{
    static TState sScratch; // answered when the table cannot grow
    // The new entry goes in front of others with the same name, so FindState meets the newest
    // first. That is how a trigger hides a state of its name without replacing it.
    const std::uint32_t at = LowerBound(name);
    // Taken before the insert, while the positions still fit the table. With the current state at
    // 4, an entry inserted at 2 moves it to 5.
    const HStrNS current = NameAt(mCurrentState);
    const HStrNS previous = NameAt(mPreviousState);
    TState entry;
    entry.mName = name;
    entry.mTrigger = trigger;
    if (!mStates.insert(mStates.begin() + at, entry)) {
        QOR_NOTIFY_IF_FAILED(false, 0, "UI states: no memory for the state '%s'", name.c_str());
        // Wiped on each failure, so that what one caller wrote into the scratch entry does not
        // show up for the next.
        sScratch = TState();
        return sScratch;
    }
    // Positions moved: the current and previous states are kept by name.
    if (!current.IsEmpty()) mCurrentState = FindEnteredState(current);
    if (!previous.IsEmpty()) mPreviousState = FindEnteredState(previous);
    // The reference points into the table, so it holds only until the table next changes.
    return mStates[at];
}

// ---- Construction ---------------------------------------------------------------------------

CStateManager::CStateManager(IStateManagerHost* host) : mImpl(vyn::mem::New<Impl>(host))
{
    // Without the record the object still exists: the other methods test for it and do nothing or
    // give a neutral answer. GetStateAt is the exception.
    QOR_NOTIFY_IF_FAILED(mImpl != nullptr, 0, "UI states: no memory for the state machine");
}

CStateManager::CStateManager(const CStateManager& other)
    : mImpl(vyn::mem::New<Impl>(other.mImpl ? other.mImpl->mGuiSystem : nullptr))
{
    *this = other;
}

CStateManager& CStateManager::operator=(const CStateManager& other)
{
    // Both records are needed; if either is missing, this object stays as it was. The nesting
    // depth, the START depth and the START chain are not copied, since they describe calls running
    // on one particular object.
    if (this == &other || !mImpl || !other.mImpl) return *this;
    const Impl& o = *other.mImpl;
    Impl& d = *mImpl;
    d.mGuiSystem = o.mGuiSystem;
    // The records are copied, not the modules: both machines then refer to the same module
    // objects.
    d.mModules = o.mModules;
    d.mStates = o.mStates;
    d.mPreviousState = o.mPreviousState;
    d.mCurrentState = o.mCurrentState;
    d.mNow = o.mNow;
    d.mClockStart = o.mClockStart;
    d.mClockSecond = o.mClockSecond;
    d.mRequestedModules = o.mRequestedModules;
    d.mResManager = o.mResManager;
    d.mQueuedActions = o.mQueuedActions;
    d.mActivatedModules = o.mActivatedModules;
    d.mFrameState = o.mFrameState;
    d.mUILoaded = o.mUILoaded;
    return *this;
}

CStateManager::~CStateManager()
{
    // Shutdown goes to each registered module, active or not, with no OnLeave before it. The
    // module objects themselves are not deleted here.
    if (!mImpl) return;
    Impl& d = *mImpl;
    // Registered modules are never removed; the count is read again since a
    // module may register another while it shuts down.
    for (std::uint32_t i = 0; i < d.mModules.size(); ++i)
        if (IGameModule* module = d.mModules[i].mModule) module->Shutdown();
    d.mCurrentState = d.mPreviousState = -1;
    vyn::mem::Delete(mImpl);
    mImpl = nullptr;
}

// ---- Table ----------------------------------------------------------------------------------

void CStateManager::SetResManager(res::CResManager* manager)
{
    if (mImpl) mImpl->mResManager = manager;
}

CStateManager::TState& CStateManager::AddState(const HStrNS& name)
{
    static TState sNone;
    // The fallback entry is reset on each use, so nothing written to it earlier is seen again.
    return mImpl ? mImpl->AddState(name) : (sNone = TState());
}

int CStateManager::FindState(const HStrNS& name) const { return mImpl ? mImpl->FindState(name) : -1; }

std::uint32_t CStateManager::GetStateCount() const { return mImpl ? mImpl->mStates.size() : 0u; }

// Has no check of its own: the index must be below GetStateCount(), which is 0 when there is no
// record.
const CStateManager::TState& CStateManager::GetStateAt(std::uint32_t i) const { return mImpl->mStates[i]; }

// ---- Modules ----------------------------------------------------------------------------------

void CStateManager::AddModule(IGameModule* module)
{
    if (!mImpl || !module) return;
    const HStrNS name = module->GetName();
    // The first module registered under a name stays; a later one with the same name is ignored
    // without a message.
    if (mImpl->FindModule(name) >= 0) return;
    TModule record;
    record.mName = name;
    record.mModule = module;
    QOR_NOTIFY_IF_FAILED(mImpl->mModules.push_back(record) != nullptr, 0, "UI states: no memory for module '%s'",
                         name.c_str());
}

int CStateManager::FindModule(const HStrNS& name) const { return mImpl ? mImpl->FindModule(name) : -1; }

bool CStateManager::IsModuleActive(const HStrNS& name) const
{
    const int i = FindModule(name);
    // An index of 0 or more also proves that mImpl exists, since FindModule answers -1 without it.
    return i >= 0 && mImpl->mModules[static_cast<std::uint32_t>(i)].mActive;
}

void CStateManager::RequestModule(const HStrNS& name)
{
    // Sets only the bit; no module joins here. SetState starts again from the state's own mask, so
    // a bit set between two state changes is not carried into the next. Use ActivateModule for a
    // module that has to stay across states.
    if (mImpl) mImpl->mRequestedModules |= Impl::ModuleBit(mImpl->FindModule(name));
}

void CStateManager::ActivateModule(const HStrNS& name)
{
    if (!mImpl) return;
    QOR_NOTIFY_IF_FAILED(mImpl->mActivatedModules.push_back(name) != nullptr, 0,
                         "UI states: no memory to keep module '%s' running", name.c_str());
    // Entering the current state again is what brings the module in, along with its dependencies.
    // It is a full entry: the clock restarts, the UI files are loaded again and START is raised.
    // With no current state the list is applied at the next SetState.
    const HStrNS current = mImpl->NameAt(mImpl->mCurrentState);
    if (!current.IsEmpty()) SetState(current);
}

void CStateManager::DeactivateModule(const HStrNS& name)
{
    if (!mImpl) return;
    dtl::svector<HStrNS>& list = mImpl->mActivatedModules;
    // Walks backwards so that erasing does not make the loop skip an element. All copies of the
    // name go, so one call undoes several activations.
    for (std::uint32_t i = list.size(); i-- > 0;)
        if (list[i] == name) list.erase(list.begin() + i);
    const HStrNS current = mImpl->NameAt(mImpl->mCurrentState);
    // The module leaves during this entry, unless the state's mask or another module's
    // dependencies still ask for it.
    if (!current.IsEmpty()) SetState(current);
}

// ---- Triggers and states --------------------------------------------------------------------

void CStateManager::AddTrigger(const HStrNS& name, const TTrigger& function)
{
    if (!mImpl) return;
    (void)mImpl->AddState(name, function);
}

void CStateManager::RemoveTrigger(const HStrNS& name)
{
    if (!mImpl) return;
    Impl& d = *mImpl;
    const int i = d.FindState(name);
    // Only a trigger is removed; a plain state that comes first under this name stays. If a
    // trigger was hiding a state, FindState meets that state again afterwards.
    if (i < 0 || !d.mStates[static_cast<std::uint32_t>(i)].IsTrigger()) return;
    // Names are taken before the erase for the same reason as in AddState: with the current state
    // at 5, removing entry 2 moves it to 4.
    const HStrNS current = d.NameAt(d.mCurrentState);
    const HStrNS previous = d.NameAt(d.mPreviousState);
    d.mStates.erase(d.mStates.begin() + i);
    d.mCurrentState = current.IsEmpty() ? -1 : d.FindEnteredState(current);
    d.mPreviousState = previous.IsEmpty() ? -1 : d.FindEnteredState(previous);
}

void CStateManager::SetState(const HStrNS& name)
{
    if (!mImpl) return;
    Impl& d = *mImpl;
    const int found = d.FindState(name);
    // An unknown name changes nothing: the current state, its clock and its modules stay as they
    // are.
    if (found < 0) return;
    if (d.mStates[static_cast<std::uint32_t>(found)].IsTrigger()) {
        // The trigger may change the table: call a copy.
        const TTrigger trigger = d.mStates[static_cast<std::uint32_t>(found)].mTrigger;
        // A trigger is called in place of a state change: by itself it leaves the current and
        // previous state, the clock and the modules alone.
        trigger();
        return;
    }

    // A "START" row that leads back into the chain of states its own chain
    // entered would repeat without end.
    if (d.mStartDepth > 0) {
        for (const HStrNS& entered : d.mStartChain) {
            if (!QOR_CHECK(entered != name, "UI states: the START rows loop back to '%s'; it is not entered again",
                           name.c_str()))
                return;
        }
    }
    // Catches chains the START check does not see, such as modules that change state from OnEnter
    // or OnLeave.
    if (!QOR_CHECK(d.mNesting < kMaxNesting, "UI states: state changes nest deeper than %d entering '%s'", kMaxNesting,
                   name.c_str()))
        return;
    CDepth nesting(d.mNesting);

    // Entering the current state again makes the previous state equal to the current one.
    d.mPreviousState = d.mCurrentState;
    d.mCurrentState = found;
    d.mRequestedModules = d.mStates[static_cast<std::uint32_t>(found)].mModuleMask;
    d.mClockStart = d.mNow;
    // -1 means that no second has been raised yet, so the next PreUpdate starts with second 0 and
    // a clock row for 0 seconds gets its turn.
    d.mClockSecond = -1;
    for (std::uint32_t i = 0; i < d.mActivatedModules.size(); ++i)
        d.mRequestedModules |= Impl::ModuleBit(d.FindModule(d.mActivatedModules[i]));

    // Dependencies, until a pass adds nothing. The set only grows within 64
    // bits, so the passes end.
    for (bool unstable = true; unstable;) {
        // One pass may not be enough. With A, B and C registered in that order, C requested, C
        // needing B and B needing A, the first pass adds B, the second adds A, and the third adds
        // nothing and ends the loop.
        unstable = false;
        for (std::uint32_t m = 0; m < d.mModules.size(); ++m) {
            if ((d.mRequestedModules & Impl::ModuleBit(static_cast<int>(m))) == 0) continue;
            const std::uint64_t before = d.mRequestedModules;
            IGameModule* module = d.mModules[m].mModule;
            const std::uint32_t count = module->GetDependencyCount();
            for (std::uint32_t k = count; k-- > 0;)
                d.mRequestedModules |= Impl::ModuleBit(d.FindModule(module->GetDependency(k)));
            if (d.mRequestedModules != before) unstable = true;
        }
    }

    // Joining and leaving interleaved in registration order.
    for (std::uint32_t m = 0; m < d.mModules.size(); ++m) {
        // The mask is read afresh for each module, so a request made in one module's OnEnter still
        // counts for those registered after it.
        const bool wanted = (d.mRequestedModules & Impl::ModuleBit(static_cast<int>(m))) != 0;
        if (wanted && !d.mModules[m].mActive) {
            // Marked before the call: if OnEnter changes the state itself, the inner SetState must
            // find the module active, or it would enter it twice. OnLeave below follows the same
            // order.
            d.mModules[m].mActive = true;
            d.mModules[m].mModule->OnEnter();
        } else if (!wanted && d.mModules[m].mActive) {
            d.mModules[m].mActive = false;
            d.mModules[m].mModule->OnLeave();
        }
    }

    // Looked up again because OnEnter and OnLeave may have added or removed table entries, which
    // would make the position in found stale.
    const int entered = d.FindState(name);
    if (entered >= 0) {
        // The host may call back into the machine while it loads: hand it copies.
        const dtl::svector<vyn::io::CFileId> files = d.mStates[static_cast<std::uint32_t>(entered)].mUIFiles;
        const bool popup = d.mStates[static_cast<std::uint32_t>(entered)].mPopup;
        // Without a host nothing can show the files: the state is entered
        // all the same, but never as if its UI were up.
        d.mUILoaded = files.empty() || (d.mGuiSystem && d.mGuiSystem->LoadUI(files.data(), files.size(), popup));
        // A failed load is reported but does not undo the entry; IsUILoaded tells the two cases
        // apart. A state without files counts as loaded.
        QOR_NOTIFY_IF_FAILED(d.mUILoaded, 0, "UI states: the UI of state '%s' (%s, ...) was not loaded%s", name.c_str(),
                             files.empty() ? "" : files[0].GetFullNameNoCopy(),
                             d.mGuiSystem ? "" : ": no GUI system to load it");
    }

    // "START" goes on along the entered state's row; the chain remembers
    // where it has been until the outermost change returns.
    const bool outermost = d.mStartDepth == 0;
    // If A's START row leads to B, the chain is A, B. Should B's START row lead back to A, the
    // check at the top of the inner SetState refuses it and B stays current.
    if (outermost) d.mStartChain.clear();
    (void)d.mStartChain.push_back(name);
    {
        CDepth start(d.mStartDepth);
        RaiseAction(gid_START);
    }
    if (outermost) d.mStartChain.clear();
}

HStrNS CStateManager::GetCurrentStateName() const { return mImpl ? mImpl->NameAt(mImpl->mCurrentState) : HStrNS(); }

HStrNS CStateManager::GetPreviousStateName() const { return mImpl ? mImpl->NameAt(mImpl->mPreviousState) : HStrNS(); }

bool CStateManager::IsUILoaded() const { return mImpl && mImpl->mUILoaded; }

// ---- Actions and frame ------------------------------------------------------------------------

bool CStateManager::RaiseAction(const HStrNS& action)
{
    if (!mImpl) return false;
    Impl& d = *mImpl;
    // Handled before the state is looked at, so it works with no current state and needs no row.
    if (action == gid_resetclock) {
        d.mClockSecond = -1;
        d.mClockStart = d.mNow;
        return true;
    }
    if (d.mCurrentState < 0 || static_cast<std::uint32_t>(d.mCurrentState) >= d.mStates.size()) return false;
    const TState& state = d.mStates[static_cast<std::uint32_t>(d.mCurrentState)];
    const bool clock = action == gid_clock;
    for (const TAction& row : state.mActions) {
        if (row.mAction != action) continue;
        // A clock row fires on its exact second, not from that second on; this relies on PreUpdate
        // raising the seconds one by one. The test for a negative second keeps -1 from being
        // compared as a huge unsigned number.
        if (clock && (d.mClockSecond < 0 || row.mSeconds != static_cast<std::uint32_t>(d.mClockSecond))) continue;
        // Entering changes the table's current entry: keep the name.
        const HStrNS target = row.mTarget;
        SetState(target);
        // True says that a row matched, not that its target was entered: SetState may have refused
        // it or not known the name. Later rows for the same action are not tried.
        return true;
    }
    return false;
}

void CStateManager::QueueAction(const HStrNS& action)
{
    // Kept until PostUpdate, which raises the actions in the order they were queued. If there is
    // no memory the action is reported and lost.
    if (mImpl)
        QOR_NOTIFY_IF_FAILED(mImpl->mQueuedActions.push_back(action) != nullptr, 0,
                             "UI states: no memory to queue '%s'", action.c_str());
}

void CStateManager::PreUpdate(std::uint32_t now)
{
    if (!mImpl) return;
    Impl& d = *mImpl;
    // Set before any action is raised, since SetState and the clock reset take their new start
    // time from it.
    d.mNow = now;
    d.mFrameState = d.mCurrentState;
    if (d.mCurrentState < 0) return;
    // The unsigned difference stays right when the counter wraps: a start of 4294966796 and a now
    // of 500 are 1000 apart, so 1 second. The start is read on each call, so a reset inside the
    // loop is noticed.
    const auto elapsedSeconds = [&]() { return static_cast<std::int32_t>(now - d.mClockStart) / 1000; };
    // A clock row that resets the clock would start the count again at
    // every step: the seconds that had passed, and one more, are raised at
    // most.
    long long steps = static_cast<long long>(elapsedSeconds()) - d.mClockSecond + 1;
    // A long frame is caught up second by second so that no clock row is missed. With second 2
    // raised last and 5 elapsed, 3, 4 and 5 are raised, and the step limit of 4 leaves one spare.
    while (elapsedSeconds() > d.mClockSecond) {
        if (!QOR_CHECK(steps-- > 0, "UI states: the clock of state '%s' keeps resetting itself",
                       d.NameAt(d.mCurrentState).c_str()))
            return;
        ++d.mClockSecond;
        RaiseAction(gid_clock);
        // The seconds still due belonged to the state just left. The new one has its own clock,
        // whose second 0 comes with the next PreUpdate.
        if (d.mCurrentState != d.mFrameState) return;
    }
}

void CStateManager::PostUpdate(std::uint32_t time)
{
    if (!mImpl) return;
    Impl& d = *mImpl;
    while (!d.mQueuedActions.empty()) {
        // Copied and removed before it is raised, because raising may queue more. Those go to the
        // end and are still run in this call.
        const HStrNS action = d.mQueuedActions[0];
        d.mQueuedActions.erase(d.mQueuedActions.begin());
        RaiseAction(action);
    }
    // The state has moved on since PreUpdate began, so this frame's input and update are not given
    // to the modules of the new one.
    if (d.mCurrentState != d.mFrameState) return;

    // Without a host there is no frame input to offer; the modules still run.
    if (!d.mGuiSystem) {
        for (std::uint32_t m = 0; m < d.mModules.size(); ++m)
            if (d.mModules[m].mActive) d.mModules[m].mModule->Update(time);
        return;
    }
    IStateManagerHost& host = *d.mGuiSystem;
    const auto changed = [&]() { return d.mCurrentState != d.mFrameState; };

    for (std::uint32_t e = 0; e < host.GetPointerEventCount(); ++e) {
        std::uint32_t action = 0;
        const vyn::input::TMouseEvent* event = host.GetPointerEvent(e, action);
        // Other pointer actions, such as plain movement, are not passed to modules from here.
        if (!event || (action != eStatePointerPress && action != eStatePointerRelease)) continue;
        for (std::uint32_t m = 0; m < d.mModules.size(); ++m) {
            if (d.mModules[m].mActive) (void)d.mModules[m].mModule->OnMouseEvent(*event);
            if (changed()) break;
        }
        // Only a press counts as ANYKEY, so a click does not raise it a second time on release.
        if (action == eStatePointerPress) RaiseAction(gid_ANYKEY);
        if (changed()) break;
    }

    bool pressed = false;
    for (std::uint32_t e = 0; e < host.GetKeyEventCount(); ++e) {
        TStateKey key;
        const vyn::input::TKeyboardEvent* event = host.GetKeyEvent(e, key);
        if (!event) continue;
        for (std::uint32_t m = 0; m < d.mModules.size(); ++m) {
            if (d.mModules[m].mActive) (void)d.mModules[m].mModule->OnKeyboardEvent(*event);
            if (changed()) break;
        }
        // Read again: a module may have taken it.
        if (!host.GetKeyEvent(e, key) || !key.mPressed || key.mHandled) continue;
        pressed = true;
        // The key is marked as handled only when the current state has a row for its action;
        // otherwise it stays open for others who read the host's keys.
        if (const HStrNS* action = KeyAction(key.mKey); action && RaiseAction(*action)) host.SetKeyHandled(e);
    }

    // The active flags are read after the input, so if a key has changed the state, it is the new
    // state's modules that are updated.
    for (std::uint32_t m = 0; m < d.mModules.size(); ++m)
        if (d.mModules[m].mActive) d.mModules[m].mModule->Update(time);
    // Raised once however many keys went down, and after the updates. It also follows a key whose
    // own action matched a row, and goes to whichever state is current by then.
    if (pressed) RaiseAction(gid_ANYKEY);
}

void CStateManager::Render()
{
    if (!mImpl) return;
    // Draws in registration order, so a module registered later renders after the earlier ones.
    for (std::uint32_t m = 0; m < mImpl->mModules.size(); ++m)
        if (mImpl->mModules[m].mActive) mImpl->mModules[m].mModule->Render();
}

} // namespace qor::gui
