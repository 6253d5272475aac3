#pragma once
// The animation kinds that scene frames make for themselves: a group's or a
// camera's hierarchy and property animations, an object's layer list. The
// kinds live in gfx/api/animation, above the frames; that folder defines
// these functions, so the frames make them without including it.

#include "dtl/type_id.h"

namespace qor::gfx {

class CScnAnim;
class IAnimController;

// New, unreferenced animations; null without memory.
[[nodiscard]] CScnAnim* NewHierarchyAnim();
[[nodiscard]] CScnAnim* NewPropAnim();
// A new, unreferenced layer list; null without memory.
[[nodiscard]] IAnimController* NewAnimLayerList();
// The layer list's type, as its GetType answers.
dtl::TTypeId AnimLayerListType();

} // namespace qor::gfx
