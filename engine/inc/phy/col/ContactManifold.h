#pragma once
// The records every contact test of the collision kit shares: the contact
// manifold with its points, the per-pair cache a caller may keep between
// steps, the mesh-feature witness that cache holds, and the tolerances the
// tests read.
//
// In every pair test the first shape is A and the second B; normals point
// from B towards A and depths are positive for penetration.

#include <cmath>
#include <cstdint>

#include "numeric/vector.h"

namespace qor::phy::col {

// Tolerances read by every test: constants, the same for every world.
inline constexpr float sEpsilonLength = 0.001f;
inline constexpr float sEpsilonLengthSq = 0.0001f;
inline constexpr float sEpsilonDirection = 0.02f;

struct TContactPoint {
    GVec3<float> mPointA; // point of A deepest inside B
    GVec3<float> mPointB; // point on B's surface
    GVec3<float> mNormal; // the manifold's normal
    float mDepth;
};

struct TContactManifold {
    static constexpr unsigned kMaxPoints = 32;

    GVec3<float> mNormal;
    float mDepth;
    unsigned mNumPoints;
    TContactPoint mPoints[kMaxPoints];

    // Adds a point. A full manifold drops its shallowest point for a deeper
    // one, so no deep contact is lost to the order points arrive in; a point
    // no deeper than every held one is dropped. Answers whether it was kept.
    bool AppendPoint(const TContactPoint& p)
    {
        if (mNumPoints < kMaxPoints) {
            mPoints[mNumPoints++] = p;
            return true;
        }
        return ReplaceShallowest(p);
    }
    // The manifold of the pair answered in the other order: normals negated,
    // the two points of each contact exchanged; depths stay.
    void Reverse();

private:
    bool ReplaceShallowest(const TContactPoint& p);
};

// Which feature of a primitive touches which feature of a mesh face. The
// encoding of both halves: (face, 0xffff) a face, (face, i) edge i of that
// face, (0xffff, i) vertex i.
struct TContactWitness {
    std::int32_t mKind; // 0 none, 1 closest feature, 2 separating axis, 3 the tested face separates
    std::uint16_t mFaceA;
    std::uint16_t mIndexA;
    std::uint16_t mFaceB;
    std::uint16_t mIndexB;
    float mDepth; // larger is deeper
    std::uint32_t mTestedFace;

    // The separating-axis witness of a primitive or convex mesh against
    // mesh face `face` (as `face16`, its 16-bit form) whose own plane gives
    // depth `dFace`: the best edge pair (a's feature edgeA/indexA, the
    // face's edge edgeB) when it beats both face depths by more than `tol`,
    // else the best face of a against the face's feature faceB/indexB when
    // shallower than the face's own, else the face itself. kNone (0xffff)
    // marks a candidate that was not found.
    void ChooseSeparatingAxis(std::uint32_t face, std::uint16_t face16, float dFace, float tol, float bestEdge,
                              std::uint16_t edgeA, std::uint16_t indexA, std::uint16_t edgeB, float bestFace,
                              std::uint16_t faceA, std::uint16_t faceB, std::uint16_t indexB)
    {
        constexpr std::uint16_t kNone = 0xffff;
        mKind = 2;
        mTestedFace = face;
        const float shallowest = std::fmin(dFace, bestFace);
        if (edgeA != kNone && bestEdge + tol < shallowest) {
            Set(edgeA, indexA, face16, edgeB, bestEdge);
        } else if (faceA != kNone && bestFace < dFace) {
            Set(faceA, kNone, faceB, indexB, bestFace);
        } else {
            Set(kNone, kNone, face16, kNone, dFace);
        }
    }

private:
    void Set(std::uint16_t faceA, std::uint16_t indexA, std::uint16_t faceB, std::uint16_t indexB, float depth)
    {
        mFaceA = faceA;
        mIndexA = indexA;
        mFaceB = faceB;
        mIndexB = indexB;
        mDepth = depth;
    }
};

// Memory of one pair from the step before. mFlags 0: nothing cached;
// bit 0 a separating plane (in B's local frame); bit 1 a pair of separating
// features (-1 for none); the value 3 marks a cached witness.
struct TPairCache {
    std::int32_t mFlags = 0;
    GVec3<float> mPlaneNormal{0, 0, 0};
    float mPlaneOffset = 0;
    std::int32_t mFeatureA = -1;
    std::int32_t mFeatureB = -1;
    TContactWitness mWitness{};
};

} // namespace qor::phy::col
