#pragma once
// The layer list: the default animation controller of a scene object. It
// plays a base animation over the object's whole hierarchy and any number of
// named, weighted layers on top, accumulates the root motion of all of them,
// and either moves the hierarchy's root node by it (skeletal objects without
// a root controller) or reports it through GetRootDisplacement.
//
//   CAnimLayer* arms = list->CreateLayer(name, 0.5f);
//   list->GetBase()->SetAnimation(walk, source);
//   arms->SetAnimation(wave, source, 200, 200);
//   list->Update(16);
//
// An update is cut at every synchronisation point of the base animation and
// of the layers, so that each is met exactly. Main thread only.

#include <cstdint>

#include "dtl/map.h"
#include "gfx/api/IAnimController.h"
#include "gfx/api/TransformMath.h"
#include "gfx/api/animation/CAnimLayer.h"

namespace qor::gfx {

// The default descriptor delegate of a layer: its whole hierarchy at one
// weight.
struct TDefaultAddLayerFunc {
    float mWeight = 1.0f;
    bool Add(float& weight, const CHierarchyAnimBase::HStr& name)
    {
        (void)name;
        weight = mWeight;
        return true;
    }
};

class CAnimLayerList : public IAnimController {
public:
    using HStr = CHierarchyAnimBase::HStr;

    CAnimLayerList() = default;
    ~CAnimLayerList() override;
    CAnimLayerList(const CAnimLayerList&) = delete;
    CAnimLayerList& operator=(const CAnimLayerList&) = delete;

    static dtl::TTypeId GetClassType() { return dtl::TypeId<CAnimLayerList>(); }

    void RegisterObj(CScnObj* object) override;
    void Update(int ms) override;
    dtl::TTypeId GetType() const override { return GetClassType(); }
    CScnObj* GetObj() const override;
    void GetRootDisplacement(GMat3x4<float>& out) const override;

    void Done();
    void UpdateTime(int ms);
    void UpdateOutput();
    // Adopts moves of the root node made from outside since the last
    // synchronisation into the root reference.
    void Synchronize(TVec3f& position, TQuatf& rotation);
    int GetSynchroTime() const;

    // A layer under `name` (one already there is released first), bound to
    // the list's root; null without memory.
    CAnimLayer* CreateLayer(const HStr& name, float weight);
    CAnimLayer* CreateLayer(const HStr& name, const res::CResRef& descriptor);
    CAnimLayer* CreateLayer(const HStr& name, const CHierarchyAnimBase::TDescFunc& descriptor);
    CAnimLayer* GetLayer(const HStr& name) const;
    void DestroyLayer(const HStr& name);
    std::uint32_t GetLayerCount() const { return mLayers.size(); }

    CHierarchyAnimBase* GetBase() const { return mBase.get(); }
    CHierarchyRoot* GetRoot() const { return mRoot; }
    void SetForceSync(bool force) { mForceSync = force; }
    bool GetForceSync() const { return mForceSync; }
    // The pose at which the list holds the root, advanced by the root motion.
    const TAffinef& GetRootReference() const { return mRef; }

private:
    // As above, against the root pose (lp, lr) read before the output.
    void Synchronize(TVec3f lp, TQuatf lr, TVec3f& position, TQuatf& rotation);
    CAnimLayer* NewLayer(const HStr& name);
    bool IsBaseEmpty() const;

    dtl::map<HStr, dtl::CRefPtr<CAnimLayer>> mLayers;
    CHierarchyRoot* mRoot = nullptr;
    dtl::CRefPtr<CHierarchyAnimBase> mBase;
    TQuatf mRefRot = kIdentityQuat;
    TAffinef mRef = IdentityAffine();
    TQuatf mStepRot = kIdentityQuat;
    TAffinef mStep = IdentityAffine();
    TVec3f mSyncPos{0.0f, 0.0f, 0.0f};
    TQuatf mSyncRot = kIdentityQuat;
    bool mForceSync = false;
};

} // namespace qor::gfx
