/*
 * Turns usage events into small JSON objects and posts them to the configured endpoint, one
 * request at a time. Events are accepted only once InitAnalytics has succeeded; Enqueue renders
 * each to text at once and puts it in mWaiting, and SendNext moves the front entry into a request.
 * The answer comes back through the client's callback, which clears mInFlight and calls SendNext
 * again, so the queue drains itself while Poll keeps the client running. mStarted gates the
 * intake, and mInFlight keeps requests from overlapping.
 */
#include "analytics/LibAnalytics.h"

#include <utility>

#include "gut/app/AppConfig.h"
#include "res/CResLock.h"
#include "sal/DebugLog.h"
#include "sal/http/curl/CurlHttpClient.h"

namespace qor {

namespace {

using HStrNS = res::CResLock::HStrNS;

void ReadText(const res::CResLock& section, const char* key, std::string& value)
{
    const char* text = section(HStrNS(key)).AsChar(nullptr);
    // An empty text counts as missing, so a configuration can replace a default but cannot blank
    // it.
    if (text && *text) value = text;
}

// Bytes of `text` to keep within `limit`, not cutting a UTF-8 sequence.
std::size_t CutLength(const char* text, std::size_t limit)
{
    std::size_t length = 0;
    while (length < limit && text[length]) ++length;
    // The loop stopped at the terminator, so the whole text fits; otherwise text[length] is the
    // first byte left out and may be read.
    if (text[length] == '\0') return length;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u) --length;
    // With limit 256 and a three-byte character at 255 to 257, byte 256 is a continuation byte, so
    // the cut steps back to 255 and drops the whole character.
    return length;
}

void AppendJsonString(std::string& out, const char* text)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    const std::size_t length = CutLength(text ? text : "", CLibAnalytics::kMaxText);
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

} // namespace

TAnalyticsSettings ReadAnalyticsSettings(const res::CResLock& configRoot, bool tablet)
{
    TAnalyticsSettings settings;
    settings.mTablet = tablet;
    const res::CResLock section = configRoot(HStrNS("Analytics"));
    ReadText(section, "Endpoint", settings.mEndpoint);
    ReadText(section, "TabletKey", settings.mTabletKey);
    ReadText(section, "PhoneKey", settings.mPhoneKey);
    return settings;
}

CLibAnalytics::CLibAnalytics(TAnalyticsSettings settings, std::unique_ptr<sal::http::IHttpClient> client)
    : mSettings(std::move(settings)), mClient(std::move(client))
{}

CLibAnalytics::CLibAnalytics(const res::CResLock& configRoot, bool tablet)
    : mSettings(ReadAnalyticsSettings(configRoot, tablet))
{
    (void)InitAnalytics(configRoot);
}

CLibAnalytics::~CLibAnalytics() = default;

const std::string& CLibAnalytics::GetApplicationKey() const
{
    return mSettings.mTablet ? mSettings.mTabletKey : mSettings.mPhoneKey;
}

bool CLibAnalytics::InitAnalytics(const res::CResLock& configRoot)
{
    if (mStarted) return true;
    if (!ReadFeatureSwitch(configRoot(HStrNS("Community")), true)) return false;
    if (mSettings.mEndpoint.empty()) return false;
    if (!sal::http::IsAllowedUrl(mSettings.mEndpoint)) {
        QOR_LOG(eLibApplication, eLogWarning,
                "analytics: the endpoint is not an http or https address; nothing is sent");
        return false;
    }
    // Made only once the checks have passed, and not at all if the constructor was given a client.
    // End leaves the pointer null, so a restart gets the curl client even where another was handed
    // in at first.
    if (!mClient) mClient = std::make_unique<sal::http::CCurlHttpClient>();
    mStarted = true;
    return true;
}

std::string CLibAnalytics::EventJson(const char* category, const char* key, const char* value)
{
    std::string json;
    // Braces, names and quotes take 35 bytes, which leaves 29 for the three texts before the
    // string may have to grow.
    json.reserve(64);
    json += "{\"category\":";
    AppendJsonString(json, category);
    json += ",\"key\":";
    AppendJsonString(json, key);
    json += ",\"value\":";
    AppendJsonString(json, value);
    json += '}';
    return json;
}

void CLibAnalytics::SendEvent(const char* category, const char* name) { Enqueue(category, name, "NA"); }

void CLibAnalytics::SendEventWithParameters(const char* category, const char* name, const char* parameter)
{
    Enqueue(category, name, parameter);
}

void CLibAnalytics::Enqueue(const char* category, const char* name, const char* value)
{
    if (!mStarted) return;
    // The request in flight has already left the queue, so up to 257 events can be held in all.
    if (mWaiting.size() >= kMaxWaiting) {
        ++mDropped;
        return;
    }
    mWaiting.push_back(EventJson(category, name, value));
    if (!mInFlight) SendNext();
}

void CLibAnalytics::SendNext()
{
    if (mInFlight || mWaiting.empty()) return;
    sal::http::TRequest request;
    request.mMethod = sal::http::EMethod::ePost;
    request.mUrl = mSettings.mEndpoint;
    request.mHeaders = {{"Content-Type", "application/json"}, {"X-Application-Key", GetApplicationKey()}};
    request.mBody = std::move(mWaiting.front());
    request.mMaxAnswerBytes = 4096;
    mWaiting.pop_front();
    // Set before Send, so that a callback run from within that call would find the flag set and
    // its clearing would last.
    mInFlight = true;
    mClient->Send(std::move(request), [this](sal::http::TRequestId, const sal::http::TResponse& response) {
        mInFlight = false;
        const bool delivered =
            response.mResult == sal::http::EResult::eOk && response.mStatus >= 200 && response.mStatus < 300;
        if (!delivered) {
            ++mDropped;
            // Once per run: an endpoint that is down must not fill the log.
            if (!mFailureLogged) {
                mFailureLogged = true;
                QOR_LOG(eLibApplication, eLogWarning,
                        "analytics: an event was not delivered (%s, status %ld); failed events are dropped",
                        sal::http::GetResultName(response.mResult), response.mStatus);
            }
        }
        SendNext();
    });
}

void CLibAnalytics::Poll()
{
    if (mClient) mClient->Poll();
}

void CLibAnalytics::End()
{
    mStarted = false;
    // These events are not added to mDropped.
    mWaiting.clear();
    // The client goes with its pending answer, whose callback never runs.
    mClient.reset();
    mInFlight = false;
}

} // namespace qor
