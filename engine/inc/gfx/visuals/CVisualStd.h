#pragma once
// The standard mesh visual ("visStd"): a geometry from "Mesh" and the
// document's materials, bound to the geometry's subsets: with one material
// every subset, otherwise the subsets whose material id is the material's
// name (a material that draws nothing is dropped). Pooled per kind through
// its factory.

#include "gfx/api/CVisual.h"

namespace qor::gfx {

class CVisualStd : public CVisual {
public:
    explicit CVisualStd(CManager* manager) : CVisual(manager) {}
    ~CVisualStd() override;

    const HStr& GetType() const override { return GetClassType(); }
    galMesh GetGeometry() override { return galMesh(static_cast<const gal::CGeometry*>(mGeometry.get())); }
    galMesh GetGeometry() const override { return galMesh(static_cast<const gal::CGeometry*>(mGeometry.get())); }
    TAABB GetBBox() const override;
    TBoundingSphere<float> GetBSphere() const override;

    // False (the caller destroys the visual) for an invalid lock, a bad
    // material entry or a mesh that cannot be had.
    [[nodiscard]] bool Parse(res::CResLock root, CManager* manager);

    static const HStr& GetClassType();
    [[nodiscard]] static bool RegisterFactory(CManager* manager);

protected:
    const gal::CGeometry* RawGeometry() const override { return mGeometry.get(); }

private:
    dtl::CRefPtr<gal::CGeometry> mGeometry;
};

} // namespace qor::gfx
