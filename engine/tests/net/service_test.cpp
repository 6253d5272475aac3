// Local network services: the handle's answers, results one task run
// later through the delegates, failures, and service descriptions.
#include "vyn/net/service/CNetService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZeroConfFixture.h"

namespace servicetest {

using qor::vynNetService;
using qor::vynNetServiceDesc;
using qor::nettest::Name;
using qor::nettest::ValueOf;
using qor::sal::CNetZeroConfInProc;

// Records what one delegate receives. The delegate holds this object's address, so the tests
// declare it before the service, which is then destroyed first.
struct TResults {
    std::vector<vynNetService::EResult> results;
    vynNetService* dropOnResult = nullptr;
    void On(vynNetService& service, vynNetService::EResult r)
    {
        EXPECT_TRUE(service.IsOk());
        results.push_back(r);
        // Resets the test's own handle from inside the call, not the one passed in, so the service
        // may lose its last outside owner while its delegates are still being called.
        if (dropOnResult) dropOnResult->Reset();
    }
    vynNetService::TDelegate Delegate() { return vynNetService::TDelegate(this, &TResults::On); }
};

class NetService : public qortest::CZeroConfLoop {
protected:
    bool Create(vynNetService& service, TResults& results)
    {
        return qor::vynNetService_CreateLocal(&service, 4040, "local", "_QOR_RemoteControl._tcp", "host-tool",
                                              results.Delegate());
    }
};

// Every call on a handle without a service must return quietly: false, null or an invalid id, and
// FinishPublish does nothing. Two such handles compare equal.
TEST(NetServiceHandle, AnUnboundHandleAnswersNothing)
{
    vynNetService none;
    EXPECT_FALSE(none.IsOk());
    EXPECT_FALSE(none.BeginPublish());
    none.FinishPublish();
    EXPECT_EQ(none.GetUserData(), nullptr);
    EXPECT_EQ(none.ServiceId(), qor::vynNetServiceIdInvalid);
    EXPECT_FALSE(none.GetPublishConn().IsOk());
    EXPECT_TRUE(none == vynNetService());
}

TEST_F(NetService, ResultsArriveOneTaskRunLater)
{
    TResults results;
    vynNetService service;
    ASSERT_TRUE(Create(service, results));
    ASSERT_NE(service.GetUserData(), nullptr);
    // The type is in the user data as soon as the service is created, before anything is
    // published, while the service id is still invalid.
    const Name* type = ValueOf<Name>(*service.GetUserData(), "type");
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->c_str(), "CNetServiceLocal");
    EXPECT_EQ(service.ServiceId(), qor::vynNetServiceIdInvalid);

    struct TCase {
        const char* what;
        bool refuse;
        bool published;
        vynNetService::EResult result;
    } const cases[] = {
        {"published", false, true, vynNetService::ePublished},
        {"refused", true, false, vynNetService::ePublishFailed},
    };
    // Both cases use the same service, and the second begins without a FinishPublish for the
    // first. BeginPublish answers at once whether the registration was accepted, but the delegate
    // hears of it only in the next frame, even for a refusal.
    for (const TCase& c : cases) {
        results.results.clear();
        // Arms a failure for the next registration only, so the later BeginPublish calls succeed
        // again.
        if (c.refuse) mZeroConf.FailNext(CNetZeroConfInProc::eRegister, qor::sal::kZeroConfUnknown);
        EXPECT_EQ(service.BeginPublish(), c.published) << c.what;
        EXPECT_TRUE(results.results.empty()) << c.what;
        Frame();
        EXPECT_EQ(results.results, std::vector<vynNetService::EResult>{c.result}) << c.what;
        // Two more frames must not deliver the same result again.
        Frames(2);
        EXPECT_EQ(results.results.size(), 1u) << c.what;
    }

    // A connection failing while published reports at once.
    ASSERT_TRUE(service.BeginPublish());
    // Lets the ePublished result arrive and be cleared, so that only the failure can be in the
    // list afterwards.
    Frame();
    results.results.clear();
    mZeroConf.BreakConnections();
    (void)qor::sal::CRunLoop::GetCurrent().Pump();
    EXPECT_EQ(results.results, std::vector<vynNetService::EResult>{vynNetService::ePublishFailed});
    EXPECT_EQ(mZeroConf.RegisteredCount(), 0u);

    // Released with its last handle: withdrawn.
    ASSERT_TRUE(service.BeginPublish());
    // The registration exists as soon as BeginPublish returns; only its result waits for a frame.
    EXPECT_EQ(mZeroConf.RegisteredCount(), 1u);
    service.Reset();
    EXPECT_EQ(mZeroConf.RegisteredCount(), 0u);
    // The handle went while the publish result was still waiting, so these frames run the loop
    // with the service already released.
    Frames(2);
}

TEST_F(NetService, DelegatesAreAddedOnceEachAndRemovedWhole)
{
    TResults first, second;
    vynNetService service;
    ASSERT_TRUE(Create(service, first));
    // The second delegate is added twice and removed once, and an empty one is added as well.
    // After publishing, only the first has a result, so a repeated add leaves no extra entry and
    // the empty delegate does no harm.
    service.AddResultDelegate(second.Delegate());
    service.AddResultDelegate(second.Delegate());
    service.AddResultDelegate(vynNetService::TDelegate());
    service.RemoveResultDelegate(second.Delegate());
    ASSERT_TRUE(service.BeginPublish());
    Frame();
    EXPECT_EQ(first.results.size(), 1u);
    EXPECT_TRUE(second.results.empty()) << "a delegate registered twice and removed once is gone";

    // A delegate that lets go of the last handle does not free the service
    // before the others were called.
    service.AddResultDelegate(second.Delegate());
    // The first delegate was registered at creation, ahead of the second, and drops the test's
    // handle when called. The second must still get its result, through a handle that On checks is
    // valid.
    first.dropOnResult = &service;
    service.FinishPublish();
    ASSERT_TRUE(service.BeginPublish());
    Frame();
    EXPECT_FALSE(service.IsOk());
    EXPECT_EQ(second.results.size(), 1u);
    // Losing the last handle also withdrew the service, without a FinishPublish.
    EXPECT_EQ(mZeroConf.RegisteredCount(), 0u);
}

TEST_F(NetService, APublishedServiceIsBrowsedWithItsUserData)
{
    TResults results;
    vynNetService service;
    ASSERT_TRUE(Create(service, results));
    // Added before BeginPublish, so the value is already part of what is registered.
    service.GetUserData()->Add(Name("port"), 7070u);
    ASSERT_TRUE(service.BeginPublish());

    struct TSearcher final : qor::sal::INetZeroConfSearcher {
        void NotifySearchFailed() override {}
    } searcher;
    qor::salNetZeroConfServiceBrowser browser;
    ASSERT_TRUE(browser.BeginSearch(&searcher, "local", "_QOR_RemoteControl._tcp"));
    ASSERT_TRUE(RunUntil([&] { return browser.ServicesFound().size() == 1; }));
    const auto& found = *browser.ServicesFound()[0];
    EXPECT_EQ(found.mPort, 4040);
    // The device's address list is the published host.
    char addresses[513];
    ASSERT_TRUE(qor::salNetGetMyAddressNameList(addresses, sizeof addresses));
    EXPECT_STREQ(found.mAddress, addresses);
    ASSERT_NE(ValueOf<std::uint32_t>(found.mUserData, "port"), nullptr);
    EXPECT_EQ(*ValueOf<std::uint32_t>(found.mUserData, "port"), 7070u);
    EXPECT_NE(ValueOf<Name>(found.mUserData, "type"), nullptr);
}

TEST(NetServiceDesc, EqualityAssignmentAndText)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    // This test has no fixture, so it puts aside the current property holder, starts one of its
    // own and puts the old one back at the end.
    qor::CPropHolder* outer = qor::CPropDef::mHolder;
    qor::CPropDef::mHolder = nullptr;
    ASSERT_TRUE(qor::CPropHolder::StartGlobal());
    {
        vynNetServiceDesc a;
        std::snprintf(a.mAddress, sizeof a.mAddress, "Rink.Local");
        a.mPort = 80;
        a.mFullName = Name("rink._x._tcp.local.");
        a.mServiceId = qor::vynNetInt64(7);
        a.mConnectionId = qor::vynNetInt64(3);
        a.mCount = 5;
        ASSERT_TRUE(a.mUserData.MakeImp());
        a.mUserData.Add(Name("x"), 1u);

        // The descriptions compared differ from a in full name, ids, count and user data, yet the
        // first is equal: only address and port decide, and the address ignores case, as
        // "Rink.Local" equals "rink.local".
        struct TCase {
            const char* address;
            std::uint16_t port;
            bool equal;
        } const cases[] = {{"rink.local", 80, true}, {"rink.local", 81, false}, {"other", 80, false}};
        for (const TCase& c : cases) {
            vynNetServiceDesc b;
            std::snprintf(b.mAddress, sizeof b.mAddress, "%s", c.address);
            b.mPort = c.port;
            EXPECT_EQ(a == b, c.equal) << c.address << ":" << c.port;
        }
        // Comparing with an id instead of a description looks at the service id alone.
        EXPECT_TRUE(a == (qor::vynNetInt64(7)));
        EXPECT_FALSE(a == qor::vynNetServiceIdInvalid);

        vynNetServiceDesc b;
        b = a;
        EXPECT_TRUE(b == a);
        EXPECT_EQ(b.mServiceId, a.mServiceId);
        EXPECT_EQ(b.mConnectionId, qor::vynNetConnectionIdInvalid) << "the connection id is not copied";
        EXPECT_EQ(b.mCount, 0u) << "the count is not copied";
        ASSERT_NE(ValueOf<std::uint32_t>(b.mUserData, "x"), nullptr);

        char text[256];
        qor::dtl::TToStr<vynNetServiceDesc>::ToStr(text, sizeof text, &a);
        char service[64], connection[64];
        // The address is printed as it was stored, capitals included, with the port after a colon.
        const std::string expected =
            std::string("[ FullName:'rink._x._tcp.local.' Address:'Rink.Local:80' NetServiceId:'") +
            a.mServiceId.ToStr(service, sizeof service) + "' ConnId:'" +
            a.mConnectionId.ToStr(connection, sizeof connection) + "' ]";
        EXPECT_EQ(std::string(text), expected);
        // Cut to the buffer, always terminated.
        qor::dtl::TToStr<vynNetServiceDesc>::ToStr(text, 10, &a);
        // A buffer of 10 holds nine characters and the terminator, here "[ FullNam".
        EXPECT_EQ(std::string(text), expected.substr(0, 9));
    }
    // The block above has ended, so the descriptions and their user data are gone before the
    // holder they were made under is shut down.
    qor::CPropHolder::EndGlobal();
    qor::CPropDef::mHolder = outer;
}

} // namespace servicetest
