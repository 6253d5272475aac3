// The debug-draw object's frame order: translucent 3D triangles sorted back
// to front, then every queue moved into the render list in drawing order.
#include <cstring>
#include <utility>

#include "gfx/gui/CGuiDebugObj.h"

namespace qor::gfx {

namespace {

using CBatch = CGuiDebugObj::CBatch;

float SquaredDistanceToCentroid(const GVec3<float>* p, const GVec3<float>& from)
{
    const float x = (p[0].x + p[1].x + p[2].x) / 3.0f - from.x;
    const float y = (p[0].y + p[1].y + p[2].y) / 3.0f - from.y;
    const float z = (p[0].z + p[1].z + p[2].z) / 3.0f - from.z;
    return x * x + y * y + z * z;
}

// Exchanges the vertex arrays of two batches, so that a batch moved into the
// render list leaves its queue with storage ready for the next frame.
void SwapArrays(CBatch& a, CBatch& b)
{
    std::swap(a.mPositions, b.mPositions);
    std::swap(a.mColors, b.mColors);
    std::swap(a.mIndices, b.mIndices);
    std::swap(a.mUVs, b.mUVs);
}

} // namespace

// The keys are squared distances (never negative): their bits, read as
// unsigned integers, order as the floats do (a negative one would be turned
// below every other). Four passes of eight bits through `temp`, a pass over
// a byte all keys share skipped; the four passes' counts come from one read.
void CGuiDebugObj::SortByKey(TSortKey* data, TSortKey* temp, std::uint32_t count)
{
    const auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
    };
    if (count == 0) return;
    // Every pass's counts from one read of the keys.
    std::uint32_t histograms[4][256] = {};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t u = bits(data[i].second);
        ++histograms[0][u & 0xFFu];
        ++histograms[1][(u >> 8) & 0xFFu];
        ++histograms[2][(u >> 16) & 0xFFu];
        ++histograms[3][u >> 24];
    }
    TSortKey* from = data;
    TSortKey* to = temp;
    const std::uint32_t first = bits(data[0].second);
    for (std::uint32_t pass = 0, shift = 0; pass < 4; ++pass, shift += 8) {
        std::uint32_t* counts = histograms[pass];
        if (counts[(first >> shift) & 0xFFu] == count) continue;
        std::uint32_t at = 0;
        for (std::uint32_t b = 0; b < 256; ++b) {
            std::uint32_t& c = counts[b];
            const std::uint32_t n = c;
            c = at;
            at += n;
        }
        for (std::uint32_t i = 0; i < count; ++i) to[counts[(bits(from[i].second) >> shift) & 0xFFu]++] = from[i];
        TSortKey* swap = from;
        from = to;
        to = swap;
    }
    if (from != data) std::memcpy(static_cast<void*>(data), from, sizeof(*data) * count);
}

void CGuiDebugObj::_ReleaseRenderList()
{
    // The batches go back to the spares with their storage; the geometry of
    // each slot stays with the object.
    while (!mRenderList.empty()) _RecycleRenderBatch(mRenderList.size() - 1);
}

void CGuiDebugObj::_RecycleRenderBatch(std::uint32_t k)
{
    if (k >= mRenderList.size()) return;
    CBatch& batch = mRenderList[k];
    batch.Clear();
    // The storage goes back to the queue it came from while that queue is
    // still empty, so every queue keeps the capacity its kind needs.
    const std::uint32_t id = batch.mSource >> 16, index = batch.mSource & 0xFFFFu;
    if (batch.mSource != CBatch::kNoSource && id < geomCount && index < mBatches[id].size() &&
        mBatches[id][index].IsEmpty()) {
        SwapArrays(mBatches[id][index], batch);
    } else if (mSpares.push_back(CBatch())) {
        SwapArrays(mSpares.back(), batch);
    }
    mRenderList.erase(mRenderList.begin() + k);
}

CGuiDebugObj::CBatch* CGuiDebugObj::_NewRenderBatch(EGeomID id, std::uint32_t type, std::uint32_t texIndex, bool front,
                                                    bool takeSpare)
{
    CBatch* batch = front ? mRenderList.insert(mRenderList.begin(), CBatch(id, type, texIndex))
                          : (mRenderList.push_back(CBatch(id, type, texIndex)) ? &mRenderList.back() : nullptr);
    if (!batch) return nullptr;
    if (takeSpare && !mSpares.empty()) {
        SwapArrays(*batch, mSpares.back());
        mSpares.pop_back();
    }
    return batch;
}

void CGuiDebugObj::_MoveToRenderList(CBatch& source, EGeomID id, std::uint32_t type, std::uint32_t texIndex, bool front)
{
    source.mGeometry.reset();
    if (source.IsEmpty()) return;
    if (CBatch* batch = _NewRenderBatch(id, type, texIndex, front, false)) {
        SwapArrays(*batch, source);
        // Every queue moves under its own id.
        const auto index = static_cast<std::uint32_t>(&source - mBatches[id].begin());
        batch->mSource = (std::uint32_t(id) << 16) | index;
    }
    source.Clear();
}

// A sort key's index names its triangle where it lies: bit 31 set for the
// textured queue, bits 16 to 30 the page (fewer than 64), bits 0 to 15 the
// triangle in its batch (fewer than 20,000).
void CGuiDebugObj::_CollectSorted(EGeomID queue, const GVec3<float>& cameraPosition)
{
    const bool textured = queue == geomTex3DAlpha;
    const dtl::svector<CBatch>& batches = mBatches[queue];
    for (std::uint32_t k = 0; k < batches.size(); ++k) {
        const CBatch& batch = batches[k];
        std::uint32_t triangles = batch.mPositions.size() / 3;
        if (batch.mColors.size() / 3 < triangles) triangles = batch.mColors.size() / 3;
        if (textured && batch.mUVs.size() / 3 < triangles) triangles = batch.mUVs.size() / 3;
        if (triangles == 0) continue;
        TSortKey* keys = mSortKeys.extend(triangles);
        if (!keys) return;
        const std::uint32_t tag = (textured ? 0x80000000u : 0u) | (k << 16);
        const GVec3<float>* corners = batch.mPositions.data();
        for (std::uint32_t t = 0; t < triangles; ++t)
            keys[t] = TSortKey(tag | t, SquaredDistanceToCentroid(corners + 3 * t, cameraPosition));
    }
}

void CGuiDebugObj::_Full3DSort(bool sort, const GVec3<float>& cameraPosition)
{
    (void)mSortKeys.resize(0);
    _CollectSorted(geomTris3DAlpha, cameraPosition);
    _CollectSorted(geomTex3DAlpha, cameraPosition);
    const std::uint32_t count = mSortKeys.size();
    if (sort && count > 1 && mSortTemp.resize(count)) SortByKey(mSortKeys.data(), mSortTemp.data(), count);

    // Farthest first. A new batch starts at every change of kind or glyph
    // texture, and when a batch is full (its indices are 16-bit).
    CBatch* batch = nullptr;
    for (std::uint32_t i = count; i-- > 0;) {
        const std::uint32_t ref = mSortKeys[i].first;
        const bool textured = (ref & 0x80000000u) != 0;
        const std::uint32_t k = (ref >> 16) & 0x7FFFu;
        const std::uint32_t t = ref & 0xFFFFu;
        const CBatch& source = textured ? mBatches[geomTex3DAlpha][k] : mBatches[geomTris3DAlpha][0];
        const GVec4<unsigned char> colour = source.mColors[3 * t];
        const bool opaque = colour.w == 255;
        const EGeomID id = textured ? (opaque ? geomTex3D : geomTex3DAlpha) : (opaque ? geomTris3D : geomTris3DAlpha);
        const std::uint32_t texIndex = textured ? k : kNoTexture;
        if (!batch || batch->mID != id || (textured && batch->mTexIndex != texIndex) ||
            batch->mPositions.size() + 3 > kMaxBatchVertices) {
            const std::uint32_t type =
                textured ? (opaque ? typeTex3D : typeTex3DAlpha) : (opaque ? typeTris3D : typeTris3DAlpha);
            batch = _NewRenderBatch(id, type, texIndex, false, true);
            if (!batch) break;
            const std::uint32_t left = 3 * (i + 1);
            const std::uint32_t room = left < kMaxBatchVertices ? left : kMaxBatchVertices;
            (void)batch->mPositions.reserve(room);
            (void)batch->mColors.reserve(room);
            (void)batch->mIndices.reserve(room);
            if (textured) (void)batch->mUVs.reserve(room);
        }
        // The triangle in the first corner's colour (out of memory: left
        // out whole).
        if (textured)
            (void)batch->AddTexPrimitive<3>(&source.mPositions[3 * t], &source.mUVs[3 * t], colour);
        else
            (void)batch->AddPrimitive<3>(&source.mPositions[3 * t], colour);
    }
    (void)mSortKeys.resize(0);
    if (!mBatches[geomTris3DAlpha].empty()) mBatches[geomTris3DAlpha][0].Clear();
    for (std::uint32_t k = 0; k < mBatches[geomTex3DAlpha].size(); ++k) mBatches[geomTex3DAlpha][k].Clear();

    // Each goes to the front: the list then reads textured opaque (pages
    // descending), opaque triangles, lines, points, then the sorted ones.
    if (!mBatches[geomPoints3D].empty())
        _MoveToRenderList(mBatches[geomPoints3D][0], geomPoints3D, typePoints3D, kNoTexture, true);
    if (!mBatches[geomLines3D].empty())
        _MoveToRenderList(mBatches[geomLines3D][0], geomLines3D, typeLines3D, kNoTexture, true);
    if (!mBatches[geomTris3D].empty())
        _MoveToRenderList(mBatches[geomTris3D][0], geomTris3D, typeTris3D, kNoTexture, true);
    for (std::uint32_t k = 0; k < mBatches[geomTex3D].size(); ++k)
        _MoveToRenderList(mBatches[geomTex3D][k], geomTex3D, typeTex3D, k, true);
}

void CGuiDebugObj::_Full2DSort()
{
    static constexpr struct {
        EGeomID mID;
        std::uint32_t mType;
    } kFlat[] = {{geomPoints2D, typePoints2D},
                 {geomLines2D, typeLines2D},
                 {geomTris2D, typeTris2D},
                 {geomTris2DAlpha, typeTris2DAlpha}};
    // Points and lines before triangles: a filled 2D triangle covers a line
    // whatever the order of the two calls.
    for (const auto& kind : kFlat)
        if (!mBatches[kind.mID].empty())
            _MoveToRenderList(mBatches[kind.mID][0], kind.mID, kind.mType, kNoTexture, false);
    for (std::uint32_t k = 0; k < mBatches[geomTex2D].size(); ++k)
        _MoveToRenderList(mBatches[geomTex2D][k], geomTex2D, typeTex2D, k, false);
    for (std::uint32_t k = 0; k < mBatches[geomTex2DAlpha].size(); ++k)
        _MoveToRenderList(mBatches[geomTex2DAlpha][k], geomTex2DAlpha, typeTex2DAlpha, k, false);
}

void CGuiDebugObj::BuildRenderList(const GVec3<float>* cameraPosition)
{
    _ReleaseRenderList();
    if (cameraPosition) _Full3DSort(mSortType == sortFull, *cameraPosition);
    _Full2DSort();
    // The glyphs of the recorded texts are made anew every frame, so their
    // queues are emptied here: a render that stops early must not leave them
    // to be drawn twice.
    for (std::uint32_t k = 0; k < mBatches[geomText3D].size(); ++k)
        _MoveToRenderList(mBatches[geomText3D][k], geomText3D, typeText3D, k, false);
    for (std::uint32_t k = 0; k < mBatches[geomText2D].size(); ++k)
        _MoveToRenderList(mBatches[geomText2D][k], geomText2D, typeText2D, k, false);
}

} // namespace qor::gfx
