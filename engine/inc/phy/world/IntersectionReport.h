#pragma once
// One finding about a pair of physics entities: which two, whether they
// overlap or touch at points, and for a continuous test the time interval
// and both poses at its end. Built from two geoms by the builders below.

#include <cstdint>

#include "numeric/posquat.h"
#include "numeric/vector.h"
#include "phy/base/Entity.h"
#include "phy/col/ContactManifold.h"

namespace qor {

struct phyOverlapReport {};

struct phyContactReport {
    GVec3<float> mPointA{0, 0, 0};
    GVec3<float> mPointB{0, 0, 0};
    GVec3<float> mNormal{0, 0, 0};
    float mDepth = 0.0f;
};

struct phyMultiPointContactReport {
    static constexpr unsigned kMaxPoints = 10;
    std::uint32_t mCount = 0;
    // How many points the finding had; more than kMaxPoints when the
    // deepest kMaxPoints were kept and the rest left out.
    std::uint32_t mNumFound = 0;
    GVec3<float> mPoints[kMaxPoints][2]{}; // on A, on B
    GVec3<float> mNormals[kMaxPoints]{};
    float mDepths[kMaxPoints]{};
    GVec3<float> mNormal{0, 0, 0};
    float mDepth = 0.0f;
};

struct phyOverlapSolid2CPSReport {
    std::int32_t mParticle = -1;
};

struct phyContactSolid2CPSReport {
    std::int32_t mParticle = -1;
    GVec3<float> mNormal{0, 0, 0};
    float mDepth = 0.0f;
};

struct phyIntersectionReport {
    enum EKind : std::uint32_t {
        eOverlap = 0,
        eContact = 1,
        eMultiPointContact = 2,
        eOverlapSolid2CPS = 3,
        eContactSolid2CPS = 4,
        eNone = 5
    };

    phyEntity mEntityA;
    phyEntity mEntityB;
    float mTime0 = -1.0f; // -1 for a discrete test
    float mTime1 = 0.0f;
    GPosQuat<float> mPoseA{{0, 0, 0}, {0, 0, 0, 1}};
    GPosQuat<float> mPoseB{{0, 0, 0}, {0, 0, 0, 1}};
    EKind mKind = eNone;
    // The record of mKind; the others are left at their defaults.
    phyOverlapReport mOverlap;
    phyContactReport mContact;
    phyMultiPointContactReport mMultiPoint;
    phyOverlapSolid2CPSReport mOverlapCPS;
    phyContactSolid2CPSReport mContactCPS;
};

namespace phy {

class CGeom;

// The entity a report names for a geom: its rigid body when it rides on
// one, else the geom itself.
phyEntity ReportEntity(CGeom* geom);
// Kind 2 from a manifold: its deepest 10 points when it has more.
void Make_phyMultiPointContactReport_G2G(phyIntersectionReport& report, CGeom* a, CGeom* b,
                                         const col::TContactManifold& m);
void Make_phyOverlapReport_G2G(phyIntersectionReport& report, CGeom* a, CGeom* b);

} // namespace phy
} // namespace qor
