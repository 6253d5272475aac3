#pragma once
// The own back end's achievement manager: "RequestAchievements" (every
// description, from the server), "RequestAchievementProgress" (the local
// player's progress, read by the caller) and "ReportAchivementProgress",
// carried by the message "MsgQueryAchievement". Every achievement it makes
// shows a 1 by 1 placeholder image whose bytes are "RGBA".

#include "com/IAchievementMgr.h"
#include "com/wyndell/CQueryExec_wyndell.h"

namespace qor::com {

class CSystem_wyndell;

class CAchievementMgr_wyndell : public IAchievementMgr, public CCommunityService {
public:
    enum EKind : int { eRequestAchievements = 0, eRequestAchievementProgress = 1, eReportAchivementProgress = 2 };

    ~CAchievementMgr_wyndell() override;
    bool Init(CSystem_wyndell* system);
    // Drops the request in flight, leaves the system and ends the base; the
    // list stays until destruction.
    void End() override;

    dtl::vector<comAchievement>& GetAchievements() override { return mAchievements; }
    comAchievement GetAchievement(const HStr& id) override;
    comImage GetIncompleteImage() override { return mIncompleteImage; }
    comImage GetPlaceholderCompletedImage() override { return mCompletedImage; }
    void CallBackAchievementImages(const comImage& incomplete, const comImage& completed)
    {
        mIncompleteImage = incomplete;
        mCompletedImage = completed;
    }
    // A new 1 by 1 image of the bytes "RGBA"; unbound without memory.
    static comImage NewComImage();

    // Starts one of the three requests; a missing player or an unknown
    // achievement fails with a generic error passing through the slot.
    comQuery CreateQuery(const HStr& type, const res::CRes* params,
                         const IQueryExec::TResultDelegate& callback) override;
    // Registers "MsgQueryAchievement" on the system's connection.
    void NotifySystemIsConnected() override;
    void NotifySystemIsDisconnected() override { mContext.Disconnect(); }
    bool IsBusy() const override { return mRequests.IsBusy(); }

    void QueryResults(const comQuery& query);
    const CQueryExecContext_wyndell& Context() const { return mContext; }
    comQueryMgr& Manager() { return mRequests.Manager(); }

private:
    CServiceRequests mRequests;
    CQueryExecContext_wyndell mContext;
    CSystem_wyndell* mSystem = nullptr; // not owned
    dtl::vector<comAchievement> mAchievements;
    comImage mIncompleteImage;
    comImage mCompletedImage;
};

} // namespace qor::com
