/*
 * Reads and writes a light's type, colours, intensity, range, cone angles, direction and shadow
 * flag through one counted pointer to a gfx::CScnLight. Values pass through unchanged: nothing is
 * clamped or compared here, such as the inner angle with the outer. Copies of a handle address the
 * same light.
 */
#pragma once
// The public handle on a light. On an empty handle setters do nothing and
// queries give 0, false or the zero colour and direction; GetName needs a
// light.

#include "gfx/api/CScnLight.h"
#include "gfx/api/gfxHandle.h"
#include "gfx/api/gfxScnFrame.h"
#include "gfx/api/gfxScnGrp.h"

namespace qor {

class gfxScnLight : public gfxHandle<gfx::CScnLight> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;
    using ELightType = gfx::ELightType;
    using TColor = gal::TColor;

    gfxScnLight() = default;
    explicit gfxScnLight(gfx::CScnLight* light) : gfxHandle(light) {}

    // Returns a reference and dereferences the pointer at once, so check IsOk first and keep a
    // handle while using the name.
    const HashString& GetName() const { return mObject->GetName(); }
    // The light converts to its CScnFrame base, and a null pointer simply gives an empty frame
    // handle.
    gfxScnFrame GetFrame() const { return gfxScnFrame(mObject); }
    gfxScnGrp GetParentGroup() const { return gfxScnGrp(mObject ? mObject->GetGroup() : nullptr); }

    // Directional is also the answer for an empty handle, so it proves a directional light only
    // together with IsOk.
    ELightType GetLightType() const { return mObject ? mObject->GetLightType() : gfx::eLightType_Directional; }
    void SetLightType(ELightType t)
    {
        if (mObject) mObject->SetLightType(t);
    }
    // False means either a disabled light or no light at all.
    bool IsEnabled() const { return mObject && mObject->IsEnabled(); }
    void SetEnabled(bool e)
    {
        if (mObject) mObject->SetEnabled(e);
    }
    // The colour is a copy: editing it leaves the light as it was until it is passed to
    // SetDiffuse. The specular and ambient getters work the same way.
    TColor GetDiffuse() const { return mObject ? mObject->GetDiffuse() : TColor(); }
    void SetDiffuse(const TColor& c)
    {
        if (mObject) mObject->SetDiffuse(c);
    }
    TColor GetSpecular() const { return mObject ? mObject->GetSpecular() : TColor(); }
    void SetSpecular(const TColor& c)
    {
        if (mObject) mObject->SetSpecular(c);
    }
    TColor GetAmbient() const { return mObject ? mObject->GetAmbient() : TColor(); }
    void SetAmbient(const TColor& c)
    {
        if (mObject) mObject->SetAmbient(c);
    }
    float GetIntensity() const { return mObject ? mObject->GetIntensity() : 0.f; }
    void SetIntensity(float v)
    {
        if (mObject) mObject->SetIntensity(v);
    }
    float GetRangeBase() const { return mObject ? mObject->GetRangeBase() : 0.f; }
    void SetRangeBase(float v)
    {
        if (mObject) mObject->SetRangeBase(v);
    }
    float GetRangeMax() const { return mObject ? mObject->GetRangeMax() : 0.f; }
    void SetRangeMax(float v)
    {
        if (mObject) mObject->SetRangeMax(v);
    }
    float GetOuterAngle() const { return mObject ? mObject->GetOuterAngle() : 0.f; }
    void SetOuterAngle(float v)
    {
        if (mObject) mObject->SetOuterAngle(v);
    }
    float GetInnerAngle() const { return mObject ? mObject->GetInnerAngle() : 0.f; }
    void SetInnerAngle(float v)
    {
        if (mObject) mObject->SetInnerAngle(v);
    }
    // The fallback has length 0, so normalising it would divide by zero; check IsOk first if the
    // handle may be empty.
    GVec3<float> GetDirection() const { return mObject ? mObject->GetDirection() : GVec3<float>{0.f, 0.f, 0.f}; }
    void SetDirection(const GVec3<float>& d)
    {
        if (mObject) mObject->SetDirection(d);
    }
    bool IsShadowCast() const { return mObject && mObject->IsShadowCast(); }
    void SetShadowCast(bool cast)
    {
        if (mObject) mObject->SetShadowCast(cast);
    }
};

} // namespace qor
