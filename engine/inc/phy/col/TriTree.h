#pragma once
// Static bounding-volume tree over the triangles of one mesh. Each node
// narrows one of the nine fixed directions with an 8-bit range quantised
// against the padded volume of the whole mesh, so a query carries the full
// volume of the node it is in down the tree. Queries answer the faces that
// may meet a convex volume (as 16-bit face indices), or the nearest
// front-facing face a ray hits.
//
// The tree reaches the triangles only through NumFaces and GetFace, which a
// derived class implements; GetFace must answer any index below NumFaces.
// Bounds: at most 65,535 faces (0xFFFF names none; a larger mesh is refused),
// at most 65,535 nodes, and no deeper than the 32 entries the queries' stacks
// hold. Coordinates may be anything, NaN and infinities included: the build
// and the queries stay in bounds and only ever answer indices below
// NumFaces. The counters of the "TriTree" statistics group are shared by all
// trees: one thread at a time.

#include <cstdint>

#include "dtl/vector.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "phy/col/FixedVol.h"

namespace qor::phy::col {

struct Ray3f {
    GVec3<float> mOrigin;
    GVec3<float> mDir; // any length; points are origin + t * dir
    float mTMin;
    float mTMax;
};

struct VolNodeInfo {
    std::uint32_t mNode;
    FixedVol<float> mVol;
};

struct RayNodeInfo {
    std::uint32_t mNode;
    float mT0;
    float mT1;
};

// Running totals of the "TriTree" counters since the program started, kept
// also when no statistics manager runs.
struct TTriTreeCounters {
    int mTotalCreated = 0;
    int mHitVolNodesTested = 0;
    int mHitVolLeafTested = 0;
    int mHitVolPotTris = 0;
    int mHitVolChildsSkiped = 0;
    int mHitRayTotalCalls = 0;
    int mHitRayNodesTested = 0;
    int mHitRayLeafTested = 0;
    int mHitRayTriTested = 0;
    int mHitRayTriHits = 0;
    int mHitRayChildsSkiped = 0;
    int mHitRaySizeTested = 0;
};

class TriTree {
public:
    static constexpr unsigned kMaxFaces = 0xFFFF;
    static constexpr unsigned kStackSize = 32;
    enum EKind : std::uint16_t { eLeaf = 0, eSplit = 1, eNarrowing = 2 };

    struct Node {
        std::uint16_t mInfo; // bits 0-3 kind, 4-7 direction
        std::uint8_t mMin;
        std::uint8_t mMax;
        std::uint16_t mFirst;  // leaf: first face of the run; split, narrowing: child
        std::uint16_t mSecond; // leaf: end of the run; split, narrowing: split lo | split hi << 8

        unsigned Kind() const { return mInfo & 15u; }
        unsigned Dir() const { return (mInfo >> 4) & 15u; }
        unsigned FirstTri() const { return mFirst; }
        unsigned EndTri() const { return mSecond; }
        unsigned Child() const { return mFirst; }
        unsigned SplitLo() const { return mSecond & 255u; }
        unsigned SplitHi() const { return mSecond >> 8; }
    };
    struct TQuant {
        float mOffset;
        float mStep;
    };

    TriTree();
    virtual ~TriTree() = default;
    TriTree(const TriTree&) = delete;
    TriTree& operator=(const TriTree&) = delete;

    virtual unsigned NumFaces() const = 0;
    virtual GVec3<float> GetNormal(unsigned face) const = 0;
    virtual void GetFace(unsigned face, GVec3<float>& a, GVec3<float>& b, GVec3<float>& c) const = 0;

    // Builds the tree on an empty tree: leaves of about leafSize faces (at
    // least 1), no split of a run narrower than minExtent, splits along the
    // axes only when axesOnly. False, with no node, for more than kMaxFaces
    // faces, an allocation failure or a tree already built.
    [[nodiscard]] bool _rebuild(unsigned leafSize, float minExtent, bool axesOnly);

    // True when the query reaches a leaf; appends every reached leaf's faces
    // to out (not cleared first), or answers at the first leaf when out is null.
    bool HitVol(const FixedVol<float>& query, dtl::vector<unsigned short>* out) const;
    bool HitSph(const GVec3<float>& c, float r, dtl::vector<unsigned short>* out) const;
    bool HitBox(const GMat3x4<float>& pose, const GVec3<float>& halfSizes, dtl::vector<unsigned short>* out) const;
    bool HitCap(const GVec3<float>& c, const GVec3<float>& axis, float r, float length,
                dtl::vector<unsigned short>* out) const;
    // The nearest front-facing face hit within [tMin, tMax], or -1; its t in
    // distance (tMax when none). A hint below the face count is tried first.
    int HitRay(const Ray3f& ray, int hint, float& distance) const;
    // Draws the root volume and the first leaf's on the registered debug object.
    void DrawDebug() const;

    // One-sided ray-triangle test: the t of a hit from the front within [t0, t1].
    static bool RayHitsTriangle(const Ray3f& ray, const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c,
                                float t0, float t1, float& t);

    const FixedVol<float>& GetRootVol() const { return mRootVol; }
    const TQuant& GetQuant(unsigned k) const { return mQuant[k]; }
    const dtl::svector<Node>& GetNodes() const { return mNodes; }
    const dtl::svector<std::uint16_t>& GetTris() const { return mTris; }
    static const TTriTreeCounters& GetCounters();

private:
    bool WalkVol(const VolNodeInfo& start, dtl::vector<unsigned short>* out, bool& reached) const;
    void WalkRay(const RayNodeInfo& start, const Ray3f& ray, const float* o, const float* v, float& distance,
                 int& result) const;

    FixedVol<float> mRootVol;
    TQuant mQuant[kFixedDirCount];
    dtl::svector<Node> mNodes;
    dtl::svector<std::uint16_t> mTris;
};

} // namespace qor::phy::col
