#pragma once
// Procedural meshes for the game's geometry documents: triangle lists with
// named subsets, built from a few primitives, and the shapes the game uses.
//
// Coordinates: y up, metres. The rink's length runs along x, its width
// along z, the ice at y = 0.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::tools {

struct TMeshVertex {
    std::array<float, 3> mPos{};
    std::array<float, 3> mNormal{0, 1, 0};
    std::array<float, 2> mUV{};
    std::array<std::uint8_t, 4> mBones{}; // palette entries of the subset
    std::array<float, 4> mWeights{1, 0, 0, 0};
};

struct TMeshSubset {
    std::string mName; // the material id
    std::uint32_t mFirstIndex = 0, mEndIndex = 0;
    std::uint32_t mFirstVertex = 0, mEndVertex = 0;
    std::vector<std::uint8_t> mPalette; // skinned subsets only
};

struct TMeshBone {
    std::string mName;
    std::array<float, 3> mPos{}; // bind position in model space; the bind rotation is none
};

struct TMesh {
    bool mSkinned = false; // writes bone numbers and weights, and the skeleton
    std::vector<TMeshVertex> mVertices;
    std::vector<std::uint16_t> mIndices; // relative to the mesh's first vertex
    std::vector<TMeshSubset> mSubsets;
    std::vector<TMeshBone> mBones;

    // Starts a subset; the primitives added next belong to it.
    void BeginSubset(const std::string& name);
    // Closes the open subset at the current counts.
    void EndSubset();
    // A quad a, b, c, d (counter-clockwise seen from its front) with one normal.
    void AddQuad(const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c,
                 const std::array<float, 3>& d, const std::array<float, 3>& normal, float uScale = 1.0f,
                 float vScale = 1.0f);
    // An axis-aligned box from `lo` to `hi`, faces outwards.
    void AddBox(const std::array<float, 3>& lo, const std::array<float, 3>& hi);
    // A closed tube of radius `r` from `a` to `b` with `segments` sides and caps.
    void AddTube(const std::array<float, 3>& a, const std::array<float, 3>& b, float r, std::uint32_t segments);
};

// The largest vertex count of one mesh: 16-bit indices, and 0xFFFF is no vertex.
constexpr std::size_t kMaxMeshVertices = 65534;

TMesh MakeBox(float sx, float sy, float sz);
// A plane in y = 0 centred on the origin, `segments` x `segments` quads.
TMesh MakePlane(float sx, float sz, std::uint32_t segments);
TMesh MakeCylinder(float radius, float height, std::uint32_t segments);
// The rink: subsets "ice", "boards", "lines_red", "lines_blue".
TMesh MakeRink();
// A goal frame, the opening facing +x at x = 0, centred on z = 0:
// subset "goal_frame".
TMesh MakeGoal();
// The arena around the rink, in the rink's frame: glass on the boards,
// advertising panels on their face, stands in tiers on every side with a
// crowd of cards facing the ice, a dark wall and roof, light banks
// (glass, panels, stands, crowd, roof, lights).
TMesh MakeArena();
// A vertical strip 2 m high on two bones ("root" at y = 0, "tip" at y = 1),
// weights blending between them over its middle: subset "strip".
TMesh MakeStrip();

// One bone of a rig: its name, parent (index, -1 for the root) and bind
// position relative to the parent; the bind rotations are none.
struct TRigBone {
    std::string mName;
    int mParent = -1;
    std::array<float, 3> mPos{};
};
// The model-space bind positions of `rig`'s bones, and the mesh skeleton
// they make. False with `error` set when the rig has no bones, more than 256
// or a bone before its parent.
bool RigModelPositions(const std::vector<TRigBone>& rig, std::vector<std::array<float, 3>>& model, std::string& error);

// A skinned figure on `rig`: a limb from each bone to its parent's joint
// (except from the root), carried wholly by the parent, and a head box on a
// bone named "Head": subset "skater", its palette and skeleton the rig's
// bones in rig order. Empty with `error` set when the rig cannot be skinned.
TMesh MakeSkater(const std::vector<TRigBone>& rig, std::string& error);

// Box and sphere around the vertices: min, max, centre and radius.
struct TMeshBounds {
    std::array<float, 3> mMin{}, mMax{}, mCentre{};
    float mRadius = 0;
};
TMeshBounds ComputeBounds(const TMesh& mesh);

} // namespace qor::tools
