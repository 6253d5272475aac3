#pragma once
// The HTTP client over libcurl's multi interface: every request is an easy
// transfer on one multi handle, moved on by Poll without waiting. Only
// "http" and "https" are spoken, redirects are not followed and proxies
// named in the environment are not used, so a request reaches exactly the
// address it names. Answers are cut at the request's limit (a stated
// length above it ends the transfer before the body arrives).
//
// At most kMaxPending requests wait at a time; more are refused. The
// destructor drops every request without running its callback.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sal/http/HttpClient.h"

namespace qor::sal::http {

class CCurlHttpClient final : public IHttpClient {
public:
    static constexpr std::size_t kMaxPending = 64;

    CCurlHttpClient();
    ~CCurlHttpClient() override;
    CCurlHttpClient(const CCurlHttpClient&) = delete;
    CCurlHttpClient& operator=(const CCurlHttpClient&) = delete;

    // False when libcurl could not be started: every request is then
    // refused.
    [[nodiscard]] bool IsReady() const { return mMulti != nullptr; }

    TRequestId Send(TRequest request, TDone done) override;
    void Cancel(TRequestId id) override;
    void Poll() override;
    [[nodiscard]] std::size_t GetPendingCount() const override;
    void Wait(std::uint32_t ms) override;

    struct TTransfer;

private:
    struct TFinished {
        TRequestId mId = 0;
        TDone mDone;
        TResponse mResponse;
    };
    void Finish(TTransfer* transfer, int code);
    void Refuse(TRequestId id, TDone done, const char* why);

    void* mMulti = nullptr; // CURLM*
    std::vector<TTransfer*> mActive;
    std::vector<TFinished> mFinished;
    // The batch whose callbacks are running (Cancel reaches it).
    std::vector<TFinished>* mDelivering = nullptr;
    TRequestId mNextId = 0;
};

} // namespace qor::sal::http
