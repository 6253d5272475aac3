#pragma once
// The public handle on a scene animation (a hierarchy or a property
// animation): one pointer, one reference; empty when there is none. Every
// operation but the reference handling does nothing and answers 0, false, a
// null list or an empty handle when the handle is empty or the animation is
// not bound to a hierarchy.

#include <cstdint>

#include "anm/api/CFadeQueue.h"
#include "anm/api/anmState.h"
#include "gfx/api/CScnAnim.h"
#include "gfx/api/gfxHandle.h"

namespace qor {

class gfxAnimation : public gfxHandle<gfx::CScnAnim> {
public:
    gfxAnimation() = default;
    explicit gfxAnimation(gfx::CScnAnim* anim) : gfxHandle(anim) {}

    int SetAnimation(const res::CResRef& ref, const anmSourceInfo& source);
    int AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition);
    anmState GetAnimState() const;
    anmQueue GetAnimQueue() const;
    // The fired events and their count.
    const TAnimEvent* GetEvents(int& count) const;
    // Serial of GetEvents()[0], so a reader can resume where it stopped.
    std::uint64_t GetEventsBase() const;
    int RegisterAnimEvent(int instance, int ms);
    int RegisterAnimEventFromFrame(int instance, float position);
    bool ExistsInstance(int instance) const;
    void ReleaseAnimation();
    void SetSpeed(float speed);
    bool IsFinished() const;
    bool IsEmpty() const;
    int GetReferences() const { return mObject ? mObject->GetRefCount() : 0; }

private:
    gfx::CScnAnim* Bound() const { return mObject && mObject->GetRoot() ? mObject : nullptr; }
};

} // namespace qor
