/*
 * Moves the puck with the carrier's stick or by its own physics, and records its path so that it
 * can be played back. Update chooses by mAttached: on the stick the entity copies the place of its
 * scene object, while free it runs the physics sub-steps and hands the result to the root
 * interpolator. Both ways add to mRecords, each at its own interval. StartReplay finds the place
 * in those records and ReplayUpdate goes on from there through mReplayIndex.
 */
#include "game/entities/Puck.h"

#include <cmath>

#include "game/entities/HumanEntity.h"

namespace qor {

namespace {

// The fraction of its speed along the ice the puck keeps per physics tick:
// a decay of 2 x 0.012 x ln 100 per second of the step it runs in.
float FrictionFor(float stepSeconds) { return 1.0f - 2.0f * 0.012f * stepSeconds * std::log(100.0f); }

} // namespace

// mStep belongs to the base class, so it is already built when the friction is worked out from it.
CPuck::CPuck() : mFriction(FrictionFor(mStep.mStepSeconds)) { SetInitialPos(GVec3<float>(20.0f, 40.0f, 0.0f)); }

CPuck::~CPuck() = default;

// A new body takes over the current visible flag and gets a fresh root controller. Passing null
// drops the body but keeps the old interpolator.
void CPuck::SetBody(std::unique_ptr<IPuckBody> body)
{
    mBody = std::move(body);
    if (mBody) {
        mBody->SetEnabled(mVisible);
        mRootInterp = gutRootInterp(gutRootInterp::CreateRootController());
    }
}

void CPuck::SetVisible(bool visible)
{
    IEntity::SetVisible(visible);
    if (mBody) mBody->SetEnabled(visible);
}

IEntity::HStrNS CPuck::GetType() const
{
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sType("CPuck");
    return sType;
}

void CPuck::Restart()
{
    IEntity::Restart();
    mRecords.clear();
    mReplayIndex = 0;
}

// The flag changes even without a body; Update then leaves an attached puck where it is.
void CPuck::SetFollowPlayerStick(bool attach)
{
    mAttached = attach;
    if (!mBody) return;
    ISkaterBody* carrier = mOwner ? mOwner->GetBody() : nullptr;
    if (attach)
        mBody->AttachToStick(carrier);
    else
        mBody->Release(carrier, mRootInterp.GetRootController());
}

void CPuck::StoreActionRecord()
{
    // Drop what lies beyond the span before growing.
    std::uint32_t drop = 0;
    // The first time test guards the unsigned subtraction, which would wrap for a record later
    // than the clock. At 130000 ms, records before 10000 are dropped and one at exactly 10000
    // stays.
    while (drop < mRecords.size() && mTime > mRecords[drop].mTime && mTime - mRecords[drop].mTime > kRecordSpanMs)
        ++drop;
    if (drop > 0) {
        mRecords.erase(mRecords.begin(), mRecords.begin() + drop);
        // The index moves down with the entries so that it still names the same record, or the
        // first one left if its own was dropped.
        mReplayIndex = mReplayIndex > drop ? mReplayIndex - drop : 0;
    }
    TPuckStateRecord r;
    r.mTime = mTime;
    r.mPos = mPos;
    r.mAttached = mAttached;
    // The time advances only when the record was stored, so a failed store is tried again on the
    // next update.
    if (mRecords.push_back(r)) mLastRecordTime = mTime;
}

void CPuck::PlaceAt(const GVec3<float>& p)
{
    SetPos(p);
    mRootInterp.SetPos(mPos, static_cast<int>(mStep.mStepMs));
}

void CPuck::Update(const TStepRecord& step)
{
    if (step.mStepSeconds != mStep.mStepSeconds) mFriction = FrictionFor(step.mStepSeconds);
    mStep = step;
    mTime += step.mStepMs;
    if (mAttached) {
        if (mBody) SetPos(mBody->GetWorldPos());
        if (mTime > mLastRecordTime + kAttachedRecordMs) StoreActionRecord();
        return;
    }
    // By default four sub-steps of 12 ms move the puck by 48 ms; the length of the step itself
    // enters only through the friction and the interpolator.
    for (int i = 0; i < mSubSteps; ++i) PhysicsTick(static_cast<unsigned int>(mSubStepTime));
    mRootInterp.SetPos(mPos, static_cast<int>(mStep.mStepMs));
    if (mTime > mLastRecordTime + kFreeRecordMs) StoreActionRecord();
}

void CPuck::PlaceOnStick()
{
    const ISkaterBody* carrier = mOwner ? mOwner->GetBody() : nullptr;
    GVec3<float> p = mBody ? mBody->StickPos(carrier, mPos) : mPos;
    p.z = 0.0f;
    PlaceAt(p);
}

namespace {

// Linear between two records: with times 100 and 200, time 150 gives the midpoint. Equal times
// would divide by zero and give the place of `a` instead.
GVec3<float> Between(const TPuckStateRecord& a, const TPuckStateRecord& b, float time)
{
    const float span = static_cast<float>(b.mTime) - static_cast<float>(a.mTime);
    const float f = span != 0.0f ? (time - static_cast<float>(a.mTime)) / span : 0.0f;
    return GVec3<float>((1.0f - f) * a.mPos.x + f * b.mPos.x, (1.0f - f) * a.mPos.y + f * b.mPos.y,
                        (1.0f - f) * a.mPos.z + f * b.mPos.z);
}

// A negative or NaN time becomes 0, because casting it to unsigned would be undefined.
unsigned int ClockOf(float time) { return time > 0.0f ? static_cast<unsigned int>(time) : 0u; }

} // namespace

void CPuck::StartReplay(float time)
{
    mReplayIndex = 0;
    mTime = ClockOf(time);
    mAttached = true;
    // At or before the first record there is no pair to blend, so the puck stays put and
    // ReplayUpdate begins with record 0.
    if (mRecords.size() == 0 || mRecords[0].mTime >= mTime) return;
    while (mReplayIndex < mRecords.size() && mRecords[mReplayIndex].mTime < mTime) ++mReplayIndex;
    if (mReplayIndex == 0 || mReplayIndex >= mRecords.size()) return;
    const GVec3<float> p = Between(mRecords[mReplayIndex - 1], mRecords[mReplayIndex], time);
    if (mBody) mBody->SetFramePos(p);
    PlaceAt(p);
}

void CPuck::ReplayUpdate(float time)
{
    mTime = ClockOf(time);
    if (mReplayIndex >= mRecords.size()) return;
    const TPuckStateRecord r = mRecords[mReplayIndex];
    // One call consumes at most one record, so several overdue records are worked off over as many
    // calls.
    if (mTime >= r.mTime) {
        // The recorded place goes into mPos first, because PlaceOnStick falls back on mPos when
        // there is no body or no stick frame.
        PlaceAt(r.mPos);
        mAttached = r.mAttached;
        ++mReplayIndex;
        if (r.mAttached)
            PlaceOnStick();
        else
            PlaceAt(r.mPos);
        return;
    }
    // Between records an attached puck follows the carrier's stick as it is now, not the recorded
    // places; only a free puck is blended.
    if (mAttached) {
        PlaceOnStick();
    } else if (mReplayIndex > 0) {
        PlaceAt(Between(mRecords[mReplayIndex - 1], r, time));
    }
}

} // namespace qor
