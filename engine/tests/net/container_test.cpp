// Message descriptor containers: bindings by name, payload kinds, default
// responses and what ending or starting one again undoes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PipeNet.h"
#include "vyn/net/connection/vynNetMsgDescContainer.h"

using qor::vynNetConnection;
using qor::vynNetMsgDesc;
using qor::vynNetMsgDescContainer;
using CName = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace {

// Two separate targets give two delegates that compare as different, so a test can tell which
// response was removed.
struct TCalls {
    std::vector<std::string> calls;
    void One(qor::vynNetResponseParams*) { calls.push_back("one"); }
    void Two(qor::vynNetResponseParams*) { calls.push_back("two"); }
};

class Container : public qortest::CPipeNetLoop {
protected:
    void SetUp() override
    {
        CPipeNetLoop::SetUp();
        // A talker acting as the master side: its messages get ids at once,
        // and its registry adds no responses of its own.
        ASSERT_TRUE(qor::vyn::CNetPipeSocket::CreatePair(near, far));
        ASSERT_TRUE(qor::vynNetConnection_CreateTalker(&connection, near, true, {}));
        ASSERT_TRUE(container.Init(connection));
    }
    void TearDown() override
    {
        // Released from the outside in: the container is bound to the connection, and the
        // connection uses the near socket, so each goes before what it depends on.
        container = vynNetMsgDescContainer();
        connection.Reset();
        near.Reset();
        far.Reset();
        CPipeNetLoop::TearDown();
    }
    // Gives 0 both for a message without responses and for one that was never registered, since an
    // unbound descriptor must not be asked for its responses. Where the difference matters, tests
    // check IsOk() as well.
    std::size_t ResponsesOf(const char* name)
    {
        const vynNetMsgDesc& d = container[CName(name)];
        return d.IsOk() ? d.Responses()->size() : 0;
    }
    vynNetMsgDesc::TResponse One() { return {&calls, &TCalls::One}; }
    vynNetMsgDesc::TResponse Two() { return {&calls, &TCalls::Two}; }

    qor::vynNetSocket near, far;
    vynNetConnection connection;
    vynNetMsgDescContainer container;
    TCalls calls;
};

TEST_F(Container, PayloadKindsAndTheFirstRegistrationWins)
{
    struct TKind {
        const char* name;
        // The three add methods share this signature, so one loop can run them all.
        bool (vynNetMsgDescContainer::*add)(const CName&);
        qor::dtl::TTypeId type;
        std::uint16_t size;
    };
    const TKind kinds[] = {
        {"Table", &vynNetMsgDescContainer::AddMsgPropTable, qor::dtl::TypeId<qor::CPropTable>(), 0xfffe},
        {"Res", &vynNetMsgDescContainer::AddMsgRes, qor::dtl::TypeId<qor::res::CRes>(), 0xfffe},
        {"Block", &vynNetMsgDescContainer::AddMsgVariable, 0, 0xfffe},
    };
    for (const TKind& k : kinds) {
        SCOPED_TRACE(k.name);
        // All three kinds expect the same size and are told apart by type id, which is 0 for the
        // plain block.
        EXPECT_TRUE((container.*k.add)(CName(k.name)));
        EXPECT_EQ(container[CName(k.name)].DataTypeId(), k.type);
        EXPECT_EQ(container[CName(k.name)].DataTypeSize(), k.size);
    }
    container.AddMsg(CName("Plain"));
    EXPECT_EQ(container[CName("Plain")].DataTypeSize(), 0);

    EXPECT_TRUE(container.AddMsg(CName("Four"), qor::dtl::TypeId<std::int32_t>(), 4));
    // The second add reports success yet changes nothing. Had it replaced the first, the size
    // would read 0xfffe and the type id 0 instead of 4 and the integer's id.
    EXPECT_TRUE(container.AddMsgVariable(CName("Four")));
    EXPECT_EQ(container[CName("Four")].DataTypeSize(), 4);
    EXPECT_EQ(container[CName("Four")].DataTypeId(), qor::dtl::TypeId<std::int32_t>());

    // An entry asked for first is filled by a later add.
    EXPECT_EQ(container[CName("Soon")].MsgId(), qor::kNetMsgIdNone);
    container.AddMsg(CName("Soon"));
    EXPECT_NE(container[CName("Soon")].MsgId(), qor::kNetMsgIdNone);
}

TEST_F(Container, BindingsDefaultsAndWhatInitUndoes)
{
    EXPECT_TRUE(container.BindResponse(CName("Never"), One())); // registers it without payload
    EXPECT_EQ(container[CName("Never")].DataTypeSize(), 0);
    EXPECT_EQ(ResponsesOf("Never"), 1u);

    EXPECT_TRUE(container.BindDefaultResponse(CName("NoDefault"))); // nothing to bind yet
    EXPECT_FALSE(container[CName("NoDefault")].IsOk());

    EXPECT_TRUE(container.SetDefaultResponse(One()));
    // With a default now set, the same call that did nothing for NoDefault registers the message
    // and binds the response.
    EXPECT_TRUE(container.BindDefaultResponse(CName("Tick")));
    EXPECT_EQ(ResponsesOf("Tick"), 1u);
    // Removal goes by comparing delegates, not by how they were bound, so Never loses the response
    // it got through BindResponse(). The new default is not bound in its place: Tick drops from 1
    // to 0 and stays there until it is bound again.
    EXPECT_TRUE(container.SetDefaultResponse(Two())); // the old default leaves every message
    EXPECT_EQ(ResponsesOf("Tick"), 0u);
    EXPECT_EQ(ResponsesOf("Never"), 0u); // it was the same delegate

    EXPECT_TRUE(container.BindResponse(CName("Twice"), Two()));
    EXPECT_TRUE(container.BindResponse(CName("Twice"), Two()));
    // Binding does not filter duplicates; the same delegate is held twice.
    EXPECT_EQ(ResponsesOf("Twice"), 2u);
    // A copy, because Init() empties the container's own entry. Through the copy the message can
    // still be seen, with its responses gone from 2 to 0.
    const vynNetMsgDesc twice = container[CName("Twice")];

    ASSERT_TRUE(container.Init(connection)); // unbinds and forgets
    EXPECT_EQ(twice.Responses()->size(), 0u);
    EXPECT_FALSE(container[CName("Twice")].IsOk());
}

TEST_F(Container, UnboundHandleAndUnboundConnection)
{
    // A default-constructed handle has no container behind it, so adding and binding return false
    // and lookups give an unbound descriptor.
    vynNetMsgDescContainer none;
    EXPECT_FALSE(none.AddMsgVariable(CName("X")));
    EXPECT_FALSE(none.BindResponse(CName("X"), One()));
    EXPECT_FALSE(none.SetDefaultResponse(One()));
    EXPECT_FALSE(none.BindDefaultResponse(CName("X")));
    EXPECT_FALSE(none[CName("X")].IsOk());
    none[CName("X")] = container[CName("Y")]; // writing through the shared one changes nothing later
    container.AddMsg(CName("Y"));
    EXPECT_FALSE(none[CName("Z")].IsOk());

    vynNetConnection unbound;
    vynNetMsgDescContainer loose;
    // Init() returns false here but still leaves the handle with a container. That is why
    // BindResponse() succeeds, unlike on the handle above, while the message itself stays
    // unregistered for lack of a connection.
    EXPECT_FALSE(loose.Init(unbound));
    EXPECT_TRUE(loose.IsOk()); // bound to a container that serves no connection
    EXPECT_TRUE(loose.BindResponse(CName("X"), One()));
    EXPECT_FALSE(loose[CName("X")].IsOk());
}

} // namespace
