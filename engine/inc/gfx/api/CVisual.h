#pragma once
// The base of the drawable parts of scene objects: a geometry (in the kinds)
// and an ordered list of named materials, each drawing some subsets of it.
// A visual is reference counted; its last release hands it back, through the
// manager that created it, to the factory of its type.
//
// Visual documents: "Type" (the factory, "visStd" when absent) and
// "Materials", a dictionary of material name -> { "ShaderType": file id,
// "ShaderParams": { ... } }. Every value is checked for kind before use; a
// bad entry fails the whole visual and nothing is left behind.
//
// Main thread only.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/Geometry.h"
#include "gal/api/galMesh.h"
#include "gfx/spatial/TAABB.h"
#include "gfx/spatial/TBoundingSphere.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor {
class CPropRange;
}

namespace qor::gal {
class CRenderTargetBase;
}

namespace qor::gfx {

class CManager;
class CMaterial;
class CScnObj;

class CVisual : public dtl::CRefCount {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using TMaterialEntry = dtl::pair<HStr, dtl::CRefPtr<CMaterial>>;

    static constexpr std::uint32_t kUpdateEveryFrame = 0x1;
    static constexpr std::uint32_t kGeneratesGeometry = 0x2;
    static constexpr std::uint32_t kUsesWorldMatrix = 0x4;
    static constexpr std::uint32_t kOwnMatrices = 0x8;
    static constexpr std::uint32_t kRayTestsTriangles = 0x10;

    explicit CVisual(CManager* manager);
    ~CVisual() override;

    // Back to the factory of its type; nothing without a manager.
    void DeleteMe() override;
    // The factory type name it was built as ("visStd", ...).
    virtual const HStr& GetType() const = 0;
    // Recomputes the pass mask when dirty. True.
    virtual bool Update(float seconds);
    virtual galMesh GetGeometry() = 0;
    virtual galMesh GetGeometry() const = 0;
    virtual TAABB GetBBox() const = 0;
    virtual TBoundingSphere<float> GetBSphere() const = 0;

    // Sets the manager and the flags, dropping every material. True.
    bool _Init(CManager* manager, std::uint32_t flags);
    // Reads "Materials"; false at the first entry without a usable shader
    // file id or whose material is refused.
    bool _ParseMaterials(const res::CResLock& root);

    // A dynamic copy with its own geometry and materials (a "visDyn",
    // CVisualDyn.h); null when memory runs out.
    dtl::CRefPtr<CVisual> Clone() const;

    int FindMaterial(const HStr& name) const;
    std::uint32_t GetMaterialCount() const { return mMaterials.size(); }
    CMaterial* GetMaterial(std::uint32_t i) const { return mMaterials[i].second.get(); }
    // A hint: asks the cache for the first entry of the material list, the
    // next thing a commit reads after the visual itself.
    void PrefetchMaterials() const
    {
        if (!mMaterials.empty()) __builtin_prefetch(&mMaterials[0]);
    }
    const HStr& GetMaterialName(std::uint32_t i) const { return mMaterials[i].first; }
    bool IsSkinned() const;
    // Marks the visual for its next update and tells its owner, which then
    // refreshes its passes, volume and spatial node.
    virtual void SetDirty();
    // The scene object the visual is attached to (not owned; the object
    // clears it when it lets go of the visual).
    CScnObj* GetOwner() const { return mOwner; }
    void SetOwner(CScnObj* owner) { mOwner = owner; }
    // Per-target work before a commit (flag kGeneratesGeometry) and the
    // visual's own matrices (flag kOwnMatrices); the standard visual has
    // neither and leaves everything as it is.
    virtual void GenerateGeometry(gal::CRenderTargetBase* target) const { (void)target; }
    virtual void GetTransformMatrices(const GMat3x4<float>*& world, const GMat3x4<float>*& view,
                                      const GMat4x4<float>*& projection) const
    {
        (void)world, (void)view, (void)projection;
    }
    // Lowers dist to a nearer hit of the ray (object space): with flag
    // kRayTestsTriangles against the materials' triangles, else against the
    // bounding sphere. True when it found one.
    virtual bool TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& dist) const;
    // As above for a skinned visual (flag kRayTestsTriangles; false without
    // it), its triangles where the bones put them: each vertex moved by the
    // skin's matrixCount matrices (its object's palette) with its bones and
    // weights, as the renderer skins positions. scratch receives the moved
    // vertices, one per vertex of a geometry: keeping it between calls keeps
    // them from allocating.
    bool TestNearestSkinnedRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& dist,
                                        const GMat3x4<float>* skin, std::uint32_t matrixCount,
                                        dtl::svector<GVec3<float>>& scratch) const;
    // Per material: a group entry (its name, the count that follows) and the
    // material's animatable parameters.
    virtual void AddAnimProps(CPropRange& range);
    bool IsDirty() const { return mDirty; }
    std::uint32_t GetFlags() const { return mFlags; }
    std::uint32_t GetPassMask() const { return mPassMask; }
    std::uint32_t GetPolyCount() const;
    CManager* GetManager() const { return mManager; }

protected:
    // The geometry new materials are bound to; none in the base.
    virtual const gal::CGeometry* RawGeometry() const { return nullptr; }

    CManager* mManager;
    dtl::svector<TMaterialEntry> mMaterials;
    std::uint32_t mFlags = kUsesWorldMatrix;
    std::uint32_t mPassMask = 0;
    bool mDirty = true;
    CScnObj* mOwner = nullptr;
};

} // namespace qor::gfx
