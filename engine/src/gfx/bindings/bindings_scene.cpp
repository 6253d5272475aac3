// Inspection binders of scene frames, scene objects and the spatial manager.
#include "gfx/bindings/bindings_scene.h"

#include "BindingHelpers.h"

#include "gfx/api/CManager.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnReflector.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/TransformMath.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/gui/CGui.h"
#include "gfx/gui/CGuiLayer.h"
#include "gfx/gui/CGuiSceneDrawObj.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "gfx/visuals/CVisualPS.h"
#include "res/resFileIdProp.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/io/DataFileName.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"

#include <cmath>

namespace qor::gfx {

namespace {

using namespace binding;

constexpr unsigned kVisibleBit = kFrameVisible;
constexpr unsigned kShadowCasterBit = kFrameShadowCaster;
constexpr unsigned kShadowReceiverBit = kFrameShadowReceiver;
constexpr unsigned kCullableBit = kFrameCullable;
// Align-to-camera: one bit per axis choice.
constexpr unsigned kAlignShift = 5;
// Bits 5 to 7, or 0xE0, directly below the layout's other local bit at 9.
constexpr unsigned kAlignMask = 7u << kAlignShift;
constexpr unsigned kStaticBit = 1u << 9;
constexpr unsigned kLayerShift = kFrameLayerShift;
constexpr unsigned kLayerMask = kFrameLayerMask;
// A mask of frame types with just the object bit set, passed as the last argument of SetFlagsRec.
constexpr unsigned kObjectsOnly = 1u << eFrameType_Object;

// For a type without a name the result is null and the frame's table gets no type entry.
const HStr* FrameTypeName(EFrameType type)
{
    switch (type) {
    case eFrameType_Object: return &gid_Object;
    case eFrameType_Camera: return &gid_Camera;
    case eFrameType_Group: return &gid_Group;
    case eFrameType_Frame: return &gid_Frame;
    case eFrameType_Dummy: return &gid_Dummy;
    case eFrameType_Light: return &gid_Light;
    case eFrameType_Occluder: return &gid_Occluder;
    case eFrameType_Reflector: return &gid_Reflector;
    default: return nullptr;
    }
}

bool Finite(const TVec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A rotation to write: finite and of non-zero length, normalised.
bool UsableRotation(TQuatf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) return false;
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The comparison is written negated so that a NaN length is refused too. Finite components can
    // still overflow when squared, hence the second test. A quaternion (0, 0, 0, 2) passes with
    // length 2 and becomes (0, 0, 0, 1); q is changed only on success.
    if (!(len > 1e-6f) || !std::isfinite(len)) return false;
    q = TQuatf{q.x / len, q.y / len, q.z / len, q.w / len};
    return true;
}

// A switch of the table; missing, or of another type, reads false.
bool Switch(const CPropTable& in, const HStr& key) { return in.GetValue<bool>(key, false); }

// The object a frame binder handles: reached as a frame, or as an object.
CScnObj* ObjectOf(dtl::TTypeId type, const void* object)
{
    if (!object) return nullptr;
    // The object id is taken at its word, whereas the frame id below leads to a test of the
    // frame's type before the downcast.
    if (type == dtl::TypeId<CScnObj>()) return static_cast<CScnObj*>(const_cast<void*>(object));
    if (type != dtl::TypeId<CScnFrame>()) return nullptr;
    auto* frame = static_cast<CScnFrame*>(const_cast<void*>(object));
    return frame->GetType() == eFrameType_Object ? static_cast<CScnObj*>(frame) : nullptr;
}

CSpatialMgr* SpatialOf(dtl::TTypeId type, const void* object)
{
    // Another id and a null object both give null, so the callers answer the two cases with one
    // test.
    return type == dtl::TypeId<CSpatialMgr>() ? static_cast<CSpatialMgr*>(const_cast<void*>(object)) : nullptr;
}

} // namespace

// ---- Frames ----

TFrameBindings::TFrameBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TFrameBindings::GetProperties>();
    mSetProperties = dtl::static_delegate<TSetProps, &TFrameBindings::SetProperties>();
}

bool TFrameBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    // This binder accepts the frame id alone and reports anything else as a failure, unlike the
    // object binder, which lets a frame of another type through with true.
    if (type != dtl::TypeId<CScnFrame>() || !object) return false;
    const auto* frame = static_cast<const CScnFrame*>(object);
    bool ok = Added(out.Add<HStr>(gid_Name, frame->GetName()));
    if (const HStr* typeName = FrameTypeName(frame->GetType()))
        ok = ok && Added(out.Add<HStr>(gid_Frame_Type, *typeName));
    // A frame without a node still gets both entries, at the origin and unrotated.
    TVec3f pos{0, 0, 0};
    TQuatf rot = kIdentityQuat;
    if (const CHierarchyNode* node = frame->GetNode()) {
        pos = node->GetGlobal().mPos;
        rot = node->GetGlobalRot();
    }
    ok = ok && Added(out.Add<TVec3f>(gid_Position, pos)) && Added(out.Add<TQuatf>(gid_Rotation, rot)) &&
         Added(out.Add<unsigned>(gid_Flags, frame->GetFlags())) && Added(out.Add<HStr>(gid_Category, gid_Childs));
    // The children a chunk at a time: one insertion per chunk moves the
    // table's values once, where an append per child would move them for
    // each.
    constexpr std::uint32_t kChunk = 32;
    CScnFrame* child = frame->GetChild();
    while (ok && child) {
        // The definitions hold only name and type, so the child pointers are kept in a parallel
        // array until the values can be filled in. Seventy children go in as chunks of 32, 32 and
        // 6.
        CPropDef defs[kChunk];
        CScnFrame* chunk[kChunk];
        std::uint32_t n = 0;
        for (; child && n < kChunk; child = child->GetNextSibling(), ++n) {
            defs[n] = CPropDef(child->GetName(), PropTypeOf<vynBindedObj>());
            chunk[n] = child;
        }
        // The new entries are consecutive, from first to first + n - 1, so definition i and child
        // i both belong to entry first + i.
        const std::uint32_t first = out.AddDefaults(defs, n);
        ok = Added(first);
        for (std::uint32_t i = 0; ok && i < n; ++i) {
            vynBindedObj* ref = out.GetValueAs<vynBindedObj>(first + i);
            ok = ref != nullptr;
            // The child is passed as owner as well as writable and read-only target, in contrast
            // to a reference with a null owner.
            if (ok) ref->_init(dtl::TypeId<CScnFrame>(), chunk[i], chunk[i], chunk[i]);
        }
    }
    return ok;
}

bool TFrameBindings::SetProperties(dtl::TTypeId type, const CPropTable& in, void* object)
{
    if (type != dtl::TypeId<CScnFrame>() || !object) return false;
    CHierarchyNode* node = static_cast<CScnFrame*>(object)->GetNode();
    // A frame without a node has no transform to write, which counts as success.
    if (!node) return true;
    // Starting from the current transform lets each half stand alone: an unusable position keeps
    // the old one while a good rotation is still applied, and the reverse.
    TVec3f pos = node->GetGlobal().mPos;
    TQuatf rot = node->GetGlobalRot();
    // Position and rotation are read by index, not by key. They match GetProperties when that
    // binder fills the table first: name at 0, frame type at 1, position at 2 and rotation at 3.
    // An entry added before them there has to be reflected here.
    if (const TVec3f* p = in.GetValueAs<TVec3f>(2); p && Finite(*p)) pos = *p;
    if (const TQuatf* q = in.GetValueAs<TQuatf>(3)) {
        // The table is read-only and UsableRotation normalises in place, so it works on a copy.
        TQuatf candidate = *q;
        if (UsableRotation(candidate)) rot = candidate;
    }
    node->SetGlobal(pos, rot);
    return true;
}

// ---- Objects ----

TObjectBindings::TObjectBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TObjectBindings::GetProperties>();
    mSetProperties = dtl::static_delegate<TSetProps, &TObjectBindings::SetProperties>();
    mGetActions = dtl::static_delegate<TGetProps, &TObjectBindings::GetActions>();
    mDoAction = dtl::static_delegate<TDoAct, &TObjectBindings::DoAction>();
}

bool TObjectBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    const CScnObj* obj = ObjectOf(type, object);
    // Under the frame id a frame that is no object passes with true and adds nothing; under the
    // object id null is a failure.
    if (!obj) return type == dtl::TypeId<CScnFrame>();
    // One reading of the flag word serves all the entries below. The align field is shifted down
    // to a value of 0 to 7, so a word with only 0x40 set shows as 2.
    const unsigned flags = obj->GetFlags();
    bool ok =
        Added(out.Add<HStr>(gid_Category, gid_Object)) &&
        Added(out.Add<bool>(gid_Visible, (flags & kVisibleBit) != 0)) &&
        Added(out.Add<bool>(gid_ShadowCaster, (flags & kShadowCasterBit) != 0)) &&
        Added(out.Add<bool>(gid_ShadowReceiver, (flags & kShadowReceiverBit) != 0)) &&
        Added(out.Add<bool>(gid_Cullable, (flags & kCullableBit) != 0)) &&
        Added(out.Add<bool>(gid_Static, (flags & kStaticBit) != 0)) &&
        Added(out.Add<unsigned>(gid_Align2Camera, (flags & kAlignMask) >> kAlignShift)) &&
        Added(out.Add<unsigned char>(gid_Layer, static_cast<unsigned char>((flags & kLayerMask) >> kLayerShift))) &&
        Added(out.Add<unsigned>(gid_PolyCount, obj->GetPolyCount())) && Added(out.Add<HStr>(gid_Category, gid_Visuals));
    for (int i = 0; ok && i < obj->GetNumVisuals(); ++i) ok = AddRef(out, obj->GetVisualId(i), obj->GetVisual(i));
    return ok;
}

bool TObjectBindings::SetProperties(dtl::TTypeId type, const CPropTable& in, void* object)
{
    CScnObj* obj = ObjectOf(type, object);
    if (!obj) return type == dtl::TypeId<CScnFrame>();
    // Each key is paired with its bit, matching the boolean entries that GetProperties adds; a new
    // switch needs a line in both places.
    const struct {
        const HStr* key;
        unsigned bit;
    } switches[] = {{&gid_Visible, kVisibleBit},
                    {&gid_ShadowCaster, kShadowCasterBit},
                    {&gid_ShadowReceiver, kShadowReceiverBit},
                    {&gid_Cullable, kCullableBit},
                    {&gid_Static, kStaticBit}};
    // The bit is passed as the mask and either itself or 0 as the value, so other flags are not
    // named in the call. A key missing from the table clears its flag, so a partial table switches
    // off what it leaves out.
    for (const auto& s : switches) obj->SetFlagsRec(s.bit, Switch(in, *s.key) ? s.bit : 0u, kObjectsOnly);
    // Only the low four bits count: a layer of 18 becomes 2, and a missing entry becomes layer 0.
    const unsigned layer = in.GetValue<unsigned char>(gid_Layer, 0) & 15u;
    // The flags are fetched again here because the loop above has just changed them; a word saved
    // earlier would put the old switches back. The layer bits are cleared before the new value is
    // merged in.
    obj->SetFlags((obj->GetFlags() & ~kLayerMask) | (layer << kLayerShift));
    // Only the three single bits: the field holds one axis choice per bit and
    // a value of 0 or a mix names none of them.
    const unsigned align = in.GetValue<unsigned>(gid_Align2Camera, 0);
    // A choice of 2 becomes 2 << 5, or 0x40. With any other value the call is skipped and the
    // align bits stay as they are.
    if (align == 1 || align == 2 || align == 4) {
        const unsigned bit = align << kAlignShift;
        obj->SetFlagsRec(bit, bit, kObjectsOnly);
    }
    return true;
}

bool TObjectBindings::GetActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (!ObjectOf(type, object)) return true;
    CPropTable parameters;
    // The nested table describes the action's parameters: one file entry with a default value,
    // which DoAction expects to get back filled in.
    return Added(parameters.Add<resFileId>(gid_File, resFileId())) &&
           Added(out.Add<CPropTable>(gid_Add_Visual, parameters));
}

bool TObjectBindings::DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                               const vyn::TBindName& action)
{
    CScnObj* obj = ObjectOf(type, object);
    // An unknown action, or a frame that is no object, is passed over with true, so false is kept
    // for an attempt to add a visual that failed.
    if (!obj || action != gid_Add_Visual) return true;
    const resFileId file = FirstFileId(parameters);
    CWorld* world = obj->GetWorld();
    // Each step tolerates a null from the one before, so an object outside a world ends with a
    // null manager and the single test below.
    IGraphicsRoot* root = world ? world->GetAPI() : nullptr;
    CManager* manager = root ? root->GetManager() : nullptr;
    if (!manager || !IsDataFile(file)) return false;
    // The counted pointer holds the visual until the function returns, so it stays valid through
    // AddVisual and is let go of if the object did not take it.
    const dtl::CRefPtr<CVisual> visual = manager->CreateVisual(file);
    if (!visual) return false;
    // The file name serves as the visual's id. The result is kept aside because OnVisualDirty has
    // to run before returning, whatever AddVisual answered.
    const bool added = obj->AddVisual(file.GetFileName(), visual);
    obj->OnVisualDirty();
    return added;
}

// ---- Spatial manager ----

TSpatialMgrBindings::TSpatialMgrBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TSpatialMgrBindings::GetProperties>();
    mSetProperties = dtl::static_delegate<TSetProps, &TSpatialMgrBindings::SetProperties>();
    mGetActions = dtl::static_delegate<TGetProps, &TSpatialMgrBindings::GetActions>();
    mDoAction = dtl::static_delegate<TDoAct, &TSpatialMgrBindings::DoAction>();
}

namespace {
// Reading and writing both walk this one table, so a key cannot be tied to different bits in the
// two directions. It stores the addresses of the keys, so setting it up does not read their
// values.
const struct {
    const HStr* key;
    std::uint32_t bit;
} kSpatialSwitches[] = {{&gid_Draw_SpatialNode, CSpatialMgr::kDrawNodes},
                        {&gid_Draw_SpatialItem, CSpatialMgr::kDrawItems},
                        {&gid_Draw_ScnObjVol, CSpatialMgr::kDrawObjVol},
                        {&gid_Draw_ScnObjSph, CSpatialMgr::kDrawObjSphere}};
} // namespace

bool TSpatialMgrBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    const CSpatialMgr* mgr = SpatialOf(type, object);
    if (!mgr) return false;
    for (const auto& s : kSpatialSwitches)
        if (!Added(out.Add<bool>(*s.key, (mgr->mDebugFlags & s.bit) != 0))) return false;
    return true;
}

bool TSpatialMgrBindings::SetProperties(dtl::TTypeId type, const CPropTable& in, void* object)
{
    CSpatialMgr* mgr = SpatialOf(type, object);
    if (!mgr) return false;
    // The word is built from zero and replaces the old one whole, so a switch missing from the
    // table goes off, as does any bit outside the four listed.
    std::uint32_t word = 0;
    for (const auto& s : kSpatialSwitches)
        if (Switch(in, *s.key)) word |= s.bit;
    mgr->mDebugFlags = word;
    return true;
}

bool TSpatialMgrBindings::GetActions(dtl::TTypeId type, CPropTable&, const void* object)
{
    // No action is added; the result only tells whether the id and the object fit.
    return SpatialOf(type, object) != nullptr;
}

bool TSpatialMgrBindings::DoAction(dtl::TTypeId type, const CPropTable&, void* object, const vyn::TBindName&)
{
    // Parameters and action name are ignored, so any action on a valid manager succeeds without
    // effect.
    return SpatialOf(type, object) != nullptr;
}

// ---- Registration ----

bool DefaultBindings_Scene(bool add)
{
    const TSpatialMgrBindings spatial;
    const dtl::TTypeId id = dtl::TypeId<CSpatialMgr>();
    (void)(add ? vyn::AddBind(id, spatial) : vyn::RemoveBind(id, spatial));
    // The outcome of AddBind or RemoveBind is discarded above, so the caller gets true in both
    // cases.
    return true;
}

} // namespace qor::gfx
