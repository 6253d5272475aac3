#pragma once
// The executors of the game-service system's own requests: "connect" and
// "Disconnect" succeed at once; "login" is forwarded to the session and
// every other registered type to the manager its context names, and the
// manager's answer is copied unchanged into the system's request.

#include "com/ComSession.h"
#include "com/query/QueryExec.h"

namespace qor::com {

// Connect and disconnect: the generic success on the first update.
class CQueryExec_SystemConnect_GCenter : public IQueryExec {
public:
    ~CQueryExec_SystemConnect_GCenter() override;
    bool Init(const IQueryExecContext* context);
    void Update() override;
    bool IsFinished() const override { return mFinished; }
    void Cancel(const HStr&) override {}
    void Clear();
    void SetResultOkAndFinish();
    void SetResultErrorAndFinish(const HStr& code, const HStr& text);

protected:
    bool mFinished = false;
    int mState = 0;
};

class CQueryExec_SystemDisconnect_GCenter : public CQueryExec_SystemConnect_GCenter {
public:
    ~CQueryExec_SystemDisconnect_GCenter() override;
};

// Forwards its request's type to the target of its context ("login", to
// the system's session, for the login executor); "INVALID_PROCESS" when
// there is no target or it creates nothing.
class CQueryExec_SystemSendTo_GCenter : public CQueryExec_SystemConnect_GCenter {
public:
    ~CQueryExec_SystemSendTo_GCenter() override;
    void Update() override;
    // Before forwarding: the cancel convention at once; after: the cancel
    // goes to the forwarded request, whose answer arrives as any other.
    void Cancel(const HStr& reason) override;
    // Takes only the forwarded request's answer.
    void QueryResults(const comQuery& query);
    const comQuery& Forwarded() const { return mForwarded; }

protected:
    void Forward(CCommunityService* target, const HStr& type);

    comQuery mForwarded;
};

class CQueryExec_SystemLogin_GCenter : public CQueryExec_SystemSendTo_GCenter {
public:
    ~CQueryExec_SystemLogin_GCenter() override;
    void Update() override;
};

} // namespace qor::com
