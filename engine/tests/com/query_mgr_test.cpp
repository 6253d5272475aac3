// The query manager: registry lookup, ids, the order in which one pass
// finishes executors and calls delegates, requests made inside delegates,
// the fixed executors, the cancel convention and the manager's end.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "com_fixture.h"

#include "com/query/QueryMgr.h"
#include "vyn/mem/memory.h"

namespace {

using namespace qor;
using namespace qor::comtest;
using com::IQueryExec;
using com::IQueryExecContext;

// An executor that finishes after a given number of updates with the
// generic success, logging each update.
class CScriptExec : public IQueryExec {
public:
    CScriptExec(int steps, std::string name, std::vector<std::string>* log)
        : mSteps(steps), mName(std::move(name)), mLog(log)
    {}
    ~CScriptExec() override { mLog->push_back("free " + mName); }
    void Update() override
    {
        mLog->push_back("update " + mName);
        if (--mSteps <= 0) {
            mFinished = true;
            SetGenericResultOk();
        }
    }
    bool IsFinished() const override { return mFinished; }
    void Cancel(const HStr& reason) override
    {
        if (mFinished) return;
        mFinished = true;
        SetCanceledResult(reason);
    }

private:
    int mSteps;
    std::string mName;
    std::vector<std::string>* mLog;
    bool mFinished = false;
};

// An executor that waits for an answer from outside its manager's passes
// (as one read from the network) and then hands its request on at once.
class CAnswerExec : public IQueryExec {
public:
    CAnswerExec(std::string name, std::vector<std::string>* log) : mName(std::move(name)), mLog(log) {}
    ~CAnswerExec() override { mLog->push_back("free " + mName); }
    void Update() override { mLog->push_back("update " + mName); }
    bool IsFinished() const override { return mFinished; }
    void Cancel(const HStr&) override {}
    void Answer()
    {
        mFinished = true;
        SetGenericResultOk();
        HandOn();
    }

private:
    std::string mName;
    std::vector<std::string>* mLog;
    bool mFinished = false;
};

struct TScriptContext : IQueryExecContext {
    int mSteps = 1;
    std::string mName;
};

class QueryMgrTest : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        mMgr = comQueryMgr(dtl::NewRefCounted<com::CQueryMgr>());
        ASSERT_TRUE(mMgr.IsOk());
        vynQueueManager none;
        ASSERT_TRUE(mMgr.Get()->Init(none));
    }

    IQueryExec* Make(IQueryExecContext* context)
    {
        auto* c = static_cast<TScriptContext*>(context);
        auto* exec = vyn::mem::New<CScriptExec>(c->mSteps, c->mName + std::to_string(mMade++), &mLog);
        (void)exec->Init(context);
        return exec;
    }
    com::CQueryMgr::TFactory Factory() { return dtl::bind_method<&QueryMgrTest::Make>(this); }

    void OnResult(const comQuery& q)
    {
        mLog.push_back("result " + std::to_string(q.Id()) + (q.IsFinished() ? "" : " unfinished"));
        mResults.push_back(q);
        if (mOnResult) mOnResult(q);
    }
    com::CQueryMgr::TResultDelegate Delegate() { return dtl::bind_method<&QueryMgrTest::OnResult>(this); }
    IQueryExec* MakeAnswer(IQueryExecContext*)
    {
        auto* exec = vyn::mem::New<CAnswerExec>("a" + std::to_string(mMade++), &mLog);
        (void)exec->Init(nullptr);
        mAnswers.push_back(exec);
        return exec;
    }
    void AnswerLast(const comQuery&) { mLast->Answer(); }
    // "quick" finishes on its first update (executors q<n>), "slow" on its
    // second (s<n>).
    void RegisterQuickAndSlow()
    {
        mQuick.mName = "q";
        mSlow.mName = "s";
        mSlow.mSteps = 2;
        ASSERT_TRUE(mMgr.RegistryExec(Factory(), HStr("quick"), &mQuick));
        ASSERT_TRUE(mMgr.RegistryExec(Factory(), HStr("slow"), &mSlow));
    }
    com::CQueryMgr::TFactory AnswerFactory() { return dtl::bind_method<&QueryMgrTest::MakeAnswer>(this); }
    com::CQueryMgr::TResultDelegate AnswerLastDelegate() { return dtl::bind_method<&QueryMgrTest::AnswerLast>(this); }

    std::vector<CAnswerExec*> mAnswers;
    CAnswerExec* mLast = nullptr;
    TScriptContext mQuick, mSlow;

    std::vector<std::string> mLog;
    std::vector<comQuery> mResults;
    std::function<void(const comQuery&)> mOnResult;
    int mMade = 0;
    // Last, so that it goes first: its executors log as they are freed.
    comQueryMgr mMgr;
};

TEST_F(QueryMgrTest, RegistryLookup)
{
    TScriptContext first, second;
    first.mName = "first";
    second.mName = "second";
    ASSERT_TRUE(mMgr.RegistryExec(Factory(), HStr("login"), &first));
    ASSERT_TRUE(mMgr.RegistryExec(Factory(), HStr("Login"), &second));

    // Types are case-insensitive names; only the first registration serves.
    const comQuery q = mMgr.CreateQuery(HStr("LOGIN"), nullptr, Delegate());
    ASSERT_TRUE(q.IsOk());
    EXPECT_FALSE(q.IsFinished());
    EXPECT_TRUE(q.DateTime() == vyn::TDateTime::MIN_DATE);
    mMgr.Get()->Update();
    EXPECT_EQ(mLog, (std::vector<std::string>{"update first0", "result 0", "free first0"}));

    // No executor for the type: unbound, and no delegate call ever.
    mLog.clear();
    EXPECT_FALSE(mMgr.CreateQuery(HStr("ReportScore"), nullptr, Delegate()).IsOk());
    mMgr.Get()->Update();
    EXPECT_TRUE(mLog.empty());

    // An unbound manager makes no requests.
    comQueryMgr unbound;
    EXPECT_FALSE(unbound.CreateQuery(HStr("login"), nullptr, Delegate()).IsOk());
    EXPECT_FALSE(unbound.CreateQueryGenericReturnOk(HStr("login"), nullptr, Delegate()).IsOk());
    unbound.CancelQuery(q, HStr("x"));
}

TEST_F(QueryMgrTest, OnePassFinishesInListOrder)
{
    RegisterQuickAndSlow();
    res::CUnmanagedRes params;
    com::CreateLoginParams(&params, HStr("ann"), HStr("pw"));
    const comQuery a = mMgr.CreateQuery(HStr("quick"), &params, Delegate());
    const comQuery b = mMgr.CreateQuery(HStr("slow"), nullptr, Delegate());
    const comQuery c = mMgr.CreateQueryGenericReturnOk(HStr("quick"), nullptr, Delegate());
    EXPECT_EQ(a.Id(), 0);
    EXPECT_EQ(b.Id(), 1);
    EXPECT_EQ(c.Id(), 2);
    EXPECT_TRUE(*a.Param() == params);
    mMgr.Get()->Update();
    EXPECT_EQ(mLog, (std::vector<std::string>{"update q0", "result 0", "free q0", "update s1", "result 2"}));
    EXPECT_EQ(mMgr.Get()->RunningCount(), 1u);
    mMgr.Get()->Update();
    EXPECT_EQ(mLog.back(), "free s1");
    EXPECT_TRUE(a.IsFinished() && b.IsFinished() && c.IsFinished());
    bool ok = false;
    com::LoadGenericResponse(res::CResLock(c.Result()), &ok, nullptr, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(c.DateTime() == vyn::TDateTime::MIN_DATE);

    // Ids start again at 0 after each Init.
    ASSERT_TRUE(mMgr.Get()->Init());
    EXPECT_EQ(mMgr.CreateQueryGenericReturnOk(HStr("x"), nullptr, Delegate()).Id(), 0);
    mMgr.Get()->End();
}

TEST_F(QueryMgrTest, RequestMadeInDelegateRunsNextPass)
{
    TScriptContext quick;
    quick.mName = "q";
    ASSERT_TRUE(mMgr.RegistryExec(Factory(), HStr("quick"), &quick));
    comQuery inner;
    mOnResult = [&](const comQuery& q) {
        if (q.Id() == 0) inner = mMgr.CreateQuery(HStr("quick"), nullptr, Delegate());
    };
    (void)mMgr.CreateQuery(HStr("quick"), nullptr, Delegate());
    (void)mMgr.CreateQuery(HStr("quick"), nullptr, Delegate());
    mMgr.Get()->Update();
    EXPECT_EQ(inner.Id(), 2);
    EXPECT_FALSE(inner.IsFinished());
    EXPECT_EQ(mLog, (std::vector<std::string>{"update q0", "result 0", "free q0", "update q1", "result 1", "free q1"}));
    mMgr.Get()->Update();
    EXPECT_TRUE(inner.IsFinished());
}

TEST_F(QueryMgrTest, StartNowUpdatesOneRequestOutsideAPass)
{
    RegisterQuickAndSlow();
    const comQuery waiting = mMgr.CreateQuery(HStr("slow"), nullptr, Delegate());
    const comQuery a = mMgr.CreateQuery(HStr("quick"), nullptr, Delegate());
    const comQuery b = mMgr.CreateQuery(HStr("slow"), nullptr, Delegate());
    // Only the request asked for moves; one that finishes is handed on
    // within the call.
    a.StartNow();
    EXPECT_EQ(mLog, (std::vector<std::string>{"update q1", "result 1", "free q1"}));
    b.StartNow();
    EXPECT_EQ(mLog.back(), "update s2");
    EXPECT_FALSE(b.IsFinished());
    EXPECT_EQ(mMgr.Get()->RunningCount(), 2u);
    // Finished or unbound: nothing.
    mLog.clear();
    a.StartNow();
    comQuery().StartNow();
    EXPECT_TRUE(mLog.empty());
    // Inside a pass (here from a delegate) the pass keeps the order: the
    // request made there waits for the next pass.
    comQuery inner;
    mOnResult = [&](const comQuery&) {
        if (inner.IsOk()) return;
        inner = mMgr.CreateQuery(HStr("quick"), nullptr, Delegate());
        inner.StartNow();
    };
    mMgr.Get()->Update();
    EXPECT_EQ(mLog, (std::vector<std::string>{"update s0", "update s2", "result 2", "free s2"}));
    EXPECT_FALSE(inner.IsFinished());
    mMgr.Get()->Update();
    EXPECT_TRUE(waiting.IsFinished() && inner.IsFinished());
}

TEST_F(QueryMgrTest, ParametersHandedOverAreTheRequestsAndKeptWhenNoRequestIsMade)
{
    RegisterQuickAndSlow();
    res::CUnmanagedRes expected;
    com::CreateLoginParams(&expected, HStr("ann"), HStr("pw"));
    res::CUnmanagedRes given(expected);
    const comQuery q = mMgr.CreateQuery(HStr("quick"), std::move(given), Delegate());
    ASSERT_TRUE(q.IsOk());
    EXPECT_TRUE(res::CResLock(q.Param()) == res::CResLock(&expected));
    // A type nobody serves, or no manager: the caller keeps its parameters
    // for the error it answers with.
    res::CUnmanagedRes kept(expected);
    EXPECT_FALSE(mMgr.CreateQuery(HStr("nobody"), std::move(kept), Delegate()).IsOk());
    EXPECT_TRUE(res::CResLock(&kept) == res::CResLock(&expected));
    EXPECT_FALSE(comQueryMgr().CreateQuery(HStr("quick"), std::move(kept), Delegate()).IsOk());
    EXPECT_TRUE(res::CResLock(&kept) == res::CResLock(&expected));
    mMgr.Get()->Update();
    EXPECT_TRUE(q.IsFinished());
}

TEST_F(QueryMgrTest, AdvanceNowLeavesAFinishedRequestToTheNextPass)
{
    RegisterQuickAndSlow();
    const comQuery a = mMgr.CreateQuery(HStr("quick"), nullptr, Delegate());
    const comQuery b = mMgr.CreateQuery(HStr("slow"), nullptr, Delegate());
    // The executor moves once, but its delegate waits for a pass: a caller
    // that advances its request is never called back from inside that call.
    mMgr.Get()->AdvanceNow(a);
    EXPECT_EQ(mLog, (std::vector<std::string>{"update q0"}));
    EXPECT_FALSE(a.IsFinished());
    EXPECT_EQ(mMgr.Get()->RunningCount(), 2u);
    // The pass hands the finished one on without a second update, in the
    // order the requests were made.
    mLog.clear();
    mMgr.Get()->Update();
    EXPECT_EQ(mLog, (std::vector<std::string>{"result 0", "free q0", "update s1"}));
    EXPECT_TRUE(a.IsFinished());
    // Unbound, or asked from inside a pass: nothing.
    mLog.clear();
    mMgr.Get()->AdvanceNow(comQuery());
    EXPECT_TRUE(mLog.empty());
    comQuery inner;
    mOnResult = [&](const comQuery&) {
        if (inner.IsOk()) return;
        inner = mMgr.CreateQuery(HStr("quick"), nullptr, Delegate());
        mMgr.Get()->AdvanceNow(inner);
    };
    const comQuery c = mMgr.CreateQuery(HStr("quick"), nullptr, Delegate());
    mMgr.Get()->Update();
    EXPECT_EQ(mLog, (std::vector<std::string>{"update s1", "result 1", "free s1", "update q2", "result 2", "free q2"}));
    EXPECT_TRUE(b.IsFinished() && c.IsFinished());
    EXPECT_FALSE(inner.IsFinished());
    mMgr.Get()->Update();
    EXPECT_TRUE(inner.IsFinished());
}

TEST_F(QueryMgrTest, AnAnswerCrossesAChainOfManagersInOneCall)
{
    // An outer request whose executor waits on a request of an inner
    // manager, as a system's request waits on its service's.
    comQueryMgr inner(dtl::NewRefCounted<com::CQueryMgr>());
    vynQueueManager none;
    ASSERT_TRUE(inner.Get()->Init(none));
    CAnswerExec* network = nullptr;
    CAnswerExec* forward = nullptr;
    struct TForward {
        CAnswerExec** mExec;
        void Done(const comQuery&) { (*mExec)->Answer(); }
    } onInner{&forward};
    ASSERT_TRUE(inner.RegistryExec(AnswerFactory(), HStr("leaf"), nullptr));
    ASSERT_TRUE(mMgr.RegistryExec(AnswerFactory(), HStr("root"), nullptr));
    const comQuery outer = mMgr.CreateQuery(HStr("root"), nullptr, Delegate());
    const comQuery leaf = inner.CreateQuery(HStr("leaf"), nullptr, dtl::bind_method<&TForward::Done>(&onInner));
    ASSERT_EQ(mAnswers.size(), 2u);
    forward = mAnswers[0];
    network = mAnswers[1];
    const comQuery other = mMgr.CreateQuery(HStr("root"), nullptr, Delegate());

    // The answer reaches the outer delegate inside the call that brought
    // it, with no pass of either manager; the other request is not moved.
    network->Answer();
    EXPECT_TRUE(leaf.IsFinished());
    EXPECT_TRUE(outer.IsFinished());
    ASSERT_EQ(mResults.size(), 1u);
    EXPECT_TRUE(mResults[0] == outer);
    EXPECT_FALSE(other.IsFinished());
    EXPECT_EQ(mMgr.Get()->RunningCount(), 1u);
    EXPECT_EQ(inner.Get()->RunningCount(), 0u);
    for (const std::string& line : mLog) EXPECT_EQ(line.rfind("update", 0), std::string::npos) << line;

    // Inside a pass of its manager the answer waits for that pass.
    mLast = mAnswers[2];
    (void)mMgr.CreateQueryGenericReturnOk(HStr("ok"), nullptr, AnswerLastDelegate());
    mMgr.Get()->Update();
    // The generic answer came first, its delegate answered `other` in the
    // same pass, which was past `other`'s place: the next pass hands it on.
    EXPECT_FALSE(other.IsFinished());
    mMgr.Get()->Update();
    EXPECT_TRUE(other.IsFinished());
}

TEST_F(QueryMgrTest, FixedExecutorsAnswers)
{
    struct TCase {
        const char* mCode;
        const char* mText;
        std::vector<std::string> mKeys;
    };
    const TCase cases[] = {
        {"", "", {"Response"}},
        {"TIME_OUT", "", {"Response", "MsgError"}},
        {"TIME_OUT", "se acabo", {"Response", "MsgError", "MsgDeveloperError"}},
    };
    for (const TCase& c : cases) {
        const comQuery q =
            mMgr.CreateQueryGenericReturnError(HStr("any"), nullptr, HStr(c.mCode), HStr(c.mText), Delegate());
        mMgr.Get()->Update();
        ASSERT_TRUE(q.IsFinished());
        const res::CResLock root(q.Result());
        EXPECT_EQ(Keys(root), Lower(c.mKeys)) << c.mCode << c.mText;
        bool ok = true;
        HStr code, text;
        com::LoadGenericResponse(root, &ok, &code, &text);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(SameText(code, c.mCode) && SameText(text, c.mText));
    }
}

TEST_F(QueryMgrTest, CancelConvention)
{
    TScriptContext slow;
    slow.mName = "s";
    slow.mSteps = 5;
    ASSERT_TRUE(mMgr.RegistryExec(Factory(), HStr("slow"), &slow));
    const comQuery q = mMgr.CreateQuery(HStr("slow"), nullptr, Delegate());
    const comQuery other = mMgr.CreateQuery(HStr("slow"), nullptr, Delegate());
    q.Cancel(HStr("TIME_OUT"));
    mMgr.Get()->Update();
    ASSERT_TRUE(q.IsFinished());
    EXPECT_FALSE(other.IsFinished());
    HStr code, text;
    com::LoadGenericResponse(res::CResLock(q.Result()), nullptr, &code, &text);
    EXPECT_TRUE(SameText(code, "TIME_OUT"));
    EXPECT_STRCASEEQ(text.c_str(), "Process canceled TIME_OUT");

    // A finished request has left the manager: cancelling it changes nothing.
    const res::CUnmanagedRes before(*q.Result());
    q.Cancel(HStr("CANCELED_BY_USER"));
    mMgr.CancelQuery(q, HStr("CANCELED_BY_USER"));
    EXPECT_TRUE(*q.Result() == before);
    comQuery().Cancel(HStr("x"));
}

TEST_F(QueryMgrTest, DelegateMayDropTheLastManagerHandle)
{
    (void)mMgr.CreateQueryGenericReturnOk(HStr("a"), nullptr, Delegate());
    (void)mMgr.CreateQueryGenericReturnOk(HStr("b"), nullptr, Delegate());
    com::CQueryMgr* raw = mMgr.Get();
    mOnResult = [&](const comQuery& q) {
        if (q.Id() == 0) mMgr.End();
    };
    raw->AddRef();
    raw->Update();
    // The second delegate still ran; the manager lived through the pass.
    EXPECT_EQ(mResults.size(), 2u);
    EXPECT_EQ(raw->GetRefCount(), 1);
    raw->Release();
}

TEST_F(QueryMgrTest, DestroyedManagerFreesRunningExecutorsWithoutDelegates)
{
    TScriptContext slow;
    slow.mName = "s";
    slow.mSteps = 5;
    ASSERT_TRUE(mMgr.RegistryExec(Factory(), HStr("slow"), &slow));
    const comQuery q = mMgr.CreateQuery(HStr("slow"), nullptr, Delegate());
    mMgr.Get()->Update();
    mMgr.End();
    EXPECT_EQ(mLog, (std::vector<std::string>{"update s0", "free s0"}));
    EXPECT_TRUE(mResults.empty());
    // The request outlives its manager safely.
    EXPECT_FALSE(q.IsFinished());
    q.Cancel(HStr("TIME_OUT"));
}

TEST_F(QueryMgrTest, TaskOfTheQueueManagerRunsThePasses)
{
    vynQueueManager queues;
    ASSERT_TRUE(queues.Init(1));
    ASSERT_TRUE(mMgr.Get()->Init(queues));
    const comQuery q = mMgr.CreateQueryGenericReturnOk(HStr("a"), nullptr, Delegate());
    EXPECT_FALSE(q.IsFinished());
    for (int frame = 0; frame < 5000 && !q.IsFinished(); ++frame) queues.Update();
    EXPECT_TRUE(q.IsFinished());
    // Ended, the manager is no longer run.
    mMgr.Get()->End();
    const comQuery later = mMgr.CreateQueryGenericReturnOk(HStr("a"), nullptr, Delegate());
    for (int frame = 0; frame < 5; ++frame) queues.Update();
    EXPECT_FALSE(later.IsFinished());
}

} // namespace
