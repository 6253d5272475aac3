#pragma once
// Laying out ropes and cloths as particle-system descriptors: rest poses,
// distance-constraint sets, the deformer's layout and its bone names.

#include <cstdint>
#include <string>
#include <vector>

#include "numeric/vector.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace qor::tools::phycook {

struct TDistance {
    std::int16_t mA, mB;
    float mRest, mWeight;
};

struct TCPSSet {
    float mIntensity = 1.0f;
    std::vector<TDistance> mConstraints;
};

// A particle system before it is written. Particles 0 to mNumKP - 1 are
// kinematic; positions are rest positions relative to the root, particle 0
// at the root.
struct TCPSLayout {
    std::vector<GVec3<float>> mPositions;
    int mNumKP = 1;
    float mTotalMass = 1.0f;
    float mAirDrag = 0.1f;
    float mRadius = 0.02f;
    int mCRIter = 8;
    int mCDIter = 1;
    int mCDMethod = 1;
    std::vector<TCPSSet> mSets;
    int mTopology = 3; // 3 rope, 1 cloth
    std::vector<std::string> mBoneNames;
    int mNumBranches = 0, mBonesPerBranch = 0;
    std::vector<std::int16_t> mElementMap; // cloth: entry 0 unused, then branch by branch
};

struct TRopeOptions {
    int mParticles = 16;
    float mLength = 2.0f;
    float mStretch = 1.0f, mBend = 0.5f;
};

struct TClothOptions {
    int mColumns = 8, mRows = 8;
    float mCell = 0.125f;
    // Pinned: hangs in the x-z plane from its kinematic top row. Free: lies
    // flat in the x-y plane with no kinematic particle.
    bool mPinned = true;
    float mStretch = 1.0f, mShear = 0.5f, mBend = 0.25f;
};

// A rope hanging down z from the root, one bone per particle ("rope_NN").
TCPSLayout MakeRope(const TRopeOptions& options);
// A cloth of columns x rows particles, one branch of bones per column
// ("cloth_C_R"): stretch between neighbours, shear across the diagonals,
// bend across two cells.
TCPSLayout MakeCloth(const TClothOptions& options);

// Adds "phyCPS_Descriptor" to the root of `doc`; false with a reason for a
// layout the system would refuse.
[[nodiscard]] bool WriteCPS(const TCPSLayout& layout, res::EditRes& doc, std::string& error);
// Writes the layout's keys into a dictionary as they are, unchecked (a test
// may then change them); false when the tree cannot be built.
[[nodiscard]] bool WriteCPSDict(const TCPSLayout& layout, res::EditResRef dict);
// Writes and binarizes in one step.
[[nodiscard]] bool CookCPS(const TCPSLayout& layout, res::CUnmanagedRes& out, std::string& error);

} // namespace qor::tools::phycook
