/*
 * Puts itself in place of the current network back end when built and restores that one when
 * destroyed. Tests steer its answers through public fields and read the counters to see how often
 * it was started and stopped.
 */
#pragma once
// A platform network back end with fixed answers, installed for a test's
// lifetime: the device "rinkside" on 192.168.1.20 and 10.0.0.5.
#include <cstring>

#include "sal/net/salNet.h"

namespace qortest {

class CFakePlatformNet final : public qor::sal::ISalNetBackend {
public:
    const char* mHostName = "rinkside";
    const char* mAddresses = "192.168.1.20;10.0.0.5";
    const char* mAddress = "192.168.1.20";
    bool mCanStart = true;
    int mStarts = 0, mStops = 0;

    // Keeps the back end it replaces, so nested fakes must end in reverse order.
    CFakePlatformNet() : mPrevious(qor::sal::SetSalNetBackend(this)) {}
    ~CFakePlatformNet() override { qor::sal::SetSalNetBackend(mPrevious); }
    CFakePlatformNet(const CFakePlatformNet&) = delete;
    CFakePlatformNet& operator=(const CFakePlatformNet&) = delete;

    bool Start() override
    {
        // A refused start is not counted.
        if (!mCanStart) return false;
        ++mStarts;
        return true;
    }
    void Stop() override { ++mStops; }
    bool GetHostName(char* b, std::int32_t n) override { return Write(b, n, mHostName); }
    bool GetAddressNameList(char* b, std::int32_t n) override { return Write(b, n, mAddresses); }
    bool GetAddressName(char* b, std::int32_t n) override { return Write(b, n, mAddress); }

private:
    static bool Write(char* b, std::int32_t n, const char* text)
    {
        if (!text || static_cast<std::int32_t>(std::strlen(text)) >= n) return false;
        std::memcpy(b, text, std::strlen(text) + 1);
        return true;
    }
    qor::sal::ISalNetBackend* mPrevious;
};

} // namespace qortest
