// Feature switches of the application configuration.
#include "gut/app/AppConfig.h"

namespace qor {

bool ReadFeatureSwitch(const res::CResLock& features, bool whenAbsent)
{
    if (features.GetType() != res::eArray) return whenAbsent;
    const vyn::HashString<vyn::CHStrMgrNS> key("Enabled");
    for (std::uint32_t i = 0; i < features.GetCount(); ++i) {
        const res::CResLock value = features.ArrayVal(i)(key);
        if (value.IsEmpty()) continue;
        // The first element with a non-empty "Enabled" decides; later ones are not read. Unsigned
        // 1 gives true, 0 or 2 false, and a value of another type true.
        return value.GetType() != res::eUnsigned || value.AsUnsigned(0) == 1;
    }
    return whenAbsent;
}

} // namespace qor
