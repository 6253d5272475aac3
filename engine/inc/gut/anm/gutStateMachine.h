#pragma once
// The handle through which game code holds a character state machine: one
// counted pointer; every operation forwards, with a fixed answer when the
// handle is empty.
#include "gut/anm/CStateMachine.h"

namespace qor {

class gutStateMachine {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    gutStateMachine() = default;
    explicit gutStateMachine(CStateMachine* machine) : mMachine(machine) {}
    // Only a state machine among controllers; anything else gives an empty
    // handle.
    explicit gutStateMachine(gfx::IAnimController* controller);
    // A new state machine on the bundle (one without network for an empty
    // bundle handle).
    explicit gutStateMachine(const gutStateMachineRes& res);

    bool IsEmpty() const { return !mMachine; }
    CStateMachine* Get() const { return mMachine.get(); }

    // The held machine; an empty handle first makes and holds an empty one.
    gfx::IAnimController* GetAnimController();
    // A new empty machine, not held (count 0): the caller attaches it.
    static gfx::IAnimController* CreateAnimController();
    gutStateMachineRes GetRes() const;
    void Update(int ms);
    void ShowDbgInfo();

    bool SendRequest(const char* name) { return mMachine && mMachine->SendRequest(name); }
    bool CancelRequest(const char* name) { return mMachine && mMachine->CancelRequest(name); }
    bool SendRequest(unsigned index) { return mMachine && mMachine->SendRequest(index); }
    bool CancelRequest(unsigned index) { return mMachine && mMachine->CancelRequest(index); }
    void CancelAllRequests();
    int GetActiveRequests(unsigned* out, unsigned max) const
    {
        return mMachine ? mMachine->GetActiveRequests(out, max) : 0;
    }
    bool SetActiveState(const gutStateInfo& state) { return mMachine && mMachine->SetActiveState(state); }
    // Outermost first; valid until the machine's next logic step.
    const gutStateInfo* GetActiveStateList() const;
    unsigned GetActiveStateDepth() const { return mMachine ? mMachine->GetActiveStates().size() : 0; }

    void SetSpeed(float speed);
    float GetSpeed() const { return mMachine ? mMachine->GetSpeed() : 1.0f; }
    void SetScale(float scale);
    float GetScale() const { return mMachine ? mMachine->GetScale() : 1.0f; }
    void SetUpdateRootOnly(bool on);
    bool GetUpdateRootOnly() const { return mMachine && mMachine->GetUpdateRootOnly(); }

    CPropTable GetControlParams() const;
    void TrackEvents(const HStrNS& name, bool track);
    bool IsEventTracked(const HStrNS& name) const { return mMachine && mMachine->IsEventTracked(name); }
    unsigned GetEventBufferSize(const HStrNS& name) const { return mMachine ? mMachine->GetEventBufferSize(name) : 0; }
    int ResetEventBuffer(gutSMEvent* out, int max, const HStrNS& name);
    void ShowDbgEventLogs(const HStrNS& name, bool show);

    void RecordSnapshots(unsigned capacity, unsigned interval);
    void PlaySnapshots(float speed, unsigned start, bool interpolate);
    void StopSnapshots();
    void CancelSnapshots();
    void SetSnapshotsSpeed(float speed);
    float GetSnapshotsSpeed() const { return mMachine ? mMachine->GetSnapshotsSpeed() : 0.f; }
    unsigned GetSnapshotsTotalDuration() const { return mMachine ? mMachine->GetSnapshotsTotalDuration() : 0; }
    bool IsSnapshotsPlayFinished() const { return !mMachine || mMachine->IsSnapshotsPlayFinished(); }

private:
    dtl::CRefPtr<CStateMachine> mMachine;
};

} // namespace qor
