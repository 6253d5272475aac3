#pragma once
// The public handle on a material. Indices are those of the material's
// shader instance (Find, FindTexture); setters copy a shared instance first,
// so no other material sees the change. Empty handles and indices that do
// not hold the value's type change nothing.

#include "gal/base/Color.h"
#include "gal/api/galMesh.h"
#include "gal/api/galTexture.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/gfxHandle.h"

namespace qor {

class gfxMaterial : public gfxHandle<gfx::CMaterial> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;
    static constexpr unsigned kInvalid = CPropTableConst::INVALID_PROPERTY;

    gfxMaterial() = default;
    explicit gfxMaterial(gfx::CMaterial* material) : gfxHandle(material) {}

    unsigned Find(const CPropDef& def) const { return mObject ? mObject->Find(def) : kInvalid; }
    unsigned FindTexture(const HashString& name) const;
    galTexture GetTexture(unsigned index) const;
    galMesh GetMesh(unsigned index) const;
    // Null for an empty handle or another type.
    const gal::TColor* GetColor(unsigned index) const
    {
        return mObject ? mObject->GetParam<gal::TColor>(index) : nullptr;
    }
    // 0 for an empty handle or another type.
    float GetReal(unsigned index) const;
    HashString GetStrId(unsigned index) const;

    [[nodiscard]] bool SetReal(unsigned index, float v) { return mObject && mObject->SetParam(index, v); }
    [[nodiscard]] bool SetUint32(unsigned index, unsigned v) { return mObject && mObject->SetParam(index, v); }
    [[nodiscard]] bool SetColor(unsigned index, const gal::TColor& v) { return mObject && mObject->SetParam(index, v); }
    [[nodiscard]] bool SetMat4x4(unsigned index, const GMat4x4<float>& v)
    {
        return mObject && mObject->SetParam(index, v);
    }
    [[nodiscard]] bool SetTexture(unsigned index, const galTexture& t);
    [[nodiscard]] bool SetStrId(unsigned index, const HashString& v) { return mObject && mObject->SetParam(index, v); }
};

} // namespace qor
