// Snapshot recording and playback of the character state machine: the pose
// of the object's hierarchy taken at a fixed interval of recording time into
// a ring, then played back in place of the network's pose.
#include <cmath>

#include "gfx/api/CFrameSnapshot.h"
#include "gfx/api/CScnObj.h"
#include "gut/anm/CStateMachine.h"
#include "vyn/mem/memory.h"

namespace qor {

namespace {

// Recording milliseconds of `ms` real ones at `speed`.
int RecordingMs(int ms, float speed) { return static_cast<int>(static_cast<float>(ms) * speed); }

// Calls fn(node, entry) for the nodes below the top node in pre-order,
// entries from 1 on, skipping nested hierarchies whole, up to `count`
// entries in all.
template <class Fn> void WalkEntries(gfx::CHierarchyNode* top, std::uint32_t count, Fn fn)
{
    if (!top) return;
    const gfx::CHierarchyNode* root = top->GetRoot();
    std::uint32_t entry = 1;
    gfx::CHierarchyNode* node = top->GetFirstChild();
    while (node && entry < count) {
        if (node->GetRoot() != root) {
            // Another hierarchy: skip it with its subtree.
        } else {
            fn(node, entry++);
            if (gfx::CHierarchyNode* child = node->GetFirstChild()) {
                node = child;
                continue;
            }
        }
        while (node && node != top && !node->GetNextSibling()) node = node->GetParent();
        if (!node || node == top) return;
        node = node->GetNextSibling();
    }
}

} // namespace

bool CStateMachine::RecordSnapshots(unsigned capacity, unsigned interval)
{
    mSnapshotCapacity = capacity;
    mSnapshotInterval = interval;
    mSnapshotClock = 0;
    mRecordedTime = 0;
    if (!mSnapshots) mSnapshots = vyn::mem::New<gfx::CFrameSnapshot>();
    if (mSnapshots) (void)mSnapshots->Init(mObj, capacity);
    mSnapshotMode = capacity > 0 && mSnapshots ? eRecording : eIdle;
    return true;
}

void CStateMachine::RecordStep(int ms)
{
    const float s = mSpeed;
    int m = ms;
    mRecordedTime += static_cast<std::uint32_t>(RecordingMs(m, s) > 0 ? RecordingMs(m, s) : 0);
    // Every frame due within this update is taken with the network stepped
    // exactly up to its moment. Each pass takes at least one real
    // millisecond, so the loop ends whatever the interval and speed.
    const int interval = static_cast<int>(mSnapshotInterval);
    while (m > 0 && mSnapshotClock + RecordingMs(m, s) >= interval) {
        int p = s > 0.f ? static_cast<int>(static_cast<float>(interval - mSnapshotClock) / s) : m;
        if (p < 1) p = 1;
        if (p > m) p = m;
        UpdateForLogic(p);
        m -= p;
        mSnapshotClock = 0;
        UpdateOutput();
        if (mSnapshots) mSnapshots->TakeSnapshot();
    }
    if (m > 0) {
        UpdateForLogic(m);
        mSnapshotClock += RecordingMs(m, s);
    }
}

unsigned CStateMachine::SnapshotTotal() const { return mSnapshots ? mSnapshots->GetStored() * mSnapshotInterval : 0; }

void CStateMachine::PlaySnapshots(float speed, unsigned start, bool interpolate)
{
    if (!mSnapshots || mSnapshotCapacity == 0) return;
    mPlaySpeed = speed;
    mInterpolate = interpolate;
    mSnapshotMode = ePlaying;
    const unsigned total = SnapshotTotal();
    const unsigned from = start < mRecordedTime ? start : mRecordedTime;
    const unsigned back = mRecordedTime - from < total ? mRecordedTime - from : total;
    // The position is kept apart from the clock, so no speed (0 included)
    // is ever divided by.
    mPlayBase = static_cast<float>(total - back);
    mSnapshotClock = 0;
}

float CStateMachine::SnapshotPosition() const
{
    return std::floor(mPlayBase + static_cast<float>(mSnapshotClock) * mPlaySpeed);
}

float CStateMachine::GetSnapshotFrame() const
{
    const unsigned total = SnapshotTotal();
    if (!mSnapshots || mSnapshots->GetStored() == 0 || total == 0) return 0.f;
    const float position = SnapshotPosition();
    const float clamped =
        position < static_cast<float>(total) ? (position > 0.f ? position : 0.f) : static_cast<float>(total);
    return static_cast<float>(mSnapshots->GetStored() - 1) * clamped / static_cast<float>(total);
}

bool CStateMachine::IsSnapshotsPlayFinished() const
{
    if (!mSnapshots || mSnapshotMode != ePlaying) return true;
    return SnapshotPosition() >= static_cast<float>(SnapshotTotal());
}

void CStateMachine::StopSnapshots() { mSnapshotMode = eIdle; }

void CStateMachine::CancelSnapshots()
{
    vyn::mem::Delete(mSnapshots);
    mSnapshots = nullptr;
    mSnapshotCapacity = mSnapshotInterval = 0;
    mSnapshotClock = 0;
    mSnapshotMode = eIdle;
}

void CStateMachine::SetSnapshotsSpeed(float speed)
{
    // The position reached so far stays; the clock counts on from it.
    if (mSnapshotMode == ePlaying) {
        mPlayBase = mPlayBase + static_cast<float>(mSnapshotClock) * mPlaySpeed;
        mSnapshotClock = 0;
    }
    mPlaySpeed = speed;
}

std::uint32_t CStateMachine::SnapshotSlot(unsigned k) const
{
    const std::uint32_t capacity = mSnapshots->GetCapacity();
    const std::uint32_t stored = mSnapshots->GetStored();
    const std::uint32_t oldest = (mSnapshots->GetNewest() + capacity - stored + 1) % capacity;
    return (oldest + k) % capacity;
}

void CStateMachine::WriteSnapshot(unsigned k, unsigned next, float t)
{
    if (!mSnapshots || !mObj || mSnapshots->GetStored() == 0 || mSnapshots->GetCapacity() == 0) return;
    const std::uint32_t last = mSnapshots->GetStored() - 1;
    const std::uint32_t a = SnapshotSlot(k < last ? k : last);
    const std::uint32_t b = SnapshotSlot(next < last ? next : last);
    WalkEntries(mObj->GetNode(), mSnapshots->GetNodeCount(), [&](gfx::CHierarchyNode* node, std::uint32_t entry) {
        const gfx::CFrameSnapshot::TRecord* r0 = mSnapshots->GetRecord(a, entry);
        const gfx::CFrameSnapshot::TRecord* r1 = mSnapshots->GetRecord(b, entry);
        if (!r0 || !r1) return;
        if (t <= 0.f) {
            node->SetLocal(r0->mPos, r0->mRot);
            return;
        }
        const gfx::TVec3f pos{(1 - t) * r0->mPos.x + t * r1->mPos.x, (1 - t) * r0->mPos.y + t * r1->mPos.y,
                              (1 - t) * r0->mPos.z + t * r1->mPos.z};
        gfx::TQuatf q0 = r0->mRot, q1 = r1->mRot;
        if (q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w < 0.f) q1 = gfx::TQuatf{-q1.x, -q1.y, -q1.z, -q1.w};
        gfx::TQuatf q{q0.x + t * (q1.x - q0.x), q0.y + t * (q1.y - q0.y), q0.z + t * (q1.z - q0.z),
                      q0.w + t * (q1.w - q0.w)};
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (len > 0.f) q = gfx::TQuatf{q.x / len, q.y / len, q.z / len, q.w / len};
        node->SetLocal(pos, q);
    });
}

void CStateMachine::CopySnapshotFrame(unsigned k) { WriteSnapshot(k, k, 0.f); }

void CStateMachine::InterpolateSnapshotFrames(unsigned k, float t)
{
    if (t <= 0.f)
        CopySnapshotFrame(k);
    else
        WriteSnapshot(k, k + 1, t);
}

} // namespace qor
