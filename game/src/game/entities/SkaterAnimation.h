#pragma once
// What a skater asks of its animation: the character state machine (named
// requests, forced states, float controls, tracked event tracks, pose
// snapshots) and the scene object it shows (its frame's pose and which root
// controller moves it). The game runs them over the engine's state machine
// and scene object; tests script them.
#include "game/entities/Rotation.h"
#include "gfx/api/gfxScnObj.h"
#include "gut/anm/CStateMachine.h"
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {

namespace gfx {
class IAnimController;
class IRootController;
} // namespace gfx

class ISkaterAnimation {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~ISkaterAnimation() = default;

    // False when the network does not know the request.
    [[nodiscard]] virtual bool SendRequest(const char* name) = 0;
    virtual void CancelAllRequests() = 0;
    // Forces the state at `path` ("A|B|C"); false when there is none.
    [[nodiscard]] virtual bool SetActiveState(const char* path) = 0;
    // Back to the state a restart starts from.
    virtual void RestartState() = 0;
    virtual void SetValue(const HStrNS& name, float value) = 0;
    virtual void SetSpeed(float speed) = 0;
    virtual void TrackEvents(const HStrNS& track) = 0;
    // Moves up to `max` pending events of `track` into `out`; their count.
    virtual int TakeEvents(gutSMEvent* out, int max, const HStrNS& track) = 0;
    virtual void RecordSnapshots(unsigned capacity, unsigned interval) = 0;
    virtual void PlaySnapshots(float speed, unsigned start, bool loop) = 0;
    virtual void StopSnapshots() = 0;
    // The deepest active state (0 and "" when none).
    virtual unsigned CurrentStateId() const = 0;
    virtual const char* CurrentStateName() const = 0;
    // The controller the shown scene object is animated by (null: none).
    virtual gfx::IAnimController* GetAnimController() = 0;
};

// The scene object of one level of detail of a skater.
class ISkaterBody {
public:
    virtual ~ISkaterBody() = default;
    // Shown or hidden, with everything below it.
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetAnimController(gfx::IAnimController* controller) = 0;
    virtual GVec3<float> GetFramePos() const = 0;
    virtual TQuatF GetFrameRot() const = 0;
    virtual void SetFramePos(const GVec3<float>& pos) = 0;
    virtual void SetFrameRot(const TQuatF& rot) = 0;
    virtual void SetRootController(gfx::IRootController* controller) = 0;
    // The object particle effects are launched on.
    virtual gfxScnObj GetObject() const = 0;
};

} // namespace qor
