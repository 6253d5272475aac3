// Placed draws of the geometry batcher: ordered neighbours whose program
// uses its object matrix only to place positions, copied with their
// positions placed into one buffer and drawn as one draw (see
// GeometryBatcher.h).
#include <cstring>

#include "GeometryBatcherRuns.h"
#include "gal/Geometry.h"
#include "gal/GeometryBatcher.h"
#include "gal/PlacedCopy.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/StateManagerBase.h"

namespace qor::gal {

using namespace batchruns;

namespace {

constexpr std::uint32_t kMaxPlacedIndices = 3 * CGeometryBatcher::kMaxPlacedVertices;

// The largest power of two dividing `stride` (at most 256): a buffer of the
// same format made with it has the same stride.
std::uint32_t AlignmentOf(std::uint32_t stride)
{
    std::uint32_t a = 1;
    while (a < 256 && stride % (2 * a) == 0) a *= 2;
    return a;
}

} // namespace

const CGeometryBatcher::TBatchRS* CGeometryBatcher::_DrawPlaced(const TBatchRS* first, const TBatchRS* end)
{
    CStateManagerBase* states = mRenderTarget ? mRenderTarget->GetStateManager() : nullptr;
    const CGeometryBuffer* source = BufferOf(*first);
    if (!states || !source || !states->mGeometry || states->mGeometry->mPrimitiveType != Geometry::TriangleList)
        return first;
    if (!source->LockIndices(0, 0)) return first;

    // Which records qualify, and the vertices each spans.
    // The spans are written in place into a list that only grows (a push per
    // record cost more than measuring the record); entry k is record k's.
    const auto most = static_cast<std::uint32_t>(end - first);
    if (mPlacedSpans.size() < most) (void)mPlacedSpans.resize(most);
    const CGeometryData* data = source->GetData();
    const dtl::TBaseStrideIterator in = data ? data->GetStream(Geometry::Index) : dtl::TBaseStrideIterator();
    const std::uint32_t stored = source->GetVertexCount();
    std::uint32_t vertices = 0;
    std::uint32_t indices = 0;
    const CGeometry* measuredGeometry = nullptr;
    unsigned int measuredSubset = 0;
    std::uint32_t low = 0, high = 0, span = 0, runIndices = 0;
    const TBatchRS* record = first;
    for (; record != end && in.mElementSize == 2 && in.mBegin; ++record) {
        const CRenderPrimitive& p = record->mPrimitive;
        if (record->mOrder == 0 || !p.mSkin.empty() || p.mWorld2Cam != first->mPrimitive.mWorld2Cam ||
            p.mCam2View != first->mPrimitive.mCam2View)
            break;
        // Neighbours drawing the same subset of the same geometry (many
        // copies of one mesh) span the same vertices: measured once.
        if (p.mGeometry != measuredGeometry || p.mSubset != measuredSubset || record == first) {
            std::uint32_t a = 0, b = 0;
            if (!IndexRunOf(*record, a, b) || (b - a) % 3 != 0 || b - a > kMaxPlacedIndices || b > in.size()) break;
            low = 0xFFFFFFFFu;
            high = 0;
            for (std::uint32_t i = a; i < b; ++i) {
                std::uint16_t v;
                std::memcpy(&v, in.mBegin + std::uintptr_t(i) * in.mStride, 2);
                low = v < low ? v : low;
                high = v > high ? v : high;
            }
            if (a == b) low = high = 0;
            span = a == b ? 0 : high - low + 1;
            runIndices = b - a;
            measuredGeometry = p.mGeometry;
            measuredSubset = p.mSubset;
        }
        if (high >= stored || span > kMaxPlacedVertices || vertices + span > CGeometryBuffer::kMaxVertices) break;
        const auto k = static_cast<std::uint32_t>(record - first);
        if (k < mPlacedSpans.size())
            mPlacedSpans[k] = TIndexRun(low, span);
        else if (!mPlacedSpans.push_back(TIndexRun(low, span)))
            break;
        vertices += span;
        indices += runIndices;
    }
    source->UnlockIndices();
    const std::uint32_t count = static_cast<std::uint32_t>(record - first);
    if (count < 2 || !_FillPlaced(first, count, source, vertices, indices)) return first;

    // The placed buffer stands in for every stream the run bound, for this
    // draw only: the run's bindings come back for the draws after it.
    mSavedBindings.erase(mSavedBindings.begin(), mSavedBindings.end());
    for (const auto& binding : states->mBoundBuffers) (void)mSavedBindings.push_back(binding);
    const std::uint32_t streams = states->mBoundStreams;
    if (mSavedBindings.size() != states->mBoundBuffers.size()) return first;
    states->Bind(streams | kIndexSlotMask, mPlacedBuffer.get());
    CRenderPrimitive placed = first->mPrimitive;
    placed.mObject = nullptr; // the identity: the positions are placed
    // A refused draw has recorded its reason in the render API's error; the
    // records are not drawn again one by one.
    (void)placed.Draw(0, Primitives(indices), mRenderTarget);
    states->mBoundBuffers.erase(states->mBoundBuffers.begin(), states->mBoundBuffers.end());
    for (const auto& binding : mSavedBindings) (void)states->mBoundBuffers.push_back(binding);
    states->mBoundStreams = streams;
    return record;
}

bool CGeometryBatcher::_FillPlaced(const TBatchRS* first, std::uint32_t count, const CGeometryBuffer* source,
                                   std::uint32_t vertices, std::uint32_t indices)
{
    const std::uint32_t format = source->GetVertexFormat();
    if (!(format & (1u << Geometry::Position)) || vertices > CGeometryBuffer::kMaxVertices) return false;
    if (!mPlacedBuffer || mPlacedBuffer->GetVertexFormat() != format ||
        mPlacedBuffer->GetStride() != source->GetStride()) {
        mPlacedBuffer = CGeometryBuffer::Create(mRenderTarget ? mRenderTarget->GetRenderAPI() : nullptr, format,
                                                Buffer::Dynamic, AlignmentOf(source->GetStride()));
        if (mPlacedBuffer && (mPlacedBuffer->AddRange(0, 0) != 0 || mPlacedBuffer->GetStride() != source->GetStride()))
            mPlacedBuffer.reset();
        if (!mPlacedBuffer) return false;
    }
    if (!mPlacedBuffer->ResizeRange(0, static_cast<std::uint16_t>(vertices), indices)) return false;

    if (!source->LockIndices(0, 0)) return false;
    if (!source->LockVertices(0, 0, CGeometryBuffer::kAllSlots)) {
        source->UnlockIndices();
        return false;
    }
    bool filled = false;
    if (mPlacedBuffer->LockIndices(Buffer::kWrite, 0, 0)) {
        if (mPlacedBuffer->LockVertices(Buffer::kWrite, 0, 0, CGeometryBuffer::kAllSlots)) {
            const CGeometryData* from = source->GetData();
            const CGeometryData* to = mPlacedBuffer->GetData();
            filled = from && to;
            const std::uint32_t stride = source->GetStride();
            const std::uint32_t bytes = source->GetVertexBytes();
            // Vertices are interleaved in slot order: the position, the
            // first stream, starts each vertex.
            const dtl::TBaseStrideIterator none;
            const dtl::TBaseStrideIterator inIndex = filled ? from->GetStream(Geometry::Index) : none;
            const dtl::TBaseStrideIterator outIndex = filled ? to->GetStream(Geometry::Index) : none;
            const dtl::TBaseStrideIterator inBase = filled ? from->GetStream(Geometry::Position) : none;
            const dtl::TBaseStrideIterator outBase = filled ? to->GetStream(Geometry::Position) : none;
            filled = filled && source->GetStreamOffset(Geometry::Position) == 0 &&
                     mPlacedBuffer->GetStreamOffset(Geometry::Position) == 0 && inBase.mBegin && outBase.mBegin &&
                     inIndex.mBegin && outIndex.mBegin && inBase.mStride == stride && outBase.mStride == stride &&
                     stride >= sizeof(GVec3<float>) && inIndex.mElementSize == 2 && outIndex.mElementSize == 2 &&
                     outIndex.size() >= indices && outBase.size() >= vertices;
            std::uint32_t vertexAt = 0;
            std::uint32_t indexAt = 0;
            std::uint32_t a = 0, b = 0;
            // Object matrices live with their objects, met here in drawing
            // (depth) order all over memory: each is asked for a few
            // records ahead so that its placing does not wait for it (a
            // hint only).
            // A matrix that straddles two cache lines needs both asked for.
            constexpr std::uint32_t kAhead = 16;
            auto fetch = [](const GMat3x4<float>* m) {
                if (!m) return;
                __builtin_prefetch(m);
                __builtin_prefetch(reinterpret_cast<const char*>(m + 1) - 1);
            };
            for (std::uint32_t r = 0; r < kAhead && r < count; ++r) fetch(first[r].mPrimitive.mObject);
            for (std::uint32_t r = 0; filled && r < count; ++r) {
                if (r + kAhead < count) fetch(first[r + kAhead].mPrimitive.mObject);
                const TBatchRS& record = first[r];
                const TIndexRun span = mPlacedSpans[r];
                // The source is the one measured before; checked again
                // because these are the views read and written (once for
                // neighbours drawing the same subset of the same geometry).
                if (r == 0 || record.mPrimitive.mGeometry != first[r - 1].mPrimitive.mGeometry ||
                    record.mPrimitive.mSubset != first[r - 1].mPrimitive.mSubset) {
                    if (!IndexRunOf(record, a, b) || b > inIndex.size()) {
                        filled = false;
                        break;
                    }
                }
                if (std::uint64_t(span.first + span.second) * stride > bytes) {
                    filled = false;
                    break;
                }
                unsigned char* const placedAt = outBase.mBegin + std::uintptr_t(vertexAt) * stride;
                const unsigned char* const sourceAt = inBase.mBegin + std::uintptr_t(span.first) * stride;
                if (const GMat3x4<float>* object = record.mPrimitive.mObject)
                    CopyPlaced(*object, sourceAt, placedAt, span.second, stride);
                else
                    std::memcpy(placedAt, sourceAt, std::size_t(span.second) * stride);
                if (inIndex.mStride == 2 && outIndex.mStride == 2) {
                    // Packed on both sides (the usual case): fixed strides.
                    const unsigned char* from = inIndex.mBegin + 2 * std::uintptr_t(a);
                    unsigned char* to = outIndex.mBegin + 2 * std::uintptr_t(indexAt);
                    for (std::uint32_t i = 0; i < b - a; ++i) {
                        std::uint16_t v;
                        std::memcpy(&v, from + 2 * i, 2);
                        const auto placed = static_cast<std::uint16_t>(v - span.first + vertexAt);
                        std::memcpy(to + 2 * i, &placed, 2);
                    }
                    indexAt += b - a;
                } else {
                    for (std::uint32_t i = a; i < b; ++i) {
                        std::uint16_t v;
                        std::memcpy(&v, inIndex.mBegin + std::uintptr_t(i) * inIndex.mStride, 2);
                        const auto placed = static_cast<std::uint16_t>(v - span.first + vertexAt);
                        std::memcpy(outIndex.mBegin + std::uintptr_t(indexAt++) * outIndex.mStride, &placed, 2);
                    }
                }
                vertexAt += span.second;
            }
            mPlacedBuffer->UnlockVertices();
        }
        mPlacedBuffer->UnlockIndices();
    }
    source->UnlockVertices();
    source->UnlockIndices();
    return filled;
}

} // namespace qor::gal
