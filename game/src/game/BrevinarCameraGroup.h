#pragma once
// A named list of cameras that take turns: each stays current for its own
// time, then hands over to the camera it names, or to a random one; each
// belongs to one activation condition, and the group only picks cameras of
// the condition the game reports. The cameras of one condition always stand
// together in the list. A group knows its cameras only by name; the
// cameras belong to the camera manager. Random draws use the game's shared
// generator.

#include "dtl/vector.h"
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {

class IEntity;
class CPlayContext;

class CBrevinarCameraGroup {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    enum EActivationCondition : int { None = 0, NearWalls = 1, Shoot = 2, FarWalls = 3 };
    enum EActiveVibration : int { eVibrationNone = 0, eVibrationNearWalls = 1, eVibrationCheck = 2 };

    struct TCamera {
        HStrNS mName;
        float mTime = 0.0f; // seconds
        HStrNS mNextCamera; // a camera of the group, or "Random"
        EActivationCondition mActivationCondition = None;
        unsigned int mVibrationTime = 0; // kept with the record
        int mActiveVibration = eVibrationNone;
        // Where mNextCamera stands in the list (-1: not a camera of the
        // group), kept by AddCamera so that a hand-over needs no search.
        int mNextIndex = -1;
    };

    // `context`: where the group's random choices are drawn (null: the
    // first camera of a run is always taken).
    explicit CBrevinarCameraGroup(const HStrNS& name, CPlayContext* context = nullptr);
    CBrevinarCameraGroup(const CBrevinarCameraGroup&) = delete;
    CBrevinarCameraGroup& operator=(const CBrevinarCameraGroup&) = delete;

    // The condition of a name of the file ("None", "NearWalls", "Shoot",
    // "FarWalls"); any other name is None.
    [[nodiscard]] static EActivationCondition ConditionFromName(const HStrNS& name);

    // Adds a camera in front of the first one of its condition (appended
    // when the condition is new); false, nothing added, for a name the group
    // already holds or without memory.
    [[nodiscard]] bool AddCamera(const HStrNS& name, float time, const HStrNS& nextCamera,
                                 const HStrNS& activeCondition, unsigned int vibrationTime,
                                 const HStrNS& activeVibration);
    // One frame: true after a switch (or the fallback to index 0 when no
    // camera has the condition), false when the current camera stays.
    // The common frame (the current camera is of the condition and its time
    // is not used up: it stays) is answered here, in the caller's frame.
    bool Update(unsigned int milliseconds, EActivationCondition condition)
    {
        // One unsigned comparison bounds the index both ways (-1 and every
        // other negative index wrap to above any size), and the record is
        // taken as a reference, which needs no test for null.
        const unsigned int index = static_cast<unsigned int>(mCurrentIndex);
        if (index < mCameraRecords.size()) {
            const TCamera& current = mCameraRecords[index];
            if (current.mActivationCondition == condition &&
                !(static_cast<float>(mElapsed) > current.mTime * 1000.0f)) {
                mElapsed += milliseconds;
                return false;
            }
        }
        return HandOver(milliseconds, condition);
    }
    // The current record, chosen for condition None first when there is
    // none yet; null only for an empty group.
    TCamera* GetCurrentCamera()
    {
        if (mCurrentIndex == -1) (void)Update(0, None);
        return const_cast<TCamera*>(Current());
    }
    // Whether the current camera has used up its time (false with none).
    [[nodiscard]] bool HasFinishedCamera() const;
    // The next Update switches.
    void ForceCameraChange();
    void GetRangeOfCamerasAndStartPosition(EActivationCondition condition, unsigned int& start,
                                           unsigned int& count) const;

    HStrNS mName;
    dtl::svector<TCamera> mCameraRecords;
    unsigned int mElapsed = 0; // ms the current camera has stayed
    int mCurrentIndex = -1;
    int mPreviousIndex = -1;
    IEntity* mTargetEntity = nullptr;
    IEntity* mSecondTargetEntity = nullptr;
    HStrNS mStartCamera{""};
    GVec3<float> mGroupPoint{22.0f, 55.0f, 0.0f};

private:
    // The run of cameras of one condition in the list.
    struct TRun {
        unsigned int mStart = 0;
        unsigned int mCount = 0;
    };
    static constexpr int kConditionCount = 4;

    [[nodiscard]] const TCamera* Current() const
    {
        if (mCurrentIndex < 0 || mCurrentIndex >= static_cast<int>(mCameraRecords.size())) return nullptr;
        return &mCameraRecords[static_cast<unsigned int>(mCurrentIndex)];
    }
    // Update past the common frame: the run of the condition is searched,
    // and the group starts, falls back or hands over.
    bool HandOver(unsigned int milliseconds, EActivationCondition condition);
    // The runs and the next-camera indices again, after the list changed.
    void Index();
    // The run of a condition: kept by AddCamera, searched when the list was
    // changed by other means.
    void Run(EActivationCondition condition, unsigned int& start, unsigned int& count) const;

    TRun mRuns[kConditionCount];
    unsigned int mIndexedSize = 0; // the list's size when the runs were taken

public:
    void SetContext(CPlayContext* context) { mContext = context; }

private:
    CPlayContext* mContext = nullptr;
};

} // namespace qor
