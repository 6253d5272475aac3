#pragma once
// The platform's social, contacts and device-information libraries as the
// game-state triggers use them: starting the libraries, the cross-sell page,
// the rating request, composing a mail and the device's platform number.
#include <cstdint>

namespace qor {

class IPlatformLibs {
public:
    virtual ~IPlatformLibs() = default;
    // Starts the social library, then the contacts library.
    virtual void SocialInit() = 0;
    virtual void ContactsInit() = 0;
    [[nodiscard]] virtual bool CanLaunchCrossSell() const = 0;
    virtual void LaunchCrossSell() = 0;
    // How often the rating request has been shown on this device.
    [[nodiscard]] virtual std::int32_t GetRankMeDialogShowCount() const = 0;
    virtual void ShowRankMeDialog() = 0;
    // Whether the platform can compose mail at all, and whether it can now
    // (an account is set up).
    [[nodiscard]] virtual bool IsComposeMailSupported() const = 0;
    [[nodiscard]] virtual bool CanComposeMail() const = 0;
    // Opens the composer with no recipients and no attachment; the texts
    // are copied.
    virtual void TriggerComposeMail(const char* subject, const char* body, bool html) = 0;
    // 9 and above a tablet, 5 to 8 a phone, 4 or less a music player.
    [[nodiscard]] virtual std::int32_t GetPlatform() const = 0;
};

} // namespace qor
