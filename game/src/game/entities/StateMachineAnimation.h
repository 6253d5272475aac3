#pragma once
// A skater's animation over the engine's character state machine.
#include <memory>

#include "game/entities/SkaterAnimation.h"
#include "gut/anm/gutStateMachine.h"

namespace qor {

class CStateMachineSrv;

class CStateMachineAnimation : public ISkaterAnimation {
public:
    // The state a restart returns to.
    static constexpr const char* kRestartState = "NoCheck";

    // The network's lengths times `scale` give metres: networks authored in
    // centimetres take the default, the skater bundles' rigs (in metres) 1.
    explicit CStateMachineAnimation(const gutStateMachine& machine, float scale = 0.01f);
    // The machine made for `file` by the state-machine service `service`;
    // null when there is no service or it makes nothing.
    static std::unique_ptr<CStateMachineAnimation> CreateFromFile(CStateMachineSrv* service,
                                                                  const vyn::io::CFileId& file);

    bool SendRequest(const char* name) override { return mMachine.SendRequest(name); }
    void CancelAllRequests() override { mMachine.CancelAllRequests(); }
    bool SetActiveState(const char* path) override;
    void RestartState() override { (void)mMachine.SetActiveState(mRestartState); }
    void SetValue(const HStrNS& name, float value) override;
    void SetSpeed(float speed) override { mMachine.SetSpeed(speed); }
    void TrackEvents(const HStrNS& track) override { mMachine.TrackEvents(track, true); }
    int TakeEvents(gutSMEvent* out, int max, const HStrNS& track) override
    {
        return mMachine.ResetEventBuffer(out, max, track);
    }
    void RecordSnapshots(unsigned capacity, unsigned interval) override
    {
        mMachine.RecordSnapshots(capacity, interval);
    }
    void PlaySnapshots(float speed, unsigned start, bool loop) override { mMachine.PlaySnapshots(speed, start, loop); }
    void StopSnapshots() override { mMachine.StopSnapshots(); }
    unsigned CurrentStateId() const override;
    const char* CurrentStateName() const override;
    gfx::IAnimController* GetAnimController() override
    {
        return mMachine.IsEmpty() ? nullptr : mMachine.GetAnimController();
    }

    const gutStateMachine& GetMachine() const { return mMachine; }

private:
    gutStateMachine mMachine;
    gutStateInfo mRestartState;
};

} // namespace qor
