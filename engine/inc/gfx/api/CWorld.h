#pragma once
// The world: the factory and storage of everything placed in a scene. One
// paged pool per frame kind (4096-byte pages), the list of scenes it made,
// and the creation of frames from group document nodes.
//
// Frames it creates start with no reference: one created under a parent
// node is held by the link, one created without parent must be taken by a
// handle or linked before anything releases it. Every pooled frame and every
// scene holds one reference on the world, so the world, and the pools that
// hold the frames, outlive them whatever order their owners let go in.
//
// Every frame kind is built: objects, groups, dummies, cameras, lights,
// occluders and reflectors.
//
// Main thread only.

#include "dtl/pool.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnDummy.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnOccluder.h"
#include "gfx/api/CScnReflector.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "vyn/ptable/CPropTable.h"
#include "anm/api/anmHeadChunk.h"
#include "res/CResRef.h"
#include "vyn/time/CQueueTask.h"

namespace qor::sal {
class IDisplay;
}

namespace qor::gfx {

class IGraphicsRoot;
class CScene;
class CGroupLoader;

class CWorld : public dtl::CRefCount {
public:
    static constexpr std::uint32_t kPageBytes = 4096;
    // Objects come by the thousand and every frame walks them in the order
    // they were made: long pages keep that walk in few long runs of memory,
    // where the processor streams it, instead of a jump to another page
    // every ten objects, each a miss.
    static constexpr std::uint32_t kObjectPageBytes = 65536;

    CWorld();
    ~CWorld() override;

    // Keeps the graphics root (not owned) and takes as its display the one
    // the root's render interface draws on. False, with a notice, for null.
    [[nodiscard]] bool Init(IGraphicsRoot* api);
    // Forgets the scenes, the graphics root and the display; touches no pool.
    void End();
    IGraphicsRoot* GetAPI() const { return mAPI; }

    // The display whose drawing frame the world's cameras project to (their
    // default aspect ratio, their pixel forms); null: none. Not owned; it
    // outlives the world or is replaced first.
    void SetDisplay(const sal::IDisplay* display) { mDisplay = display; }
    const sal::IDisplay* GetDisplay() const { return mDisplay; }

    // A new scene (count 0), listed; null when it cannot be made.
    [[nodiscard]] CScene* CreateScene(const THStr& name);
    // Unlists every entry of scene and destroys it; null does nothing.
    void Delete(CScene* scene);
    // Destroys a frame in its kind's pool slot; a frame of no pooled kind is
    // destroyed and freed.
    void Delete(CScnFrame* frame);

    // The kind the node names ("Animatable", then "Type"), created under
    // parent. Null when it names no kind (the caller makes a bone) or when
    // the build failed; refused (when given) is then set true for a failure,
    // which includes a kind this world cannot build and a document whose
    // children were refused.
    [[nodiscard]] CScnFrame* CreateEntity(const THStr& name, const res::CResLock& node, CHierarchyNode* parent,
                                          bool skipVisuals, bool* refused = nullptr);
    [[nodiscard]] CScnDummy* CreateDummy(const THStr& name, const res::CResLock& node, CHierarchyNode* parent,
                                         bool skipVisuals);
    // An object from FindNodeDesc's description, its root named by the key
    // found; null (nothing left behind) when it was refused.
    [[nodiscard]] CScnObj* CreateObject(const THStr& name, const res::CResLock& node, CHierarchyNode* parent,
                                        bool skipVisuals);
    [[nodiscard]] CScnObj* CreateObject(const THStr& name, const THStr& key, const res::CResLock& desc,
                                        CHierarchyNode* parent, bool skipVisuals);
    // An object whose tree mirrors an animation's nodes; null when refused.
    [[nodiscard]] CScnObj* CreateDbgObject(const THStr& name, const res::CResRef& anim);
    // Built from FindNodeDesc's description, its root named by the key found;
    // an empty node gives a camera with the identity projection.
    [[nodiscard]] CScnCam* CreateCamera(const THStr& name, const res::CResLock& node, CHierarchyNode* parent,
                                        bool skipVisuals);
    // As cameras are: from FindNodeDesc's description, root named by its key.
    [[nodiscard]] CScnLight* CreateLight(const THStr& name, const res::CResLock& node, CHierarchyNode* parent,
                                         bool skipVisuals);
    // From node itself (never a group document's child), its root named name.
    [[nodiscard]] CScnOccluder* CreateOccluder(const THStr& name, const res::CResLock& node, CHierarchyNode* parent,
                                               bool skipVisuals);
    // As cameras are: from FindNodeDesc's description, root named by its key.
    [[nodiscard]] CScnReflector* CreateReflector(const THStr& name, const res::CResLock& node, CHierarchyNode* parent,
                                                 bool skipVisuals);
    // The group node is node when it has "Childs", else node["Scene"]
    // (possibly empty, giving an empty group).
    [[nodiscard]] CScnGrp* CreateGroup(const THStr& name, const res::CResLock& node, CHierarchyNode* parent,
                                       bool skipVisuals);

    // Stepwise loading (gfx/api/CGroupLoader.h): a loader the caller owns
    // (null when memory runs out); whether its walk is over (false for
    // null); the loader's group with the walk completed, the loader freed;
    // the loader freed with its group and task.
    [[nodiscard]] CGroupLoader* CreateGroupLoader(const THStr& name, const res::CResLock& doc, vynTaskQueue& queue);
    bool IsGroupLoaded(const CGroupLoader* loader) const;
    CScnGrp* FinishGroupLoader(CGroupLoader* loader);
    void CancelGroupLoader(CGroupLoader* loader);

    // The description a frame named name is built from (node itself, or its
    // entry under "Scene"/"Childs", or that dictionary's first entry, whose
    // key then goes to key).
    res::CResLock FindNodeDesc(const res::CResLock& node, const THStr& name, THStr& key) const;
    // Depth-first search of a "Childs" dictionary for an entry named name.
    res::CResLock FindChildDesc(const THStr& name, const res::CResLock& childs) const;

    // Whether an engine animation fits a group document: a character
    // animation needs the document's character shape (one top node whose
    // "Childs" holds only "Skeleton"), any other animation must not have it.
    // The name walks that follow accept any missing counterpart. False for
    // an empty reference, a resource that is no engine animation, or an
    // animation without a head.
    bool CheckAnimation(const res::CResRef& group, const res::CResRef& anim) const;
    bool CheckFromResToAnm(const res::CResLock& childs, const anmHeadChunk& chunk) const;
    bool CheckFromAnmToRes(const res::CResLock& childs, const anmHeadChunk& chunk) const;
    // The node list CheckAnimation pairs with the head: the one-entry
    // "Childs" holding "Skeleton" when the document has the character shape
    // (skeleton set true), else the group's "Scene"/"Childs" or the node.
    static res::CResLock AnimNodeList(const res::CResLock& group, bool& skeleton);

    // Whether two animations have the same sample count and the same output
    // (CompareAnimTables) at every sample; true when both have none.
    bool CompareAnimations(const res::CResRef& a, const res::CResRef& b) const;
    // Whether two animation output tables hold the same entries in the same
    // order, with exactly equal positions ("Positions", "BonePos") and
    // rotations ("Rotations", "BoneRot"); other entries are not compared, and
    // an entry of those names holding another value type differs.
    bool CompareAnimTables(const CPropTableConst& a, const CPropTableConst& b) const;

    std::uint32_t GetSceneCount() const { return mScenes.size(); }
    // Scene i in creation order; i below GetSceneCount.
    CScene* GetScene(std::uint32_t i) const { return mScenes[i]; }
    // Frames living in the pools, all kinds together.
    std::uint32_t GetLiveFrameCount() const;

private:
    res::CResLock FindChildDesc(const THStr& name, const res::CResLock& childs, unsigned depth) const;

    IGraphicsRoot* mAPI = nullptr;
    const sal::IDisplay* mDisplay = nullptr;
    dtl::objectPool<CScnObj> mObjectPool;
    dtl::objectPool<CScnGrp> mGroupPool;
    dtl::objectPool<CScnDummy> mDummyPool;
    dtl::objectPool<CScnCam> mCameraPool;
    dtl::objectPool<CScnLight> mLightPool;
    dtl::objectPool<CScnOccluder> mOccluderPool;
    dtl::objectPool<CScnReflector> mReflectorPool;
    dtl::svector<CScene*> mScenes;
};

} // namespace qor::gfx
