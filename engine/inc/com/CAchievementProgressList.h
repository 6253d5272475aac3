#pragma once
// The player's achievement progress as a "RequestAchievementProgress" answer
// gives it: one entry per element of the answer's "Achievements" list, each
// tied to the description the system's achievement manager knows by its id
// (unbound when the manager does not know it). GetAchievementProgress out of
// range, and every getter of an unbound handle, give the neutral value.

#include "com/IAchievementMgr.h"

namespace qor::com {

class CAchievementProgress : public dtl::CRefCount {
public:
    ~CAchievementProgress() override;
    virtual void End() { mInit = false; }
    // Clears the fields and sets the flag.
    void Init();
    // Clears the fields only.
    void Clear();

    comAchievement mAchievement;
    float mProgress = 0.0f;
    bool mHidden = false;
    bool mCompleted = false;
    vyn::TDateTime mLastReportedDate = vyn::TDateTime::MIN_DATE;

private:
    bool mInit = false;
};

} // namespace qor::com

namespace qor {

class comAchievementProgress {
public:
    comAchievementProgress() = default;
    explicit comAchievementProgress(com::CAchievementProgress* progress) : mProgress(progress) {}

    bool IsOk() const { return bool(mProgress); }
    float GetProgress() const { return mProgress ? mProgress->mProgress : 0.0f; }
    bool GetHidden() const { return mProgress && mProgress->mHidden; }
    bool GetCompleted() const { return mProgress && mProgress->mCompleted; }
    vyn::TDateTime GetLastReportedDate() const
    {
        return mProgress ? mProgress->mLastReportedDate : vyn::TDateTime::MIN_DATE;
    }
    comAchievement GetAchievement() const { return mProgress ? mProgress->mAchievement : comAchievement(); }
    void End() { mProgress.reset(); }
    com::CAchievementProgress* Get() const { return mProgress.get(); }

private:
    dtl::CRefPtr<com::CAchievementProgress> mProgress;
};

} // namespace qor

namespace qor::com {

class CAchievementProgressList : public dtl::CRefCount {
public:
    ~CAchievementProgressList() override;
    virtual void End() { mInit = false; }
    // Fills the list from a finished progress request. True.
    bool Init(const comQuery& query, comSystem& system);
    // The same from the resources (the parameters are not read). An answer
    // whose "Response" is not true leaves the list empty. True.
    bool Init(const res::CResLock& params, const res::CResLock& result, bool offline, const vyn::TDateTime& date,
              comSystem& system);
    // Offline false, MIN_DATE.
    void Clear();

    dtl::vector<comAchievementProgress> mEntries;
    bool mOffline = false;
    vyn::TDateTime mDate = vyn::TDateTime::MIN_DATE;

private:
    bool mInit = false;
};

} // namespace qor::com

namespace qor {

class comAchievementProgressList {
public:
    comAchievementProgressList() = default;
    explicit comAchievementProgressList(com::CAchievementProgressList* list) : mList(list) {}

    bool IsOk() const { return bool(mList); }
    int GetCount() const { return mList ? static_cast<int>(mList->mEntries.size()) : 0; }
    comAchievementProgress GetAchievementProgress(int i) const;
    bool IsOffLine() const { return mList && mList->mOffline; }
    vyn::TDateTime GetDate() const { return mList ? mList->mDate : vyn::TDateTime::MIN_DATE; }
    void End() { mList.reset(); }
    com::CAchievementProgressList* Get() const { return mList.get(); }

private:
    dtl::CRefPtr<com::CAchievementProgressList> mList;
};

} // namespace qor
