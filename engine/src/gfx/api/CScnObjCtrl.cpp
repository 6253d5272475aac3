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
    if (controller == mAnimController)
        return;
    if (controller) {
        controller->AddRef();
        CScnObj* previous = controller->GetObj();
        controller->RegisterObj(this);
        // A controller belongs to one object: its previous holder lets go.
        if (previous && previous != this && previous->mAnimController == controller) {
            previous->mAnimController = nullptr;
            controller->Release();
        }
    }
    if (IAnimController* old = mAnimController) {
        mAnimController = nullptr;
        old->RegisterObj(nullptr);
        old->Release();
    }
    mAnimController = controller;
}

IAnimController* CScnObj::CreateDefaultAnimController(bool force)
{
    if (mAnimController) {
        if (!force || mAnimController->GetType() == AnimLayerListType())
            return mAnimController;
        IAnimController* old = mAnimController;
        mAnimController = nullptr;
        old->RegisterObj(nullptr);
        old->Release();
    }
    IAnimController* layers = NewAnimLayerList();
    if (!layers)
        return nullptr;
    layers->AddRef();
    layers->RegisterObj(this);
    mAnimController = layers;
    return layers;
}

void CScnObj::SetRootController(IRootController* controller)
{
    if (controller == mRootController)
        return;
    CScnFrame* frame = controller ? controller->GetFrame() : nullptr;
    if (frame && frame->GetType() != eFrameType_Object)
        return;
    if (controller) {
        controller->AddRef();
        auto* previous = static_cast<CScnObj*>(frame);
        if (previous && previous != this && previous->mRootController) {
            // The placement moves with the controller.
            if (mNode && previous->mNode)
                mNode->SetGlobal(previous->mNode->GetGlobal());
            IRootController* held = previous->mRootController;
            previous->mRootController = nullptr;
            held->Release();
        }
        controller->RegisterFrame(this);
    }
    if (IRootController* old = mRootController) {
        mRootController = nullptr;
        old->RegisterFrame(nullptr);
        old->Release();
    }
    mRootController = controller;
}

CScnAnim* CScnObj::CreatePropAnim() { return MakeAnimSlot(mPropAnim, Root(), &NewPropAnim); }

void CScnObj::SetPropAnim(CScnAnim* anim)
{
    if (anim == mPropAnim)
        return;
    DropAnimSlot(mPropAnim);
    if (!anim || !anim->GetRoot() || !Root())
        return;
    CScnFrame* holder = anim->GetRoot()->GetFrame();
    CScnObj* other = holder && holder->GetType() == eFrameType_Object ? static_cast<CScnObj*>(holder) : nullptr;
    if (!other || other->mPropAnim != anim)
        return;
    // The reference moves with the animation.
    other->mPropAnim = nullptr;
    mPropAnim = anim;
    anim->ResetNode(Root());
}

void CScnObj::AddAnimProps(CPropRange& range)
{
    if (mDirty)
        UpdateForRender(0, 0);
    for (const TVisualInfo& v : mVisuals) {
        if (!v.mVisual)
            continue;
        const anmPropsGroup zero{0};
        const std::uint32_t at = range.Add(CPropDef(v.mId, PropTypeOf<anmPropsGroup>()), &zero);
        if (at == CPropRange::INVALID_PROPERTY)
            return;
        const std::uint32_t before = range.GetSize();
        v.mVisual->AddAnimProps(range);
        (void)range.Write(at - range.GetBegin(), anmPropsGroup{range.GetSize() - before});
    }
}

void CScnObj::OnAnimUpdate(CPropRange& range)
{
    (void)range;
    for (const TVisualInfo& v : mVisuals) {
        if (!v.mVisual)
            continue;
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
    if (scene.IsEmpty())
        return doc;
    const res::CResLock childs = scene(gid_Childs);
    if (childs.IsEmpty())
        return res::CResLock();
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
    if (dtl::CRefPtr<CPhysicsBindings> p = std::move(mPhysics))
        p->Detach();
}

void CScnObj::SetUserData(gfxUserData* data)
{
    // Setting the value held again keeps it rather than releasing what stays.
    if (data == mUserData)
        return;
    ReleaseUserData();
    mUserData = data;
}

} // namespace qor::gfx
