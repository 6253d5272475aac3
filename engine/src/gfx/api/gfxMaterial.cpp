/*
 * Reads and writes a material's parameters by index. FindTexture turns a name into such an index,
 * and the typed getters fetch the value through GetParam, falling back to an empty handle, 0 or a
 * default string when there is no material or GetParam gives null.
 */
#include "gfx/api/gfxMaterial.h"

namespace qor {

namespace {
using TTexRef = dtl::CRefPtrConst<gal::CTextureBase>;
using TGeoRef = dtl::CRefPtrConst<gal::CGeometry>;
} // namespace

unsigned gfxMaterial::FindTexture(const HashString& name) const
{
    // The key carries the texture reference type beside the name, the same type that GetTexture
    // and SetTexture use.
    return mObject ? mObject->Find(CPropDef(name, PropTypeOf<TTexRef>())) : kInvalid;
}

galTexture gfxMaterial::GetTexture(unsigned index) const
{
    const TTexRef* t = mObject ? mObject->GetParam<TTexRef>(index) : nullptr;
    return t ? galTexture(t->get()) : galTexture();
}

galMesh gfxMaterial::GetMesh(unsigned index) const
{
    const TGeoRef* g = mObject ? mObject->GetParam<TGeoRef>(index) : nullptr;
    return g ? galMesh(g->get()) : galMesh();
}

float gfxMaterial::GetReal(unsigned index) const
{
    const float* v = mObject ? mObject->GetParam<float>(index) : nullptr;
    // A result of 0 can also be a stored 0, so it does not prove that the parameter is missing.
    return v ? *v : 0.0f;
}

gfxMaterial::HashString gfxMaterial::GetStrId(unsigned index) const
{
    const HashString* v = mObject ? mObject->GetParam<HashString>(index) : nullptr;
    return v ? *v : HashString();
}

bool gfxMaterial::SetTexture(unsigned index, const galTexture& t)
{
    return mObject && mObject->SetParam(index, TTexRef(t.Get()));
}

} // namespace qor
