// Inspection binders of cameras, lights and reflectors: the optical
// parameters of the frames of those kinds.
#include "BindingHelpers.h"
#include "gal/base/ColorProp.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnReflector.h"
#include "gfx/bindings/bindings_scene.h"
#include "gfx/gfxGID/gfxGID.h"
#include "vyn/ptable/CPropTable.h"

#include <cmath>

namespace qor::gfx {

namespace {

using namespace binding;

using TVec3 = GVec3<float>;

// The frame as a T when reached under T's own id, or as a frame of T's kind.
template <class T> T* FrameOfKind(dtl::TTypeId type, const void* object, EFrameType kind)
{
    // A null object gives null under every id, so a caller's single test covers both a missing
    // object and a frame of another kind.
    if (!object) return nullptr;
    auto* any = const_cast<void*>(object);
    // Here the id alone decides and the kind is not asked, so the caller must pass an id that fits
    // the object.
    if (type == dtl::TypeId<T>()) return static_cast<T*>(any);
    if (type != dtl::TypeId<CScnFrame>()) return nullptr;
    auto* frame = static_cast<CScnFrame*>(any);
    // The pointer arrived as a frame, so it has to be read as a CScnFrame first; the downcast from
    // there also accounts for any offset between the two classes, which a cast straight from void
    // would not.
    return frame->GetType() == kind ? static_cast<T*>(frame) : nullptr;
}

// Entry `i` read by position: its value when it has type T, else `def`.
template <class T> T At(const CPropTable& in, std::uint32_t i, const T& def)
{
    const T* p = in.GetValueAs<T>(i);
    return p ? *p : def;
}

// Null marks a light type that has no name here, and TLightBindings::GetProperties then adds no
// entries for that light.
const HStr* LightTypeName(ELightType type)
{
    switch (type) {
    case eLightType_Directional: return &gid_Directional;
    case eLightType_Spot: return &gid_Spot;
    case eLightType_Point: return &gid_Point;
    default: return nullptr;
    }
}

} // namespace

// ---- Cameras ----

TCameraBindings::TCameraBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TCameraBindings::GetProperties>();
    mSetProperties = dtl::static_delegate<TSetProps, &TCameraBindings::SetProperties>();
}

// A frame that is no camera is answered with true and an untouched table, which leaves false to
// mean that an entry could not be added.
bool TCameraBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    const CScnCam* cam = FrameOfKind<CScnCam>(type, object, eFrameType_Camera);
    if (!cam) return true;
    // SetProperties looks up the field of view by key and takes the next three entries by
    // position, so aspect, near and far must follow it directly and in this order. GetFOV gets the
    // same true that SetProjectionFOV gets on the way back.
    return Added(out.Add<float>(gid_Field_of_view, cam->GetFOV(true))) &&
           Added(out.Add<float>(gid_Aspect_ratio, cam->GetAspect())) &&
           Added(out.Add<float>(gid_Near_plane, cam->GetNear())) && Added(out.Add<float>(gid_Far_plane, cam->GetFar()));
}

bool TCameraBindings::SetProperties(dtl::TTypeId type, const CPropTable& in, void* object)
{
    CScnCam* cam = FrameOfKind<CScnCam>(type, object, eFrameType_Camera);
    if (!cam) return true;
    const std::uint32_t i = in.Find(gid_Field_of_view, PropTypeOf<float>());
    // Three more entries must exist after index i. With the field of view at 4, a table of 8
    // passes because 7 is its last index, while a table of 7 changes nothing.
    if (i == CPropTable::INVALID_PROPERTY || i + 3 >= in.GetSize()) return true;
    // The three values after the field of view, whatever their keys.
    cam->SetProjectionFOV(At(in, i, 0.f), At(in, i + 1, 0.f), At(in, i + 2, 0.f), At(in, i + 3, 0.f), true);
    return true;
}

// ---- Lights ----

TLightBindings::TLightBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TLightBindings::GetProperties>();
    mSetProperties = dtl::static_delegate<TSetProps, &TLightBindings::SetProperties>();
}

bool TLightBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    const CScnLight* light = FrameOfKind<CScnLight>(type, object, eFrameType_Light);
    // A frame of another kind is no failure and yields true, but a null object under the light's
    // own id yields false.
    if (!light) return type == dtl::TypeId<CScnFrame>();
    const ELightType kind = light->GetLightType();
    const HStr* kindName = LightTypeName(kind);
    if (!kindName) return true;
    // From gid_Light_Type on, the order is a contract with SetProperties, which reads by offset:
    // enabled is at 1, shadow at 2, the three colours at 3 to 5 and intensity at 6. An entry
    // inserted here shifts all the offsets read there.
    bool ok = Added(out.Add<HStr>(gid_Category, gid_Light)) && Added(out.Add<HStr>(gid_Light_Type, *kindName)) &&
              Added(out.Add<bool>(gid_Enabled, light->IsEnabled())) &&
              Added(out.Add<bool>(gid_Shadow_Cast, light->IsShadowCast())) &&
              Added(out.Add<gal::TColor>(gid_Diffuse, light->GetDiffuse())) &&
              Added(out.Add<gal::TColor>(gid_Specular, light->GetSpecular())) &&
              Added(out.Add<gal::TColor>(gid_Ambient, light->GetAmbient())) &&
              Added(out.Add<float>(gid_Intensity, light->GetIntensity()));
    if (ok && kind != eLightType_Point) ok = Added(out.Add<TVec3>(gid_Direction, light->GetDirection()));
    // Ranges follow the direction for a spot light, at offsets 8 and 9, but take 7 and 8 for a
    // point light, which has no direction entry.
    if (ok && kind != eLightType_Directional)
        ok = Added(out.Add<float>(gid_Range_Base, light->GetRangeBase())) &&
             Added(out.Add<float>(gid_Range_Max, light->GetRangeMax()));
    if (ok && kind == eLightType_Spot)
        ok = Added(out.Add<float>(gid_Outer_Angle, light->GetOuterAngle())) &&
             Added(out.Add<float>(gid_Inner_Angle, light->GetInnerAngle()));
    return ok;
}

bool TLightBindings::SetProperties(dtl::TTypeId type, const CPropTable& in, void* object)
{
    CScnLight* light = FrameOfKind<CScnLight>(type, object, eFrameType_Light);
    if (!light) return type == dtl::TypeId<CScnFrame>();
    const ELightType kind = light->GetLightType();
    // The number of entries that must follow the light type: six common ones, plus one for a
    // direction, two for the ranges and two for the angles, as the kind has them. A spot light
    // thus needs 6 + 1 + 2 + 2 = 11.
    std::uint32_t needed = 0;
    switch (kind) {
    case eLightType_Directional: needed = 7; break;
    case eLightType_Spot: needed = 11; break;
    case eLightType_Point: needed = 8; break;
    default: return true;
    }
    const std::uint32_t i = in.Find(gid_Light_Type, PropTypeOf<HStr>());
    // A found index is below the size, so the subtraction cannot wrap. With the light type at 5, a
    // spot light needs 17 entries, since 17 - 1 - 5 = 11; with 16 the light is left as it is.
    if (i == CPropTable::INVALID_PROPERTY || in.GetSize() - 1 - i < needed) return true;

    // Everything is read before anything is stored; a colour or vector of
    // another type keeps the light's value.
    const bool enabled = At(in, i + 1, false);
    const bool shadow = At(in, i + 2, false);
    const gal::TColor diffuse = At(in, i + 3, light->GetDiffuse());
    const gal::TColor specular = At(in, i + 4, light->GetSpecular());
    const gal::TColor ambient = At(in, i + 5, light->GetAmbient());
    const float intensity = At(in, i + 6, 0.f);
    light->SetEnabled(enabled);
    light->SetShadowCast(shadow);
    light->SetDiffuse(diffuse);
    light->SetSpecular(specular);
    light->SetAmbient(ambient);
    light->SetIntensity(intensity);
    // The layout is chosen by the light's own type, not by the type name in the table, so editing
    // that name does not change what the light is.
    if (kind == eLightType_Point) {
        light->SetRangeBase(At(in, i + 7, 0.f));
        light->SetRangeMax(At(in, i + 8, 0.f));
        return true;
    }
    // A direction without length (or not finite) points nowhere: the light
    // keeps the one it has rather than turning NaN. A directional light's is
    // stored normalised, a spot light's as given.
    const TVec3 dir = At(in, i + 7, light->GetDirection());
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // A NaN length fails the first comparison and an infinite one fails the second test.
    const bool usable = len > 0.f && std::isfinite(len);
    if (kind == eLightType_Directional) {
        // A direction of (0, 3, 4) has length 5 and is stored as (0, 0.6, 0.8).
        if (usable) light->SetDirection(TVec3{dir.x / len, dir.y / len, dir.z / len});
        return true;
    }
    if (usable) light->SetDirection(dir);
    light->SetRangeBase(At(in, i + 8, 0.f));
    light->SetRangeMax(At(in, i + 9, 0.f));
    light->SetOuterAngle(At(in, i + 10, 0.f));
    light->SetInnerAngle(At(in, i + 11, 0.f));
    return true;
}

// ---- Reflectors ----

TReflectorBindings::TReflectorBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TReflectorBindings::GetProperties>();
}

bool TReflectorBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    const CScnReflector* r = FrameOfKind<CScnReflector>(type, object, eFrameType_Reflector);
    if (!r) return true;
    // The chain stops at the first entry that fails, leaving the earlier ones in the table. A
    // second category entry with a default HStr closes the group.
    return Added(out.Add<HStr>(gid_Category, gid_Reflector)) &&
           Added(out.Add<GVec4<float>>(gid_Plane, r->GetPlane())) && Added(out.Add<float>(gid_Width, r->GetWidth())) &&
           Added(out.Add<float>(gid_Height, r->GetHeight())) && Added(out.Add<TVec3>(gid_Center, r->GetCenter())) &&
           Added(out.Add<TVec3>(gid_Normal, r->GetNormal())) && Added(out.Add<TVec3>(gid_Tangent, r->GetTangent())) &&
           Added(out.Add<TVec3>(gid_Bitangent, r->GetBitangent())) && Added(out.Add<HStr>(gid_Category, HStr()));
}

} // namespace qor::gfx
