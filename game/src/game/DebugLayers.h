#pragma once
// The game's debug layers, switched on by the program's --debug-draw option:
// each layer has a name, a fixed colour and a bit in the play context's
// mDebugLayers. The drawing helpers queue a layer's shapes through the
// debug-draw interface the play context holds; nothing is drawn while a
// layer's bit is clear. Main thread only.
#include <cstdint>

#include "numeric/vector.h"
#include "vyn/GuiDebug.h"

namespace qor {

class CPlayfield;

enum class EDebugLayer : std::uint32_t { Volumes, Controls, Rink, Skaters, Cameras, Labels, Shadows, Count };

struct TDebugLayerInfo {
    const char* mName;
    GVec4<float> mColour;
};

// The name and colour of a layer (Count: an empty name).
const TDebugLayerInfo& DebugLayerInfo(EDebugLayer layer);
constexpr std::uint32_t DebugLayerBit(EDebugLayer layer) { return 1u << static_cast<std::uint32_t>(layer); }

// Reads a comma-separated list of layer names into a mask of their bits.
// False, `mask` unchanged, for an empty list, an empty item or a name of no
// layer.
[[nodiscard]] bool ParseDebugLayers(const char* list, std::uint32_t& mask);

// The rink layer: the boards (at the ice and at wall height), the goal box
// and the boxes that make the goal frame solid.
void DrawRinkLayer(vyn::dbg::IGuiDebugObj& draw, const CPlayfield& rink);
// The skaters layer: a skater's upright capsule standing on the ice at
// `pos`, or the puck's sphere.
void DrawSkaterShape(vyn::dbg::IGuiDebugObj& draw, const GVec3<float>& pos, float radius);
void DrawPuckShape(vyn::dbg::IGuiDebugObj& draw, const GVec3<float>& pos, float radius);
// The cameras layer: a camera's frustum from its eye towards its look-at
// point, and the game camera's target (the entity it follows) as a sphere.
void DrawCameraFrustum(vyn::dbg::IGuiDebugObj& draw, const GVec3<float>& eye, const GVec3<float>& lookAt,
                       const GVec3<float>& up);
void DrawCameraTarget(vyn::dbg::IGuiDebugObj& draw, const GVec3<float>& target);
// The labels layer: "name: state" centred above a skater standing at `pos`.
void DrawSkaterLabel(vyn::dbg::IGuiDebugObj& draw, const GVec3<float>& pos, const char* name, const char* state);

} // namespace qor
