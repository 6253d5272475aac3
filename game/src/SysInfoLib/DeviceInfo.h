#pragma once
// The device information as the front-end screens ask it. CDeviceInfo
// answers from the library (SysInfoLib.h); tests give the screens a fake.
#include <cstdint>

namespace qor {

class IDeviceInfo {
public:
    virtual ~IDeviceInfo() = default;
    // The platform number of the device (9 and above a tablet, 5 to 8 a
    // phone, below 5 a music player).
    [[nodiscard]] virtual std::int32_t GetPlatform() const = 0;
};

class CDeviceInfo final : public IDeviceInfo {
public:
    [[nodiscard]] std::int32_t GetPlatform() const override;
};

// The one the screens use when they are given none.
const IDeviceInfo& GetDeviceInfo();

} // namespace qor
