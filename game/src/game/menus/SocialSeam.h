#pragma once
// The social library and the device-information library as the screens ask
// them: the cross-sell count, the social network's sign-in and publish
// dialog, and the device's platform number. Until those libraries are
// built the stand-ins answer "not available": no new cross-sell items,
// nobody signed in (a sign-in asked for never completes), no dialog opened,
// and the platform number the configuration names.
#include <cstdint>

namespace qor {

// What a post carries, in the order the publish dialog takes it.
struct TSocialPost {
    const char* mName = "";
    const char* mLink = "";
    const char* mCaption = "";
    const char* mDescription = "";
    const char* mPicture = "";
    const char* mPictureLink = "";
};

class ISocialLibrary {
public:
    virtual ~ISocialLibrary() = default;
    // New cross-sell items to show; 0 when none are known.
    [[nodiscard]] virtual std::int32_t GetNewCrossSellCount() const = 0;
    // Whether a player is signed in to the social network.
    [[nodiscard]] virtual bool IsSignedIn() const = 0;
    // Starts signing in; IsSignedIn says when it has completed.
    virtual void SignIn() = 0;
    // Opens the publish dialog with `post` (the texts are copied); false
    // when no dialog was opened.
    [[nodiscard]] virtual bool Post(const TSocialPost& post) = 0;
};

class CSocialSeam final : public ISocialLibrary {
public:
    [[nodiscard]] std::int32_t GetNewCrossSellCount() const override { return 0; }
    [[nodiscard]] bool IsSignedIn() const override { return false; }
    void SignIn() override {}
    [[nodiscard]] bool Post(const TSocialPost&) override { return false; }
};

class IDeviceInfo {
public:
    virtual ~IDeviceInfo() = default;
    // The platform number of the device (9 and above a tablet, 5 to 8 a
    // phone, below 5 a music player).
    [[nodiscard]] virtual std::int32_t GetPlatform() const = 0;
};

class CDeviceInfoSeam final : public IDeviceInfo {
public:
    explicit CDeviceInfoSeam(std::int32_t platform = 0) : mPlatform(platform) {}
    [[nodiscard]] std::int32_t GetPlatform() const override { return mPlatform; }

private:
    std::int32_t mPlatform;
};

} // namespace qor
