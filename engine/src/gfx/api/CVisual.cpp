/*
 * Holds the named materials of one drawable thing and answers questions about them: which passes
 * they draw in, where a ray meets them, which properties they animate and how many triangles they
 * have. _Init empties the list and _ParseMaterials fills it from a document. SetDirty marks the
 * pass mask stale and tells the owner; the next Update rebuilds it. Geometry is reached through
 * parameter 0 of each material, and the ray tests read it only between Lock and Unlock. Changes to
 * the list bump the draw list stamp.
 */
#include "gfx/api/CVisual.h"

#include "gal/Geometry.h"
#include "gal/ShaderInstance.h"
#include "gal/geotransforms/SkinningCache.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CScnObj.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/math/bvutils.h"
#include "anm/util/anmTableHeaders.h"
#include "vyn/ptable/CPropRange.h"

namespace qor::gfx {

namespace {
using TGeoRef = dtl::CRefPtrConst<gal::CGeometry>;
} // namespace

CVisual::CVisual(CManager* manager) : mManager(manager) {}

CVisual::~CVisual()
{
    mMaterials.clear();
    CDrawListStamp::Bump();
}

void CVisual::DeleteMe()
{
    if (mManager) mManager->DeleteVisual(this);
}

bool CVisual::_Init(CManager* manager, std::uint32_t flags)
{
    mManager = manager;
    mMaterials.clear();
    mFlags = flags;
    CDrawListStamp::Bump();
    return true;
}

bool CVisual::_ParseMaterials(const res::CResLock& root)
{
    // Every path below may change the list, the failing ones included.
    CDrawListStamp::Bump();
    const res::CResLock materials = root(gid_Materials);
    // A document without materials is valid and adds none.
    if (materials.IsEmpty()) return true;
    if (materials.GetType() != res::eDict || !mManager) return false;
    const std::uint32_t count = materials.GetCount();
    (void)mMaterials.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = materials.DictKey(i);
        const res::CResLock entry = materials.DictVal(i);
        const res::CResLock shaderNode = entry(gid_ShaderType);
        if (shaderNode.GetType() != res::eFileId) return false;
        const auto shader = mManager->GetShader(shaderNode.AsFile(resFileId()));
        if (!shader) return false;
        // The entry goes in before its material exists, so a failure in CreateMaterial leaves a
        // name with a null material at the end of the list. That is why the loops in the other
        // methods check the second member before using it.
        if (!mMaterials.push_back(TMaterialEntry(key.AsStrId(HStr()), dtl::CRefPtr<CMaterial>()))) return false;
        const res::CResRef params(entry(gid_ShaderParams));
        auto material = mManager->CreateMaterial(dtl::CRefPtrConst<gal::CShader>(shader.get()), params, RawGeometry());
        if (!material) return false;
        material->SetVisual(this);
        material->SetDirty();
        mMaterials.back().second = material;
    }
    return true;
}

bool CVisual::Update(float)
{
    if (!mDirty) return true;
    mPassMask = 0;
    for (const TMaterialEntry& m : mMaterials) {
        const gal::CShaderInstance* instance = m.second ? m.second->GetInstance() : nullptr;
        if (!instance) continue;
        // A stale instance is refreshed before its pass mask is read, as the mask collected here
        // is kept until the next SetDirty. Masks 0x1 and 0x4 combine to 0x5.
        if (instance->mDirty) const_cast<gal::CShaderInstance*>(instance)->_Update(false, true);
        mPassMask |= instance->GetPassMask();
    }
    mDirty = false;
    return true;
}

// The owner is told on each call, even when the visual was dirty already.
void CVisual::SetDirty()
{
    mDirty = true;
    if (mOwner) mOwner->OnVisualDirty();
}

namespace {

// Lowers dist to the nearest triangle of the material's subsets that the ray
// meets; positions[i] is vertex first + i of the shared buffer, count of them.
template <class TPositions>
bool NearestTriangle(const TPositions& positions, std::uint32_t count,
                     const dtl::TStrideConstIterator<std::uint16_t>& indices, const gal::CGeometry& geometry,
                     std::uint32_t first, const CMaterial& material, const GVec3<float>& origin,
                     const GVec3<float>& dir, float& dist)
{
    bool hit = false;
    for (std::uint32_t s : material.GetSubsets()) {
        if (s >= geometry.GetSubSetCount()) continue;
        const gal::CSubSet& sub = geometry.GetSubSet(s);
        // The subset's end index is exclusive. Requiring three indices before both the end and the
        // size of the stream drops an incomplete last triangle.
        for (std::uint32_t i = sub.mFirstIndex; i + 3 <= sub.mEndIndex && i + 3 <= indices.size(); i += 3) {
            GVec3<float> p[3];
            bool inside = true;
            for (unsigned k = 0; k < 3 && inside; ++k) {
                // Indices are absolute in the shared buffer; one that leaves
                // the range (outside data) skips its triangle.
                const std::uint32_t v = indices[i + k];
                // The lower bound is tested first because the subtraction is unsigned and would
                // wrap. With first = 100 and count = 50, index 120 reads positions[20], while 99
                // and 150 are refused.
                inside = v >= first && v - first < count;
                if (inside) p[k] = positions[v - first];
            }
            float t = 0.f;
            // The strict comparison makes the incoming dist the ray's limit and lets the earlier
            // triangle win a tie.
            if (inside && math::TestIntersection(origin, dir, p[0], p[1], p[2], t) && t < dist) {
                dist = t;
                hit = true;
            }
        }
    }
    return hit;
}

// The locked range's positions moved by their bones into out, as the
// renderer's skinning of positions alone moves them (the same routine on the
// same choice: the packed one for geometry without bone palettes whose
// streams are interleaved, the one that follows each subset's palette
// otherwise). False, out untouched, without usable bone and weight streams.
bool SkinPositions(const gal::CGeometry& geometry, const gal::CGeometryData& data, const GMat3x4<float>* skin,
                   std::uint32_t matrixCount, dtl::svector<GVec3<float>>& out)
{
    const dtl::TBaseStrideIterator& pos = data.GetStream(gal::Geometry::Position);
    const dtl::TBaseStrideIterator& bones = data.GetStream(gal::Geometry::Bone);
    const dtl::TBaseStrideIterator& weights = data.GetStream(gal::Geometry::Weight);
    // The casts to raw float pointers below rely on these exact element types.
    if (!pos.is<GVec3<float>>() || !bones.is<GVec4<unsigned char>>() || !weights.is<GVec4<float>>()) return false;
    const std::uint32_t count = pos.size();
    if (bones.size() < count || weights.size() < count || !out.resize(count)) return false;
    const float* matrices = reinterpret_cast<const float*>(skin);
    // The first subset alone decides whether the geometry counts as having palettes.
    const bool palette = geometry.GetSubSetCount() > 0 && !geometry.GetSubSet(0).mPalette.empty();
    // The packed routine takes a single stride for all three input streams, so it can be used only
    // when they agree.
    const bool oneStride = bones.mStride == pos.mStride && weights.mStride == pos.mStride;
    if (!palette && oneStride) {
        const auto& map = geometry.mDuplicates;
        // The duplicate map is passed on only if it covers all the vertices; otherwise the routine
        // gets null.
        const unsigned short* duplicates = map.size() >= count && !map.empty() ? map.data() : nullptr;
        gal::SkinVertexPositions(bones.mBegin, reinterpret_cast<const float*>(weights.mBegin), count,
                                 reinterpret_cast<float*>(out.data()), reinterpret_cast<const float*>(pos.mBegin),
                                 matrices, duplicates, pos.mStride, matrixCount,
                                 static_cast<unsigned>(sizeof(GVec3<float>)));
        return true;
    }
    // A vertex outside every subset is not moved; no triangle of a subset
    // should reach it, but one that does finds it where it was bound.
    const dtl::TStrideConstIterator<GVec3<float>> positions(pos);
    for (std::uint32_t i = 0; i < count; ++i) out[i] = positions[i];
    gal::TSkinStreams job;
    job.mBones = bones;
    job.mWeights = weights;
    job.mPositions = pos;
    job.mOutPositions = dtl::TStrideIterator<GVec3<float>>(out.data(), count);
    gal::SkinVerticesFull(job, geometry.GetSubSetCount() ? &geometry.GetSubSet(0) : nullptr, geometry.GetSubSetCount(),
                          count, matrices, matrixCount);
    return true;
}

} // namespace

// Lowers dist and returns true only for a hit nearer than the dist passed in. Without the triangle
// flag the bounding sphere stands for the whole visual.
bool CVisual::TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& dist) const
{
    if (!(mFlags & kRayTestsTriangles)) {
        float t = 0.f;
        // Written as a negated less-than so that a distance that is not a number is refused too.
        if (!math::TestIntersection(origin, dir, GetBSphere(), t) || !(t < dist)) return false;
        dist = t;
        return true;
    }
    bool hit = false;
    for (const TMaterialEntry& m : mMaterials) {
        const TGeoRef* g = m.second ? m.second->GetParam<TGeoRef>(0) : nullptr;
        const gal::CGeometry* geometry = g ? g->get() : nullptr;
        const gal::CGeometryBuffer::TRange* range = geometry ? geometry->GetRange() : nullptr;
        // A failed Lock skips the material with nothing to undo; past this point the path must
        // reach Unlock.
        if (!range || !geometry->Lock(gal::CGeometry::kWholeRange)) continue;
        const gal::CGeometryData* data = geometry->GetBuffer()->GetData();
        const dtl::TBaseStrideIterator& pos = data->GetStream(gal::Geometry::Position);
        const dtl::TBaseStrideIterator& idx = data->GetStream(gal::Geometry::Index);
        if (pos.is<GVec3<float>>() && idx.is<std::uint16_t>()) {
            const dtl::TStrideConstIterator<GVec3<float>> positions(pos);
            // The same dist goes through all materials, so a later one counts only if nearer:
            // starting at 10, hits at 6 and then 8 leave 6.
            if (NearestTriangle(positions, positions.size(), dtl::TStrideConstIterator<std::uint16_t>(idx), *geometry,
                                range->mFirstVertex, *m.second, origin, dir, dist))
                hit = true;
        }
        (void)geometry->Unlock();
    }
    return hit;
}

// The ray test against vertices moved by the given bone matrices. Unlike the unskinned test it has
// no sphere fallback and reports no hit without the triangle flag. The scratch array belongs to
// the caller, is overwritten here and can be reused between calls.
bool CVisual::TestNearestSkinnedRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& dist,
                                             const GMat3x4<float>* skin, std::uint32_t matrixCount,
                                             dtl::svector<GVec3<float>>& scratch) const
{
    if (!(mFlags & kRayTestsTriangles)) return false;
    bool hit = false;
    // Materials drawing subsets of one geometry share its moved vertices.
    const gal::CGeometry* skinned = nullptr;
    for (const TMaterialEntry& m : mMaterials) {
        const TGeoRef* g = m.second ? m.second->GetParam<TGeoRef>(0) : nullptr;
        const gal::CGeometry* geometry = g ? g->get() : nullptr;
        const gal::CGeometryBuffer::TRange* range = geometry ? geometry->GetRange() : nullptr;
        if (!range || !geometry->Lock(gal::CGeometry::kWholeRange)) continue;
        const gal::CGeometryData* data = geometry->GetBuffer()->GetData();
        const dtl::TBaseStrideIterator& idx = data->GetStream(gal::Geometry::Index);
        // Only the last geometry is remembered, since scratch holds one set of vertices: materials
        // using A, A, B, A skin three times. A failure resets it to null, which skips this
        // material and makes the next one try again.
        if (geometry != skinned)
            skinned = SkinPositions(*geometry, *data, skin, matrixCount, scratch) ? geometry : nullptr;
        if (skinned && idx.is<std::uint16_t>() &&
            NearestTriangle(scratch.data(), scratch.size(), dtl::TStrideConstIterator<std::uint16_t>(idx), *geometry,
                            range->mFirstVertex, *m.second, origin, dir, dist))
            hit = true;
        (void)geometry->Unlock();
    }
    return hit;
}

// Writes one group per material: a header property under the material's name, followed by the
// material's own properties.
void CVisual::AddAnimProps(CPropRange& range)
{
    for (const TMaterialEntry& m : mMaterials) {
        const anmPropsGroup zero{0};
        const std::uint32_t at = range.Add(CPropDef(m.first, PropTypeOf<anmPropsGroup>()), &zero);
        // When the range takes no more headers, the remaining materials are left out.
        if (at == CPropRange::INVALID_PROPERTY) return;
        // Measured after the header was added, so the header does not count itself. If the size is
        // 5 here and 8 after the material's properties, the header is rewritten from 0 to 3. A
        // null material keeps 0.
        const std::uint32_t before = range.GetSize();
        if (m.second) m.second->AddAnimProps(range);
        (void)range.Write(at - range.GetBegin(), anmPropsGroup{range.GetSize() - before});
    }
}

// Returns the first match; names are not checked for duplicates when materials are parsed.
int CVisual::FindMaterial(const HStr& name) const
{
    for (std::uint32_t i = 0; i < mMaterials.size(); ++i)
        if (mMaterials[i].first == name) return static_cast<int>(i);
    return -1;
}

bool CVisual::IsSkinned() const
{
    const std::uint32_t streams = GetGeometry().Semantics();
    // Both bits of the mask must be set; 0x100 alone does not pass.
    return (streams & 0x300u) == 0x300u;
}

std::uint32_t CVisual::GetPolyCount() const
{
    std::uint32_t polys = 0;
    for (const TMaterialEntry& m : mMaterials) {
        const TGeoRef* g = m.second ? m.second->GetParam<TGeoRef>(0) : nullptr;
        if (!g || !*g) continue;
        // Three indices make a triangle, so a subset of 36 adds 12. A subset listed by two
        // materials is counted twice.
        for (std::uint32_t s : m.second->GetSubsets())
            if (s < (*g)->GetSubSetCount()) polys += (*g)->GetSubSet(s).GetIndexCount() / 3;
    }
    return polys;
}

} // namespace qor::gfx
