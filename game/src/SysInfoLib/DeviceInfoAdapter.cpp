/*
 * Answers the screens' platform question from the library through one shared object without state.
 */
#include "SysInfoLib/DeviceInfo.h"
#include "SysInfoLib/SysInfoLib.h"

namespace qor {

std::int32_t CDeviceInfo::GetPlatform() const { return SI_GetPlatform(); }

const IDeviceInfo& GetDeviceInfo()
{
    static const CDeviceInfo info;
    return info;
}

} // namespace qor
