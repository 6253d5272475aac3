#pragma once
// Whether an animation's channels bind to a hierarchy, asked before the
// animation is played on it. Each check walks the hierarchy below `root`
// (nested hierarchies included) and answers true when nothing fails, also for
// a hierarchy with nothing to animate.
//
//   const anmHeadChunk head(res::CResLock(anim));
//   if (BindingUtils::CheckAnimBindings(head, group->GetNode())) ...

#include "anm/api/anmHeadChunk.h"

namespace qor::gfx {

class CHierarchyNode;

namespace BindingUtils {

// Every animatable node's transform group, as a hierarchy animation would
// build it, binds to the head.
bool CheckHierarchyBinding(const anmHeadChunk& head, CHierarchyNode* root);
// Every animatable frame's property group, as a property animation would
// build it, binds to the head.
bool CheckPropertyBinding(const anmHeadChunk& head, CHierarchyNode* root);
// Every chunk of the head names a node of the hierarchy.
bool CheckAnimHierarchy(const anmHeadChunk& head, CHierarchyNode* root);

// The combinations a scene group asks: the property check, the hierarchy
// check, and all three; each stops at the first false.
bool CheckPropertyBindings(const anmHeadChunk& head, CHierarchyNode* root);
bool CheckHierarchyBindings(const anmHeadChunk& head, CHierarchyNode* root);
bool CheckAnimBindings(const anmHeadChunk& head, CHierarchyNode* root);

} // namespace BindingUtils

} // namespace qor::gfx
