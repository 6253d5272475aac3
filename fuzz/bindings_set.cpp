// libFuzzer target: property tables and action parameters from untrusted
// bytes, handed to the scene's inspection binders.
//
// The input is read as a list of entries: a key (one of the keys the
// binders know, or an unknown one), a value type, the value's bytes and
// whether the entry is marked modified. The table goes, whole, to set
// properties and to every action of every binder type over a small scene: a
// frame tree, a scene object of the graphics root's world with a mesh
// visual, a particle system and a lens flare (each also reached through its
// own type and through its materials), a camera, a light of each kind, a
// reflector, the spatial manager and a visual-less object. The root stands
// on the stand-in display and GL (FuzzGfxRoot.h) and registers the binders
// as the engine's does. Nothing may crash, no frame's pose and no light's
// direction may become NaN, and "Add_Visual" adds a visual only from a file
// of the game's data: the file ids of the input name either the staged
// mesh visual or files outside the data ("/etc/passwd", "../quad.vis").
//
// Coverage: engine/src/gfx/bindings/
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzBytes.h"
#include "FuzzDoc.h"
#include "FuzzGfxRoot.h"
#include "gal/base/ColorProp.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnReflector.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "gfx/visuals/CVisualPS.h"
#include "gfx/bindings/bindings_scene.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "res/resFileIdProp.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/vyn.h"

namespace {

using namespace qor;
using namespace qor::gfx;
using qorfuzz::Check;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

constexpr std::size_t kMaxInput = 1u << 12;

using CReader = qorfuzz::CByteReader;

const HStr* const kKeys[] = {
    &gid_Name,           &gid_Position,       &gid_Rotation,
    &gid_Flags,          &gid_Category,       &gid_Visible,
    &gid_ShadowCaster,   &gid_ShadowReceiver, &gid_Cullable,
    &gid_Static,         &gid_Align2Camera,   &gid_Layer,
    &gid_File,           &gid_Field_of_view,  &gid_Aspect_ratio,
    &gid_Near_plane,     &gid_Far_plane,      &gid_Light_Type,
    &gid_Enabled,        &gid_Shadow_Cast,    &gid_Diffuse,
    &gid_Specular,       &gid_Ambient,        &gid_Intensity,
    &gid_Direction,      &gid_Range_Base,     &gid_Range_Max,
    &gid_Outer_Angle,    &gid_Inner_Angle,    &gid_Draw_SpatialNode,
    &gid_Draw_ScnObjVol, &gid_Draw_ScnObjSph, &gid_Draw_SpatialItem,
    &gid_SceneDrawParam, &gid_Add_Visual,
};

void AddEntry(CReader& in, CPropTable& table)
{
    const std::uint8_t k = in.Byte();
    const HStr key = k < sizeof kKeys / sizeof kKeys[0] ? HStr(*kKeys[k]) : HStr("Unknown");
    switch (in.Byte() % 10) {
    case 0: (void)table.Add<bool>(key, (in.Byte() & 1) != 0); break;
    case 1: (void)table.Add<unsigned char>(key, in.Byte()); break;
    case 2: (void)table.Add<unsigned>(key, static_cast<unsigned>(in.Byte()) << (in.Byte() % 25)); break;
    case 3: (void)table.Add<float>(key, in.Float()); break;
    case 4: (void)table.Add<GVec3<float>>(key, GVec3<float>{in.Float(), in.Float(), in.Float()}); break;
    case 5:
        (void)table.Add<numeric::TQuaternion<float>>(
            key, numeric::TQuaternion<float>{in.Float(), in.Float(), in.Float(), in.Float()});
        break;
    case 6: (void)table.Add<gal::TColor>(key, gal::TColor{in.Float(), in.Float(), in.Float(), in.Float()}); break;
    case 7: (void)table.Add<HStr>(key, (in.Byte() & 1) ? HStr(gid_Spot) : HStr(gid_Point)); break;
    case 8: {
        const std::uint8_t which = in.Byte() % 3;
        (void)table.Add<resFileId>(key, which == 0   ? resFileId("/etc", "passwd", "vis")
                                        : which == 1 ? resFileId("../quad.vis")
                                                     : resFileId("quad.vis"));
        break;
    }
    default: (void)table.Add<GVec4<float>>(key, GVec4<float>{in.Float(), in.Float(), in.Float(), in.Float()}); break;
    }
}

bool Finite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

template <class T> vynBindedObj Bound(T* object, dtl::CRefCount* owner)
{
    vynBindedObj b;
    b._init(dtl::TypeId<T>(), owner, object, object);
    return b;
}

vynBindedObj AsFrame(CScnFrame* f)
{
    vynBindedObj b;
    b._init(dtl::TypeId<CScnFrame>(), f, f, f);
    return b;
}

// The graphics root, with the visuals the scene's object carries staged in
// its data folder.
CAPI* Root()
{
    const std::string kCurve1 = "{ .values [ [ 1 1 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 0 0 0 ] }";
    const std::string kCurve0 = "{ .values [ [ 0 0 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 0 0 0 ] }";
    static qorfuzz::CGfxRoot sRoot("qorbindingsset");
    static const bool staged =
        sRoot.WriteDoc("quad.vis", "{ .Mesh @\"quad.geo\" .Materials { .Skin { .ShaderType @\"unlit.shd\" } } }") &&
        sRoot.WriteDoc("ps.vis", std::string("{ .Type 'visPS' .Materials { .Spark { .ShaderType @\"unlit.shd\" } } "
                                             ".emitter { .emissions_per_second 10 .particles_per_emission [ 3 3 ] "
                                             ".emmision_area_min [ 0 0 0 ] .emmision_area_max [ 0 0 0 ] .particles "
                                             "{ .lifetime [ 5 5 ] .start_speed [ 1 1 ] .direction [ 0 1 0 ] "
                                             ".dir_rand_x [ 0 0 ] .dir_rand_y [ 0 0 ] .dir_rand_z [ 0 0 ] .size ") +
                                     kCurve1 +
                                     " .color { .values [ [ [ 1 1 1 ] [ 1 1 1 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] "
                                     "[ [ 0 0 0 ] [ 0 0 0 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] ] .enabled [ 0 0 0 ] } .alpha " +
                                     kCurve1 + " .acceleration " + kCurve0 + " .rotation_speed " + kCurve0 +
                                     " } } .max_particles 20 .gravity 0 .sorting_type 0 .material 'Spark' }") &&
        sRoot.WriteDoc("flare.vis", "{ .Type 'visLENSFLARE' .Materials { .Glow { .ShaderType @\"unlit.shd\" } } "
                                    ".flares [ { .pos 0 .size 0.25 .color [ 1 0.5 0 1 ] .texture_index 0 } ] "
                                    ".size [ 1 1 1 ] .texture_columns 4 .texture_rows 2 }");
    return staged ? sRoot.Get() : nullptr;
}

// Whether the action's file (its first entry) names the staged visual.
bool NamesDataVisual(const CPropTable& table)
{
    const resFileId* file = table.GetSize() ? table.GetValueAs<resFileId>(0) : nullptr;
    return file && *file == resFileId("quad.vis");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CAPI* const api = Root();
    Check(api != nullptr);
    if (size > kMaxInput) return 0;

    CReader in(data, size);
    CPropTable table;
    while (in.More() && table.GetSize() < 64) AddEntry(in, table);
    table.ClearAllModified();
    // The last bytes mark entries modified (the material setter reads only those).
    for (std::uint32_t i = 0; i < table.GetSize(); ++i)
        if ((static_cast<unsigned>(data[i % (size ? size : 1)]) >> (i % 8)) & 1u) (void)table.GetValuePtr(i);

    // A frame tree: a root with two children, the second with one of its own.
    dtl::CRefPtr<CScnFrame> root(vyn::mem::New<CScnFrame>());
    Check(root && root->Init(THStr("root"), vyn::mem::New<CHierarchyRoot>(root.get(), THStr("root"))));
    const GMat3x4<float> at{{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}};
    std::vector<dtl::CRefPtr<CScnFrame>> frames{root};
    frames.emplace_back(root->AddChild(THStr("a"), at));
    frames.emplace_back(root->AddChild(THStr("b"), at));
    Check(frames.back() != nullptr);
    frames.emplace_back(frames.back()->AddChild(THStr("c"), at));
    for (const auto& f : frames) Check(f != nullptr);

    const dtl::CRefPtr<CScnObj> object(vyn::mem::New<CScnObj>());
    qorfuzz::CRawDoc doc;
    const char kObject[] = "{ .Type 'Object' .Visuals { .mesh @\"quad.vis\" .ps @\"ps.vis\" .flare @\"flare.vis\" } }";
    Check(qorfuzz::LoadTextOrBinary(reinterpret_cast<const std::uint8_t*>(kObject), sizeof kObject - 1, doc));
    const gfxScnObj carrier(api->GetWorld()->CreateObject(THStr("carrier"), res::CResLock(&doc), nullptr, false));
    Check(carrier.IsOk() && carrier.GetNumVisuals() == 3);
    const int carried = carrier.GetNumVisuals();
    const dtl::CRefPtr<CScnCam> camera(vyn::mem::New<CScnCam>());
    const dtl::CRefPtr<CScnReflector> reflector(vyn::mem::New<CScnReflector>());
    std::vector<dtl::CRefPtr<CScnLight>> lights;
    for (ELightType kind : {eLightType_Directional, eLightType_Spot, eLightType_Point}) {
        lights.emplace_back(vyn::mem::New<CScnLight>());
        lights.back()->SetLightType(kind);
        lights.back()->SetDirection(GVec3<float>{0, 0, -1});
    }
    CSpatialMgr spatial;

    std::vector<vynBindedObj> targets;
    for (const auto& f : frames) targets.push_back(AsFrame(f.get()));
    targets.push_back(AsFrame(object.get()));
    targets.push_back(Bound(object.get(), object.get()));
    targets.push_back(AsFrame(camera.get()));
    targets.push_back(Bound(camera.get(), camera.get()));
    targets.push_back(AsFrame(reflector.get()));
    for (const auto& l : lights) {
        targets.push_back(AsFrame(l.get()));
        targets.push_back(Bound(l.get(), l.get()));
    }
    targets.push_back(Bound(&spatial, nullptr));
    targets.push_back(AsFrame(carrier.Get()));
    targets.push_back(Bound(carrier.Get(), carrier.Get()));
    for (int i = 0; i < carried; ++i) {
        CVisual* visual = carrier.Get()->GetVisual(i);
        vynBindedObj asVisual;
        asVisual._init(dtl::TypeId<CVisual>(), visual, visual, visual);
        targets.push_back(asVisual);
        for (std::uint32_t m = 0; m < visual->GetMaterialCount(); ++m)
            targets.push_back(Bound(visual->GetMaterial(m), visual->GetMaterial(m)));
    }
    targets.push_back(Bound(static_cast<CVisualPS*>(carrier.Get()->GetVisual(1)), carrier.Get()->GetVisual(1)));
    targets.push_back(Bound(static_cast<CVisualLensFlare*>(carrier.Get()->GetVisual(2)), carrier.Get()->GetVisual(2)));

    const HStr actions[] = {HStr(gid_Add_Visual), HStr("_OnSelected"), HStr("Unknown")};
    for (const vynBindedObj& t : targets) {
        (void)t.SetProperties(table);
        for (const HStr& action : actions) (void)t.DoAction(action, table);
        CPropTable out;
        (void)t.GetProperties(out);
        (void)t.GetActions(out);
    }

    for (const auto& f : frames) {
        const CHierarchyNode* node = f->GetNode();
        Check(Finite(node->GetGlobal().mPos));
        const numeric::TQuaternion<float> q = node->GetGlobalRot();
        Check(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    }
    // A directional light is never left without a direction.
    const GVec3<float> dir = lights[0]->GetDirection();
    Check(Finite(dir) && (dir.x != 0 || dir.y != 0 || dir.z != 0));
    Check(object->GetNumVisuals() == 0);
    // Two "Add_Visual" reach the carrier (as a frame and as an object).
    const int added = carrier.GetNumVisuals() - carried;
    Check(added >= 0 && added <= 2 && (added == 0 || NamesDataVisual(table)));
    return 0;
}
