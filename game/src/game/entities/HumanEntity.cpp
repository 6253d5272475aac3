/*
 * Keeps a skater's pose, animation and replay records in step. Update stores the step and hands it
 * to AdvanceBy, which plays the animation's events, moves mPos by mMoveStep or from the scene
 * object's frame, and stores a timed record when one is due. While the game logic leads,
 * mRootInterp carries the pose to the shown level's object; while the animation leads, mRootMotion
 * moves that object and mPos copies it. StartReplay and ReplayUpdate walk the same records through
 * mReplayIndex. LoadAnimations belongs before the first SetCurrentLOD, because a level receives
 * its animation controller only when it becomes current.
 */
#include "game/entities/HumanEntity.h"

#include <cmath>
#include <cstdio>

#include "game/ParticleManager.h"
#include "game/Playfield.h"
#include "sound/SoundManager.h"
#include "game/PlayContext.h"
#include "game/entities/HumanEntityStep.h"

namespace qor {

namespace {

CHumanEntity::HStrNS SoundsTrack() { return CHumanEntity::HStrNS("Sounds"); }
CHumanEntity::HStrNS VoicesTrack() { return CHumanEntity::HStrNS("Voices"); }
CHumanEntity::HStrNS ParticlesTrack() { return CHumanEntity::HStrNS("Particles"); }

// Angle about z, measured from -y, the way an unturned skater faces: 0 straight along -y, pi/2
// along +x. A target at (1, -1) seen from the origin gives atan2(1, 1) = pi/4.
float Heading(const GVec3<float>& from, const GVec3<float>& to) { return std::atan2(to.x - from.x, -(to.y - from.y)); }

} // namespace

CHumanEntity::CHumanEntity() = default;

CHumanEntity::~CHumanEntity()
{
    // The levels belong to the visuals, which may be gone already.
    mLODs.clear();
    mAnimation.reset();
}

void CHumanEntity::SetState(EZFHumanState state)
{
    mState = state;
    // The clock restarts even when the same state is set again.
    mTimeInState = 0;
}

int CHumanEntity::Draw() const { return mContext ? mContext->Draw() : 0; }

int CHumanEntity::Draw(int count) const { return mContext ? mContext->Draw(count) : 0; }

// Enters the state at once as well as storing it for Restart.
void CHumanEntity::SetInitialState(EZFHumanState state)
{
    mInitialState = state;
    SetState(state);
}

void CHumanEntity::LoadAnimations(std::unique_ptr<ISkaterAnimation> animation, gfx::IRootController* rootMotion)
{
    mAnimation = std::move(animation);
    mRootMotion = rootMotion;
    // The game's sound service, unless the owner chose one.
    if (!mSound && mContext) mSound = mContext->mSound;
    mRootInterp = gutRootInterp(gutRootInterp::CreateRootController());
}

bool CHumanEntity::SendStateMachineRequest(const char* name, bool record)
{
    if (!mAnimation || !name) return false;
    const bool known = mAnimation->SendRequest(name);
    // The pose is recorded even when the request was refused; the name itself is not kept in the
    // record.
    if (record) StoreActionRecord(HStrNS(name));
    return known;
}

bool CHumanEntity::SetStateMachineState(const char* path)
{
    return mAnimation && path && mAnimation->SetActiveState(path);
}

void CHumanEntity::SetStateMachineValue(const HStrNS& name, float value)
{
    if (mAnimation) mAnimation->SetValue(name, value);
}

void CHumanEntity::RestartStateMachine()
{
    if (!mAnimation) return;
    mAnimation->RestartState();
    // Undoes the zero speed that SetPaused may have left.
    mAnimation->SetSpeed(1.0f);
    mAnimation->CancelAllRequests();
    // Events still queued from the old run would otherwise play after the restart.
    ResetTracks();
}

unsigned CHumanEntity::SMCurrentStateID() const { return mAnimation ? mAnimation->CurrentStateId() : 0u; }

const char* CHumanEntity::SMCurrentStateName() const
{
    const char* name = mAnimation ? mAnimation->CurrentStateName() : nullptr;
    return name ? name : "";
}

void CHumanEntity::AddLOD(ISkaterBody* body)
{
    // Null levels are skipped, so the loops over mLODs need no test; a skipped one shifts the
    // numbers of those added after it.
    if (body) (void)mLODs.push_back(body);
}

void CHumanEntity::SetCurrentLOD(unsigned int lod)
{
    if (mLODs.size() == 0) return;
    // With three levels, a request for level 5 shows level 2.
    const unsigned int target = lod < mLODs.size() ? lod : mLODs.size() - 1;
    if (target == mCurrentLOD) return;
    for (ISkaterBody* body : mLODs) body->SetEnabled(false);
    ISkaterBody* shown = mLODs[target];
    // False on the first call: mCurrentLOD starts at 999, so there is no earlier level to take
    // over from.
    if (mCurrentLOD < mLODs.size()) {
        // The new level takes over where the old one stands: each level is
        // an object of its own, and the skater follows its shown object's
        // frame while the animation moves it.
        ISkaterBody* previous = mLODs[mCurrentLOD];
        shown->SetFramePos(previous->GetFramePos());
        shown->SetFrameRot(previous->GetFrameRot());
        previous->SetAnimController(nullptr);
    }
    // A hidden skater changes level unseen; SetVisible later enables whichever level is current.
    if (mVisible) shown->SetEnabled(true);
    shown->SetAnimController(mAnimation ? mAnimation->GetAnimController() : nullptr);
    // Must come before SetAnimRootFollow, which reaches the new object through GetBody.
    mCurrentLOD = target;
    SetAnimRootFollow(mAnimRootFollow);
}

void CHumanEntity::SetAnimRootFollow(bool follow)
{
    // Stored even without a shown object, so the next SetCurrentLOD can apply it.
    mAnimRootFollow = follow;
    if (ISkaterBody* body = GetBody()) body->SetRootController(follow ? mRootMotion : mRootInterp.GetRootController());
}

void CHumanEntity::SetPosTeleport(GVec3<float> pos)
{
    // Interpolator, scene object and mPos are all set together, so that none of them still holds
    // the old place.
    mRootInterp.SetPos(pos, mStep.mStepMs);
    if (GetBody()) GetBody()->SetFramePos(pos);
    SetPos(pos);
}

void CHumanEntity::SetRotTeleport(TQuatF rot)
{
    mRootInterp.SetRot(rot, mStep.mStepMs);
    if (GetBody()) GetBody()->SetFrameRot(rot);
    SetRot(rot);
}

void CHumanEntity::StoreScnObjPos()
{
    if (GetBody()) mScnObjPos = GetBody()->GetFramePos();
}

GVec3<float> CHumanEntity::LimitToHumansLength(GVec3<float> p) const
{
    if (mPlayfield && p.y > mPlayfield->mHumansLength) p.y = mPlayfield->mHumansLength;
    return p;
}

void CHumanEntity::ClampScnObjPosToLimits()
{
    // While the interpolator leads, MoveTo has already clamped mPos. A skater in HS_EnterRink is
    // exempt and is not pulled inside the limits.
    if (!mAnimRootFollow || mState == HS_EnterRink || !GetBody()) return;
    const GVec3<float> p = GetBody()->GetFramePos();
    GVec3<float> c = mPlayfield ? mPlayfield->ClampPositionToLimits(p, mRadius) : p;
    c = LimitToHumansLength(c);
    if (c.x != p.x || c.y != p.y || c.z != p.z) GetBody()->SetFramePos(c);
}

float CHumanEntity::GetAngleBetweenMeAndVector(GVec3<float> q) const { return Heading(mPos, q); }

TQuatF CHumanEntity::TargetFaceRot(GVec3<float> q) const
{
    const float a = GetAngleBetweenMeAndVector(q);
    // A turn of a about z as a quaternion uses half the angle: a target along +x gives a = pi/2
    // and z = w = 0.7071, which turns -y onto +x.
    return TQuatF(0.0f, 0.0f, std::sin(a * 0.5f), std::cos(a * 0.5f));
}

float CHumanEntity::GetAngleBetweenMeAdvancedAndVector(GVec3<float> q) const
{
    const GVec3<float> ahead = QuatRotate(mRot, GVec3<float>(0.0f, -10.0f, 0.0f));
    const GVec3<float> v(q.x - mPos.x + ahead.x, q.y - mPos.y + ahead.y, q.z - mPos.z + ahead.z);
    return std::atan2(v.x, -v.y);
}

void CHumanEntity::SetPos(GVec3<float> pos) { MoveTo(pos); }

void CHumanEntity::SetVisible(bool visible)
{
    // A disabled entity stays hidden whatever is asked.
    mVisible = mEnabled && visible;
    for (std::uint32_t i = 0; i < mLODs.size(); ++i) mLODs[i]->SetEnabled(mVisible && i == mCurrentLOD);
}

void CHumanEntity::SetPaused(bool paused)
{
    mPaused = paused;
    if (mAnimation) mAnimation->SetSpeed(paused ? 0.0f : 1.0f);
}

void CHumanEntity::RestartPosition()
{
    SetPosTeleport(mInitialPos);
    SetRotTeleport(mInitialRot);
    // Without this the first update after the restart would carry on with the old movement.
    mMoveStep = GVec3<float>(0.0f, 0.0f, 0.0f);
}

void CHumanEntity::Restart()
{
    IEntity::Restart();
    // Before SetState, because an override of SetState may send requests, and RestartStateMachine
    // cancels those pending.
    RestartStateMachine();
    SetState(mInitialState);
    StopReplay();
    mRecords.clear();
    mReplayIndex = 0;
}

void CHumanEntity::TargetInterp()
{
    mRootInterp.SetPos(mPos, mStep.mStepMs);
    mRootInterp.SetRot(mRot, mStep.mStepMs);
}

void CHumanEntity::Update(const TStepRecord& step)
{
    // Stored first: TargetInterp reads mStep for the time it gives the interpolator.
    mStep = step;
    AdvanceBy(step.mStepMs);
}

void CHumanEntity::StartupTracks()
{
    if (!mAnimation) return;
    mAnimation->TrackEvents(SoundsTrack());
    mAnimation->TrackEvents(VoicesTrack());
    mAnimation->TrackEvents(ParticlesTrack());
}

void CHumanEntity::ResetTracks()
{
    if (!mAnimation) return;
    for (const HStrNS& track : {SoundsTrack(), VoicesTrack(), ParticlesTrack()})
        (void)mAnimation->TakeEvents(mTrackEvents, kMaxTrackEvents, track);
}

void CHumanEntity::HandleSoundTrack(const HStrNS& track)
{
    // The count is bounded again in the loop, since mTrackEvents holds only kMaxTrackEvents
    // entries.
    const int n = mAnimation->TakeEvents(mTrackEvents, kMaxTrackEvents, track);
    // The voices switch drops them untouched: nothing plays, nothing is kept.
    if (track == VoicesTrack() && !VoicesAllowed()) return;
    for (int i = 0; i < n && i < kMaxTrackEvents; ++i) {
        const gutSMEvent& e = mTrackEvents[i];
        if (e.mName != track) continue;
        const unsigned int value = e.mEventUserData;
        // Values 1 and 2 are held back while the block runs; others play regardless. The block is
        // shared by both tracks, so a sound can also silence a voice with these values.
        if ((value == 1 || value == 2) && mSoundBlock != 0) continue;
        if (mSound) mSound->PlayInGameSound(value, 1.0f);
        // TrackSoundEvents counts down before it handles events, so a block of 7 set now reads 6
        // on the next update and 0 on the seventh, when values 1 and 2 play again.
        mSoundBlock = kSoundBlockUpdates;
        // Reached only by events that passed the block, so a replay repeats just those.
        StoreActionRecordWithTrackEvent(HStrNS(), track, value);
    }
}

void CHumanEntity::TrackSoundEvents()
{
    if (mSoundBlock != 0) --mSoundBlock;
    if (!mAnimation) return;
    HandleSoundTrack(SoundsTrack());
    HandleSoundTrack(VoicesTrack());
}

void CHumanEntity::TrackParticleEvents()
{
    if (!mAnimation) return;
    const int n = mAnimation->TakeEvents(mTrackEvents, kMaxTrackEvents, ParticlesTrack());
    for (int i = 0; i < n && i < kMaxTrackEvents; ++i) {
        const gutSMEvent& e = mTrackEvents[i];
        if (e.mName != ParticlesTrack()) continue;
        if (mPlayfield && mPlayfield->mParticles && GetBody())
            mPlayfield->mParticles->LaunchParticleFX(GetBody()->GetObject(), e.mEventUserData);
        StoreActionRecordWithTrackEvent(HStrNS(), ParticlesTrack(), e.mEventUserData);
    }
}

void CHumanEntity::StartReplayRecord()
{
    if (mAnimation) mAnimation->RecordSnapshots(200, 50);
}

void CHumanEntity::AppendRecord(const THumanStateRecord& record)
{
    // Drop the oldest records beyond the span (and the count), in one move.
    std::uint32_t drop = 0;
    // The time comparison comes before the subtraction because the times are unsigned and would
    // wrap if the clock had been set back. A new record at 130000 ms drops those before 10000 ms;
    // one at exactly 10000 stays.
    while (drop < mRecords.size() &&
           ((record.mTime > mRecords[drop].mTime && record.mTime - mRecords[drop].mTime > kRecordSpanMs) ||
            mRecords.size() - drop >= kMaxRecords))
        ++drop;
    if (drop > 0) {
        mRecords.erase(mRecords.begin(), mRecords.begin() + drop);
        // Keeps the index on the same record after the list moves down, or on the first one left
        // if its record was dropped.
        mReplayIndex = mReplayIndex > drop ? mReplayIndex - drop : 0;
    }
    // A failed append leaves mLastRecordTime alone, so AdvanceBy finds the record still due on the
    // next update.
    if (mRecords.push_back(record)) mLastRecordTime = record.mTime;
}

THumanStateRecord CHumanEntity::PoseRecord() const
{
    THumanStateRecord r;
    r.mTime = mTime;
    // While the animation leads, the object's frame is newer than mPos, which copies it only
    // during the update.
    if (mAnimRootFollow && GetBody()) {
        r.mPos = GetBody()->GetFramePos();
        r.mRot = GetBody()->GetFrameRot();
    } else {
        r.mPos = mPos;
        r.mRot = mRot;
    }
    return r;
}

// A record without a track event: the default track is already empty.
void CHumanEntity::StorePoseRecord() { AppendRecord(PoseRecord()); }

void CHumanEntity::StoreActionRecord(const HStrNS& /*name*/) { StorePoseRecord(); }

void CHumanEntity::StoreActionRecordWithTrackEvent(const HStrNS& /*name*/, const HStrNS& track, unsigned int value)
{
    THumanStateRecord r = PoseRecord();
    r.mTrack = track;
    r.mValue = value;
    AppendRecord(r);
}

void CHumanEntity::StartReplay(float time)
{
    // Negative times become 0, because converting a negative float to unsigned is undefined.
    mTime = time > 0.0f ? static_cast<unsigned int>(time) : 0u;
    // The records now set the pose, so the interpolator has to drive the object instead of root
    // motion.
    SetAnimRootFollow(false);
    mReplayIndex = 0;
    if (mAnimation) {
        mAnimation->StopSnapshots();
        mAnimation->PlaySnapshots(0.5f, static_cast<unsigned>(time > 0.0f ? time : 0.0f) + mStep.mStepMs, true);
    }
    if (mRecords.size() == 0) return;
    while (mReplayIndex < mRecords.size() && mRecords[mReplayIndex].mTime < mTime) ++mReplayIndex;
    // A time past the last record leaves the skater where it stands.
    if (mReplayIndex >= mRecords.size()) return;
    const THumanStateRecord& b = mRecords[mReplayIndex];
    GVec3<float> pos = b.mPos;
    TQuatF rot = b.mRot;
    // With records at 1000 and 1100 ms and time 1025, the index stops at 1 and the pose lies a
    // quarter of the way. At index 0 the first record's pose is used as it is.
    if (mReplayIndex > 0) Interpolate(mRecords[mReplayIndex - 1], b, time, pos, rot);
    SetPosTeleport(pos);
    SetRotTeleport(rot);
    SetAnimRootFollow(false);
}

void CHumanEntity::PlayRecordedEvent(const THumanStateRecord& record)
{
    // Played without looking at mSoundBlock, which was already applied when the event was
    // recorded.
    if (record.mTrack == SoundsTrack() || record.mTrack == VoicesTrack()) {
        if (mSound) mSound->PlayInGameSound(record.mValue, 1.0f);
    } else if (record.mTrack == ParticlesTrack()) {
        if (mPlayfield && mPlayfield->mParticles && GetBody())
            mPlayfield->mParticles->LaunchParticleFX(GetBody()->GetObject(), record.mValue);
    }
}

void CHumanEntity::ReplayUpdate(float time)
{
    TrackParticleEvents();
    TrackSoundEvents();
    mTimeInState += 1;
    mTime = time > 0.0f ? static_cast<unsigned int>(time) : 0u;
    if (mReplayIndex >= mRecords.size()) return;
    bool applied = false;
    // Every record due by now is applied in turn, so a long step skips no recorded event; the last
    // one sets the pose.
    while (mReplayIndex < mRecords.size() && mRecords[mReplayIndex].mTime <= mTime) {
        // A copy: playing the event may store records, which may move the list.
        const THumanStateRecord r = mRecords[mReplayIndex];
        SetPos(r.mPos);
        // Passes mPos, not the record's position, so the object follows the pose as SetPos clamped
        // it.
        mRootInterp.SetPos(mPos, mStep.mStepMs);
        SetRot(r.mRot);
        mRootInterp.SetRot(mRot, mStep.mStepMs);
        ++mReplayIndex;
        applied = true;
        if (!r.mTrack.IsEmpty()) PlayRecordedEvent(r);
    }
    // Mixing needs a record on each side and is left out when this update has just landed on one.
    if (applied || mReplayIndex == 0 || mReplayIndex >= mRecords.size()) return;
    GVec3<float> pos;
    TQuatF rot;
    Interpolate(mRecords[mReplayIndex - 1], mRecords[mReplayIndex], time, pos, rot);
    SetPos(pos);
    mRootInterp.SetPos(mPos, mStep.mStepMs);
    SetRot(rot);
    mRootInterp.SetRot(mRot, mStep.mStepMs);
}

void CHumanEntity::StopReplay()
{
    if (mAnimation) mAnimation->StopSnapshots();
}

} // namespace qor
