#pragma once
// The base of everything placed in a scene: objects, cameras, groups,
// dummies, lights, occluders, reflectors, and plain frames that wrap bones.
//
// A frame is reference counted. Its transform node is linked into a tree;
// a linked node holds one reference on its frame (except plain frames), and
// handles hold the others. The frame owns its node only while the node has
// no parent. At count zero DeleteMe hands a frame made by a world back to it
// (which returns the storage to its pool); frames made outside a world are
// freed.
//
// Documents are read through resource locks; every key is checked for kind
// before use. A document node that the world refuses (a kind it cannot
// build) fails the whole build: the caller then destroys what was made.
//
// Main thread only.

#include <cstdint>

#include "anm/util/TAffineTranform.h"
#include "dtl/refcount.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/spatial/ISpatialFrame.h"
#include "res/CResLock.h"

namespace qor {
class CPropRange;
}

namespace qor::gfx {

class CWorld;
class CScnGrp;
class CScnDummy;
class CFrameDbgInfo;
class CFrameDbgInspector;

// The transparent layer lives in the top four bits of the flag word.
constexpr unsigned kFrameLayerShift = 28;
constexpr unsigned kFrameLayerMask = 0xF0000000u;

class CScnFrame : public dtl::CRefCount, public ISpatialFrame {
public:
    // A plain frame (type 3, flags 0).
    CScnFrame();
    CScnFrame(EFrameType type, unsigned flags);
    ~CScnFrame() override;

    void DeleteMe() override;
    virtual void AddAnimProps(CPropRange& range) { (void)range; }
    virtual void OnAnimUpdate(CPropRange& range) { (void)range; }
    void UpdateSpatial(bool force) override { (void)force; }
    virtual void Update(int step, int lead) { (void)step, (void)lead; }
    virtual void UpdateForRender(int step, int lead)
    {
        Update(step, 0);
        (void)lead;
    }

    // ISpatialFrame: type, flags and the group's flags (enabled without group).
    TSpatialInfo GetSpatialInfo() const override;
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug, dtl::GFlags<int> mode) const override { (void)debug, (void)mode; }
    // Final: a move reaches the node through the frame base directly, not
    // through the frame's table.
    CSpatialNode* GetSpatialNode() const final { return mSpatialNode; }
    void SetSpatialNode(CSpatialNode* node) final { mSpatialNode = node; }

    // Initialisation from a document node: takes name, node and world, reads
    // the transform as the node's pose and local transform, then builds the
    // children. False when a child was refused (the children built so far
    // stay linked; the caller destroys the frame, which frees them).
    [[nodiscard]] bool Init(const THStr& name, const res::CResLock& doc, CHierarchyNode* node, CWorld* world,
                            bool skipVisuals);
    // Frees the current node, takes name and node (may be null), clears the
    // group; true when node is set.
    [[nodiscard]] bool Init(const THStr& name, CHierarchyNode* node);

    // Builds the entries of doc's "Childs" below node: through the world for
    // entries that name a kind, as bones otherwise. False when the world
    // refused an entry or a bone could not be allocated.
    [[nodiscard]] bool CreateChilds(const res::CResLock& doc, CHierarchyNode* node, bool skipVisuals);
    // Resets the transforms of first and its siblings from doc's "Childs" by
    // name; creates and deletes nothing.
    void ResetChilds(const res::CResLock& doc, CHierarchyNode* first);
    // Resets the frame's transform from doc's "Properties" and its children
    // from doc (or, for a whole group document, from the frame's entry under
    // "Scene"/"Childs").
    void ResetFromRes(const res::CResLock& doc);

    // A new bone node (no frame, no root) with the transform as pose and
    // local transform, linked under parent when given; null when memory runs out.
    [[nodiscard]] static CHierarchyNode* AddChild(const THStr& name, const TAffinef& t, TVec3f scale,
                                                  CHierarchyNode* parent);
    // A bone under this frame's node, returned as its plain frame; null
    // without node.
    [[nodiscard]] CScnFrame* AddChild(const THStr& name, const GMat3x4<float>& m);

    EFrameType GetType() const { return mType; }
    unsigned GetFlags() const { return mFlags; }
    void SetFlags(unsigned flags) { mFlags = flags; }
    const THStr& GetName() const { return mName; }
    CHierarchyNode* GetNode() const { return mNode; }
    CWorld* GetWorld() const { return mWorld; }
    CScnGrp* GetGroup() const { return mGroup; }
    void SetGroup(CScnGrp* group) { mGroup = group; }

    CScnGrp* AsGrp();
    const CScnGrp* AsGrp() const;
    CScnDummy* AsDummy();
    const CScnDummy* AsDummy() const;

    bool GetAnimable() const;
    void SetAnimable(bool animable, bool recursive);
    // flags := setMask | (flags & ~clearMask) on every frame of the subtree
    // whose type t has bit t set in typeMask.
    void SetFlagsRec(unsigned clearMask, unsigned setMask, unsigned typeMask);

    CScnFrame* GetParent() const;
    CScnFrame* GetChild() const;
    CScnFrame* GetNextSibling() const;
    // The node's frame, or a new plain frame wrapping a bone; null for null
    // or when memory runs out.
    static CScnFrame* GetFrameFromHierarchyNode(CHierarchyNode* node);

    bool IsChild(const CScnFrame* other) const;
    CScnFrame* FindChild(const CScnFrame* other, bool recursive) const;
    CScnFrame* FindChild(const THStr& name, bool recursive) const;
    CScnFrame* FindChild(EFrameType type) const { return FindNextChild(this, type); }
    CScnFrame* FindNextChild(const CScnFrame* after, EFrameType type) const;

    // Moves child under this frame: unlinks it from any old parent and
    // group, links it and registers it with this frame's group. Refused
    // (false) when either has no node or the link would make a cycle; the
    // caller must hold a reference on child while this runs.
    [[nodiscard]] bool Link(CScnFrame* child);
    void UnLink();

    [[nodiscard]] CFrameDbgInfo* CreateDbgInfo();
    void DestroyDbgInfo();
    [[nodiscard]] CFrameDbgInspector* CreateDbgInspector();
    void DestroyDbgInspector();
    CFrameDbgInfo* GetDbgInfo() const { return mDbgInfo.get(); }
    CFrameDbgInspector* GetDbgInspector() const { return mDbgInspector; }

protected:
    unsigned mFlags;
    CHierarchyNode* mNode = nullptr;
    CSpatialNode* mSpatialNode = nullptr;
    THStr mName;
    EFrameType mType;
    CWorld* mWorld = nullptr;
    CScnGrp* mGroup = nullptr;
    CFrameDbgInspector* mDbgInspector = nullptr;
    dtl::CRefPtr<CFrameDbgInfo> mDbgInfo;

private:
    void FreeNode();
};

// Reads "Properties"/"Position", "Rotation" (normalised; a zero-length
// rotation reads as the identity) and "Scale" of a frame document into t and
// scale; absent entries leave the identity and (1, 1, 1).
void GetTransformFromRef(const res::CResLock& doc, TAffinef& t, TVec3f& scale);

} // namespace qor::gfx
