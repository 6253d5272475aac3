#pragma once
// Intersection questions asked of a world apart from its step: all pairs of
// its entities, or one geom, sphere, box or capsule against it. A query runs
// the broad phase and keeps the candidate pairs in a results object; First
// and Next then run the narrow phase pair by pair until one really meets,
// filling a report. With a time span above 0, pairs of geoms flagged as
// moving continuously are tested over the span. The narrow phase tests pairs
// through the pair table of the module the queried world was made from. Main
// thread only, never during a world step.

#include <cstdint>
#include <memory>
#include <vector>

#include "dtl/refcount.h"
#include "phy/BP/BroadPhase.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/world/CGeom.h"
#include "phy/world/IntersectionReport.h"

namespace qor {

class CPropTable;

namespace phy {

class CPairwiseTestDispatcher;

class CQueryIntersectionResults : public dtl::CRefCount {
public:
    explicit CQueryIntersectionResults(unsigned capacity);
    ~CQueryIntersectionResults();
    CQueryIntersectionResults(const CQueryIntersectionResults&) = delete;
    CQueryIntersectionResults& operator=(const CQueryIntersectionResults&) = delete;

    // Starts a query: stores the pair table its narrow phase tests through
    // (which outlives the walk of the pairs), its flags and times, counts
    // it, clears the pairs.
    void Init(const CPairwiseTestDispatcher& dispatcher, int flags, float dt, float tolerance, float third);
    void Clear();
    bool First(phyIntersectionReport& report);
    bool Next(phyIntersectionReport& report);
    unsigned GetNumPairs() const;
    static void ResetStats() {}

    int mFlags = 0;
    std::unique_ptr<bp::TPairTable> mPairs;
    std::vector<bp::TPair> mCursorPairs; // the table's pairs as the walk found them
    std::size_t mCursor = 0;
    float mDT = 0.0f;
    float mTolerance = 0.001f;
    float mThird = 0.1f;
    bp::TProxy mQueryProxy;
    std::unique_ptr<CGeomSphere> mSphere;
    std::unique_ptr<CGeomCapsule> mCapsule;
    std::unique_ptr<CGeomBox> mBox;
    unsigned mQueryCount = 0;

private:
    const CPairwiseTestDispatcher* mDispatcher = nullptr;
    // The candidate faces of a continuous mesh test.
    dtl::vector<unsigned short> mFaces;

    bool ProcessPair(const bp::TPair& pair, phyIntersectionReport& report);
    bool ProcessPairDCD(CGeom* a, CGeom* b, phyIntersectionReport& report);
    bool ProcessPairCCD(CGeom* a, CGeom* b, phyIntersectionReport& report);
};

} // namespace phy

// Counted handle on a results object.
class phyQueryIntersectionResults {
public:
    explicit phyQueryIntersectionResults(unsigned capacity);
    explicit phyQueryIntersectionResults(phy::CQueryIntersectionResults* imp) : mImp(imp) {}

    phy::CQueryIntersectionResults* Get() const { return mImp.get(); }
    int GetFlags() const { return mImp ? mImp->mFlags : 0; }
    void Clear() const
    {
        if (mImp) mImp->Clear();
    }
    // The first, then the next candidate pair that really intersects; false
    // when none is left.
    bool First(phyIntersectionReport& report) const { return mImp && mImp->First(report); }
    bool Next(phyIntersectionReport& report) const { return mImp && mImp->Next(report); }
    double ExportStats(CPropTable&, int) const { return mImp ? mImp->mQueryCount : 0.0; }
    double SyncStats(CPropTable&) const { return mImp ? mImp->mQueryCount : 0.0; }

private:
    dtl::CRefPtr<phy::CQueryIntersectionResults> mImp;
};

} // namespace qor
