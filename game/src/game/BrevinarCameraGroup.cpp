/*
 * Keeps an ordered list of camera records and decides which one is current. AddCamera places each
 * record beside the others of its condition, then Index stores where each condition's run begins
 * and which record each next-camera name refers to. HandOver reads those results through Run and
 * handles what the inline Update does not settle: the first pick, a used-up time, a changed
 * condition or a condition without cameras. The chosen index and the elapsed milliseconds are the
 * shared state, and ForceCameraChange works purely by altering the latter.
 */
#include "game/BrevinarCameraGroup.h"

#include "game/CameraNames.h"
#include "game/PlayContext.h"

namespace qor {

CBrevinarCameraGroup::CBrevinarCameraGroup(const HStrNS& name, CPlayContext* context) : mName(name), mContext(context)
{}

CBrevinarCameraGroup::EActivationCondition CBrevinarCameraGroup::ConditionFromName(const HStrNS& name)
{
    if (name == camnames::gid_NearWalls) return NearWalls;
    if (name == camnames::gid_Shoot) return Shoot;
    if (name == camnames::gid_FarWalls) return FarWalls;
    return None;
}

bool CBrevinarCameraGroup::AddCamera(const HStrNS& name, float time, const HStrNS& nextCamera,
                                     const HStrNS& activeCondition, unsigned int vibrationTime,
                                     const HStrNS& activeVibration)
{
    for (const TCamera& c : mCameraRecords)
        if (c.mName == name) return false;
    TCamera record;
    record.mName = name;
    record.mTime = time;
    record.mNextCamera = nextCamera;
    record.mActivationCondition = ConditionFromName(activeCondition);
    record.mVibrationTime = vibrationTime;
    record.mActiveVibration = activeVibration == camnames::gid_NearWalls ? eVibrationNearWalls
                              : activeVibration == camnames::gid_Check   ? eVibrationCheck
                                                                         : eVibrationNone;
    bool added = false;
    // Inserting at the first match keeps each condition's records contiguous, which the run lookup
    // relies on. Adding a Shoot camera c to [None a, Shoot b] gives a, c, b.
    for (TCamera* it = mCameraRecords.begin(); it != mCameraRecords.end() && !added; ++it)
        if (it->mActivationCondition == record.mActivationCondition) {
            if (mCameraRecords.insert(it, record) == nullptr) return false;
            added = true;
        }
    if (!added && mCameraRecords.push_back(record) == nullptr) return false;
    // An insertion shifts the records behind it, so the stored runs and next indices must be
    // rebuilt before they are used again.
    Index();
    return true;
}

void CBrevinarCameraGroup::Index()
{
    const unsigned int size = mCameraRecords.size();
    for (int c = 0; c < kConditionCount; ++c)
        GetRangeOfCamerasAndStartPosition(static_cast<EActivationCondition>(c), mRuns[c].mStart, mRuns[c].mCount);
    for (TCamera& record : mCameraRecords) {
        record.mNextIndex = -1;
        for (unsigned int i = 0; i < size; ++i)
            if (mCameraRecords[i].mName == record.mNextCamera) {
                record.mNextIndex = static_cast<int>(i);
                break;
            }
    }
    mIndexedSize = size;
}

void CBrevinarCameraGroup::Run(EActivationCondition condition, unsigned int& start, unsigned int& count) const
{
    const int c = static_cast<int>(condition);
    // A differing size shows that the list was changed without Index, so the stored runs are
    // passed over and the list is scanned.
    if (mIndexedSize == mCameraRecords.size() && c >= 0 && c < kConditionCount) {
        start = mRuns[c].mStart;
        count = mRuns[c].mCount;
        return;
    }
    GetRangeOfCamerasAndStartPosition(condition, start, count);
}

void CBrevinarCameraGroup::GetRangeOfCamerasAndStartPosition(EActivationCondition condition, unsigned int& start,
                                                             unsigned int& count) const
{
    const unsigned int size = mCameraRecords.size();
    // With no match, start stays at the list size and count at 0. For [None, Shoot, Shoot], Shoot
    // gives 1 and 2, while NearWalls gives 3 and 0.
    start = size;
    count = 0;
    if (size == 0) {
        start = 0;
        return;
    }
    for (unsigned int i = 0; i < size; ++i) {
        if (mCameraRecords[i].mActivationCondition != condition) continue;
        start = i;
        while (i < size && mCameraRecords[i].mActivationCondition == condition) {
            ++count;
            ++i;
        }
        return;
    }
}

bool CBrevinarCameraGroup::HandOver(unsigned int milliseconds, EActivationCondition condition)
{
    unsigned int first = 0, n = 0;
    Run(condition, first, n);
    if (n == 0) {
        mCurrentIndex = 0;
        mElapsed = 0;
        return true;
    }
    const int f = static_cast<int>(first);
    if (mCurrentIndex == -1) {
        mElapsed = 0;
        if (mStartCamera.IsEmpty()) {
            mCurrentIndex = f + (mContext ? mContext->Draw(static_cast<int>(n)) : 0);
        } else {
            // A start camera outside this run leaves index 0, whose condition may differ; the test
            // below then hands over in the same call.
            mCurrentIndex = 0;
            for (unsigned int i = first; i < first + n; ++i)
                if (mCameraRecords[i].mName == mStartCamera) {
                    mCurrentIndex = static_cast<int>(i);
                    break;
                }
        }
    }
    const TCamera* current = Current();
    if (!current) {
        // An index the list does not hold (the list shrank): start again.
        mCurrentIndex = f;
        mElapsed = 0;
        return true;
    }
    // The time is tested before it is added, and strictly: at 16 ms a frame, a 2 second camera
    // reaches 2000 after 125 updates, still stays for the 126th and is replaced in the 127th.
    if (!(static_cast<float>(mElapsed) > current->mTime * 1000.0f) && current->mActivationCondition == condition) {
        mElapsed += milliseconds;
        return false;
    }
    mElapsed = 0;
    if (current->mNextCamera == camnames::gid_Random) {
        // A run of one is settled here because the draw loop below rejects the current camera and
        // could never end.
        if (n <= 1) {
            mPreviousIndex = mCurrentIndex;
            mCurrentIndex = f;
            return true;
        }
        // Avoiding the previous camera too is possible only when the run
        // holds another camera besides the current and the previous one.
        bool avoidPrevious = current->mActivationCondition != None;
        if (avoidPrevious) {
            const auto inRun = [&](int i) { return i >= f && i < f + static_cast<int>(n); };
            const unsigned int taken =
                (inRun(mCurrentIndex) ? 1u : 0u) + (inRun(mPreviousIndex) && mPreviousIndex != mCurrentIndex ? 1u : 0u);
            // With two cameras, the current and the previous one, taken is 2 and the previous is
            // allowed again; with three, one other camera remains, so both can be avoided.
            avoidPrevious = n > taken;
        }
        int i;
        do {
            // Without a context the result is always f, so the loop condition must let it through
            // after one pass.
            i = f + (mContext ? mContext->Draw(static_cast<int>(n)) : 0);
        } while (mContext && (i == mCurrentIndex || (avoidPrevious && i == mPreviousIndex)));
        mPreviousIndex = mCurrentIndex;
        mCurrentIndex = i;
        return true;
    }
    // Names are unique in a group: the next camera is the one its index
    // names, and it is taken when it stands in the condition's run.
    int next = current->mNextIndex;
    // The stored index is trusted only if the name there still matches; otherwise the run is
    // searched.
    if (next < 0 || next >= static_cast<int>(mCameraRecords.size()) ||
        !(mCameraRecords[static_cast<unsigned int>(next)].mName == current->mNextCamera)) {
        next = -1;
        for (unsigned int i = first; i < first + n; ++i)
            if (mCameraRecords[i].mName == current->mNextCamera) {
                next = static_cast<int>(i);
                break;
            }
    }
    // A next camera outside the run leaves the current one in place, with its elapsed time already
    // back at zero.
    if (next < f || next >= f + static_cast<int>(n)) return false;
    mPreviousIndex = mCurrentIndex;
    mCurrentIndex = next;
    return true;
}

bool CBrevinarCameraGroup::HasFinishedCamera() const
{
    const TCamera* current = Current();
    return current && static_cast<float>(mElapsed) > current->mTime * 1000.0f;
}

void CBrevinarCameraGroup::ForceCameraChange()
{
    const TCamera* current = Current();
    if (!current) return;
    // Times outside what the count holds saturate rather than wrap.
    const float ms = current->mTime * 1000.0f + 1.0f;
    // Converting a float outside the unsigned range is undefined, hence the limits; 4294967040 is
    // the largest float below 2^32. The negated test also sends NaN to 0. The extra millisecond
    // above passes the strict comparison: 2 seconds gives 2001.
    mElapsed = !(ms > 0.0f) ? 0u : ms >= 4294967040.0f ? 4294967040u : static_cast<unsigned int>(ms);
}

} // namespace qor
