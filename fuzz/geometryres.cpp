// libFuzzer target: the geometry resource reader, its checks and the copy
// into a geometry buffer, without a graphics context.
//
// An input is a binary resource file without its trailing digest; the digest
// is appended here, so that mutations reach the geometry reader instead of
// stopping at the digest check. A document that loads is read as a geometry
// resource; when the checks pass, every view must lie inside the document,
// every subset and bone is read, and the data is copied (with every stream
// and with a narrower mask) into a range of a CPU-only buffer that already
// holds another geometry, whose indices must then all name vertices of the
// range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzDoc.h"
#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "gal/GeometryRes.h"
#include "res/CResLock.h"
#include "res/util_io.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor::gal;

// Larger inputs only slow the run down.
constexpr std::size_t kMaxInput = 1u << 18;

using qorfuzz::Check;
using qorfuzz::CRawDoc;

volatile unsigned char gSink;

// A view of `bytes` bytes lies inside the document's data area.
void Inside(const CRawDoc& doc, const unsigned char* view, std::uint64_t bytes)
{
    if (!view) return;
    const unsigned char* area = doc.GetDataArea();
    Check(area && view >= area && bytes <= static_cast<std::uint64_t>(area + doc.GetDataSize() - view));
}

// The stores alone, without the device buffer objects: the copy is checked
// in CPU memory, with no graphics context.
struct CStoreBuffer : CGeometryBuffer {
    explicit CStoreBuffer(std::uint32_t format) : CGeometryBuffer(nullptr, format, Buffer::Static, 32) {}
};

void Copy(const TGeometryResDesc& desc, std::uint32_t mask)
{
    CStoreBuffer buffer(desc.mFormat & mask);
    // Another geometry in front when there is room, so that indices are rebased.
    if (desc.mVertexCount + 3 <= CGeometryBuffer::kMaxVertices) Check(buffer.AddRange(3, 2) == 0);
    const std::uint32_t range = buffer.AddRange(static_cast<std::uint16_t>(desc.mVertexCount), desc.mIndexCount);
    Check(range != CGeometryBuffer::kNoRange);
    WriteGeometryRes(desc, mask, buffer, range);
    const CGeometryBuffer::TRange& r = buffer.GetRange(range);
    Check(r.mVertexCount == desc.mVertexCount && r.mIndexCount == desc.mIndexCount);
    for (std::uint32_t k = 0; k < r.mIndexCount; ++k) {
        const std::uint16_t index = buffer.GetIndexData()[r.mFirstIndex + k];
        Check(index >= r.mFirstVertex && index < r.mFirstVertex + r.mVertexCount);
    }
    Check(buffer.GetVertexLock() == Buffer::kUnlocked && buffer.GetIndexLock() == Buffer::kUnlocked);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = qor::vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;

    CRawDoc raw;
    if (!qorfuzz::LoadWithDigest(data, size, raw)) return 0;
    TGeometryResDesc desc;
    {
        const qor::res::CResLock root(&raw);
        if (!ReadGeometryRes(root, desc)) return 0;
    }

    Check(desc.mVertexCount <= CGeometryBuffer::kMaxVertices);
    Inside(raw, desc.mIndices, 2ull * desc.mIndexCount);
    Inside(raw, desc.mVertices, std::uint64_t(desc.mRecordSize) * desc.mVertexCount);
    for (std::uint32_t slot = 1; slot < Geometry::SlotCount; ++slot) {
        if (desc.mOffsets[slot] < 0) continue;
        Check(desc.mOffsets[slot] + CGeometryBuffer::SlotSize(slot) <= desc.mRecordSize);
    }
    Inside(raw, desc.mTransforms, 48ull * desc.mBoneCount);
    Inside(raw, desc.mPositions, 12ull * desc.mBoneCount);
    Inside(raw, desc.mRotations, 16ull * desc.mBoneCount);
    Inside(raw, desc.mVolumes, 16ull * desc.mBoneCount);

    TGeometryResSubSet subset;
    for (std::uint32_t i = 0; i < desc.mSubSetCount; ++i) {
        ReadGeometryResSubSet(desc, i, subset);
        Check(subset.mFirstIndex <= subset.mEndIndex && subset.mEndIndex <= desc.mIndexCount);
        Check(subset.mFirstVertex <= subset.mEndVertex && subset.mEndVertex <= desc.mVertexCount);
        Inside(raw, subset.mPalette, subset.mPaletteSize);
        unsigned char sum = 0;
        for (std::uint32_t k = 0; k < subset.mPaletteSize; ++k)
            sum = static_cast<unsigned char>(sum + subset.mPalette[k]);
        gSink = sum;
    }
    CGeometry::TSkinPose pose;
    for (std::uint32_t i = 0; i < desc.mBoneCount; ++i) {
        ReadGeometryResPose(desc, i, pose);
        unsigned char bytes[sizeof pose.mSphereRadius];
        std::memcpy(bytes, &pose.mSphereRadius, sizeof bytes);
        gSink = bytes[0];
    }

    Copy(desc, 0xFFFFFFFFu);
    Copy(desc, 0x067u);
    return 0;
}
