#pragma once
// The all-communities process: the executor behind every community-module
// request. Step by step, each step a request of its own on the community's
// system, it brings the community into the state the request needs (made,
// connected, logged in, configuration and achievements read once, offline
// reports resent) and then sends the request itself. A failure is recorded
// in the result; a report type the creator may keep goes to the offline
// store, and a failed read the creator may cache is answered from the
// cache when it holds an earlier answer.
//
// Results are generic responses: "Response", "MsgError" (an answer's own
// code wins over the process's), "MsgDeveloperError" (the texts of the
// steps joined with "."). The whole process is limited to kTimeLimitMs on
// the engine's clock, checked by the process itself on every update, so the
// limit holds whatever the shared time-out slots are doing; a cancelled
// step that never answers is given up at that limit too.
//
// Main thread only; run by the community module's query manager.
#include <cstdint>

#include "com/query/QueryExec.h"
#include "gut/social/CCommunityModule.h"
#include "vyn/time/TDateTime.h"

namespace qor::com {

class CQueryExec_CallAllCommunities : public IQueryExec {
public:
    static constexpr std::int32_t kTimeLimitMs = 30000;
    // Steps taken in one update at most: every community's steps before it
    // waits, with room to spare.
    static constexpr int kStepsPerUpdate = 64;

    // The steps; the numbers are those of the process's developer texts.
    enum EState : std::int32_t {
        eStart = 0,
        eNextCommunity = 1,
        eCreate = 2,
        eConnect = 3,
        eWaitConnect = 4,
        eConnected = 5,
        eLogin = 6,
        eWaitLogin = 7,
        eConfig = 8,
        eWaitConfig = 9,
        eAchievements = 10,
        eWaitAchievements = 11,
        eReportOffLine = 12,
        eWaitReportOffLine = 13,
        eRequest = 14,
        eWaitRequest = 15,
        eOffLineFallBack = 16,
    };

    CQueryExec_CallAllCommunities() = default;
    ~CQueryExec_CallAllCommunities() override;

    // Starts at step 0 with the context's community index and starts the
    // clock of the time limit. The context must be the module's.
    bool Init(const IQueryExecContext* context);
    // Forgets the step request in flight (its answer reaches nobody).
    void End() override;
    // Takes the steps that need no answer one after the other, up to the
    // next one that waits (or the end), so that a request leaves in the
    // frame it was made and an answer is handled in the frame it arrived.
    void Update() override;
    bool IsFinished() const override { return mFinished; }
    // Nothing when already cancelled or finished. With a step in flight the
    // step is cancelled and its answer awaited (until the time limit);
    // otherwise the current community fails with the reason at once.
    void Cancel(const HStr& reason) override;

    // The delegate of every step request: handled only when it is the step
    // in flight and the process waits for it. The steps that follow the
    // answer are taken at once, as Update takes them, up to the next one
    // that waits (or the end).
    void QueryResults_System(const comQuery& query);

    EState GetState() const { return mState; }
    int GetIndex() const { return mIndex; }
    bool IsCanceled() const { return mCanceled; }
    // The result so far; a finished process has handed it to its request.
    const res::CUnmanagedRes& GetResult() const { return mResult; }

private:
    gut::CCommunityModule* Module() const;
    const CQueryExecContext_CommunityModule* ModuleContext() const;
    // The current community; null when none is chosen or it left the list.
    gut::CCommunityModule::TCommunity* Community() const;
    // The current community's system is unbound or not connected.
    bool Down() const;
    void FailDown();
    // Joins the developer texts of mResult and `res`, keeps `res` as the
    // result, and a copy as the last error when it reports failure.
    void UpdateResult(const res::CRes& res);
    // The same for an answer nothing else reads: taken when it goes in
    // unchanged, instead of copied.
    void UpdateResult(res::CUnmanagedRes&& res);
    void UpdateResultFrom(const res::CRes& res, res::CUnmanagedRes* owned);
    // The format with the community type in its place.
    HStr Filled(const char* format) const;
    HStr CanceledText() const;
    // Fails the current community with a generic error of the code and text.
    void Fail(const HStr& code, const HStr& text);
    // The same from a failed answer: its own code wins, the text is joined
    // to its own developer text (an empty text adds nothing).
    void FailWithAnswer(const res::CRes* answer, const HStr& code, const HStr& text);
    void InternalFail();
    void Finish();
    void StartStep(const HStr& type, const res::CRes* params, EState waitState, const char* unboundText);
    // Asks the step request's manager to send it now (see comQuery::StartNow).
    void StartTmpQueryNow();
    void DropStep();
    HStr CommunityType() const;
    // One step of the process; pastLimit: the process has run for its time
    // limit or longer.
    void Step(bool pastLimit);
    // Update's steps, one after the other up to the next one that waits.
    void Steps();

    EState mState = eStart;
    bool mFinished = false;
    comQuery mTmpQuery;
    int mIndex = -1;
    int mStartIndex = -1;
    res::CUnmanagedRes mResult;
    res::CUnmanagedRes mLastErrorResult;
    vyn::TDateTime mCacheDate = vyn::TDateTime::MIN_DATE;
    std::int32_t mStartMs = 0;
    bool mCanceled = false;
    HStr mCancelReason;
    // The update in which the cancel happened has passed: the step's
    // manager has had a pass to deliver the cancel answer.
    bool mCancelSeen = false;
    bool mInUpdate = false; // in Update's steps, which take whatever an answer inside them leaves
};

} // namespace qor::com
