// The analytics wrapper: events as JSON POSTs to the configured endpoint,
// against a recording server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include <string>

#include "RecordingHttpServer.h"
#include "analytics/LibAnalytics.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace qor {
namespace {

using test::CRecordingHttpServer;

// A configuration document from its text.
struct TConfig {
    // Parses at construction and keeps the result in loaded instead of failing there, so a test
    // asserts it before it reads Root().
    explicit TConfig(const std::string& text)
    {
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        loaded = res::CTextParser::Load(&in, doc);
    }
    // The lock is made from the address of doc, so the TConfig has to stay in place while the lock
    // is in use.
    res::CResLock Root() { return res::CResLock(&doc); }
    res::CUnmanagedRes doc;
    bool loaded = false;
};

// Polls until nothing is waiting or five seconds have passed. It returns at once when the queue is
// empty, so cases that never started can call it too. A timeout is not reported here; it shows in
// the caller's checks on what arrived.
void DrainEvents(CLibAnalytics& analytics)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The count has to cover the request in flight as well as the queued ones, or the loop would
    // stop before the last answer.
    while (analytics.GetWaitingCount() && std::chrono::steady_clock::now() < end) {
        analytics.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(Analytics, EventsArriveInOrderAsJsonObjectsWithTheDevicesKey)
{
    CRecordingHttpServer server;
    // An empty 204 counts as delivered: the dropped count at the end of the test stays 0.
    server.SetAnswer("/events", {204, ""});
    TConfig config("{ .Analytics { .Endpoint \"" + server.Url("/events") + "\" } }");
    ASSERT_TRUE(config.loaded);
    // Built from the configuration, the wrapper is started without a call to InitAnalytics; the
    // tests that build it from settings make that call themselves. The true selects the tablet
    // key, which the header check below expects.
    CLibAnalytics analytics(config.Root(), true);
    ASSERT_TRUE(analytics.IsStarted());

    // An event sent without a parameter arrives with the value "NA".
    analytics.SendEvent("Menu", "Viewed");
    analytics.SendEventWithParameters("Menu", "Button", "Play");
    analytics.SendEventWithParameters("Gameplay", "Cell", "12,8");
    DrainEvents(analytics);

    const auto records = server.GetRecords();
    // Fatal on a mismatch, because the loop below indexes three records.
    ASSERT_EQ(records.size(), 3u);
    const char* bodies[] = {
        R"({"category":"Menu","key":"Viewed","value":"NA"})",
        R"({"category":"Menu","key":"Button","value":"Play"})",
        R"({"category":"Gameplay","key":"Cell","value":"12,8"})",
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].mMethod, "POST");
        EXPECT_EQ(records[i].mPath, "/events");
        EXPECT_EQ(records[i].mContentType, "application/json");
        EXPECT_EQ(records[i].mBody, bodies[i]);
        const auto key = records[i].mHeaders.find("X-Application-Key");
        ASSERT_NE(key, records[i].mHeaders.end());
        EXPECT_EQ(key->second, "QZ7PLRT2WNBX3HCA5MEK");
    }
    EXPECT_EQ(analytics.GetDroppedCount(), 0u);
}

TEST(Analytics, SendsNothingUnlessAnEndpointIsSetAndTheCommunityIsOn)
{
    CRecordingHttpServer server;
    // A fragment without the outer braces; the space at its end separates it from the .Community
    // list that some cases append.
    const std::string endpoint = ".Analytics { .Endpoint \"" + server.Url("/e") + "\" } ";
    struct TCase {
        const char* name;
        std::string config;
        bool starts;
    };
    // In the "community off" row the first entry has no .Enabled and the second one's 0 still
    // turns sending off. In the "community on" row a 1 ahead of a 0 leaves it on. A list without a
    // switch, or no list, counts as on.
    const TCase cases[] = {
        {"no endpoint (the default)", "{ }", false},
        {"empty endpoint", "{ .Analytics { .Endpoint \"\" } }", false},
        {"not an http address", "{ .Analytics { .Endpoint \"file:///tmp/x\" } }", false},
        {"community off", "{ " + endpoint + ".Community [ { .type GCenter } { .Enabled 0 } ] }", false},
        {"community on", "{ " + endpoint + ".Community [ { .Enabled 1 } { .Enabled 0 } ] }", true},
        {"community without a switch", "{ " + endpoint + ".Community [ { .type GCenter } ] }", true},
        {"no community list", "{ " + endpoint + "}", true},
    };
    // One server serves the whole table, so the count is cumulative: it stays 0 through the first
    // four cases, then goes 1, 2, 3.
    std::size_t expected = 0;
    for (const TCase& c : cases) {
        TConfig config(c.config);
        ASSERT_TRUE(config.loaded) << c.name;
        CLibAnalytics analytics(ReadAnalyticsSettings(config.Root(), false));
        EXPECT_EQ(analytics.InitAnalytics(config.Root()), c.starts) << c.name;
        // Sent in the cases that did not start as well; there it must leave the server's count
        // unchanged.
        analytics.SendEvent("Menu", c.name);
        DrainEvents(analytics);
        if (c.starts) ++expected;
        EXPECT_EQ(server.GetRecords().size(), expected) << c.name;
    }
}

TEST(Analytics, KeysAreSettingsWithTheShippedDefaults)
{
    struct TCase {
        const char* config;
        bool tablet;
        const char* key;
    };
    // The third row sets an empty key, which falls back to the default just as a missing one does.
    const TCase cases[] = {
        {"{ }", true, "QZ7PLRT2WNBX3HCA5MEK"},
        {"{ }", false, "R5TKW2NZLQ8HBX7PCAMJ"},
        {"{ .Analytics { .PhoneKey \"\" } }", false, "R5TKW2NZLQ8HBX7PCAMJ"},
        {"{ .Analytics { .TabletKey \"TABLETKEY\" .PhoneKey \"PHONEKEY\" } }", true, "TABLETKEY"},
        {"{ .Analytics { .TabletKey \"TABLETKEY\" .PhoneKey \"PHONEKEY\" } }", false, "PHONEKEY"},
    };
    for (const TCase& c : cases) {
        TConfig config(c.config);
        ASSERT_TRUE(config.loaded) << c.config;
        // The key is settled by the settings alone, so it can be read without InitAnalytics.
        const CLibAnalytics analytics(ReadAnalyticsSettings(config.Root(), c.tablet));
        EXPECT_EQ(analytics.GetApplicationKey(), c.key) << c.config << " tablet " << c.tablet;
    }
}

TEST(Analytics, EventTextsAreEscapedAndBounded)
{
    struct TCase {
        const char* name;
        std::string value;
        std::string json;
    };
    const std::string longAscii(CLibAnalytics::kMaxText + 10, 'a');
    // "é" is two bytes: cut at an odd limit, the whole sequence goes.
    const std::string longUtf8 = std::string(CLibAnalytics::kMaxText - 1, 'a') + "\xC3\xA9";
    // In the last row the text is kMaxText + 1 bytes long. A plain cut at kMaxText would keep the
    // first byte of the two-byte sequence, so the expected text ends one byte short of the limit.
    const TCase cases[] = {
        {"quote and backslash", "say \"hi\" \\o/", R"(say \"hi\" \\o/)"},
        {"control characters", "a\nb\tc\x01", R"(a\nb\tc\u0001)"},
        {"utf-8 kept", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"long text cut", longAscii, std::string(CLibAnalytics::kMaxText, 'a')},
        {"cut before a sequence", longUtf8, std::string(CLibAnalytics::kMaxText - 1, 'a')},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CLibAnalytics::EventJson("Menu", "k", c.value.c_str()),
                  R"({"category":"Menu","key":"k","value":")" + c.json + "\"}")
            << c.name;
    // Null texts become empty strings here; the "NA" of an event without a parameter is not put in
    // by this function.
    EXPECT_EQ(CLibAnalytics::EventJson(nullptr, nullptr, nullptr), R"({"category":"","key":"","value":""})");
}

// A client that answers every request at the next poll with one status
// and keeps the bodies it was sent.
class CAnsweringClient final : public sal::http::IHttpClient {
public:
    explicit CAnsweringClient(sal::http::TResponse answer) : mAnswer(std::move(answer)) {}
    // Queues the callback and returns; done runs from Poll, not from inside Send. Ids count up
    // from 1.
    sal::http::TRequestId Send(sal::http::TRequest request, sal::http::TDone done) override
    {
        mBodies.push_back(request.mBody);
        mPending.push_back({++mId, std::move(done)});
        return mId;
    }
    void Cancel(sal::http::TRequestId) override {}
    void Poll() override
    {
        std::vector<std::pair<sal::http::TRequestId, sal::http::TDone>> batch;
        // The batch is taken out first, since a callback may send the next request: that one lands
        // in mPending, not in the vector being walked, and is answered at the following poll.
        batch.swap(mPending);
        for (auto& [id, done] : batch) done(id, mAnswer);
    }
    std::size_t GetPendingCount() const override { return mPending.size(); }
    void Wait(std::uint32_t) override {}

    std::vector<std::string> mBodies;

private:
    sal::http::TResponse mAnswer;
    std::vector<std::pair<sal::http::TRequestId, sal::http::TDone>> mPending;
    sal::http::TRequestId mId = 0;
};

TEST(Analytics, FailedAndSurplusEventsAreDroppedWithoutHoldingTheRestUp)
{
    // The address is there to pass the endpoint check; the client handed in below answers in its
    // place, without a network.
    TConfig config("{ .Analytics { .Endpoint \"http://127.0.0.1:1/e\" } }");
    struct TCase {
        const char* name;
        sal::http::EResult result;
        long status;
        bool dropped;
    };
    // Delivery depends on both fields: a completed exchange with status 500 is a drop, like a
    // failed or timed-out one.
    const TCase cases[] = {
        {"delivered", sal::http::EResult::eOk, 200, false},
        {"refused by the endpoint", sal::http::EResult::eOk, 500, true},
        {"no answer", sal::http::EResult::eFailed, 0, true},
        {"timed out", sal::http::EResult::eTimedOut, 0, true},
    };
    for (const TCase& c : cases) {
        sal::http::TResponse answer;
        answer.mResult = c.result;
        answer.mStatus = c.status;
        auto client = std::make_unique<CAnsweringClient>(answer);
        // The wrapper takes ownership of the client, so this pointer is good for as long as
        // analytics lives, which is to the end of the iteration.
        CAnsweringClient* seen = client.get();
        CLibAnalytics analytics(ReadAnalyticsSettings(config.Root(), false), std::move(client));
        ASSERT_TRUE(analytics.InitAnalytics(config.Root())) << c.name;

        // One goes out at once; kMaxWaiting wait behind it; the rest are
        // dropped.
        const std::size_t kept = CLibAnalytics::kMaxWaiting + 1;
        for (std::size_t i = 0; i < kept + 5; ++i) analytics.SendEvent("Menu", std::to_string(i).c_str());
        EXPECT_EQ(analytics.GetDroppedCount(), 5u) << c.name;
        EXPECT_EQ(seen->mBodies.size(), 1u) << c.name << ": one at a time";
        // Each answer lets the next event out. The limit of kept + 1 polls ends the loop even if
        // the queue fails to empty, and the check after it then reports that.
        for (std::size_t i = 0; i < kept + 1 && analytics.GetWaitingCount(); ++i) analytics.Poll();
        EXPECT_EQ(analytics.GetWaitingCount(), 0u) << c.name;
        // Every kept event was tried once, in order, failures not retried.
        ASSERT_EQ(seen->mBodies.size(), kept) << c.name;
        for (std::size_t i = 0; i < kept; ++i)
            ASSERT_EQ(seen->mBodies[i], CLibAnalytics::EventJson("Menu", std::to_string(i).c_str(), "NA")) << c.name;
        // The five surplus events count in each case; when the answers are failures, the kept ones
        // are added, giving kept + 5.
        EXPECT_EQ(analytics.GetDroppedCount(), 5u + (c.dropped ? kept : 0u)) << c.name;
    }
}

// The game's exit ends the wrapper: what waits is dropped, the request in
// flight goes with its client (its answer never arrives), and nothing sent
// afterwards is queued.
TEST(Analytics, EndDropsWhatWaitsAndSendsNothingAfterwards)
{
    TConfig config("{ .Analytics { .Endpoint \"http://127.0.0.1:1/e\" } }");
    sal::http::TResponse answer;
    answer.mResult = sal::http::EResult::eOk;
    answer.mStatus = 200;
    CLibAnalytics analytics(ReadAnalyticsSettings(config.Root(), false), std::make_unique<CAnsweringClient>(answer));
    ASSERT_TRUE(analytics.InitAnalytics(config.Root()));
    for (const char* name : {"a", "b", "c"}) analytics.SendEvent("Menu", name);
    // The request in flight is counted too: "a" has gone to the client, "b" and "c" wait behind
    // it.
    EXPECT_EQ(analytics.GetWaitingCount(), 3u);
    analytics.End();
    EXPECT_FALSE(analytics.IsStarted());
    EXPECT_EQ(analytics.GetWaitingCount(), 0u);
    analytics.SendEvent("Menu", "after");
    // Polling after End is allowed and brings nothing back.
    analytics.Poll();
    EXPECT_EQ(analytics.GetWaitingCount(), 0u);
    EXPECT_EQ(analytics.GetDroppedCount(), 0u) << "ending is not a failure to deliver";
}

} // namespace
} // namespace qor
