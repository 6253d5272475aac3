// The own back end's achievement manager (com/wyndell/CAchievementMgr_wyndell.h).
#include "com/wyndell/CAchievementMgr_wyndell.h"

#include <utility>

#include "com/ComParams.h"
#include "com/wyndell/CSystem_wyndell.h"
#include "com/wyndell/wyndellGID.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

namespace qor::com {

// Keeps the list of achievements and sends the requests to read them, to read the player's
// progress and to report progress. CreateQuery checks a request, rebuilds its parameters and
// starts it through mRequests, and QueryResults receives the answer before the request is
// completed. The achievements must have been read before progress can be reported, because a
// report is checked against the local list. The shared context is linked to the system's
// connection only when NotifySystemIsConnected is called.
CAchievementMgr_wyndell::~CAchievementMgr_wyndell() { End(); }

bool CAchievementMgr_wyndell::Init(CSystem_wyndell* system)
{
    End();
    const bool base = IAchievementMgr::Init();
    mSystem = system;
    if (!mRequests.Init("CAchievementMgr_wyndell")) {
        End();
        return false;
    }
    // All three types share one factory and one context, so connecting or disconnecting mContext
    // affects each of them.
    const CQueryMgr::TFactory factory = CQueryExec_wyndell::Factory();
    (void)mRequests.Manager().RegistryExec(factory, wyn::gid_RequestAchievements, &mContext);
    (void)mRequests.Manager().RegistryExec(factory, wyn::gid_RequestAchievementProgress, &mContext);
    (void)mRequests.Manager().RegistryExec(factory, gid_ReportAchivementProgress, &mContext);
    if (!base) End();
    return true;
}

// Also runs at the start of Init and when Init fails half way, so the base class is ended only if
// it had been started.
void CAchievementMgr_wyndell::End()
{
    // Ended with its system (or before a new start): the request in flight
    // and its caller, who may be gone, are dropped, and no request runs.
    mRequests.End();
    mContext.Disconnect();
    mSystem = nullptr;
    if (mInit) IAchievementMgr::End();
}

// Gives an empty handle for an unknown id, and for every id while the list has not been read.
comAchievement CAchievementMgr_wyndell::GetAchievement(const HStr& id)
{
    for (unsigned i = 0; i < mAchievements.size(); ++i)
        if (mAchievements[i].Id() == id) return mAchievements[i];
    return comAchievement();
}

comImage CAchievementMgr_wyndell::NewComImage()
{
    CComImage* image = dtl::NewRefCounted<CComImage>();
    if (!image) return comImage();
    // The handle takes hold of the image before it is filled, so the image has an owner on each
    // path from here on.
    const comImage handle(image);
    image->Init();
    // One pixel of four bytes matches the length passed to SetRaw; size and length have to change
    // together.
    image->mWidth = 1;
    image->mHeight = 1;
    static const signed char kPixels[4] = {'R', 'G', 'B', 'A'};
    (void)image->SetRaw(kPixels, 4);
    return handle;
}

void CAchievementMgr_wyndell::NotifySystemIsConnected()
{
    if (mSystem) mContext.Connect(mSystem->Connection(), gid_MsgQueryAchievement);
}

// Problems found locally go through mRequests.Fail with the caller's callback, so they are
// reported as a failed request and not as a bare return value.
comQuery CAchievementMgr_wyndell::CreateQuery(const HStr& type, const res::CRes* params,
                                              const IQueryExec::TResultDelegate& callback)
{
    // Comes before anything else, so a request made while another is running alters neither the
    // list nor the slot.
    if (mRequests.IsBusy()) return mRequests.Busy(type, params, callback);
    const IQueryExec::TResultDelegate done(this, &CAchievementMgr_wyndell::QueryResults);
    const HStr playerId = mSystem ? mSystem->MyPlayerId() : HStr();

    if (type == gid_ReportAchivementProgress) {
        if (playerId.IsEmpty())
            return mRequests.Fail(
                eReportAchivementProgress, type, params,
                HStr("CAchievementMgr_wyndell: No puedo grabar ReportAchivementProgress porque no tengo PlayerId"),
                callback, done);
        HStr id;
        float progress = 0.0f;
        // The player id in the caller's parameters is not read; the report is sent for the
        // system's own player.
        LoadReportAchivementProgressParams(res::CResLock(params), nullptr, &id, &progress);
        // The list is the only record of valid ids, so a report made before the achievements were
        // read fails here.
        if (!GetAchievement(id).IsOk())
            return mRequests.Fail(
                eReportAchivementProgress, type, params,
                CreateStrId("CAchievementMgr_wyndell: No puedo grabar ReportAchivementProgress %s, no existe",
                            id.c_str()),
                callback, done);
        res::CUnmanagedRes sent;
        CreateReportAchivementProgressParams(&sent, playerId, id, progress);
        return mRequests.Start(eReportAchivementProgress, type, std::move(sent), callback, done);
    }

    if (type == wyn::gid_RequestAchievements) {
        res::CUnmanagedRes sent;
        CreateRequestAchivementsParams(&sent);
        const comQuery query = mRequests.Start(eRequestAchievements, type, std::move(sent), callback, done);
        // Cleared only if this request really took the slot, so a refused one leaves the old list
        // usable. Without the clearing, the answer would append every achievement a second time.
        // If the answer reports an error, the list stays empty until a later request succeeds.
        if (query.IsOk() && mRequests.Slot().mQuery == query) mAchievements.clear();
        return query;
    }

    if (type == wyn::gid_RequestAchievementProgress) {
        if (playerId.IsEmpty())
            return mRequests.Fail(
                eRequestAchievementProgress, type, params,
                HStr("CAchievementMgr_wyndell: No puedo leer RequestAchievementProgress porque no tengo PlayerId"),
                callback, done);
        res::CUnmanagedRes sent;
        CreateRequestProgressParams(&sent, playerId);
        return mRequests.Start(eRequestAchievementProgress, type, std::move(sent), callback, done);
    }

    return mRequests.NotRegistered(type, params, callback);
}

// Fills the list before Complete is called, so code run from there already finds the new
// achievements. The two progress requests need no work here and are just completed.
void CAchievementMgr_wyndell::QueryResults(const comQuery& query)
{
    const int kind =
        CServiceRequests::KindOf(query.Type(), {&wyn::gid_RequestAchievements, &wyn::gid_RequestAchievementProgress,
                                                &gid_ReportAchivementProgress});
    // An answer to a request that is no longer held must not add to the list.
    if (!mRequests.Holds(kind, query)) return;
    if (kind == eRequestAchievements) {
        const res::CResLock result(query.Result());
        bool ok = false;
        unsigned count = 0;
        res::CResLock list;
        LoadRequestAchievementsResponse(result, &ok, &count, &list);
        // The test of ok is part of the loop condition, so a failed answer adds nothing whatever
        // its count says.
        for (unsigned i = 0; ok && i < count; ++i) {
            HStr id, title, achieved, unachieved;
            int maxPoints = 0;
            bool hidden = false;
            LoadAchievement(list.ArrayVal(i), &id, &title, nullptr, &achieved, &unachieved, &maxPoints, &hidden);
            CAchievement* achievement = dtl::NewRefCounted<CAchievement>();
            if (!achievement) break;
            const comAchievement handle(achievement);
            (void)achievement->Init(id, title);
            achievement->mAchievedDesc = achieved;
            achievement->mUnachievedDesc = unachieved;
            achievement->mMaxPoints = maxPoints;
            achievement->mHidden = hidden;
            achievement->mImage = NewComImage();
            (void)mAchievements.push_back(handle);
        }
    }
    (void)mRequests.Complete(kind, query);
}

} // namespace qor::com
