/*
 * Wraps a counted CAnimPlayer that is created lazily, by the first SetAnimation or SetOutput that
 * can find a module. Copies of the wrapper share that one player. The seek functions and Update
 * move the player's clock and then call CopyOutput, so the output table follows the clock; before
 * a player exists they do nothing.
 */
#include "anm/api/anmPlayer.h"

#include <cmath>

#include "anm/api/CAnimPlayer.h"
#include "anm/api/CHeadManager.h"
#include "anm/CAnimRes.h"
#include "anm/api/CTimeController.h"
#include "anm/api/anmAPI.h"

namespace qor {

anmPlayer::anmPlayer(anm::CModuleParts& parts) : mParts(&parts) {}
anmPlayer::anmPlayer(const res::CResRef& ref, const anmSourceInfo& info) { SetAnimation(ref, info); }
anmPlayer::anmPlayer(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info)
{
    SetAnimation(ref, head, info);
}
anmPlayer::anmPlayer(const res::CResRef& ref, const anmSourceInfo& info, CPropTable& output)
{
    SetAnimation(ref, info, output);
}
anmPlayer::anmPlayer(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info, CPropTable& output)
{
    SetAnimation(ref, head, info, output);
}

// The counting is CRefPtr's; defined here, where CAnimPlayer is complete.
anmPlayer::anmPlayer() = default;
anmPlayer::anmPlayer(const anmPlayer& other) = default;
anmPlayer& anmPlayer::operator=(const anmPlayer& other) = default;
anmPlayer::~anmPlayer() = default;

bool anmPlayer::Make(anm::IAnimParts* parts)
{
    // An existing player is kept, whatever parts are passed. Otherwise the module comes from the
    // parts, and mParts from the constructor is the fallback when they give none.
    if (mPlayer) return true;
    anm::CModuleParts* module = anm::ModulePartsOf(parts);
    if (!module) module = mParts.get();
    if (module) mPlayer = anm::CAnimPlayer::Create(*module);
    return bool(mPlayer);
}

namespace {

// The parts the animation of `ref` was loaded with; null for no animation.
anm::IAnimParts* PartsOf(const res::CResRef& ref)
{
    const anm::CAnimRes* anim = anm::AnimOf(res::CResLock(ref));
    return anim ? anim->GetParts() : nullptr;
}

} // namespace

void anmPlayer::SetAnimation(const res::CResRef& ref, const anmSourceInfo& info)
{
    const res::CResLock lock(ref);
    SetAnimation(ref, anmHeadChunk(lock), info);
}

void anmPlayer::SetAnimation(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info)
{
    const res::CResLock lock(ref);
    const anm::CAnimRes* anim = anm::AnimOf(lock);
    anm::CAPI* api = anm::ModuleOf(anim ? anim->GetParts() : nullptr);
    if (!anim || !api || !api->mHeadManager) return;
    if (!mPlayer) {
        if (!Make(anim->GetParts())) return;
        // The default table is made only together with the player, so a later call keeps the
        // output that is already set.
        mPlayer->SetOutput(api->mHeadManager->CreateDefaultTable(head.GetHead(), head.GetIndex()), true);
    }
    // For the same head the present binds are handed on, as a temporary copy rather than a
    // reference into the player that SetSource is about to change. Another head starts without
    // them.
    if (mPlayer->GetState()->mHead == head)
        mPlayer->SetSource(ref, head, info, anm::CAnimPlayer::TBindList(mPlayer->GetBinds()));
    else
        mPlayer->SetSource(ref, head, info);
}

void anmPlayer::SetAnimation(const res::CResRef& ref, const anmSourceInfo& info, CPropTable& output)
{
    const res::CResLock lock(ref);
    SetAnimation(ref, anmHeadChunk(lock), info, output);
}

void anmPlayer::SetAnimation(const res::CResRef& ref, const anmHeadChunk& head, const anmSourceInfo& info,
                             CPropTable& output)
{
    if (!Make(PartsOf(ref))) return;
    // Make can succeed through mParts even if the reference holds no animation. In that case
    // neither source nor output is touched.
    if (anm::AnimOf(res::CResLock(ref))) {
        mPlayer->SetSource(ref, head, info);
        mPlayer->SetOutput(output, true);
    }
}

void anmPlayer::SetOutput(CPropTable& output)
{
    if (Make(nullptr)) mPlayer->SetOutput(output, true);
}

CPropTableConst anmPlayer::GetOutput() const
{
    return mPlayer ? CPropTableConst(mPlayer->GetOutput()) : CPropTableConst();
}

anmState anmPlayer::GetAnimState() const { return anmState(mPlayer.get()); }

void anmPlayer::SetToAverage(float average)
{
    if (!mPlayer) return;
    mPlayer->GetState()->mClock.SetAverage(average);
    mPlayer->CopyOutput();
}

void anmPlayer::SetToSample(float sample)
{
    if (!mPlayer) return;
    anm::CTimeController& clock = mPlayer->GetState()->mClock;
    const float last = static_cast<float>(clock.mIntervals);
    float s = sample < 0.0f ? 0.0f : (sample > last ? last : sample);
    // A NaN fails both comparisons above and arrives here unchanged; it is the one value not equal
    // to itself, and becomes 0. In a normal case with 10 intervals, sample 25 is clamped to 10,
    // and sample 5 gives an average of 0.5.
    if (!(s == s)) s = 0.0f;
    // With fewer than two samples the inverse is 0: the clock goes to its start.
    clock.SetAverage(s * clock.mInvIntervals);
    mPlayer->CopyOutput();
}

void anmPlayer::SetToTime(int ms)
{
    if (!mPlayer) return;
    anm::CTimeController& clock = mPlayer->GetState()->mClock;
    const int x = ms < 0 ? 0 : (ms < clock.mDuration ? ms : clock.mDuration);
    const float speed = std::fabs(clock.mSpeed);
    // The clamped position is divided by the size of the speed, so 500 ms at speed 2 or -2 stores
    // 250. Speed 0 stores 0 instead of dividing by it.
    clock.mTime = speed > 0.0f ? static_cast<int>(static_cast<float>(x) / speed) : 0;
    mPlayer->CopyOutput();
}

void anmPlayer::Update(int ms)
{
    if (!mPlayer) return;
    // The clock has to advance first, since CopyOutput is what brings the new time to the output.
    mPlayer->UpdateTime(ms);
    mPlayer->CopyOutput();
}

} // namespace qor
