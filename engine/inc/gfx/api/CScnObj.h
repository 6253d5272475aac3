#pragma once
// A scene object: the frame (type 0) that draws. It owns the root of its own
// transform tree and an ordered list of named visuals; around them it keeps
// its local bounding box and sphere, the passes its visuals draw in, the skin
// tables that bind skinned visuals to nodes of its tree, and the hooks that
// move it (animation and root controllers, a property animation, physics
// bindings) and its owner's user data.
//
// Visual ids are interned names compared by identity; ids need not be unique
// and lookups find the first. Indices given to the index forms must be below
// the visual count; one past it is refused (false, nothing changed).
//
// Caches: the render matrix, the palettes, the bone bindings and the two
// stamps are refreshed by the const commit operations.
//
// Main thread only.

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/base/galPass.h"
#include "gfx/api/IAnimController.h"
#include "gfx/api/IRootController.h"
#include "gfx/api/gfxUserData.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/DrawListStamp.h"
#include "gfx/api/ViewKinds.h"
#include "gfx/spatial/TAABB.h"
#include "gfx/spatial/TBoundingSphere.h"
#include "res/CResRef.h"

namespace qor::gal {
class CRenderTargetBase;
class CShaderInstance;
} // namespace qor::gal

namespace qor::gfx {

class CScnAnim;
class CPhysicsBindings;

// Object flag bits beyond those every frame has.
constexpr unsigned kObjFaceCamera = 0x20;      // the object turns to the camera
constexpr unsigned kObjBonesFaceCamera = 0x40; // every bone turns to the camera
constexpr unsigned kObjAlignAxial = 0x80;      // the object turns about world Z only
constexpr unsigned kObjStatic = 0x200;

// The object's orientation facing the camera: pos and rot are a world pose,
// view the world-to-camera matrix. The local Y axis points along the
// direction to the camera (towardCamera) or the camera's Z axis; axial keeps
// Z up and turns about it. A degenerate direction (the object at the camera,
// a vertical direction in the axial form, a direction along the camera's X
// axis) leaves the pose unturned. The turn is a rotation (X = Y x Z, a
// right-handed basis): a facing object is never mirrored.
void Align2Camera(const GVec3<float>& pos, const numeric::TQuaternion<float>& rot, const GMat3x4<float>& view,
                  GMat3x4<float>& out, bool axial, bool towardCamera);

class CScnObj : public CScnFrame {
public:
    using HStr = THStr;
    using TKeyDelegate = dtl::delegate<unsigned int(const CScnObj*)>;

    // One bone of a skinned visual.
    struct TSkinInfo {
        HStr mName;
        GMat3x4<float> mInvBind;
        CHierarchyNode* mNode = nullptr; // not owned; null when no node carries the name
        TBoundingSphere<float> mSphere{GVec3<float>{0.f, 0.f, 0.f}, 0.f};
    };
    // One entry of the visual list.
    struct TVisualInfo {
        HStr mId;
        dtl::CRefPtr<CVisual> mVisual;
        // Caches the const commit refreshes.
        mutable dtl::svector<TSkinInfo> mSkin;
        mutable dtl::svector<GMat3x4<float>> mPalette;
        // The palette was last built facing the camera: it holds for that
        // view only, whether or not the pose moves.
        mutable bool mPaletteFacing = false;
        // The views that draw it (kViewScene, kViewMirror or both).
        std::uint8_t mViews = kViewBoth;
    };

    CScnObj();
    ~CScnObj() override;

    // ---- Building ----
    // From a group document node (the world passes the node's key and
    // description): empties the visuals and user data, makes the root named
    // key under parent, builds the frame and, unless skipVisuals, the
    // "Visuals"; "Properties"/"Flags" then replace the flag word (cullable and
    // enabled always set). False for a null world (notice), a refused frame
    // or visuals that could not be read (not a dictionary).
    [[nodiscard]] bool Init(const HStr& name, const HStr& key, const res::CResLock& desc, CHierarchyNode* parent,
                            CWorld* world, bool skipVisuals);
    // A bare skeleton mirroring an animation's node tree (no visuals). False
    // when the frame cannot be built or a node cannot be allocated; a parent
    // id naming no earlier node links the node under the root.
    [[nodiscard]] bool Init(const HStr& name, const res::CResRef& anim, CWorld* world);

    // Creates the visuals of a "Visuals" dictionary through the world's
    // manager (a file reference, or an inline description of its "Type",
    // "visStd" without one) and appends them; an entry whose visual cannot be
    // made is skipped. False without a manager or for a non-dictionary.
    [[nodiscard]] bool AddVisuals(const res::CResLock& visuals);
    // Appends; false for null.
    [[nodiscard]] bool AddVisual(const HStr& id, const dtl::CRefPtr<CVisual>& visual);
    // Replaces an entry's visual; false for null, a bad index or absent id.
    [[nodiscard]] bool SetVisual(int index, const dtl::CRefPtr<CVisual>& visual);
    [[nodiscard]] bool SetVisual(const HStr& id, const dtl::CRefPtr<CVisual>& visual);
    // Removes an entry (later ones move up); false for a bad index or absent id.
    [[nodiscard]] bool RemoveVisual(int index);
    [[nodiscard]] bool RemoveVisual(const HStr& id);
    // Moves an entry (with its skin table and palette) to the end.
    void SendVisualToBack(int index);
    void SendVisualToBack(const HStr& id);
    int FindVisual(const HStr& id) const;
    // The views the entry draws in: kViewScene, kViewMirror or kViewBoth
    // (no view: the entry draws nowhere). False, nothing changed, for an
    // absent id or bits beyond kViewBoth.
    [[nodiscard]] bool SetVisualViews(const HStr& id, std::uint8_t views);
    // The entry's id; the null name for a bad index.
    HStr GetVisualId(int index) const;
    // The entry's visual; null for a bad index.
    CVisual* GetVisual(int index) const;
    int GetNumVisuals() const { return static_cast<int>(mVisuals.size()); }
    // The entry itself; index below the visual count.
    const TVisualInfo& GetVisualInfo(int index) const { return mVisuals[static_cast<std::uint32_t>(index)]; }
    unsigned GetPolyCount() const;
    // Rebuilds skin tables and volume around the frame's reset from doc.
    void ResetFromRes(const res::CResRef& doc);
    // Releases visuals, controllers, property animation, physics and user data.
    void End();
    // A visual of this object changed: volume, passes and spatial node are
    // refreshed at the next render update.
    void OnVisualDirty();

    // ---- Volumes, updates, commit ----
    void UpdateVolume();
    void UpdateSpatial(bool force) override;
    void PrefetchSpatial() const override;
    void Update(int step, int lead) override;
    void UpdateForRender(int step, int lead) override;
    unsigned GetPasses() const;
    // Commits every object of [first, last) to the pass, as seen by `view`
    // (kViewScene or kViewMirror); true.
    [[nodiscard]] static bool Commit(const CScnObj* const* first, const CScnObj* const* last, const galPass& pass,
                                     gal::CRenderTargetBase* target, TKeyDelegate key, std::uint8_t view = kViewScene);
    // Queues one draw per subset of every material of every visual that
    // draws in the pass and in the scene's view (visual, material, subset
    // order); true.
    bool _Commit(const galPass& pass, gal::CRenderTargetBase* target, unsigned int key) const;
    // As above for the visuals `view` draws, adding the draws it queued to
    // `counted` for the caller to hand to the render statistics.
    bool _Commit(const galPass& pass, gal::CRenderTargetBase* target, unsigned int key, std::uint32_t& counted,
                 std::uint8_t viewKind = kViewScene) const;
    // Lowers dist to the nearest hit of the ray with a visual; true on a hit.
    bool TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& dist);
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug, dtl::GFlags<int> flags) const override;

    // ---- Skinning and alignment ----
    void ResetSkinTable();
    void ResetSkinTable(TVisualInfo& entry);
    void OnHierarchyChanged() const;
    void _BuildMatrixPalette(gal::CRenderTargetBase* target, const TVisualInfo& entry) const;
    void TransformToPose(dtl::svector<TSkinInfo>& skin, dtl::svector<GMat3x4<float>>& palette) const;
    // Lowers dist to a nearer hit of the ray (object space, scaled as the
    // ray test's) with the skinned visual's triangles as its bones now put
    // them; true on a hit.
    bool TestSkinnedRay(const TVisualInfo& entry, const GVec3<float>& origin, const GVec3<float>& dir, float& dist);
    void TransformToPoseAligned(dtl::svector<TSkinInfo>& skin, dtl::svector<GMat3x4<float>>& palette,
                                const GMat3x4<float>& view) const;
    void _BuildTmpRenderMatrix(gal::CRenderTargetBase* target) const;

    // ---- Controllers, property animation, physics, user data ----
    void SetAnimController(IAnimController* controller);
    IAnimController* GetAnimController() const { return mAnimController.get(); }
    // The animation controller, made as a layer list when there is none
    // (or, with force, when it is not one); null when none can be made.
    [[nodiscard]] IAnimController* CreateDefaultAnimController(bool force);
    void SetRootController(IRootController* controller);
    IRootController* GetRootController() const { return mRootController.get(); }
    void SetPropAnim(CScnAnim* anim);
    CScnAnim* GetPropAnimPtr() const { return mPropAnim.get(); }
    [[nodiscard]] CScnAnim* CreatePropAnim();
    void AddAnimProps(CPropRange& range) override;
    void OnAnimUpdate(CPropRange& range) override;
    res::CResLock FindNodeAnim(const res::CResLock& doc) const;
    [[nodiscard]] CPhysicsBindings* CreatePhysicsBindings();
    CPhysicsBindings* GetPhysics() const { return mPhysics.get(); }
    void DestroyPhysics();
    void SetUserData(gfxUserData* data);
    gfxUserData* GetUserData() const { return mUserData; }

    // ---- State ----
    const TAABB& GetAABB() const { return mAABB; }
    const TBoundingSphere<float>& GetBSphere() const { return mBSphere; }
    float GetContributionScale() const { return mContributionScale; }
    void SetContributionScale(float scale) { mContributionScale = scale; }
    bool IsSkinned() const { return mSkinned; }
    bool IsDirty() const { return mDirty; }
    const GMat3x4<float>* GetRenderMatrix() const { return mRenderMatrix; }
    const GMat3x4<float>& GetTmpRenderMatrix() const { return mTmpRenderMatrix; }
    std::uint32_t GetPoseStamp() const { return mPoseStamp; }
    std::uint32_t GetSkinStamp() const { return mSkinStamp; }
    // Palettes built since construction (for tests of the caching).
    std::uint32_t GetPaletteBuilds() const { return mPaletteBuilds; }
    // Whether the next commit replays kept draws rather than walking the
    // visuals (for tests of the caching).
    bool DrawsKept() const { return mDrawStamp == CDrawListStamp::Current(); }
    // The order objects were made in (1, 2, ...): draws of one pass with
    // equal layer and depth follow it, so their order never depends on where
    // objects lie in memory or in the spatial index.
    std::uint32_t GetSerial() const { return mSerial; }

private:
    void ClearVisuals();
    void Detach(CVisual* visual);
    void ReleaseUserData();
    void BindSkin() const;
    // Builds the render matrix from the node's world transform and scale
    // and notes what it was built from.
    void StoreRenderMatrix(const TAffinef& world, const GVec3<float>& scale) const;
    // Whether the render matrix was built from the node's world transform
    // and scale as they stand (the node being clean).
    bool RenderMatrixCurrent() const;
    CHierarchyRoot* Root() const;
    // One draw the object queues: the instance, its subset, the visual's id,
    // whether the world matrix goes along and the views that draw it.
    struct TKeptDraw {
        const gal::CShaderInstance* mInstance;
        const char* mId;
        std::uint32_t mSubset;
        bool mWorld;
        std::uint8_t mViews;
    };
    static constexpr std::uint32_t kKeptDraws = 2;
    // Keeps the draws the visuals give (every material with an instance,
    // each of its subsets, in commit order) when they are few and plain: no
    // skin or palette, no generated geometry, no matrices of their own.
    // Otherwise keeps none and the commit walks the visuals each time.
    void KeepDraws() const;

    // What the commit and the volume refresh read lies together after the
    // frame's own fields, the commit's span and the refresh's overlapping:
    // first the kept draws, which only the commit reads; then what both
    // read (the visuals, the matrix pointer and what the matrix was built
    // from, the stamps); then the box the volume is built from and the
    // matrix the refresh writes. The marks and controllers the render
    // update asks follow. What only setup, picking, camera-facing objects
    // or the caller read comes last.
    //
    // The draws a commit queues, kept while the draw-list stamp they were
    // made at holds (0: none kept): a commit then reads them here instead of
    // the chain of visual, materials, material and subsets.
    mutable std::uint32_t mKeptCount = 0;
    mutable std::uint64_t mDrawStamp = 0;
    // The stamp at which the draws were found not to be keepable (a skin,
    // generated geometry, more draws than kept): not tried again until it moves.
    mutable std::uint64_t mDrawRefused = 0;
    mutable TKeptDraw mKept[kKeptDraws] = {};
    dtl::svector<TVisualInfo> mVisuals;
    mutable const GMat3x4<float>* mRenderMatrix;
    // What the render matrix was built from: the node's world stamp (0 when
    // it was not built from the node alone, as when facing the camera) and
    // scale. The volume refresh builds it while it has the transform at hand
    // and the object's lines in the cache, and a commit that finds both
    // unchanged reads neither the transform nor the matrix.
    mutable std::uint64_t mMatrixStamp = 0;
    mutable GVec3<float> mMatrixScale{0.f, 0.f, 0.f};
    mutable std::uint32_t mPoseStamp = 0;
    mutable std::uint32_t mSkinStamp = 0;
    bool mSkinned = false;
    TAABB mAABB;
    mutable GMat3x4<float> mTmpRenderMatrix;
    // The render update reads the marks and the controllers, and besides
    // them only the frame's first fields.
    mutable unsigned mPasses = 0;
    mutable bool mContinuousUpdate = false;
    mutable bool mDirty = true;
    dtl::CRefPtr<IRootController> mRootController;
    dtl::CRefPtr<IAnimController> mAnimController;
    dtl::CRefPtr<CScnAnim> mPropAnim;
    dtl::CRefPtr<CPhysicsBindings> mPhysics;
    TBoundingSphere<float> mBSphere{GVec3<float>{0.f, 0.f, 0.f}, 0.f};
    gfxUserData* mUserData = nullptr;
    float mContributionScale = 1.0f;
    mutable std::uint32_t mPaletteBuilds = 0;
    std::uint32_t mSerial = NextSerial();
    // Scratch of the ray test of skinned visuals, kept so that a test
    // allocates only when a visual outgrows what an earlier one left: the
    // bones' matrices and the moved vertices.
    dtl::svector<GMat3x4<float>> mRayPalette;
    dtl::svector<GVec3<float>> mRayVertices;

    static std::uint32_t NextSerial();
};

} // namespace qor::gfx
