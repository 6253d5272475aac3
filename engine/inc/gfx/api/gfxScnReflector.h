#pragma once
// The public handle on a reflector. On an empty handle the vectors are
// (0, 0, 0), the plane (0, 0, 0, 0), the name empty and the frame handle
// empty.

#include "gfx/api/CScnReflector.h"
#include "gfx/api/gfxHandle.h"
#include "gfx/api/gfxScnFrame.h"

namespace qor {

class gfxScnReflector : public gfxHandle<gfx::CScnReflector> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;
    using TVec3f = GVec3<float>;

    gfxScnReflector() = default;
    explicit gfxScnReflector(gfx::CScnReflector* reflector) : gfxHandle(reflector) {}

    HashString GetName() const { return mObject ? mObject->GetName() : HashString(); }
    gfxScnFrame GetFrame() const { return gfxScnFrame(mObject); }
    TVec3f GetCenter() const { return mObject ? mObject->GetCenter() : TVec3f{0.f, 0.f, 0.f}; }
    TVec3f GetNormal() const { return mObject ? mObject->GetNormal() : TVec3f{0.f, 0.f, 0.f}; }
    TVec3f GetTangent() const { return mObject ? mObject->GetTangent() : TVec3f{0.f, 0.f, 0.f}; }
    TVec3f GetBitangent() const { return mObject ? mObject->GetBitangent() : TVec3f{0.f, 0.f, 0.f}; }
    GVec4<float> GetPlane() const { return mObject ? mObject->GetPlane() : GVec4<float>{0.f, 0.f, 0.f, 0.f}; }
};

} // namespace qor
