// The executors of the own back end's system
// (com/wyndell/CQueryExec_System_wyndell.h).
#include "com/wyndell/CQueryExec_System_wyndell.h"

#include "com/wyndell/CSession_wyndell.h"
#include "com/wyndell/CSystem_wyndell.h"

namespace qor::com {

namespace {

// Made when used: a static name would outlive the string manager, which
// ends with each application (a process may run several).
HStr CantConnect() { return HStr("CANT_CONNECT_COMM"); }
HStr ConnectionError() { return HStr("COMM_CONNECTION_ERROR"); }
HStr InvalidProcess() { return HStr("INVALID_PROCESS"); }

} // namespace

CQueryExecContext_System_Wyndell::~CQueryExecContext_System_Wyndell() = default;
CQueryExecContext_SystemSendTo_Wyndell::~CQueryExecContext_SystemSendTo_Wyndell() = default;

// ---------------------------------------------------------------- shared

bool CQueryExec_SystemBase::InitBase(const IQueryExecContext* context)
{
    // End comes before Clear because it needs the old state to undo what is still registered;
    // Clear then resets the fields for the next use.
    End();
    Clear();
    if (IQueryExec::Init(context)) return true;
    End();
    return false;
}

// The cast is unchecked, so an executor that calls this must be registered with a
// CQueryExecContext_System_Wyndell. Callers have to handle null, which comes back without a
// context or when the context has no system.
CSystem_wyndell* CQueryExec_SystemBase::System() const
{
    return mContext ? static_cast<const CQueryExecContext_System_Wyndell*>(mContext)->mSystem : nullptr;
}

// Only stores the answer and marks the request finished. The callback is not called from here;
// handing on is left to the query manager.
void CQueryExec_SystemBase::SetResultOkAndFinish()
{
    SetGenericResultOk();
    mFinished = true;
}

void CQueryExec_SystemBase::SetResultErrorAndFinish(const HStr& code, const HStr& text)
{
    SetGenericResultError(code, text);
    mFinished = true;
}

// ---------------------------------------------------------------- connect

CQueryExec_SystemConnect_wyndell::~CQueryExec_SystemConnect_wyndell() { End(); }

// The delegate carries a plain pointer to this executor, so it has to come off the connection
// before the executor goes. The connection itself is not closed on purpose here: the system holds
// its own handle to it.
void CQueryExec_SystemConnect_wyndell::End()
{
    if (!mInit) return;
    if (mWatched.IsOk())
        mWatched.RemoveResultDelegate(
            vynNetConnection::TResultDelegate(this, &CQueryExec_SystemConnect_wyndell::ConnectionResultDelegate));
    mWatched = vynNetConnection();
    IQueryExec::End();
}

// State 0 starts the attempt and state 1 waits for it. The result normally arrives through
// ConnectionResultDelegate; later passes only check that the system still has a connection.
void CQueryExec_SystemConnect_wyndell::Update()
{
    if (mFinished || mState != 0) {
        // Waiting: a connection dropped by someone else ends the wait.
        CSystem_wyndell* system = System();
        if (!mFinished && (!system || !system->Connection().IsOk())) SetResultErrorAndFinish(CantConnect(), HStr());
        return;
    }
    CSystem_wyndell* system = System();
    if (!system) {
        SetResultErrorAndFinish(CantConnect(), HStr());
        return;
    }
    // A port of -1 counts as not configured, and so does an empty address; either one ends the
    // request before a connection is made.
    if (system->ServerIp().IsEmpty() || system->ServerPort() == -1) {
        SetResultErrorAndFinish(CantConnect(),
                                CreateStrId("No puedeo concetarme a la comunidad porque el ServerIp o el Port no estan "
                                            "configurados Server(%s) Port(%d)",
                                            system->ServerIp().c_str(), system->ServerPort()));
        return;
    }
    // A reference, not a copy: the new connection is written straight into the system's own
    // handle.
    vynNetConnection& connection = system->Connection();
    // A connection made before is replaced: the system stops watching it.
    if (connection.IsOk())
        connection.RemoveResultDelegate(
            vynNetConnection::TResultDelegate(system, &CSystem_wyndell::ConnectionResultDelegate));
    (void)vynNetConnection_CreateLocalTalker(&connection, system->ServerIp().c_str(),
                                             static_cast<std::uint16_t>(system->ServerPort()),
                                             vynNetConnection::TResultDelegate());
    if (connection.IsOk()) {
        // A second handle to the same connection. Cancel, End and the failure path use it to take
        // the delegate off even if the system's handle has been replaced meanwhile.
        mWatched = connection;
        connection.AddResultDelegate(
            vynNetConnection::TResultDelegate(this, &CQueryExec_SystemConnect_wyndell::ConnectionResultDelegate));
    }
    // Set even if no connection came out of the call above. The next Update then finds the
    // system's handle unbound and answers CANT_CONNECT_COMM.
    mState = 1;
}

void CQueryExec_SystemConnect_wyndell::ConnectionResultDelegate(vynNetConnection& connection, vynNetConnection&,
                                                                vynNetConnection::EResult result)
{
    // A connection that ends right after it was established reaches this
    // observer too: the caller already has its answer, which stays.
    if (mFinished) return;
    CSystem_wyndell* system = System();
    if (!system) return;
    switch (result) {
    case vynNetConnection::Connected: {
        // The services bind their message contexts here, before the request is answered, so a
        // caller that sends something from its callback finds them connected.
        for (unsigned i = 0; i < system->Services().size(); ++i) system->Services()[i]->NotifySystemIsConnected();
        // The system starts to watch only now. A failure while connecting is therefore reported by
        // this request alone, and a later loss reaches the system.
        if (connection.IsOk())
            connection.AddResultDelegate(
                vynNetConnection::TResultDelegate(system, &CSystem_wyndell::ConnectionResultDelegate));
        SetResultOkAndFinish();
        break;
    }
    case vynNetConnection::Disconnected:
    case vynNetConnection::ConnectionError:
    case vynNetConnection::CantConnect:
    case vynNetConnection::VersionError: {
        // Tells a broken connection from one that never came up: Disconnected gives
        // COMM_CONNECTION_ERROR, while VersionError gives CANT_CONNECT_COMM.
        const bool ended = result == vynNetConnection::Disconnected || result == vynNetConnection::ConnectionError;
        const vynNetConnection keep(connection); // the system's handle may be the last one
        if (mWatched.IsOk())
            mWatched.RemoveResultDelegate(
                vynNetConnection::TResultDelegate(this, &CQueryExec_SystemConnect_wyndell::ConnectionResultDelegate));
        mWatched = vynNetConnection();
        // Emptied before the answer is set, so the system does not keep a dead connection. The
        // reference passed in may be this very handle, which is why the copy above is needed.
        system->Connection() = vynNetConnection();
        SetResultErrorAndFinish(ended ? ConnectionError() : CantConnect(), HStr());
        break;
    }
    default: break;
    }
}

// Gives up the attempt and its connection. The delegate is removed first, so that dropping the
// connection cannot report a result back into a request being canceled.
void CQueryExec_SystemConnect_wyndell::Cancel(const HStr& reason)
{
    if (mFinished) return;
    CSystem_wyndell* system = System();
    if (system) {
        if (mWatched.IsOk())
            mWatched.RemoveResultDelegate(
                vynNetConnection::TResultDelegate(this, &CQueryExec_SystemConnect_wyndell::ConnectionResultDelegate));
        mWatched = vynNetConnection();
        system->Connection() = vynNetConnection();
    }
    SetCanceledResult(reason);
    mFinished = true;
}

// ---------------------------------------------------------------- disconnect

CQueryExec_SystemDisconnect_wyndell::~CQueryExec_SystemDisconnect_wyndell() { End(); }

// Done in a single pass. The services are told while the connection still exists, and the system's
// delegate is removed before the handle is dropped, so a wanted disconnect is not reported to the
// system as a loss. Without a system there is nothing to undo and the request still succeeds.
void CQueryExec_SystemDisconnect_wyndell::Update()
{
    if (mFinished) return;
    CSystem_wyndell* system = System();
    if (system) {
        for (unsigned i = 0; i < system->Services().size(); ++i) system->Services()[i]->NotifySystemIsDisconnected();
        vynNetConnection& connection = system->Connection();
        if (connection.IsOk())
            connection.RemoveResultDelegate(
                vynNetConnection::TResultDelegate(system, &CSystem_wyndell::ConnectionResultDelegate));
        connection = vynNetConnection();
    }
    SetResultOkAndFinish();
}

// Only has an effect before Update has run; the connection is then left as it is.
void CQueryExec_SystemDisconnect_wyndell::Cancel(const HStr& reason)
{
    if (mFinished) return;
    SetCanceledResult(reason);
    mFinished = true;
}

// ---------------------------------------------------------------- login and send-to

CQueryExec_SystemForward::~CQueryExec_SystemForward() { End(); }

bool CQueryExec_SystemForward::Init(const IQueryExecContext* context)
{
    // Ended here as well because End returns early when the executor is not initialised.
    mInner.End();
    return InitBase(context);
}

void CQueryExec_SystemForward::End()
{
    if (!mInit) return;
    mInner.End();
    IQueryExec::End();
}

// Called by the derived Update right after it has set mInner. State 1 opens QueryResults for the
// answer; a service that gave no query ends the request with INVALID_PROCESS.
void CQueryExec_SystemForward::Started()
{
    if (mInner.IsOk()) {
        mState = 1;
        return;
    }
    SetResultErrorAndFinish(InvalidProcess(),
                            CreateStrId("ComSession no puedo crear una query del tipo %s", mQuery.Type().c_str()));
}

void CQueryExec_SystemForward::QueryResults(const comQuery& query)
{
    // Only the answer of the request now being forwarded counts; one that comes before Started,
    // after the end or from another query is ignored.
    if (mState != 1 || mFinished || !(query == mInner) || !mQuery.IsOk()) return;
    // The service calls this last, once it has read the answer itself: the
    // answer moves on to the system's request instead of being copied.
    mQuery.Get()->SetResult(query.Get()->TakeResult());
    // Set before HandOn, so a Cancel made from the caller's callback finds the request finished
    // and changes nothing.
    mFinished = true;
    HandOn();
}

// Once forwarded, the cancel goes to the service's request and this one stays open until that
// request's result comes back through QueryResults. Before that it is canceled on the spot.
void CQueryExec_SystemForward::Cancel(const HStr& reason)
{
    if (mFinished) return;
    if (mInner.IsOk()) {
        mInner.Cancel(reason);
        return;
    }
    SetCanceledResult(reason);
    mFinished = true;
}

void CQueryExec_SystemLogin_wyndell::Update()
{
    if (mFinished || mState != 0) return;
    CSystem_wyndell* system = System();
    if (!system || !system->IsInitialised() || !system->SessionImpl()) {
        SetResultErrorAndFinish(InvalidProcess(), HStr("ComSesion is NULL"));
        return;
    }
    // Type and parameters pass through unchanged, so the session itself decides what the request
    // means and checks its parameters.
    mInner = system->SessionImpl()->CreateQuery(mQuery.Type(), mQuery.Param(),
                                                TResultDelegate(this, &CQueryExec_SystemForward::QueryResults));
    Started();
}

void CQueryExec_SystemSendTo_wyndell::Update()
{
    if (mFinished || mState != 0) return;
    // This executor needs the send-to context, which names the receiving service; the cast does
    // not check that it was registered with it.
    const auto* context = static_cast<const CQueryExecContext_SystemSendTo_Wyndell*>(mContext);
    CCommunityService* receiver = context ? context->mReceiver : nullptr;
    if (!receiver) {
        SetResultErrorAndFinish(InvalidProcess(),
                                HStr("CQueryExec_SystemSendTo_wyndell tiene que crear una query pero e\xf1 receptor "
                                     "es null"));
        return;
    }
    mInner = receiver->CreateQuery(mQuery.Type(), mQuery.Param(),
                                   TResultDelegate(this, &CQueryExec_SystemForward::QueryResults));
    Started();
    // The service's request leaves now rather than in its manager's next
    // pass; an answer it has at once finishes this one, which its own
    // manager then hands on.
    if (!mFinished) mInner.StartNow();
}

} // namespace qor::com
