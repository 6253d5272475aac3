/*
 * Builds an independent, writable copy of a visual, with its own dynamic geometry and its own
 * clones of the source's materials. Clone runs the constructor, which walks the source's materials
 * and passes the subsets they name to CopySubset, so a subset that no material draws is not
 * copied. The new subset numbers are then written into the cloned materials. mValid is set at the
 * very end, so an early return leaves a partial visual without that mark. The bounds are read from
 * the copied geometry.
 */
#include "gfx/visuals/CVisualDyn.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dtl/any.h"
#include "dtl/pair.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CMaterial.h"
#include "gfx/gfxGID/gfxGID.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

namespace {

using TGeoRef = dtl::CRefPtrConst<gal::CGeometry>;

// Any missing link in the chain from manager to render manager gives null, so callers need just
// one check.
gal::CRenderManager* RenderManagerOf(const CManager* manager)
{
    IGraphicsRoot* api = manager ? manager->GetAPI() : nullptr;
    gal::CRenderAPI* render = api ? api->GetRenderAPI() : nullptr;
    return render ? render->GetRenderManager() : nullptr;
}

// First vertex of subset s in its buffer.
std::uint32_t FirstVertex(const gal::CGeometry& g, std::uint32_t s)
{
    // The buffer range and the subset each add an offset, and a missing range counts as 0: a range
    // at 100 and a subset at 24 give 124.
    const gal::CGeometryBuffer::TRange* range = g.GetRange();
    return (range ? range->mFirstVertex : 0u) + g.GetSubSet(s).mFirstVertex;
}

} // namespace

// The source may be of another visual class; the copy is a CVisualDyn either way. It comes from
// vyn::mem::New, which DeleteMe matches with vyn::mem::Delete.
dtl::CRefPtr<CVisual> CVisual::Clone() const { return dtl::CRefPtr<CVisual>(vyn::mem::New<CVisualDyn>(*this)); }

const CVisual::HStr& CVisualDyn::GetClassType() { return gid_visDyn; }

CVisualDyn::CVisualDyn(const CVisual& source) : CVisual(nullptr)
{
    (void)_Init(source.GetManager(), source.GetFlags());
    SetDirty();
    const galMesh sourceMesh = source.GetGeometry();
    const gal::CGeometry* g = sourceMesh.mGeometry.get();
    gal::CRenderManager* rm = RenderManagerOf(source.GetManager());
    if (!g || !rm) return;
    const std::string name = std::string(g->GetName().c_str()) + "_cloned";
    mGeometry = rm->CreateGeometry(HStr(name.c_str()), gal::TResourceLoader(), dtl::any(), false);
    // Primitive type and vertex format have to equal the source's, because CopySubset moves vertex
    // data slot by slot without converting it.
    if (!mGeometry || !mGeometry->Init(g->mPrimitiveType, g->mVertexFormat, gal::Buffer::Dynamic)) return;
    if (!g->mSkinPoses.empty() && !mGeometry->SetPoseData(dtl::TStrideConstIterator<gal::CGeometry::TSkinPose>(
                                      g->mSkinPoses.data(), g->mSkinPoses.size())))
        return;

    // Pairs a source subset with its copy. Two materials that both draw source subset 3 get the
    // same new number, and its vertices are copied once.
    dtl::svector<dtl::pair<std::uint32_t, std::uint32_t>> map;
    for (std::uint32_t m = 0; m < source.GetMaterialCount(); ++m) {
        const CMaterial* original = source.GetMaterial(m);
        dtl::CRefPtr<CMaterial> copy = original ? original->Clone() : dtl::CRefPtr<CMaterial>();
        if (!copy || !mMaterials.push_back(TMaterialEntry(source.GetMaterialName(m), copy))) continue;
        // The list must hold numbers of the new geometry, so it starts empty and is refilled below
        // from the original's list.
        copy->EditSubsets().clear();
        copy->SetVisual(this);
        // A private instance that draws this copy's geometry: the source's
        // material and any other sharer of its instance keep theirs.
        (void)copy->SetParam<TGeoRef>(0, TGeoRef(mGeometry.get()));
        copy->SetDirty();
        for (std::uint32_t s : original->GetSubsets()) {
            if (s >= g->GetSubSetCount()) continue;
            std::uint32_t mapped = gal::CGeometry::kNoSubSet;
            for (const auto& entry : map)
                if (entry.first == s) mapped = entry.second;
            if (mapped == gal::CGeometry::kNoSubSet) {
                mapped = CopySubset(*g, s);
                // A failed subset is not entered in the map, so the next material that names it
                // tries the copy again.
                if (mapped == gal::CGeometry::kNoSubSet) continue;
                (void)map.push_back(dtl::pair<std::uint32_t, std::uint32_t>(s, mapped));
            }
            (void)copy->EditSubsets().push_back(mapped);
        }
    }
    mGeometry->UpdateVolume();
    mValid = true;
}

// Returns the new subset's number in mGeometry, or kNoSubSet when none could be added. Once the
// subset exists its number is returned even if resizing or locking fails.
std::uint32_t CVisualDyn::CopySubset(const gal::CGeometry& g, std::uint32_t s)
{
    const gal::CSubSet& from = g.GetSubSet(s);
    const std::uint32_t t = mGeometry->AddSubSet(from.mName, from.GetPalette());
    if (t == gal::CGeometry::kNoSubSet) return t;
    const std::uint32_t vertices = from.GetVertexCount(), indices = from.GetIndexCount();
    if (!mGeometry->ResizeSubset(t, static_cast<std::uint16_t>(vertices), indices))
        return t; // kept, with unwritten contents
    // Both geometries are locked before their streams are fetched. If the second lock fails, the
    // first is released before leaving.
    if (!g.Lock(s)) return t;
    if (!mGeometry->Lock(4, t)) {
        (void)g.Unlock();
        return t;
    }
    const gal::CGeometryData* src = g.GetBuffer() ? g.GetBuffer()->GetData() : nullptr;
    gal::CGeometryData* dst = mGeometry->GetBuffer() ? mGeometry->GetBuffer()->GetData() : nullptr;
    if (src && dst) {
        // Indices are vertex numbers of the whole buffer: rebase them from
        // the source subset's first vertex to the copy's.
        const std::int32_t shift = std::int32_t(FirstVertex(*mGeometry, t)) - std::int32_t(FirstVertex(g, s));
        const dtl::TStrideConstIterator<std::uint16_t> in(src->GetStream(gal::Geometry::Index));
        const dtl::TStrideIterator<std::uint16_t> out(dst->GetStream(gal::Geometry::Index));
        const std::uint32_t n = std::min({in.size(), out.size(), indices});
        // With the source subset starting at vertex 100 and the copy at 40, shift is -60 and index
        // 103 becomes 43.
        for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<std::uint16_t>(std::int32_t(in[i]) + shift);
        for (std::uint32_t slot = 1; slot < gal::Geometry::SlotCount; ++slot) {
            const dtl::TBaseStrideIterator& a = src->GetStream(static_cast<gal::Geometry::EDataSlot>(slot));
            const dtl::TBaseStrideIterator& b = dst->GetStream(static_cast<gal::Geometry::EDataSlot>(slot));
            // Elements are copied as raw bytes, so their sizes must match. Strides may differ:
            // with strides of 32 and 24, vertex 2 goes from byte 64 to byte 48.
            if (a.empty() || b.empty() || a.mElementSize != b.mElementSize) continue;
            const std::uint32_t count = std::min({a.size(), b.size(), vertices});
            for (std::uint32_t v = 0; v < count; ++v)
                std::memcpy(b.mBegin + std::uintptr_t(v) * b.mStride, a.mBegin + std::uintptr_t(v) * a.mStride,
                            a.mElementSize);
        }
    }
    (void)mGeometry->Unlock(false);
    (void)g.Unlock();
    return t;
}

CVisualDyn::~CVisualDyn()
{
    // The materials go before the geometry, since the constructor handed them a reference to it as
    // parameter 0.
    mMaterials.clear();
    mGeometry.reset();
}

void CVisualDyn::DeleteMe()
{
    // Made by Clone, not by a factory: freed here.
    vyn::mem::Delete(this);
}

TAABB CVisualDyn::GetBBox() const { return mGeometry ? TAABB(mGeometry->mBoxMin, mGeometry->mBoxMax) : TAABB(); }

TBoundingSphere<float> CVisualDyn::GetBSphere() const
{
    return mGeometry ? TBoundingSphere<float>(mGeometry->mSphereCenter, mGeometry->mSphereRadius)
                     : TBoundingSphere<float>(GVec3<float>{0.f, 0.f, 0.f}, 0.f);
}

} // namespace qor::gfx
