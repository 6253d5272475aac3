#pragma once
// Inspection binders of the scene: frames (every node of the scene graph),
// scene objects and the scene's spatial manager.
//
// Frames are bound under the type id of CScnFrame; objects also under that
// of CScnObj. On a frame the frame binder answers first, then the object
// binder, so one table holds the frame's pose and children followed by the
// object's flags and visuals; set properties reads the pose back by position
// (entries 2 and 3), which holds because the frame binder's entries come
// first. Binders keep no state; see vyn/bindings/bindings.h for the walk.

#include "vyn/bindings/bindings.h"

namespace qor::gfx {

// Name, frame type, world position and rotation (writable), flags, and the
// children as frame references. False for a null frame or another type id,
// which ends the walk.
struct TFrameBindings : vyn::TBindHolder {
    TFrameBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // Entry 2 a vector of three floats: the world position; entry 3 a
    // quaternion: the world rotation; each keeps its current value when
    // absent, of another type or not finite (a rotation of zero length too).
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
};

// A scene object's render flags, transparent layer, polygon count and
// visuals, and the action "Add_Visual" (parameter "File"). Frames of other
// kinds reached as frames get nothing and let the walk go on.
struct TObjectBindings : vyn::TBindHolder {
    TObjectBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // "Visible", "ShadowCaster", "ShadowReceiver", "Cullable" and "Static"
    // on the object and every object below it (absent reads false);
    // "Layer" (low four bits) on the object alone; "Align2Camera" 1, 2 or 4
    // sets that one bit below too, any other value changes nothing.
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // "Add_Visual": the visual of the file id in the table's first entry,
    // named by its file name. False when no visual was added; true for any
    // other action name.
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

// The spatial manager's four debug-draw switches. Every operation is false
// for a null manager or another type id.
struct TSpatialMgrBindings : vyn::TBindHolder {
    TSpatialMgrBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // Replaces the whole debug-draw word; absent switches read false.
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

// A camera's projection: "Field_of_view" (vertical, radians), "Aspect_ratio",
// "Near_plane", "Far_plane". Set reads the three entries after
// "Field_of_view" by position and changes nothing when they are missing.
// Other frames and null objects: nothing added, true.
struct TCameraBindings : vyn::TBindHolder {
    TCameraBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
};

// A light's kind, switches, colours and intensity, then by kind its
// direction (directional, spot), ranges (spot, point) and cone angles
// (spot). Set reads the entries after "Light_Type" by position in the
// layout of the light's current kind. A directional light's direction is
// stored normalised, a spot light's as given; one of zero length (or not
// finite) is refused and the light keeps its direction. Foreign objects: true when reached as a frame,
// false otherwise.
struct TLightBindings : vyn::TBindHolder {
    TLightBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
};

// A planar reflector's plane and frame, read only, closed by an unnamed
// "Category" entry.
struct TReflectorBindings : vyn::TBindHolder {
    TReflectorBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
};

// Any visual: its polygon count and its material slots as material
// references, closed by an unnamed "Category". False for a null visual or
// another type id; setting does nothing.
struct TVisualBindings : vyn::TBindHolder {
    TVisualBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
};

// A particle system's or a lens flare's own parameters, through the
// visual's own property functions. Reached as a visual of another kind:
// true, nothing done; under its own id with a null object, or another id:
// false.
struct TVisualPSBindings : vyn::TBindHolder {
    TVisualPSBindings();
};
struct TVisualLensFlareBindings : vyn::TBindHolder {
    TVisualLensFlareBindings();
};

// A material's subsets (a nested table of read-only references, "Default"
// for a subset without a name) and its shader instance. Set writes the
// table's entry p into shader parameter p when the entry is marked
// modified and holds the parameter's own value type; a shared instance is
// copied once, before the first write, and stays shared when nothing is
// written.
struct TMaterialBindings : vyn::TBindHolder {
    TMaterialBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
};

// The GUI root's layers as references keyed by name, in layer order. False
// for a null root or another type id.
struct TGuiBindings : vyn::TBindHolder {
    TGuiBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
};

// A layer's objects as references keyed by name. False for a null layer or
// another type id.
struct TGuiLayerBindings : vyn::TBindHolder {
    TGuiLayerBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
};

// A GUI object's "Name", "Enabled" (writable; absent reads false) and
// "Type". False for a null object or another type id.
struct TGuiObjBindings : vyn::TBindHolder {
    TGuiObjBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
};

// A scene-draw object's own parameter table as "SceneDrawParam" (edits
// through it reach the object). A GUI object of another kind reached as a
// GUI object is not this binder's: nothing added, true. Setting changes
// nothing.
struct TSceneDrawBindings : vyn::TBindHolder {
    TSceneDrawBindings();
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
};

// Registers (add) or removes the spatial manager's binder. Always true, so
// a caller registering several sets goes on to the next.
bool DefaultBindings_Scene(bool add);

} // namespace qor::gfx
