#pragma once
// One interface to the playback state of whatever plays an animation: a
// player, or a fade queue (whose state is that of its active animation, and
// follows it as the queue switches). The facade keeps its target alive.
//
// Every query on an empty facade, or while the target has no state, answers
// 0, false or an empty file id, except IsFinished, which answers true;
// every setting then does nothing.

#include "dtl/refcount.h"
#include "res/resFileId.h"

namespace qor::anm {
class CAnimPlayer;
class CAnimState;
class CFadeQueue;
} // namespace qor::anm

namespace qor {

class anmState {
public:
    using TGetter = anm::CAnimState* (*)(dtl::CRefCount* target);

    anmState() = default;
    explicit anmState(anm::CAnimPlayer* player);
    explicit anmState(anm::CFadeQueue* queue);
    anmState(const anmState& other);
    anmState& operator=(const anmState& other);
    ~anmState();

    bool IsEmpty() const { return !mTarget || !mGetter; }

    float GetSpeed() const;
    bool GetLoop() const;
    bool GetSmooth() const;
    // Not looping, speed not 0, and at the end it runs toward. Applies a
    // pending speed change to the clock first.
    bool IsFinished() const;
    // Playback ms to the end it runs toward (loop not considered); INT_MAX
    // at speed 0. Applies a pending speed change first.
    int GetTimeToEnd() const;
    int GetAnimTime() const;
    float GetAnimAverage() const;
    int GetDuration() const;
    // Samples, or 0 for an animation of fewer than two.
    int GetNumSamples() const;
    resFileId GetFile() const;

    // The clock rescales at its next step.
    void SetSpeed(float speed);
    void SetLoop(bool loop);
    void SetSmooth(bool smooth);
    // Moves the clock; nothing is written until the owner's next write.
    void SetAnimAverage(float average);

private:
    anm::CAnimState* Resolve() const;

    TGetter mGetter = nullptr;
    dtl::CRefPtr<dtl::CRefCount> mTarget;
};

} // namespace qor
