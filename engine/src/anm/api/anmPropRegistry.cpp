/*
 * Forwards property queries to the registry that the animation parts hand out, and answers false,
 * 0 or null when there are no parts or no registry.
 */
#include "anm/api/anmPropRegistry.h"

#include "anm/util/IAnimParts.h"
#include "anm/util/CPropRegistry.h"

namespace qor {

anm::CPropRegistry* anmPropRegistry::Get() const { return mParts ? mParts->GetPropRegistry() : nullptr; }

bool anmPropRegistry::Add(const HStr& name, const CPropType* type) const
{
    anm::CPropRegistry* r = Get();
    return r && r->Add(name, type);
}

std::uint32_t anmPropRegistry::FindByName(const HStr& name) const
{
    anm::CPropRegistry* r = Get();
    return r ? r->FindByName(name) : 0u;
}

std::uint32_t anmPropRegistry::Count() const
{
    anm::CPropRegistry* r = Get();
    return r ? r->GetCount() : 0u;
}

const CPropType* anmPropRegistry::GetTypeInfo(std::uint32_t index) const
{
    anm::CPropRegistry* r = Get();
    const anm::CPropRegistry::TTypeData* t = r ? r->GetRecordType(index) : nullptr;
    return t ? t->mType : nullptr;
}

bool anmPropRegistry::Supports(const CPropType* type) const
{
    anm::CPropRegistry* r = Get();
    // FindType reports an unknown type by returning the type count, one past the last valid index,
    // so a different result means the type was found.
    return r && r->FindType(type) != r->GetTypeCount();
}

} // namespace qor
