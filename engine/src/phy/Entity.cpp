#include "phy/Entity.h"

namespace qor::phy {

namespace {
// Serial numbers rather than addresses: unique among live entities and
// within 32 bits whatever the address width.
std::uint32_t sNextUID = 1;
} // namespace

TWeakBlock::TWeakBlock() : mUID(sNextUID++)
{
    if (sNextUID == 0)
        sNextUID = 1;
}

phyEntity IEntity::GetEntityAPI() { return phyEntity(); }

IEntity* IEntity::GetImp(const phyEntity& h)
{
    switch (h.GetType()) {
    case eEntityCRS:
    case eEntityCPS:
    case eEntityGeom:
        return h.GetBlock() ? h.GetBlock()->mEntity : nullptr;
    case eEntityRigid:
    case eEntityJoint:
        // Reached only while the owning system lives.
        return h.IsOk() ? h.GetPart() : nullptr;
    default:
        return nullptr;
    }
}

bool TCollidableObjectParams::DefaultCollisionPFCB(void* a, void*, void* b, void*)
{
    const auto* ea = static_cast<const ICollidableEntity*>(a);
    const auto* eb = static_cast<const ICollidableEntity*>(b);
    return PairsForCollision(*ea->GetCOP(), *eb->GetCOP());
}

bool TCollidableObjectParams::DefaultIntersectionPFCB(void* a, void*, void* b, void*)
{
    const auto* ea = static_cast<const ICollidableEntity*>(a);
    const auto* eb = static_cast<const ICollidableEntity*>(b);
    return PairsForIntersection(*ea->GetCOP(), *eb->GetCOP());
}

} // namespace qor::phy
