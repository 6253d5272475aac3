// The achievement executor of the game-service system and its platform-side
// object (com/gcenter/CAchievement_GCenter.h).
#include <ctime>

#include "com/ComParams.h"
#include "com/gcenter/CAchievement_GCenter.h"
#include "com/gcenter/CUser_GCenter.h"
#include "com/gcenter/sqlite/GameSvc.h"
#include "res/CResLock.h"

namespace qor::com {

namespace {
using gcsvc::CGameSvc;
using gcsvc::TSvcError;
} // namespace

// Runs three achievement requests: the list of achievements, the player's progress and the report
// of new progress. Update picks the branch by query type, opens the result arrays and asks the
// platform-side manager, which calls CGameSvc and hands the answers back through the executor's
// callbacks. Those fill mResult through mRoot, mDescriptions and mProgress, and the Finish methods
// store it. The executor may be gone when a service answer arrives, so the service callbacks read
// mQueryExec again and drop the answer if it is null.
void Achievement_GameCenterManager::reportAchievementIdentifier(const std::string& id, float percent)
{
    if (!mQueryExec) return;
    dtl::CRefPtr<Achievement_GameCenterManager> self(this);
    CGameSvc::Shared().ReportProgress(id, static_cast<double>(percent), static_cast<std::int64_t>(std::time(nullptr)),
                                      [self](TSvcError error) {
                                          CQueryExec_Achievement_GCenter* exec = self->mQueryExec;
                                          if (!exec) return;
                                          if (error.IsError())
                                              exec->CallBackReportAchievementProgress_Error();
                                          else
                                              exec->CallBackReportAchievementProgress_Ok();
                                      });
}

void Achievement_GameCenterManager::loadMyAchievements()
{
    if (!mQueryExec) return;
    // The captured reference keeps this manager alive while the service holds the callback, even
    // if the executor has dropped it in the meantime.
    dtl::CRefPtr<Achievement_GameCenterManager> self(this);
    CGameSvc::Shared().LoadProgress([self](TSvcError error, std::vector<gcsvc::TProgress> list) {
        CQueryExec_Achievement_GCenter* exec = self->mQueryExec;
        if (!exec) return;
        if (error.IsError()) return exec->CallBackRequestAchievementProgress_Error();
        // Completion is derived from the percentage: 99.5 is passed on as not completed, 100 as
        // completed. An empty list skips the loop and gives just the Ok.
        for (const gcsvc::TProgress& p : list)
            exec->CallBackRequestAchievementProgress_New(HStr(p.mId.c_str()), static_cast<float>(p.mPercent), p.mHidden,
                                                         p.mPercent >= 100.0, Convert_NSDate_To_TDateTime(p.mDate));
        exec->CallBackRequestAchievementProgress_Ok();
    });
}

// Resets the list and the image index, so that a repeated request starts at the first achievement
// again, then fetches the list and leaves the images and the final answer to LoadImage.
void Achievement_GameCenterManager::loadAchievements()
{
    if (!mQueryExec) return;
    mAchievementArray.clear();
    mHaveArray = false;
    mIndiceImage = 0;
    mQueryExec->CallBackAchievementImages(comImage(Convert_UIImage_CComImage(nullptr)),
                                          comImage(Convert_UIImage_CComImage(nullptr)));
    dtl::CRefPtr<Achievement_GameCenterManager> self(this);
    CGameSvc::Shared().LoadAchievements([self](TSvcError error, std::vector<gcsvc::TAchievement> list) {
        CQueryExec_Achievement_GCenter* exec = self->mQueryExec;
        if (!exec) return;
        if (error.IsError()) return exec->CallBackRequestAchivements_Error();
        self->mAchievementArray = std::move(list);
        // Must be set before LoadImage, which returns without any answer while this is false.
        self->mHaveArray = true;
        self->LoadImage();
    });
}

// Handles one achievement per call: asks for the image at mIndiceImage, reports that achievement
// with it, steps the index and calls itself again. With two achievements it loads 0 and 1, then
// finds 2 >= 2 and sends the Ok; an empty list gets there on the first call, as 0 >= 0.
void Achievement_GameCenterManager::LoadImage()
{
    if (!mQueryExec || !mHaveArray) return;
    if (mIndiceImage >= static_cast<int>(mAchievementArray.size())) return mQueryExec->CallBackRequestAchivements_Ok();
    const std::string id = mAchievementArray[static_cast<std::size_t>(mIndiceImage)].mId;
    dtl::CRefPtr<Achievement_GameCenterManager> self(this);
    CGameSvc::Shared().LoadImage(id, mIndiceImage, [self](TSvcError error, std::vector<std::uint8_t> bytes) {
        CQueryExec_Achievement_GCenter* exec = self->mQueryExec;
        if (!exec) return;
        // One image that fails ends the whole request with an error; the achievements after it are
        // not asked for.
        if (error.IsError()) return exec->CallBackRequestAchivements_Error();
        const gcsvc::TAchievement& a = self->mAchievementArray[static_cast<std::size_t>(self->mIndiceImage)];
        exec->CallBackAddAchievement(HStr(a.mId.c_str()), HStr(a.mTitle.c_str()), HStr(a.mAchievedText.c_str()),
                                     HStr(a.mUnachievedText.c_str()), a.mPoints, a.mHidden,
                                     comImage(Convert_UIImage_CComImage(&bytes)));
        // Stepped only after the entry has been reported, since the lookup above uses the same
        // index.
        ++self->mIndiceImage;
        self->LoadImage();
    });
}

CQueryExec_Achievement_GCenter::~CQueryExec_Achievement_GCenter() { CQueryExec_Achievement_GCenter::End(); }

void CQueryExec_Achievement_GCenter::End()
{
    if (!mInit) return;
    // The manager goes first, while the references its callbacks write through are still in place.
    DropManager();
    mDescriptions = res::EditResRef();
    mProgress = res::EditResRef();
    mRoot = res::EditResRef();
    IQueryExec::End();
}

void CQueryExec_Achievement_GCenter::Update()
{
    // A request is started once: with mState at 1 further updates do nothing, and the answer comes
    // through the callbacks.
    if (mState != 0 || mFinished) return;
    const res::CResLock params(mQuery.Param());
    mRoot = mResult.GetRoot();
    const HStr type = mQuery.Type();
    if (type == HStr("RequestAchievements")) {
        // Made before anything can fail, because FinishDescriptions passes this array on whether
        // ok is true or false.
        mDescriptions = mResult.Create(res::eArray);
        // Set before the manager is asked, so an answer given during that call finds the request
        // already marked as started.
        mState = 1;
        if (!MakeManager()) return CallBackRequestAchivements_Error();
        mManager->loadAchievements();
    } else if (type == HStr("RequestAchievementProgress")) {
        mProgress = mResult.Create(res::eArray);
        mState = 1;
        if (!MakeManager()) return CallBackRequestAchievementProgress_Error();
        mManager->loadMyAchievements();
    } else if (type == HStr("ReportAchivementProgress")) {
        HStr ignored;
        HStr id;
        float progress = 0.0f;
        LoadReportAchivementProgressParams(params, &ignored, &id, &progress);
        mState = 1;
        if (!MakeManager()) return CallBackReportAchievementProgress_Error();
        mManager->reportAchievementIdentifier(id.c_str(), progress);
    }
}

// The image argument is not used: the resource gets the fixed text IMAGE in its place.
void CQueryExec_Achievement_GCenter::CallBackAddAchievement(const HStr& id, const HStr& title, HStr achievedDesc,
                                                            HStr unachievedDesc, int maxPoints, bool hidden, comImage)
{
    CreateAchievementRes(&mRoot, &mDescriptions, id, title, HStr("IMAGE"), achievedDesc, unachievedDesc, maxPoints,
                         hidden);
}

void CQueryExec_Achievement_GCenter::CallBackRequestAchievementProgress_New(const HStr& id, float percent, bool hidden,
                                                                            bool completed, vyn::TDateTime date)
{
    CreateProgressRes(&mRoot, &mProgress, id, percent, date, completed, hidden);
}

// Entries added before a failure stay in mDescriptions, so an answer with ok false can still be
// built with part of the list.
void CQueryExec_Achievement_GCenter::FinishDescriptions(bool ok)
{
    CreateRequestAchievementsResponse(&mRoot, ok, mDescriptions);
    StoreAndFinish(mResult);
}

void CQueryExec_Achievement_GCenter::FinishProgress(bool ok)
{
    CreateRequestProgressResponse(&mRoot, ok, mProgress);
    StoreAndFinish(mResult);
}

void CQueryExec_Achievement_GCenter::FinishReport(bool ok)
{
    CreateReportAchievementProgressResponse(&mRoot, ok);
    StoreAndFinish(mResult);
}

} // namespace qor::com
