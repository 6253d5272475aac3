#pragma once
// A dynamic visual ("visDyn"): a copy of another visual that owns its
// geometry (same primitive type, vertex format, skin poses, subsets and
// contents, in a private buffer) and copies of its materials bound to it.
// Standard visuals share their meshes read-only; a dynamic visual hands out
// a writable mesh, so game code can rewrite one object's geometry without
// touching any other. Made by CVisual::Clone and gfxVisual::Clone.
//
// Allocated from the general allocator (not a factory's pool); freed on its
// last release. Main thread only.

#include "gfx/api/CVisual.h"

namespace qor::gfx {

class CVisualDyn : public CVisual {
public:
    // Builds the copy. When the geometry cannot be made the copy keeps no
    // materials and draws nothing (IsValid is false).
    explicit CVisualDyn(const CVisual& source);
    ~CVisualDyn() override;

    static const HStr& GetClassType();

    void DeleteMe() override;
    const HStr& GetType() const override { return GetClassType(); }
    galMesh GetGeometry() override { return galMesh(mGeometry.get()); }
    galMesh GetGeometry() const override { return galMesh(static_cast<const gal::CGeometry*>(mGeometry.get())); }
    TAABB GetBBox() const override;
    TBoundingSphere<float> GetBSphere() const override;

    bool IsValid() const { return mValid; }

protected:
    const gal::CGeometry* RawGeometry() const override { return mGeometry.get(); }

private:
    // Adds a copy of source subset s to the geometry; its index.
    std::uint32_t CopySubset(const gal::CGeometry& source, std::uint32_t s);

    dtl::CRefPtr<gal::CGeometry> mGeometry;
    bool mValid = false;
};

} // namespace qor::gfx
