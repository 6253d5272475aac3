/*
 * Keeps a subtree of frames under one root node and ties it to a scene. Init makes the root,
 * frames are then linked below it, and AddToScene registers the subtree: its frames learn their
 * group, get a spatial entry where there is a manager, and go on mUpdateList if they need
 * updating. Leaving the scene undoes this in one walk. Both steps work only while mScene is set,
 * so it is set before registering and cleared after unregistering. Only a group whose root has no
 * parent drives its two animations and the list.
 */
#include "gfx/api/CScnGrp.h"

#include <algorithm>
#include <functional>

#include "gfx/api/AnimKinds.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CWorld.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

CScnGrp::~CScnGrp()
{
    // The debug info ends while the group is whole: ending reaches its
    // hierarchy animation.
    DestroyDbgInfo();
    DropAnim(mHierAnim);
    DropAnim(mPropAnim);
    // This comes before mScene is cleared, because UnRegisterChildNode returns at once without a
    // scene and the frames would keep pointing at a dead group.
    if (mScene && mNode) UnRegisterChildNode(mNode);
    mScene = nullptr;
    mUpdateList.clear();
}

bool CScnGrp::Init(const THStr& name, const res::CResLock& doc, CHierarchyNode* parent, CWorld* world, bool skipVisuals)
{
    if (!QOR_CHECK(world != nullptr, "gfx::CScnGrp::Init: CWorld can't be null here!!!")) return false;
    CHierarchyRoot* root = CHierarchyRoot::Make(this, THStr(gid_Root));
    if (!root) return false;
    // A root that could not be linked has no frame set up on it yet, so it is destroyed here
    // instead of being left behind.
    if (parent && !parent->Link(root)) {
        CHierarchyNode::Destroy(root);
        return false;
    }
    if (!CScnFrame::Init(name, doc, root, world, skipVisuals)) return false;
    // Built again, the group has a new root: its animations, bound to the
    // old one (freed by now), follow it.
    for (TAnimSlot* slot : {&mHierAnim, &mPropAnim})
        if (*slot) (*slot)->ResetNode(root);
    return true;
}

bool CScnGrp::AddFrames(const res::CResLock& doc, bool skipVisuals)
{
    if (!mNode) return false;
    // A dictionary that has its own child list is the description itself; otherwise the
    // description is looked up under gid_Scene.
    const res::CResLock desc = doc.GetType() == res::eDict && !doc(gid_Childs).IsEmpty() ? doc : doc(gid_Scene);
    // The last child before building marks where the new ones start. With children A and B and a
    // document that adds C and D, last is B and the loop registers C and D only; in an empty group
    // last is null and the loop starts at the first child. It runs even when CreateChilds fails,
    // so children made before the failure are registered too.
    CHierarchyNode* last = mNode->GetLastChild();
    const bool ok = CreateChilds(desc, mNode, skipVisuals);
    for (CHierarchyNode* n = last ? last->GetNextSibling() : mNode->GetFirstChild(); n; n = n->GetNextSibling())
        RegisterChildNode(n);
    return ok;
}

// A null scene means leave the current one. Nothing happens if the group is in none.
void CScnGrp::AddToScene(CScene* scene)
{
    if (scene) {
        mScene = scene;
        if (mNode) RegisterChildNode(mNode);
    } else if (mScene) {
        if (mNode) UnRegisterChildNode(mNode);
        mScene = nullptr;
    }
}

void CScnGrp::OnRemoveFromScene()
{
    if (mScene && mNode) UnRegisterChildNode(mNode);
    mScene = nullptr;
}

void CScnGrp::RemoveFromScene()
{
    if (!mScene) return;
    // Keeps the group alive until the call returns, in case the scene lets go of the last other
    // reference.
    dtl::CRefPtr<CScnGrp> hold(this);
    (void)mScene->RemoveGroup(hold);
}

void CScnGrp::RegisterChildNode(CHierarchyNode* node)
{
    if (!mScene || !node) return;
    CSpatialMgr* spatial = mScene->GetSpatialMgr();
    dtl::svector<CScnFrame*> leaving;
    for (CHierarchyNode *n = node, *end = node->End(); n != end; n = CHierarchyNode::Next(n)) {
        CScnFrame* f = n->GetFrame();
        if (!f) continue;
        f->SetGroup(this);
        // A frame that already has a spatial node keeps it and is not entered a second time.
        if (spatial && !f->GetSpatialNode()) (void)spatial->RegisterFrame(f);
        // The group stays off its own list: Update would otherwise call itself without end. The
        // list takes duplicates, so one registration should be matched by one removal.
        if (f != this && f->GetType() < eFrameType_Frame) (void)mUpdateList.push_back(f);
    }
}

// Mirrors RegisterChildNode, but collects the listed frames first so that mUpdateList is compacted
// once for the whole subtree.
void CScnGrp::UnRegisterChildNode(CHierarchyNode* node)
{
    if (!mScene || !node) return;
    CSpatialMgr* spatial = mScene->GetSpatialMgr();
    dtl::svector<CScnFrame*> leaving;
    for (CHierarchyNode *n = node, *end = node->End(); n != end; n = CHierarchyNode::Next(n)) {
        CScnFrame* f = n->GetFrame();
        if (!f) continue;
        f->SetGroup(nullptr);
        if (spatial)
            spatial->UnregisterFrame(f);
        else
            f->SetSpatialNode(nullptr);
        if (f != this && f->GetType() < eFrameType_Frame && !leaving.push_back(f))
            DropFromUpdateList(&f, 1); // no room to defer: the slow way
    }
    DropFromUpdateList(leaving.begin(), leaving.size());
}

// Takes out one entry for each pointer passed in and keeps the order of the rest. A pointer that
// is not on the list is ignored.
void CScnGrp::DropFromUpdateList(CScnFrame* const* frames, std::uint32_t count)
{
    if (count == 0) return;
    dtl::svector<CScnFrame*> sorted;
    dtl::svector<char> taken;
    // A single frame needs no sorting, and the same plain search serves when memory for the two
    // helper arrays runs out, so removal itself does not depend on an allocation.
    if (count == 1 || !sorted.reserve(count) || !taken.resize(count, 0)) {
        for (std::uint32_t k = 0; k < count; ++k)
            for (CScnFrame** it = mUpdateList.begin(); it != mUpdateList.end(); ++it)
                if (*it == frames[k]) {
                    mUpdateList.erase(it);
                    break;
                }
        return;
    }
    // One stable pass over the list for the whole batch, each frame taking
    // out its first entry: erasing them one by one shifted the rest of the
    // list each time, quadratic in the group's size as a scene went.
    for (std::uint32_t k = 0; k < count; ++k) (void)sorted.push_back(frames[k]);
    // std::less gives a total order even for pointers to unrelated objects, which the built-in
    // comparison does not promise; lower_bound below must use the same order.
    std::sort(sorted.begin(), sorted.end(), std::less<>());
    // Example: list A, B, A, C with A and C leaving. The first A is taken, B moves to slot 0, the
    // second A finds its only match taken and moves to slot 1, C is taken, and the list ends as B,
    // A.
    std::uint32_t w = 0;
    for (std::uint32_t r = 0; r < mUpdateList.size(); ++r) {
        CScnFrame* const f = mUpdateList[r];
        // Equal frames sit together: the first one not yet taken.
        std::uint32_t i = static_cast<std::uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), f, std::less<>()) -
                                                     sorted.begin());
        while (i < sorted.size() && sorted[i] == f && taken[i]) ++i;
        if (i < sorted.size() && sorted[i] == f) {
            taken[i] = 1;
            continue;
        }
        // w never runs ahead of r, so this overwrites only entries that have been read.
        mUpdateList[w++] = f;
    }
    mUpdateList.erase(mUpdateList.begin() + w, mUpdateList.end());
}

void CScnGrp::Update(int step, int lead)
{
    // A group hanging under another node leaves the work to the group at the top, whose
    // registration walk also covers nested nodes.
    if (!mNode || mNode->GetParent()) return;
    if (mHierAnim && mHierAnim->GetRoot()) mHierAnim->Update(step);
    // The list may change under a frame's update: walk it by index.
    for (std::uint32_t i = 0; i < mUpdateList.size(); ++i) mUpdateList[i]->Update(step, lead);
}

void CScnGrp::UpdateForRender(int step, int lead)
{
    if (!mNode || mNode->GetParent()) return;
    if (mHierAnim && mHierAnim->GetRoot()) mHierAnim->Update(step);
    // Only this path runs the property animation, and it looks ahead: with step 16 and lead 4,
    // mHierAnim gets 16 and mPropAnim gets 20.
    if (mPropAnim && mPropAnim->GetRoot()) mPropAnim->Update(step + lead);
    for (std::uint32_t i = 0; i < mUpdateList.size(); ++i) mUpdateList[i]->UpdateForRender(step, lead);
}

// Visibility and enabling change the group's own flag word only; the setters below pass a mask and
// a value to SetFlagsRec instead.
void CScnGrp::SetVisible(bool on) { mFlags = on ? (mFlags | kFrameVisible) : (mFlags & ~kFrameVisible); }
void CScnGrp::SetEnabled(bool on) { mFlags = on ? (mFlags | kFrameEnabled) : (mFlags & ~kFrameEnabled); }
void CScnGrp::SetShadowCast(bool on) { SetFlagsRec(kFrameShadowCaster, on ? kFrameShadowCaster : 0, 1); }
void CScnGrp::SetShadowRecv(bool on) { SetFlagsRec(kFrameShadowReceiver, on ? kFrameShadowReceiver : 0, 1); }
void CScnGrp::SetCullable(bool on) { SetFlagsRec(kFrameCullable, on ? kFrameCullable : 0, 1); }
void CScnGrp::SetTransparentLayer(unsigned char layer)
{
    SetFlagsRec(kFrameLayerMask, static_cast<unsigned>(layer) << kFrameLayerShift, 1);
}

CScnDummy* CScnGrp::FindDummy(const THStr& name, bool recursive) const
{
    if (!mNode) return nullptr;
    CHierarchyNode* n = recursive ? mNode->FindChildRecursive(name) : mNode->FindChild(name);
    return n && n->GetFrame() ? n->GetFrame()->AsDummy() : nullptr;
}

CScnFrame* CScnGrp::FindFirst(EFrameType type)
{
    if (!mNode) return nullptr;
    for (CHierarchyNode *n = mNode, *end = mNode->End(); n != end; n = CHierarchyNode::Next(n)) {
        CScnFrame* f = n->GetFrame();
        // A node without a frame counts as a plain eFrameType_Frame, so a search for that type can
        // stop at a bare node, while a search for any other type skips it. The walk starts at the
        // group's own node.
        if (f ? f->GetType() == type : type == eFrameType_Frame) return GetFrameFromHierarchyNode(n);
    }
    return nullptr;
}

CScnFrame* CScnGrp::FirstFrame() const { return mNode ? GetFrameFromHierarchyNode(mNode->GetFirstChild()) : nullptr; }

CScnFrame* CScnGrp::NextFrame(const CScnFrame* frame) const
{
    // The frame must still be a direct child of this group. A loop that unlinks the current frame
    // has to fetch the next one first, or the walk ends here.
    if (!frame || !frame->GetNode() || !mNode || frame->GetNode()->GetParent() != mNode) return nullptr;
    return GetFrameFromHierarchyNode(frame->GetNode()->GetNextSibling());
}

CScnDummy* CScnGrp::CreateDummy(const THStr& name, const res::CResLock& doc, bool skipVisuals)
{
    if (!mWorld || !mNode) return nullptr;
    CScnDummy* dummy = mWorld->CreateDummy(name, doc, nullptr, skipVisuals);
    if (!dummy) return nullptr;
    // A new frame has no parent and cannot close a cycle: the link holds.
    (void)Link(dummy);
    return dummy;
}

bool CScnGrp::AddFrame(CScnFrame* frame)
{
    if (frame) {
        // Holds the frame while it changes parents, so that leaving its old place cannot free it.
        dtl::CRefPtr<CScnFrame> hold(frame);
        (void)Link(frame);
    }
    return true;
}

bool CScnGrp::AddDummy(CScnDummy* dummy) { return AddFrame(dummy); }

void CScnGrp::ReleaseFrame(CScnFrame* frame)
{
    if (!frame || !mNode || !frame->GetNode() || !mNode->FindChild(frame->GetNode()) || frame == this) return;
    dtl::CRefPtr<CScnFrame> hold(frame);
    frame->UnLink();
}

dtl::CRefPtr<CScnDummy> CScnGrp::ReleaseDummy(const THStr& name)
{
    if (!mNode) return {};
    CHierarchyNode* n = mNode->FindChild(name);
    CScnDummy* dummy = n && n->GetFrame() ? n->GetFrame()->AsDummy() : nullptr;
    // The reference is taken before the unlink, so the caller receives a live dummy even if the
    // hierarchy held the last one.
    dtl::CRefPtr<CScnDummy> out(dummy);
    if (dummy) dummy->UnLink();
    return out;
}

void CScnGrp::ReleaseFrames()
{
    if (!mNode) return;
    for (CHierarchyNode* n = mNode->GetFirstChild(); n;) {
        // Read before the unlink, which takes the node out of this sibling chain. Nodes without a
        // frame stay where they are.
        CHierarchyNode* next = n->GetNextSibling();
        if (CScnFrame* f = n->GetFrame()) f->UnLink();
        n = next;
    }
}

void CScnGrp::DropAnim(TAnimSlot& slot) { DropAnimSlot(slot); }

CScnAnim* CScnGrp::CreateHierarchyAnim()
{
    return MakeAnimSlot(mHierAnim, static_cast<CHierarchyRoot*>(mNode), &NewHierarchyAnim);
}
CScnAnim* CScnGrp::CreatePropAnim()
{
    return MakeAnimSlot(mPropAnim, static_cast<CHierarchyRoot*>(mNode), &NewPropAnim);
}

// Moves an animation here from the same slot of the group that holds it now. The old animation
// goes first, so a null or unsuitable argument leaves the slot empty.
void CScnGrp::SetAnim(CScnAnim* anim, TAnimSlot CScnGrp::*slot)
{
    if ((this->*slot).get() == anim) return;
    DropAnim(this->*slot);
    if (!anim || !anim->GetRoot() || !mNode) return;
    CScnFrame* holder = anim->GetRoot()->GetFrame();
    CScnGrp* other = holder ? holder->AsGrp() : nullptr;
    if (!other || (other->*slot).get() != anim) return;
    // The reference moves with the animation.
    this->*slot = std::move(other->*slot);
    // The animation is still bound to the other group's root until this points it at ours.
    anim->ResetNode(static_cast<CHierarchyRoot*>(mNode));
}

} // namespace qor::gfx
