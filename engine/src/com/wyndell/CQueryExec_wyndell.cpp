// The own back end's request exchange (com/wyndell/CQueryExec_wyndell.h).
#include "com/wyndell/CQueryExec_wyndell.h"

#include <utility>

#include "com/ComParams.h"
#include "com/ScratchDocument.h"
#include "../ComDict.h"
#include "com/comGID.h"
#include "com/wyndell/wyndellGID.h"
#include "dtl/type_id.h"
#include "res/CUnmanagedRes.h"
#include "res/PlainDocWriter.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/NetData.h"

namespace qor::com {

// ---------------------------------------------------------------- context

CQueryExecContext_wyndell::~CQueryExecContext_wyndell() = default;

// An unbound connection changes nothing, so an earlier binding stays until Disconnect. The
// descriptor comes from the stored connection, which is therefore set first.
void CQueryExecContext_wyndell::Connect(const vynNetConnection& connection, const HStr& name)
{
    if (!connection.IsOk()) return;
    mConnection = connection;
    mDesc = mConnection.AddMsg(name, dtl::TypeId<res::CRes>(), vynNetMsgVariableSize);
}

void CQueryExecContext_wyndell::Disconnect()
{
    mDesc = vynNetMsgDesc();
    mConnection = vynNetConnection();
}

// ---------------------------------------------------------------- executor

namespace {

// The request message written straight into its payload: the bytes the
// editable tree gives for the same pairs, without building the tree, copying
// the parameters into it and saving it on every request. Unbound for
// parameters the direct writer does not take (they go the editable way).
vynNetData WriteRequestDirect(const CComQuery& q)
{
    res::CPlainDocWriter direct;
    direct.Key(wyn::gid_Id);
    direct.Int(q.Id());
    direct.Key(gid_Type);
    direct.Id(q.Type());
    // Without data the pair is left out altogether rather than written empty; the editable way in
    // Update does the same, and the two must stay alike.
    if (q.Param().HasData()) {
        direct.Key(gid_Params);
        direct.Subtree(res::CResLock(&q.Param()));
    }
    return vynNetData(direct);
}

} // namespace

CQueryExec_wyndell::~CQueryExec_wyndell() { End(); }

bool CQueryExec_wyndell::Init(const IQueryExecContext* context)
{
    End();
    Clear();
    if (IQueryExec::Init(context)) return true;
    End();
    return false;
}

// Forgetting the descriptor makes a second call do nothing, so both an answer and a later End may
// call this.
void CQueryExec_wyndell::DropAnswerDelegate()
{
    if (!mAnswerDesc.IsOk()) return;
    mAnswerDesc.RemoveResponse(vynNetMsgDesc::TResponse(this, &CQueryExec_wyndell::MessagesResponse));
    mAnswerDesc = vynNetMsgDesc();
}

// The descriptor belongs to the service's context and outlives this executor, so the delegate
// pointing here must be removed first.
void CQueryExec_wyndell::End()
{
    if (!mInit) return;
    DropAnswerDelegate();
    IQueryExec::End();
}

IQueryExec* CQueryExec_wyndell::Create(IQueryExecContext* context)
{
    auto* exec = vyn::mem::New<CQueryExec_wyndell>();
    if (exec) (void)exec->Init(context);
    return exec;
}

// Sends the request once and then waits: the answer arrives through MessagesResponse, not through
// later passes.
void CQueryExec_wyndell::Update()
{
    if (mSent || mFinished) return;
    const auto* context = static_cast<const CQueryExecContext_wyndell*>(mContext);
    const CComQuery* query = mQuery.Get();
    if (query && context) {
        const CComQuery& q = *query;
        vynNetData payload = WriteRequestDirect(q);
        // The direct writer did not take these parameters, so the same pairs are built as an
        // editable tree and saved from there.
        if (!payload.IsOk()) {
            res::CUnmanagedRes message;
            detail::WriteDocument(&message, [&](res::EditResRef* root) {
                detail::PairInt(root, wyn::gid_Id, q.Id());
                (void)root->AddPair(static_cast<const HStr&>(gid_Type), q.Type());
                if (q.Param().HasData())
                    (void)root->AddPair(static_cast<const HStr&>(gid_Params), res::CResLock(&q.Param()));
            });
            payload = vynNetData(message);
        }
        // The context is const here, so the message is sent through a copy of its connection
        // handle.
        vynNetConnection connection = context->mConnection;
        // Not connected, or the message cannot be made: nothing leaves and
        // the request waits for its cancel, as one whose answer is lost.
        if (payload.IsOk()) (void)connection.Send(context->mDesc, payload, 0);
        // The descriptor is shared by the service's requests, so this delegate may also be called
        // with the answer to another one; MessagesResponse tells them apart by id.
        if (context->mDesc.IsOk()) {
            mAnswerDesc = context->mDesc;
            mAnswerDesc.AddResponse(vynNetMsgDesc::TResponse(this, &CQueryExec_wyndell::MessagesResponse));
        }
    }
    // Set whether or not anything was sent, so a request made while disconnected is not tried
    // again in the next pass.
    mSent = true;
}

// Takes the answer whose id matches this request and ignores the others. A payload that cannot be
// loaded is skipped too, and the request goes on waiting.
void CQueryExec_wyndell::MessagesResponse(vynNetResponseParams* params)
{
    if (!params || !mQuery.IsOk() || mFinished) return;
    res::CUnmanagedRes answer;
    if (!params->mPayload.LoadRes(&answer)) return;
    // Only the node's index leaves the block below: the lock on the answer has to be gone before
    // TakeSubtree takes the answer over.
    std::uint32_t at = 0;
    {
        const res::CResLock root(&answer);
        // An answer that is not a dictionary, or has no id, is read as -1 and goes no further
        // unless the query's id is -1 as well.
        const int id = root.GetType() == res::eDict ? ReadInt(root.DictFind(wyn::gid_Id), -1) : -1;
        if (id != mQuery.Id()) return;
        const res::CResLock node = root.DictFind(wyn::gid_Result);
        // Index 0 stands for an answer without a result; the request is then finished with an
        // empty one.
        at = node.IsEmpty() ? 0 : node.GetIndex();
    }
    // The result is read where it lies in the answer, which the request
    // keeps whole; only a result laid out otherwise is copied out.
    res::CUnmanagedRes result;
    if (at == 0 || !result.TakeSubtree(answer, at))
        result = res::CUnmanagedRes(at == 0 ? res::CResLock() : res::CResLock(&answer, answer.GetNode(at)));
    mQuery.Get()->SetResult(std::move(result));
    // The delegate is removed and the request marked finished before HandOn, because the caller's
    // callback runs there and may cancel or end things.
    DropAnswerDelegate();
    mFinished = true;
    HandOn();
}

// The message already sent is not called back. The delegate stays until End, and an answer that
// still comes is dropped because mFinished is set.
void CQueryExec_wyndell::Cancel(const HStr& reason)
{
    if (mFinished) return;
    SetCanceledResult(reason);
    mFinished = true;
}

void CQueryExec_wyndell::SetResultErrorAndFinish(const HStr& code, const HStr& text)
{
    SetGenericResultError(code, text);
    mFinished = true;
}

// ---------------------------------------------------------------- service slot

bool CServiceRequests::Init(const char* owner)
{
    End();
    // A null owner becomes an empty name, since Error prints it through %s.
    mOwner = owner ? owner : "";
    mManager = comQueryMgr(dtl::NewRefCounted<CQueryMgr>());
    if (!mManager.IsOk()) return false;
    return mManager.Get()->Init();
}

// The manager is ended before the slot is emptied. The caller's callback in the slot is dropped
// without being called.
void CServiceRequests::End()
{
    if (mManager.IsOk()) mManager.Get()->End();
    mSlot = TRequestSlot();
}

// The format must take two strings, the owner and then the type. The error goes directly to the
// caller's callback and never touches the slot, so a request in flight is not disturbed.
comQuery CServiceRequests::Error(const HStr& type, const res::CRes* params, const char* format,
                                 const TResultDelegate& callback)
{
    return mManager.CreateQueryGenericReturnError(type, params, HStr(), CreateStrId(format, mOwner, type.c_str()),
                                                  callback);
}

comQuery CServiceRequests::Busy(const HStr& type, const res::CRes* params, const TResultDelegate& callback)
{
    return Error(type, params, "%s: no puedo hacer %s porque esta ocupado haciendo otra cosa", callback);
}

comQuery CServiceRequests::NotRegistered(const HStr& type, const res::CRes* params, const TResultDelegate& callback)
{
    return Error(type, params, "%s: No tiene registrada una query del tipo %s", callback);
}

comQuery CServiceRequests::Unknown(const HStr& type, const res::CRes* params, const TResultDelegate& callback)
{
    return Error(type, params, "%s: Error desconocido no puedo crear la query del tipo %s", callback);
}

// Answers with an error but takes the slot like a real request: the error query reports to onDone,
// whose Complete then calls the caller. If not even that query can be made, Unknown answers the
// caller directly.
comQuery CServiceRequests::Fail(int kind, const HStr& type, const res::CRes* params, const HStr& text,
                                const TResultDelegate& callback, const TResultDelegate& onDone)
{
    const comQuery query = mManager.CreateQueryGenericReturnError(type, params, HStr(), text, onDone);
    if (!query.IsOk()) return Unknown(type, params, callback);
    mSlot.mKind = kind;
    mSlot.mQuery = query;
    mSlot.mCallback = callback;
    return query;
}

comQuery CServiceRequests::Start(int kind, const HStr& type, const res::CRes* params, const TResultDelegate& callback,
                                 const TResultDelegate& onDone)
{
    return Hold(kind, mManager.CreateQuery(type, params, onDone), type, params, callback);
}

comQuery CServiceRequests::Start(int kind, const HStr& type, res::CUnmanagedRes&& params,
                                 const TResultDelegate& callback, const TResultDelegate& onDone)
{
    // Taken only when the manager makes the request: otherwise Unknown's
    // answer still has them.
    const comQuery query = mManager.CreateQuery(type, std::move(params), onDone);
    return Hold(kind, query, type, &params, callback);
}

// Fills the slot only when there is a query. Otherwise the slot stays as it was and the service is
// not left busy with a request that does not exist.
comQuery CServiceRequests::Hold(int kind, const comQuery& query, const HStr& type, const res::CRes* params,
                                const TResultDelegate& callback)
{
    if (!query.IsOk()) return Unknown(type, params, callback);
    mSlot.mKind = kind;
    mSlot.mQuery = query;
    mSlot.mCallback = callback;
    return query;
}

// Gives the position of the type in the list, so callers must list types in the order of their
// kinds. With login, logout and CreateAccount listed, logout gives 1; a type not listed gives -1.
int CServiceRequests::KindOf(const HStr& type, std::initializer_list<const HStr*> types)
{
    int kind = 0;
    for (const HStr* known : types) {
        if (*known == type) return kind;
        ++kind;
    }
    return -1;
}

bool CServiceRequests::Complete(int kind, const comQuery& query)
{
    if (!Holds(kind, query)) return false;
    // The slot is emptied before the callback runs, so the caller can start its next request from
    // inside it instead of being told the service is busy. The two copies keep the callback and
    // the query alive for the call.
    mSlot.mKind = -1;
    const TResultDelegate callback = mSlot.mCallback;
    const comQuery done = mSlot.mQuery;
    mSlot.mCallback = TResultDelegate();
    mSlot.mQuery.End();
    if (!callback.empty()) callback(done);
    return true;
}

} // namespace qor::com
