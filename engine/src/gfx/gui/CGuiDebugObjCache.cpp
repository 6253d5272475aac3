/*
 * Stores the tessellated vertices of debug shapes, one array of records per kind, and hands out
 * the record that matches a set of parameters. Each public lookup packs its arguments into a key
 * and goes through the one Find template. That returns a match, or else rebuilds a record this
 * frame hasn't asked for or appends a new one, and runs the kind's tessellation function on it.
 * The frame counter decides which records may be overwritten, and AddPlane and AddLine append
 * vertices to a record.
 */
#include "gfx/gui/CGuiDebugObjCache.h"

#include "gfx/gui/GuiDebugTessellation.h"

namespace qor::gfx {

namespace {

// Empties a record's arrays for a rebuild, keeping their storage.
void EmptyArrays(CObjectCache::TInstance& record)
{
    record.mPlanes.erase_range(0, record.mPlanes.size());
    record.mLines.erase_range(0, record.mLines.size());
    record.mColors.erase_range(0, record.mColors.size());
}

// The record to rebuild for a key that missed in `frame`: the last one, in
// array order, not requested in that frame; null when every record was.
template <class TRecord> TRecord* TakeCandidate(CObjectCache::TShelf<TRecord>& shelf, std::uint32_t frame)
{
    // On the first miss of a new frame the stamps of earlier frames have become old, so the search
    // starts again from the end of the array.
    if (shelf.mFreeFrame != frame) {
        shelf.mFreeFrame = frame;
        shelf.mFree = shelf.mRecords.size();
    }
    // Records only gain this frame's stamp during the frame, so the search
    // goes down from where the last one stopped.
    while (shelf.mFree > 0 && !(shelf.mRecords[shelf.mFree - 1].mLastFrame < frame)) --shelf.mFree;
    if (shelf.mFree == 0) return nullptr;
    // The taken index leaves the search range at once, which relies on the caller stamping the
    // record with this frame.
    return &shelf.mRecords[--shelf.mFree];
}

// One lookup of every kind: the match, stamped; on a miss the candidate
// rebuilt in place for the key, or a new record appended and built.
template <class TRecord, class TKey>
const TRecord* Find(CObjectCache::TShelf<TRecord>& shelf, std::uint32_t frame, const TKey& key,
                    void (*tessellate)(CObjectCache::TInstance&, const TKey&))
{
    const std::uint32_t size = shelf.mRecords.size();
    // mNext may be one past the end, and the scan then starts at 0. With 3 records and mNext at 2
    // it visits 2, 0, 1.
    const std::uint32_t start = shelf.mNext < size ? shelf.mNext : 0;
    // Keys are unique in their array, so the scan may start anywhere.
    for (std::uint32_t n = 0, i = start; n < size; ++n, i = i + 1 == size ? 0 : i + 1) {
        TRecord& record = shelf.mRecords[i];
        if (static_cast<const TKey&>(record) == key) {
            record.mLastFrame = frame;
            shelf.mNext = i + 1;
            return &record;
        }
    }
    TRecord* record = TakeCandidate(shelf, frame);
    if (record) {
        // The old vertices must go before tessellate runs, because AddPlane and AddLine append.
        EmptyArrays(*record);
        // The cast assigns the key part alone, so the arrays keep the storage they already have.
        static_cast<TKey&>(*record) = key;
    } else {
        // Growing may move the whole array, so record pointers handed out earlier for this kind
        // must not be used after this.
        record = shelf.mRecords.push_back(TRecord(key));
        if (!record) return nullptr;
    }
    record->mLastFrame = frame;
    shelf.mNext = static_cast<std::uint32_t>(record - shelf.mRecords.data()) + 1;
    tessellate(*record, key);
    return record;
}

} // namespace

template <class TRecord> void CObjectCache::ClearShelf(TShelf<TRecord>& shelf)
{
    shelf.mRecords.erase_range(0, shelf.mRecords.size());
    shelf.mNext = 0;
    shelf.mFree = 0;
    // Marks the search as done for the current frame. Records added later in it carry its stamp,
    // so mFree at 0 stays right until the next frame.
    shelf.mFreeFrame = mFrame;
}

void CObjectCache::Clear()
{
    ClearShelf(mCapsules);
    ClearShelf(mSpheres);
    ClearShelf(mRulers);
    ClearShelf(mGrids);
    ClearShelf(mBoxes);
    ClearShelf(mAABBs);
    ClearShelf(mCylinders);
    ClearShelf(mDisks);
}

void CObjectCache::NextFrame()
{
    if (++mFrame == 0) Clear();
}

bool CObjectCache::AddPlane(TInstance* record, const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c,
                            const GVec3<float>& d)
{
    auto& planes = record->mPlanes;
    // Room for all six vertices is reserved first, so the pushes can't stop half-way and leave a
    // partial triangle in mPlanes.
    if (!planes.reserve(planes.size() + 6)) return false;
    for (const GVec3<float>* v : {&a, &b, &c, &c, &d, &a}) (void)planes.push_back(*v);
    return true;
}

bool CObjectCache::AddLine(TInstance* record, const GVec3<float>& a, const GVec3<float>& b)
{
    auto& lines = record->mLines;
    if (!lines.reserve(lines.size() + 2)) return false;
    (void)lines.push_back(a);
    (void)lines.push_back(b);
    return true;
}

bool CObjectCache::AddLine(TInstance* record, const GVec2<float>& a, const GVec2<float>& b, const GVec4<float>& color)
{
    const bool colored = color.w > 0.0f; // NaN adds no colour
    auto& colors = record->mColors;
    // Colour room is reserved before the line is added, so a failure here leaves both arrays with
    // the entries they had.
    if (colored && !colors.reserve(colors.size() + 2)) return false;
    if (!AddLine(record, GVec3<float>(a.x, a.y, 0.0f), GVec3<float>(b.x, b.y, 0.0f))) return false;
    // An uncoloured line still adds two vertices, so colour k belongs to vertex k only in a record
    // whose lines are all coloured.
    if (colored) {
        (void)colors.push_back(color);
        (void)colors.push_back(color);
    }
    return true;
}

const CObjectCache::TRulerInstance* CObjectCache::FindRuler(const GVec2<float>&, const GVec4<float>& minorColor,
                                                            const GVec4<float>& majorColor,
                                                            const GVec4<float>& lineColor, const GVec2<float>& step,
                                                            unsigned int majorEvery, unsigned int count, float length)
{
    return Find(mRulers, mFrame, TRulerKey{step, majorEvery, count, length, minorColor, majorColor, lineColor},
                &TessellateRuler);
}

const CObjectCache::TAABBInstance* CObjectCache::FindAABB(const GVec3<float>& min, const GVec3<float>& max)
{
    return Find(mAABBs, mFrame, TAABBKey{min, max}, &TessellateAABB);
}

const CObjectCache::TBoxInstance* CObjectCache::FindBox(const GVec3<float>& min, const GVec3<float>& max,
                                                        const GMat3x4<float>&)
{
    return Find(mBoxes, mFrame, TBoxKey{false, min, max, GVec3<float>(0.0f, 0.0f, 0.0f)}, &TessellateBox);
}

const CObjectCache::TBoxInstance* CObjectCache::FindBox(const GVec3<float>& halfSize, const GMat3x4<float>&)
{
    // The flag keeps the two forms apart: a min/max box from -1 to 1 and a half-size box of 1 have
    // the same corners but get separate records.
    return Find(mBoxes, mFrame, TBoxKey{true, GVec3<float>(0.0f, 0.0f, 0.0f), GVec3<float>(0.0f, 0.0f, 0.0f), halfSize},
                &TessellateBox);
}

const CObjectCache::TGridInstance* CObjectCache::FindGrid(const GVec3<float>& axisU, const GVec3<float>& axisV,
                                                          float lengthU, float lengthV, int countU, int countV,
                                                          const GVec3<float>&)
{
    return Find(mGrids, mFrame, TGridKey{axisU, axisV, lengthU, lengthV, countU, countV}, &TessellateGrid);
}

const CObjectCache::TDiskInstance* CObjectCache::FindDisk(float radius, int bands, int meridians, const GMat3x4<float>&)
{
    return Find(mDisks, mFrame, TDiskKey{radius, bands, meridians}, &TessellateDisk);
}

const CObjectCache::TSphereInstance* CObjectCache::FindSpehere(float radius, int bands, int meridians,
                                                               const GVec3<float>&)
{
    return Find(mSpheres, mFrame, TSphereKey{radius, bands, meridians}, &TessellateSphere);
}

const CObjectCache::TSphereInstance* CObjectCache::FindSpehere(float radius, int bands, int meridians,
                                                               const GMat3x4<float>&)
{
    return Find(mSpheres, mFrame, TSphereKey{radius, bands, meridians}, &TessellateSphere);
}

const CObjectCache::TCylinderInstance* CObjectCache::FindCylinder(float bottomRadius, float topRadius, float height,
                                                                  bool bottomCap, bool topCap, int bands, int meridians,
                                                                  const GMat3x4<float>&)
{
    // Every value that changes the vertices has to be in the key. Without the cap flags, an open
    // and a capped cylinder of one size would share whichever was built first.
    return Find(mCylinders, mFrame, TCylinderKey{bottomRadius, topRadius, height, bottomCap, topCap, bands, meridians},
                &TessellateCylinder);
}

const CObjectCache::TCapsuleInstance* CObjectCache::FindCapsule(float radius, float height, int bands, int meridians,
                                                                const GMat3x4<float>&)
{
    return Find(mCapsules, mFrame, TCapsuleKey{radius, height, bands, meridians}, &TessellateCapsule);
}

} // namespace qor::gfx
