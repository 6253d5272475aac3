#pragma once
// Inspection binders at the top of the scene tree: the world (its scenes),
// scenes (spatial manager, groups; loading and clearing groups) and groups
// (visibility, polygon count; loading objects, leaving the scene), and the
// table of every scene-side binder the graphics root registers.
//
// Groups are handed out by their scene as scene frames, so the group binder
// answers both under the CScnGrp id and, for frames of type Group, under the
// CScnFrame id, where it follows the frame, object and camera binders.
// Binders keep no state; see vyn/bindings/bindings.h for the walk.

#include "vyn/bindings/bindings.h"

namespace qor::gfx {

// The world's scenes in creation order, each a reference keyed by the
// scene's name that holds a count on it. False (ending the walk) for a null
// world or another type id. No setter, no actions.
struct TWorldBindings : vyn::TBindHolder {
    TWorldBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
};

// "SpatialMgr" (a reference without owner, valid while the scene lives),
// then the groups in draw order as counted CScnFrame references keyed by
// name. Actions "Load_Group" (parameter "File") and "Clear_Scene". False for
// a null scene, another type id or an action it does not offer: it is the
// only binder of scenes.
struct TSceneBindings : vyn::TBindHolder {
    TSceneBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // "Load_Group": the group of the file id in the table's first entry
    // (empty when that entry is missing or of another type, which gives an
    // empty group named "Empty_Group"), named by its file name and added to
    // the scene. Only a file id inside the game's data is read (relative, no
    // ".." step). False when no group was created, also for a file whose
    // description does not read. "Clear_Scene": removes
    // every group; true.
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

// A group's "Visible" (writable; absent reads false, which hides it) and
// "PolyCount". Frames of other kinds and null objects: nothing added, true.
struct TGroupBindings : vyn::TBindHolder {
    TGroupBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // "Load_Object": the object of the file id in the table's first entry,
    // named by its file name, added to the group; only a file id inside the
    // game's data is read; false when no object was created (a file whose
    // description does not read makes none).
    // "Remove_from_Scene": the group leaves its scene; true. Another name,
    // or an object that is not a group: true when reached as a scene frame
    // (the other frame binders go on), false under the CScnGrp id.
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

// Registers (add) or removes the graphics module's own binders in this
// order: world; GUI root, layer, GUI object and scene draw; scene; group;
// under the frame id the frame, object, camera, group, light and reflector
// binders; each frame kind's binder under its own id; under the visual id
// the visual, particle-system and lens-flare binders, the last two also
// under their own; the material; and the scene draw under its own id.
// Removal goes in the same order. The registry's answers are not looked at:
// a later set reports a missing registry.
void DefaultBindings_Graphics(bool add);

// Runs the binding sets in order with `add`, stopping at the first that
// reports false; true when every set did.
using TBindingSet = bool (*)(bool add);
[[nodiscard]] bool RunBindingSets(bool add, const TBindingSet* sets, unsigned count);

} // namespace qor::gfx
