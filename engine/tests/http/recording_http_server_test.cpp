// The recording server the HTTP client's tests answer from.
#include <gtest/gtest.h>

#include "RecordingHttpServer.h"
#include "sal/http/curl/CurlHttpClient.h"

namespace qor::test {
namespace {

// A test keeps as many requests in flight as the client lets wait, each on
// a connection of its own, and a few more that the client refuses. Were the
// listen queue shorter, the kernel would drop the handshakes beyond it while
// the accepting thread waits for a core, and those requests would answer
// seconds late or time out.
TEST(RecordingHttpServer, ItsListenQueueHoldsEveryConnectionATestOpensAtOnce)
{
    CRecordingHttpServer server;
    ASSERT_TRUE(server.IsUp());
    EXPECT_GE(server.GetListenQueueLimit(), static_cast<int>(sal::http::CCurlHttpClient::kMaxPending) + 2);
}

} // namespace
} // namespace qor::test
