#pragma once
// The analytics wrapper: each event the community outbox hands it becomes
// one JSON object {"category": ..., "key": ..., "value": ...} POSTed to the
// analytics endpoint of the configuration, with the application key of the
// device kind in the "X-Application-Key" header. With no endpoint (the
// default), or with the community switched off in the configuration,
// nothing is ever sent.
//
// Events leave one at a time in the order given, so the endpoint sees them
// in order; at most kMaxWaiting wait, later ones are dropped (counted). An
// event whose POST fails is dropped too: analytics never hold the game up.
// The application keys are never logged.
//
// A game module: its update moves the POSTs on, once per frame (the
// start-up enables it at once). Main thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "game/AnalyticsEvents.h"
#include "gut/app/GameModule.h"
#include "sal/http/HttpClient.h"

namespace qor {

namespace res {
class CResLock;
}

struct TAnalyticsSettings {
    // "http://" or "https://" address; empty: analytics are off.
    std::string mEndpoint;
    std::string mTabletKey = "QZ7PLRT2WNBX3HCA5MEK";
    std::string mPhoneKey = "R5TKW2NZLQ8HBX7PCAMJ";
    // Which key goes with the events.
    bool mTablet = false;
};

// The configuration's "Analytics" section { .Endpoint .TabletKey .PhoneKey }
// (texts or ids) over the defaults above; a missing or empty entry keeps
// its default. `tablet`: the device kind.
[[nodiscard]] TAnalyticsSettings ReadAnalyticsSettings(const res::CResLock& configRoot, bool tablet);

class CLibAnalytics final : public CGameModule<CLibAnalytics>, public IAnalyticsEvents {
public:
    static constexpr std::size_t kMaxWaiting = 256;
    // The most bytes of one event's text (category, key or value); longer
    // texts are cut.
    static constexpr std::size_t kMaxText = 256;

    // `client` null: libcurl's. Nothing is sent before InitAnalytics.
    explicit CLibAnalytics(TAnalyticsSettings settings, std::unique_ptr<sal::http::IHttpClient> client = nullptr);
    // The start-up's form: the settings read from the configuration
    // (ReadAnalyticsSettings) and InitAnalytics run on it.
    CLibAnalytics(const res::CResLock& configRoot, bool tablet);
    ~CLibAnalytics() override;
    CLibAnalytics(const CLibAnalytics&) = delete;
    CLibAnalytics& operator=(const CLibAnalytics&) = delete;

    // Starts sending unless the configuration's "Community" switch is off
    // (its first entry holding "Enabled" is a number other than 1) or there
    // is no endpoint. Answers whether it started.
    bool InitAnalytics(const res::CResLock& configRoot);
    [[nodiscard]] bool IsStarted() const { return mStarted; }
    // The key the events carry.
    [[nodiscard]] const std::string& GetApplicationKey() const;

    // The event `category` with the parameter `name` = "NA".
    void SendEvent(const char* category, const char* name) override;
    // The event `category` with the parameter `name` = `parameter`.
    void SendEventWithParameters(const char* category, const char* name, const char* parameter) override;

    // Moves the POSTs on and starts the next one when the last is answered.
    void Poll();
    // Stops sending, as at the game's exit: waiting events are dropped, the
    // one in flight is abandoned with the client, and nothing more is
    // queued until InitAnalytics starts it again.
    void End();
    // Events waiting or in flight; events dropped because too many waited
    // or their POST failed.
    [[nodiscard]] std::size_t GetWaitingCount() const { return mWaiting.size() + (mInFlight ? 1 : 0); }
    [[nodiscard]] std::uint64_t GetDroppedCount() const { return mDropped; }

    // One event as the JSON text that is sent (texts escaped, each cut to
    // kMaxText bytes, never in the middle of a UTF-8 sequence).
    [[nodiscard]] static std::string EventJson(const char* category, const char* key, const char* value);

    // ---- Game module ----
    void OnEnter() override {}
    void OnLeave() override {}
    void Update(const TStepRecord&) override { Poll(); }
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return false; }
    HStrNS GetName() const override { return HStrNS("CLibAnalytics"); }

private:
    void Enqueue(const char* category, const char* name, const char* value);
    void SendNext();

    TAnalyticsSettings mSettings;
    std::unique_ptr<sal::http::IHttpClient> mClient;
    std::deque<std::string> mWaiting;
    bool mStarted = false;
    bool mInFlight = false;
    bool mFailureLogged = false;
    std::uint64_t mDropped = 0;
};

} // namespace qor
