#pragma once
// The lens-flare visual ("visLENSFLARE"): a row of textured screen-space
// quads along the line from the owning object's point on screen through the
// screen centre, faded and grown with the source's closeness to the centre.
// Quads are written in pixels at every commit and drawn with the visual's
// own view (identity) and projection (pixels to clip space).
//
// Document: "Materials" (at least one; the last draws the quads), "flares"
// (an array of { .pos f .size f .color [r g b a] .texture_index n }, at most
// kMaxFlares), "size" (culling half extents around the source) and,
// together, "texture_columns" and "texture_rows" (the grid of cells of the
// flare texture, 1 x 1 without them). Every value is checked: a flare whose
// cell lies outside the grid, a grid of 0 or more than kMaxGrid cells a
// side, a number that is not finite, or a missing key refuses the visual.
//
// A source behind the camera shows no flare. The game's switch
// (LensFlareHelper.h) turns every flare off.
//
// Pooled through its factory; main thread only.

#include "gal/base/Color.h"
#include "gfx/api/CVisual.h"
#include "numeric/matrix.h"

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

class CVisualLensFlare : public CVisual {
public:
    struct SFlare {
        float pos = 0.f;
        float size = 0.25f;
        gal::TColor color{1.f, 1.f, 1.f, 1.f};
        std::uint32_t texture_index = 0;
    };

    // What a document gives, checked before anything is built.
    struct TDesc {
        std::uint32_t mColumns = 1;
        std::uint32_t mRows = 1;
        dtl::svector<SFlare> mFlares;
        GVec3<float> mSize{0.f, 0.f, 0.f};
    };

    // Edits (inspection, OnMembersChange) keep at most this many flares.
    static constexpr std::uint32_t kMaxEditedFlares = 10;
    // Documents: bounded so the quads' 16-bit vertex numbers always reach.
    static constexpr std::uint32_t kMaxFlares = 1024;
    static constexpr std::uint32_t kMaxGrid = 1024;

    explicit CVisualLensFlare(CManager* manager) : CVisual(manager) {}
    ~CVisualLensFlare() override;

    static const HStr& GetClassType();
    [[nodiscard]] static bool RegisterFactory(CManager* manager);

    const HStr& GetType() const override { return GetClassType(); }
    // Follows the owning object's frame: box and sphere around the source.
    bool Update(float seconds) override;
    galMesh GetGeometry() override { return static_cast<const CVisualLensFlare*>(this)->GetGeometry(); }
    galMesh GetGeometry() const override { return galMesh(static_cast<const gal::CGeometry*>(mGeometry.get())); }
    TAABB GetBBox() const override { return TAABB(mBoxMin, mBoxMax); }
    TBoundingSphere<float> GetBSphere() const override { return mSphere; }
    void GetTransformMatrices(const GMat3x4<float>*& world, const GMat3x4<float>*& view,
                              const GMat4x4<float>*& projection) const override;
    // Projects the source with the target's matrices and writes the quads.
    void GenerateGeometry(gal::CRenderTargetBase* target) const override;
    // The same for a given world-to-clip matrix and oriented screen size in
    // pixels; false when there is nothing to write into.
    [[nodiscard]] bool WriteQuads(const GMat4x4<float>& world2clip, std::uint32_t width, std::uint32_t height) const;

    // Reads and checks the document's grid, flares and size (not its
    // materials); false, with out partly written, for anything the class
    // comment refuses. Needs no graphics.
    [[nodiscard]] static bool ReadDesc(const res::CResLock& root, TDesc& out);
    // The flares of a "flares" array for a grid of columns x rows.
    [[nodiscard]] static bool ReadFlares(const res::CResLock& flares, std::uint32_t columns, std::uint32_t rows,
                                         dtl::svector<SFlare>& out);

    [[nodiscard]] bool Parse(res::CResLock root, CManager* manager);
    [[nodiscard]] bool ParseFlares(const res::CResLock& flares);
    [[nodiscard]] bool InitializeGeometry();
    bool RebuildGeometry();
    bool RegenerateGeometry(gal::CResource* geometry, const dtl::any& arg);
    bool OnMembersChange(std::uint32_t count);

    bool GetProperties(CPropTable& table) const;
    [[nodiscard]] bool SetProperties(const CPropTable& table);

    std::uint32_t GetFlareCount() const { return mFlares.size(); }
    const SFlare& GetFlare(std::uint32_t i) const { return mFlares[i]; }
    std::uint32_t GetSubset() const { return mSubset; }
    const GVec3<float>& GetSize() const { return mSize; }

protected:
    const gal::CGeometry* RawGeometry() const override { return mGeometry.get(); }

private:
    GVec3<float> SourcePosition() const;

    TBoundingSphere<float> mSphere{GVec3<float>{0.f, 0.f, 0.f}, 0.f};
    GVec3<float> mBoxMin{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    GVec3<float> mBoxMax{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    GVec3<float> mSize{0.f, 0.f, 0.f};
    std::uint32_t mColumns = 1;
    std::uint32_t mRows = 1;
    GMat3x4<float> mView{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    mutable GMat4x4<float> mProjection{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    dtl::CRefPtr<gal::CGeometry> mGeometry;
    std::uint32_t mSubset = gal::CGeometry::kNoSubSet;
    dtl::svector<SFlare> mFlares;
};

} // namespace qor::gfx
