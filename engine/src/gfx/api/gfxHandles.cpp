// The out-of-line operations of the group, scene and world handles.
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxWorld.h"
#include "res/CResLock.h"

namespace qor {

// A null object gives a handle around null, so calls can be chained: on an empty group handle,
// GetParentScene().GetParentWorld() ends in an empty world handle.
gfxScene gfxScnGrp::GetParentScene() const { return gfxScene(mObject ? mObject->GetScene() : nullptr); }

void gfxScnGrp::RemoveFromScene()
{
    if (mObject) mObject->RemoveFromScene();
}

bool gfxScnGrp::AddFrames(const res::CResRef& doc, bool skipVisuals)
{
    // The lock is a temporary that lives to the end of the full expression, so it covers the whole
    // AddFrames call and is gone when this method returns.
    return mObject && mObject->AddFrames(res::CResLock(doc), skipVisuals);
}

gfxScnDummy gfxScnGrp::CreateDummy(const HashString& name, const res::CResRef& doc, bool skipVisuals)
{
    return gfxScnDummy(mObject ? mObject->CreateDummy(name, res::CResLock(doc), skipVisuals) : nullptr);
}

bool gfxScnGrp::AddDummy(gfxScnDummy& dummy)
{
    // IsOk() is asked before Get(), so an empty dummy handle is refused here and does not reach
    // the group.
    if (!mObject || !dummy.IsOk()) return false;
    return mObject->AddDummy(dummy.Get());
}

gfxScnDummy gfxScnGrp::ReleaseDummy(const HashString& name)
{
    // The smart pointer that ReleaseDummy returns lives until the end of this statement, so the
    // new handle is built before that pointer lets go. Keeping only the raw pointer in a local
    // first would reverse that order.
    return gfxScnDummy(mObject ? mObject->ReleaseDummy(name).get() : nullptr);
}

gfxWorld gfxScene::GetParentWorld() const { return gfxWorld(mObject ? mObject->GetWorld() : nullptr); }

gfxScnGrp gfxScene::CreateGroup(const HashString& name, const res::CResRef& doc, bool add)
{
    return gfxScnGrp(mObject ? mObject->CreateGroup(name, res::CResLock(doc), nullptr, false, add) : nullptr);
}

gfxScnFrame gfxWorld::CreateEntity(const HashString& name, const res::CResRef& doc, bool skipVisuals)
{
    return gfxScnFrame(mObject ? mObject->CreateEntity(name, res::CResLock(doc), nullptr, skipVisuals) : nullptr);
}

gfxScnGrp gfxWorld::CreateGroup(const HashString& name, const res::CResRef& doc)
{
    return gfxScnGrp(mObject ? mObject->CreateGroup(name, res::CResLock(doc), nullptr, false) : nullptr);
}

gfxScnDummy gfxWorld::CreateDummy(const HashString& name, const res::CResRef& doc)
{
    return gfxScnDummy(mObject ? mObject->CreateDummy(name, res::CResLock(doc), nullptr, false) : nullptr);
}

res::CResRef gfxWorld::FindChildDesc(const HashString& name, const res::CResRef& childs) const
{
    return mObject ? res::CResRef(mObject->FindChildDesc(name, res::CResLock(childs))) : res::CResRef();
}

} // namespace qor
