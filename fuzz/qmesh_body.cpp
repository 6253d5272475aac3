// Body descriptions through qmesh's reader and figure builder: any text is
// read or refused with a reason, and a figure read is built at every level
// of detail into a mesh whose indices, subsets and weights hold together
// (or refused as too large).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Body.h"
#include "Mesh.h"

namespace {

// The skaters' rig, cut down: a chain, a branch and a bone off the root.
const std::vector<qor::tools::TRigBone> kRig = {
    {"root", -1, {0, 0, 0}},
    {"Hips", 0, {0, 0.95f, 0}},
    {"Spine", 1, {0, 0.15f, 0}},
    {"Chest", 2, {0, 0.2f, 0}},
    {"Head", 3, {0, 0.3f, 0}},
    {"LeftArm", 3, {0.2f, 0.1f, 0}},
    {"LeftForearm", 5, {0, -0.28f, 0}},
    {"LeftLeg", 1, {0.1f, -0.05f, 0}},
    {"LeftFoot", 7, {0, -0.84f, 0.05f}},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qor::tools::TBody body;
    qor::tools::TBodyError error;
    if (!qor::tools::ReadBody(std::string(reinterpret_cast<const char*>(data), size), kRig, body, error)) {
        if (error.mReason.empty() || !body.mParts.empty()) __builtin_trap();
        return 0;
    }
    for (unsigned lod = 0; lod <= qor::tools::kBodyMaxLod; ++lod) {
        std::string why;
        const qor::tools::TMesh m = qor::tools::MakeFigure(kRig, body, lod, why);
        if (!why.empty()) {
            if (!m.mVertices.empty()) __builtin_trap();
            continue;
        }
        if (m.mVertices.size() > qor::tools::kMaxMeshVertices || m.mIndices.size() % 3) __builtin_trap();
        for (std::uint16_t i : m.mIndices)
            if (i >= m.mVertices.size()) __builtin_trap();
        std::uint32_t covered = 0;
        for (const qor::tools::TMeshSubset& s : m.mSubsets) {
            if (s.mFirstIndex != covered || s.mEndIndex < s.mFirstIndex || s.mPalette.size() != kRig.size())
                __builtin_trap();
            covered = s.mEndIndex;
        }
        if (covered != m.mIndices.size()) __builtin_trap();
        for (const qor::tools::TMeshVertex& v : m.mVertices) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                if (v.mBones[k] >= kRig.size() || v.mWeights[k] < 0) __builtin_trap();
                sum += v.mWeights[k];
            }
            if (sum < 0.999f || sum > 1.001f) __builtin_trap();
        }
    }
    return 0;
}
