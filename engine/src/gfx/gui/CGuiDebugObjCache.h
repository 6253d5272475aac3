#pragma once
// The debug-draw object's primitive cache: the tessellations of its shapes
// (rulers, axis-aligned boxes, boxes, grids, disks, spheres, cylinders and
// capsules), kept so that a shape drawn again with the same parameters is
// found instead of tessellated again.
//
// A record holds the shape in its own space: the position, origin or matrix
// a Find operation receives is neither part of the lookup nor applied to the
// vertices; the caller places every vertex as it draws. Only rulers store
// colours (one per line vertex).
//
// Records are reused by frame stamps, every kind alike: a record found or
// built in the current frame keeps its key for the rest of that frame; a
// record left unrequested for a whole frame is rebuilt in place for the next
// key that misses. So each array holds at most the largest number of
// different shapes of its kind requested between two NextFrame calls, even
// when the shapes change every frame. Call NextFrame once per frame, whether
// or not anything was drawn.
//
// Main thread only, no locks.

#include <cstdint>

#include "dtl/vector.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"

namespace qor::gfx {

class CObjectCache {
public:
    // What every record holds. Copying copies the three arrays, the stamp
    // and (in the derived records) the key.
    struct TInstance {
        // Colours of the line vertices, one per entry of mLines; only ruler
        // records have any.
        dtl::svector<GVec4<float>> mColors;
        // Line vertices: entries 2k and 2k + 1 are the ends of segment k.
        dtl::svector<GVec3<float>> mLines;
        // Fill vertices: entries 3k to 3k + 2 are triangle k, except in
        // axis-aligned box records, where entries 4k to 4k + 3 are the four
        // corners of face k.
        dtl::svector<GVec3<float>> mPlanes;
        // The frame in which the record was last found or built.
        std::uint32_t mLastFrame = 0;
    };

    // Keys. Floats compare with IEEE equality: 0 matches -0, and a key
    // holding a NaN never matches (its request always misses).
    struct TCapsuleKey {
        float mRadius;
        float mHeight; // length of the straight body between the two hemispheres
        int mBands;
        int mMeridians;
        friend bool operator==(const TCapsuleKey&, const TCapsuleKey&) = default;
    };
    struct TSphereKey {
        float mRadius;
        int mBands;
        int mMeridians;
        friend bool operator==(const TSphereKey&, const TSphereKey&) = default;
    };
    // The colours belong to the key: the record stores them, so a ruler
    // asked for in other colours must not be drawn in the old ones.
    struct TRulerKey {
        GVec2<float> mStep; // offset from one tick to the next
        unsigned int mMajorEvery;
        unsigned int mCount; // tick intervals: ticks 0 to mCount
        float mLength;       // base line length, in steps
        GVec4<float> mMinorColor;
        GVec4<float> mMajorColor;
        GVec4<float> mLineColor;
        friend bool operator==(const TRulerKey&, const TRulerKey&) = default;
    };
    struct TGridKey {
        GVec3<float> mAxisU;
        GVec3<float> mAxisV;
        float mLengthU; // extents along the axes, in multiples of them
        float mLengthV;
        int mCountU; // cells along the axes
        int mCountV;
        friend bool operator==(const TGridKey&, const TGridKey&) = default;
    };
    // Both box forms share one array; a key matches only a key of its form,
    // and only the fields of its form take part (the others are zero).
    struct TBoxKey {
        bool mFromHalfSize;
        GVec3<float> mMin;
        GVec3<float> mMax;
        GVec3<float> mHalfSize;
        friend bool operator==(const TBoxKey& a, const TBoxKey& b)
        {
            if (a.mFromHalfSize != b.mFromHalfSize) return false;
            return a.mFromHalfSize ? a.mHalfSize == b.mHalfSize : a.mMin == b.mMin && a.mMax == b.mMax;
        }
    };
    struct TAABBKey {
        GVec3<float> mMin;
        GVec3<float> mMax;
        friend bool operator==(const TAABBKey&, const TAABBKey&) = default;
    };
    struct TCylinderKey {
        float mBottomRadius;
        float mTopRadius; // 0 makes a cone
        float mHeight;    // whole length
        bool mBottomCap;
        bool mTopCap;
        int mBands;
        int mMeridians;
        friend bool operator==(const TCylinderKey&, const TCylinderKey&) = default;
    };
    struct TDiskKey {
        float mRadius;
        int mBands;
        int mMeridians;
        friend bool operator==(const TDiskKey&, const TDiskKey&) = default;
    };

    // The records: the common arrays, then the key. Each is built from its
    // key, whole or as its values, with empty arrays.
    struct TCapsuleInstance : TInstance, TCapsuleKey {
        explicit TCapsuleInstance(const TCapsuleKey& key) : TCapsuleKey(key) {}
        TCapsuleInstance(float radius, float height, int bands, int meridians)
            : TCapsuleKey{radius, height, bands, meridians}
        {}
    };
    struct TSphereInstance : TInstance, TSphereKey {
        explicit TSphereInstance(const TSphereKey& key) : TSphereKey(key) {}
        TSphereInstance(float radius, int bands, int meridians) : TSphereKey{radius, bands, meridians} {}
    };
    struct TRulerInstance : TInstance, TRulerKey {
        explicit TRulerInstance(const TRulerKey& key) : TRulerKey(key) {}
        TRulerInstance(const GVec2<float>& step, unsigned int majorEvery, unsigned int count, float length,
                       const GVec4<float>& minorColor, const GVec4<float>& majorColor, const GVec4<float>& lineColor)
            : TRulerKey{step, majorEvery, count, length, minorColor, majorColor, lineColor}
        {}
    };
    struct TGridInstance : TInstance, TGridKey {
        explicit TGridInstance(const TGridKey& key) : TGridKey(key) {}
        TGridInstance(const GVec3<float>& axisU, const GVec3<float>& axisV, float lengthU, float lengthV, int countU,
                      int countV)
            : TGridKey{axisU, axisV, lengthU, lengthV, countU, countV}
        {}
    };
    struct TBoxInstance : TInstance, TBoxKey {
        explicit TBoxInstance(const TBoxKey& key) : TBoxKey(key) {}
        // Half-size form: a box centred on the origin.
        explicit TBoxInstance(const GVec3<float>& halfSize)
            : TBoxKey{true, GVec3<float>(0.0f, 0.0f, 0.0f), GVec3<float>(0.0f, 0.0f, 0.0f), halfSize}
        {}
        // Min/max form.
        TBoxInstance(const GVec3<float>& min, const GVec3<float>& max)
            : TBoxKey{false, min, max, GVec3<float>(0.0f, 0.0f, 0.0f)}
        {}
    };
    struct TAABBInstance : TInstance, TAABBKey {
        explicit TAABBInstance(const TAABBKey& key) : TAABBKey(key) {}
        TAABBInstance(const GVec3<float>& min, const GVec3<float>& max) : TAABBKey{min, max} {}
    };
    struct TCylinderInstance : TInstance, TCylinderKey {
        explicit TCylinderInstance(const TCylinderKey& key) : TCylinderKey(key) {}
        TCylinderInstance(float bottomRadius, float topRadius, float height, bool bottomCap, bool topCap, int bands,
                          int meridians)
            : TCylinderKey{bottomRadius, topRadius, height, bottomCap, topCap, bands, meridians}
        {}
    };
    struct TDiskInstance : TInstance, TDiskKey {
        explicit TDiskInstance(const TDiskKey& key) : TDiskKey(key) {}
        TDiskInstance(float radius, int bands, int meridians) : TDiskKey{radius, bands, meridians} {}
    };

    // The most vertices a tessellation puts into one array: a shape asking
    // for more (a count far beyond anything drawable) gets an empty record
    // instead of a loop over billions of vertices.
    static constexpr std::uint32_t kMaxShapeVertices = 1u << 20;

    // The cache starts empty at frame `firstFrame` (0 for the debug-draw
    // object; another value lets a test start near the counter's wrap).
    explicit CObjectCache(std::uint32_t firstFrame = 0) : mFrame(firstFrame) {}
    CObjectCache(const CObjectCache&) = delete;
    CObjectCache& operator=(const CObjectCache&) = delete;

    // Destroys every record of every kind, keeping the arrays' storage.
    void Clear();
    // Ends a frame: records not requested from now on may be rebuilt for
    // other keys. When the counter wraps to 0 the cache is cleared, since the
    // stamps of its records would otherwise lie in the future.
    void NextFrame();
    std::uint32_t GetFrame() const { return mFrame; }

    // Appending to a record. Each appends all its vertices or, when the
    // array cannot grow, none and answers false.
    // The quadrilateral a-b-c-d as the triangles (a, b, c) and (c, d, a).
    static bool AddPlane(TInstance* record, const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c,
                         const GVec3<float>& d);
    static bool AddLine(TInstance* record, const GVec3<float>& a, const GVec3<float>& b);
    // 2D line at z = 0; the colour is appended twice, only when its alpha is
    // above 0 (0, negative or NaN: no colour).
    static bool AddLine(TInstance* record, const GVec2<float>& a, const GVec2<float>& b, const GVec4<float>& color);

    // The Find operations return the record of the shape, built on a miss.
    // The pointer addresses the record inside its array and is valid until
    // the next Find of the same kind, Clear or NextFrame: read it at once.
    // Null only when the array could not grow. A shape that cannot be
    // tessellated (a count too small to divide by, or more vertices than
    // kMaxShapeVertices in one array) gives a record with empty arrays. The
    // position, origin and matrix arguments are not used (see above).

    // Ticks of minorColor and majorColor (every majorEvery-th tick, tick 0
    // always; majorEvery 0: only tick 0) across the step, and the base line.
    // A segment whose colour has an alpha not above 0 is left out, so colour
    // k always belongs to line vertex k.
    [[nodiscard]] const TRulerInstance* FindRuler(const GVec2<float>& position, const GVec4<float>& minorColor,
                                                  const GVec4<float>& majorColor, const GVec4<float>& lineColor,
                                                  const GVec2<float>& step, unsigned int majorEvery, unsigned int count,
                                                  float length);
    // 12 edges (24 line vertices) and 6 faces of four corners (24 vertices).
    [[nodiscard]] const TAABBInstance* FindAABB(const GVec3<float>& min, const GVec3<float>& max);
    // 12 edges and 6 faces as triangles (36 fill vertices).
    [[nodiscard]] const TBoxInstance* FindBox(const GVec3<float>& min, const GVec3<float>& max,
                                              const GMat3x4<float>& matrix);
    [[nodiscard]] const TBoxInstance* FindBox(const GVec3<float>& halfSize, const GMat3x4<float>& matrix);
    // Lines at countU + 1 steps along axisU (running along axisV) and the
    // reverse, and countU x countV cells; a count of 0 or below gives no
    // lines for that family and no cells.
    [[nodiscard]] const TGridInstance* FindGrid(const GVec3<float>& axisU, const GVec3<float>& axisV, float lengthU,
                                                float lengthV, int countU, int countV, const GVec3<float>& origin);
    // A disk in the plane y = 0: spokes and rings closer towards the rim.
    // Empty for radius 0, bands below 1 or meridians below 2.
    [[nodiscard]] const TDiskInstance* FindDisk(float radius, int bands, int meridians, const GMat3x4<float>& matrix);
    // Shapes of revolution around the y axis, centred on the origin; both
    // sphere forms share their records. Empty for bands below 1 or meridians
    // below 2.
    [[nodiscard]] const TSphereInstance* FindSpehere(float radius, int bands, int meridians,
                                                     const GVec3<float>& position);
    [[nodiscard]] const TSphereInstance* FindSpehere(float radius, int bands, int meridians,
                                                     const GMat3x4<float>& matrix);
    [[nodiscard]] const TCylinderInstance* FindCylinder(float bottomRadius, float topRadius, float height,
                                                        bool bottomCap, bool topCap, int bands, int meridians,
                                                        const GMat3x4<float>& matrix);
    [[nodiscard]] const TCapsuleInstance* FindCapsule(float radius, float height, int bands, int meridians,
                                                      const GMat3x4<float>& matrix);

    // The arrays, for reading.
    const dtl::svector<TCapsuleInstance>& GetCapsules() const { return mCapsules.mRecords; }
    const dtl::svector<TSphereInstance>& GetSpheres() const { return mSpheres.mRecords; }
    const dtl::svector<TRulerInstance>& GetRulers() const { return mRulers.mRecords; }
    const dtl::svector<TGridInstance>& GetGrids() const { return mGrids.mRecords; }
    const dtl::svector<TBoxInstance>& GetBoxes() const { return mBoxes.mRecords; }
    const dtl::svector<TAABBInstance>& GetAABBs() const { return mAABBs.mRecords; }
    const dtl::svector<TCylinderInstance>& GetCylinders() const { return mCylinders.mRecords; }
    const dtl::svector<TDiskInstance>& GetDisks() const { return mDisks.mRecords; }

    // The records of one kind and where their scans stand.
    template <class TRecord> struct TShelf {
        dtl::svector<TRecord> mRecords;
        // Where the next lookup starts: one past the last record found or
        // built. Shapes are mostly asked for in the same order every frame,
        // so a lookup usually matches at its first comparison.
        std::uint32_t mNext = 0;
        // Every record at or above mFree was requested in frame mFreeFrame:
        // the candidate for a rebuild is the last record below it whose
        // stamp is older.
        std::uint32_t mFree = 0;
        std::uint32_t mFreeFrame = 0;
    };

private:
    template <class TRecord> void ClearShelf(TShelf<TRecord>& shelf);

    std::uint32_t mFrame;
    TShelf<TCapsuleInstance> mCapsules;
    TShelf<TSphereInstance> mSpheres;
    TShelf<TRulerInstance> mRulers;
    TShelf<TGridInstance> mGrids;
    TShelf<TBoxInstance> mBoxes;
    TShelf<TAABBInstance> mAABBs;
    TShelf<TCylinderInstance> mCylinders;
    TShelf<TDiskInstance> mDisks;
};

} // namespace qor::gfx
