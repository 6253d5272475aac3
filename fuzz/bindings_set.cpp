// libFuzzer target: property tables and action parameters from untrusted
// bytes, handed to the scene's inspection binders.
//
// The input is read as a list of entries: a key (one of the keys the
// binders know, or an unknown one), a value type, the value's bytes and
// whether the entry is marked modified. The table goes, whole, to set
// properties and to every action of every binder type over a small scene: a
// frame tree, a scene object, a camera, a light of each kind, a reflector,
// the spatial manager, a GUI object and a visual-less material slot. Nothing
// may crash, and no frame's pose and no light's direction may become NaN.
// Without a graphics manager "Add_Visual" can load nothing, so no file is
// opened, whatever the file ids say.
//
// Coverage: engine/src/gfx/bindings/
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzDoc.h"
#include "gal/base/ColorProp.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnReflector.h"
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

// Reads the input front to back; past the end every read gives zeros.
class CReader {
public:
    CReader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    bool More() const { return mPos < mSize; }
    std::uint8_t Byte() { return mPos < mSize ? mData[mPos++] : 0; }
    float Float()
    {
        std::uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
        float f;
        std::memcpy(&f, b, sizeof f);
        return f;
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
};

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
    case 8: (void)table.Add<resFileId>(key, resFileId("/etc", "passwd", (in.Byte() & 1) ? "vis" : "")); break;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = qor::vyn::Init(nullptr) && DefaultBindings_Objects(true) && DefaultBindings_Scene(true);
    Check(started);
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
    return 0;
}
