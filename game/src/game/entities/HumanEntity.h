#pragma once
// The base of every skater: its state number, the animation it drives
// (requests, forced states, float controls), the two ways its scene object
// moves (the animation's root motion, or a root interpolator gliding to the
// pose the game logic computed), the animation events it plays (sounds,
// voices, particle effects) and the timed records a replay is shown from.
//
// Before LoadAnimations, or while no scene object is shown, every call that
// needs them does nothing.
#include <cmath>
#include <memory>

#include "dtl/vector.h"
#include "game/entities/Entity.h"
#include "game/entities/HumanState.h"
#include "game/entities/ReplayPathDebug.h"
#include "game/entities/SkaterAnimation.h"
#include "gut/anm/CRootInterpolator.h"
#include "numeric/sqrt.h"

namespace qor {

class CPlayContext;
class CSoundManager;

class CHumanEntity : public IEntity {
public:
    static constexpr unsigned int kRecordIntervalMs = 100; // a plain record once more than this passed
    static constexpr int kMaxTrackEvents = 20;
    static constexpr unsigned int kSoundBlockUpdates = 7;
    // Records older than this, measured back from the newest, are dropped:
    // far longer than any replay shown (the snapshots cover 10 s), so a long
    // play cannot grow the list without limit.
    static constexpr unsigned int kRecordSpanMs = 120000;
    // And never more than this many, whatever the events' rate.
    static constexpr unsigned int kMaxRecords = 8192;

    CHumanEntity();
    ~CHumanEntity() override;

    // States.
    virtual void SetState(EZFHumanState state);
    void SetInitialState(EZFHumanState state);

    // Animation. The skater owns `animation`; `rootMotion` (not owned) is
    // the controller that moves the scene object by the animation's root.
    void LoadAnimations(std::unique_ptr<ISkaterAnimation> animation, gfx::IRootController* rootMotion);
    bool IsAnimationLoaded() const { return mAnimation != nullptr; }
    [[nodiscard]] bool SendStateMachineRequest(const char* name, bool record);
    [[nodiscard]] bool SetStateMachineState(const char* path);
    void SetStateMachineValue(const HStrNS& name, float value);
    void RestartStateMachine();
    unsigned SMCurrentStateID() const;
    const char* SMCurrentStateName() const;

    // Levels of detail, level 0 first (not owned: the visuals keep them).
    void AddLOD(ISkaterBody* body);
    unsigned int GetLODCount() const { return mLODs.size(); }
    // Shows level min(lod, last); the same level again changes nothing.
    // The animation and the current root controller go to that level, shown
    // or not, and its object takes the place and turn of the level shown
    // before.
    void SetCurrentLOD(unsigned int lod);
    // The shown level's scene object; null while no level is built.
    ISkaterBody* GetBody() const { return mCurrentLOD < mLODs.size() ? mLODs[mCurrentLOD] : nullptr; }
    // Where sounds go (not owned; null: silent).
    void SetSoundService(CSoundManager* sound) { mSound = sound; }
    // The context of play, handed over by the owner that makes the skater:
    // its draws come from the context's generator (none: every draw is 0)
    // and its sound service is the context's unless one was set.
    void SetContext(CPlayContext* context) { mContext = context; }

    void SetAnimRootFollow(bool follow);
    void SetPosTeleport(GVec3<float> pos);
    void SetRotTeleport(TQuatF rot);
    void StoreScnObjPos();
    void ClampScnObjPosToLimits();

    float GetAngleBetweenMeAndVector(GVec3<float> q) const;
    TQuatF TargetFaceRot(GVec3<float> q) const;
    float GetAngleBetweenMeAdvancedAndVector(GVec3<float> q) const;

    // Entity.
    // Final, so the update's move calls it directly.
    void SetPos(GVec3<float> pos) final;
    void SetVisible(bool visible) override;
    void SetPaused(bool paused) override;
    void RestartPosition() override;
    void Restart() override;
    void Update(const TStepRecord& step) override;

    virtual bool GetStickRaised() const { return false; }
    virtual bool VoicesAllowed() const { return true; }

    // Tracks and replay.
    virtual void StartupTracks();
    virtual void ResetTracks();
    void TrackSoundEvents();
    void TrackParticleEvents();
    void StartReplayRecord();
    void StoreActionRecord(const HStrNS& name);
    void StoreActionRecordWithTrackEvent(const HStrNS& name, const HStrNS& track, unsigned int value);
    void StartReplay(float time) override;
    void ReplayUpdate(float time) override;
    void StopReplay() override;
    void DebugDrawReplayPath(vyn::dbg::IGuiDebugObj& draw) const { qor::DebugDrawReplayPath(mRecords, draw); }
    bool IsReplayFinished() const { return mReplayIndex >= mRecords.size(); }
    // The pose between two records at `time` (ms): positions mixed linearly,
    // rotations by normalised linear mix on the shorter arc; equal times
    // give the first.
    // Inline: the replay runs it for every skater on every update.
    // The square root is the processor's own instruction where there is one:
    // std::sqrt keeps a library call for a negative argument (to set errno,
    // never the case here), and values live across that call went through
    // memory on every pose. Both round the same, so poses are identical.
    static float SquareRoot(float v) { return numeric::SquareRoot(v); }
    static void Interpolate(const THumanStateRecord& a, const THumanStateRecord& b, float time, GVec3<float>& pos,
                            TQuatF& rot)
    {
        const float span = static_cast<float>(b.mTime) - static_cast<float>(a.mTime);
        const float g = span != 0.0f ? (time - static_cast<float>(a.mTime)) / span : 0.0f;
        pos = GVec3<float>(a.mPos.x + g * (b.mPos.x - a.mPos.x), a.mPos.y + g * (b.mPos.y - a.mPos.y),
                           a.mPos.z + g * (b.mPos.z - a.mPos.z));
        // The shorter arc: b taken with the sign that faces a. A branch, not
        // a select: the side rarely changes from one record to the next, and
        // a predicted branch keeps the dot product off the path to the
        // result.
        const float dot = a.mRot.x * b.mRot.x + a.mRot.y * b.mRot.y + a.mRot.z * b.mRot.z + a.mRot.w * b.mRot.w;
        TQuatF bq = b.mRot;
        if (dot < 0.0f) [[unlikely]]
            bq = TQuatF(-bq.x, -bq.y, -bq.z, -bq.w);
        const float ga = 1.0f - g;
        const float x = ga * a.mRot.x + g * bq.x;
        const float y = ga * a.mRot.y + g * bq.y;
        const float z = ga * a.mRot.z + g * bq.z;
        const float w = ga * a.mRot.w + g * bq.w;
        const float len2 = x * x + y * y + z * z + w * w;
        if (!(len2 > 0.0f)) {
            rot = a.mRot;
            return;
        }
        const float inv = 1.0f / SquareRoot(len2);
        rot = TQuatF(x * inv, y * inv, z * inv, w * inv);
    }

    gutSMEvent mTrackEvents[kMaxTrackEvents];
    float mSqrViewDist = 0.0f;
    EZFHumanState mState = HS_Idle;
    EZFHumanState mInitialState = HS_Idle;
    GVec3<float> mMoveStep{0.0f, 0.0f, 0.0f};
    unsigned int mTimeInState = 0; // ms
    unsigned int mCurrentLOD = 999;
    GVec3<float> mScnObjPos{0.0f, 0.0f, 0.0f};
    unsigned int mSoundBlock = 0;
    gutRootInterp mRootInterp;
    bool mAnimRootFollow = false;
    dtl::svector<THumanStateRecord> mRecords;
    unsigned int mReplayIndex = 0;

protected:
    ISkaterAnimation* Animation() const { return mAnimation.get(); }
    // The rink's skater length applied to y (no rink: unchanged).
    GVec3<float> LimitToHumansLength(GVec3<float> p) const;
    void HandleSoundTrack(const HStrNS& track);
    void PlayRecordedEvent(const THumanStateRecord& record);
    void AppendRecord(const THumanStateRecord& record);
    // The current pose (the animation's while it moves the skater) at mTime.
    THumanStateRecord PoseRecord() const;
    void StorePoseRecord();
    void TargetInterp();
    // The base's update after mStep was set (HumanEntityStep.h, inline):
    // the sound block, the clocks, the move by mMoveStep (or to the
    // animation's frame) and the record when one is due.
    [[gnu::always_inline]] void AdvanceBy(unsigned int stepMs);
    // SetPos without the virtual call (HumanEntityStep.h, inline).
    [[gnu::always_inline]] void MoveTo(GVec3<float> pos);

    std::unique_ptr<ISkaterAnimation> mAnimation;
    gfx::IRootController* mRootMotion = nullptr;
    dtl::svector<ISkaterBody*> mLODs;
    CSoundManager* mSound = nullptr;
    // The next draw of play's generator, 0 or more, or folded onto
    // 0 .. count - 1.
    [[nodiscard]] int Draw() const;
    [[nodiscard]] int Draw(int count) const;
    CPlayContext* mContext = nullptr;
};

} // namespace qor
