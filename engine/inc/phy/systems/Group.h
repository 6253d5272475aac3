#pragma once
// A physics group: the entities one scene resource describes, created in a
// world under the names of their scene nodes. The group names them, finds
// them and destroys them together (bodies and geoms first, then systems);
// the entities themselves belong to the world and their systems.
//
// Resource layout: the root dictionary's "Scene" is the root node; a node's
// "phy" dictionary may hold "phyGeom_Descriptor", "phyCRS_Descriptor" and
// "phyRigid_Descriptor"; its children are the entries of "Childs". A
// descriptor that lacks a key it needs, or whose values do not fit (vectors
// of the wrong length, numbers out of range), creates nothing and the load
// goes on with the next descriptor.

#include <cstdint>
#include <utility>
#include <vector>

#include "phy/base/Entity.h"
#include "phy/world/CUniverse.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor {
class phyUniverse;
}

namespace qor::phy {

class CConstrainedRigidSystem;

class CGroup : public IWorldOwned {
public:
    using TName = vyn::HashString<vyn::CHStrMgrNS>;
    enum ELoadFlags : int { eLoadGeoms = 1, eLoadRigids = 2, eLoadCPS = 4, eLoadCRS = 8 };
    static constexpr const char* kInternalCRSName = "phyGroup_internal_phyCRS";

    explicit CGroup(CUniverse* world);
    // Neither destroys the entities nor unlinks the group.
    ~CGroup() override;
    CGroup(const CGroup&) = delete;
    CGroup& operator=(const CGroup&) = delete;

    // False for an empty lock or a resource without "Scene".
    [[nodiscard]] bool Load(const res::CResLock& root, int loadFlags);
    bool TryToAddEntity(const TName& name, const res::CResLock& node);
    bool AddGeom(const TName& name, const res::CResLock& desc);
    bool AddRigid(const TName& name, const res::CResLock& desc);
    bool AddCRS(const TName& name, const res::CResLock& desc);
    // A particle system from its descriptor; the collision keys, where the
    // descriptor has all five, set its collision parameters.
    bool AddCPS(const TName& name, const res::CResLock& desc);
    // An entity of this group's world under a name not yet taken.
    bool AddEntity(const TName& name, IEntity* entity);
    IEntity* FindEntity(const TName& name) const;
    void DestroyEntities();

    // Entries ordered by name identity.
    std::vector<std::pair<TName, IEntity*>> mEntities;
    std::size_t mCursor = 0;
    void* mUserData = nullptr;
    CUniverse* mUniverse;
    CConstrainedRigidSystem* mCRS = nullptr;
    int mLoadFlags = 0;
    int mDrawDebugFlags = 0;
    GWeakObj<CGroup>* mWeak;

private:
    void Store(const TName& name, IEntity* entity);
};

} // namespace qor::phy

namespace qor {

class phyGroup {
public:
    using TName = phy::CGroup::TName;
    phyGroup() = default;
    explicit phyGroup(phy::GWeakObj<phy::CGroup>* block) : mBlock(block) {}
    bool IsOk() const { return mBlock && mBlock->mObject; }
    phy::CGroup* Get() const { return mBlock ? mBlock->mObject : nullptr; }

    unsigned GetNumEntities() const;
    void* GetUserData() const { return IsOk() ? Get()->mUserData : nullptr; }
    void SetUserData(void* data) const;
    void SetDrawDebugFlags(int flags) const;
    void DrawDebug(int flags) const { SetDrawDebugFlags(flags); }
    void DrawDebug() const {}
    phyUniverse GetUniverse() const;
    // An empty handle for an unknown name.
    phyEntity FindEntity(const TName& name) const;
    // Walk the entries; false at the end, leaving the outputs alone. The
    // cursor is the group's, shared by all its handles.
    bool First(TName& name, phyEntity& entity) const;
    bool Next(TName& name, phyEntity& entity) const;
    bool AddEntity(const TName& name, const phyEntity& entity) const;
    // Unlinks the group, destroys its geoms and bodies, then its systems
    // left empty, then the group. True when the group was destroyed.
    bool Destroy();

private:
    dtl::CRefPtr<phy::GWeakObj<phy::CGroup>> mBlock;
};

} // namespace qor
