// The Avahi discovery back end: without a daemon every operation fails at
// once and leaves nothing behind; with one (and only when asked, since it
// announces on the local network), a service goes all the way from
// publishing to a resolve with its user data.
#include "sal/net/avahi/CNetZeroConfAvahi.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "ZeroConfFixture.h"

namespace avahitest {

using qor::CPropTable;
using qor::nettest::Name;
using qor::nettest::ValueOf;
using qor::sal::CNetZeroConfAvahi;

struct TReplies final : qor::sal::INetZeroConfReplies {};

TEST(ZeroConfAvahi, WithoutADaemonEveryOperationFailsCleanly)
{
    if (CNetZeroConfAvahi::IsDaemonRunning()) GTEST_SKIP() << "an Avahi daemon answers on this machine";
    CNetZeroConfAvahi avahi;
    TReplies replies;
    const std::uint8_t txt[] = {3, 'a', '=', '1'};
    qor::sal::INetZeroConfRef* ref = reinterpret_cast<qor::sal::INetZeroConfRef*>(&replies);
    EXPECT_EQ(avahi.Register(&ref, "rink", "_qortest._tcp", "local", nullptr, 0x9A1F, sizeof txt, txt),
              qor::sal::kZeroConfServiceNotRunning);
    EXPECT_EQ(ref, nullptr);
    ref = reinterpret_cast<qor::sal::INetZeroConfRef*>(&replies);
    EXPECT_EQ(avahi.Browse(&ref, "_qortest._tcp", "local", &replies), qor::sal::kZeroConfServiceNotRunning);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(avahi.Resolve(&ref, "rink", "_qortest._tcp", "local", &replies), qor::sal::kZeroConfServiceNotRunning);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(avahi.UpdateRecord(nullptr, sizeof txt, txt), qor::sal::kZeroConfBadParam);
}

class ZeroConfAvahiLive : public qortest::CZeroConfLoop {
protected:
    void SetUp() override
    {
        // Announcing reaches every host of the local network: only where a
        // harness has set up a network of its own (a namespace with a veth
        // pair and a daemon in it) and says so.
        if (!std::getenv("QOR_AVAHI_NETNS"))
            GTEST_SKIP() << "announces on the network: runs only in a prepared network namespace (QOR_AVAHI_NETNS)";
        if (!CNetZeroConfAvahi::IsDaemonRunning()) GTEST_SKIP() << "no Avahi daemon answers";
        CZeroConfLoop::SetUp();
        mStarted = true;
        (void)qor::sal::CNetZeroConf::SetBackEnd(&mAvahi);
    }
    void TearDown() override
    {
        if (mStarted) CZeroConfLoop::TearDown();
    }
    CNetZeroConfAvahi mAvahi;
    bool mStarted = false;
};

TEST_F(ZeroConfAvahiLive, APublishedServiceIsResolvedWithItsUserData)
{
    struct TPublisher final : qor::sal::INetZeroConfPublisher {
        int errors = 0;
        void NotityPublishError() override { ++errors; }
    } publisher;
    struct TSearcher final : qor::sal::INetZeroConfSearcher {
        int failures = 0;
        void NotifySearchFailed() override { ++failures; }
    } searcher;
    CPropTable data;
    ASSERT_TRUE(data.MakeImp());
    data.Add(Name("level"), 5u);
    qor::salNetZeroConfService service;
    ASSERT_TRUE(service.BeginPublish(&publisher, 4545, "local", "_qortest._tcp", "qor-avahi-test", nullptr, &data));
    qor::salNetZeroConfServiceBrowser browser;
    ASSERT_TRUE(browser.BeginSearch(&searcher, "local", "_qortest._tcp"));
    for (int i = 0; i < 3000 && browser.ServicesFound().empty(); ++i) {
        Frame();
        usleep(2000);
    }
    ASSERT_EQ(browser.ServicesFound().size(), 1u);
    const auto* found = browser.ServicesFound()[0];
    EXPECT_EQ(found->mPort, 4545);
    EXPECT_NE(found->mAddress[0], 0) << "the addresses found, joined with ';'";
    ASSERT_NE(ValueOf<std::uint32_t>(found->mUserData, "level"), nullptr);
    EXPECT_EQ(*ValueOf<std::uint32_t>(found->mUserData, "level"), 5u);
    EXPECT_EQ(publisher.errors, 0);
    EXPECT_EQ(searcher.failures, 0);
}

} // namespace avahitest
