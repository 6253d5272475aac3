/*
 * Forwards scene calls to a shared gfx::CScene through the counted pointer inherited from
 * gfxHandle, testing it for null in each inline member. Groups go in as a TGroupRef built from the
 * caller's handle and come back as a new gfxScnGrp. The scene's state lives in the CScene, so
 * copies of a handle act on one and the same scene.
 */
#pragma once
// The public handle on a scene.

#include "gfx/api/CScene.h"
#include "gfx/api/gfxHandle.h"
#include "gfx/api/gfxScnGrp.h"
#include "res/CResRef.h"

namespace qor {

// An incomplete type is enough to declare GetParentWorld; code that calls it needs the full
// definition.
class gfxWorld;

class gfxScene : public gfxHandle<gfx::CScene> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;
    using TListener = gfx::CScene::TListener;

    gfxScene() = default;
    explicit gfxScene(gfx::CScene* scene) : gfxHandle(scene) {}

    HashString GetName() const { return mObject ? mObject->GetName() : HashString(); }
    gfxWorld GetParentWorld() const;
    // The world's group from doc, added when add is set; empty when refused.
    gfxScnGrp CreateGroup(const HashString& name, const res::CResRef& doc, bool add);
    void AddGroup(gfxScnGrp& group)
    {
        if (mObject && group.IsOk()) mObject->AddGroup(gfx::CScene::TGroupRef(group.Get()));
    }
    // False covers an empty handle on either side as well as a refusal by the scene, which is
    // asked only when both are set.
    [[nodiscard]] bool RemoveGroup(gfxScnGrp& group)
    {
        return mObject && group.IsOk() && mObject->RemoveGroup(gfx::CScene::TGroupRef(group.Get()));
    }
    void SendToBack(const gfxScnGrp& group)
    {
        if (mObject && group.IsOk()) mObject->SendToBack(gfx::CScene::TGroupRef(group.Get()));
    }
    gfxScnGrp FindGroup(const HashString& name) const
    {
        // The raw pointer is used within one full expression, so the new handle has added its own
        // reference before any temporary holding the group is destroyed.
        return gfxScnGrp(mObject ? mObject->FindGroup(name).get() : nullptr);
    }
    gfxScnGrp GetGroup(unsigned index) const { return gfxScnGrp(mObject ? mObject->GetGroup(index).get() : nullptr); }
    unsigned GetGroupCount() const { return mObject ? mObject->GetGroupCount() : 0u; }
    void RegisterPreUpdate(const TListener& l)
    {
        if (mObject) mObject->RegisterPreUpdate(l);
    }
    void UnRegisterPreUpdate(const TListener& l)
    {
        if (mObject) mObject->UnRegisterPreUpdate(l);
    }
    void RegisterPostUpdate(const TListener& l)
    {
        if (mObject) mObject->RegisterPostUpdate(l);
    }
    void UnRegisterPostUpdate(const TListener& l)
    {
        if (mObject) mObject->UnRegisterPostUpdate(l);
    }
    void UpdateMili(int ms)
    {
        if (mObject) mObject->UpdateMili(ms);
    }
};

} // namespace qor
