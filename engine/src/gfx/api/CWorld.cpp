/*
 * Creates and deletes scenes and their frames, and compares animations. Each kind of frame has its
 * own pool, and CreateEntity picks the kind from the document node. The Create methods share one
 * sequence: take a slot, add a reference to the world, run the frame's Init, and on failure hand
 * the frame to cleanup. Delete returns a frame to the pool of its type and then gives the
 * reference back, so the world outlives its pooled frames. The Find methods locate the part of a
 * document that describes a frame.
 */
#include "gfx/api/CWorld.h"

#include "gal/RenderAPI.h"
#include "gfx/api/CScene.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/DocReading.h"
#include "gfx/gfxGID/gfxGID.h"
#include "anm/CAnimRes.h"
#include "anm/api/anmPlayer.h"
#include "anm/api/anmState.h"
#include "res/CRes.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

namespace {

// Bounds the depth-first description search: documents are outside data.
constexpr unsigned kMaxDescDepth = 256;

// False for a node that is not a dictionary, and also for a key that is present with an empty
// value.
bool HasKey(const res::CResLock& node, const THStr& key)
{
    return node.GetType() == res::eDict && !node(key).IsEmpty();
}

// Takes back a frame whose build failed, with whatever it built: a linked
// frame goes when its link lets go (its count is the link's alone), an
// unlinked one is destroyed in its slot.
void DestroyFailed(CWorld& world, CScnFrame* frame)
{
    // Init can fail on either side of linking: before it the frame has no node or no parent, after
    // it the parent's link holds the frame.
    if (frame->GetNode() && frame->GetNode()->GetParent())
        frame->UnLink();
    else
        world.Delete(frame);
}

} // namespace

CWorld::CWorld()
{
    (void)mObjectPool.Init(kObjectPageBytes, "ObjectPool");
    (void)mGroupPool.Init(kPageBytes, "GroupPool");
    (void)mDummyPool.Init(kPageBytes, "DummyPool");
    (void)mCameraPool.Init(kPageBytes, "CameraPool");
    (void)mLightPool.Init(kPageBytes, "LightPool");
    (void)mOccluderPool.Init(kPageBytes, "OccluderPool");
    (void)mReflectorPool.Init(kPageBytes, "ReflectorPool");
}

CWorld::~CWorld()
{
    // Lets go of the scene list and the graphics root before the pools are shut down.
    End();
    // Frames still in a pool would be freed under their holders: the owner
    // must release every scene and frame first.
    QOR_CHECK(GetLiveFrameCount() == 0, "CWorld destroyed with %u frames alive", GetLiveFrameCount());
    mReflectorPool.End();
    mOccluderPool.End();
    mLightPool.End();
    mCameraPool.End();
    mDummyPool.End();
    mGroupPool.End();
    mObjectPool.End();
}

bool CWorld::Init(IGraphicsRoot* api)
{
    mAPI = api;
    const gal::CRenderAPI* render = api ? api->GetRenderAPI() : nullptr;
    mDisplay = render ? render->GetDisplay() : nullptr;
    // With a null api the members are already set to null when the check reports it, and the
    // result is false.
    return QOR_CHECK(api != nullptr, "CWorld::Init - CAPI can't be null here!!");
}

void CWorld::End()
{
    // Empties the list only; a scene is freed through Delete, which also gives back the reference
    // taken in CreateScene.
    mScenes.clear();
    mAPI = nullptr;
    mDisplay = nullptr;
}

// Counts pooled frames only; a frame that Delete would free through the default branch is not in
// the total.
std::uint32_t CWorld::GetLiveFrameCount() const
{
    return mObjectPool.GetLiveCount() + mGroupPool.GetLiveCount() + mDummyPool.GetLiveCount() +
           mCameraPool.GetLiveCount() + mLightPool.GetLiveCount() + mOccluderPool.GetLiveCount() +
           mReflectorPool.GetLiveCount();
}

CScene* CWorld::CreateScene(const THStr& name)
{
    CScene* scene = vyn::mem::New<CScene>();
    if (!scene) return nullptr;
    // Both failures come before AddRef, so the scene is deleted directly with no Release.
    if (!scene->Init(name) || !mScenes.push_back(scene)) {
        vyn::mem::Delete(scene);
        return nullptr;
    }
    scene->SetWorld(this);
    AddRef(); // the scene keeps the world alive until it goes
    return scene;
}

// Accepts null. A scene that belongs to another world is still deleted, but this world's reference
// count is left alone.
void CWorld::Delete(CScene* scene)
{
    if (!scene) return;
    // The index stays put after an erase because the next element has moved into its place.
    for (std::uint32_t i = 0; i < mScenes.size();) {
        if (mScenes[i] == scene)
            mScenes.erase(mScenes.begin() + i);
        else
            ++i;
    }
    // Read before the deletion, since the scene cannot be asked afterwards. Release comes last
    // because it may end this world.
    const bool held = scene->GetWorld() == this;
    vyn::mem::Delete(scene);
    if (held) Release();
}

void CWorld::Delete(CScnFrame* frame)
{
    if (!frame) return;
    // The type must name the pool the frame came from. Other types are freed from the heap and
    // return early, as only the pooled Create methods take a reference on the world.
    switch (frame->GetType()) {
    case eFrameType_Object: mObjectPool.Delete(static_cast<CScnObj*>(frame)); break;
    case eFrameType_Group: mGroupPool.Delete(frame->AsGrp()); break;
    case eFrameType_Dummy: mDummyPool.Delete(frame->AsDummy()); break;
    case eFrameType_Camera: mCameraPool.Delete(static_cast<CScnCam*>(frame)); break;
    case eFrameType_Light: mLightPool.Delete(static_cast<CScnLight*>(frame)); break;
    case eFrameType_Occluder: mOccluderPool.Delete(static_cast<CScnOccluder*>(frame)); break;
    case eFrameType_Reflector: mReflectorPool.Delete(static_cast<CScnReflector*>(frame)); break;
    default: vyn::mem::Delete(frame); return;
    }
    // The frame's hold on the world goes last: it may be the final one.
    Release();
}

// Null has two meanings, which refused tells apart: false when the node is no dictionary or has no
// known type, true when a known kind could not be built.
CScnFrame* CWorld::CreateEntity(const THStr& name, const res::CResLock& node, CHierarchyNode* parent, bool skipVisuals,
                                bool* refused)
{
    if (refused) *refused = false;
    if (node.GetType() != res::eDict) return nullptr;
    CScnFrame* frame = nullptr;
    // The Animatable key outranks the type: a node with that key and the type Light still becomes
    // an object.
    const bool animatable = HasKey(node, gid_Animatable);
    const res::CResLock typeLock = node(gid_Type);
    const THStr type = typeLock.GetType() == res::eId ? typeLock.AsStrId(THStr()) : THStr();
    if (animatable || type == gid_Object)
        frame = CreateObject(name, node, parent, skipVisuals);
    else if (type == gid_Group)
        frame = CreateGroup(name, node, parent, skipVisuals);
    else if (type == gid_Camera)
        frame = CreateCamera(name, node, parent, skipVisuals);
    else if (type == gid_Light)
        frame = CreateLight(name, node, parent, skipVisuals);
    else if (type == gid_Reflector)
        frame = CreateReflector(name, node, parent, skipVisuals);
    else if (type == gid_Primitive)
        frame = CreateDummy(name, node, parent, skipVisuals);
    else if (type == gid_Occluder)
        frame = CreateOccluder(name, node, parent, skipVisuals);
    else
        return nullptr;
    // Unknown types have returned above, so a null frame here comes from a Create method that
    // failed.
    if (!frame && refused) *refused = true;
    return frame;
}

// AddRef has to precede Init: when Init fails, the cleanup may go through Delete, which releases
// the world once.
CScnDummy* CWorld::CreateDummy(const THStr& name, const res::CResLock& node, CHierarchyNode* parent, bool skipVisuals)
{
    CScnDummy* dummy = mDummyPool.New();
    if (!dummy) return nullptr;
    AddRef(); // every pooled frame keeps the world, and so its pool, alive
    if (!dummy->Init(name, node, parent, this, skipVisuals)) {
        QOR_CHECK(false, "scene document %s: dummy '%s' refused", docread::SourceOf(node), name.c_str());
        DestroyFailed(*this, dummy);
        return nullptr;
    }
    return dummy;
}

CScnObj* CWorld::CreateObject(const THStr& name, const res::CResLock& node, CHierarchyNode* parent, bool skipVisuals)
{
    THStr key;
    // An empty node skips the search and leaves the key at its default, unlike cameras and lights,
    // where the key becomes the name.
    const res::CResLock desc = node.IsEmpty() ? node : FindNodeDesc(node, name, key);
    return CreateObject(name, key, desc, parent, skipVisuals);
}

// Takes a description that has already been found, together with the key it was found under.
CScnObj* CWorld::CreateObject(const THStr& name, const THStr& key, const res::CResLock& desc, CHierarchyNode* parent,
                              bool skipVisuals)
{
    CScnObj* object = mObjectPool.New();
    if (!object) return nullptr;
    AddRef();
    if (!object->Init(name, key, desc, parent, this, skipVisuals)) {
        QOR_CHECK(false, "scene document %s: object '%s' refused", docread::SourceOf(desc), name.c_str());
        DestroyFailed(*this, object);
        return nullptr;
    }
    return object;
}

CScnObj* CWorld::CreateDbgObject(const THStr& name, const res::CResRef& anim)
{
    CScnObj* object = mObjectPool.New();
    if (!object) return nullptr;
    AddRef();
    if (!object->Init(name, anim, this)) {
        // No parent is passed to this Init, so there is no link to undo and the slot is freed
        // directly.
        Delete(object);
        return nullptr;
    }
    return object;
}

// The node may be the camera's own description or a whole scene document; the search settles which
// before a slot is taken.
CScnCam* CWorld::CreateCamera(const THStr& name, const res::CResLock& node, CHierarchyNode* parent, bool skipVisuals)
{
    THStr key;
    const res::CResLock desc = FindNodeDesc(node, name, key); // an empty node: itself, key = name
    CScnCam* camera = mCameraPool.New();
    if (!camera) return nullptr;
    AddRef();
    if (!camera->Init(name, key, desc, parent, this, skipVisuals)) {
        QOR_CHECK(false, "scene document %s: camera '%s' refused", docread::SourceOf(node), name.c_str());
        DestroyFailed(*this, camera);
        return nullptr;
    }
    return camera;
}

CScnLight* CWorld::CreateLight(const THStr& name, const res::CResLock& node, CHierarchyNode* parent, bool skipVisuals)
{
    THStr key;
    const res::CResLock desc = FindNodeDesc(node, name, key); // an empty node: itself, key = name
    CScnLight* light = mLightPool.New();
    if (!light) return nullptr;
    AddRef();
    if (!light->Init(name, key, desc, parent, this, skipVisuals)) {
        QOR_CHECK(false, "scene document %s: light '%s' refused", docread::SourceOf(node), name.c_str());
        DestroyFailed(*this, light);
        return nullptr;
    }
    return light;
}

// Uses the node as it stands, without the search the camera, light and reflector go through, so
// height and silhouette must be directly in it.
CScnOccluder* CWorld::CreateOccluder(const THStr& name, const res::CResLock& node, CHierarchyNode* parent,
                                     bool skipVisuals)
{
    CScnOccluder* occluder = mOccluderPool.New();
    if (!occluder) return nullptr;
    AddRef();
    if (!occluder->Init(name, node, parent, this, skipVisuals)) {
        QOR_CHECK(false, "scene document %s: occluder '%s' refused", docread::SourceOf(node), name.c_str());
        DestroyFailed(*this, occluder);
        return nullptr;
    }
    return occluder;
}

CScnReflector* CWorld::CreateReflector(const THStr& name, const res::CResLock& node, CHierarchyNode* parent,
                                       bool skipVisuals)
{
    THStr key;
    const res::CResLock desc = FindNodeDesc(node, name, key);
    CScnReflector* reflector = mReflectorPool.New();
    if (!reflector) return nullptr;
    AddRef();
    // The key becomes the name of the reflector's hierarchy root, while the frame itself keeps the
    // requested name.
    if (!reflector->Init(name, key, desc, parent, this, skipVisuals)) {
        QOR_CHECK(false, "scene document %s: reflector '%s' refused", docread::SourceOf(node), name.c_str());
        DestroyFailed(*this, reflector);
        return nullptr;
    }
    return reflector;
}

CScnGrp* CWorld::CreateGroup(const THStr& name, const res::CResLock& node, CHierarchyNode* parent, bool skipVisuals)
{
    // A node with children of its own describes the group; otherwise its Scene entry does.
    const res::CResLock desc = HasKey(node, gid_Childs) ? node : node(gid_Scene);
    CScnGrp* group = mGroupPool.New();
    if (!group) return nullptr;
    AddRef();
    if (!group->Init(name, desc, parent, this, skipVisuals)) {
        QOR_CHECK(false, "scene document %s: group '%s' refused", docread::SourceOf(node), name.c_str());
        DestroyFailed(*this, group);
        return nullptr;
    }
    return group;
}

// Finds the dictionary that describes name and the key it stands under. A node with a Type or
// Animatable key is its own description. Otherwise the scene's children are searched by name, and
// the first child stands in when none matches: with children a and b, asking for b gives b, and
// asking for c gives a with key a.
res::CResLock CWorld::FindNodeDesc(const res::CResLock& node, const THStr& name, THStr& key) const
{
    key = name;
    if (HasKey(node, gid_Type) || HasKey(node, gid_Animatable)) return node;
    const res::CResLock childs = node(gid_Scene)(gid_Childs);
    if (childs.GetType() != res::eDict) return node;
    res::CResLock desc = childs(name);
    if (desc.IsEmpty()) {
        // With no child to fall back on, the key is reset and the node itself is returned.
        if (childs.GetCount() == 0) {
            key = THStr();
            return node;
        }
        const res::CResLock first = childs.DictKey(0);
        key = first.GetType() == res::eId ? first.AsStrId(THStr()) : THStr();
        desc = childs.DictVal(0);
    }
    // A child that is not a dictionary cannot describe a frame, so the node is returned instead;
    // the key keeps the value set above.
    return desc.GetType() == res::eDict ? desc : node;
}

res::CResLock CWorld::FindChildDesc(const THStr& name, const res::CResLock& childs) const
{
    return FindChildDesc(name, childs, 0);
}

// Searches depth first, testing an entry before its children and finishing its subtree before the
// next sibling. If the first entry a has a child x and a second entry is itself named x, the one
// under a is returned.
res::CResLock CWorld::FindChildDesc(const THStr& name, const res::CResLock& childs, unsigned depth) const
{
    // The top level has depth 0, so levels 0 to 256 are searched and anything deeper counts as not
    // found.
    if (childs.GetType() != res::eDict || depth > kMaxDescDepth) return res::CResLock();
    const std::uint32_t count = childs.GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock value = childs.DictVal(i);
        if (childs.DictKey(i).AsStrId(THStr()) == name) return value;
        const res::CResLock found = FindChildDesc(name, value(gid_Childs), depth + 1);
        if (!found.IsEmpty()) return found;
    }
    return res::CResLock();
}

namespace {

template <class T> bool SameValue(const CPropTableConst& a, const CPropTableConst& b, std::uint32_t i)
{
    const T* x = a.GetValueAs<T>(i);
    const T* y = b.GetValueAs<T>(i);
    // A value that cannot be read as T in either table makes the pair differ. The comparison has
    // no tolerance.
    return x && y && *x == *y;
}

} // namespace

// The tables must have equal definitions in the same order. Only positions and rotations, of nodes
// and of bones, have their values compared; other properties may hold different values.
bool CWorld::CompareAnimTables(const CPropTableConst& a, const CPropTableConst& b) const
{
    if (a.GetSize() != b.GetSize()) return false;
    for (std::uint32_t i = 0; i < a.GetSize(); ++i) {
        const CPropDef def = a.GetDef(i);
        if (!(def == b.GetDef(i))) return false;
        const THStr& name = def.GetName();
        if (name == gid_Positions || name == gid_BonePos) {
            if (!SameValue<TVec3f>(a, b, i)) return false;
        } else if (name == gid_Rotations || name == gid_BoneRot) {
            if (!SameValue<TQuatf>(a, b, i)) return false;
        }
    }
    return true;
}

// Returns the dictionary of nodes to compare with an animation: the scene's children, or the group
// itself when it has no Scene entry. If the only node has a single child named Skeleton, the
// result is the inner dictionary holding that entry, and skeleton becomes true.
res::CResLock CWorld::AnimNodeList(const res::CResLock& group, bool& skeleton)
{
    const res::CResLock scene = group(gid_Scene);
    res::CResLock list = scene.IsEmpty() ? group : scene(gid_Childs);
    skeleton = false;
    if (list.GetType() == res::eDict && list.GetCount() == 1) {
        const res::CResLock inner = list.DictVal(0)(gid_Childs);
        if (inner.GetType() == res::eDict && inner.GetCount() == 1 &&
            inner.DictKey(0).AsStrId(THStr()) == gid_Skeleton) {
            skeleton = true;
            list = inner;
        }
    }
    return list;
}

bool CWorld::CheckAnimation(const res::CResRef& group, const res::CResRef& anim) const
{
    if (group.IsEmpty() || anim.IsEmpty() || !dynamic_cast<const anm::CAnimRes*>(anim.GetRes())) return false;
    anmHeadChunk chunk{res::CResLock(anim)};
    if (chunk.IsEmpty()) return false;
    bool character = false;
    // Index 0 is a head above the nodes, so the walk steps down one level, or two for a character,
    // to match the list that AnimNodeList returns.
    if (chunk.GetIndex() == 0) {
        character = chunk.IsCharacter();
        chunk = chunk.FirstChild();
        if (character) chunk = chunk.FirstChild();
    }
    bool skeleton = false;
    const res::CResLock list = AnimNodeList(res::CResLock(group), skeleton);
    // A character animation goes only with a skeleton group, and any other animation only with a
    // group that has none.
    if (skeleton != character) return false;
    return CheckFromResToAnm(list, chunk) && CheckFromAnmToRes(list, chunk);
}

bool CWorld::CheckFromResToAnm(const res::CResLock& childs, const anmHeadChunk& chunk) const
{
    if (childs.GetType() != res::eDict || chunk.IsEmpty()) return true;
    const std::uint32_t n = childs.GetCount();
    for (std::uint32_t i = 0; i < n; ++i) {
        const anmHeadChunk match = chunk.FindSibling(childs.DictKey(i).AsStrId(THStr()));
        if (!match.IsEmpty() && !CheckFromResToAnm(childs.DictVal(i)(gid_Childs), match.FirstChild())) return false;
    }
    return true;
}

bool CWorld::CheckFromAnmToRes(const res::CResLock& childs, const anmHeadChunk& chunk) const
{
    if (childs.GetType() != res::eDict) return true;
    for (anmHeadChunk c = chunk; !c.IsEmpty(); c = c.NextSibling()) {
        const res::CResLock entry = childs(c.GetName());
        if (!entry.IsEmpty() && !CheckFromAnmToRes(entry(gid_Childs), c.FirstChild())) return false;
    }
    return true;
}

// Plays both animations in step with the same settings and compares their output at each sample.
// Differing sample counts fail at once; with 30 samples the loop visits 0 to 29 and stops at the
// first difference.
bool CWorld::CompareAnimations(const res::CResRef& a, const res::CResRef& b) const
{
    const anmSourceInfo info{0.0f, 1.0f, true, true};
    anmPlayer pa(a, info), pb(b, info);
    const int samples = pa.GetAnimState().GetNumSamples();
    if (samples != pb.GetAnimState().GetNumSamples()) return false;
    for (int i = 0; i < samples; ++i) {
        // Both players must be moved before their output is read, because the tables hold the
        // values of the current sample.
        pa.SetToSample(static_cast<float>(i));
        pb.SetToSample(static_cast<float>(i));
        if (!CompareAnimTables(pa.GetOutput(), pb.GetOutput())) return false;
    }
    return true;
}

} // namespace qor::gfx
