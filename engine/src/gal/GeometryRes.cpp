// Geometry resources: reading and checking the document, copying it into a
// shared buffer, the duplicate map, and the loader that repeats all of it
// after a loss of the graphics context.
#include "gal/GeometryRes.h"

#include <cfloat>
#include <cstring>

#include "dtl/delegate.h"
#include "dtl/heapsort.h"
#include "dtl/vector.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/SkinStreams.h"
#include "gal/galGID.h"
#include "res/BinArray.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/PropTypes.h"

namespace qor::gal {

namespace {

using HStr = CResource::HStr;

// The parser fills mOffsets by slot number, so a slot added to or removed from Geometry stops the
// build here until the descriptor's table is looked at again.
static_assert(Geometry::SlotCount == 11, "one offset per slot in TGeometryResDesc");
// Slots that take room in a record.
constexpr std::uint32_t kFirstRecordSlot = Geometry::Position;
constexpr std::uint32_t kLastRecordSlot = Geometry::Weight;

// Bytes per bone in the skeleton's arrays. ReadSkeleton uses these sizes to check the arrays, and
// ReadGeometryResPose uses them both as strides and as copy lengths into mBind, mPos and mRot, so
// they must agree with the sizes of those members.
constexpr std::uint32_t kTransformBytes = 48;
constexpr std::uint32_t kPositionBytes = 12;
constexpr std::uint32_t kRotationBytes = 16;
constexpr std::uint32_t kVolumeBytes = 16;

// The loaders go through memcpy because document bytes carry no promise of alignment; a cast
// pointer could fault or break aliasing rules. Values are taken in the byte order of the host.
float LoadFloat(const unsigned char* p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

std::uint32_t LoadU32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint16_t LoadU16(const unsigned char* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

GVec3<float> LoadVec3(const unsigned char* p) { return GVec3<float>(LoadFloat(p), LoadFloat(p + 4), LoadFloat(p + 8)); }

// A binary array node (element size in the size field, never 0).
bool IsBinary(const res::CResLock& v) { return v.GetType() == res::eArray && v.GetSize() != 0; }

// The contents of a binary array of exactly `bytes` bytes, whatever its
// element size; null otherwise.
const unsigned char* FixedBytes(const res::CResLock& v, std::uint32_t bytes)
{
    if (!IsBinary(v)) return nullptr;
    const res::BinArray a = v.AsBinArray(res::BinArray());
    // The product is formed in 64 bits: 0x20000001 elements of 8 bytes would wrap to 8 in 32 bits
    // and pass for an 8-byte array. Two elements of 4 bytes and eight of 1 byte are both accepted
    // as 8 bytes.
    if (!a.mData || std::uint64_t(a.mElemSize) * a.mCount != bytes) return nullptr;
    return static_cast<const unsigned char*>(a.mData);
}

// The contents of a binary array of `count` elements of `elemSize` bytes;
// null otherwise.
const unsigned char* ElementBytes(const res::CResLock& v, std::uint32_t elemSize, std::uint32_t count)
{
    if (!IsBinary(v)) return nullptr;
    const res::BinArray a = v.AsBinArray(res::BinArray());
    // Unlike FixedBytes, the element size has to match as well, since callers step through the
    // result element by element.
    if (!a.mData || a.mElemSize != elemSize || a.mCount != count) return nullptr;
    return static_cast<const unsigned char*>(a.mData);
}

// A plain array (not a typed or binary one).
bool IsList(const res::CResLock& v) { return v.GetType() == res::eArray && v.GetSize() == 0; }

// One subset dictionary; false for a missing or mistyped key or a run that
// ends before it begins.
bool ReadSubSet(const res::CResLock& node, TGeometryResSubSet& out)
{
    if (node.GetType() != res::eDict) return false;
    const res::CResLock name = node(gid_MtlID);
    if (name.GetType() != res::eId) return false;
    const unsigned char* idx = FixedBytes(node(gid_RangeIdx), 8);
    const unsigned char* vtx = FixedBytes(node(gid_RangeVtx), 8);
    if (!idx || !vtx) return false;
    // A failure above this point leaves the output untouched, while the run check below can fail
    // with it partly filled. Callers must not use the contents after a false return.
    out.mName = name.AsStrId(HStr());
    out.mFirstIndex = LoadU32(idx);
    out.mEndIndex = LoadU32(idx + 4);
    // Only the low 16 bits of the vertex run are meaningful.
    out.mFirstVertex = static_cast<std::uint16_t>(LoadU32(vtx));
    out.mEndVertex = static_cast<std::uint16_t>(LoadU32(vtx + 4));
    // Ends are exclusive, so a run from 10 to 10 is empty and passes. Refusing reversed runs here
    // lets Init subtract first from end without wrapping.
    if (out.mEndIndex < out.mFirstIndex || out.mEndVertex < out.mFirstVertex) return false;
    // A palette that is not a binary array counts as none.
    out.mPalette = nullptr;
    // ReadGeometryRes reuses one output for all subsets, so without this reset a subset lacking a
    // palette would keep that of the subset before it.
    out.mPaletteSize = 0;
    const res::CResLock palette = node(gid_Skl);
    if (IsBinary(palette)) {
        const res::BinArray a = palette.AsBinArray(res::BinArray());
        // Palette entries are single bytes whatever the element size says: 6 elements of 4 bytes
        // give 24 entries.
        const std::uint64_t bytes = std::uint64_t(a.mElemSize) * a.mCount;
        if (a.mData && bytes != 0) {
            // The palette is not copied; the pointer leads into the document and is good only
            // while the document's data stays in place.
            out.mPalette = static_cast<const unsigned char*>(a.mData);
            out.mPaletteSize = static_cast<std::uint32_t>(bytes);
        }
    }
    return true;
}

// The volume is mandatory: a missing box corner or sphere fails the whole document. The sphere is
// stored as three floats of center followed by the radius at byte 12.
bool ReadBoundingVolume(const res::CResLock& properties, TGeometryResDesc& out)
{
    const res::CResLock bv = properties(gid_BV);
    if (bv.GetType() != res::eDict) return false;
    const unsigned char* min = FixedBytes(bv(gid_Min), 12);
    const unsigned char* max = FixedBytes(bv(gid_Max), 12);
    const unsigned char* sphere = FixedBytes(bv(gid_Sphere), 16);
    if (!min || !max || !sphere) return false;
    out.mBoxMin = LoadVec3(min);
    out.mBoxMax = LoadVec3(max);
    out.mSphereCenter = LoadVec3(sphere);
    out.mSphereRadius = LoadFloat(sphere + 12);
    return true;
}

// A missing skeleton, missing names or an empty name list is a success with a bone count of 0, the
// case in which bones are bound later. A key that is there with the wrong type or size is a
// failure.
bool ReadSkeleton(const res::CResLock& properties, TGeometryResDesc& out)
{
    const res::CResLock skl = properties(gid_Skl);
    if (skl.IsEmpty()) return true;
    if (skl.GetType() != res::eDict) return false;
    const res::CResLock names = skl(gid_Names);
    if (names.IsEmpty()) return true;
    if (!IsList(names)) return false;
    const std::uint32_t bones = names.GetCount();
    // Names are checked once here because ReadGeometryResPose later reads them without looking at
    // their type.
    for (std::uint32_t i = 0; i < bones; ++i)
        if (names.ArrayVal(i).GetType() != res::eId) return false;
    if (bones == 0) return true;
    // The name list decides the bone count, and each array must have exactly that many elements,
    // so one bone number indexes them all.
    out.mTransforms = ElementBytes(skl(gid_Transforms), kTransformBytes, bones);
    out.mPositions = ElementBytes(skl(gid_Positions), kPositionBytes, bones);
    out.mRotations = ElementBytes(skl(gid_Rotations), kRotationBytes, bones);
    if (!out.mTransforms || !out.mPositions || !out.mRotations) return false;
    const res::CResLock volume = skl(gid_Volume);
    // Volumes are optional. When they are absent mVolumes stays null, which makes Init call
    // UpdateSkinPoseVol; when present they must fit the bone count.
    if (!volume.IsEmpty()) {
        out.mVolumes = ElementBytes(volume, kVolumeBytes, bones);
        if (!out.mVolumes) return false;
    }
    out.mNames = names;
    // The count is set only after the arrays have passed, so a nonzero mBoneCount in an accepted
    // document means that names, transforms, positions and rotations are present.
    out.mBoneCount = bones;
    return true;
}

// Every bone number of a skinned document addresses an entry of its
// subset's palette when the subset has one. With a skeleton, palette entries
// and the bone numbers of vertices without a palette address its bones.
// Without one the bones are bound later, by the scene hierarchy: the draw
// checks them against the skin matrices it is given.
bool CheckBones(const TGeometryResDesc& desc)
{
    const std::uint32_t n = desc.mVertexCount;
    const std::int32_t offset = desc.mOffsets[Geometry::Bone];
    if (offset < 0 || n == 0) return true;
    // A byte cannot reach 256: no limit without a skeleton.
    const std::uint32_t bones = desc.mBoneCount != 0 ? desc.mBoneCount : 256u;
    // A vertex holds four one-byte bone numbers, and all four are tested whether or not they carry
    // any weight. The vertex number is widened first so that the byte offset is not computed in 32
    // bits.
    auto fits = [&desc, offset](std::uint32_t v, std::uint32_t limit) {
        const unsigned char* b = desc.mVertices + std::size_t(v) * desc.mRecordSize + offset;
        return b[0] < limit && b[1] < limit && b[2] < limit && b[3] < limit;
    };
    dtl::vector<unsigned char> inSubSet;
    // One flag per vertex, set when a subset covers it. Running out of memory counts as a failed
    // check, so an unchecked document is never accepted.
    if (!inSubSet.resize(n, 0)) return false;
    TGeometryResSubSet s;
    for (std::uint32_t i = 0; i < desc.mSubSetCount; ++i) {
        ReadGeometryResSubSet(desc, i, s);
        // Palette entries are bone numbers, while vertices name palette entries. With 12 bones and
        // the palette {4, 9}, both entries are below 12, and the subset's vertices may hold only 0
        // or 1.
        for (std::uint32_t k = 0; k < s.mPaletteSize; ++k)
            if (s.mPalette[k] >= bones) return false;
        const std::uint32_t limit = s.mPalette ? s.mPaletteSize : bones;
        // The end cannot pass the flag array, because the vertex count is the largest end vertex
        // over the same subsets. A vertex shared by several subsets is tested against the limit of
        // each.
        for (std::uint32_t v = s.mFirstVertex; v < s.mEndVertex; ++v) {
            if (!fits(v, limit)) return false;
            inSubSet[v] = 1;
        }
    }
    // Vertices outside the subsets have no palette, so their numbers are held directly against the
    // bone count.
    for (std::uint32_t v = 0; v < n; ++v)
        if (!inSubSet[v] && !fits(v, bones)) return false;
    return true;
}

} // namespace

// Subsets are read first because they fix the index and vertex counts that the arrays are then
// measured against. The result is a set of pointers and nodes into the document, not a copy. On
// failure the output may be partly filled and must be dropped.
bool ReadGeometryRes(const res::CResLock& root, TGeometryResDesc& out)
{
    out = TGeometryResDesc();

    const res::CResLock format = root(gid_VertexFormat);
    if ((format.GetType() != res::eUnsigned && format.GetType() != res::eInt) || format.GetCount() != 0) return false;
    out.mFormat = format.AsUnsigned(0);

    // Subsets: the largest end index and end vertex size the geometry.
    const res::CResLock subsets = root(gid_Subsets);
    if (!subsets.IsEmpty()) {
        if (!IsList(subsets)) return false;
        out.mSubSets = subsets;
        out.mSubSetCount = subsets.GetCount();
    }
    TGeometryResSubSet s;
    for (std::uint32_t i = 0; i < out.mSubSetCount; ++i) {
        if (!ReadSubSet(subsets.ArrayVal(i), s)) return false;
        // The counts are maxima, not sums, since runs may overlap or leave gaps: runs ending at
        // 30, 90 and 60 give 90.
        if (s.mEndIndex > out.mIndexCount) out.mIndexCount = s.mEndIndex;
        if (s.mEndVertex > out.mVertexCount) out.mVertexCount = s.mEndVertex;
    }
    // No range holds more vertices.
    if (out.mVertexCount > CGeometryBuffer::kMaxVertices) return false;

    // Indices: exactly as many as the subsets end at, each a vertex of the
    // geometry (so that adding the range's first vertex stays in 16 bits).
    const res::CResLock indices = root(gid_Indices);
    std::uint32_t indexCount = 0;
    if (!indices.IsEmpty()) {
        if (!IsBinary(indices)) return false;
        indexCount = indices.GetCount();
        out.mIndices = ElementBytes(indices, 2, indexCount);
        // An array with no elements may come without data, so a null pointer is an error only when
        // indices were expected.
        if (!out.mIndices && indexCount != 0) return false;
    }
    if (indexCount != out.mIndexCount) return false;
    for (std::uint32_t k = 0; k < indexCount; ++k)
        if (LoadU16(out.mIndices + 2 * std::size_t(k)) >= out.mVertexCount) return false;

    // Vertices: records at least as large as the streams of the format.
    std::uint32_t recordBytes = 0;
    // Streams are packed in slot order without padding, and only those whose format bit is set
    // take room. If the first one present takes 12 bytes, the next starts at offset 12. Slots that
    // are absent keep their initial offset.
    for (std::uint32_t slot = kFirstRecordSlot; slot <= kLastRecordSlot; ++slot) {
        if (!(out.mFormat & (1u << slot))) continue;
        out.mOffsets[slot] = static_cast<std::int32_t>(recordBytes);
        recordBytes += CGeometryBuffer::SlotSize(slot);
    }
    const res::CResLock vertices = root(gid_Vertices);
    std::uint32_t vertexCount = 0;
    const unsigned char* records = nullptr;
    if (!vertices.IsEmpty()) {
        if (!IsBinary(vertices)) return false;
        const res::BinArray a = vertices.AsBinArray(res::BinArray());
        vertexCount = a.mCount;
        out.mRecordSize = a.mElemSize;
        records = static_cast<const unsigned char*>(a.mData);
        if (!records && vertexCount != 0) return false;
    }
    if (recordBytes != 0) {
        // Records may be larger than the known streams need; the surplus is stepped over because
        // mRecordSize serves as the stride. The vertex count must match the subsets exactly.
        if (vertexCount != out.mVertexCount || out.mRecordSize < recordBytes) return false;
        out.mVertices = out.mVertexCount ? records : nullptr;
    }

    const res::CResLock properties = root(gid_Properties);
    if (properties.GetType() != res::eDict) return false;
    if (!ReadBoundingVolume(properties, out)) return false;
    // The test uses the document's own format, not the caller's mask, so bone data is checked even
    // when the caller will leave those streams out. The skeleton goes first because CheckBones
    // takes its limit from the bone count.
    if ((out.mFormat & kSkinStreamBits) == kSkinStreamBits) {
        if (!ReadSkeleton(properties, out)) return false;
        if (!CheckBones(out)) return false;
    }
    return true;
}

// Subsets are parsed again on each call instead of being stored. The result of ReadSubSet can be
// ignored only because ReadGeometryRes has already accepted each of them; a number past the end
// gives a default subset.
void ReadGeometryResSubSet(const TGeometryResDesc& desc, std::uint32_t i, TGeometryResSubSet& out)
{
    out = TGeometryResSubSet();
    if (i < desc.mSubSetCount) ReadSubSet(desc.mSubSets.ArrayVal(i), out);
}

void ReadGeometryResPose(const TGeometryResDesc& desc, std::uint32_t i, CGeometry::TSkinPose& out)
{
    // Past the last bone the output is left as it was. The property ids are not touched here
    // either; Init sets them.
    if (i >= desc.mBoneCount) return;
    out.mName = desc.mNames.ArrayVal(i).AsStrId(HStr());
    std::memcpy(&out.mBind, desc.mTransforms + std::size_t(i) * kTransformBytes, kTransformBytes);
    std::memcpy(&out.mPos, desc.mPositions + std::size_t(i) * kPositionBytes, kPositionBytes);
    std::memcpy(&out.mRot, desc.mRotations + std::size_t(i) * kRotationBytes, kRotationBytes);
    if (desc.mVolumes) {
        const unsigned char* v = desc.mVolumes + std::size_t(i) * kVolumeBytes;
        out.mSphereCenter = LoadVec3(v);
        out.mSphereRadius = LoadFloat(v + 12);
    } else {
        out.mSphereCenter = GVec3<float>(0.0f, 0.0f, 0.0f);
        // A negative radius cannot come from a real sphere, so it tells a bone without a stored
        // volume from one whose sphere has shrunk to a point.
        out.mSphereRadius = -1.0f;
    }
}

void WriteGeometryRes(const TGeometryResDesc& desc, std::uint32_t mask, CGeometryBuffer& buffer, std::uint32_t range)
{
    if (range >= buffer.GetRangeCount()) return;
    const CGeometryBuffer::TRange r = buffer.GetRange(range);
    if (r.mFirstVertex == 0xFFFF) return;

    // Indices are written only if the range has exactly the document's size, and the lock covers
    // just this range, as the buffer may hold other geometries.
    if (desc.mIndexCount != 0 && r.mIndexCount == desc.mIndexCount &&
        buffer.LockIndices(Buffer::kWrite, r.mFirstIndex, r.mIndexCount)) {
        const dtl::TBaseStrideIterator& view = buffer.GetData()->GetStream(Geometry::Index);
        // The shorter of the two lengths bounds the loop, so neither the locked view nor the
        // document is overrun.
        const std::uint32_t count = view.size() < desc.mIndexCount ? view.size() : desc.mIndexCount;
        for (std::uint32_t k = 0; k < count; ++k) {
            // Document indices count from the geometry's own first vertex and are moved to where
            // the range begins: index 5 in a range starting at vertex 100 is written as 105.
            const std::uint16_t index =
                static_cast<std::uint16_t>(LoadU16(desc.mIndices + 2 * std::size_t(k)) + r.mFirstVertex);
            std::memcpy(view.mBegin + std::size_t(k) * view.mStride, &index, sizeof index);
        }
        buffer.UnlockIndices();
    }

    // Only streams that are both asked for and stored are copied.
    const std::uint32_t kept = mask & desc.mFormat;
    if (desc.mVertices && r.mVertexCount == desc.mVertexCount &&
        buffer.LockVertices(Buffer::kWrite, r.mFirstVertex, r.mVertexCount, CGeometryBuffer::kAllSlots)) {
        const CGeometryData* data = buffer.GetData();
        for (std::uint32_t slot = kFirstRecordSlot; slot <= kLastRecordSlot; ++slot) {
            if (!(kept & (1u << slot)) || desc.mOffsets[slot] < 0) continue;
            const dtl::TBaseStrideIterator& view = data->GetStream(static_cast<Geometry::EDataSlot>(slot));
            const std::uint32_t size = CGeometryBuffer::SlotSize(slot);
            // The copy moves whole elements of the slot's size, so a stream laid out with another
            // element size is passed over.
            if (view.mElementSize != size) continue;
            const std::uint32_t count = view.size() < desc.mVertexCount ? view.size() : desc.mVertexCount;
            const unsigned char* from = desc.mVertices + desc.mOffsets[slot];
            // Source and target advance by their own strides, so the document's record layout and
            // the buffer's need not agree.
            for (std::uint32_t v = 0; v < count; ++v)
                std::memcpy(view.mBegin + std::size_t(v) * view.mStride, from + std::size_t(v) * desc.mRecordSize,
                            size);
        }
        buffer.UnlockVertices();
    }
}

// Init can run again on a geometry that is already loaded, as happens after a context loss, so it
// first drops the earlier state. Any failure goes through the same cleanup.
bool CGeometry::Init(const res::CResLock& node, unsigned mask)
{
    End();
    CResource::Init();
    mDuplicates.clear();
    mSubSets.clear();
    auto fail = [this]() {
        End();
        mSubSets.clear();
        mDuplicates.clear();
        return false;
    };

    TGeometryResDesc desc;
    if (!ReadGeometryRes(node, desc)) return fail();
    mPrimitiveType = Geometry::TriangleList;
    mVertexFormat = mask & desc.mFormat;
    mResLock = node;

    // Reserving up front settles the memory for the list before the loop starts.
    if (desc.mSubSetCount && !mSubSets.reserve(desc.mSubSetCount)) return fail();
    TGeometryResSubSet stored;
    for (std::uint32_t i = 0; i < desc.mSubSetCount; ++i) {
        ReadGeometryResSubSet(desc, i, stored);
        CSubSet subset;
        subset.mName = stored.mName;
        subset.mFirstIndex = stored.mFirstIndex;
        subset.mEndIndex = stored.mEndIndex;
        subset.mFirstVertex = stored.mFirstVertex;
        subset.mEndVertex = stored.mEndVertex;
        // Capacities begin as the exact lengths of the runs: indices 30 to 90 give 60, with no
        // spare room.
        subset.mIndexCapacity = stored.mEndIndex - stored.mFirstIndex;
        subset.mVertexCapacity = static_cast<std::uint16_t>(stored.mEndVertex - stored.mFirstVertex);
        if (stored.mPaletteSize && !subset.mPalette.reserve(stored.mPaletteSize)) return fail();
        for (std::uint32_t k = 0; k < stored.mPaletteSize; ++k)
            (void)subset.mPalette.push_back(stored.mPalette[k]); // reserved
        if (!mSubSets.push_back(subset)) return fail();
    }

    // Room in a shared buffer of the geometry's description (a skinned
    // format always gets a buffer of its own, starting at vertex 0).
    CRenderManager* manager = mRenderAPI ? mRenderAPI->GetRenderManager() : nullptr;
    if (!manager) return fail();
    std::uint32_t range = CGeometryBuffer::kNoRange;
    dtl::CRefPtr<CGeometryBuffer> buffer;
    // The narrowing to 16 bits loses nothing, because the count is the largest of end vertices
    // that ReadSubSet already cut to 16 bits.
    if (!manager->GetSharedGeometryBuffer(GetDesc(), static_cast<std::uint16_t>(desc.mVertexCount), desc.mIndexCount,
                                          range, buffer) ||
        !buffer || range == CGeometryBuffer::kNoRange)
        return fail();
    mBuffer = buffer;
    mRange = range;

    // The order matters: the buffer and range must be set before the write, and the duplicate
    // search reads the positions back out of the buffer.
    WriteGeometryRes(desc, mask, *mBuffer, mRange);
    _SearchDuplicates();

    // The stored volume is used as it is.
    mBoxMin = desc.mBoxMin;
    mBoxMax = desc.mBoxMax;
    mSphereCenter = desc.mSphereCenter;
    mSphereRadius = desc.mSphereRadius;

    if (desc.mBoneCount) {
        if (!mSkinPoses.resize(desc.mBoneCount)) return fail();
        CPropHolder* registry = CPropDef::mHolder;
        const CPropType* posType = PropTypeOf<GVec3<float>>();
        const CPropType* rotType = PropTypeOf<numeric::TQuaternion<float>>();
        // Each bone gets a position and a rotation property under its own name, told apart by
        // type. Looking up before registering lets geometries with equal bone names share the ids;
        // without a registry both stay 0.
        for (std::uint32_t i = 0; i < desc.mBoneCount; ++i) {
            TSkinPose& pose = mSkinPoses[i];
            ReadGeometryResPose(desc, i, pose);
            pose.mPosProp = 0;
            pose.mRotProp = 0;
            if (registry) {
                pose.mPosProp = registry->FindByName(pose.mName, posType);
                if (!pose.mPosProp) pose.mPosProp = registry->Register(pose.mName, posType);
                pose.mRotProp = registry->FindByName(pose.mName, rotType);
                if (!pose.mRotProp) pose.mRotProp = registry->Register(pose.mName, rotType);
            }
        }
        // This comes after the loop because the poses have to be filled first.
        if (!desc.mVolumes) UpdateSkinPoseVol();
    }
    return true;
}

void CGeometry::_SearchDuplicates()
{
    const CGeometryBuffer::TRange* range = GetRange();
    // The map is built for skinned formats only, and the range must start at vertex 0 so that
    // positions in the stream are also the geometry's vertex numbers.
    if (!range || range->mFirstVertex != 0 || (mVertexFormat & kSkinStreamBits) != kSkinStreamBits) return;
    if (!Lock(Buffer::kRead, kWholeRange)) return;

    const dtl::TBaseStrideIterator& stream = mBuffer->GetData()->GetStream(Geometry::Position);
    const dtl::TStrideConstIterator<GVec3<float>> positions(stream);
    // If the stream does not hold three-float positions the count becomes 0, which leads to the
    // branch that leaves the map empty.
    const std::uint32_t n = stream.is<GVec3<float>>() ? positions.size() : 0u;
    mDuplicates.clear();
    dtl::vector<std::uint16_t> order;
    // 0xFFFF marks a vertex with no duplicate recorded. If either allocation fails the map is
    // emptied, so it is never left half built.
    if (n && mDuplicates.resize(n, 0xFFFF) && order.resize(n, 0)) {
        // Vertex numbers are sorted in place of the vertices themselves, since the buffer is
        // locked for reading only.
        for (std::uint32_t v = 0; v < n; ++v) order[v] = static_cast<std::uint16_t>(v);
        const auto byPosition = [&positions](std::uint16_t a, std::uint16_t b) {
            const GVec3<float>& p = positions[a];
            const GVec3<float>& q = positions[b];
            if (p.x != q.x) return p.x < q.x;
            if (p.y != q.y) return p.y < q.y;
            return p.z < q.z;
        };
        dtl::sort(order.data(), order.data() + n, byPosition);
        for (std::uint32_t k = 1; k < n; ++k) {
            const std::uint16_t a = order[k - 1];
            const std::uint16_t b = order[k];
            const GVec3<float>& p = positions[a];
            const GVec3<float>& q = positions[b];
            if (p.x == q.x && p.y == q.y && p.z == q.z) mDuplicates[a > b ? a : b] = a < b ? a : b;
        }
    } else {
        mDuplicates.clear();
    }
    // The lock above found the buffer, so the unlock cannot be refused.
    (void)Unlock(false);
}

bool LoadGeometryRes(CResource* resource, const dtl::any& arg)
{
    const TGeometryResLoader* loader = arg.get<TGeometryResLoader>();
    // The kind is checked before the cast below, which does no checking of its own.
    if (!resource || !loader || resource->GetKind() != eResourceGeometry) return false;
    return static_cast<CGeometry*>(resource)->Init(res::CResLock(loader->mNode), loader->mMask);
}

CGeometry* CreateGeometryFromRes(CRenderManager& manager, const CResource::HStr& name, const res::CResRef& node,
                                 std::uint32_t mask)
{
    // The node and mask travel by value in the argument, because the loader is a free function
    // with no object bound to it and may be run again long after this call has returned.
    TGeometryResLoader arg;
    arg.mNode = node;
    arg.mMask = mask;
    return manager.CreateGeometry(name, dtl::static_delegate<bool(CResource*, const dtl::any&), &LoadGeometryRes>(),
                                  dtl::any(arg), true);
}

} // namespace qor::gal
