// The group's name map, its destruction order, its handle and the world's
// factory of groups.
#include "phy/systems/Group.h"

#include <algorithm>

#include "phy/systems/CConstrainedParticleSystem.h"
#include "phy/systems/CPSHandle.h"
#include "phy/systems/CRS.h"
#include "vyn/mem/memory.h"

namespace qor::phy {

// The group holds one reference to its weak block, so the block exists as long as the group does.
CGroup::CGroup(CUniverse* world) : mUniverse(world), mWeak(vyn::mem::New<GWeakObj<CGroup>>())
{
    mWeak->AddRef();
    mWeak->mObject = this;
}

// Clears the map without destroying what it names; DestroyEntities does that. The block is cleared
// before it is released, so handles that still hold it find no group instead of a dangling
// pointer.
CGroup::~CGroup()
{
    mEntities.clear();
    mWeak->Clear();
    mWeak->Release();
}

namespace {
// The vector is kept sorted by name for this binary search. The result is the first entry not less
// than the name, so callers must still compare names.
auto Lower(std::vector<std::pair<CGroup::TName, IEntity*>>& v, const CGroup::TName& name)
{
    return std::lower_bound(v.begin(), v.end(), name,
                            [](const auto& e, const CGroup::TName& n) { return e.first < n; });
}

// A geom counts when the world itself hosts it. One that belongs to a body has another host and
// yields null, so AddEntity turns it away.
CUniverse* WorldOf(IEntity* e)
{
    switch (e->GetEntityType()) {
    case eEntityCRS: return static_cast<CConstrainedRigidSystem*>(e)->mWorld;
    case eEntityGeom: {
        IGeomHost* host = static_cast<CGeom*>(e)->GetHost();
        return host && host->GetEntityType() == eEntityUniverse ? static_cast<CUniverse*>(host) : nullptr;
    }
    case eEntityRigid: return CConstrainedRigidSystem::OwnerOf(static_cast<CRigid*>(e))->mWorld;
    case eEntityCPS: return static_cast<CConstrainedParticleSystem*>(e)->mUniverse;
    default: return nullptr; // joints are not grouped
    }
}
} // namespace

// Replaces the entity under an existing name or inserts at the sorted place. An insert moves later
// entries up by one, so adding during a First and Next walk can repeat an entry: with the cursor
// at 2, an insert at index 0 brings the entry just returned to index 2.
void CGroup::Store(const TName& name, IEntity* entity)
{
    auto it = Lower(mEntities, name);
    if (it != mEntities.end() && it->first == name)
        it->second = entity;
    else
        mEntities.insert(it, {name, entity});
}

// A taken name is refused, but a name stored with a null entity counts as free, and Store fills
// it. The entity must belong to the group's own world.
bool CGroup::AddEntity(const TName& name, IEntity* entity)
{
    if (!entity || FindEntity(name)) return false;
    if (WorldOf(entity) != mUniverse) return false;
    Store(name, entity);
    return true;
}

IEntity* CGroup::FindEntity(const TName& name) const
{
    // The cast is there because Lower takes a non-const vector; nothing is changed through it.
    auto& v = const_cast<std::vector<std::pair<TName, IEntity*>>&>(mEntities);
    auto it = Lower(v, name);
    return it != v.end() && it->first == name ? it->second : nullptr;
}

void CGroup::DestroyEntities()
{
    // Geoms and bodies first, in map order; then systems in reverse map
    // order, each only once it holds no body of anyone else's.
    std::vector<IEntity*> front, systems;
    for (const auto& e : mEntities) {
        if (!e.second) continue;
        const int t = e.second->GetEntityType();
        // Types outside these two lists are not destroyed, merely dropped from the map at the end.
        if (t == eEntityGeom || t == eEntityRigid || t == eEntityCPS)
            front.push_back(e.second);
        else if (t == eEntityCRS)
            systems.insert(systems.begin(), e.second);
    }
    for (IEntity* e : front) {
        if (e->GetEntityType() == eEntityGeom)
            phyGeom(static_cast<CGeom*>(e)->mWeak).Destroy();
        else if (e->GetEntityType() == eEntityCPS)
            (void)phyCPS(static_cast<CConstrainedParticleSystem*>(e)->mWeak).Destroy();
        else
            phyRigid(static_cast<CRigid*>(e)->mWeak).Destroy();
    }
    // The front pass has already removed the group's own bodies, so the empty test sees what
    // others put in. A system with three bodies, all named in the group, is destroyed; a fourth
    // from elsewhere keeps it alive.
    for (IEntity* e : systems) {
        auto* s = static_cast<CConstrainedRigidSystem*>(e);
        if (s->mRigids.empty()) phyCRS(s->mWeak).Destroy();
    }
    mEntities.clear();
    mCursor = 0;
}

} // namespace qor::phy

namespace qor {

// The group joins the world's list once its load has succeeded, so a failed one can be deleted
// without being unlisted.
phyGroup phyUniverse::CreateGroup(const char*, const res::CResRef& ref, int loadFlags) const
{
    if (!IsOk()) return phyGroup();
    auto* g = vyn::mem::New<phy::CGroup>(Get());
    if (!g->Load(res::CResLock(ref), loadFlags)) {
        vyn::mem::Delete(g);
        return phyGroup();
    }
    Get()->mGroups.push_back(g);
    return phyGroup(g->mWeak);
}

unsigned phyGroup::GetNumEntities() const { return IsOk() ? static_cast<unsigned>(Get()->mEntities.size()) : 0u; }

void phyGroup::SetUserData(void* data) const
{
    if (IsOk()) Get()->mUserData = data;
}

void phyGroup::SetDrawDebugFlags(int flags) const
{
    if (IsOk()) Get()->mDrawDebugFlags = flags;
}

phyUniverse phyGroup::GetUniverse() const { return IsOk() ? phyUniverse(Get()->mUniverse->mWeak) : phyUniverse(); }

phyEntity phyGroup::FindEntity(const TName& name) const
{
    phy::IEntity* e = IsOk() ? Get()->FindEntity(name) : nullptr;
    return e ? e->GetEntityAPI() : phyEntity();
}

// The cursor lives in the group, not in the handle, so two walks over one group at the same time
// disturb each other.
bool phyGroup::First(TName& name, phyEntity& entity) const
{
    if (!IsOk()) return false;
    Get()->mCursor = 0;
    return Next(name, entity);
}

// Returns entries in name order. An entry with a null entity still returns true, with an empty
// handle, so the end must be read from the return value. At the end both outputs stay untouched.
bool phyGroup::Next(TName& name, phyEntity& entity) const
{
    if (!IsOk()) return false;
    phy::CGroup* g = Get();
    if (g->mCursor >= g->mEntities.size()) return false;
    const auto& e = g->mEntities[g->mCursor++];
    name = e.first;
    entity = e.second ? e.second->GetEntityAPI() : phyEntity();
    return true;
}

bool phyGroup::AddEntity(const TName& name, const phyEntity& entity) const
{
    return IsOk() && Get()->AddEntity(name, phy::IEntity::GetImp(entity));
}

// Destroys the named entities as well as the group. It leaves the world's list first, and the
// entities go before the delete because the destructor would just forget them.
bool phyGroup::Destroy()
{
    phy::CGroup* g = Get();
    if (!g) return false;
    auto& groups = g->mUniverse->mGroups;
    groups.erase(std::remove(groups.begin(), groups.end(), g), groups.end());
    mBlock.reset();
    g->DestroyEntities();
    vyn::mem::Delete(g);
    return true;
}

} // namespace qor
