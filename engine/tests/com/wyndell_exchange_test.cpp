// The own back end's request exchange: the request message and its payload,
// answers matched to waiting executors by id, cancels, and the answer
// delegate taken off the descriptor it was added to, over a connection that
// records what it sends.
#include <gtest/gtest.h>

#include "../net/NetTestLoop.h"
#include "com/ComParams.h"
#include "com/ScratchDocument.h"
#include "com/wyndell/CQueryExec_wyndell.h"
#include "com_fixture.h"
#include "wyndell_doubles.h"

namespace {

using namespace qor;
using comtest::CRecordingTalker;
using comtest::Keys;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Fixture with three request types registered on one context, whose connection only records.
// Nothing answers by itself: a test starts a request, runs a frame so that its executor sends, and
// then puts an answer in by hand with Deliver on the context's descriptor. A further frame lets
// the manager finish the request, which shows up in `done`.
class WyndellExchange : public qortest::CNetTestLoop {
protected:
    void SetUp() override
    {
        CNetTestLoop::SetUp();
        talker = CRecordingTalker::Make(&connection);
        ASSERT_NE(talker, nullptr);
        manager = comQueryMgr(dtl::NewRefCounted<com::CQueryMgr>());
        ASSERT_TRUE(manager.Get()->Init());
        // The executors are registered with the address of the context, before it is connected.
        // They see whatever connection and descriptor it holds later, so a test can disconnect or
        // reconnect it without registering again. The context must therefore outlive the manager's
        // use of it.
        for (const char* type : {"login", "logout", "RequestLeaderboard"})
            ASSERT_TRUE(manager.RegistryExec(com::CQueryExec_wyndell::Factory(), HStr(type), &context));
        context.Connect(connection, com::gid_MsgQuerySession);
        ASSERT_TRUE(context.mDesc.IsOk());
    }
    void TearDown() override
    {
        // The manager ends first, while the context and the connection its executors work with are
        // still there; then the context lets go of the descriptor, and the connection handle is
        // dropped last.
        manager.End();
        context.Disconnect();
        connection.Reset();
        CNetTestLoop::TearDown();
    }
    comQuery Start(const char* type, const res::CRes* params = nullptr)
    {
        return manager.CreateQuery(HStr(type), params, com::IQueryExec::TResultDelegate(this, &WyndellExchange::Done));
    }
    // Keeps finished requests in the order their callbacks came, so the size also shows a request
    // reported twice.
    void Done(const comQuery& q) { done.push_back(q); }
    // A descriptor without a response list counts as 0, the same as one whose list has been
    // emptied.
    unsigned Responses(const vynNetMsgDesc& d) const { return d.Responses() ? d.Responses()->size() : 0u; }

    vynNetConnection connection;
    CRecordingTalker* talker = nullptr;
    com::CQueryExecContext_wyndell context;
    comQueryMgr manager;
    std::vector<comQuery> done;
};

// Checks the sent message field by field, once with parameters and once without, and that a
// request still waiting is not sent again by later frames.
TEST_F(WyndellExchange, ARequestIsSentOnceAsIdTypeAndACopyOfItsParameters)
{
    res::CUnmanagedRes login;
    com::CreateLoginParams(&login, HStr("device-1"), HStr("s3cret"));
    // `keys` are written in lower case because that is how Keys gives them; the spelling on the
    // wire is not what this table checks.
    struct {
        const char* type;
        const res::CRes* params;
        std::vector<std::string> keys;
    } cases[] = {
        {"login", &login, {"id", "type", "params"}}, {"logout", nullptr, {"id", "type"}}, // no parameters: no "Params"
    };
    for (const auto& c : cases) {
        talker->mSent.clear();
        const comQuery q = Start(c.type, c.params);
        ASSERT_TRUE(q.IsOk());
        Frames(3); // later updates send nothing more
        ASSERT_EQ(talker->mSent.size(), 1u) << c.type;
        const CRecordingTalker::TSent& sent = talker->mSent[0];
        EXPECT_TRUE(comtest::SameText(HStr(sent.mName.c_str()), "MsgQuerySession"));
        EXPECT_EQ(sent.mFlags, 0u);
        const res::CResLock root(&sent.mPayload);
        EXPECT_EQ(Keys(root), c.keys) << c.type;
        // The kind is checked as well as the value, because the matching of answers goes by
        // integer ids: a text id is ignored, as the test of answers below shows.
        EXPECT_EQ(root(com::wyn::gid_Id).GetType(), res::eInt);
        EXPECT_EQ(root(com::wyn::gid_Id).AsInt(-1), q.Id());
        EXPECT_EQ(root(com::gid_Type).GetType(), res::eId);
        EXPECT_EQ(root(com::gid_Type).AsStrId(HStr()), HStr(c.type));
        if (c.params) {
            HStr name, password;
            com::LoadLoginParams(root(com::gid_Params), &name, &password);
            EXPECT_EQ(name, HStr("device-1"));
            EXPECT_EQ(password, HStr("s3cret"));
        }
        // The recording talker never answers, so the request is still open here. It is cancelled
        // and given a frame to end before the next case clears the record and counts sends again.
        EXPECT_FALSE(q.IsFinished());
        manager.CancelQuery(q, HStr("TIME_OUT"));
        Frames(1);
    }
}

// The request's bytes are those of the editable document with the same
// pairs, for parameters the direct writer takes and for those it leaves to
// the editable way (a typed array).
TEST_F(WyndellExchange, TheRequestKeepsTheEditableDocumentsBytes)
{
    // Together with the null in `cases` these give four shapes: a dictionary of names, one holding
    // a typed array, the parameters of a request that takes none, and no parameters at all.
    res::CUnmanagedRes board, typed, empty;
    com::CreateRequestLeaderboardParams(&board, HStr("p-1"), HStr("ZF_Time_1_Rookie"), HStr("Range_1_100"),
                                        HStr("TimeScope_AllTime"), HStr("PlayerScope_Global"));
    {
        com::TScratchDocument doc;
        const int numbers[2] = {4, 5};
        ASSERT_TRUE(doc->GetRoot().AddPair(HStr("n"), doc->Create(numbers, 2u)).mSuccess);
        ASSERT_TRUE(doc->Binarize(typed));
    }
    com::CreateRequestAchivementsParams(&empty);
    const res::CRes* cases[] = {&board, &typed, &empty, nullptr};
    for (const res::CRes* params : cases) {
        talker->mSent.clear();
        const comQuery q = Start("RequestLeaderboard", params);
        ASSERT_TRUE(q.IsOk());
        Frames(1);
        ASSERT_EQ(talker->mSent.size(), 1u);
        res::CUnmanagedRes expected;
        {
            com::TScratchDocument doc;
            // The expected document is built inside the loop because it holds the id of this very
            // request. The pairs go in as Id, Type, Params: the comparison is of the whole
            // resource, so another order or a "Params" pair for the null case would fail it.
            res::EditResRef root = doc->GetRoot();
            ASSERT_TRUE(root.AddPair(HStr("Id"), q.Id()).mSuccess);
            ASSERT_TRUE(root.AddPair(HStr("Type"), HStr("RequestLeaderboard")).mSuccess);
            if (params) ASSERT_TRUE(root.AddPair(HStr("Params"), res::CResLock(params)).mSuccess);
            ASSERT_TRUE(doc->Binarize(expected));
        }
        EXPECT_TRUE(talker->mSent[0].mPayload == expected);
        manager.CancelQuery(q, HStr("TIME_OUT"));
        Frames(1);
    }
}

// Two requests wait on the same descriptor, so whatever is delivered reaches both executors and
// the id alone decides whose answer it is.
TEST_F(WyndellExchange, AnAnswerCompletesOnlyTheRequestWithItsIntegerId)
{
    const comQuery first = Start("login");
    const comQuery second = Start("RequestLeaderboard");
    Frames(1);
    ASSERT_EQ(talker->mSent.size(), 2u);
    ASSERT_EQ(Responses(context.mDesc), 2u);

    // Nothing that is not the answer with the right id changes anything.
    vynNetData notARes(dtl::TypeId<std::int32_t>(), 4);
    // A payload of plain integers, which cannot be loaded as a resource at all.
    const std::int32_t four = 4;
    ASSERT_TRUE(notARes.WriteItems(1, &four, 4));
    // A well-formed successful answer except that its id is text, so nothing but the kind of the
    // id can be the cause of its being ignored.
    res::CUnmanagedRes textId = comtest::Document([&](res::EditRes&, res::EditResRef& r) {
        (void)r.AddPair(static_cast<const HStr&>(com::wyn::gid_Id), res::StrData("1"));
        res::EditResRef result = r.GetBase()->Create(res::eDict);
        com::CreateGenericResponse(&result, true, {}, {});
        (void)r.AddPair(static_cast<const HStr&>(com::wyn::gid_Result), result);
    });
    // Four payloads that must be passed over: plain integers, a text id, an id that neither
    // request has (77), and an empty payload.
    for (const vynNetData& ignored : {notARes, vynNetData(textId), comtest::GenericAnswer(77, true), vynNetData()})
        comtest::Deliver(connection, context.mDesc, ignored);
    Frames(2);
    EXPECT_TRUE(done.empty());

    // The later request is answered first, to show that answers need not come in the order of the
    // requests.
    comtest::Deliver(connection, context.mDesc, comtest::GenericAnswer(second.Id(), true));
    Frames(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], second);
    bool ok = false;
    com::LoadGenericResponse(res::CResLock(second.Result()), &ok, nullptr, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(first.IsFinished());
    EXPECT_EQ(Responses(context.mDesc), 1u) << "the finished one took its delegate off";

    // The right id without "Result": an empty result, which reads as failed.
    comtest::Deliver(connection, context.mDesc,
                     comtest::Answer(
                         first.Id(), [](res::EditResRef&) {}, /*withResult=*/false));
    Frames(1);
    ASSERT_EQ(done.size(), 2u);
    // Set to true beforehand, so the false expected below has to be written by reading the empty
    // result and cannot be left over.
    ok = true;
    com::LoadGenericResponse(res::CResLock(first.Result()), &ok, nullptr, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Responses(context.mDesc), 0u);
}

// The result is read inside the answer when it ends the answer's nodes, and
// copied out when other pairs follow it: either way the request's result
// holds the same values, and nothing of the answer around it.
TEST_F(WyndellExchange, AResultReadsTheSameWhereverTheAnswerPlacesIt)
{
    // The pairs of the answer come out as Id, Result for kLast; Result, Id for kFirst; and Id,
    // Result, Tail for kBeforeAList. In the last two something follows the result.
    enum class EPlace { kLast, kFirst, kBeforeAList };
    for (const EPlace place : {EPlace::kLast, EPlace::kFirst, EPlace::kBeforeAList}) {
        SCOPED_TRACE(static_cast<int>(place));
        // Emptied on each turn, so a size of 1 below means this turn's request alone.
        done.clear();
        const comQuery q = Start("RequestLeaderboard");
        Frames(1);
        res::CUnmanagedRes answer = comtest::Document([&](res::EditRes& doc, res::EditResRef& r) {
            res::EditResRef result = doc.Create(res::eDict);
            com::CreateGenericResponse(&result, true, {}, {});
            res::EditResRef rows = doc.Create(res::eArray);
            (void)rows.Add(res::StrData("ann"));
            (void)result.AddPair(HStr("Rows"), rows);
            const HStr& id = static_cast<const HStr&>(com::wyn::gid_Id);
            const HStr& key = static_cast<const HStr&>(com::wyn::gid_Result);
            if (place != EPlace::kFirst) (void)r.AddPair(id, q.Id());
            (void)r.AddPair(key, result);
            if (place == EPlace::kFirst) (void)r.AddPair(id, q.Id());
            if (place == EPlace::kBeforeAList) {
                res::EditResRef tail = doc.Create(res::eArray);
                (void)tail.Add(res::StrData("not part of the result"));
                (void)r.AddPair(HStr("Tail"), tail);
            }
        });
        comtest::Deliver(connection, context.mDesc, vynNetData(answer));
        Frames(1);
        ASSERT_EQ(done.size(), 1u);
        const res::CResLock result(q.Result());
        bool ok = false;
        com::LoadGenericResponse(result, &ok, nullptr, nullptr);
        EXPECT_TRUE(ok);
        EXPECT_STREQ(result(HStr("Rows")).ArrayVal(0).AsChar(""), "ann");
        // The keys are compared with those of the "Result" inside the answer that was sent, so a
        // pair lost or added on the way shows. The two lookups after it check that the neighbours
        // "Tail" and "Id" cannot be reached from the result.
        EXPECT_EQ(Keys(result), Keys(res::CResLock(&answer)(static_cast<const HStr&>(com::wyn::gid_Result))));
        EXPECT_TRUE(result(HStr("Tail")).IsEmpty());
        EXPECT_TRUE(result(static_cast<const HStr&>(com::wyn::gid_Id)).IsEmpty());
    }
}

// The cancel itself produces a generic failure whose code is the one given to CancelQuery and
// whose text is "Process canceled " followed by that code.
TEST_F(WyndellExchange, ACancelBeforeTheAnswerEndsTheWaitAndALateAnswerIsIgnored)
{
    const comQuery q = Start("login");
    Frames(1);
    manager.CancelQuery(q, HStr("TIME_OUT"));
    Frames(1);
    ASSERT_EQ(done.size(), 1u);
    bool ok = true;
    HStr code, text;
    com::LoadGenericResponse(res::CResLock(q.Result()), &ok, &code, &text);
    EXPECT_FALSE(ok);
    EXPECT_EQ(code, HStr("TIME_OUT"));
    EXPECT_STREQ(text.c_str(), "Process canceled TIME_OUT");
    // The delegate is already gone before the late answer comes, so the delivery below finds no
    // executor to call and the count of callbacks stays at 1.
    EXPECT_EQ(Responses(context.mDesc), 0u);

    comtest::Deliver(connection, context.mDesc, comtest::GenericAnswer(q.Id(), true));
    Frames(1);
    EXPECT_EQ(done.size(), 1u);
    com::LoadGenericResponse(res::CResLock(q.Result()), &ok, nullptr, nullptr);
    EXPECT_FALSE(ok);
}

TEST_F(WyndellExchange, TheAnswerDelegateLeavesTheDescriptorItWasAddedToAfterAReconnection)
{
    const comQuery q = Start("login");
    Frames(1);
    // The handle is copied before Connect replaces the one in the context; without it the old
    // descriptor could not be looked at afterwards.
    const vynNetMsgDesc old = context.mDesc;
    ASSERT_EQ(Responses(old), 1u);

    // The system connects again: the context now holds another connection's
    // descriptor, and the waiting request is cancelled and ended.
    vynNetConnection again;
    ASSERT_NE(CRecordingTalker::Make(&again), nullptr);
    context.Connect(again, com::gid_MsgQuerySession);
    ASSERT_NE(context.mDesc, old);
    manager.CancelQuery(q, HStr("TIME_OUT"));
    Frames(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(Responses(old), 0u) << "a delegate left behind would call a destroyed executor";
    EXPECT_EQ(Responses(context.mDesc), 0u);
    comtest::Deliver(connection, old, comtest::GenericAnswer(q.Id(), true)); // reaches nobody
    // `again` is a local connection, so the context lets go of it here, before it is reset.
    // TearDown calls Disconnect a second time on the same context.
    context.Disconnect();
    again.Reset();
}

// A request made without a connection is accepted and stays open. The talker still exists and
// would record a send, so its empty list means that the executor sent nothing.
TEST_F(WyndellExchange, WithoutAConnectionNothingIsSentAndTheRequestWaitsForItsCancel)
{
    context.Disconnect();
    const comQuery q = Start("logout");
    Frames(3);
    EXPECT_TRUE(talker->mSent.empty());
    EXPECT_FALSE(q.IsFinished());
    manager.CancelQuery(q, HStr("CANT_NOT_CONNECT_COMM"));
    Frames(1);
    EXPECT_EQ(done.size(), 1u);
}

} // namespace
