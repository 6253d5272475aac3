// A local service end to end, started as the program starts the network
// (platform network, net layer, reachability watch) with the settings the
// program ships: published with user data, browsed and resolved with them,
// changed and resolved again, withdrawn and gone, and nothing probed or
// announced beyond this process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZeroConfFixture.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "sal/NetPlatform.h"
#include "sal/net/posix/CNetReachability_Posix.h"
#include "vyn/net/msg/vynNetLayer.h"
#include "vyn/net/service/CNetService.h"
#include "vyn/net/socket/vynNetListenerFactory.h"
#include "vyn/streams/MemInputStream.h"

namespace servicee2e {

using qor::vynNetService;
using qor::nettest::Name;
using qor::nettest::ValueOf;
using qor::sal::CNetReachability;

// Collects the file in pieces of up to 4096 bytes until fread returns 0, then parses the text and
// binarizes it into doc. False means the file could not be opened, the text did not parse or the
// tree could not be binarized.
bool LoadShippedConfig(qor::res::CUnmanagedRes& doc)
{
    const std::string path = std::string(QOR_SOURCE_DIR) + "/data/appconfig_20.cfg";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
    std::fclose(f);
    qor::res::EditRes edit;
    qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    return qor::res::CTextParser::Load(&in, edit) && edit.Binarize(doc);
}

class ServiceEndToEnd : public qortest::CZeroConfLoop {
protected:
    void SetUp() override
    {
        CZeroConfLoop::SetUp();
        // The status is static and may hold a value from an earlier test. Starting from Unknown
        // lets the test body conclude that no host was probed.
        CNetReachability::SetHostNameStatus(CNetReachability::eNetStatus_Unknown);
        // The shipped settings: discovery in process, no host, loopback.
        ASSERT_TRUE(LoadShippedConfig(mConfig));
        const qor::res::CResLock net = qor::res::CResLock(&mConfig)(qor::res::CResLock::HStrNS("Net"));
        ASSERT_TRUE(qor::sal::CNetZeroConf::ReadSetting(net, &mDiscovery));
        ASSERT_TRUE(qor::sal::ReadNetReachabilitySettings(net, mReach));
        // Unlike the two reads above, this one fills no member; the test sees its effect through
        // vynNetListener_ListenEveryAddress.
        ASSERT_TRUE(qor::ReadNetListenerSettings(net));
        // The platform is installed before Init, the layer starts on top of it, and the watch is
        // started last, after its settings were read. TearDown undoes these steps in reverse.
        mOldPlatform = qor::sal::CNetPlatform::SetPlatform(&mPlatform);
        ASSERT_TRUE(qor::sal::CNetPlatform::Init());
        ASSERT_TRUE(mLayer.Init());
        mOldWatch = CNetReachability::SetWatch(&mReach);
        CNetReachability::Start();
    }
    void TearDown() override
    {
        // The watch and the platform are members of this fixture but installed globally by
        // address, so both are stopped and replaced by the previous ones before the fixture is
        // destroyed.
        CNetReachability::Stop();
        (void)CNetReachability::SetWatch(mOldWatch);
        mLayer.End();
        qor::sal::CNetPlatform::End();
        (void)qor::sal::CNetPlatform::SetPlatform(mOldPlatform);
        CZeroConfLoop::TearDown();
    }

    qor::res::CUnmanagedRes mConfig;
    // Starts as a back end the shipped settings do not choose, so finding eLocal later proves that
    // the setting was read.
    qor::sal::CNetZeroConf::EBackEnd mDiscovery = qor::sal::CNetZeroConf::eAvahi;
    qor::sal::CPosixReachabilityWatch mReach;
    qor::sal::INetReachabilityWatch* mOldWatch = nullptr;
    qor::sal::CPosixNetPlatform mPlatform;
    qor::sal::INetPlatform* mOldPlatform = nullptr;
    qor::vyn::net::CNetLayer mLayer;
};

TEST_F(ServiceEndToEnd, PublishedBrowsedChangedAndWithdrawnWithinTheProcess)
{
    // Nothing leaves the machine by default.
    EXPECT_EQ(mDiscovery, qor::sal::CNetZeroConf::eLocal);
    EXPECT_STREQ(mReach.GetHost(), "");
    EXPECT_FALSE(qor::vynNetListener_ListenEveryAddress());
    EXPECT_EQ(CNetReachability::mHostNameStatus, CNetReachability::eNetStatus_Unknown) << "a host was probed";
    // The internet status has left Unknown although the host is empty, so the watch did run and
    // merely had no host to ask.
    EXPECT_NE(CNetReachability::mInternetStatus, CNetReachability::eNetStatus_Unknown);

    std::vector<vynNetService::EResult> results;
    struct TLog {
        std::vector<vynNetService::EResult>* results;
        void On(vynNetService&, vynNetService::EResult r) { results->push_back(r); }
    } log{&results};
    // Declared after the log and the results its delegate points to, so it is destroyed before
    // them.
    vynNetService service;
    ASSERT_TRUE(qor::vynNetService_CreateLocal(&service, 5050, "local", "_QOR_RemoteControl._tcp", "rink-e2e",
                                               vynNetService::TDelegate(&log, &TLog::On)));
    // The returned handle is kept because the value is changed through it after publishing.
    const std::uint32_t level = service.GetUserData()->Add(Name("level"), 1u);
    ASSERT_TRUE(service.BeginPublish());
    Frame();
    ASSERT_EQ(results, std::vector<vynNetService::EResult>{vynNetService::ePublished});

    struct TSearcher final : qor::sal::INetZeroConfSearcher {
        int failures = 0;
        void NotifySearchFailed() override { ++failures; }
    } searcher;
    // The searcher is declared first so that it outlives the browser that was given its address.
    qor::salNetZeroConfServiceBrowser browser;
    ASSERT_TRUE(browser.BeginSearch(&searcher, "local", "_QOR_RemoteControl._tcp"));
    ASSERT_TRUE(RunUntil([&] { return browser.ServicesFound().size() == 1; }));
    // This pointer is kept across the change below, which is expected to update the same entry in
    // place and not to replace it. It is not used after the withdrawal.
    const auto* found = browser.ServicesFound()[0];
    EXPECT_EQ(found->mPort, 5050);
    EXPECT_STREQ(found->mServiceName.c_str(), "rink-e2e");
    ASSERT_NE(ValueOf<std::uint32_t>(found->mUserData, "level"), nullptr);
    EXPECT_EQ(*ValueOf<std::uint32_t>(found->mUserData, "level"), 1u);
    // The test added only "level"; "type" is put there by the service itself.
    EXPECT_NE(ValueOf<Name>(found->mUserData, "type"), nullptr);

    *service.GetUserData()->GetValueAs<std::uint32_t>(level) = 2;
    // Writing the value is all the test does: there is no second BeginPublish. The entry's count
    // reaching 1 marks the arrival of the change, and only then is the new value compared.
    ASSERT_TRUE(RunUntil([&] { return found->mCount == 1; }));
    EXPECT_EQ(*ValueOf<std::uint32_t>(found->mUserData, "level"), 2u);

    service.FinishPublish();
    ASSERT_TRUE(RunUntil([&] { return browser.ServicesFound().empty(); }));
    EXPECT_EQ(mZeroConf.RegisteredCount(), 0u);
    EXPECT_EQ(searcher.failures, 0);
    // Still the single ePublished: neither the changed user data nor the withdrawal reported a
    // result.
    EXPECT_EQ(results.size(), 1u);
}

} // namespace servicee2e
