#pragma once
// The executors of the own back end's system: connect (makes the client
// connection and waits for it), disconnect (tells the services and drops the
// connection), login (has the session log in) and send-to (forwards a
// request to the service that owns it and hands its answer back).
//
// Error codes: "CANT_CONNECT_COMM" (no address or port, or no connection
// could be made), "COMM_CONNECTION_ERROR" (the connection ended while
// connecting), "INVALID_PROCESS" (no session, no receiver, or the inner
// request could not be made), and the cancel reason.

#include "com/query/QueryExec.h"
#include "vyn/net/connection/vynNetConnection.h"

class CCommunityService;

namespace qor::com {

class CSystem_wyndell;

// The system, for the connect, disconnect and login executors.
class CQueryExecContext_System_Wyndell : public IQueryExecContext {
public:
    ~CQueryExecContext_System_Wyndell() override;
    CSystem_wyndell* mSystem = nullptr; // not owned
};

// The system and the service that receives forwarded requests. Built on
// the system's context, so that every executor reads its system the same way.
class CQueryExecContext_SystemSendTo_Wyndell : public CQueryExecContext_System_Wyndell {
public:
    ~CQueryExecContext_SystemSendTo_Wyndell() override;
    CCommunityService* mReceiver = nullptr; // not owned
};

// What the four share: the finished flag, the state and the ways to finish.
class CQueryExec_SystemBase : public IQueryExec {
public:
    bool IsFinished() const override { return mFinished; }
    void Clear()
    {
        mFinished = false;
        mState = 0;
    }
    void SetResultOkAndFinish();
    void SetResultErrorAndFinish(const HStr& code, const HStr& text);
    int State() const { return mState; }

protected:
    // Ends, clears, starts the base; ends again when that fails.
    bool InitBase(const IQueryExecContext* context);
    CSystem_wyndell* System() const;

    bool mFinished = false;
    int mState = 0;
};

class CQueryExec_SystemConnect_wyndell : public CQueryExec_SystemBase {
public:
    ~CQueryExec_SystemConnect_wyndell() override;
    bool Init(const IQueryExecContext* context) { return InitBase(context); }
    // When initialised: takes its observer off the connection.
    void End() override;
    void Update() override;
    // Drops the connection being made and finishes with the cancel error.
    void Cancel(const HStr& reason) override;
    void ConnectionResultDelegate(vynNetConnection& connection, vynNetConnection& peer,
                                  vynNetConnection::EResult result);

private:
    vynNetConnection mWatched; // the connection this executor observes
};

class CQueryExec_SystemDisconnect_wyndell : public CQueryExec_SystemBase {
public:
    ~CQueryExec_SystemDisconnect_wyndell() override;
    bool Init(const IQueryExecContext* context) { return InitBase(context); }
    void End() override { IQueryExec::End(); }
    void Update() override;
    void Cancel(const HStr& reason) override;
};

// Login and send-to: an inner request on the session or the service whose
// answer becomes this request's.
class CQueryExec_SystemForward : public CQueryExec_SystemBase {
public:
    ~CQueryExec_SystemForward() override;
    bool Init(const IQueryExecContext* context);
    void End() override;
    // Cancels the inner request when there is one (its cancel error comes
    // back as its answer); otherwise finishes with the cancel error.
    void Cancel(const HStr& reason) override;
    // The inner request's completion: its answer moves to this request
    // (the inner one is left without it; its service has read it first).
    void QueryResults(const comQuery& query);
    const comQuery& Inner() const { return mInner; }

protected:
    // After the inner request was asked for: waits for it, or finishes with
    // "INVALID_PROCESS" when there is none.
    void Started();

    comQuery mInner;
};

class CQueryExec_SystemLogin_wyndell : public CQueryExec_SystemForward {
public:
    void Update() override;
};

class CQueryExec_SystemSendTo_wyndell : public CQueryExec_SystemForward {
public:
    void Update() override;
};

} // namespace qor::com
