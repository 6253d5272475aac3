#include "anm/api/anmPropRegistry.h"

#include "anm/api/anmAPI.h"
#include "anm/util/CPropRegistry.h"

namespace qor {

anm::CPropRegistry* anmPropRegistry::Get()
{
    return anm::CAPI::sInstance ? anm::CAPI::sInstance->mPropRegistry : nullptr;
}

bool anmPropRegistry::Add(const HStr& name, const CPropType* type)
{
    anm::CPropRegistry* r = Get();
    return r && r->Add(name, type);
}

std::uint32_t anmPropRegistry::FindByName(const HStr& name)
{
    anm::CPropRegistry* r = Get();
    return r ? r->FindByName(name) : 0u;
}

std::uint32_t anmPropRegistry::Count()
{
    anm::CPropRegistry* r = Get();
    return r ? r->GetCount() : 0u;
}

const CPropType* anmPropRegistry::GetTypeInfo(std::uint32_t index)
{
    anm::CPropRegistry* r = Get();
    const anm::CPropRegistry::TTypeData* t = r ? r->GetRecordType(index) : nullptr;
    return t ? t->mType : nullptr;
}

bool anmPropRegistry::Supports(const CPropType* type)
{
    anm::CPropRegistry* r = Get();
    return r && r->FindType(type) != r->GetTypeCount();
}

} // namespace qor
