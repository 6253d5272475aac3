#pragma once
// The social and device-information library as the screens ask it: the
// cross-sell count, whether a player is signed in, the platform number.
// Until that library is built the stand-in answers "not available": no new
// cross-sell items, nobody signed in, no platform.
#include <cstdint>

namespace qor {

class ISocialLibrary {
public:
    virtual ~ISocialLibrary() = default;
    // New cross-sell items to show; 0 when none are known.
    [[nodiscard]] virtual std::int32_t GetNewCrossSellCount() const = 0;
    // Whether a player is signed in to the social network.
    [[nodiscard]] virtual bool IsSignedIn() const = 0;
};

class CSocialSeam final : public ISocialLibrary {
public:
    [[nodiscard]] std::int32_t GetNewCrossSellCount() const override { return 0; }
    [[nodiscard]] bool IsSignedIn() const override { return false; }
};

} // namespace qor
