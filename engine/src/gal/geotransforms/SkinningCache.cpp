#include "gal/geotransforms/SkinningCache.h"

#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "gal/base/ProgramBase.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/StateManagerBase.h"
#include "vyn/mem/memory.h"

namespace qor::gal {

namespace {

constexpr std::uint32_t Bit(Geometry::EDataSlot slot) { return 1u << slot; }

constexpr std::uint32_t kMatrixBytes = 48;
// Outputs that only the full path writes.
constexpr std::uint32_t kFullPathOutputs =
    Bit(Geometry::Normal) | Bit(Geometry::Tangent) | Bit(Geometry::BiTangent) | Bit(Geometry::SkinRot);

// A stream moved on to vertex `first`.
dtl::TBaseStrideIterator From(const dtl::TBaseStrideIterator& s, std::uint32_t first)
{
    dtl::TBaseStrideIterator out = s;
    if (!s.empty()) out.mBegin += std::uintptr_t(first) * s.mStride;
    return out;
}

} // namespace

CSkinningCache::CSkinData::CSkinData() = default;
CSkinningCache::CSkinData::~CSkinData() = default;

bool CSkinningCache::CSkinData::Bind(dtl::TBaseStrideIterator skin, CRenderTargetBase* target)
{
    mSkinnedStreams = 0;
    CStateManagerBase* states = target ? target->GetStateManager() : nullptr;
    if (!states) return false;

    // Skin from the geometry's own streams: a draw may bind the cache twice,
    // and the second pass must not read (or find locked) the first's output.
    if (mSkinBuffer) states->Unbind(mSkinBuffer.get());

    const CGeometry* geometry = states->mGeometry;
    const CProgramBase* program = states->GetProgram();
    const std::uint32_t needed = program ? program->GetStreams() : 0u;
    const CGeometryBuffer::TRange* range = geometry ? geometry->GetRange() : nullptr;
    const std::uint32_t first = range ? range->mFirstVertex : 0u;
    const std::uint32_t count = range ? range->mVertexCount : 0u;
    const std::uint32_t end = first + count;

    dtl::TBaseStrideIterator source[Geometry::SlotCount];
    // A refused lock gives back whatever it took, so there is nothing to
    // unlock here (unlocking could end a lock someone else holds).
    if (!states->LockBindedData(source)) return false;

    // A stream serves only when it holds elements of its slot's size for the
    // whole range: damaged or foreign bindings are never read past their end.
    const auto usable = [&](Geometry::EDataSlot slot) {
        const dtl::TBaseStrideIterator& s = source[slot];
        return !s.empty() && s.mElementSize == CGeometryBuffer::SlotSize(slot) && s.mStride >= s.mElementSize &&
               s.size() >= end;
    };

    std::uint32_t streams = 0;
    for (const Geometry::EDataSlot slot :
         {Geometry::Position, Geometry::Normal, Geometry::Tangent, Geometry::BiTangent})
        if ((needed & Bit(slot)) && usable(slot)) streams |= Bit(slot);
    if (needed & Bit(Geometry::SkinRot)) streams |= Bit(Geometry::SkinRot);

    const bool skinnable =
        geometry && (streams & Bit(Geometry::Position)) && usable(Geometry::Bone) && usable(Geometry::Weight);
    if (!skinnable) {
        states->UnlockBindedData();
        return false;
    }

    // A buffer that lacks a slot this draw needs is made again with the
    // union, so no stale stream is ever bound and alternating programs settle
    // on one buffer.
    if (!mSkinBuffer || (mSkinBuffer->GetVertexFormat() & streams) != streams) {
        const std::uint32_t format = (mSkinBuffer ? mSkinBuffer->GetVertexFormat() : 0u) | streams;
        // Positions alone are packed, 12 bytes per vertex.
        const std::uint32_t alignment = format == Bit(Geometry::Position) ? 0u : 32u;
        dtl::CRefPtr<CGeometryBuffer> buffer =
            CGeometryBuffer::Create(target->GetRenderAPI(), format, Buffer::Dynamic, alignment);
        if (!buffer) {
            states->UnlockBindedData();
            return false;
        }
        mSkinBuffer = buffer;
    }

    // The geometry's indices are vertex numbers of its whole buffer, so the
    // skinned vertices keep those numbers: the range reaches the end of the
    // geometry's range.
    CGeometryBuffer& out = *mSkinBuffer;
    bool sized = true;
    if (out.GetRangeCount() == 0)
        sized = out.AddRange(static_cast<std::uint16_t>(end), 0) != CGeometryBuffer::kNoRange;
    else if (out.GetRange(0).mVertexCount != end)
        sized = out.ResizeRange(0, static_cast<std::uint16_t>(end), 0);
    // A refused write lock would leave last frame's (or zeroed) vertices:
    // drawing the geometry's own streams is the better failure.
    if (!sized || !out.LockVertices(Buffer::kWrite, 0, 0, streams)) {
        states->UnlockBindedData();
        return false;
    }

    const CGeometryData& written = *out.GetData();
    const float* matrices = reinterpret_cast<const float*>(skin.mBegin);
    const std::uint32_t matrixCount =
        skin.empty() ? 0u : static_cast<std::uint32_t>(std::uintptr_t(skin.mEnd - skin.mBegin) / kMatrixBytes);

    const dtl::TBaseStrideIterator& bones = source[Geometry::Bone];
    const dtl::TBaseStrideIterator& weights = source[Geometry::Weight];
    const dtl::TBaseStrideIterator& positions = source[Geometry::Position];
    const dtl::TBaseStrideIterator& outPositions = written.mStreams[Geometry::Position];
    const bool palette = geometry->GetSubSetCount() > 0 && !geometry->GetSubSet(0).mPalette.empty();
    // The fast routine reads bones, weights and positions with one stride, as
    // they are interleaved in the geometry's buffer.
    const bool oneStride = bones.mStride == positions.mStride && weights.mStride == positions.mStride;

    if (!(streams & kFullPathOutputs) && !palette && oneStride) {
        // The map is used only when it covers the whole range.
        const auto& map = geometry->mDuplicates;
        const unsigned short* duplicates = map.size() >= count && !map.empty() ? map.data() : nullptr;
        SkinVertexPositions(From(bones, first).mBegin, reinterpret_cast<const float*>(From(weights, first).mBegin),
                            count, reinterpret_cast<float*>(From(outPositions, first).mBegin),
                            reinterpret_cast<const float*>(From(positions, first).mBegin), matrices, duplicates,
                            positions.mStride, matrixCount, outPositions.mStride);
    } else {
        TSkinStreams job;
        job.mBones = From(bones, first);
        job.mWeights = From(weights, first);
        job.mPositions = From(positions, first);
        job.mNormals = From(source[Geometry::Normal], first);
        job.mTangents = From(source[Geometry::Tangent], first);
        job.mBiTangents = From(source[Geometry::BiTangent], first);
        job.mOutPositions = From(outPositions, first);
        job.mOutNormals = From(written.mStreams[Geometry::Normal], first);
        job.mOutTangents = From(written.mStreams[Geometry::Tangent], first);
        job.mOutBiTangents = From(written.mStreams[Geometry::BiTangent], first);
        job.mOutSkinRot = From(written.mStreams[Geometry::SkinRot], first);
        // Only the slots skinned this time are published by the lock, so an
        // output left over in a wider buffer is never written.
        const CSubSet* subsets = geometry->GetSubSetCount() ? &geometry->GetSubSet(0) : nullptr;
        SkinVerticesFull(job, subsets, geometry->GetSubSetCount(), count, matrices, matrixCount);
    }

    out.UnlockVertices();
    states->UnlockBindedData();
    mSkinnedStreams = streams;
    states->Bind(streams, mSkinBuffer.get());
    return true;
}

bool CSkinningCache::CSkinData::Unbind(CRenderTargetBase* target)
{
    CStateManagerBase* states = target ? target->GetStateManager() : nullptr;
    if (states && mSkinBuffer) states->Unbind(mSkinBuffer.get());
    return true;
}

CSkinningCache& CSkinningCache::operator=(const CSkinningCache& other)
{
    // Skinned results are never shared: the target only gives up its own.
    if (this != &other) _Release();
    return *this;
}

CSkinningCache::~CSkinningCache() { _Release(); }

void CSkinningCache::_Release()
{
    if (mData) {
        vyn::mem::Delete(mData);
        mData = nullptr;
    }
}

bool CSkinningCache::Bind(dtl::TBaseStrideIterator skin, CRenderTargetBase* target) const
{
    if (!mData) {
        mData = vyn::mem::New<CSkinData>();
        if (!mData) return false;
    }
    return mData->Bind(skin, target);
}

bool CSkinningCache::Unbind(CRenderTargetBase* target) const { return mData ? mData->Unbind(target) : true; }

} // namespace qor::gal
