// Achievement progress lists (com/CAchievementProgressList.h).
#include "com/CAchievementProgressList.h"

#include "ResultFromQuery.h"
#include "com/ComParams.h"

namespace qor::com {

CAchievementProgress::~CAchievementProgress() { mInit = false; }

// The flag is raised last, after the fields are back at their defaults.
void CAchievementProgress::Init()
{
    End();
    Clear();
    mInit = true;
}

void CAchievementProgress::Clear()
{
    mAchievement.End();
    mProgress = 0.0f;
    mHidden = false;
    mCompleted = false;
    mLastReportedDate = vyn::TDateTime::MIN_DATE;
}

CAchievementProgressList::~CAchievementProgressList() { mInit = false; }

// Resets the offline flag and the date only; mEntries is not touched here.
void CAchievementProgressList::Clear()
{
    mOffline = false;
    mDate = vyn::TDateTime::MIN_DATE;
}

bool CAchievementProgressList::Init(const comQuery& query, comSystem& system)
{
    return InitFromQuery(*this, query, system);
}

bool CAchievementProgressList::Init(const res::CResLock&, const res::CResLock& result, bool offline,
                                    const vyn::TDateTime& date, comSystem& system)
{
    End();
    Clear();
    // Set after Clear, which would otherwise wipe the offline flag and the date again.
    mInit = true;
    mOffline = offline;
    mDate = date;

    bool ok = false;
    unsigned count = 0;
    res::CResLock list;
    LoadRequestProgressResponse(result, &ok, &count, &list);
    // A refused answer still counts as an initialized list: it keeps its date and offline flag,
    // and no entries are read.
    if (!ok) return true;
    const comAchievementMgr manager = system.AchievementMgr();
    (void)mEntries.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        HStr id;
        vyn::TDateTime when;
        float progress = 0.0f;
        bool completed = false, hidden = false;
        LoadProgress(list.ArrayVal(i), &id, &when, &progress, &completed, &hidden);
        comAchievementProgress entry(dtl::NewRefCounted<CAchievementProgress>());
        CAchievementProgress* object = entry.Get();
        // Running out of memory ends the loop but not the call: the entries taken so far stay and
        // the result is still true.
        if (!object) break;
        // Must come before the assignments below, because it resets those same fields.
        object->Init();
        // The answer carries only an id; the manager turns it into the achievement handle.
        object->mAchievement = manager.GetAchievement(id);
        object->mProgress = progress;
        object->mHidden = hidden;
        object->mCompleted = completed;
        object->mLastReportedDate = when;
        if (!mEntries.push_back(entry)) break;
    }
    return true;
}

} // namespace qor::com

namespace qor {

comAchievementProgress comAchievementProgressList::GetAchievementProgress(int i) const
{
    // An unbound list or an index outside the entries gives an unbound progress. With 3 entries, 0
    // to 2 are valid, while -1 and 3 are not.
    if (!mList || i < 0 || static_cast<unsigned>(i) >= mList->mEntries.size()) return comAchievementProgress();
    return mList->mEntries[static_cast<unsigned>(i)];
}

} // namespace qor
