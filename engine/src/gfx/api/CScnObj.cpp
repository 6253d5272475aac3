// Scene objects: building from documents and animations, the visual list.
#include "gfx/api/CScnObj.h"

#include "anm/api/anmHeadChunk.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CPhysicsBindings.h"
#include "gfx/api/CScnAnim.h"
#include "gfx/api/CWorld.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/math/mat3x4.h"
#include "gfx/spatial/CSpatialNode.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

std::uint32_t CScnObj::NextSerial()
{
    static std::uint32_t sNext = 0; // main thread only, as every frame
    return ++sNext;
}

CScnObj::CScnObj() : CScnFrame(eFrameType_Object, kFrameVisible | kFrameCullable | kFrameEnabled)
{
    mRenderMatrix = &mTmpRenderMatrix;
    mTmpRenderMatrix = gla::Identity3x4();
}

CScnObj::~CScnObj()
{
    // The debug info ends while the object is whole: ending reaches the
    // controller's animation.
    DestroyDbgInfo();
    End();
}

CHierarchyRoot* CScnObj::Root() const { return mNode ? static_cast<CHierarchyRoot*>(mNode->GetRoot()) : nullptr; }

void CScnObj::ClearVisuals()
{
    CDrawListStamp::Bump();
    // Entries go before the storage: a visual released here may be the last
    // thing keeping its factory's pool.
    while (!mVisuals.empty()) {
        Detach(mVisuals.back().mVisual.get());
        mVisuals.pop_back();
    }
    mVisuals.clear();
}

void CScnObj::Detach(CVisual* visual)
{
    // A visual that outlives its place here (someone else holds it) must not
    // reach this object through its owner pointer later.
    if (visual && visual->GetOwner() == this) visual->SetOwner(nullptr);
}

void CScnObj::ReleaseUserData()
{
    gfxUserData* data = mUserData;
    mUserData = nullptr;
    if (data) data->Release();
}

bool CScnObj::Init(const HStr& name, const HStr& key, const res::CResLock& desc, CHierarchyNode* parent, CWorld* world,
                   bool skipVisuals)
{
    QOR_CHECK(world != nullptr, "CScnObj::Init - CWorld can't be nulll here!!!");
    ClearVisuals();
    mBSphere = TBoundingSphere<float>(GVec3<float>{0.f, 0.f, 0.f}, 0.f);
    mAABB.Reset();
    mDirty = true;
    mRenderMatrix = &mTmpRenderMatrix;
    ReleaseUserData();
    if (!world) return false;
    CHierarchyRoot* root = CHierarchyRoot::Make(this, key);
    if (!root) return false;
    if (parent && !parent->Link(root)) {
        CHierarchyNode::Destroy(root);
        return false;
    }
    if (!CScnFrame::Init(name, desc, root, world, skipVisuals)) return false;
    // Built again, the object has a new root: what was bound to the old one
    // (freed by now) follows it.
    if (mAnimController) mAnimController->RegisterObj(this);
    if (mPropAnim) mPropAnim->ResetNode(Root());
    if (desc.IsEmpty()) return true;
    bool result = true;
    const res::CResLock visuals = desc.GetType() == res::eDict ? desc(gid_Visuals) : res::CResLock();
    if (!visuals.IsEmpty() && !skipVisuals) result = AddVisuals(visuals);
    const res::CResLock flags = desc.GetType() == res::eDict ? desc(gid_Properties)(gid_Flags) : res::CResLock();
    if (result && !flags.IsEmpty()) {
        const res::EType t = flags.GetType();
        // Only a number is a flag word; anything else keeps the defaults.
        if (t == res::eUnsigned || t == res::eInt || t == res::eFloat)
            mFlags = flags.AsUnsigned(0) | kFrameCullable | kFrameEnabled;
    }
    return result;
}

bool CScnObj::Init(const HStr& name, const res::CResRef& anim, CWorld* world)
{
    const anmHeadChunk head{res::CResLock(anim)};
    const std::uint32_t count = head.IsEmpty() ? 0u : head.GetSize();
    if (count < 2) return Init(name, name, res::CResLock(), nullptr, world, true);
    if (!Init(name, head.GetName(), res::CResLock(), nullptr, world, true)) return false;
    dtl::svector<CHierarchyNode*> nodes;
    if (!nodes.push_back(mNode)) return false;
    for (anmHeadChunk c = head.NextChunk(); !c.IsEmpty(); c = c.NextChunk()) {
        // A head stores a node's parent as the parent's "NodeId", the index
        // of its name element (2k for the node at position k). An id that
        // names no earlier node (outside data) hangs the node on the root.
        const std::uint32_t p = c.GetParentId() >> 1;
        CHierarchyNode* parent = p < nodes.size() ? nodes[p] : mNode;
        CHierarchyNode* node = CHierarchyNode::Make(nullptr, c.GetName());
        if (!node) return false;
        (void)parent->Link(node); // a new node has no parent and cannot close a cycle
        node->SetLocal(GVec3<float>{0.f, 0.f, 0.f}, kIdentityQuat);
        node->SetScale(GVec3<float>{1.f, 1.f, 1.f});
        if (!nodes.push_back(node)) return false;
    }
    return true;
}

bool CScnObj::AddVisuals(const res::CResLock& visuals)
{
    IGraphicsRoot* api = mWorld ? mWorld->GetAPI() : nullptr;
    CManager* manager = api ? api->GetManager() : nullptr;
    if (!manager || visuals.GetType() != res::eDict) return false;
    const std::uint32_t count = visuals.GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = visuals.DictKey(i);
        const res::CResLock value = visuals.DictVal(i);
        const HStr id = key.AsStrId(HStr());
        dtl::CRefPtr<CVisual> visual;
        if (value.GetType() == res::eFileId) {
            visual = manager->CreateVisual(value.AsFile(resFileId()));
        } else if (value.GetType() == res::eDict) {
            const res::CResLock type = value(gid_Type);
            const HStr kind = type.GetType() == res::eId ? type.AsStrId(HStr()) : HStr(gid_visStd);
            visual = manager->CreateVisual(res::CResRef(value), kind);
        }
        if (visual) (void)AddVisual(id, visual);
    }
    UpdateVolume();
    return true;
}

bool CScnObj::AddVisual(const HStr& id, const dtl::CRefPtr<CVisual>& visual)
{
    CDrawListStamp::Bump();
    if (!visual) return false;
    TVisualInfo entry;
    entry.mId = id;
    entry.mVisual = visual;
    TVisualInfo* added = mVisuals.push_back(entry);
    if (!added) return false;
    visual->SetOwner(this);
    ResetSkinTable(*added);
    UpdateVolume();
    mDirty = true;
    return true;
}

bool CScnObj::SetVisual(int index, const dtl::CRefPtr<CVisual>& visual)
{
    CDrawListStamp::Bump();
    if (!visual || index < 0 || static_cast<std::uint32_t>(index) >= mVisuals.size()) return false;
    TVisualInfo& entry = mVisuals[static_cast<std::uint32_t>(index)];
    Detach(entry.mVisual.get());
    entry.mVisual = visual;
    if (mNode)
        ResetSkinTable();
    else
        UpdateVolume();
    visual->SetOwner(this);
    mDirty = true;
    return true;
}

bool CScnObj::SetVisual(const HStr& id, const dtl::CRefPtr<CVisual>& visual)
{
    const int index = FindVisual(id);
    return index >= 0 && SetVisual(index, visual);
}

bool CScnObj::RemoveVisual(int index)
{
    CDrawListStamp::Bump();
    if (index < 0 || static_cast<std::uint32_t>(index) >= mVisuals.size()) return false;
    Detach(mVisuals[static_cast<std::uint32_t>(index)].mVisual.get());
    mVisuals.erase(mVisuals.begin() + index);
    if (mNode) {
        ResetSkinTable();
    } else {
        mSkinned = false;
        UpdateVolume();
    }
    mDirty = true;
    return true;
}

bool CScnObj::RemoveVisual(const HStr& id)
{
    const int index = FindVisual(id);
    return index >= 0 && RemoveVisual(index);
}

void CScnObj::SendVisualToBack(int index)
{
    CDrawListStamp::Bump();
    if (index < 0 || static_cast<std::uint32_t>(index) + 1 >= mVisuals.size()) return;
    const TVisualInfo moved = mVisuals[static_cast<std::uint32_t>(index)];
    // Appending first keeps the entry when memory runs out.
    if (!mVisuals.push_back(moved)) return;
    mVisuals.erase(mVisuals.begin() + index);
}

void CScnObj::SendVisualToBack(const HStr& id) { SendVisualToBack(FindVisual(id)); }

bool CScnObj::SetVisualViews(const HStr& id, std::uint8_t views)
{
    const int index = FindVisual(id);
    if (index < 0 || (views & ~kViewBoth) != 0) return false;
    // Kept draws carry the views they were kept with: keep them afresh.
    CDrawListStamp::Bump();
    mVisuals[static_cast<std::uint32_t>(index)].mViews = views;
    return true;
}

int CScnObj::FindVisual(const HStr& id) const
{
    for (std::uint32_t i = 0; i < mVisuals.size(); ++i)
        if (mVisuals[i].mId == id) return static_cast<int>(i);
    return -1;
}

CScnObj::HStr CScnObj::GetVisualId(int index) const
{
    return index >= 0 && static_cast<std::uint32_t>(index) < mVisuals.size()
               ? mVisuals[static_cast<std::uint32_t>(index)].mId
               : HStr();
}

CVisual* CScnObj::GetVisual(int index) const
{
    return index >= 0 && static_cast<std::uint32_t>(index) < mVisuals.size()
               ? mVisuals[static_cast<std::uint32_t>(index)].mVisual.get()
               : nullptr;
}

unsigned CScnObj::GetPolyCount() const
{
    unsigned polys = 0;
    for (const TVisualInfo& v : mVisuals)
        if (v.mVisual) polys += v.mVisual->GetPolyCount();
    return polys;
}

void CScnObj::ResetFromRes(const res::CResRef& doc)
{
    CDrawListStamp::Bump();
    mDirty = true;
    if (mNode)
        ResetSkinTable();
    else
        mSkinned = false;
    UpdateVolume();
    CScnFrame::ResetFromRes(res::CResLock(doc));
    UpdateVolume();
}

void CScnObj::OnVisualDirty()
{
    mDirty = true;
    if (mSpatialNode) (void)mSpatialNode->SetDirty();
}

void CScnObj::End()
{
    for (TVisualInfo& v : mVisuals) Detach(v.mVisual.get());
    // Each controller leaves its slot before it is told it is detached, and
    // is let go of after.
    if (const dtl::CRefPtr<IAnimController> c = std::move(mAnimController)) c->RegisterObj(nullptr);
    if (const dtl::CRefPtr<IRootController> c = std::move(mRootController)) c->RegisterFrame(nullptr);
    DropAnimSlot(mPropAnim);
    // Out of the slot before it detaches, and let go of after.
    if (dtl::CRefPtr<CPhysicsBindings> p = std::move(mPhysics)) p->Detach();
    ClearVisuals();
    mBSphere = TBoundingSphere<float>(GVec3<float>{0.f, 0.f, 0.f}, 0.f);
    mAABB.Reset();
    mDirty = true;
    ReleaseUserData();
}

} // namespace qor::gfx
