#include "phy/base/Entity.h"

#include <atomic>

namespace qor::phy {

namespace {
// Serial numbers rather than addresses: unique among live entities and
// within 32 bits whatever the address width. An identity, like an address:
// a world reads only whether two of its entities' numbers are equal, never
// the numbers themselves, so the one counter carries nothing from one world
// (or physics module) to another; it is atomic so that worlds made on
// different threads still get different numbers. 0 is never handed out.
std::uint32_t NextUID()
{
    static std::atomic<std::uint32_t> sLastUID{0};
    std::uint32_t uid = ++sLastUID;
    while (uid == 0) uid = ++sLastUID;
    return uid;
}
} // namespace

TWeakBlock::TWeakBlock() : mUID(NextUID()) {}

phyEntity IEntity::GetEntityAPI() { return phyEntity(); }

IEntity* IEntity::GetImp(const phyEntity& h)
{
    switch (h.GetType()) {
    case eEntityCRS:
    case eEntityCPS:
    case eEntityGeom: return h.GetBlock() ? h.GetBlock()->mEntity : nullptr;
    case eEntityRigid:
    case eEntityJoint:
        // Reached only while the owning system lives.
        return h.IsOk() ? h.GetPart() : nullptr;
    default: return nullptr;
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
