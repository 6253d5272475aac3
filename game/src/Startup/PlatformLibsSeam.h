#pragma once
// Stands in for the platform's social, contacts and device-information
// libraries until they are built: every answer is "not available" (no
// cross-sell page, no mail composer, nothing shown), and the device's
// platform number is the one the application configuration names.
#include "game/PlatformLibs.h"

namespace qorhockey {

class CPlatformLibsSeam final : public qor::IPlatformLibs {
public:
    explicit CPlatformLibsSeam(std::int32_t platform = 0) : mPlatform(platform) {}
    void SocialInit() override {}
    void ContactsInit() override {}
    [[nodiscard]] bool CanLaunchCrossSell() const override { return false; }
    void LaunchCrossSell() override {}
    [[nodiscard]] std::int32_t GetRankMeDialogShowCount() const override { return 0; }
    void ShowRankMeDialog() override {}
    [[nodiscard]] bool IsComposeMailSupported() const override { return false; }
    [[nodiscard]] bool CanComposeMail() const override { return false; }
    void TriggerComposeMail(const char*, const char*, bool) override {}
    [[nodiscard]] std::int32_t GetPlatform() const override { return mPlatform; }

private:
    std::int32_t mPlatform;
};

} // namespace qorhockey
