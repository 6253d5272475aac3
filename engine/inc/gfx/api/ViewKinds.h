#pragma once
// The kinds of view a scene is drawn in, as the views a visual of an object
// draws in (CScnObj::SetVisualViews): the scene's own view, the reflected
// view a mirror draws, or both (every visual starts so). Every other view
// (a shadow map, a baked texture) draws as the scene's own. An object that
// keeps a lighter copy of its mesh for its reflections wears both on one
// skeleton: the fine one in the scene's view only, the light one in the
// mirrors' only.
#include <cstdint>

namespace qor::gfx {

constexpr std::uint8_t kViewScene = 0x1;
constexpr std::uint8_t kViewMirror = 0x2;
constexpr std::uint8_t kViewBoth = kViewScene | kViewMirror;

} // namespace qor::gfx
