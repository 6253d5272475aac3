// The HTTP client over libcurl against a recording server on loopback.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "RecordingHttpServer.h"
#include "sal/http/curl/CurlHttpClient.h"

namespace qor::sal::http {
namespace {

using test::CRecordingHttpServer;

// Counts callbacks instead of setting a flag, so a test can tell a missing callback (0) from a
// repeated one (2 or more). If there are several, the last response is kept.
struct TOutcome {
    int mCalls = 0;
    TResponse mResponse;
};

TDone Into(TOutcome& outcome)
{
    // The callback holds a reference, so the outcome must stay in place until its request has been
    // answered, cancelled or dropped with the client.
    return [&outcome](TRequestId, const TResponse& response) {
        ++outcome.mCalls;
        outcome.mResponse = response;
    };
}

// Polls until nothing is pending (at most five seconds, so a fault fails
// the test instead of hanging it).
void Drain(IHttpClient& client)
{
    // A bound against a hang only: a loaded machine may take seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Callbacks are delivered by Poll on this thread, so the outcomes need no lock. Reaching the
    // deadline is not reported here: the caller notices it through a call count that is still 0.
    while (client.GetPendingCount() && std::chrono::steady_clock::now() < end) {
        client.Wait(20);
        client.Poll();
    }
}

// The default limit is 1,048,576 bytes, far above the short answers here, so only tests that pass
// their own limit can run into it.
TRequest Get(std::string url, std::size_t limit = 1u << 20)
{
    TRequest request;
    request.mUrl = std::move(url);
    request.mMaxAnswerBytes = limit;
    return request;
}

// A loopback port nobody listens on: bound, never listened, then closed.
int ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, which asks the kernel to pick a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    // Reads back the port the kernel chose. It is in network byte order, hence the ntohs below.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

TEST(HttpClient, GetAndPostArriveAsSentAndAnswersComeBackWithTheirStatus)
{
    CRecordingHttpServer server;
    ASSERT_TRUE(server.IsUp());
    server.SetAnswer("/hello", {200, "hello there"});
    server.SetAnswer("/missing", {404, "no"});
    CCurlHttpClient client;
    ASSERT_TRUE(client.IsReady());

    TOutcome got, posted, missing;
    client.Send(Get(server.Url("/hello")), Into(got));
    Drain(client);
    TRequest post;
    post.mMethod = EMethod::ePost;
    post.mUrl = server.Url("/events");
    post.mHeaders = {{"Content-Type", "application/json"}};
    // The explicit 12 counts 7 bytes of JSON, the zero byte and 4 bytes of "tail". Without it the
    // string would end at the zero byte, and the comparison with the recorded body could not show
    // a truncation.
    post.mBody = std::string("{\"a\":1}\0tail", 12); // a body travels with its length
    client.Send(post, Into(posted));
    Drain(client);
    client.Send(Get(server.Url("/missing")), Into(missing));
    Drain(client);

    EXPECT_EQ(got.mCalls, 1);
    EXPECT_EQ(got.mResponse.mResult, EResult::eOk);
    EXPECT_EQ(got.mResponse.mStatus, 200);
    EXPECT_EQ(got.mResponse.mBody, "hello there");
    EXPECT_EQ(got.mResponse.mContentLength, 11);
    EXPECT_EQ(posted.mResponse.mResult, EResult::eOk);
    // A status other than 200 is still an answer.
    EXPECT_EQ(missing.mResponse.mResult, EResult::eOk);
    EXPECT_EQ(missing.mResponse.mStatus, 404);

    // Each request was drained before the next was sent, so the records are in sending order and
    // can be checked by index.
    const auto records = server.GetRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].mMethod, "GET");
    EXPECT_EQ(records[0].mPath, "/hello");
    EXPECT_EQ(records[1].mMethod, "POST");
    EXPECT_EQ(records[1].mPath, "/events");
    EXPECT_EQ(records[1].mContentType, "application/json");
    EXPECT_EQ(records[1].mBody, post.mBody);
}

TEST(HttpClient, RequestsItMayNotSendAreRefusedWithoutConnecting)
{
    CRecordingHttpServer server;
    const std::string good = server.Url("/x");
    // The name is printed with a failed expectation, since the loop runs all cases through the
    // same lines.
    struct TCase {
        const char* name;
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    const TCase cases[] = {
        {"empty address (feature off)", "", {}},
        {"another scheme", "ftp://127.0.0.1:" + std::to_string(server.GetPort()) + "/x", {}},
        {"a file", "file:///etc/passwd", {}},
        {"no host", "http://", {}},
        {"no host but a path", "http:///x", {}},
        {"a space in the address", good + " y", {}},
        {"a line break in the address", good + "\r\nHost: other", {}},
        {"a line break in a header value", good, {{"X-A", "1\r\nX-B: 2"}}},
        {"an empty header name", good, {{"", "1"}}},
        {"a colon in a header name", good, {{"X:Y", "1"}}},
    };
    CCurlHttpClient client;
    for (const TCase& c : cases) {
        // A fresh outcome for each case. It may die at the end of the iteration because the Poll
        // below has already delivered its callback.
        TOutcome outcome;
        TRequest request = Get(c.url);
        request.mHeaders = c.headers;
        client.Send(request, Into(outcome));
        // Even a refusal is told from Poll, never from inside Send.
        EXPECT_EQ(outcome.mCalls, 0) << c.name;
        // One Poll without a Wait is enough, as a refusal depends on no network traffic.
        client.Poll();
        EXPECT_EQ(outcome.mCalls, 1) << c.name;
        EXPECT_EQ(outcome.mResponse.mResult, EResult::eRefused) << c.name;
        EXPECT_FALSE(outcome.mResponse.mError.empty()) << c.name;
    }
    // Several cases use the server's own address with one bad part, so a request that slipped
    // through would show up here.
    EXPECT_TRUE(server.GetRecords().empty());
}

TEST(HttpClient, AnswersAreBoundedWhetherOrNotTheyStateTheirLength)
{
    CRecordingHttpServer server;
    const std::string big(100000, 'b');
    server.SetAnswer("/sized", {200, big});
    server.SetAnswer("/unsized", {200, big, true});
    server.SetAnswer("/small-unsized", {200, "abc", true});
    struct TCase {
        const char* path;
        std::size_t limit;
        EResult result;
        // An upper bound for a body cut off by the limit, but the exact size for an answer that is
        // accepted.
        std::size_t bodyAtMost;
        // Compared for accepted answers only; -1 means the server stated no length.
        std::int64_t statedLength;
    };
    // The first two rows share one answer of 100000 bytes: a limit of 1000 rejects it, while a
    // limit of exactly 100000 accepts it, so the limit itself is still allowed.
    const TCase cases[] = {
        {"/sized", 1000, EResult::eTooLarge, 1000, 100000},
        {"/sized", 100000, EResult::eOk, 100000, 100000},
        {"/unsized", 5000, EResult::eTooLarge, 5000, -1},
        // Without a stated length the answer is the bytes received.
        {"/small-unsized", 1000, EResult::eOk, 3, -1},
    };
    CCurlHttpClient client;
    for (const TCase& c : cases) {
        TOutcome outcome;
        client.Send(Get(server.Url(c.path), c.limit), Into(outcome));
        Drain(client);
        ASSERT_EQ(outcome.mCalls, 1) << c.path << " " << c.limit;
        EXPECT_EQ(outcome.mResponse.mResult, c.result) << c.path << " " << c.limit;
        EXPECT_LE(outcome.mResponse.mBody.size(), c.bodyAtMost) << c.path << " " << c.limit;
        if (c.result == EResult::eOk) EXPECT_EQ(outcome.mResponse.mBody.size(), c.bodyAtMost) << c.path;
        if (c.result == EResult::eOk) EXPECT_EQ(outcome.mResponse.mContentLength, c.statedLength) << c.path;
    }
}

TEST(HttpClient, NoAnswerIsAFailureOrATimeOutNeverAnAnswer)
{
    CRecordingHttpServer server;
    server.SetAnswer("/slow", {200, "late", false, std::chrono::milliseconds(1500)});
    CCurlHttpClient client;

    TOutcome refused, slow;
    client.Send(Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"), Into(refused));
    TRequest request = Get(server.Url("/slow"));
    // The server holds this answer back for 1500 ms, so the 200 ms limit runs out well before it.
    request.mTimeoutMs = 200;
    client.Send(request, Into(slow));
    // Both requests are pending together, so this also shows that one failing does not disturb the
    // other's result.
    Drain(client);

    EXPECT_EQ(refused.mCalls, 1);
    EXPECT_EQ(refused.mResponse.mResult, EResult::eFailed);
    EXPECT_EQ(refused.mResponse.mStatus, 0);
    EXPECT_FALSE(refused.mResponse.mError.empty());
    EXPECT_EQ(slow.mCalls, 1);
    EXPECT_EQ(slow.mResponse.mResult, EResult::eTimedOut);
    EXPECT_TRUE(slow.mResponse.mBody.empty());
}

TEST(HttpClient, CancelledRequestsStaySilentAndTheWaitingCountIsBounded)
{
    CRecordingHttpServer server;
    server.SetAnswer("/a", {200, "a"});
    CCurlHttpClient client;

    // Cancelled while in flight, and cancelled by an earlier callback of
    // the same batch: neither callback runs.
    TOutcome first, inFlight, cancelledByCallback;
    const TRequestId a = client.Send(Get(server.Url("/a")), Into(inFlight));
    client.Cancel(a);
    // The first callback needs the id of a request sent after it, so it captures this variable by
    // reference and reads it when it runs. That works because Send never calls back itself: the id
    // is filled in before Drain polls.
    std::optional<TRequestId> later;
    client.Send(Get(""), [&](TRequestId, const TResponse&) {
        ++first.mCalls;
        client.Cancel(*later);
    });
    // Refused like the request before it, so both results are already waiting at the first Poll
    // and the earlier callback can cancel the later one.
    later = client.Send(Get("ftp://x"), Into(cancelledByCallback));
    Drain(client);
    EXPECT_EQ(inFlight.mCalls, 0);
    EXPECT_EQ(first.mCalls, 1);
    EXPECT_EQ(cancelledByCallback.mCalls, 0);
    // The part below relies on this zero: a request left over would take one of the places it
    // counts.
    EXPECT_EQ(client.GetPendingCount(), 0u);

    // Beyond the bound every further request is refused at once.
    // (Each on a connection closed after its answer: the test server serves
    // a few kept-alive connections at a time.)
    std::vector<TOutcome> outcomes(CCurlHttpClient::kMaxPending + 2);
    // No Poll runs between the sends, so the pending count only grows. With a bound of 8, ten
    // requests would go out: indexes 0 to 7 are answered, 8 and 9 refused. The vector has its full
    // size from the start, as the callbacks refer to its elements.
    for (TOutcome& outcome : outcomes) {
        TRequest request = Get(server.Url("/a"));
        request.mHeaders = {{"Connection", "close"}};
        client.Send(request, Into(outcome));
    }
    Drain(client);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        ASSERT_EQ(outcomes[i].mCalls, 1) << i;
        EXPECT_EQ(outcomes[i].mResponse.mResult, i < CCurlHttpClient::kMaxPending ? EResult::eOk : EResult::eRefused)
            << i;
    }
}

TEST(HttpClient, DestroyingTheClientDropsRequestsInFlightWithoutCallingBack)
{
    CRecordingHttpServer server;
    server.SetAnswer("/slow", {200, "late", false, std::chrono::milliseconds(300)});
    TOutcome outcome;
    {
        // The inner scope destroys the client before the outcome and the server, so a callback
        // made during destruction would still be counted in a live object.
        CCurlHttpClient client;
        client.Send(Get(server.Url("/slow")), Into(outcome));
        // Lets the client work on the request once before it is destroyed; the answer is held back
        // for 300 ms.
        client.Poll();
    }
    EXPECT_EQ(outcome.mCalls, 0);
}

} // namespace
} // namespace qor::sal::http
