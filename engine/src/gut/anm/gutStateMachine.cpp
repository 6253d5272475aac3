/*
 * Wraps a reference-counted CStateMachine that may be absent, and forwards calls to it. While no
 * machine is held, commands do nothing and queries answer with null, zero or an empty value, so
 * callers need no check of their own. The machine comes from a controller of the matching class,
 * from a resource, or from GetAnimController, which makes one on demand.
 */
#include "gut/anm/gutStateMachine.h"

namespace qor {

gutStateMachine::gutStateMachine(gfx::IAnimController* controller)
{
    // The class type is compared first because static_cast checks nothing itself; a null
    // controller or one of another class leaves the handle empty.
    if (controller && controller->GetType() == CStateMachine::GetClassType())
        mMachine = static_cast<CStateMachine*>(controller);
}

gutStateMachine::gutStateMachine(const gutStateMachineRes& res) : mMachine(dtl::NewRefCounted<CStateMachine>(res.Get()))
{}

gfx::IAnimController* gutStateMachine::GetAnimController()
{
    // Settings sent while the handle was empty were dropped and are not replayed on the machine
    // made here.
    if (!mMachine) mMachine = dtl::NewRefCounted<CStateMachine>();
    return mMachine.get();
}

// Leaves mMachine alone: the caller gets a separate new machine.
gfx::IAnimController* gutStateMachine::CreateAnimController() { return dtl::NewRefCounted<CStateMachine>(); }

gutStateMachineRes gutStateMachine::GetRes() const
{
    return gutStateMachineRes(mMachine ? mMachine->GetRes() : nullptr);
}

void gutStateMachine::Update(int ms)
{
    if (mMachine) mMachine->Update(ms);
}

void gutStateMachine::ShowDbgInfo()
{
    if (mMachine) mMachine->ShowDbgInfo();
}

void gutStateMachine::CancelAllRequests()
{
    if (mMachine) mMachine->CancelAllRequests();
}

const gutStateInfo* gutStateMachine::GetActiveStateList() const
{
    // Null stands both for no machine and for no active state; the count is not passed along with
    // the pointer.
    if (!mMachine || mMachine->GetActiveStates().size() == 0) return nullptr;
    return mMachine->GetActiveStates().begin();
}

void gutStateMachine::SetSpeed(float speed)
{
    if (mMachine) mMachine->SetSpeed(speed);
}

void gutStateMachine::SetScale(float scale)
{
    if (mMachine) mMachine->SetScale(scale);
}

void gutStateMachine::SetUpdateRootOnly(bool on)
{
    if (mMachine) mMachine->SetUpdateRootOnly(on);
}

CPropTable gutStateMachine::GetControlParams() const { return mMachine ? mMachine->GetControlParams() : CPropTable(); }

void gutStateMachine::TrackEvents(const HStrNS& name, bool track)
{
    if (mMachine) mMachine->TrackEvents(name, track);
}

int gutStateMachine::ResetEventBuffer(gutSMEvent* out, int max, const HStrNS& name)
{
    // Without a machine the answer is 0 and `out` is left unwritten.
    return mMachine ? mMachine->ResetEventBuffer(out, max, name) : 0;
}

void gutStateMachine::ShowDbgEventLogs(const HStrNS& name, bool show)
{
    if (mMachine) mMachine->ShowDbgEventLogs(name, show);
}

void gutStateMachine::RecordSnapshots(unsigned capacity, unsigned interval)
{
    if (mMachine) (void)mMachine->RecordSnapshots(capacity, interval);
}

void gutStateMachine::PlaySnapshots(float speed, unsigned start, bool interpolate)
{
    if (mMachine) mMachine->PlaySnapshots(speed, start, interpolate);
}

void gutStateMachine::StopSnapshots()
{
    if (mMachine) mMachine->StopSnapshots();
}

void gutStateMachine::CancelSnapshots()
{
    if (mMachine) mMachine->CancelSnapshots();
}

void gutStateMachine::SetSnapshotsSpeed(float speed)
{
    if (mMachine) mMachine->SetSnapshotsSpeed(speed);
}

} // namespace qor
