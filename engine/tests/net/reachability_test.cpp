// Reachability: the status texts and conversion, the statuses a watch
// stores at its start and on each notification, the host setting, and the
// Linux watch on the run loop.
#include "sal/net/posix/CNetReachability_Posix.h"

#include <gtest/gtest.h>

#include <string>

#include "ConfigText.h"
#include "res/CResLock.h"
#include "vyn/strings/CHStrMgr.h"

namespace reachtest {

using qor::sal::CNetReachability;
using qor::sal::CPosixReachabilityWatch;

// Takes the place of the system's measurement: the watch calls Measure and gets whatever the test
// last put into measure. A test changes the network by changing that field before the next
// measurement.
struct TProbe {
    CPosixReachabilityWatch::TMeasure measure;
    std::string lastHost;
    int calls = 0;
    // Static because the watch takes a plain function and a context pointer; the context leads
    // back to the probe object.
    static CPosixReachabilityWatch::TMeasure Measure(const char* host, void* context)
    {
        auto* self = static_cast<TProbe*>(context);
        ++self->calls;
        // Copied, so the test can read it after the call. Without a named host the watch passes an
        // empty text and not null, which this assignment could not take.
        self->lastHost = host;
        return self->measure;
    }
};

// The statuses are static members shared by the whole process, so each test begins and ends with
// all three set to unknown.
class Reachability : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        mWatch.SetProbe(&TProbe::Measure, &mProbe);
    }
    void TearDown() override
    {
        // Stopped before the reset, since a watch that still listens could store new statuses
        // after it.
        mWatch.Stop();
        Reset();
    }
    static void Reset()
    {
        CNetReachability::SetLocalStatus(CNetReachability::eNetStatus_Unknown);
        CNetReachability::SetInternetStatus(CNetReachability::eNetStatus_Unknown);
        CNetReachability::SetHostNameStatus(CNetReachability::eNetStatus_Unknown);
    }
    // Declared before the watch and so destroyed after it, because the watch keeps a pointer to
    // this probe.
    TProbe mProbe;
    CPosixReachabilityWatch mWatch;
};

TEST(ReachabilityStatus, TextsAndConversion)
{
    // 4 and -1 lie just outside the known values on either side and must get the fallback text.
    struct TText {
        std::int32_t status;
        const char* text;
    } const texts[] = {
        {0, "eNetStatus_Unknown"},          {1, "eNetStatus_NotReachable"}, {2, "eNetStatus_ReachableViaWWAN"},
        {3, "eNetStatus_ReachableViaWiFi"}, {4, "**** Unknown ****"},       {-1, "**** Unknown ****"},
    };
    for (const TText& t : texts) EXPECT_STREQ(CNetReachability::GetStatusStr(t.status), t.text) << t.status;

    // An unlisted platform value such as 7 becomes not reachable. No row gives unknown, which
    // stays the mark of a status that was not measured.
    struct TConversion {
        std::int32_t platform;
        CNetReachability::ENetStatus status;
    } const conversions[] = {
        {CNetReachability::ePlatform_ReachableViaWiFi, CNetReachability::eNetStatus_ReachableViaWiFi},
        {CNetReachability::ePlatform_ReachableViaWWAN, CNetReachability::eNetStatus_ReachableViaWWAN},
        {CNetReachability::ePlatform_NotReachable, CNetReachability::eNetStatus_NotReachable},
        {7, CNetReachability::eNetStatus_NotReachable},
    };
    for (const TConversion& c : conversions)
        EXPECT_EQ(CNetReachability::TranslateStatus(c.platform), c.status) << c.platform;
}

TEST_F(Reachability, StartMeasuresEveryLinkAndNotificationsChangeOnlyWhatChanged)
{
    // Before any start the internet status is neither reachable nor not.
    EXPECT_EQ(CNetReachability::mInternetStatus, CNetReachability::eNetStatus_Unknown);

    ASSERT_TRUE(mWatch.SetHost("example.invalid"));
    mWatch.Start();
    // No network: every status measured, none left unknown.
    EXPECT_EQ(CNetReachability::mHostNameStatus, CNetReachability::eNetStatus_NotReachable);
    EXPECT_EQ(CNetReachability::mInternetStatus, CNetReachability::eNetStatus_NotReachable);
    EXPECT_EQ(CNetReachability::mLocalStatus, CNetReachability::eNetStatus_NotReachable);
    EXPECT_EQ(mProbe.lastHost, "example.invalid");

    // Only the internet part changes; the next measurement reports the other two as before, and
    // they must keep their values.
    mProbe.measure.mInternet = CNetReachability::ePlatform_ReachableViaWWAN;
    // Called directly in place of a notification from the system, so the test needs no real change
    // of the network.
    mWatch.Refresh();
    EXPECT_EQ(CNetReachability::mInternetStatus, CNetReachability::eNetStatus_ReachableViaWWAN);
    EXPECT_EQ(CNetReachability::mHostNameStatus, CNetReachability::eNetStatus_NotReachable);
    EXPECT_EQ(CNetReachability::mLocalStatus, CNetReachability::eNetStatus_NotReachable);

    // Statuses keep their last values after the stop.
    mWatch.Stop();
    EXPECT_EQ(CNetReachability::mInternetStatus, CNetReachability::eNetStatus_ReachableViaWWAN);
    EXPECT_FALSE(mWatch.IsListening());
}

TEST_F(Reachability, NoHostIsMeasuredUnlessOneIsNamed)
{
    // The probe reports the host as reachable, yet the status must stay unknown while no host is
    // named: the watch ignores that part of the answer.
    mProbe.measure.mHost = CNetReachability::ePlatform_ReachableViaWiFi;
    mWatch.Start();
    EXPECT_EQ(mProbe.lastHost, "");
    EXPECT_EQ(CNetReachability::mHostNameStatus, CNetReachability::eNetStatus_Unknown);
    EXPECT_EQ(CNetReachability::mInternetStatus, CNetReachability::eNetStatus_NotReachable);

    // Naming a host while started measures at once.
    ASSERT_TRUE(mWatch.SetHost("example.invalid"));
    EXPECT_EQ(CNetReachability::mHostNameStatus, CNetReachability::eNetStatus_ReachableViaWiFi);
    // A name of 300 characters is refused whole and not cut, and the earlier name stays in force.
    EXPECT_FALSE(mWatch.SetHost(std::string(300, 'h').c_str()));
    EXPECT_STREQ(mWatch.GetHost(), "example.invalid");
}

TEST_F(Reachability, TheSystemWatchListensOnTheRunLoopAndMeasuresThisMachine)
{
    // A null probe brings back the system's own measurement.
    mWatch.SetProbe(nullptr, nullptr);
    ASSERT_TRUE(mWatch.SetHost("localhost"));
    mWatch.Start();
    // Every status measured; the host on this machine is reached locally.
    EXPECT_EQ(CNetReachability::mHostNameStatus, CNetReachability::eNetStatus_ReachableViaWiFi);
    // The machine running the test may or may not have a network, so the test asks only that a
    // value was stored.
    EXPECT_NE(CNetReachability::mInternetStatus, CNetReachability::eNetStatus_Unknown);
    EXPECT_NE(CNetReachability::mLocalStatus, CNetReachability::eNetStatus_Unknown);
    // Where route sockets may be opened, the watch leaves the loop at its stop.
    const std::int32_t watched = qor::sal::CRunLoop::GetCurrent().Count();
    // Read before the stop, which clears it. If the watch was listening, the loop's count falls by
    // one, say from 3 to 2; if no route socket could be opened, the count must not change.
    const bool listening = mWatch.IsListening();
    mWatch.Stop();
    EXPECT_EQ(qor::sal::CRunLoop::GetCurrent().Count(), watched - (listening ? 1 : 0));
}

TEST(ReachabilitySetting, NamesTheHostOrLeavesItOff)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    struct TCase {
        const char* text;
        bool ok;
        const char* host;
    } const cases[] = {
        {"{ .Net { .ScrambleKey 7 } }", true, ""},
        {"{ .Net { .ReachabilityHost \"\" } }", true, ""},
        {"{ .Net { .ReachabilityHost \"status.example.org\" } }", true, "status.example.org"},
        {"{ .Net { .ReachabilityHost [ 1 2 ] } }", false, ""},
    };
    for (const TCase& c : cases) {
        qor::res::CUnmanagedRes doc;
        ASSERT_TRUE(qortest::LoadConfigText(c.text, doc)) << c.text;
        CPosixReachabilityWatch watch;
        // A host set beforehand shows that reading the settings clears it when the entry is
        // absent, empty or of the wrong kind, and does not just leave it alone.
        ASSERT_TRUE(watch.SetHost("before"));
        // The lock refers to the document, which is declared earlier and so outlives it.
        const qor::res::CResLock root(&doc);
        EXPECT_EQ(qor::sal::ReadNetReachabilitySettings(root(qor::res::CResLock::HStrNS("Net")), watch), c.ok)
            << c.text;
        EXPECT_STREQ(watch.GetHost(), c.host) << c.text;
    }
}

} // namespace reachtest
