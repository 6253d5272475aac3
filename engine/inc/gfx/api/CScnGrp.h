#pragma once
// A scene group: the frame (type 2) under whose root "Root" all frames built
// from one group document hang. While the group is in a scene every frame of
// its subtree (itself and nested hierarchies included) is registered in the
// scene's spatial index and has this group as its group, and the objects,
// cameras and nested groups below it are kept in a flat update list.
//
// A nested group (one whose root has a parent) is a frame of the outer
// group's tree: the outermost group in a scene registers and updates it.
//
// Main thread only.

#include "dtl/vector.h"
#include "gfx/api/CScnDummy.h"
#include "gfx/api/CScnAnim.h"
#include "gfx/api/CScnFrame.h"

namespace qor::gfx {

class CScene;
class CScnCam;
class CScnLight;
class CScnObj;
class CScnOccluder;
class CScnReflector;

class CScnGrp : public CScnFrame {
public:
    CScnGrp() : CScnFrame(eFrameType_Group, kFrameVisible | kFrameEnabled) {}
    ~CScnGrp() override;

    // Creates the root "Root" (linked under parent when given) and builds
    // doc's frames below it. False, with a notice, when world is null, and
    // when the root could not be allocated or a child was refused.
    [[nodiscard]] bool Init(const THStr& name, const res::CResLock& doc, CHierarchyNode* parent, CWorld* world,
                            bool skipVisuals);
    // Builds more frames from doc (its "Childs", or its "Scene"'s) below the
    // root and registers them. False when an entry was refused; the frames
    // built before it stay.
    [[nodiscard]] bool AddFrames(const res::CResLock& doc, bool skipVisuals);

    CScene* GetScene() const { return mScene; }
    // With a scene: joins it and registers the subtree; with null: leaves.
    void AddToScene(CScene* scene);
    void OnRemoveFromScene();
    void RemoveFromScene();

    void RegisterChildNode(CHierarchyNode* node);
    void UnRegisterChildNode(CHierarchyNode* node);
    const dtl::svector<CScnFrame*>& GetUpdateList() const { return mUpdateList; }

    void Update(int step, int lead) override;
    void UpdateForRender(int step, int lead) override;

    void SetVisible(bool on);
    void SetEnabled(bool on);
    void SetShadowCast(bool on);
    void SetShadowRecv(bool on);
    void SetCullable(bool on);
    void SetTransparentLayer(unsigned char layer);

    CScnDummy* FindDummy(const THStr& name, bool recursive) const;
    CScnFrame* FindFirst(EFrameType type);
    CScnFrame* FirstFrame() const;
    CScnFrame* NextFrame(const CScnFrame* frame) const;

    [[nodiscard]] CScnDummy* CreateDummy(const THStr& name, const res::CResLock& doc, bool skipVisuals);
    // Links the frame under the root (moving it from any old parent and
    // group); null links nothing. True.
    [[nodiscard]] bool AddDummy(CScnDummy* dummy);
    [[nodiscard]] bool AddFrame(CScnFrame* frame);
    // Unlinks the frame when it is in this group's own hierarchy; it is
    // deleted then unless something else holds it.
    void ReleaseFrame(CScnFrame* frame);
    void ReleaseDummy(CScnDummy* dummy) { ReleaseFrame(dummy); }
    // The dummy named name, unlinked and returned with one reference that the
    // caller now owns (so the pointer never outlives the frame); null when
    // there is none.
    dtl::CRefPtr<CScnDummy> ReleaseDummy(const THStr& name);
    void ReleaseFrames();

    // Cameras, lights, occluders and reflectors, as dummies are: found by
    // name (in this group's own hierarchy, or nested ones too when
    // recursive) when the frame has the kind's type; created through the
    // world and linked under the root; released by frame or by name (the
    // by-name form hands its caller one reference, null when no frame of the
    // kind has the name; cameras are looked for in nested hierarchies too).
    CScnCam* FindCamera(const THStr& name, bool recursive) const;
    CScnLight* FindLight(const THStr& name, bool recursive) const;
    [[nodiscard]] CScnCam* CreateCamera(const THStr& name, const res::CResLock& doc, bool skipVisuals);
    [[nodiscard]] CScnLight* CreateLight(const THStr& name, const res::CResLock& doc, bool skipVisuals);
    [[nodiscard]] bool AddCamera(CScnCam* camera);
    [[nodiscard]] bool AddLight(CScnLight* light);
    void ReleaseCamera(CScnCam* camera);
    void ReleaseLight(CScnLight* light);
    dtl::CRefPtr<CScnCam> ReleaseCamera(const THStr& name);
    dtl::CRefPtr<CScnLight> ReleaseLight(const THStr& name);
    CScnOccluder* FindOccluder(const THStr& name, bool recursive) const;
    CScnReflector* FindReflector(const THStr& name, bool recursive) const;
    [[nodiscard]] CScnOccluder* CreateOccluder(const THStr& name, const res::CResLock& doc, bool skipVisuals);
    [[nodiscard]] CScnReflector* CreateReflector(const THStr& name, const res::CResLock& doc, bool skipVisuals);
    [[nodiscard]] bool AddOccluder(CScnOccluder* occluder);
    [[nodiscard]] bool AddReflector(CScnReflector* reflector);
    void ReleaseOccluder(CScnOccluder* occluder);
    void ReleaseReflector(CScnReflector* reflector);
    dtl::CRefPtr<CScnOccluder> ReleaseOccluder(const THStr& name);
    dtl::CRefPtr<CScnReflector> ReleaseReflector(const THStr& name);

    // Objects, as the other kinds are; CreateObject's key form goes through
    // the world's description lookup.
    CScnObj* FindObject(const THStr& name, bool recursive) const;
    [[nodiscard]] CScnObj* CreateObject(const THStr& name, const res::CResLock& doc, bool skipVisuals);
    [[nodiscard]] CScnObj* CreateObject(const THStr& name, const THStr& key, const res::CResLock& desc,
                                        bool skipVisuals);
    [[nodiscard]] CScnObj* CreateDbgObject(const THStr& name, const res::CResRef& anim);
    [[nodiscard]] bool AddObject(CScnObj* object);
    void ReleaseObject(CScnObj* object);
    dtl::CRefPtr<CScnObj> ReleaseObject(const THStr& name);
    // Ray picking over the visible objects of the subtree (nested groups
    // included), in pre-order: distance comes in as the farthest hit that
    // counts and goes out lowered to the nearest hit. SelectObj gives that
    // nearest object (null when none was hit).
    bool TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& direction, float& distance);
    CScnObj* SelectObj(const GVec3<float>& origin, const GVec3<float>& direction, float& distance);
    // The polygons of the objects directly below the root.
    unsigned GetPolyCount() const;

    // The group's animations, made and bound to its root on first use; null
    // when one cannot be made.
    [[nodiscard]] CScnAnim* CreateHierarchyAnim();
    [[nodiscard]] CScnAnim* CreatePropAnim();
    // Takes an animation that another group holds in the same slot (moving
    // it and rebinding it to this group's root); anything else empties the
    // slot. The animation held before is ended and released.
    void SetHierarchyAnim(CScnAnim* anim) { SetAnim(anim, &CScnGrp::mHierAnim); }
    void SetPropAnim(CScnAnim* anim) { SetAnim(anim, &CScnGrp::mPropAnim); }
    CScnAnim* GetHierarchyAnimPtr() const { return mHierAnim.get(); }
    CScnAnim* GetPropAnimPtr() const { return mPropAnim.get(); }

private:
    void SetAnim(CScnAnim* anim, TAnimSlot CScnGrp::*slot);
    void DropAnim(TAnimSlot& slot);
    CScnFrame* FindOfType(const THStr& name, bool recursive, EFrameType type) const;
    // Unlinks the child of that name and type, returned with one reference.
    dtl::CRefPtr<CScnFrame> ReleaseOfType(const THStr& name, EFrameType type, bool recursive = false);

    // Takes each frame's first entry out of the update list, keeping the
    // order of the rest.
    void DropFromUpdateList(CScnFrame* const* frames, std::uint32_t count);

    CScene* mScene = nullptr;
    TAnimSlot mHierAnim;
    TAnimSlot mPropAnim;
    dtl::svector<CScnFrame*> mUpdateList;
};

} // namespace qor::gfx
