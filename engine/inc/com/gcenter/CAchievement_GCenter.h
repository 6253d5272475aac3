#pragma once
// Achievements of the platform game-service system: the manager serves
// "RequestAchievements" (the descriptions, each with its picture loaded one
// after the other, kept as the manager's list), "RequestAchievementProgress"
// and "ReportAchivementProgress" (per cent, 0 to 100, passed on unchanged)
// one at a time; the executor and its platform-side object ask the service.
// A report for an achievement the service does not describe answers
// "Response" 0.

#include <string>
#include <vector>

#include "com/IAchievementMgr.h"
#include "com/gcenter/CUniqueProcess.h"
#include "com/gcenter/TPlatformExec_GCenter.h"
#include "com/gcenter/sqlite/GameSvcStore.h"
#include "res/EditRes.h"
#include "vyn/time/CQueueManager.h"

namespace qor::com {

class CSystem_GCenter;
class CAchievementMgr_GCenter;
class CQueryExec_Achievement_GCenter;

// The platform-side object of one achievement request.
class Achievement_GameCenterManager : public dtl::CRefCount {
public:
    void Link(CQueryExec_Achievement_GCenter* exec) { mQueryExec = exec; }
    void UnLink() { mQueryExec = nullptr; }
    void reportAchievementIdentifier(const std::string& id, float percent);
    void loadMyAchievements();
    void loadAchievements();
    // The picture of the description at mIndiceImage; Ok after the last.
    void LoadImage();

    CQueryExec_Achievement_GCenter* mQueryExec = nullptr; // no reference
    int mIndiceImage = 0;
    std::vector<gcsvc::TAchievement> mAchievementArray;
    bool mHaveArray = false;
};

struct CQueryExecContext_Achievement_GCenter : IQueryExecContext {
    CAchievementMgr_GCenter* mAchievementMgr = nullptr;
};

class CQueryExec_Achievement_GCenter
    : public TPlatformExec_GCenter<CQueryExec_Achievement_GCenter, Achievement_GameCenterManager> {
public:
    ~CQueryExec_Achievement_GCenter() override;
    void End() override;
    void Update() override;

    // The entry's image name is always "IMAGE"; the image is not used.
    void CallBackAddAchievement(const HStr& id, const HStr& title, HStr achievedDesc, HStr unachievedDesc,
                                int maxPoints, bool hidden, comImage image);
    void CallBackAchievementImages(comImage, comImage) {}
    void CallBackRequestAchievementProgress_New(const HStr& id, float percent, bool hidden, bool completed,
                                                vyn::TDateTime date);
    void CallBackRequestAchivements_Ok() { FinishDescriptions(true); }
    void CallBackRequestAchivements_Error() { FinishDescriptions(false); }
    void CallBackRequestAchievementProgress_Ok() { FinishProgress(true); }
    void CallBackRequestAchievementProgress_Error() { FinishProgress(false); }
    void CallBackReportAchievementProgress_Ok() { FinishReport(true); }
    void CallBackReportAchievementProgress_Error() { FinishReport(false); }

private:
    void FinishDescriptions(bool ok);
    void FinishProgress(bool ok);
    void FinishReport(bool ok);

    res::EditResRef mDescriptions;
    res::EditResRef mProgress;
    res::EditRes mResult;
    res::EditResRef mRoot;
};

class CAchievementMgr_GCenter : public IAchievementMgr, public CCommunityService {
public:
    using HStr = com::HStr;
    enum eProcess : int {
        eProcess_None = -1,
        eProcess_RequestAchievements = 0,
        eProcess_RequestAchievementProgress = 1,
        eProcess_ReportAchivementProgress = 2
    };

    ~CAchievementMgr_GCenter() override;
    bool Init(CSystem_GCenter* system);
    void End() override;
    dtl::vector<comAchievement>& GetAchievements() override { return mAchievements; }
    // The first held description of that id, or an unbound handle.
    comAchievement GetAchievement(const HStr& id) override;
    comImage GetIncompleteImage() override { return mIncompleteImage; }
    comImage GetPlaceholderCompletedImage() override { return mPlaceholderCompletedImage; }
    bool IsBusy() const override { return mProcess.IsBusy(); }
    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const IQueryExec::TResultDelegate& onResult) override;
    void NotifySystemIsConnected() override {}
    void NotifySystemIsDisconnected() override {}

    void QueryResults(const comQuery& query);
    void CallBackAchievementImages(comImage incomplete, comImage completed);
    void CallBackAddAchievement(const HStr& id, const HStr& title, HStr achievedDesc, HStr unachievedDesc,
                                int maxPoints, bool hidden, comImage image);
    // A new 1 by 1 "RGBA" image; the name is not used.
    comImage NewComImage(const HStr& name);
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&) { return vynTask::eRunning; }
    IQueryExec* CreateQueryExec_Achievement_GCenter(IQueryExecContext* context);

private:
    HStr MyPlayerId() const;
    comQuery Take(int process, const HStr& type, const res::CRes* params, const IQueryExec::TResultDelegate& onResult);
    comQuery TakeWithError(int process, const HStr& type, const res::CRes* params, const HStr& text,
                           const IQueryExec::TResultDelegate& onResult);

    comQueryMgr mQueryMgr;
    CQueryExecContext_Achievement_GCenter mContext;
    CSystem_GCenter* mSystem = nullptr;
    CUniqueProcess mProcess;
    dtl::vector<comAchievement> mAchievements;
    comImage mIncompleteImage;
    comImage mPlaceholderCompletedImage;
    vynTaskQueue mQueue;
    vynTask mTask;
};

} // namespace qor::com
