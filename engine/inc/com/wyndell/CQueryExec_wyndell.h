#pragma once
// The own back end's request exchange and what its services share.
//
// Each service of the back end (session, leaderboards, achievements) owns one
// message name on the back end's connection and carries every request as one
// message of that name, whose payload is one binary resource:
//   request  {"Id": integer, "Type": id, "Params": copy of the parameters}
//            ("Params" left out when the request has none)
//   answer   {"Id": integer, "Result": the response dictionary}
// The answer comes back under the same name; every waiting executor of the
// service sees it and only the one whose request has that id takes it. There
// is no time-out here: a request whose answer never comes waits until it is
// cancelled.
//
// A service keeps one request of its own in flight (TRequestSlot); the others
// are refused at once with a generic error naming the service.
//
// Main thread only.

#include <initializer_list>

#include "com/query/QueryMgr.h"
#include "vyn/net/connection/vynNetConnection.h"

namespace qor {
struct vynNetResponseParams;
} // namespace qor

namespace qor::com {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// What a service hands its executors: the back end's connection and the
// descriptor of the service's message. Both unbound while the system is not
// connected; replaced on every new connection.
class CQueryExecContext_wyndell : public IQueryExecContext {
public:
    ~CQueryExecContext_wyndell() override;

    // Takes the connection (nothing when unbound) and registers `name` on it
    // as a message of one resource.
    void Connect(const vynNetConnection& connection, const HStr& name);
    // Unbinds the descriptor, then the connection.
    void Disconnect();

    // Declared in this order so that the descriptor goes first.
    vynNetConnection mConnection;
    vynNetMsgDesc mDesc;
};

// Sends one request as a message and waits for the answer with its id.
class CQueryExec_wyndell : public IQueryExec {
public:
    ~CQueryExec_wyndell() override;

    // Ends, clears both flags, then the base Init with the context, which
    // must be a CQueryExecContext_wyndell.
    bool Init(const IQueryExecContext* context);
    // When initialised: takes the answer delegate off the descriptor it was
    // added to (not the one the context holds now, which a new connection
    // may have replaced), then ends the base.
    void End() override;
    // Sends the request once; later calls do nothing.
    void Update() override;
    bool IsFinished() const override { return mFinished; }
    // Before an answer: finishes with the cancel error. A finished executor
    // ignores it.
    void Cancel(const HStr& reason) override;

    // The answer delegate. Reads any payload without trusting it: one that
    // is not a resource, or whose "Id" is not this request's integer id,
    // changes nothing. The node under "Result" (empty when missing) becomes
    // the request's result.
    void MessagesResponse(vynNetResponseParams* params);

    bool IsSent() const { return mSent; }
    void Clear()
    {
        mFinished = false;
        mSent = false;
    }
    void SetResultErrorAndFinish(const HStr& code, const HStr& text);

    // The factory every service registers for its request types.
    static IQueryExec* Create(IQueryExecContext* context);
    static CQueryMgr::TFactory Factory()
    {
        return dtl::static_delegate<IQueryExec*(IQueryExecContext*), &CQueryExec_wyndell::Create>();
    }

private:
    void DropAnswerDelegate();

    bool mFinished = false;
    bool mSent = false;
    vynNetMsgDesc mAnswerDesc; // where the answer delegate was added; unbound when not added
};

// The request a service has in flight: its kind (-1 free), the request handed
// to the caller and the caller's delegate, called once when it completes.
struct TRequestSlot {
    int mKind = -1;
    comQuery mQuery;
    IQueryExec::TResultDelegate mCallback;
};

// A service's query manager and its single slot, with the generic errors
// every service of the back end answers in the same words ("<owner>: ...").
class CServiceRequests {
public:
    using TResultDelegate = IQueryExec::TResultDelegate;

    // A new query manager on the default task-queue manager, a free slot,
    // and `owner` (static text) for the error texts. False without memory.
    bool Init(const char* owner);
    void End();

    bool IsBusy() const { return mSlot.mKind != -1; }
    comQueryMgr& Manager() { return mManager; }
    const TRequestSlot& Slot() const { return mSlot; }

    // Requests that fail at once and go straight to the caller; the slot is
    // not touched.
    comQuery Busy(const HStr& type, const res::CRes* params, const TResultDelegate& callback);
    comQuery NotRegistered(const HStr& type, const res::CRes* params, const TResultDelegate& callback);
    comQuery Unknown(const HStr& type, const res::CRes* params, const TResultDelegate& callback);
    // A request that fails with `text` but passes through the slot like a
    // real one: the service is busy until its completion ran.
    comQuery Fail(int kind, const HStr& type, const res::CRes* params, const HStr& text,
                  const TResultDelegate& callback, const TResultDelegate& onDone);
    // A real request on the manager; the slot takes its kind, the request and
    // the callback. When the manager gives no request the slot stays free
    // (a slot held by nothing would keep the service busy for good) and the
    // answer is Unknown's.
    comQuery Start(int kind, const HStr& type, const res::CRes* params, const TResultDelegate& callback,
                   const TResultDelegate& onDone);
    // The same with parameters made for the request alone: taken, not copied.
    comQuery Start(int kind, const HStr& type, res::CUnmanagedRes&& params, const TResultDelegate& callback,
                   const TResultDelegate& onDone);
    // The slot kind of `type`: its index in `types` (the service's types in
    // kind order), -1 when it is none of them.
    static int KindOf(const HStr& type, std::initializer_list<const HStr*> types);
    // Whether the slot holds `query` under `kind`.
    bool Holds(int kind, const comQuery& query) const
    {
        return kind != -1 && mSlot.mKind == kind && mSlot.mQuery == query;
    }
    // Frees the slot when it holds `query` under `kind`, then calls the
    // caller's delegate once (the slot is free first, so that the delegate
    // may start the next request). False, nothing changed, otherwise.
    bool Complete(int kind, const comQuery& query);

private:
    comQuery Error(const HStr& type, const res::CRes* params, const char* format, const TResultDelegate& callback);
    // The slot takes a request the manager made; Unknown's answer when it made none.
    comQuery Hold(int kind, const comQuery& query, const HStr& type, const res::CRes* params,
                  const TResultDelegate& callback);

    comQueryMgr mManager;
    TRequestSlot mSlot;
    const char* mOwner = "";
};

} // namespace qor::com
