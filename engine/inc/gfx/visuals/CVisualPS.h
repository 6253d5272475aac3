#pragma once
// The particle-system visual ("visPS"): an emitter that releases bursts of
// particles from a box, the list that moves them, and a geometry of its own
// whose one subset is rewritten at every commit with a camera-facing quad
// per live particle (triangle list, positions, byte colours, one UV set).
//
// Document: the visual envelope ("Type", "Materials"), "emitter" (see
// CParticleEmitter.h), "max_particles" (capped at 100), "gravity" (pulls
// along the third axis), "sorting_type" (0 none, 1 oldest first, 2 newest
// first; larger values give 0) and "material", the name of the entry of
// "Materials" that draws the quads. Each is checked before use; a bad or
// missing key refuses the whole visual.
//
// Pooled through its factory; main thread only.

#include "gfx/api/CVisual.h"
#include "gfx/visuals/CParticleEmitter.h"
#include "gfx/visuals/CParticleList.h"

namespace qor {
class CPropTable;
}

namespace qor::gal {
class CResource;
}

namespace qor::dtl {
class any;
}

namespace qor::gfx {

class CVisualPS : public CVisual {
public:
    using CEmitter = CParticleEmitter;
    using CParticleList = gfx::CParticleList;

    explicit CVisualPS(CManager* manager) : CVisual(manager) {}
    ~CVisualPS() override;

    static const HStr& GetClassType();
    [[nodiscard]] static bool RegisterFactory(CManager* manager);

    const HStr& GetType() const override { return GetClassType(); }
    // Emits, moves the particles and refreshes the bounds. False when the
    // visual was not parsed.
    bool Update(float seconds) override;
    galMesh GetGeometry() override { return static_cast<const CVisualPS*>(this)->GetGeometry(); }
    galMesh GetGeometry() const override { return galMesh(static_cast<const gal::CGeometry*>(mGeometry.get())); }
    TAABB GetBBox() const override;
    TBoundingSphere<float> GetBSphere() const override;
    // Sorts the particles and rewrites the quads to face the target's camera.
    void GenerateGeometry(gal::CRenderTargetBase* target) const override;

    // Builds the visual from its document; false (the factory then drops
    // the visual) at the first missing or bad part.
    [[nodiscard]] bool Parse(res::CResLock root, CManager* manager);
    [[nodiscard]] bool InitEmitter(const res::CResLock& root);
    [[nodiscard]] bool InitParticleList(const res::CResLock& root);
    [[nodiscard]] bool InitMaterial(const res::CResLock& root);
    // The geometry's loader, at creation and after a context loss.
    [[nodiscard]] bool InitGeometryCallback(gal::CResource* geometry, const dtl::any& arg);
    // Rewrites the subset with the quads for world-to-camera m; false when
    // the subset cannot be sized or locked (nothing written).
    [[nodiscard]] bool WriteGeometry(const GMat3x4<float>& world2cam) const;

    // Inspection: the emitter's entries, then the list's.
    bool GetProperties(CPropTable& table) const;
    // Applies an edited table; the margin follows the size ranges. False
    // when the table does not have the layout GetProperties writes.
    [[nodiscard]] bool SetProperties(const CPropTable& table);

    CEmitter* GetEmitter() const { return mEmitter; }
    CParticleList* GetParticleList() const { return mParticleList; }
    std::uint32_t GetSubset() const { return mSubset; }

protected:
    const gal::CGeometry* RawGeometry() const override { return mGeometry.get(); }

private:
    std::uint32_t mSubset = 0;
    dtl::CRefPtr<gal::CGeometry> mGeometry;
    CParticleList* mParticleList = nullptr;
    CEmitter* mEmitter = nullptr;
};

} // namespace qor::gfx
