// The group handle's typed access to occluders and reflectors.
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnOccluder.h"
#include "gfx/api/gfxScnReflector.h"
#include "res/CResLock.h"

namespace qor {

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
    return gfxScnOccluder(mObject ? mObject->CreateOccluder(name, res::CResLock(doc), skipVisuals) : nullptr);
}

gfxScnReflector gfxScnGrp::CreateReflector(const HashString& name, const res::CResRef& doc, bool skipVisuals)
{
    return gfxScnReflector(mObject ? mObject->CreateReflector(name, res::CResLock(doc), skipVisuals) : nullptr);
}

bool gfxScnGrp::AddOccluder(gfxScnOccluder& occluder)
{
    return mObject && occluder.IsOk() && mObject->AddOccluder(occluder.Get());
}

bool gfxScnGrp::AddReflector(gfxScnReflector& reflector)
{
    return mObject && reflector.IsOk() && mObject->AddReflector(reflector.Get());
}

void gfxScnGrp::ReleaseOccluder(const gfxScnOccluder& occluder)
{
    if (mObject)
        mObject->ReleaseOccluder(occluder.Get());
}

void gfxScnGrp::ReleaseReflector(const gfxScnReflector& reflector)
{
    if (mObject)
        mObject->ReleaseReflector(reflector.Get());
}

gfxScnOccluder gfxScnGrp::ReleaseOccluder(const HashString& name)
{
    return gfxScnOccluder(mObject ? mObject->ReleaseOccluder(name).get() : nullptr);
}

gfxScnReflector gfxScnGrp::ReleaseReflector(const HashString& name)
{
    return gfxScnReflector(mObject ? mObject->ReleaseReflector(name).get() : nullptr);
}

} // namespace qor
