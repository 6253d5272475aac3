#pragma once
// One download through the engine's HTTP client, reported to a callback
// with the bytes and a size: the bytes received for a status from 200 to
// 299 (whether or not the answer stated its length), -1 for any other
// status, a failed or refused connection, a time-out or an answer over the
// cap. The callback runs exactly once, from the client's Poll.
#include <cstdint>
#include <functional>
#include <string>

#include "sal/http/HttpClient.h"

namespace qor::social {

// What a download may take.
inline constexpr std::size_t kMaxDownloadBytes = 1u << 20;
inline constexpr std::uint32_t kDownloadTimeoutMs = 10000;

// `data` holds `size` bytes when size >= 0; it is empty for -1.
using TDownloadDone = std::function<void(const std::string& data, std::int32_t size)>;

// Starts a GET of `url` (an empty address fails at once, reported from the
// next Poll). Answers the request's id.
sal::http::TRequestId StartDownload(sal::http::IHttpClient& client, const std::string& url, TDownloadDone done,
                                    std::size_t maxBytes = kMaxDownloadBytes);
// The size a response reports (see above).
[[nodiscard]] std::int32_t DownloadSize(const sal::http::TResponse& response);

} // namespace qor::social
