// The group handle's typed access to cameras, lights, occluders, reflectors
// and objects.
#include "gfx/api/gfxScnCam.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnLight.h"
#include "gfx/api/gfxScnOccluder.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/api/gfxScnReflector.h"
#include "res/CResLock.h"

namespace qor {

gfxScnCam gfxScnGrp::FindCamera(const HashString& name, bool recursive) const
{
    // A name that is not found and a null group look the same to the caller: both give an empty
    // handle.
    return gfxScnCam(mObject ? mObject->FindCamera(name, recursive) : nullptr);
}

gfxScnLight gfxScnGrp::FindLight(const HashString& name, bool recursive) const
{
    return gfxScnLight(mObject ? mObject->FindLight(name, recursive) : nullptr);
}

gfxScnCam gfxScnGrp::CreateCamera(const HashString& name, const res::CResRef& doc, bool skipVisuals)
{
    // The lock on the description lasts until this statement ends, which covers the creation and
    // the building of the handle. The other Create calls that take a description follow the same
    // pattern.
    return gfxScnCam(mObject ? mObject->CreateCamera(name, res::CResLock(doc), skipVisuals) : nullptr);
}

gfxScnLight gfxScnGrp::CreateLight(const HashString& name, const res::CResRef& doc, bool skipVisuals)
{
    return gfxScnLight(mObject ? mObject->CreateLight(name, res::CResLock(doc), skipVisuals) : nullptr);
}

// Evaluated left to right: the group must exist, then the handle must be filled, and only then is
// Get() passed on. False therefore covers an empty handle on either side as well as a refusal by
// the group.
bool gfxScnGrp::AddCamera(gfxScnCam& camera) { return mObject && camera.IsOk() && mObject->AddCamera(camera.Get()); }
bool gfxScnGrp::AddLight(gfxScnLight& light) { return mObject && light.IsOk() && mObject->AddLight(light.Get()); }

void gfxScnGrp::ReleaseCamera(const gfxScnCam& camera)
{
    // Only the group is tested here. An empty camera handle passes whatever its Get() gives to the
    // group's ReleaseCamera, which has to deal with it.
    if (mObject) mObject->ReleaseCamera(camera.Get());
}

void gfxScnGrp::ReleaseLight(const gfxScnLight& light)
{
    if (mObject) mObject->ReleaseLight(light.Get());
}

gfxScnCam gfxScnGrp::ReleaseCamera(const HashString& name)
{
    // Unlike the form that takes a handle, this one gives the released camera back. The smart
    // pointer returned by the group lives to the end of the statement, so the handle is built
    // while that pointer still exists. The releases by name below depend on this too.
    return gfxScnCam(mObject ? mObject->ReleaseCamera(name).get() : nullptr);
}

gfxScnLight gfxScnGrp::ReleaseLight(const HashString& name)
{
    return gfxScnLight(mObject ? mObject->ReleaseLight(name).get() : nullptr);
}

gfxScnOccluder gfxScnGrp::FindOccluder(const HashString& name, bool recursive) const
{
    return gfxScnOccluder(mObject ? mObject->FindOccluder(name, recursive) : nullptr);
}

gfxScnReflector gfxScnGrp::FindReflector(const HashString& name, bool recursive) const
{
    return gfxScnReflector(mObject ? mObject->FindReflector(name, recursive) : nullptr);
}

gfxScnOccluder gfxScnGrp::CreateOccluder(const HashString& name, const res::CResRef& doc, bool skipVisuals)
{
    // A null group creates nothing, and the description is not locked either, since the lock sits
    // inside the taken branch.
    return gfxScnOccluder(mObject ? mObject->CreateOccluder(name, res::CResLock(doc), skipVisuals) : nullptr);
}

gfxScnReflector gfxScnGrp::CreateReflector(const HashString& name, const res::CResRef& doc, bool skipVisuals)
{
    return gfxScnReflector(mObject ? mObject->CreateReflector(name, res::CResLock(doc), skipVisuals) : nullptr);
}

bool gfxScnGrp::AddOccluder(gfxScnOccluder& occluder)
{
    // The same order of tests as in AddCamera: group, then handle, then the call.
    return mObject && occluder.IsOk() && mObject->AddOccluder(occluder.Get());
}

bool gfxScnGrp::AddReflector(gfxScnReflector& reflector)
{
    return mObject && reflector.IsOk() && mObject->AddReflector(reflector.Get());
}

void gfxScnGrp::ReleaseOccluder(const gfxScnOccluder& occluder)
{
    if (mObject) mObject->ReleaseOccluder(occluder.Get());
}

void gfxScnGrp::ReleaseReflector(const gfxScnReflector& reflector)
{
    if (mObject) mObject->ReleaseReflector(reflector.Get());
}

gfxScnOccluder gfxScnGrp::ReleaseOccluder(const HashString& name)
{
    // The call and the .get() stay in one expression: a raw pointer saved from an earlier
    // statement would outlive the smart pointer it came from.
    return gfxScnOccluder(mObject ? mObject->ReleaseOccluder(name).get() : nullptr);
}

gfxScnReflector gfxScnGrp::ReleaseReflector(const HashString& name)
{
    return gfxScnReflector(mObject ? mObject->ReleaseReflector(name).get() : nullptr);
}

} // namespace qor

namespace qor {

gfxScnObj gfxScnGrp::FindObject(const HashString& name, bool recursive) const
{
    return gfxScnObj(mObject ? mObject->FindObject(name, recursive) : nullptr);
}

gfxScnObj gfxScnGrp::CreateObject(const HashString& name, const res::CResRef& doc, bool skipVisuals)
{
    return gfxScnObj(mObject ? mObject->CreateObject(name, res::CResLock(doc), skipVisuals) : nullptr);
}

gfxScnObj gfxScnGrp::CreateDbgObject(const HashString& name, const res::CResRef& anim)
{
    // The animation reference is passed on as it is, with no lock taken here, unlike the Create
    // calls that take a description.
    return gfxScnObj(mObject ? mObject->CreateDbgObject(name, anim) : nullptr);
}

// The raw pointer is tested directly, so an empty object handle gives false without reaching the
// group.
bool gfxScnGrp::AddObject(gfxScnObj& object) { return mObject && object.Get() && mObject->AddObject(object.Get()); }

void gfxScnGrp::ReleaseObject(const gfxScnObj& object)
{
    if (mObject) mObject->ReleaseObject(object.Get());
}

gfxScnObj gfxScnGrp::SelectObj(const GVec3<float>& origin, const GVec3<float>& direction, float& distance,
                               GVec3<float>&)
{
    // The largest finite float, so any hit is nearer than the start value. What the caller put in
    // "distance" is overwritten: a 10 passed in does not limit the search to 10 units. It is also
    // set when the group is null.
    distance = 3.4028235e38f;
    return gfxScnObj(mObject ? mObject->SelectObj(origin, direction, distance) : nullptr);
}

bool gfxScnGrp::TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& direction, float& distance,
                                        GVec3<float>&)
{
    distance = 3.4028235e38f;
    // With a null group the result is false and "distance" stays at the largest float, so the
    // distance has a meaning only after true.
    return mObject && mObject->TestNearestRayCollision(origin, direction, distance);
}

} // namespace qor
