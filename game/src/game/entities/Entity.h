#pragma once
// The common base of everything that moves on the rink (skaters, the puck,
// score patches): a pose with its initial value for restarts, the enabled,
// visible and paused flags, a collision radius, a millisecond clock that
// grows by each step's length, and the rink it plays on.
//
// The owner drives every entity alike through the virtual hooks; calls made
// inside them (SetVisible from SetEnabled, SetPos/SetRot from the initial
// setters and RestartPosition, SetPaused and RestartPosition from Restart)
// are virtual, so a subclass's override takes part.

#include "game/entities/Rotation.h"
#include "gut/app/StepRecord.h"
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {

class CPlayfield;

class IEntity {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    IEntity() = default;
    virtual ~IEntity() = default;
    IEntity(const IEntity&) = delete;
    IEntity& operator=(const IEntity&) = delete;

    // Disabling also hides; enabling leaves the visible flag as it is.
    virtual void SetEnabled(bool enabled);
    virtual void SetVisible(bool visible) { mVisible = visible; }
    // One logic step; an override keeps the record (mStep) first, so that
    // what it calls between steps (teleports, replays) moves by the same
    // step length.
    virtual void Update(const TStepRecord& step) = 0;
    virtual void ReplayUpdate(float /*time*/) {}
    // With a rink, the position is clamped into it by mRadius.
    virtual void SetPos(GVec3<float> pos);
    virtual void SetInitialPos(GVec3<float> pos);
    virtual void SetRot(TQuatF rot) { mRot = rot; }
    virtual void SetInitialRot(TQuatF rot);
    virtual void SetPaused(bool paused) { mPaused = paused; }
    // Zero clocks, unpaused, back at the initial pose.
    virtual void Restart();
    virtual void RestartPosition();
    virtual void StartReplay(float /*time*/) {}
    virtual void StopReplay() {}
    // The concrete class's name ("CPlayer", "CDefender", "CGoalKeeper",
    // "CPuck", "CScorePatch"), compared without letter case.
    [[nodiscard]] virtual HStrNS GetType() const = 0;

    // Moves by `delta` given in the entity's own axes (through SetPos, so the
    // rink clamp applies).
    void IncreasePos(GVec3<float> delta);
    // Turns by `q` given in the entity's own axes: mRot becomes mRot·q,
    // stored as is (not normalised, SetRot not called).
    void IncreaseRot(TQuatF q) { mRot = QuatMul(mRot, q); }
    // The centres lie at most the sum of the radii apart (all three axes).
    [[nodiscard]] bool CollidesWith(const IEntity* other) const;

    CPlayfield* mPlayfield = nullptr; // not owned
    bool mEnabled = true;
    bool mVisible = false;
    unsigned int mLastRecordTime = 0; // ms
    bool mPaused = false;
    GVec3<float> mPos{0.0f, 0.0f, 0.0f};
    GVec3<float> mInitialPos{0.0f, 0.0f, 0.0f};
    TQuatF mRot{0.0f, 0.0f, 0.0f, 1.0f};
    TQuatF mInitialRot{0.0f, 0.0f, 0.0f, 1.0f};
    float mRadius = 0.0f;
    unsigned int mTime = 0; // ms
    // The step last handed to Update (a step of the default length before
    // the first).
    TStepRecord mStep;
};

} // namespace qor
