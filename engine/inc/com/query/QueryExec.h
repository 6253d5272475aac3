#pragma once
// Executors: the objects that carry out one request each. A query manager
// makes one per request through the factory registered for the request's
// type (or one of the two fixed executors below), updates it on each pass
// until IsFinished, then calls the caller's delegate and destroys it.
//
// A factory returns an executor made with vyn::mem::New, already
// initialised (Init with the context it was handed); the manager owns it from
// then on and frees it with vyn::mem::Delete.
//
// An executor cancelled before it finished ends with a generic error whose
// code is the reason and whose developer text is "Process canceled <reason>"
// (SetCanceledResult); a finished one ignores a cancel.

#include "com/query/ComQuery.h"
#include "dtl/delegate.h"
#include "vyn/mem/memory.h"

namespace qor::com {

// What an owner of a manager hands its factories: the owner derives its own
// and keeps it alive as long as its registration.
class IQueryExecContext {
public:
    virtual ~IQueryExecContext();
};

class IQueryExec {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using TResultDelegate = dtl::delegate<void(const comQuery&)>;

    IQueryExec() = default;
    virtual ~IQueryExec();
    IQueryExec(const IQueryExec&) = delete;
    IQueryExec& operator=(const IQueryExec&) = delete;

    // When initialised: clears the flag, the delegate and the request (the
    // context stays).
    virtual void End();
    virtual void Update() = 0;
    virtual bool IsFinished() const = 0;
    virtual void Cancel(const HStr& reason) = 0;

    // Ends, clears context and request, then keeps `context` and sets the
    // flag. Always true.
    bool Init(const IQueryExecContext* context);
    // Calls the result delegate with the request, when one is set.
    void ExecuteDelegate();
    // The request's result becomes the generic success.
    void SetGenericResultOk();
    // The request's result becomes the generic failure with the code and the
    // text (each left out when empty).
    void SetGenericResultError(const HStr& code, const HStr& developerText);
    // The cancel convention's result: code `reason`, text "Process canceled <reason>".
    void SetCanceledResult(const HStr& reason);
    void Clear();

    // Used by the manager: the request this executor serves and the
    // caller's delegate.
    void Attach(const comQuery& query, const TResultDelegate& onResult);
    const comQuery& Query() const { return mQuery; }
    const IQueryExecContext* Context() const { return mContext; }
    bool IsInitialised() const { return mInit; }

protected:
    // For an executor that finished outside its manager's pass (an answer
    // read from the network, an inner request's result): the manager hands
    // the request on now instead of in its next pass, so an answer crosses
    // the chain of managers in the frame it arrived. The executor may be
    // destroyed on return: the caller touches none of its members after.
    void HandOn();

    bool mInit = false;
    const IQueryExecContext* mContext = nullptr;
    comQuery mQuery;
    TResultDelegate mDelegate;
};

// A new executor of type T started on context, as a system's creators make
// them; null when none could be allocated.
template <class T> IQueryExec* MakeExec(IQueryExecContext* context)
{
    T* exec = vyn::mem::New<T>();
    if (exec) (void)exec->Init(context);
    return exec;
}

// Finishes on its first update with the generic success.
class CQueryExec_ReturnOkAlways : public IQueryExec {
public:
    ~CQueryExec_ReturnOkAlways() override;
    bool Init(const IQueryExecContext* context);
    void End() override;
    void Update() override;
    bool IsFinished() const override { return mFinished; }
    void Cancel(const HStr&) override {}

private:
    bool mFinished = false;
};

// Finishes on its first update with the generic failure it was given.
class CQueryExec_ReturnErrorAlways : public IQueryExec {
public:
    ~CQueryExec_ReturnErrorAlways() override;
    bool Init(const HStr& code, const HStr& developerText);
    void End() override;
    void Update() override;
    bool IsFinished() const override { return mFinished; }
    void Cancel(const HStr&) override {}

private:
    bool mFinished = false;
    HStr mCode;
    HStr mDeveloperText;
};

} // namespace qor::com
