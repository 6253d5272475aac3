#pragma once
// The private record of the GUI state machine, shared by its two sources
// (running, and reading descriptions).
#include "gui/game/StateManager.h"
#include "gui/game/StateManagerHost.h"

namespace qor::res {
class CResManager;
}

namespace qor::gui {

struct CStateManager::Impl {
    using TState = CStateManager::TState;
    using TAction = CStateManager::TAction;
    using TModule = CStateManager::TModule;

    IStateManagerHost* mGuiSystem = nullptr; // null: no UI is loaded and no frame input read
    dtl::svector<TModule> mModules;
    dtl::svector<TState> mStates; // sorted by name identity
    std::int32_t mPreviousState = -1;
    std::int32_t mCurrentState = -1;
    // The frame time PreUpdate was handed last (milliseconds): the state
    // clock counts frame time, so entering a state or resetting the clock
    // between frames starts it at the last frame's time.
    std::uint32_t mNow = 0;
    std::uint32_t mClockStart = 0;
    std::int32_t mClockSecond = -1;
    std::uint64_t mRequestedModules = 0;
    res::CResManager* mResManager = nullptr;
    dtl::svector<HStrNS> mQueuedActions;
    dtl::svector<HStrNS> mActivatedModules;
    std::int32_t mFrameState = -1;
    bool mUILoaded = true; // the last entered state's UI files were shown
    // Loop guards: state changes under way, and the states entered by the
    // "START" chain now running (outermost first).
    int mNesting = 0;
    dtl::svector<HStrNS> mStartChain;
    int mStartDepth = 0;

    explicit Impl(IStateManagerHost* host);

    std::uint32_t LowerBound(const HStrNS& name) const;
    int FindState(const HStrNS& name) const;
    // The newest state (never a trigger) of that name, or -1.
    int FindEnteredState(const HStrNS& name) const;
    int FindModule(const HStrNS& name) const;
    TState& AddState(const HStrNS& name, const TTrigger& trigger = TTrigger());
    HStrNS NameAt(std::int32_t position) const;
    static std::uint64_t ModuleBit(int position)
    {
        return position >= 0 && position < static_cast<int>(kMaxMaskedModules) ? (1ull << position) : 0ull;
    }
    bool Load(const res::CResLock& root, const char* source);
};

} // namespace qor::gui
