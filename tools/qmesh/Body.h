#pragma once
// A character's figure described as text over its rig: rounded tapered
// limbs from joint to joint, ellipsoids and boxes, each carried by a bone
// and drawn with a subset (material) of its own, built at one of four
// levels of detail.
//
// One statement a line; '#' starts a comment line; words are separated by
// spaces or tabs:
//
//   texture W H                       the size, in pixels, the uv rectangles
//                                     below are given in (default 1 1)
//   limb SUBSET BONE END R0 R1 [OPTIONS]
//       a rounded, tapered limb from BONE's joint (radius R0) to END
//       (radius R1): END is a bone's joint, whose vertices near it then
//       blend into that bone, or a point X,Y,Z from BONE's joint. Near
//       BONE's joint the limb also blends into BONE's parent, so that the
//       rounded ends of neighbouring limbs overlap and no gap opens at a
//       bending joint.
//   ball SUBSET BONE X,Y,Z RX,RY,RZ [OPTIONS]
//       an ellipsoid centred X,Y,Z from BONE's joint, carried by BONE.
//   box SUBSET BONE X0,Y0,Z0 X1,Y1,Z1 [OPTIONS]
//       a box between two corners given from BONE's joint, carried by BONE.
//
// Options: at=X,Y,Z a limb's start from BONE's joint (a thing held: it
// does not blend into BONE's parent); uv=U0,V0,U1,V1 the texture rectangle (u runs around a limb from
// its front, so the back is the rectangle's middle column, and v from the
// start to the end); depth=D the depth of a limb's or ball's section
// against its width (1 round); lod=N the last level of detail that draws
// the piece (0 to 3, default 3).
//
// Y is up, metres, the figure facing +Z, as the rig.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Mesh.h"

namespace qor::tools {

constexpr unsigned kBodyMaxLod = 3;
constexpr std::size_t kBodyMaxParts = 512;

struct TBodyPart {
    enum EKind { eLimb, eBall, eBox };
    EKind mKind = eLimb;
    std::string mSubset;
    std::size_t mBone = 0;
    int mEndBone = -1;             // a limb's end bone, -1 when it ends at a point
    std::array<float, 3> mStart{}; // limb: its start from the joint ("at")
    bool mMoved = false;           // "at" given
    std::array<float, 3> mA{};     // limb: the end point; ball: centre; box: low corner
    std::array<float, 3> mB{};     // ball: radii; box: high corner
    float mR0 = 0, mR1 = 0;        // limb radii
    float mDepth = 1;
    std::array<float, 4> mUV{0, 0, 1, 1}; // already divided by the texture size
    unsigned mLastLod = kBodyMaxLod;
    unsigned mLine = 0;
};

struct TBody {
    std::vector<TBodyPart> mParts;
};

struct TBodyError {
    unsigned mLine = 0; // 0: the whole description
    std::string mReason;
};

// Reads a body description over `rig` (bone names match without regard to
// case). False with the first fault's line and reason otherwise.
[[nodiscard]] bool ReadBody(const std::string& text, const std::vector<TRigBone>& rig, TBody& out, TBodyError& error);

// The figure of `body` over `rig` at level of detail `lod` (0 the finest):
// one subset per subset name, in order of first use, each with the rig's
// bones as its palette, the mesh's skeleton the rig. Empty with `error` set
// when the rig cannot be skinned or the figure is empty or too large.
TMesh MakeFigure(const std::vector<TRigBone>& rig, const TBody& body, unsigned lod, std::string& error);

} // namespace qor::tools
