#pragma once
// The base of every physics entity, the shared weak-reference block its
// handles hold, and the handle of any entity. An entity makes its block when
// it is built and clears it when it is destroyed, so every handle left
// answers IsOk false instead of reaching a freed object. Main thread only:
// the counts are plain.

#include <cstdint>

#include "dtl/refcount.h"
#include "phy/base/CollidableObjectParams.h"

namespace qor {

class phyEntity;

namespace phy {

class IEntity;
struct TGeomExt;

enum EEntityType : int {
    eEntityUniverse = 0,
    eEntityCRS = 1,
    eEntityCPS = 2,
    eEntityGeom = 3,
    eEntityRigid = 4,
    eEntityJoint = 5,
    eEntityNone = 6
};

// The block handles share. mEntity is the entity part; both pointers are
// cleared when the entity goes. Its uid is unique among all blocks made.
class TWeakBlock : public dtl::CRefCount {
public:
    TWeakBlock();
    IEntity* mEntity = nullptr;
    std::uint32_t mUID;
};

template <class T> class GWeakObj : public TWeakBlock {
public:
    T* mObject = nullptr;
    void Clear()
    {
        mObject = nullptr;
        mEntity = nullptr;
    }
};

class IEntity {
public:
    virtual ~IEntity() = default;
    virtual int GetEntityType() const = 0;
    // A new handle on this entity; the base answers an empty one.
    virtual phyEntity GetEntityAPI();
    virtual std::uint32_t GetUID() const = 0;
    virtual bool IsEnabled() const = 0;

    // The entity behind a handle; null for a world, an empty handle or an
    // entity already destroyed.
    static IEntity* GetImp(const phyEntity& handle);
};

class ICollidableEntity : public IEntity {
public:
    virtual const TCollidableObjectParams* GetCOP() const = 0;
    virtual TCollidableObjectParams* GetCOP() = 0;
};

// Rigid and particle systems: told of the pairs their geoms form.
class ISystem : public ICollidableEntity {
public:
    virtual int GetPriority() const = 0;
    virtual void Notify_NewExt(TGeomExt* ext) = 0;
    virtual void Notify_PersistentExt(TGeomExt* ext) = 0;
    virtual void Notify_VanishedExt(TGeomExt* ext) = 0;
    // Changes whenever the system's structure does.
    virtual int GetStructureTimeStamp() const = 0;
};

// A counted handle on an entity's block (T the entity class).
template <class T> class GEntityHandle {
public:
    GEntityHandle() = default;
    explicit GEntityHandle(GWeakObj<T>* block) : mBlock(block) {}

    bool IsOk() const { return mBlock && mBlock->mObject; }
    GWeakObj<T>* GetBlock() const { return mBlock.get(); }
    T* Get() const { return mBlock ? mBlock->mObject : nullptr; }
    void Release() { mBlock.reset(); }
    friend bool operator==(const GEntityHandle& a, const GEntityHandle& b) { return a.mBlock == b.mBlock; }

private:
    dtl::CRefPtr<GWeakObj<T>> mBlock;
};

} // namespace phy

// Any one entity's handle with its type (eEntityNone when empty). Rigid
// bodies and joints ride on their system's block with their own pointer.
class phyEntity {
public:
    phyEntity() = default;
    phyEntity(int type, phy::TWeakBlock* block, phy::IEntity* part = nullptr)
        : mType(block ? type : phy::eEntityNone), mBlock(block), mPart(part)
    {}

    int GetType() const { return mType; }
    bool IsOk() const { return mBlock && mBlock->mEntity; }
    phy::TWeakBlock* GetBlock() const { return mBlock.get(); }
    // The rigid body or joint entity part; null for the other types.
    phy::IEntity* GetPart() const { return mPart; }

private:
    int mType = phy::eEntityNone;
    dtl::CRefPtr<phy::TWeakBlock> mBlock;
    phy::IEntity* mPart = nullptr;
};

} // namespace qor
