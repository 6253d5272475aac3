/*
 * Ties frames to the nodes of a hierarchy tree: the node carries pose and links, the frame adds
 * name, flags, type, group and world. Init() applies a document's transform to the node and builds
 * the children below it, as entities where the world makes one and as bare bones otherwise. A bone
 * gets a frame only when somebody asks for it, so getters and searches by name may create frames.
 * Resetting walks a document over the existing tree and moves its nodes without adding new ones.
 * Building and resetting share one depth counter.
 */
#include "gfx/api/CScnFrame.h"

#include <cmath>

#include "gfx/api/CFrameDbg.h"
#include "gfx/api/CScnDummy.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CWorld.h"
#include "gfx/gfxGID/gfxGID.h"
#include "res/CRes.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

CScnFrame::CScnFrame() : CScnFrame(eFrameType_Frame, 0) {}

CScnFrame::CScnFrame(EFrameType type, unsigned flags) : mFlags(flags), mType(type) {}

CScnFrame::~CScnFrame()
{
    // The views go while the node is there: the inspector's listed frames
    // may wrap bones of this very node.
    DestroyDbgInspector();
    DestroyDbgInfo();
    FreeNode();
    mWorld = nullptr;
    mGroup = nullptr;
    mName = THStr();
}

void CScnFrame::FreeNode()
{
    if (!mNode) return;
    CHierarchyNode* node = mNode;
    // Cleared before the node is touched, so whatever reaches back into this frame finds it
    // without a node.
    mNode = nullptr;
    // A linked node stays in its tree without frame; an unlinked one was ours.
    node->SetFrame(nullptr);
    if (!node->GetParent()) CHierarchyNode::Destroy(node);
}

void CScnFrame::DeleteMe()
{
    // A frame that belongs to a world is handed to that world; only one without a world is freed
    // here. The caller must not use the frame after either.
    if (mWorld)
        mWorld->Delete(this);
    else
        vyn::mem::Delete(this);
}

ISpatialFrame::TSpatialInfo CScnFrame::GetSpatialInfo() const
{
    // A frame outside any group reports the flags of an enabled one.
    const unsigned groupFlags = mGroup ? static_cast<const CScnFrame*>(mGroup)->GetFlags() : kFrameEnabled;
    return {mType, mFlags, groupFlags};
}

bool CScnFrame::Init(const THStr& name, CHierarchyNode* node)
{
    // The old node may be destroyed here, so the new one must not be the node already held. This
    // variant takes the node as it is, without transform or children, and leaves mWorld unchanged.
    FreeNode();
    mName = name;
    mNode = node;
    mGroup = nullptr;
    return node != nullptr;
}

bool CScnFrame::Init(const THStr& name, const res::CResLock& doc, CHierarchyNode* node, CWorld* world, bool skipVisuals)
{
    FreeNode();
    mName = name;
    mNode = node;
    mGroup = nullptr;
    // Set before the null check, so that a frame whose Init() fails still goes back through its
    // world in DeleteMe().
    mWorld = world;
    if (!node) return false;
    TAffinef t;
    TVec3f scale;
    GetTransformFromRef(doc, t, scale);
    node->SetScale(scale);
    node->SetPose(t.mPos, MatrixToQuat(t.mRot));
    return CreateChilds(doc, node, skipVisuals);
}

void GetTransformFromRef(const res::CResLock& doc, TAffinef& t, TVec3f& scale)
{
    // Starts from the identity and a scale of 1, so a property the document leaves out keeps that
    // value, and a document without a Properties dictionary gives just these defaults.
    t = IdentityAffine();
    scale = TVec3f{1, 1, 1};
    const res::CResLock props = doc(gid_Properties);
    if (props.GetType() != res::eDict) return;
    const res::CResLock pos = props(gid_Position);
    if (!pos.IsEmpty()) t.mPos = pos.AsVec3(TVec3f{0, 0, 0});
    const res::CResLock rot = props(gid_Rotation);
    if (!rot.IsEmpty()) {
        const GVec4<float> q = rot.AsVec4(GVec4<float>{0, 0, 0, 0});
        // Authored rotations need not have unit length: (0, 0, 0, 2) has length 2 and becomes (0,
        // 0, 0, 1).
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // A rotation that cannot be normalised (zero or not finite) reads as
        // the identity rather than spreading NaN through the tree.
        if (len > 0 && std::isfinite(len)) t.mRot = QuatToMatrix(TQuatf{q.x / len, q.y / len, q.z / len, q.w / len});
    }
    const res::CResLock sc = props(gid_Scale);
    if (!sc.IsEmpty()) scale = sc.AsVec3(TVec3f{0, 0, 0});
}

namespace {

// Nesting of "Childs" being built at once, across frames and bones. Documents
// are outside data: a bound keeps a deep or self-referring one from running
// the stack out (main thread only, so a plain counter).
constexpr unsigned kMaxBuildDepth = 128;
unsigned gBuildDepth = 0;

// Counts one level for as long as it is in scope, so every early return gives the level back.
struct TBuildDepth {
    TBuildDepth() { ++gBuildDepth; }
    ~TBuildDepth() { --gBuildDepth; }
};

} // namespace

// A document without children counts as success. A refusal anywhere below ends the whole build
// with false; nodes made up to then stay linked in the tree.
bool CScnFrame::CreateChilds(const res::CResLock& doc, CHierarchyNode* node, bool skipVisuals)
{
    const res::CResLock childs = doc(gid_Childs);
    if (childs.GetType() != res::eDict) return true;
    const TBuildDepth depth;
    // The level has been counted already, so the outermost call sees 1, the 128th level still
    // passes and the 129th is refused.
    if (!QOR_CHECK(gBuildDepth <= kMaxBuildDepth, "scene document %s: frame '%s' nests deeper than %u levels",
                   doc.GetRes() ? doc.GetRes()->GetSourceInfo() : "(no document)", mName.c_str(), kMaxBuildDepth))
        return false;
    const std::uint32_t count = childs.GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = childs.DictKey(i);
        const res::CResLock value = childs.DictVal(i);
        if (value.GetType() != res::eDict) continue; // not a node: skipped
        const THStr name = key.AsStrId(THStr());
        bool refused = false;
        // There are three outcomes: a refusal ends the build, a frame is left to see to its own
        // children, and null without a refusal means that the entry is a plain bone. Without a
        // world every entry becomes a bone.
        CScnFrame* frame = mWorld ? mWorld->CreateEntity(name, value, node, skipVisuals, &refused) : nullptr;
        if (refused) return false;
        if (frame) continue;
        TAffinef t;
        TVec3f scale;
        GetTransformFromRef(value, t, scale);
        CHierarchyNode* bone = AddChild(name, t, scale, node);
        if (!bone) return false;
        // The bone has no frame to build what is below it, so this frame goes on down itself.
        if (!CreateChilds(value, bone, skipVisuals)) return false;
    }
    return true;
}

CHierarchyNode* CScnFrame::AddChild(const THStr& name, const TAffinef& t, TVec3f scale, CHierarchyNode* parent)
{
    // Made without a frame; GetFrameFromHierarchyNode() adds one when it is asked for. With no
    // parent the node stays unlinked and is the caller's to place or destroy.
    CHierarchyNode* node = CHierarchyNode::Make(nullptr, name);
    if (!node) return nullptr;
    if (parent) (void)parent->Link(node); // a new node has no parent and cannot be an ancestor
    node->SetPose(t.mPos, MatrixToQuat(t.mRot));
    node->SetScale(scale);
    return node;
}

CScnFrame* CScnFrame::AddChild(const THStr& name, const GMat3x4<float>& m)
{
    if (!mNode) return nullptr;
    // The new node gets a scale of 1, apart from the matrix, and is wrapped at once so that the
    // caller receives a frame.
    CHierarchyNode* node = AddChild(name, FromMat3x4(m), TVec3f{1, 1, 1}, mNode);
    return GetFrameFromHierarchyNode(node);
}

void CScnFrame::ResetChilds(const res::CResLock& doc, CHierarchyNode* first)
{
    const res::CResLock childs = doc(gid_Childs);
    if (childs.GetType() != res::eDict || !first) return;
    // The tree was built within the bound; a document deeper than the tree
    // stops with it, but a self-referring one must stop too.
    const TBuildDepth depth;
    if (gBuildDepth > kMaxBuildDepth) return;
    const std::uint32_t count = childs.GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock value = childs.DictVal(i);
        if (value.GetType() != res::eDict) continue;
        // Entries find their node by name among the siblings, so order does not matter. An entry
        // without a node is skipped, and a node the document does not name keeps its pose.
        CHierarchyNode* node = first->FindSibling(childs.DictKey(i).AsStrId(THStr()));
        if (!node) continue;
        TAffinef t;
        TVec3f scale;
        GetTransformFromRef(value, t, scale);
        node->SetPose(t.mPos, MatrixToQuat(t.mRot));
        node->SetScale(scale);
        if (node->GetFirstChild()) ResetChilds(value, node->GetFirstChild());
    }
}

void CScnFrame::ResetFromRes(const res::CResLock& doc)
{
    if (!mNode) return;
    res::CResLock childDoc = doc;
    bool haveChildDoc = true;
    if (doc.GetType() == res::eDict) {
        // A document with a Scene entry keeps this node's children under Scene, Childs and the
        // node's own name; otherwise the document itself describes them. If the name is missing
        // there, only the node's own transform is reset, which is read from the outer document in
        // either case.
        const res::CResLock scene = doc(gid_Scene);
        if (!scene.IsEmpty()) {
            childDoc = scene(gid_Childs)(mNode->GetName());
            haveChildDoc = !childDoc.IsEmpty();
        }
    }
    TAffinef t;
    TVec3f scale;
    GetTransformFromRef(doc, t, scale);
    mNode->SetScale(scale);
    mNode->SetPose(t.mPos, MatrixToQuat(t.mRot));
    if (haveChildDoc && mNode->GetFirstChild()) ResetChilds(childDoc, mNode->GetFirstChild());
}

// These casts check nothing but the type tag, so a class must pass its own type to the
// constructor.
CScnGrp* CScnFrame::AsGrp() { return mType == eFrameType_Group ? static_cast<CScnGrp*>(this) : nullptr; }
const CScnGrp* CScnFrame::AsGrp() const
{
    return mType == eFrameType_Group ? static_cast<const CScnGrp*>(this) : nullptr;
}
CScnDummy* CScnFrame::AsDummy() { return mType == eFrameType_Dummy ? static_cast<CScnDummy*>(this) : nullptr; }
const CScnDummy* CScnFrame::AsDummy() const
{
    return mType == eFrameType_Dummy ? static_cast<const CScnDummy*>(this) : nullptr;
}

bool CScnFrame::GetAnimable() const { return mNode && mNode->GetAnimable(); }

void CScnFrame::SetAnimable(bool animable, bool recursive)
{
    if (!mNode) return;
    if (!recursive) {
        mNode->SetAnimable(animable);
        return;
    }
    // The walk up to End() takes in the node itself and what lies below it, bones without a frame
    // included.
    for (CHierarchyNode *n = mNode, *end = mNode->End(); n != end; n = CHierarchyNode::Next(n))
        n->SetAnimable(animable);
}

void CScnFrame::SetFlagsRec(unsigned clearMask, unsigned setMask, unsigned typeMask)
{
    if (!mNode) return;
    for (CHierarchyNode *n = mNode, *end = mNode->End(); n != end; n = CHierarchyNode::Next(n)) {
        CScnFrame* f = n->GetFrame();
        // One bit of typeMask stands for one frame type, so type 3 is picked by 8; types from 32
        // up have no bit and are skipped. Clearing comes before setting, so a bit in both masks
        // ends up set: flags 5 with clear 4 and set 2 become 3. Bones without a frame are passed
        // over, not wrapped.
        if (f && f->mType < 32 && (typeMask & (1u << f->mType))) f->mFlags = setMask | (f->mFlags & ~clearMask);
    }
}

CScnFrame* CScnFrame::GetParent() const { return mNode ? GetFrameFromHierarchyNode(mNode->GetParent()) : nullptr; }
CScnFrame* CScnFrame::GetChild() const { return mNode ? GetFrameFromHierarchyNode(mNode->GetFirstChild()) : nullptr; }
CScnFrame* CScnFrame::GetNextSibling() const
{
    return mNode ? GetFrameFromHierarchyNode(mNode->GetNextSibling()) : nullptr;
}

CScnFrame* CScnFrame::GetFrameFromHierarchyNode(CHierarchyNode* node)
{
    if (!node) return nullptr;
    // A node is wrapped once: later calls return the frame stored in it below.
    if (node->GetFrame()) return node->GetFrame();
    CScnFrame* frame = vyn::mem::New<CScnFrame>();
    if (!frame) return nullptr;
    frame->mName = node->GetName();
    frame->mNode = node;
    CHierarchyNode* root = node->GetRoot();
    // A bone has no group of its own to ask, so the new frame takes over that of the root's frame,
    // or none if the root has no frame.
    frame->mGroup = root && root->GetFrame() ? root->GetFrame()->mGroup : nullptr;
    node->SetFrame(frame);
    return frame;
}

bool CScnFrame::IsChild(const CScnFrame* other) const
{
    if (!mNode || !other || !other->mNode) return false;
    // Climbs from the other frame to the top, so a descendant at any depth counts, but a frame is
    // not its own child.
    for (const CHierarchyNode* n = other->mNode->GetParent(); n; n = n->GetParent())
        if (n == mNode) return true;
    return false;
}

CScnFrame* CScnFrame::FindChild(const CScnFrame* other, bool recursive) const
{
    if (!mNode || !other || !other->mNode) return nullptr;
    CHierarchyNode* n = recursive ? mNode->FindChildRecursive(other->mNode) : mNode->FindChild(other->mNode);
    // Nothing has to be wrapped here, as the node searched for already belongs to a frame. The
    // search by name may end at a bare bone and so goes through GetFrameFromHierarchyNode().
    return n ? n->GetFrame() : nullptr;
}

CScnFrame* CScnFrame::FindChild(const THStr& name, bool recursive) const
{
    if (!mNode) return nullptr;
    CHierarchyNode* n = recursive ? mNode->FindChildRecursive(name) : mNode->FindChild(name);
    return GetFrameFromHierarchyNode(n);
}

CScnFrame* CScnFrame::FindNextChild(const CScnFrame* after, EFrameType type) const
{
    if (!mNode || !after || !after->mNode) return nullptr;
    CHierarchyNode* end = mNode->End();
    // Starts behind the given frame and stops where this frame's subtree ends, so passing in the
    // last result steps through the matches one by one. Passing this frame itself begins the
    // search.
    for (CHierarchyNode* n = CHierarchyNode::Next(after->mNode); n && n != end; n = CHierarchyNode::Next(n)) {
        CScnFrame* f = n->GetFrame();
        // A bare bone counts as a plain frame, the type it gets when wrapped. It is wrapped only
        // if it is the result, not merely to be tested.
        if (f ? f->mType == type : type == eFrameType_Frame) return GetFrameFromHierarchyNode(n);
    }
    return nullptr;
}

bool CScnFrame::Link(CScnFrame* child)
{
    if (!mNode || !child || !child->mNode) return false;
    // Refuse a cycle before touching the old link.
    for (const CHierarchyNode* a = mNode; a; a = a->GetParent())
        if (a == child->mNode) return false;
    // The old link may be all that holds the child: it is held here until
    // the new one takes it.
    const dtl::CRefPtr<CScnFrame> hold(child);
    if (child->mNode->GetParent()) {
        // Noted before the unlink, as the group is told only after the node has left its old
        // place.
        CScnGrp* oldGroup = child->mGroup;
        child->mNode->UnLink();
        if (oldGroup) oldGroup->UnRegisterChildNode(child->mNode);
    }
    if (!mNode->Link(child->mNode)) return false;
    // Registered once linked, so the group gets the node in its new place.
    if (mGroup) mGroup->RegisterChildNode(child->mNode);
    return true;
}

void CScnFrame::UnLink()
{
    if (!mNode) return;
    // The unlink may delete this frame: keep what is needed afterwards.
    CScnGrp* group = mGroup;
    CHierarchyNode* node = mNode;
    if (group) {
        // The group is still given the node after the unlink, and the node could go with its
        // frame, so the frame is held until then. Without a group nothing is used afterwards and
        // no hold is needed.
        const dtl::CRefPtr<CScnFrame> hold(this);
        node->UnLink();
        group->UnRegisterChildNode(node);
    } else {
        node->UnLink();
    }
}

CFrameDbgInfo* CScnFrame::CreateDbgInfo()
{
    if (!mDbgInfo) {
        mDbgInfo = vyn::mem::New<CFrameDbgInfo>();
        if (!mDbgInfo) return nullptr;
        // Bound once, when it is made; later calls return the same info untouched.
        mDbgInfo->Init(this);
    }
    return mDbgInfo.get();
}

void CScnFrame::DestroyDbgInfo()
{
    if (!mDbgInfo) return;
    // Ended while the member still points to it, unlike the inspector below, which is forgotten
    // first.
    mDbgInfo->End();
    mDbgInfo.reset();
}

CFrameDbgInspector* CScnFrame::CreateDbgInspector()
{
    if (!mDbgInspector) mDbgInspector = vyn::mem::New<CFrameDbgInspector>();
    // Runs on each call, so an inspector that exists already is set up again for this frame.
    if (mDbgInspector) mDbgInspector->Init(this);
    return mDbgInspector;
}

void CScnFrame::DestroyDbgInspector()
{
    // Forgotten first: its end may reach back into this frame.
    CFrameDbgInspector* inspector = mDbgInspector;
    mDbgInspector = nullptr;
    vyn::mem::Delete(inspector);
}

} // namespace qor::gfx
