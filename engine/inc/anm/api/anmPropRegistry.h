#pragma once
// The registry of animatable properties (anm/util/CPropRegistry.h) of the
// module of some parts, for other modules.

#include <cstdint>

#include "vyn/ptable/CPropType.h"
#include "vyn/strings/HashString.h"

namespace qor::anm {
class CPropRegistry;
class IAnimParts;
} // namespace qor::anm

namespace qor {

// The registry of the module attached to the parts it is made on (they
// must outlive the facade). Every function tolerates parts without a module
// (and null parts).
class anmPropRegistry {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    explicit anmPropRegistry(anm::IAnimParts* parts) : mParts(parts) {}

    // CPropRegistry::Add(name, type); false without the module.
    [[nodiscard]] bool Add(const HStr& name, const CPropType* type) const;
    // Registry index of `name`; Count() when absent, 0 without the module.
    std::uint32_t FindByName(const HStr& name) const;
    std::uint32_t Count() const;
    // The value type of record `index`; null without the module or for an
    // index not below Count().
    const CPropType* GetTypeInfo(std::uint32_t index) const;
    // Whether `type` is a registered value type.
    bool Supports(const CPropType* type) const;
    // The registry itself, null without the module.
    anm::CPropRegistry* Get() const;

private:
    anm::IAnimParts* mParts;
};

} // namespace qor
