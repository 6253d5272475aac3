#pragma once
// Geometry buffer: a CPU store of interleaved vertices of one vertex format
// and a store of 16-bit indices, handing out ranges (a run of vertices plus a
// run of indices) to the geometries that share it.
//
// Stream slots and vertex formats: slot s of Geometry::EDataSlot has the bit
// 1 << s in a vertex format. The slots 1 to 10 that a format carries are
// interleaved in slot order without padding; the vertex size counts the 12
// bytes of the position whether or not the format has it (no buffer has a
// zero stride) and the stride rounds that size up to the buffer's vertex
// alignment. Slot 0 (Index) names the index store, never a vertex stream.
//
// Ranges: AddRange reuses freed runs (exact fit first, then the smallest hole
// that is larger, earliest among equals) before growing a store; a freed run
// that ends its store cuts the store back, any other joins one touching hole
// or becomes a hole (GeometryHoles.h). Range numbers are positions in the
// record list, which only grows, so numbers stay valid; removed records hold
// the free values.
//
// Locks: the data is reached only through locks, per side (vertices,
// indices). A lock publishes stride iterators in the locked view
// (CGeometryData); locks do not nest, and a refused lock changes nothing and
// leaves the view's streams of that side empty, so no stale iterator is ever
// published as if it were locked. Indices are vertex numbers of the whole
// buffer, not of a range.
//
// Main thread only. Locks are access modes of the data, not synchronisation.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/refcount.h"
#include "dtl/stride_iterator.h"
#include "dtl/vector.h"
#include "gal/GeometryHoles.h"
#include "gal/GeometryStore.h"

namespace qor::gal {

class CRenderAPI;

namespace Geometry {
// Stream slots; a vertex format has bit 1 << slot per stream it carries.
enum EDataSlot : std::uint32_t {
    Index = 0,     // unsigned short, the index store
    Position = 1,  // GVec3<float>
    Normal = 2,    // GVec3<float>
    Tangent = 3,   // GVec3<float>
    BiTangent = 4, // GVec3<float>
    Color0 = 5,    // GVec4<unsigned char>
    TexUV0 = 6,    // GVec2<float>
    TexUV1 = 7,    // GVec2<float>
    Bone = 8,      // GVec4<unsigned char>
    Weight = 9,    // GVec4<float>
    SkinRot = 10,  // GMat3x3<float>
    SlotCount = 11,
};

// The engine's name of a slot ("Index", "Position", ...); "" past the end.
const char* SlotName(std::uint32_t slot);
} // namespace Geometry

namespace Buffer {
enum EBufferType : std::uint32_t {
    Static = 0,  // kept in buffer objects, refreshed when a write lock ends
    Dynamic = 1, // drawn from the CPU copy; the locked view stays between locks
};

// Lock modes of one side. Write locks record the caller's mode; a mode with
// the write bit uploads a Static buffer when the lock ends.
constexpr std::uint32_t kUnlocked = 0;
constexpr std::uint32_t kRead = 2;
constexpr std::uint32_t kWrite = 4;
} // namespace Buffer

// The locked view: counts and one stride iterator per slot.
class CGeometryData : public dtl::CRefCount {
public:
    // Per slot an empty iterator of the slot's writable element type and
    // element size; counts and stream bits 0.
    CGeometryData();
    ~CGeometryData() override;

    // Replaces the slot's iterator (all five words). The slot's stream bit
    // follows whether the iterator is non-empty; with no bit left both counts
    // become 0. Slot 0 sets the index count; the first non-empty vertex
    // stream sets the vertex count, an empty one (or one shorter than a
    // stride) clears it. Slots past SkinRot are ignored.
    void SetStream(Geometry::EDataSlot slot, const dtl::TBaseStrideIterator& stream);

    // Typed views of a slot; the caller checks the element type with is<T>().
    const dtl::TBaseStrideIterator& GetStream(Geometry::EDataSlot slot) const { return mStreams[slot]; }
    bool HasStream(Geometry::EDataSlot slot) const { return (mStreamBits >> slot) & 1u; }

    std::uint32_t mIndexCount = 0;
    std::uint32_t mVertexCount = 0;
    std::uint32_t mStreamBits = 0; // bit s while slot s holds a non-empty iterator
    dtl::TBaseStrideIterator mStreams[Geometry::SlotCount];
};

class CGeometryBuffer : public dtl::CRefCount {
public:
    // One range: a run of vertices and a run of indices. A free record holds
    // 0xFFFF, 0, 0xFFFFFFFF, 0.
    struct TRange {
        std::uint16_t mFirstVertex = 0xFFFF;
        std::uint16_t mVertexCount = 0;
        std::uint32_t mFirstIndex = 0xFFFFFFFFu;
        std::uint32_t mIndexCount = 0;
    };
    using TVtxHole = dtl::pair<std::uint16_t, std::uint16_t>; // first vertex, count
    using TIdxHole = dtl::pair<std::uint32_t, std::uint32_t>; // first index, count

    // 0xFFFF marks the absence of a vertex, so a store holds at most 65534.
    static constexpr std::uint32_t kMaxVertices = 65534;
    static constexpr std::uint32_t kNoRange = 0xFFFFFFFFu;
    static constexpr std::uint32_t kAllSlots = 0xFFFFFFFFu;

    // A new OpenGL ES buffer (GLES::CGeometryBuffer) from the runtime
    // allocator: empty stores, no ranges, no buffer objects. Empty reference
    // when memory runs out. The last reference frees it.
    [[nodiscard]] static dtl::CRefPtr<CGeometryBuffer> Create(CRenderAPI* api, std::uint32_t vertexFormat,
                                                              Buffer::EBufferType type, std::uint32_t strideAlignment);

    ~CGeometryBuffer() override;
    CGeometryBuffer(const CGeometryBuffer&) = delete;
    CGeometryBuffer& operator=(const CGeometryBuffer&) = delete;

    // Takes `vertices` vertices and `indices` indices (from holes or at the
    // ends of the stores) and returns the new range's number; kNoRange with
    // nothing changed when the vertex store would pass 65534 vertices, the
    // index store would reach 0xFFFFFFFF indices, or memory runs out.
    std::uint32_t AddRange(std::uint16_t vertices, std::uint32_t indices);
    // Frees both runs of a live range (a run that ends its store cuts the
    // store back; any other becomes a hole, merged with one touching hole);
    // the record becomes free. Unknown or already free numbers are ignored.
    void RemoveRange(std::uint32_t range);
    // Resizes the last range record (which ends both stores); growth is
    // zero-filled, the first elements stay. False, nothing changed, for any
    // other record, past the store limits, or when memory runs out.
    [[nodiscard]] bool ResizeRange(std::uint32_t range, std::uint16_t vertices, std::uint32_t indices);

    // Write locks: `mode` is recorded (never 0; 4 = write and upload at
    // unlock, 2 = read through a writable lock). The run is [first, first +
    // count) clamped to the store (count 0 = to the end). Vertex streams are
    // published for the slots both in `slots` and in the vertex format.
    // False, nothing changed, when that side is already locked, for mode 0,
    // or when `first` lies past the end of the store.
    [[nodiscard]] bool LockVertices(std::uint32_t mode, std::uint32_t first, std::uint32_t count, std::uint32_t slots);
    [[nodiscard]] bool LockIndices(std::uint32_t mode, std::uint32_t first, std::uint32_t count);
    // Read locks (mode 2) with const element types; same refusals.
    [[nodiscard]] bool LockVertices(std::uint32_t first, std::uint32_t count, std::uint32_t slots) const;
    [[nodiscard]] bool LockIndices(std::uint32_t first, std::uint32_t count) const;
    // End the lock of one side; always true. A Static buffer with both sides
    // unlocked drops its view; otherwise that side's streams are emptied. The
    // OpenGL ES buffer uploads the side's whole store first when its lock
    // mode had the write bit.
    virtual bool UnlockVertices();
    virtual bool UnlockIndices();
    bool UnlockVertices() const;
    bool UnlockIndices() const;

    // Empties the buffer: stores empty (memory kept), layout, format and lock
    // modes 0, offsets -1, type Dynamic; ranges, holes and view kept.
    void Clear();
    // Vertex bytes + 2 x index count.
    std::uint32_t MemSize() const;

    // Byte size of one slot's element (2 for the index slot; 0 past the end).
    static std::uint32_t SlotSize(std::uint32_t slot);
    // Type id of a slot's element type, writable or const (0 past the end).
    static dtl::TTypeId SlotType(std::uint32_t slot, bool constant);

    CRenderAPI* GetRenderAPI() const { return mRenderAPI; }
    // The buffer's stable identity: the render API's next serial at creation
    // (a detached one without a render API).
    std::uint32_t GetSerial() const { return mSerial; }
    std::uint32_t GetVertexFormat() const { return mVertexFormat; }
    Buffer::EBufferType GetBufferType() const { return mBufferType; }
    std::uint32_t GetStride() const { return mStride; }
    std::uint32_t GetVertexSize() const { return mVertexSize; }
    std::uint32_t GetVertexCount() const { return mStride ? mVertexData.size() / mStride : 0u; }
    std::uint32_t GetIndexCount() const { return mIndexData.size(); }
    std::uint32_t GetVertexBytes() const { return mVertexData.size(); }
    std::uint32_t GetRangeCount() const { return mRanges.size(); }
    // Record of a range number (< GetRangeCount()).
    const TRange& GetRange(std::uint32_t i) const { return mRanges[i]; }
    std::int32_t GetStreamOffset(std::uint32_t slot) const { return slot < Geometry::SlotCount ? mOffsets[slot] : -1; }
    std::uint32_t GetVertexLock() const { return mVertexLock; }
    std::uint32_t GetIndexLock() const { return mIndexLock; }
    // The locked view; null before the first lock and after a Static buffer
    // was unlocked on both sides.
    CGeometryData* GetData() const { return mData.get(); }
    const unsigned char* GetVertexData() const { return mVertexData.data(); }
    const std::uint16_t* GetIndexData() const { return mIndexData.data(); }

protected:
    // Layout of `vertexFormat` computed here; `strideAlignment` is a power of
    // two (0 keeps the size). Lock modes 0, no view. Only the back end's
    // buffer builds one, so every buffer is a device buffer.
    CGeometryBuffer(CRenderAPI* api, std::uint32_t vertexFormat, Buffer::EBufferType type,
                    std::uint32_t strideAlignment);

public:
    CRenderAPI* mRenderAPI; // not owned
    std::uint32_t mSerial;
    std::uint32_t mStride = 0;
    std::uint32_t mVertexSize = 0;
    // Each store is one contiguous run (what a Static buffer uploads); once
    // large, its bytes stay where they are as it grows.
    CGeometryStore<std::uint16_t> mIndexData;
    CGeometryStore<unsigned char> mVertexData;
    std::uint32_t mVertexFormat;
    Buffer::EBufferType mBufferType;
    dtl::svector<TRange> mRanges;
    // Free runs of each store. Counts below the second argument have exact
    // classes: vertex runs are a few hundred at most, index runs about three
    // times that.
    CGeometryHoles<std::uint16_t, 1024> mVtxHoles;
    CGeometryHoles<std::uint32_t, 4096> mIdxHoles;
    std::int32_t mOffsets[Geometry::SlotCount];
    mutable std::uint32_t mVertexLock = Buffer::kUnlocked;
    mutable std::uint32_t mIndexLock = Buffer::kUnlocked;
    mutable dtl::CRefPtr<CGeometryData> mData;

protected:
    // Frees one run (store cut back when it ends the store, else a hole).
    void _AddVtxHole(std::uint16_t first, std::uint16_t count);
    void _AddIdxHole(std::uint32_t first, std::uint32_t count);

private:
    // Takes a run; false (nothing changed) when the store cannot take it.
    [[nodiscard]] bool _TakeVertices(std::uint16_t count, std::uint16_t& first);
    [[nodiscard]] bool _TakeIndices(std::uint32_t count, std::uint32_t& first);
    // Changes the store sizes, zero-filling growth; false, nothing changed,
    // when memory runs out.
    [[nodiscard]] bool _ResizeVertexStore(std::uint32_t vertices);
    [[nodiscard]] bool _ResizeIndexStore(std::uint32_t indices);
    [[nodiscard]] bool _LockVertices(std::uint32_t mode, std::uint32_t first, std::uint32_t count, std::uint32_t slots,
                                     bool constant) const;
    [[nodiscard]] bool _LockIndices(std::uint32_t mode, std::uint32_t first, std::uint32_t count, bool constant) const;
    [[nodiscard]] bool _EnsureData() const;
    // The base unlock of one side (no upload).
    void _EndLock(bool vertices) const;
};

} // namespace qor::gal
