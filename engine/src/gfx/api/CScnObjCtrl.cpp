// Scene objects: controllers, property animation, animatable properties,
// physics bindings and user data.
#include "anm/util/anmTableHeaders.h"
#include "gal/ShaderInstance.h"
#include "gfx/api/AnimKinds.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CPhysicsBindings.h"
#include "gfx/api/CScnAnim.h"
#include "gfx/api/CScnObj.h"
#include "gfx/gfxGID/gfxGID.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropRange.h"

namespace qor::gfx {

void CScnObj::SetAnimController(IAnimController* controller)
{
    if (controller == mAnimController.get()) return;
    // Our reference comes first: the previous holder's may be the last one.
    dtl::CRefPtr<IAnimController> held(controller);
    if (controller) {
        CScnObj* previous = controller->GetObj();
        controller->RegisterObj(this);
        // A controller belongs to one object: its previous holder lets go.
        if (previous && previous != this && previous->mAnimController.get() == controller)
            previous->mAnimController.reset();
    }
    // The old controller leaves the slot, is told it is detached, and only
    // then is let go of: its release may free it.
    if (const dtl::CRefPtr<IAnimController> old = std::move(mAnimController)) old->RegisterObj(nullptr);
    mAnimController = std::move(held);
}

IAnimController* CScnObj::CreateDefaultAnimController(bool force)
{
    if (mAnimController) {
        if (!force || mAnimController->GetType() == AnimLayerListType()) return mAnimController.get();
        if (const dtl::CRefPtr<IAnimController> old = std::move(mAnimController)) old->RegisterObj(nullptr);
    }
    dtl::CRefPtr<IAnimController> layers(NewAnimLayerList());
    if (!layers) return nullptr;
    layers->RegisterObj(this);
    mAnimController = std::move(layers);
    return mAnimController.get();
}

void CScnObj::SetRootController(IRootController* controller)
{
    if (controller == mRootController.get()) return;
    CScnFrame* frame = controller ? controller->GetFrame() : nullptr;
    if (frame && frame->GetType() != eFrameType_Object) return;
    // Our reference comes first: the previous holder's may be the last one.
    dtl::CRefPtr<IRootController> held(controller);
    if (controller) {
        auto* previous = static_cast<CScnObj*>(frame);
        if (previous && previous != this && previous->mRootController) {
            // The placement moves with the controller.
            if (mNode && previous->mNode) mNode->SetGlobal(previous->mNode->GetGlobal());
            previous->mRootController.reset();
        }
        controller->RegisterFrame(this);
    }
    // The old controller leaves the slot, is told it is detached, and only
    // then is let go of: its release may free it.
    if (const dtl::CRefPtr<IRootController> old = std::move(mRootController)) old->RegisterFrame(nullptr);
    mRootController = std::move(held);
}

CScnAnim* CScnObj::CreatePropAnim() { return MakeAnimSlot(mPropAnim, Root(), &NewPropAnim); }

void CScnObj::SetPropAnim(CScnAnim* anim)
{
    if (anim == mPropAnim.get()) return;
    DropAnimSlot(mPropAnim);
    if (!anim || !anim->GetRoot() || !Root()) return;
    CScnFrame* holder = anim->GetRoot()->GetFrame();
    CScnObj* other = holder && holder->GetType() == eFrameType_Object ? static_cast<CScnObj*>(holder) : nullptr;
    if (!other || other->mPropAnim.get() != anim) return;
    // The reference moves with the animation.
    mPropAnim = std::move(other->mPropAnim);
    anim->ResetNode(Root());
}

void CScnObj::AddAnimProps(CPropRange& range)
{
    if (mDirty) UpdateForRender(0, 0);
    for (const TVisualInfo& v : mVisuals) {
        if (!v.mVisual) continue;
        const anmPropsGroup zero{0};
        const std::uint32_t at = range.Add(CPropDef(v.mId, PropTypeOf<anmPropsGroup>()), &zero);
        if (at == CPropRange::INVALID_PROPERTY) return;
        const std::uint32_t before = range.GetSize();
        v.mVisual->AddAnimProps(range);
        (void)range.Write(at - range.GetBegin(), anmPropsGroup{range.GetSize() - before});
    }
}

void CScnObj::OnAnimUpdate(CPropRange& range)
{
    (void)range;
    for (const TVisualInfo& v : mVisuals) {
        if (!v.mVisual) continue;
        for (std::uint32_t m = 0; m < v.mVisual->GetMaterialCount(); ++m) {
            const CMaterial* material = v.mVisual->GetMaterial(m);
            // Animated materials hold private instances (AddAnimProps made
            // them so): bringing one up to date changes no other material.
            if (material && material->GetInstance() && !material->IsShared())
                const_cast<gal::CShaderInstance*>(material->GetInstance())->_Update(true, false);
        }
    }
}

res::CResLock CScnObj::FindNodeAnim(const res::CResLock& doc) const
{
    const res::CResLock scene = doc.GetType() == res::eDict ? doc(gid_Scene) : res::CResLock();
    if (scene.IsEmpty()) return doc;
    const res::CResLock childs = scene(gid_Childs);
    if (childs.IsEmpty()) return res::CResLock();
    const res::CResLock mine = mNode ? childs(mNode->GetName()) : res::CResLock();
    return mine.IsEmpty() ? scene : mine;
}

CPhysicsBindings* CScnObj::CreatePhysicsBindings()
{
    if (!mPhysics) {
        mPhysics = vyn::mem::New<CPhysicsBindings>(this);
    }
    return mPhysics.get();
}

void CScnObj::DestroyPhysics()
{
    // Out of the slot before it detaches, and let go of after.
    if (dtl::CRefPtr<CPhysicsBindings> p = std::move(mPhysics)) p->Detach();
}

void CScnObj::SetUserData(gfxUserData* data)
{
    // Setting the value held again keeps it rather than releasing what stays.
    if (data == mUserData) return;
    ReleaseUserData();
    mUserData = data;
}

} // namespace qor::gfx
