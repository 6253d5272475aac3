#pragma once
// The module root's registry of animatable properties (anm/util/CPropRegistry.h),
// for other modules.

#include <cstdint>

#include "vyn/ptable/CPropType.h"
#include "vyn/strings/HashString.h"

namespace qor::anm {
class CPropRegistry;
}

namespace qor {

// The module root's registry, for other modules. Every function tolerates a
// module that does not exist.
class anmPropRegistry {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    // CPropRegistry::Add(name, type); false without the module.
    [[nodiscard]] static bool Add(const HStr& name, const CPropType* type);
    // Registry index of `name`; Count() when absent, 0 without the module.
    static std::uint32_t FindByName(const HStr& name);
    static std::uint32_t Count();
    // The value type of record `index`; null without the module or for an
    // index not below Count().
    static const CPropType* GetTypeInfo(std::uint32_t index);
    // Whether `type` is a registered value type.
    static bool Supports(const CPropType* type);
    // The registry itself, null without the module.
    static anm::CPropRegistry* Get();
};

} // namespace qor
