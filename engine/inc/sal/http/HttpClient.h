#pragma once
// The engine's HTTP client: requests to an address the caller was given (a
// setting; nothing here knows an address of its own), answered on the main
// loop. A client never blocks in Send or Poll: the owner calls Poll once per
// frame, and each request's callback runs from inside Poll, exactly once
// (unless the request is cancelled first), even for a request refused at
// once. Answers are bounded: bytes beyond the request's limit are not kept
// and the answer reports eTooLarge.
//
// Main thread only: Send, Cancel, Poll and the callbacks run there.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qor::sal::http {

enum class EMethod : std::uint8_t { eGet, ePost };

struct TRequest {
    EMethod mMethod = EMethod::eGet;
    // "http://" or "https://" followed by a host; anything else (the empty
    // text of a feature that is off included) is refused without
    // connecting. Redirects are not followed.
    std::string mUrl;
    // Extra header lines as (name, value); a name or value holding a line
    // break is refused.
    std::vector<std::pair<std::string, std::string>> mHeaders;
    // The body of a POST (sent as given, with its length).
    std::string mBody;
    // The whole exchange, connecting included.
    std::uint32_t mTimeoutMs = 15000;
    // The most answer bytes kept.
    std::size_t mMaxAnswerBytes = 1u << 20;
};

enum class EResult : std::uint8_t {
    eOk,       // an answer arrived (any status: read mStatus)
    eRefused,  // not sent: bad address or header, or too many requests
    eFailed,   // no answer: the connection failed or broke off
    eTimedOut, // no whole answer within the request's time
    eTooLarge, // the answer was longer than the request's limit
};

struct TResponse {
    EResult mResult = EResult::eFailed;
    // The HTTP status; 0 when no status line arrived.
    long mStatus = 0;
    // The bytes received, at most the request's limit.
    std::string mBody;
    // The length the answer stated; -1 when it stated none.
    std::int64_t mContentLength = -1;
    // Why it failed, for a log line; empty for eOk.
    std::string mError;
};

// 0 is no request.
using TRequestId = std::uint64_t;
using TDone = std::function<void(TRequestId id, const TResponse& response)>;

class IHttpClient {
public:
    virtual ~IHttpClient() = default;
    // Starts `request`; `done` (may be empty) runs from a later Poll with
    // the outcome. Answers the request's id, never 0.
    virtual TRequestId Send(TRequest request, TDone done) = 0;
    // Drops the request: its callback will not run. Unknown ids are
    // ignored; safe from inside a callback.
    virtual void Cancel(TRequestId id) = 0;
    // Moves the transfers on without waiting and runs the callbacks of the
    // requests that ended, in the order they ended.
    virtual void Poll() = 0;
    // Requests whose callback has not run yet.
    [[nodiscard]] virtual std::size_t GetPendingCount() const = 0;
    // Blocks at most `ms` until a transfer has something to do (tools and
    // tests that have no frame loop; a frame never calls it).
    virtual void Wait(std::uint32_t ms) = 0;
};

// Whether `url` is one the client may connect to: "http://" or "https://"
// (either case) followed by at least one character, and no control
// character or space anywhere.
[[nodiscard]] bool IsAllowedUrl(const std::string& url);
// Whether a header's name and value are safe to send: a non-empty name of
// token characters, a value without line breaks or other control characters.
[[nodiscard]] bool IsAllowedHeader(const std::string& name, const std::string& value);
// A short name of `result` for logs ("ok", "refused", ...).
[[nodiscard]] const char* GetResultName(EResult result);

} // namespace qor::sal::http
