#include "SocialLib/UrlDownloader.h"

namespace qor::social {

std::int32_t DownloadSize(const sal::http::TResponse& response)
{
    if (response.mResult != sal::http::EResult::eOk || response.mStatus < 200 || response.mStatus > 299) return -1;
    // The bytes received are what there is, whatever length the answer
    // stated (or none); the client's cap keeps them below 2^31.
    return static_cast<std::int32_t>(response.mBody.size());
}

sal::http::TRequestId StartDownload(sal::http::IHttpClient& client, const std::string& url, TDownloadDone done,
                                    std::size_t maxBytes)
{
    sal::http::TRequest request;
    request.mUrl = url;
    request.mTimeoutMs = kDownloadTimeoutMs;
    request.mMaxAnswerBytes = maxBytes;
    request.mHeaders.emplace_back("Cache-Control", "no-cache");
    return client.Send(std::move(request),
                       [done = std::move(done)](sal::http::TRequestId, const sal::http::TResponse& r) {
                           const std::int32_t size = DownloadSize(r);
                           static const std::string kNone;
                           if (done) done(size < 0 ? kNone : r.mBody, size);
                       });
}

} // namespace qor::social
