// The game-module manager.
#include "gut/app/GameModuleManager.h"

#include "vyn/input/Input.h"
#include "vyn/InputEvents.h"
#include "vyn/mem/memory.h"

namespace qor {

using vyn::time::CScheduler;

CGameModuleManager::CGameModuleManager() = default;

CGameModuleManager::~CGameModuleManager() { End(); }

bool CGameModuleManager::Init(CEngine* engine, CScheduler* scheduler)
{
    // A manager started again must not leave its first process running
    // beside the new one (End keeps it, for a scheduler that runs no more).
    if (mScheduler && mProcessId != CScheduler::kNoProcess) mScheduler->Disconnect(mProcessId);
    mProcessId = CScheduler::kNoProcess;
    End();
    if (!engine || !scheduler) return false;
    mEngine = engine;
    mScheduler = scheduler;
    mPriority = kDefaultPriority;
    mPeriod = kDefaultPeriod;
    mStepCount = 0;
    mProcessId = scheduler->Connect(dtl::bind_method<&CGameModuleManager::Update>(this), CScheduler::eFixedStep,
                                    mPeriod, mPriority);
    return true;
}

void CGameModuleManager::End()
{
    // Modules may add modules from OnLeave: the count is read at every step.
    for (std::uint32_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].mState == eEnabled)
            (void)DisableModule(static_cast<int>(i)); // an enabled entry always disables

    // A destructor that reaches back into the manager finds the table already
    // empty; modules it adds on the way are destroyed in the next round.
    while (!mEntries.empty()) {
        dtl::svector<TModuleDesc> entries(static_cast<dtl::svector<TModuleDesc>&&>(mEntries));
        for (TModuleDesc& entry : entries) {
            // A removed module went back to whoever removed it, who disposes of
            // it; destroying it here as well would free it twice.
            if (entry.mState != eRemoved) vyn::mem::Delete(entry.mModule);
            entry.mModule = nullptr;
        }
    }
    mEntries.clear();
    mEngine = nullptr;
    mScheduler = nullptr;
}

int CGameModuleManager::AddGameModule(IGameModule* module)
{
    if (!module) return kInvalidId;
    TModuleDesc desc;
    desc.mName = module->GetName();
    desc.mType = module->GetType();
    desc.mModule = module;
    desc.mState = eDisabled;
    if (!mEntries.push_back(desc)) return kInvalidId;
    return static_cast<int>(mEntries.size() - 1);
}

void CGameModuleManager::EnableModule(int id)
{
    if (!IsValid(id) || !mScheduler) return;
    TModuleDesc& entry = mEntries[static_cast<std::uint32_t>(id)];
    if (entry.mState != eDisabled) return;
    IGameModule* module = entry.mModule;
    entry.mState = eEnabled;
    entry.mEnabledRank = mNextRank++;
    module->OnEnter();
}

bool CGameModuleManager::DisableModule(int id)
{
    if (!IsValid(id)) return false;
    TModuleDesc& entry = mEntries[static_cast<std::uint32_t>(id)];
    if (entry.mState != eEnabled) return false;
    entry.mState = eDisabled;
    // The entry may move while OnLeave adds modules: call through a copy.
    IGameModule* module = entry.mModule;
    module->OnLeave();
    return true;
}

void CGameModuleManager::DisableAll()
{
    for (std::uint32_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].mState == eEnabled)
            (void)DisableModule(static_cast<int>(i)); // an enabled entry always disables
}

void CGameModuleManager::RemoveGameModule(int id)
{
    if (!IsValid(id)) return;
    if (mEntries[static_cast<std::uint32_t>(id)].mState == eRemoved) return;
    (void)DisableModule(id); // false when it was not enabled: nothing to leave
    // Entries are only erased by the manager's own update, so the index still
    // names the same entry after OnLeave.
    // OnLeave may have enabled it again: a removed entry never runs either way.
    mEntries[static_cast<std::uint32_t>(id)].mState = eRemoved;
}

int CGameModuleManager::GetGameModuleIDFromType(TGameModuleType type) const
{
    for (std::uint32_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].mState != eRemoved && mEntries[i].mType == type) return static_cast<int>(i);
    return kInvalidId;
}

int CGameModuleManager::GetGameModuleIDFromName(const HStrNS& name) const
{
    for (std::uint32_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].mState != eRemoved && mEntries[i].mName == name) return static_cast<int>(i);
    return kInvalidId;
}

int CGameModuleManager::GetGameModuleIDFromPtr(const IGameModule* module) const
{
    for (std::uint32_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].mState != eRemoved && mEntries[i].mModule == module) return static_cast<int>(i);
    return kInvalidId;
}

IGameModule* CGameModuleManager::GetGameModule(int id) const
{
    if (!IsValid(id)) return nullptr;
    const TModuleDesc& entry = mEntries[static_cast<std::uint32_t>(id)];
    return entry.mState == eRemoved ? nullptr : entry.mModule;
}

int CGameModuleManager::GetModuleState(int id) const
{
    return IsValid(id) ? static_cast<int>(mEntries[static_cast<std::uint32_t>(id)].mState) : -1;
}

void CGameModuleManager::SetUpdatePriority(int priority)
{
    const auto value = static_cast<unsigned int>(priority);
    if (value == mPriority) return;
    mPriority = value;
    if (mScheduler) mScheduler->ChangePriority(mProcessId, value);
}

void CGameModuleManager::SetUpdatePeriod(int period)
{
    if (period <= 0 || static_cast<unsigned int>(period) == mPeriod) return;
    const auto value = static_cast<unsigned int>(period);
    mPeriod = value;
    if (mScheduler) mScheduler->ChangePeriod(mProcessId, value);
}

void CGameModuleManager::Update(unsigned int elapsed, CScheduler& scheduler)
{
    const TStepRecord step =
        MakeStepRecord(elapsed, mStepCount, scheduler.GetClockReading(), scheduler.GetLastUpdateTime());
    ++mStepCount;
    if (mLogicStep) {
        mLogicStep(step);
        return;
    }
    vyn::input::Update(step.mStartMs);
    StepModules(step);
}

void CGameModuleManager::StepModules(const TStepRecord& step)
{
    for (std::uint32_t i = 0; i < mEntries.size();) {
        if (mEntries[i].mState == eRemoved)
            mEntries.erase(mEntries.begin() + i);
        else
            ++i;
    }
    // Modules enable, disable and remove modules while they are stepped, and
    // entries move when one is added: each step goes by the module and its
    // rank, and finds the entry afresh. One enabled during this step (a
    // higher rank than any taken here) waits for the next step.
    const std::uint32_t stepRanks = mNextRank;
    std::uint32_t after = 0;
    for (;;) {
        IGameModule* next = nullptr;
        std::uint32_t nextRank = stepRanks;
        for (const TModuleDesc& entry : mEntries) {
            if (entry.mState != eEnabled || entry.mEnabledRank <= after || entry.mEnabledRank >= nextRank) continue;
            next = entry.mModule;
            nextRank = entry.mEnabledRank;
        }
        if (!next) return;
        after = nextRank;
        next->Update(step);
    }
}

template <class TEvent, bool (IGameModule::*Handler)(const TEvent&)>
bool CGameModuleManager::FanOut(const TEvent& event)
{
    // A module may add modules while it handles the event: the count is read
    // again after every call, and the entry is read afresh each time.
    for (std::uint32_t i = 0; i < mEntries.size(); ++i) {
        if (mEntries[i].mState != eEnabled) continue;
        IGameModule* module = mEntries[i].mModule;
        if ((module->*Handler)(event)) return true;
    }
    return false;
}

bool CGameModuleManager::OnKeyboardEvent(const vyn::input::TKeyboardEvent& event)
{
    return FanOut<vyn::input::TKeyboardEvent, &IGameModule::OnKeyboardEvent>(event);
}

bool CGameModuleManager::OnMouseEvent(const vyn::input::TMouseEvent& event)
{
    return FanOut<vyn::input::TMouseEvent, &IGameModule::OnMouseEvent>(event);
}

bool CGameModuleManager::OnAccelerometerEvent(const vyn::input::TAccelerometerEvent& event)
{
    return FanOut<vyn::input::TAccelerometerEvent, &IGameModule::OnAccelerometerEvent>(event);
}

bool CGameModuleManager::OnInputEvent(const vyn::input::TInputEvent& event)
{
    switch (event.GetType()) {
    case vyn::input::eInputKeyboard: return OnKeyboardEvent(event.AsKeyboard());
    case vyn::input::eInputMouse: return OnMouseEvent(event.AsMouse());
    case vyn::input::eInputAccelerometer: return OnAccelerometerEvent(event.AsAccelerometer());
    default: return false;
    }
}

} // namespace qor
