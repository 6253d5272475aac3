/*
 * Drives a skater's animation through an engine state machine held by value. The factory yields an
 * object only when the service made a non-empty machine, while the constructor also accepts an
 * empty one, so the state calls check for that themselves.
 */
#include "game/entities/StateMachineAnimation.h"

#include "gut/app/services/StateMachineSrv.h"

namespace qor {

CStateMachineAnimation::CStateMachineAnimation(const gutStateMachine& machine, float scale) : mMachine(machine)
{
    if (!mMachine.IsEmpty()) {
        // Looked up once here, so RestartState needs no path search; an empty machine leaves this
        // state info default-constructed.
        mRestartState = mMachine.GetRes().GetStateInfo(kRestartState);
        mMachine.SetScale(scale);
    }
}

std::unique_ptr<CStateMachineAnimation> CStateMachineAnimation::CreateFromFile(CStateMachineSrv* service,
                                                                               const vyn::io::CFileId& file)
{
    if (!service) return nullptr;
    gutStateMachine machine(service->CreateControllerFromFile(file));
    if (machine.IsEmpty()) return nullptr;
    return std::make_unique<CStateMachineAnimation>(machine);
}

bool CStateMachineAnimation::SetActiveState(const char* path)
{
    if (mMachine.IsEmpty()) return false;
    const gutStateInfo state = mMachine.GetRes().GetStateInfo(path);
    // An unknown path yields an empty state info, and the active state then stays as it was.
    return !state.IsEmpty() && mMachine.SetActiveState(state);
}

void CStateMachineAnimation::SetValue(const HStrNS& name, float value)
{
    CPropTable params = mMachine.GetControlParams();
    // The loop does not stop at a match: every float parameter of that name is written, and one of
    // another type is skipped.
    for (std::uint32_t i = 0; i < params.GetSize(); ++i)
        if (params.GetName(i) == name)
            if (float* v = params.GetValueAs<float>(i)) *v = value;
}

unsigned CStateMachineAnimation::CurrentStateId() const
{
    const unsigned depth = mMachine.GetActiveStateDepth();
    const gutStateInfo* list = mMachine.GetActiveStateList();
    // The last entry is the deepest active state: a depth of 3 reads list[2].
    return depth > 0 && list ? list[depth - 1].GetID() : 0u;
}

const char* CStateMachineAnimation::CurrentStateName() const
{
    const unsigned depth = mMachine.GetActiveStateDepth();
    const gutStateInfo* list = mMachine.GetActiveStateList();
    const char* name = depth > 0 && list ? list[depth - 1].GetName() : nullptr;
    return name ? name : "";
}

} // namespace qor
