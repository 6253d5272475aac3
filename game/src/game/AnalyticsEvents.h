#pragma once
// Where the community outbox's sending step hands each usage metric: the
// analytics wrapper implements it, tests record through it.
namespace qor {

class IAnalyticsEvents {
public:
    virtual ~IAnalyticsEvents() = default;
    // The event `category` with one parameter `name` whose value is "NA".
    virtual void SendEvent(const char* category, const char* name) = 0;
    // The event `category` with one parameter `name` whose value is `parameter`.
    virtual void SendEventWithParameters(const char* category, const char* name, const char* parameter) = 0;
};

} // namespace qor
