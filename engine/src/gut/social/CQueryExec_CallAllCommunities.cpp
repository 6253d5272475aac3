// The all-communities process (gut/social/CQueryExec_CallAllCommunities.h).
#include "gut/social/CQueryExec_CallAllCommunities.h"

#include <cstdio>
#include <utility>

#include "com/CQueryOffLine.h"
#include "com/CReportOffLine.h"
#include "com/ComParams.h"
#include "com/IAchievementMgr.h"
#include "com/ILeaderboardMgr.h"
#include "res/EditRes.h"
#include "vyn/net/msg/vynNetTimeOut.h"

namespace qor::com {

namespace {

using res::CResLock;

// Names every step compares with or asks for.
vyn::StaticHashString<vyn::CHStrMgrNS> sProcessLogin("Login");
vyn::StaticHashString<vyn::CHStrMgrNS> sProcessCreateAccount("CreateAccount");
vyn::StaticHashString<vyn::CHStrMgrNS> sProcessReportOffLine("ReportOffLine");

// Developer texts are joined and formatted into buffers of this size.
constexpr unsigned kTextBytes = 4096;

const char* const kTextDown = "ComSystem del tipo %s se ha caido";
const char* const kTextNotOk = "ComSystem del tipo %s no IsOk esto no deberia pasar";
const char* const kTextCanceled = "Process canceled %s";

// `format` may hold one %s, which takes `text`; a format with none, such as "El login dio error",
// comes out unchanged. Anything past 4095 bytes is cut off, as snprintf keeps the last byte for
// the terminator.
HStr Format(const char* format, const char* text)
{
    char buffer[kTextBytes];
    (void)std::snprintf(buffer, sizeof(buffer), format, text);
    return HStr(buffer);
}

// `doc` with its "MsgDeveloperError" set to `text` (and "MsgError" to
// `code` when `code` is given), every other pair kept.
res::CUnmanagedRes WithTexts(const res::CRes& doc, const HStr* code, const char* text)
{
    res::CUnmanagedRes out;
    // Only a dictionary can have pairs edited. Anything else is replaced by a fresh failure
    // response carrying the code and text, so the old content is lost here.
    if (CResLock(&doc).GetType() != res::eDict) {
        CreateGenericResponse(&out, false, code ? *code : HStr(), HStr(text ? text : ""));
        return out;
    }
    res::EditRes edit(doc);
    res::EditResRef root = edit.GetRoot();
    // Erased before it is added, so the key ends with the new value alone whether or not the
    // document had one. A null `code` or `text` leaves its pair untouched.
    if (code) {
        (void)root.ErasePair(HStr("MsgError"));
        (void)root.AddPair(HStr("MsgError"), res::StrData(code->c_str(), code->GetLength()));
    }
    if (text) {
        (void)root.ErasePair(HStr("MsgDeveloperError"));
        (void)root.AddPair(HStr("MsgDeveloperError"), res::StrData(text));
    }
    // When the edited document can't be written out, the caller still gets a failure response with
    // the same code and text instead of an empty document.
    if (!edit.Binarize(out)) CreateGenericResponse(&out, false, code ? *code : HStr(), HStr(text ? text : ""));
    return out;
}

// Callers pass null for the parts they don't want.
void ReadGeneric(const res::CRes& doc, bool* ok, HStr* code, HStr* text)
{
    LoadGenericResponse(CResLock(&doc), ok, code, text);
}

} // namespace

CQueryExec_CallAllCommunities::~CQueryExec_CallAllCommunities() { End(); }

// Starts with End, so an object that has already run can be initialised again without its old step
// calling into the new run. On false the object has been ended again.
bool CQueryExec_CallAllCommunities::Init(const IQueryExecContext* context)
{
    End();
    mState = eStart;
    mFinished = false;
    // One before the first community: eNextCommunity increments before it looks, so an
    // all-communities run begins at 0. A run for one community gets its index in eStart instead.
    mIndex = -1;
    mCanceled = false;
    mCancelSeen = false;
    mCancelReason = HStr();
    mResult = res::CUnmanagedRes();
    mLastErrorResult = res::CUnmanagedRes();
    mCacheDate = vyn::TDateTime::MIN_DATE;
    // ModuleContext goes through mContext, which is the base class's business, so the start index
    // is read only after this call has succeeded.
    if (!IQueryExec::Init(context)) {
        End();
        return false;
    }
    const CQueryExecContext_CommunityModule* moduleContext = ModuleContext();
    mStartIndex = moduleContext ? moduleContext->mCommunityIndex : -1;
    // The time limit counts from here and covers the whole process, not each step or each
    // community.
    mStartMs = vynNetClockMili();
    return true;
}

void CQueryExec_CallAllCommunities::End()
{
    DropStep();
    IQueryExec::End();
}

const CQueryExecContext_CommunityModule* CQueryExec_CallAllCommunities::ModuleContext() const
{
    // An unchecked downcast: Init must be given a CQueryExecContext_CommunityModule, or null,
    // which the callers test for.
    return static_cast<const CQueryExecContext_CommunityModule*>(mContext);
}

gut::CCommunityModule* CQueryExec_CallAllCommunities::Module() const
{
    const CQueryExecContext_CommunityModule* context = ModuleContext();
    return context ? context->mModule : nullptr;
}

// The community at mIndex, looked up again on every call rather than kept, so each step and answer
// works on the current entry. Callers must expect null, for example while no module is set.
gut::CCommunityModule::TCommunity* CQueryExec_CallAllCommunities::Community() const
{
    gut::CCommunityModule* module = Module();
    return module ? module->GetCommunity(mIndex) : nullptr;
}

HStr CQueryExec_CallAllCommunities::CommunityType() const
{
    const gut::CCommunityModule::TCommunity* community = Community();
    return community ? community->mType : HStr();
}

// A false result also proves that Community() is not null. Several steps rely on that and use
// their community pointer in the following branches without testing it.
bool CQueryExec_CallAllCommunities::Down() const
{
    const gut::CCommunityModule::TCommunity* community = Community();
    return !community || !community->mSystem.IsOk() || !community->mSystem.IsConnected();
}

void CQueryExec_CallAllCommunities::FailDown() { Fail(HStr("CANT_NOT_CONNECT_COMM"), Filled(kTextDown)); }

HStr CQueryExec_CallAllCommunities::Filled(const char* format) const { return Format(format, CommunityType().c_str()); }

HStr CQueryExec_CallAllCommunities::CanceledText() const { return Format(kTextCanceled, mCancelReason.c_str()); }

// Lets go of the current step without handling its answer. It does nothing harmful when no step is
// held, so End and InternalFail can call it at any point.
void CQueryExec_CallAllCommunities::DropStep()
{
    // The step's manager would otherwise call this process after it is gone.
    if (mTmpQuery.IsOk() && !mTmpQuery.IsFinished()) mTmpQuery.ForgetDelegate();
    mTmpQuery.End();
}

void CQueryExec_CallAllCommunities::UpdateResult(const res::CRes& res) { UpdateResultFrom(res, nullptr); }

// The same object goes in twice: once to be read, once as the source that may be moved from when
// no text has to be joined.
void CQueryExec_CallAllCommunities::UpdateResult(res::CUnmanagedRes&& res) { UpdateResultFrom(res, &res); }

// The newest response replaces mResult, but the developer texts pile up across steps. With "A"
// stored and "B" arriving the text becomes "A.B"; with nothing stored it becomes ".B", and a later
// "C" makes it ".B.C". The untouched copy or move is taken only when both texts are empty.
void CQueryExec_CallAllCommunities::UpdateResultFrom(const res::CRes& res, res::CUnmanagedRes* owned)
{
    HStr previous;
    if (mResult.GetRoot() != nullptr) ReadGeneric(mResult, nullptr, nullptr, &previous);
    bool ok = false;
    HStr text;
    ReadGeneric(res, &ok, nullptr, &text);
    if (!previous.IsEmpty() || !text.IsEmpty()) {
        char joined[kTextBytes];
        (void)std::snprintf(joined, sizeof(joined), "%s.%s", previous.c_str(), text.c_str());
        mResult = WithTexts(res, nullptr, joined);
    } else if (owned) {
        // `ok` and the text were read above, because `res` is the same object and must not be read
        // after this move.
        mResult = std::move(*owned);
    } else {
        mResult = res::CUnmanagedRes(res);
    }
    // Kept apart from mResult so that a later community's success doesn't hide this failure:
    // Finish prefers it in an all-communities run.
    if (!ok) mLastErrorResult = mResult;
}

// Records a failure made up here, for cases where no step gave an answer, then lets InternalFail
// choose the next state. It changes mState, so a step calls it last.
void CQueryExec_CallAllCommunities::Fail(const HStr& code, const HStr& text)
{
    res::CUnmanagedRes error;
    CreateGenericResponse(&error, false, code, text);
    UpdateResult(std::move(error));
    InternalFail();
}

// Records a failure based on the step's answer. The answer's own code wins and `code` is used only
// when it has none, while `filled` is added to its text: own text "X" and filled "Y" give "X.Y".
// UpdateResult then puts the earlier steps' texts in front, as in "P.X.Y".
void CQueryExec_CallAllCommunities::FailWithAnswer(const res::CRes* answer, const HStr& code, const HStr& filled)
{
    res::CUnmanagedRes base;
    if (answer && answer->GetRoot() != nullptr)
        base = res::CUnmanagedRes(*answer);
    else
        CreateGenericResponse(&base, false, HStr(), HStr());
    HStr ownCode;
    HStr ownText;
    ReadGeneric(base, nullptr, &ownCode, &ownText);
    const bool addCode = ownCode.IsEmpty() && !code.IsEmpty();
    if (addCode || !filled.IsEmpty()) {
        // Written only when `filled` is not empty; the same test below passes null instead, so the
        // buffer isn't read unset.
        char joined[kTextBytes];
        if (!filled.IsEmpty()) (void)std::snprintf(joined, sizeof(joined), "%s.%s", ownText.c_str(), filled.c_str());
        base = WithTexts(base, addCode ? &code : nullptr, filled.IsEmpty() ? nullptr : joined);
    }
    UpdateResult(std::move(base));
    InternalFail();
}

// Chooses where a failed community goes: to the off-line store if the request can be saved for
// later, otherwise on to eNextCommunity. It does not end the process itself; eNextCommunity
// decides that.
void CQueryExec_CallAllCommunities::InternalFail()
{
    const gut::CCommunityModule::TCommunity* community = Community();
    if (!community || !community->mSystem.IsOk()) {
        mState = eNextCommunity;
        return;
    }
    DropStep();
    // The fallback state ends in Fail on each of its paths, even after saving. Without this test
    // it would be chosen again and the same report saved over and over.
    if (mState == eOffLineFallBack) {
        mState = eNextCommunity;
        return;
    }
    // Asked for the module's request, not for the step that failed. A report whose connect or
    // login step fails can therefore still be stored.
    const bool canReport = comSystem::GetAtribute(community->mType, comSystem::eCanReportOffLine, mQuery.Type());
    mState = canReport ? eOffLineFallBack : eNextCommunity;
}

// The first reason wins; later calls, and calls after the end, are ignored. With a step in flight
// the cancel is passed to it and the process waits for its answer or the time limit; otherwise the
// failure is recorded at once.
void CQueryExec_CallAllCommunities::Cancel(const HStr& reason)
{
    if (mCanceled || mFinished) return;
    // Stays set until the next Init, so in an all-communities run eNextCommunity starts none of
    // the remaining communities. It is set before the step is cancelled, so an answer given inside
    // that call would already see it.
    mCanceled = true;
    mCancelReason = reason;
    if (mTmpQuery.IsOk() && !mTmpQuery.IsFinished()) {
        mTmpQuery.Cancel(reason);
        return;
    }
    Fail(reason, CanceledText());
}

// Builds the final result and hands it to the request. Marked finished first, so an answer or
// cancel arriving from here on is ignored.
void CQueryExec_CallAllCommunities::Finish()
{
    mFinished = true;
    const CQueryExecContext_CommunityModule* context = ModuleContext();
    bool cached = false;
    if (context && context->mAllCommunities) {
        // One failure decides the whole run: if the first community fails and the next two
        // succeed, the first one's error is still the result. With several failures the last one
        // is used.
        if (mLastErrorResult.GetRoot() != nullptr) {
            mResult = mLastErrorResult;
        } else {
            res::CUnmanagedRes ok;
            CreateGenericResponse(&ok, true, HStr(), HStr());
            UpdateResult(std::move(ok));
        }
    } else if (gut::CCommunityModule::TCommunity* community = Community()) {
        bool ok = false;
        ReadGeneric(mResult, &ok, nullptr, nullptr);
        // For a single community, a failed request that may be read off line falls back on the
        // answer saved by an earlier success in eWaitRequest.
        if (!ok && community->mQueryOffLine &&
            comSystem::GetAtribute(community->mType, comSystem::eCanQueryOffLine, mQuery.Type())) {
            // Looked up under the module's own request, as it was saved.
            if (const res::CRes* answer =
                    community->mQueryOffLine->GetResultOffLine(mQuery.Type(), mQuery.Param(), &mCacheDate)) {
                // Goes through UpdateResult, so the developer texts of the failed live attempt
                // stay in front of the stored answer's own text.
                UpdateResult(res::CUnmanagedRes(*answer));
                cached = true;
                mState = eNextCommunity;
            }
        }
    }
    // Covers a run that stored nothing, so the request is not left without a response to read.
    if (mResult.GetRoot() == nullptr) CreateGenericResponse(&mResult, false, HStr("INVALID_PROCESS"), HStr());
    if (!mQuery.IsOk()) return;
    // The request takes the result: the process is done with it.
    mQuery.Get()->SetResult(std::move(mResult));
    if (cached) {
        // Marks the answer as stored and gives it the date that came with it, so it can be told
        // from a live one.
        mQuery.Get()->SetDateTime(mCacheDate);
        mQuery.Get()->SetOffLine(true);
    }
}

void CQueryExec_CallAllCommunities::StartStep(const HStr& type, const res::CRes* params, EState waitState,
                                              const char* unboundText)
{
    gut::CCommunityModule::TCommunity* community = Community();
    const TResultDelegate onResult = dtl::bind_method<&CQueryExec_CallAllCommunities::QueryResults_System>(this);
    mTmpQuery = community ? community->mSystem.CreateQuery(type, params, onResult) : comQuery();
    if (mTmpQuery.IsOk()) {
        // Set before the step starts. Its answer may come back inside StartTmpQueryNow, and
        // QueryResults_System drops answers that arrive outside a waiting state.
        mState = waitState;
        StartTmpQueryNow();
        return;
    }
    // Reached when the system gives no query or there is no community. A connect step reports a
    // connection failure, the other steps an invalid process.
    Fail(HStr(waitState == eWaitConnect ? "CANT_NOT_CONNECT_COMM" : "INVALID_PROCESS"), HStr(unboundText));
}

void CQueryExec_CallAllCommunities::StartTmpQueryNow()
{
    // The step's request goes out in this frame; an answer it has at once
    // comes back through QueryResults_System inside this call, and the
    // steps loop takes the state it leaves.
    const comQuery step = mTmpQuery;
    // Called on a copy of the handle, because an immediate answer makes QueryResults_System end
    // mTmpQuery while this call is still running.
    step.StartNow();
}

void CQueryExec_CallAllCommunities::Update()
{
    // An answer handled inside a step (a step's manager that answers at
    // once) leaves the rest of the steps to this loop.
    if (mInUpdate) return;
    mInUpdate = true;
    Steps();
    mInUpdate = false;
}

void CQueryExec_CallAllCommunities::Steps()
{
    // One reading of the clock serves the steps of one update: they follow
    // each other without waiting, well inside a millisecond.
    const bool pastLimit = vynNetElapsedMili(mStartMs) >= kTimeLimitMs;
    // The bound keeps one update finite when many states follow each other without waiting, as in
    // a long list of communities. Whatever is left continues in the next update from mState.
    for (int step = 0; step < kStepsPerUpdate && !mFinished; ++step) {
        const EState before = mState;
        const bool canceled = mCanceled;
        Step(pastLimit);
        // A step that stayed where it was waits for an answer, the clock or
        // the cancel's pass; a step in flight waits for its answer.
        if (mState == before || canceled != mCanceled || (mTmpQuery.IsOk() && !mTmpQuery.IsFinished())) return;
    }
}

// Makes at most one move of the state machine. The time limit and a pending cancel are looked at
// before the switch, so the states themselves need not test for them.
void CQueryExec_CallAllCommunities::Step(bool pastLimit)
{
    if (mFinished) return;
    const bool waiting =
        mTmpQuery.IsOk() && (mState == eWaitConnect || mState == eWaitLogin || mState == eWaitConfig ||
                             mState == eWaitAchievements || mState == eWaitReportOffLine || mState == eWaitRequest);
    // Runs once, since Cancel sets mCanceled. For a step that never answers, the first update past
    // the limit cancels it, the second sets mCancelSeen, and the third drops it and fails with
    // TIME_OUT.
    if (!mCanceled && pastLimit) {
        Cancel(HStr("TIME_OUT"));
        return;
    }
    if (mCanceled && waiting) {
        // A cancelled step gets one pass of its manager to answer; one that
        // never answers is given up at the limit.
        if (!mCancelSeen) {
            mCancelSeen = true;
            return;
        }
        if (pastLimit) {
            // Dropped before Fail, so a late answer from the abandoned step no longer reaches this
            // process.
            DropStep();
            Fail(mCancelReason, CanceledText());
        }
        return;
    }

    gut::CCommunityModule* module = Module();
    const CQueryExecContext_CommunityModule* context = ModuleContext();
    // The module's own request, not the step in flight; attributes and stored answers are looked
    // up under this type.
    const HStr type = mQuery.Type();
    const res::CRes* params = mQuery.Param();
    const bool isLogin = type == sProcessLogin;
    switch (mState) {
    case eStart:
        if (context && context->mAllCommunities) {
            mState = eNextCommunity;
        } else if (!module || !module->IndexCommunityIsValid(mStartIndex)) {
            char text[kTextBytes];
            (void)std::snprintf(text, sizeof(text),
                                "el parametro Community_CurrentCommunity no esta bien inicializado vale %d",
                                mStartIndex);
            Fail(HStr("INVALID_PROCESS"), HStr(text));
        } else {
            mIndex = mStartIndex;
            mState = eCreate;
        }
        break;
    // Also the way out for a single community: whether it succeeded or failed, reaching this state
    // without mAllCommunities ends the process.
    case eNextCommunity:
        if (!context || !context->mAllCommunities) {
            Finish();
            break;
        }
        ++mIndex;
        if (!module || !module->IndexCommunityIsValid(mIndex)) {
            Finish();
        } else if (!mCanceled) {
            mState = eCreate;
        } else {
            // A cancelled run still visits each remaining community without starting it. The
            // cancel is recorded for it and, where its system exists and the type allows it,
            // InternalFail sends the request to the off-line store.
            Fail(mCancelReason, CanceledText());
        }
        break;
    case eCreate: {
        gut::CCommunityModule::TCommunity* community = Community();
        if (!community) {
            FailDown();
            break;
        }
        // The name and password are kept in the community, where eLogin reads them. A later
        // request that needs a login can then log in without asking for them again.
        if (isLogin) LoadLoginParams(res::CResLock(params), &community->mLoginName, &community->mPassword);
        // A system left by an earlier request is reused. `module` needs no test here, as a
        // community can't be found without one.
        if (community->mSystem.IsOk() ||
            module->CreateCommunity(mIndex, community->mServerIp, static_cast<std::uint32_t>(community->mServerPort)))
            mState = eConnect;
        else
            Fail(HStr("CANT_CREATE_COMM"), Filled("No puedo crear la comunidad del tipo %s "));
        break;
    }
    case eConnect: {
        const gut::CCommunityModule::TCommunity* community = Community();
        if (!community || !community->mSystem.IsOk())
            Fail(HStr("CANT_NOT_CONNECT_COMM"), Filled(kTextNotOk));
        else if (community->mSystem.IsConnected())
            mState = eConnected;
        else
            StartStep(HStr("connect"), nullptr, eWaitConnect, "ComSystem no pudo crear una query del tipo connect");
        break;
    }
    // Checks IsOk alone rather than Down(), because not being connected yet is the normal
    // condition while this step runs.
    case eWaitConnect: {
        const gut::CCommunityModule::TCommunity* community = Community();
        if (!community || !community->mSystem.IsOk()) Fail(HStr("CANT_NOT_CONNECT_COMM"), Filled(kTextNotOk));
        break;
    }
    // Chooses the path after connecting. A login request logs in even if a session is already
    // open; other requests log in only when needed. A request that needs no login while logged out
    // skips the configuration and achievements and goes straight to the stored reports.
    case eConnected: {
        const gut::CCommunityModule::TCommunity* community = Community();
        if (Down())
            FailDown();
        else if (!community->mSystem.Session().IsOk())
            Fail(HStr("INVALID_PROCESS"), Filled("El ComSession de %s is null"));
        else if (isLogin)
            mState = eLogin;
        else if (community->mSystem.IsLogged())
            mState = eConfig;
        else if (comSystem::GetAtribute(community->mType, comSystem::eNeedLogin, type))
            mState = eLogin;
        else
            mState = eReportOffLine;
        break;
    }
    case eLogin: {
        const gut::CCommunityModule::TCommunity* community = Community();
        if (Down()) {
            FailDown();
        } else if (comSystem::GetAtribute(community->mType, comSystem::eNeedLoginName, type) &&
                   community->mLoginName.IsEmpty()) {
            Fail(HStr("NEED_LOGIN_NAME"), Filled("Quiero hacer login en la comunidad %s pero no tengo el loginname "));
        } else {
            // Built from the community's stored credentials, not from the request's parameters, so
            // a login request and a login made on behalf of another request take the same path.
            res::CUnmanagedRes login;
            CreateLoginParams(&login, community->mLoginName, community->mPassword);
            StartStep(HStr("login"), &login, eWaitLogin, "ComSystem no pudo crear una query del tipo login");
        }
        break;
    }
    case eConfig: {
        const gut::CCommunityModule::TCommunity* community = Community();
        // Asked for once per community: when the manager exists and the configuration was read by
        // an earlier request, the step is skipped.
        if (Down())
            FailDown();
        else if (community->mSystem.LeaderboardMgr().IsOk() && community->mConfigParamsRead)
            mState = eAchievements;
        else
            StartStep(HStr("RequestConfigParams"), params, eWaitConfig,
                      "ComSystem no pudo crear una query del tipo RequestConfigParams");
        break;
    }
    case eAchievements: {
        const gut::CCommunityModule::TCommunity* community = Community();
        // Tested before the connection, as nothing has to be sent when the achievements are
        // already read; eReportOffLine checks the connection itself.
        if (community && community->mSystem.AchievementMgr().IsOk() && community->mAchievementsRead)
            mState = eReportOffLine;
        else if (Down())
            FailDown();
        else
            StartStep(HStr("RequestAchievements"), params, eWaitAchievements,
                      "ComSystem no pudo crear una query del tipo RequestAchievements");
        break;
    }
    case eReportOffLine: {
        const gut::CCommunityModule::TCommunity* community = Community();
        if (Down()) {
            FailDown();
            break;
        }
        CReportOffLine* store = community->mSystem.GetReportOffLine();
        // The default when there is no usable store or it gives no query: stored reports are
        // optional and must not hold up the request. The state changes again only if a step really
        // starts.
        mState = eRequest;
        if (store && store->IsInitialised()) {
            // The step sends the stored reports, never this request's
            // parameters: nothing reads a copy of them there.
            mTmpQuery = store->CreateQuery(sProcessReportOffLine, nullptr,
                                           dtl::bind_method<&CQueryExec_CallAllCommunities::QueryResults_System>(this));
            if (mTmpQuery.IsOk()) {
                mState = eWaitReportOffLine;
                StartTmpQueryNow();
            }
        }
        break;
    }
    case eRequest: {
        gut::CCommunityModule::TCommunity* community = Community();
        if (Down()) {
            FailDown();
            break;
        }
        // As with a login, the new account's credentials are kept in the community for later
        // logins.
        if (type == sProcessCreateAccount)
            LoadAccountParams(res::CResLock(params), &community->mLoginName, nullptr, &community->mPassword);
        // The login step has already done this request's work and stored its answer, so sending it
        // again here would log in twice.
        if (isLogin) {
            mState = eNextCommunity;
            break;
        }
        const TResultDelegate onResult = dtl::bind_method<&CQueryExec_CallAllCommunities::QueryResults_System>(this);
        // Follows the same order as StartStep, state before start, but builds its error text,
        // which names the request type, only if the query can't be created.
        mTmpQuery = community->mSystem.CreateQuery(type, params, onResult);
        if (mTmpQuery.IsOk()) {
            mState = eWaitRequest;
            StartTmpQueryNow();
            break;
        }
        char text[kTextBytes];
        (void)std::snprintf(text, sizeof(text), "ComSystem no pudo crear una query del tipo %s", type.c_str());
        Fail(HStr("INVALID_PROCESS"), HStr(text));
        break;
    }
    case eWaitLogin:
    case eWaitConfig:
    case eWaitAchievements:
    case eWaitReportOffLine:
    case eWaitRequest:
        // A lost connection cancels the step instead of failing directly, so the step can still
        // answer. The normal cancel handling then ends it, at the latest when the time limit
        // passes.
        if (Down()) Cancel(HStr("CANT_NOT_CONNECT_COMM"));
        break;
    // Tries to save the request for a later login. Even a successful save ends in Fail with
    // REPORT_NEXT_TIME, so the caller learns that the report has not been sent yet. A store
    // without a user can't save, as the report would have no owner.
    case eOffLineFallBack: {
        gut::CCommunityModule::TCommunity* community = Community();
        CReportOffLine* store = community ? community->mReportOffLine : nullptr;
        if (!store || !store->GetUser().IsOk()) {
            Fail(HStr("NEED_BE_LOGGED_SOMETIME"),
                 HStr("Como nunca hiciste login no se a quien perteneces este report y "
                      "no pudeo grabarlo, este report se perdera"));
        } else if (store->Save(type, params)) {
            Fail(HStr("REPORT_NEXT_TIME"),
                 Filled("La proxima vez que hagas login la comunidad lo grabara automaticamente"));
        } else {
            char text[kTextBytes];
            (void)std::snprintf(text, sizeof(text), "No he podido grabar una query del tipo %s en el ReportOffLine",
                                type.c_str());
            Fail(HStr("REPORT_IMPOSIBLE_WRITE"), HStr(text));
        }
        break;
    }
    }
}

void CQueryExec_CallAllCommunities::QueryResults_System(const comQuery& query)
{
    // An answer from a step that was dropped or replaced no longer matches mTmpQuery and must not
    // move the state.
    if (!query.IsOk() || !(query == mTmpQuery) || mFinished) return;
    const EState state = mState;
    if (state != eWaitConnect && state != eWaitLogin && state != eWaitConfig && state != eWaitAchievements &&
        state != eWaitReportOffLine && state != eWaitRequest)
        return;
    // The answer is handled now; its request is no longer in flight.
    const comQuery answer = mTmpQuery;
    // Released before the switch, so the branches below find no step in flight and a new one can
    // take its place. `answer` keeps the request, and with it `result`, alive until the end of
    // this method.
    mTmpQuery.End();
    const res::CRes* result = answer.Result();
    bool ok = false;
    // A missing or empty result leaves `ok` false and is handled as a failure.
    if (result && result->GetRoot() != nullptr) ReadGeneric(*result, &ok, nullptr, nullptr);
    const bool isLogin = mQuery.Type() == sProcessLogin;
    gut::CCommunityModule::TCommunity* community = Community();

    switch (state) {
    case eWaitConnect:
        if (ok)
            mState = eConnected;
        else
            FailWithAnswer(result, HStr("CANT_NOT_CONNECT_COMM"),
                           Filled("No puedo conectar con la comunidad del tipo %s"));
        break;
    case eWaitLogin: {
        // For a login request this answer is the result the module gets. When the login was made
        // for another request, a successful answer is dropped and the later request supplies the
        // result.
        if (isLogin && result) UpdateResult(*result);
        if (!ok) {
            FailWithAnswer(result, HStr("WRONG_LOGIN_PSWD"), Filled("El login dio error"));
            break;
        }
        const comSession session = community ? community->mSystem.Session() : comSession();
        const comUser user = session.GetMyUser();
        // A login counts only if the session also knows its user; the off-line answers are then
        // tied to that user.
        if (session.IsOk() && user.IsOk()) {
            if (community->mQueryOffLine) (void)community->mQueryOffLine->SetMyUser(user);
            mState = eConfig;
        } else {
            FailWithAnswer(result, HStr("INVALID_PROCESS"),
                           Filled("Despues de hacer login correctamente no tengo Datos de mi usuario"));
        }
        break;
    }
    case eWaitConfig:
        if (!ok) {
            FailWithAnswer(result, HStr("CANT_READ_RANKING_CONFIG"),
                           Filled("Error al leer la configuracion de los leaderborad"));
            break;
        }
        if (community) {
            const comLeaderboardMgr manager = community->mSystem.LeaderboardMgr();
            if (manager.IsOk()) {
                (void)manager.GetCategories();
                (void)manager.GetRanges();
                (void)manager.GetTimeScopes();
                (void)manager.GetPlayerScopes();
                // Set only when there is a manager to read from; otherwise eConfig asks again at
                // the next request.
                community->mConfigParamsRead = true;
            }
        }
        mState = eAchievements;
        break;
    case eWaitAchievements:
        if (!ok) {
            FailWithAnswer(result, HStr("CANT_READ_ACHIEVEMENT_CONFIG"),
                           Filled("Error al leer la configuracion de los achievements"));
            break;
        }
        mState = eReportOffLine;
        if (community) {
            const comAchievementMgr manager = community->mSystem.AchievementMgr();
            if (manager.IsOk()) (void)manager.GetAchievements();
            // Set even without a manager, but eAchievements also tests for the manager, so the
            // flag alone doesn't skip the step.
            community->mAchievementsRead = true;
        }
        break;
    case eWaitReportOffLine:
        // Whether the stored reports went is the store's concern.
        if (mCanceled)
            FailWithAnswer(result, mCancelReason, CanceledText());
        else
            mState = eRequest;
        break;
    case eWaitRequest: {
        if (!ok) {
            char text[kTextBytes];
            (void)std::snprintf(text, sizeof(text), "La query del tipo %s devolvio error", answer.Type().c_str());
            // The empty code keeps the answer's own. If that is empty too it stays so, and
            // CCommunityModule::QueryResults puts in the default code of the request type.
            FailWithAnswer(result, HStr(), HStr(text));
            break;
        }
        // Must come before TakeResult below, which moves out the very result that is saved here.
        if (community && community->mQueryOffLine &&
            comSystem::GetAtribute(community->mType, comSystem::eCanQueryOffLine, mQuery.Type())) {
            // Kept under the module's own request, where Finish looks.
            (void)community->mQueryOffLine->Save(mQuery.Type(), mQuery.Param(), result, answer.DateTime());
        }
        // The step's request ends here, read by nothing after: its result
        // is taken rather than copied.
        if (result) UpdateResult(answer.Get()->TakeResult());
        mState = eNextCommunity;
        break;
    }
    default: break;
    }
    // The steps after an answer need none until the next request: taken
    // now, in the step manager's pass, the next request leaves and the
    // result is ready in this frame instead of the module's next pass.
    // Finished here, outside a pass of the module's manager, the result
    // goes on to the module now as well.
    const bool inUpdate = mInUpdate;
    Update();
    if (mFinished && !inUpdate) HandOn();
}

} // namespace qor::com
