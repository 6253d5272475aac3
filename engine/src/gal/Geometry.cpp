// Geometry: subsets inside one buffer range, locks on the range, bounding
// volumes and per-bone spheres.
#include "gal/Geometry.h"

#include <cfloat>
#include <cmath>

#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/SkinStreams.h"
#include "vyn/stats.h"

namespace qor::gal {

namespace {

// A geometry owns a buffer and addresses its data through one range in it, which it divides into
// named subsets whose runs count from the start of that range. Init makes the buffer, AddSubSet
// opens an empty subset at the current end of the range, and ResizeSubset creates the range on
// first use and gives the subset its room. The locks turn a subset or the whole range into buffer
// positions through _Runs before they touch the buffer. Unlocking after a write either measures
// the box, the sphere and the pose spheres again or declares the volume unbounded.
constexpr std::uint32_t kMaxSphereIterations = 10;

void AddGeometryCount(int delta)
{
    const unsigned int id = vyn::Stats_FindOrCreate<int>(vyn::TStatName("gal"), vyn::TStatName("GeometryCount"));
    // An invalid id means there is no counter to add to, so the change is dropped.
    if (id != vyn::kStatInvalid) vyn::Stats_Add<int>(id, delta);
}

// A count of 0 means "to the end of the store" to the buffer's locks; a run
// of no elements is asked for at the end of the store instead, so that it
// stays empty rather than reaching over other geometries' data.
void EmptyRunAtEnd(std::uint32_t& first, std::uint32_t count, std::uint32_t storeCount)
{
    if (count == 0) first = storeCount;
}

// The matrix is stored row by row, with the translation in elements 3, 7 and 11. With an identity
// rotation and m[3] = 5, a point at x = 1 lands at x = 6.
GVec3<float> MapPoint(const GMat3x4<float>& m, const GVec3<float>& p)
{
    return GVec3<float>(m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3],
                        m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
                        m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]);
}

} // namespace

// Fits a sphere to the points by averages: it starts from their mean and moves the centre step by
// step, and the radius is the mean distance to the points, not the greatest. For points at x = 0
// and x = 2 the mean is 1, both distances are 1 and the two directions cancel, so the first pass
// ends with centre 1 and radius 1. With no points both outputs keep the caller's values, and with
// zero iterations only the centre is written.
void _CalcBoundingSphere(const GVec3<float>* points, std::uint32_t count, std::uint32_t iterations,
                         GVec3<float>& centre, float& radius)
{
    if (!points || count == 0) return;
    const float inverse = 1.0f / static_cast<float>(count);
    GVec3<float> mean(0.0f, 0.0f, 0.0f);
    for (std::uint32_t i = 0; i < count; ++i) {
        mean.x += points[i].x;
        mean.y += points[i].y;
        mean.z += points[i].z;
    }
    mean = GVec3<float>(mean.x * inverse, mean.y * inverse, mean.z * inverse);
    centre = mean;
    for (std::uint32_t it = 0; it < iterations; ++it) {
        const GVec3<float> c = centre;
        GVec3<float> sum(0.0f, 0.0f, 0.0f);
        float lengths = 0.0f;
        for (std::uint32_t i = 0; i < count; ++i) {
            const GVec3<float> d(points[i].x - c.x, points[i].y - c.y, points[i].z - c.z);
            const float len = std::sqrt(d.z * d.z + d.y * d.y + d.x * d.x);
            // A point on the centre has no direction and would divide by zero. It adds nothing to
            // the sums but still counts in the average.
            if (len > 1e-6f) {
                lengths += len;
                const float inv = 1.0f / len;
                sum.x -= d.x * inv;
                sum.y -= d.y * inv;
                sum.z -= d.z * inv;
            }
        }
        // The distances were measured from c, the centre before this step, so the radius belongs
        // to c. The new centre starts from the mean again, not from c, and is offset by the
        // average direction from the points towards c times this radius.
        const float r = lengths * inverse;
        centre = GVec3<float>(mean.x + r * sum.x * inverse, mean.y + r * sum.y * inverse, mean.z + r * sum.z * inverse);
        radius = r;
        // The tolerance is absolute, 0.01 units on each axis, whatever the size of the point set.
        // Once a step moves the centre no further than that, the remaining iterations are skipped.
        if (std::fabs(centre.x - c.x) <= 0.01f && std::fabs(centre.y - c.y) <= 0.01f &&
            std::fabs(centre.z - c.z) <= 0.01f)
            break;
    }
}

CGeometry::CGeometry(const HStr& name, CRenderAPI* api)
    : CResource(name, api, eResourceGeometry, CRenderAPI::TakeSerial(api))
{
    SetEmptyVolume();
    AddGeometryCount(1);
}

CGeometry::~CGeometry()
{
    CGeometry::End();
    AddGeometryCount(-1);
}

void CGeometry::DeleteMe() { CRenderManager::ReleaseRecord(this); }

// The box is inside out, with its minimum above its maximum, so merging it with a real box by
// minimum and maximum yields the real box. The sphere is the same as in SetUnboundedVolume; only
// the box tells the two states apart.
void CGeometry::SetEmptyVolume()
{
    mBoxMin = GVec3<float>(FLT_MAX, FLT_MAX, FLT_MAX);
    mBoxMax = GVec3<float>(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    mSphereCenter = GVec3<float>(0.0f, 0.0f, 0.0f);
    mSphereRadius = FLT_MAX;
}

void CGeometry::SetUnboundedVolume()
{
    mBoxMin = GVec3<float>(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    mBoxMax = GVec3<float>(FLT_MAX, FLT_MAX, FLT_MAX);
    mSphereCenter = GVec3<float>(0.0f, 0.0f, 0.0f);
    mSphereRadius = FLT_MAX;
}

// The range is given back while mBuffer is still held, since both the buffer and mRange are needed
// for that. The subsets are not cleared here; Init does it. A second call finds no buffer and
// removes nothing, so Init and the destructor can call this in any state.
void CGeometry::End()
{
    mSkinPoses.clear();
    mResLock.Reset();
    if (mBuffer && mRange != kNoRange) mBuffer->RemoveRange(mRange);
    mBuffer.reset();
    SetEmptyVolume();
    mRange = kNoRange;
    CResource::End();
}

// Whatever the geometry held before is released first, so it can be initialised again. On success
// there is a buffer but still no range: mRange stays kNoRange until ResizeSubset adds one.
bool CGeometry::Init(Geometry::EPrimitiveType type, std::uint32_t vertexFormat, Buffer::EBufferType bufferType)
{
    End();
    CResource::Init();
    mPrimitiveType = type;
    mVertexFormat = vertexFormat;
    mBuffer = CGeometryBuffer::Create(mRenderAPI, vertexFormat, bufferType, 32);
    mSubSets.clear();
    mDuplicates.clear();
    if (!mBuffer) {
        // Undoes the CResource::Init above, so that a failed call does not leave the resource
        // initialised.
        CResource::End();
        return false;
    }
    return true;
}

// Returns null both without a buffer and when mRange lies past the buffer's ranges, so a non-null
// result also proves that mBuffer is set.
const CGeometryBuffer::TRange* CGeometry::GetRange() const
{
    if (!mBuffer || mRange >= mBuffer->GetRangeCount()) return nullptr;
    return &mBuffer->GetRange(mRange);
}

std::uint32_t CGeometry::AddSubSet(const HStr& name, const dtl::TStrideConstIterator<unsigned char>& palette)
{
    const CGeometryBuffer::TRange* range = GetRange();
    CSubSet subset;
    subset.mName = name;
    // The new subset starts where the range ends now and is empty. In a range of 300 indices and
    // 100 vertices it starts at index 300 and vertex 100, both counted from the start of the
    // range. Before there is a range it starts at 0.
    subset.mFirstIndex = subset.mEndIndex = range ? range->mIndexCount : 0u;
    subset.mFirstVertex = subset.mEndVertex = range ? range->mVertexCount : std::uint16_t(0);
    const std::uint32_t entries = palette.size();
    if (entries && !subset.mPalette.reserve(entries)) return kNoSubSet;
    for (std::uint32_t k = 0; k < entries; ++k) (void)subset.mPalette.push_back(palette[k]); // reserved above
    if (!mSubSets.push_back(subset)) return kNoSubSet;
    return mSubSets.size() - 1;
}

bool CGeometry::ResizeSubset(std::uint32_t s, std::uint16_t vertices, std::uint32_t indices)
{
    if (!mBuffer || s >= mSubSets.size()) return false;
    CSubSet& subset = mSubSets[s];
    const bool last = s + 1 == mSubSets.size();
    const bool grows = indices > subset.mIndexCapacity || vertices > subset.mVertexCapacity;
    // Only the last subset may grow, because the elements after an earlier one belong to the next
    // subset.
    if (grows && !last) return false;
    // The sums are made in wider types so that they cannot wrap before the check. A first vertex
    // of 65000 plus 1000 vertices gives 66000 here, where 16 bits would give 464 and could pass.
    // The narrowing casts below rely on this check.
    const std::uint32_t vertexEnd = std::uint32_t(subset.mFirstVertex) + vertices;
    const std::uint64_t indexEnd = std::uint64_t(subset.mFirstIndex) + indices;
    if (vertexEnd > CGeometryBuffer::kMaxVertices || indexEnd >= 0xFFFFFFFFull) return false;

    if (mBuffer->GetRangeCount() == 0) {
        const std::uint32_t range = mBuffer->AddRange(vertices, indices);
        if (range == CGeometryBuffer::kNoRange) return false;
        mRange = range;
    }
    // Resizing works only while this geometry's range is the sole one in its buffer.
    if (mBuffer->GetRangeCount() != 1 || mRange != 0) return false;

    // A subset before the last one stays inside the room it was given, which
    // ends where the next subset begins: only its own end moves, so the
    // subsets after it keep their runs inside the range.
    if (last &&
        !mBuffer->ResizeRange(mRange, static_cast<std::uint16_t>(vertexEnd), static_cast<std::uint32_t>(indexEnd)))
        return false;

    subset.mEndVertex = static_cast<std::uint16_t>(vertexEnd);
    subset.mEndIndex = static_cast<std::uint32_t>(indexEnd);
    if (vertices > subset.mVertexCapacity) subset.mVertexCapacity = vertices;
    if (indices > subset.mIndexCapacity) subset.mIndexCapacity = indices;
    return true;
}

// Names are not checked for duplicates when subsets are added; the lowest index with the name
// wins.
std::uint32_t CGeometry::FindSubSet(const HStr& name) const
{
    for (std::uint32_t s = 0; s < mSubSets.size(); ++s)
        if (mSubSets[s].mName == name) return s;
    return kNoSubSet;
}

// Turns a subset, or kWholeRange, into absolute positions in the buffer. With a range starting at
// index 600, a subset from 30 to 90 gives first index 630 and count 60. On false the outputs are
// untouched; on true mBuffer is set, which the callers rely on when they use it unchecked.
bool CGeometry::_Runs(std::uint32_t subset, std::uint32_t& firstIndex, std::uint32_t& indexCount,
                      std::uint32_t& firstVertex, std::uint32_t& vertexCount) const
{
    const CGeometryBuffer::TRange* range = GetRange();
    if (!range || range->mFirstVertex == 0xFFFF) return false;
    if (subset == kWholeRange) {
        firstIndex = range->mFirstIndex;
        indexCount = range->mIndexCount;
        firstVertex = range->mFirstVertex;
        vertexCount = range->mVertexCount;
    } else {
        if (subset >= mSubSets.size()) return false;
        const CSubSet& s = mSubSets[subset];
        // Subset runs may come from a resource: keep them inside the range.
        if (s.mEndIndex < s.mFirstIndex || s.mEndIndex > range->mIndexCount || s.mEndVertex < s.mFirstVertex ||
            s.mEndVertex > range->mVertexCount)
            return false;
        firstIndex = range->mFirstIndex + s.mFirstIndex;
        indexCount = s.mEndIndex - s.mFirstIndex;
        firstVertex = std::uint32_t(range->mFirstVertex) + s.mFirstVertex;
        vertexCount = std::uint32_t(s.mEndVertex) - s.mFirstVertex;
    }
    // This has to come after the runs are made absolute, because the end of the store is a
    // position in the buffer and not in the range.
    EmptyRunAtEnd(firstIndex, indexCount, mBuffer->GetIndexCount());
    EmptyRunAtEnd(firstVertex, vertexCount, mBuffer->GetVertexCount());
    return true;
}

bool CGeometry::Lock(std::uint32_t mode, std::uint32_t subset)
{
    std::uint32_t fi = 0, ic = 0, fv = 0, vc = 0;
    if (!_Runs(subset, fi, ic, fv, vc)) return false;
    if (!mBuffer->LockIndices(mode, fi, ic)) return false;
    if (!mBuffer->LockVertices(mode, fv, vc, CGeometryBuffer::kAllSlots)) {
        // Callers read false as "nothing locked": give the index lock back
        // (without an upload: nothing was written).
        static_cast<const CGeometryBuffer&>(*mBuffer).UnlockIndices();
        return false;
    }
    return true;
}

bool CGeometry::Lock(std::uint32_t subset) const
{
    std::uint32_t fi = 0, ic = 0, fv = 0, vc = 0;
    if (!_Runs(subset, fi, ic, fv, vc)) return false;
    // The const reference selects the buffer's read-only lock overloads, which take no mode. The
    // unlock on failure must go through it too.
    const CGeometryBuffer& buffer = *mBuffer;
    if (!buffer.LockIndices(fi, ic)) return false;
    if (!buffer.LockVertices(fv, vc, CGeometryBuffer::kAllSlots)) {
        buffer.UnlockIndices();
        return false;
    }
    return true;
}

// With recompute the volume is measured from the vertices, which takes a read lock of its own and
// so has to follow the unlocking. Without it the new contents are unknown, so the box is opened to
// everything, while the pose spheres stay as they were.
bool CGeometry::Unlock(bool recompute)
{
    if (!mBuffer) return false;
    bool result = mBuffer->UnlockIndices();
    if (result) result = mBuffer->UnlockVertices();
    if (recompute)
        UpdateVolume();
    else
        SetUnboundedVolume();
    return result;
}

bool CGeometry::Unlock() const
{
    if (!mBuffer) return false;
    const CGeometryBuffer& buffer = *mBuffer;
    bool result = buffer.UnlockIndices();
    if (result) result = buffer.UnlockVertices();
    return result;
}

// Replaces the old poses, which are gone even when this fails. The spheres are not computed here;
// UpdateSkinPoseVol does that.
bool CGeometry::SetPoseData(const dtl::TStrideConstIterator<TSkinPose>& poses)
{
    mSkinPoses.clear();
    const std::uint32_t count = poses.size();
    if (count && !mSkinPoses.reserve(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!mSkinPoses.push_back(poses[i])) return false;
    return true;
}

void CGeometry::UpdateVolume()
{
    SetEmptyVolume();
    std::uint32_t fi = 0, ic = 0, fv = 0, vc = 0;
    if (_Runs(kWholeRange, fi, ic, fv, vc) &&
        mBuffer->LockVertices(Buffer::kRead, fv, vc, CGeometryBuffer::kAllSlots)) {
        const CGeometryData* data = mBuffer->GetData();
        const dtl::TBaseStrideIterator& stream = data->GetStream(Geometry::Position);
        if (data->HasStream(Geometry::Position) && stream.is<GVec3<float>>()) {
            const dtl::TStrideConstIterator<GVec3<float>> positions(stream);
            const std::uint32_t n = positions.size();
            for (std::uint32_t i = 0; i < n; ++i) {
                const GVec3<float>& p = positions[i];
                if (i == 0) {
                    mBoxMin = mBoxMax = p;
                    continue;
                }
                // std::fmin and std::fmax return the other operand when one is NaN, so a NaN
                // coordinate does not spread into the box as long as that axis has a valid value.
                mBoxMin = GVec3<float>(std::fmin(mBoxMin.x, p.x), std::fmin(mBoxMin.y, p.y), std::fmin(mBoxMin.z, p.z));
                mBoxMax = GVec3<float>(std::fmax(mBoxMax.x, p.x), std::fmax(mBoxMax.y, p.y), std::fmax(mBoxMax.z, p.z));
            }
        }
        mBuffer->UnlockVertices();
        mSphereCenter = GVec3<float>((mBoxMin.x + mBoxMax.x) * 0.5f, (mBoxMin.y + mBoxMax.y) * 0.5f,
                                     (mBoxMin.z + mBoxMax.z) * 0.5f);
        // The sphere's radius is half the box diagonal, so it holds the whole box. A box from (0,
        // 0, 0) to (2, 4, 4) has its centre at (1, 2, 2) and radius sqrt(1 + 4 + 4) = 3.
        const GVec3<float> d(mBoxMax.x - mSphereCenter.x, mBoxMax.y - mSphereCenter.y, mBoxMax.z - mSphereCenter.z);
        mSphereRadius = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    // Runs after the vertex lock is given back, because it takes the same lock itself.
    UpdateSkinPoseVol();
}

// For each pose, gathers the positions tied to it across all subsets and fits one sphere to them.
// A format without all the skin streams, or a failed lock, leaves the poses unchanged.
void CGeometry::UpdateSkinPoseVol()
{
    if (!mBuffer || (mVertexFormat & kSkinStreamBits) != kSkinStreamBits) return;
    std::uint32_t fi = 0, ic = 0, fv = 0, vc = 0;
    if (!_Runs(kWholeRange, fi, ic, fv, vc)) return;
    if (!mBuffer->LockVertices(Buffer::kRead, fv, vc, CGeometryBuffer::kAllSlots)) return;
    const CGeometryData* data = mBuffer->GetData();
    const dtl::TBaseStrideIterator& pos = data->GetStream(Geometry::Position);
    const dtl::TBaseStrideIterator& bone = data->GetStream(Geometry::Bone);
    const dtl::TBaseStrideIterator& weight = data->GetStream(Geometry::Weight);
    if (pos.is<GVec3<float>>() && bone.is<GVec4<unsigned char>>() && weight.is<GVec4<float>>()) {
        const dtl::TStrideConstIterator<GVec3<float>> positions(pos);
        const dtl::TStrideConstIterator<GVec4<unsigned char>> bones(bone);
        const dtl::TStrideConstIterator<GVec4<float>> weights(weight);
        // Subset runs may come from a resource: only vertices inside the
        // locked range are looked at.
        std::uint32_t locked = positions.size();
        // The three streams are read with one vertex number, so the shortest of them sets the
        // limit.
        if (bones.size() < locked) locked = bones.size();
        if (weights.size() < locked) locked = weights.size();
        dtl::vector<GVec3<float>> points;
        for (std::uint32_t i = 0; i < mSkinPoses.size(); ++i) {
            TSkinPose& pose = mSkinPoses[i];
            pose.mSphereCenter = GVec3<float>(0.0f, 0.0f, 0.0f);
            // A negative radius marks a pose without a sphere. It stays when no vertex belongs to
            // the pose.
            pose.mSphereRadius = -1.0f;
            // A sphere round only the points that found room would be too
            // small: without all of them the pose keeps no sphere.
            bool complete = true;
            for (const CSubSet& subset : mSubSets) {
                const std::uint32_t paletteSize = subset.mPalette.size();
                const std::uint32_t end = subset.mEndVertex < locked ? subset.mEndVertex : locked;
                // The lock starts at the range's first vertex, so the subset's range-relative
                // numbers index the streams directly.
                for (std::uint32_t v = subset.mFirstVertex; v < end; ++v) {
                    const std::uint32_t b0 = bones[v].x;
                    const std::uint32_t b1 = bones[v].y;
                    bool belongs;
                    if (paletteSize == 0) {
                        belongs = b0 == i || b1 == i;
                    } else {
                        // With a palette the vertex's bone numbers are places in it, and the
                        // palette entry is the pose number. If entry 2 holds 7, a vertex with bone
                        // 2 belongs to pose 7. Numbers past the palette's end match nothing.
                        belongs = (b0 < paletteSize && subset.mPalette[b0] == i) ||
                                  (b1 < paletteSize && subset.mPalette[b1] == i && weights[v].y != 0.0f);
                    }
                    if (belongs && !points.push_back(positions[v])) complete = false;
                }
            }
            if (complete && !points.empty()) {
                GVec3<float> centre(0.0f, 0.0f, 0.0f);
                float radius = 0.0f;
                _CalcBoundingSphere(points.data(), points.size(), kMaxSphereIterations, centre, radius);
                // The fit is made in the space of the vertex positions, and mBind then moves the
                // centre. The radius is stored as measured.
                pose.mSphereCenter = MapPoint(pose.mBind, centre);
                pose.mSphereRadius = radius;
            }
            // Each pose must start with no points, or its sphere would take in those of the poses
            // before it.
            points.clear();
        }
    }
    mBuffer->UnlockVertices();
}

std::uint32_t CGeometry::MemSize() const
{
    return mBuffer ? mBuffer->MemSize() + static_cast<std::uint32_t>(sizeof(CGeometry)) : 0u;
}

} // namespace qor::gal
