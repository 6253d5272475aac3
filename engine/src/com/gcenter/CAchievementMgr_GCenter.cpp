// The achievement manager of the game-service system
// (com/gcenter/CAchievement_GCenter.h).
#include "com/ComParams.h"
#include "com/gcenter/CAchievement_GCenter.h"
#include "com/gcenter/CSystem_GCenter.h"
#include "com/gcenter/CUser_GCenter.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"

namespace qor::com {

// Runs the achievement queries of the game service one at a time and keeps the list of known
// achievements. CreateQuery checks a request, puts in the current player's id where one is needed
// and starts it through mProcess. QueryResults is called back with the answer, adds any
// achievements it brought and finishes the process. Init has to come first, as it registers the
// query types, and the achievements must have been requested before progress can be reported on
// one of them.
CAchievementMgr_GCenter::~CAchievementMgr_GCenter()
{
    CAchievementMgr_GCenter::End();
    // End leaves the achievements in place, so they are dropped here.
    mAchievements.clear();
}

bool CAchievementMgr_GCenter::Init(CSystem_GCenter* system)
{
    // Takes down an earlier start first, so that its task is not registered twice.
    End();
    // Sets mInit, without which End would return early and leave the task added below in its
    // queue.
    const bool ok = IAchievementMgr::Init();
    mSystem = system;
    AddManagerTask("CAchievementMgr_GCenter", dtl::bind_method<&CAchievementMgr_GCenter::UpdateTask>(this), &mQueue,
                   &mTask);
    // One context serves all three query types. It is registered by address, so it has to live as
    // long as the query manager uses it.
    mContext.mAchievementMgr = this;
    mQueryMgr = comQueryMgr(dtl::NewRefCounted<CQueryMgr>());
    if (mQueryMgr.Get()) (void)mQueryMgr.Get()->Init();
    const auto factory = dtl::bind_method<&CAchievementMgr_GCenter::CreateQueryExec_Achievement_GCenter>(this);
    // These names are compared letter for letter in CreateQuery and QueryResults, so their
    // spelling must stay the same in all three places.
    for (const char* type : {"RequestAchievements", "RequestAchievementProgress", "ReportAchivementProgress"})
        (void)mQueryMgr.RegistryExec(factory, HStr(type), &mContext);
    mProcess.mQueryMgr = mQueryMgr;
    if (!ok) End();
    return true;
}

void CAchievementMgr_GCenter::End()
{
    // A second call, or one before Init, has no task to remove.
    if (!mInit) return;
    RemoveManagerTask(&mQueue, &mTask);
    IAchievementMgr::End();
}

comAchievement CAchievementMgr_GCenter::GetAchievement(const HStr& id)
{
    // The first match wins. An unknown id gives an empty handle, which CreateQuery recognises with
    // IsOk.
    for (const comAchievement& a : mAchievements)
        if (a.Id() == id) return a;
    return comAchievement();
}

void CAchievementMgr_GCenter::CallBackAchievementImages(comImage incomplete, comImage completed)
{
    mIncompleteImage = incomplete;
    mPlaceholderCompletedImage = completed;
}

void CAchievementMgr_GCenter::CallBackAddAchievement(const HStr& id, const HStr& title, HStr achievedDesc,
                                                     HStr unachievedDesc, int maxPoints, bool hidden, comImage image)
{
    auto* a = dtl::NewRefCounted<CAchievement>();
    // Without memory this one achievement is left out and the rest of the answer is still handled.
    if (!a) return;
    (void)a->Init(id, title);
    // Filled in after Init, which clears these fields.
    a->mAchievedDesc = achievedDesc;
    a->mUnachievedDesc = unachievedDesc;
    a->mMaxPoints = maxPoints;
    a->mHidden = hidden;
    a->mImage = image;
    (void)mAchievements.push_back(comAchievement(a));
}

comImage CAchievementMgr_GCenter::NewComImage(const HStr&) { return comImage(Convert_UIImage_CComImage(nullptr)); }

IQueryExec* CAchievementMgr_GCenter::CreateQueryExec_Achievement_GCenter(IQueryExecContext* context)
{
    auto* exec = vyn::mem::New<CQueryExec_Achievement_GCenter>();
    // The exec is returned even if its Init fails; null means there was no memory for it.
    if (exec) (void)exec->Init(context);
    return exec;
}

// Without a system the id is empty, which CreateQuery treats as having no player.
HStr CAchievementMgr_GCenter::MyPlayerId() const { return mSystem ? mSystem->MyPlayerId() : HStr(); }

comQuery CAchievementMgr_GCenter::Take(int process, const HStr& type, const res::CRes* params,
                                       const IQueryExec::TResultDelegate& onResult)
{
    // Two callbacks go along: QueryResults for the manager's own bookkeeping and onResult for the
    // caller.
    return mProcess.Start(process, type, params, dtl::bind_method<&CAchievementMgr_GCenter::QueryResults>(this),
                          onResult);
}

comQuery CAchievementMgr_GCenter::TakeWithError(int process, const HStr& type, const res::CRes* params,
                                                const HStr& text, const IQueryExec::TResultDelegate& onResult)
{
    // The refusal takes the same path as a real query, so QueryResults is bound here too.
    return mProcess.StartError(process, type, params, text,
                               dtl::bind_method<&CAchievementMgr_GCenter::QueryResults>(this), onResult);
}

comQuery CAchievementMgr_GCenter::CreateQuery(const HStr& type, const res::CRes* params,
                                              const IQueryExec::TResultDelegate& onResult)
{
    comQuery result;
    // A busy manager answers through the query manager alone and leaves mProcess to the query it
    // is running.
    if (mProcess.IsBusy()) {
        result = mQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CAchievementMgr_GCenter: no puedo hacer %s porque esta ocupado haciendo otra cosa",
                        type.c_str()),
            onResult);
    } else if (type == HStr("ReportAchivementProgress")) {
        const HStr playerId = MyPlayerId();
        if (playerId.IsEmpty()) {
            result = TakeWithError(
                eProcess_ReportAchivementProgress, type, params,
                HStr("CAchievementMgr_GCenter: No puedo grabar ReportAchivementProgress porque no tengo PlayerId"),
                onResult);
        } else {
            // The player id sent by the caller is read but not used; the current player's id takes
            // its place below.
            HStr ignored;
            HStr id;
            float progress = 0.0f;
            LoadReportAchivementProgressParams(res::CResLock(params), &ignored, &id, &progress);
            // Looks in the list filled by RequestAchievements, so progress cannot be reported
            // until that query has brought the achievement in.
            if (!GetAchievement(id).IsOk()) {
                result = TakeWithError(
                    eProcess_ReportAchivementProgress, type, params,
                    CreateStrId("CAchievementMgr_GCenter: No puedo grabar ReportAchivementProgress %s, no existe",
                                id.c_str()),
                    onResult);
            } else {
                res::CUnmanagedRes rewritten;
                CreateReportAchivementProgressParams(&rewritten, playerId, id, progress);
                result = Take(eProcess_ReportAchivementProgress, type, &rewritten, onResult);
            }
        }
    } else if (type == HStr("RequestAchievements")) {
        // The caller's parameters are not sent; this query builds its own.
        res::CUnmanagedRes empty;
        CreateRequestAchivementsParams(&empty);
        result = Take(eProcess_RequestAchievements, type, &empty, onResult);
        // QueryResults appends, so a second request would otherwise list the achievements twice.
        // The list is cleared only after a successful start, so a request that could not start
        // keeps the old one.
        if (result.IsOk()) mAchievements.clear();
    } else if (type == HStr("RequestAchievementProgress")) {
        const HStr playerId = MyPlayerId();
        if (playerId.IsEmpty()) {
            result = TakeWithError(
                eProcess_RequestAchievementProgress, type, params,
                HStr("CAchievementMgr_GCenter: No puedo leer RequestAchievementProgress porque no tengo PlayerId"),
                onResult);
        } else {
            res::CUnmanagedRes rewritten;
            CreateRequestProgressParams(&rewritten, playerId);
            result = Take(eProcess_RequestAchievementProgress, type, &rewritten, onResult);
        }
    } else {
        result = mQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CAchievementMgr_GCenter: No tiene registrada una query del tipo %s", type.c_str()), onResult);
    }
    // Catches an empty handle from any branch above and tries once more to give the caller a query
    // that carries an error.
    if (!result.IsOk()) {
        result = mQueryMgr.CreateQueryGenericReturnError(
            type, params, HStr(),
            CreateStrId("CAchievementMgr_GCenter: Error desconocido no puedo crear la query del tipo %s", type.c_str()),
            onResult);
    }
    return result;
}

void CAchievementMgr_GCenter::QueryResults(const comQuery& query)
{
    const HStr type = query.Type();
    // Negative means that no process is current, so this test has to come before Current.
    if (mProcess.mActualProcess < 0) return;
    const int kind = mProcess.Current().mActualProcess;
    // Both the type and the running process must match, so an answer to another query does not
    // finish this one.
    if (type == HStr("RequestAchievements") && kind == eProcess_RequestAchievements) {
        bool ok = false;
        unsigned count = 0;
        res::CResLock list;
        LoadRequestAchievementsResponse(res::CResLock(query.Result()), &ok, &count, &list);
        // A failed answer adds nothing, but the process is finished all the same.
        if (ok) {
            // Both limits count: if the answer announces 5 entries and the list holds 3, 3 are
            // read.
            for (unsigned i = 0; i < count && i < list.GetCount(); ++i) {
                HStr id;
                HStr title;
                HStr image;
                HStr achieved;
                HStr unachieved;
                int points = 0;
                bool hidden = false;
                LoadAchievement(list.ArrayVal(i), &id, &title, &image, &achieved, &unachieved, &points, &hidden);
                CallBackAddAchievement(id, title, achieved, unachieved, points, hidden, NewComImage(image));
            }
        }
        (void)mProcess.Finish(eProcess_RequestAchievements);
    } else if (type == HStr("RequestAchievementProgress") && kind == eProcess_RequestAchievementProgress) {
        (void)mProcess.Finish(eProcess_RequestAchievementProgress);
    } else if (type == HStr("ReportAchivementProgress") && kind == eProcess_ReportAchivementProgress) {
        (void)mProcess.Finish(eProcess_ReportAchivementProgress);
    }
}

} // namespace qor::com
