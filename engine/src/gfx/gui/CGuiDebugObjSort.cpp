// The debug-draw object's frame order: translucent 3D triangles sorted back
// to front, then every queue moved into the render list in drawing order.
#include <utility>

#include "dtl/heapsort.h"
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
    if (mSpares.push_back(CBatch())) SwapArrays(mSpares.back(), batch);
    mRenderList.erase(mRenderList.begin() + k);
}

CGuiDebugObj::CBatch* CGuiDebugObj::_NewRenderBatch(EGeomID id, std::uint32_t type, std::uint32_t texIndex, bool front)
{
    CBatch* batch = front ? mRenderList.insert(mRenderList.begin(), CBatch(id, type, texIndex))
                          : (mRenderList.push_back(CBatch(id, type, texIndex)) ? &mRenderList.back() : nullptr);
    if (!batch) return nullptr;
    if (!mSpares.empty()) {
        SwapArrays(*batch, mSpares.back());
        mSpares.pop_back();
    }
    return batch;
}

void CGuiDebugObj::_MoveToRenderList(CBatch& source, EGeomID id, std::uint32_t type, std::uint32_t texIndex, bool front)
{
    source.mGeometry.reset();
    if (source.IsEmpty()) return;
    if (CBatch* batch = _NewRenderBatch(id, type, texIndex, front)) SwapArrays(*batch, source);
    source.Clear();
}

void CGuiDebugObj::_CollectSorted(EGeomID queue, const GVec3<float>& cameraPosition)
{
    dtl::svector<CBatch>& batches = mBatches[queue];
    const bool textured = queue == geomTex3DAlpha;
    for (std::uint32_t k = 0; k < batches.size(); ++k) {
        CBatch& batch = batches[k];
        const std::uint32_t triangles = batch.mPositions.size() / 3;
        for (std::uint32_t t = 0; t < triangles; ++t) {
            TObject o;
            for (std::uint32_t v = 0; v < 3; ++v) {
                o.mPos[v] = batch.mPositions[3 * t + v];
                o.mUV[v] = textured && batch.mUVs.size() > 3 * t + v ? batch.mUVs[3 * t + v] : GVec2<float>(0, 0);
            }
            o.mColor = batch.mColors[3 * t];
            const bool opaque = o.mColor.w == 255;
            if (textured) {
                o.mID = opaque ? geomTex3D : geomTex3DAlpha;
                o.mType = opaque ? typeTex3D : typeTex3DAlpha;
                o.mTexIndex = k;
            } else {
                o.mID = opaque ? geomTris3D : geomTris3DAlpha;
                o.mType = opaque ? typeTris3D : typeTris3DAlpha;
                o.mTexIndex = kNoTexture;
            }
            const TSortKey key(mSortScratch.size(), SquaredDistanceToCentroid(o.mPos, cameraPosition));
            if (!mSortKeys.push_back(key)) break;
            if (!mSortScratch.push_back(o)) {
                mSortKeys.pop_back();
                break;
            }
        }
        batch.Clear();
    }
}

void CGuiDebugObj::_Full3DSort(bool sort, const GVec3<float>& cameraPosition)
{
    (void)mSortScratch.resize(0);
    (void)mSortKeys.resize(0);
    _CollectSorted(geomTris3DAlpha, cameraPosition);
    _CollectSorted(geomTex3DAlpha, cameraPosition);
    const std::uint32_t count = mSortKeys.size();
    if (sort && count > 1) dtl::__heapsort(mSortKeys.data(), count, dtl::TSortSecond());

    // Farthest first. A new batch starts at every change of kind or glyph
    // texture, and when a batch is full (its indices are 16-bit).
    CBatch* batch = nullptr;
    for (std::uint32_t i = count; i-- > 0;) {
        const TObject& o = mSortScratch[mSortKeys[i].first];
        const bool textured = o.mID == geomTex3D || o.mID == geomTex3DAlpha;
        if (!batch || batch->mID != o.mID || (textured && batch->mTexIndex != o.mTexIndex) ||
            batch->mPositions.size() + 3 > kMaxBatchVertices) {
            batch = _NewRenderBatch(o.mID, o.mType, o.mTexIndex, false);
            if (!batch) break;
        }
        for (std::uint32_t v = 0; v < 3; ++v) {
            const auto index = static_cast<std::uint16_t>(batch->mIndices.size());
            if (!batch->mPositions.push_back(o.mPos[v]) || !batch->mColors.push_back(o.mColor) ||
                !batch->mIndices.push_back(index) || (textured && !batch->mUVs.push_back(o.mUV[v]))) {
                // Out of memory: keep whole triangles only.
                const std::uint32_t whole = batch->mIndices.size() / 3 * 3;
                (void)batch->mPositions.resize(whole);
                (void)batch->mColors.resize(whole);
                (void)batch->mIndices.resize(whole);
                if (textured) (void)batch->mUVs.resize(whole);
                break;
            }
        }
    }
    (void)mSortScratch.resize(0);
    (void)mSortKeys.resize(0);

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
