/*
 * Writes per-group values into the shader parameters of objects' materials. A CShaderBinder is a
 * short list of slots and untyped value pointers; CParamsBinder walks objects, visuals and
 * materials, gets one binder per shader id from _GetBinder and lets it update each material.
 * Binders are cached in mCache for a single _Update call, because they carry the data of that
 * call's user pointer.
 */
#include "gfx/renderservices/phases/CParamsBinder.h"

#include "gal/base/Color.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/base/TextureBase.h"
#include "numeric/matrix.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CVisual.h"
#include "numeric/vector.h"

namespace qor::gfx {

namespace {

// Left without a general body on purpose of use: a type without its own specialisation below fails
// at link time.
template <class T> bool Equal(const T& a, const T& b);

template <> bool Equal(const GVec3<float>& a, const GVec3<float>& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

template <> bool Equal(const gal::TColor& a, const gal::TColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

template <> bool Equal(const GMat4x4<float>& a, const GMat4x4<float>& b)
{
    for (unsigned i = 0; i < 16; ++i)
        if (!(a.m[i] == b.m[i])) return false;
    return true;
}

// Compares identity, not content: two textures with the same pixels still count as different.
template <> bool Equal(const dtl::CRefPtrConst<gal::CTextureBase>& a, const dtl::CRefPtrConst<gal::CTextureBase>& b)
{
    return a.get() == b.get();
}

template <> bool Equal(const float& a, const float& b) { return a == b; }

template <class T> void Write(CMaterial* material, std::uint32_t slot, const void* value)
{
    const T& v = *static_cast<const T*>(value);
    const T* held = material->GetParam<T>(slot);
    // Skipping an equal value spares the write, which could make the material give up a shared
    // instance for its own copy.
    if (!held || Equal(*held, v)) return;
    (void)material->SetParam<T>(slot, v);
}

} // namespace

// Stores the pointer, not the value, so the value must live until the last Update. Its type must
// be the one the slot was looked up with, because Update casts by the slot's type alone. A missing
// parameter, with its negative slot, is refused here, so callers need not check.
bool CShaderBinder::Add(std::int32_t slot, const void* value)
{
    if (slot < 0 || mCount >= kMaxEntries) return false;
    mEntries[mCount++] = TEntry{slot, value};
    return true;
}

bool CShaderBinder::Update(CMaterial* material) const
{
    for (std::uint32_t i = 0; i < mCount; ++i) {
        // Asked again for every entry: a write may have replaced a shared
        // instance by the material's own copy.
        const gal::CShaderInstance* instance = material ? material->GetInstance() : nullptr;
        if (!instance) return true;
        const auto slot = static_cast<std::uint32_t>(mEntries[i].mSlot);
        // The slots came from another instance of the shader, perhaps, so the index is checked
        // against this one before its type is read.
        if (slot >= instance->GetParams().size()) continue;
        const CPropType* type = instance->GetParams().mRaw.type(slot);
        if (IsPropTypeOf<GVec3<float>>(type))
            Write<GVec3<float>>(material, slot, mEntries[i].mValue);
        else if (IsPropTypeOf<gal::TColor>(type))
            Write<gal::TColor>(material, slot, mEntries[i].mValue);
        else if (IsPropTypeOf<GMat4x4<float>>(type))
            Write<GMat4x4<float>>(material, slot, mEntries[i].mValue);
        else if (IsPropTypeOf<dtl::CRefPtrConst<gal::CTextureBase>>(type))
            Write<dtl::CRefPtrConst<gal::CTextureBase>>(material, slot, mEntries[i].mValue);
        else if (IsPropTypeOf<float>(type))
            Write<float>(material, slot, mEntries[i].mValue);
    }
    return true;
}

CParamsBinder::~CParamsBinder() { mCache.clear(); }

// Empties the entries but keeps the size, so the next call need not grow the cache again.
void CParamsBinder::_Clear()
{
    for (const CShaderBinder*& entry : mCache) entry = nullptr;
}

void CParamsBinder::BindObject(const CScnObj* object, const void* user)
{
    for (int v = 0; v < object->GetNumVisuals(); ++v) {
        const CVisual* visual = object->GetVisual(v);
        if (!visual) continue;
        for (std::uint32_t m = 0; m < visual->GetMaterialCount(); ++m) {
            CMaterial* material = visual->GetMaterial(m);
            const gal::CShaderInstance* instance = material ? material->GetInstance() : nullptr;
            const gal::CShader* shader = instance ? instance->GetShader() : nullptr;
            if (!shader) continue;
            const std::uint32_t id = shader->GetID();
            // The id is used as an index: id 7 needs 8 entries. If the cache cannot grow, this
            // material is left unbound.
            if (id >= mCache.size() && !mCache.resize(id + 1, nullptr)) continue;
            // The first instance met for a shader supplies the slots for all its materials in this
            // call. A null binder is not remembered, so it is asked for again at the next
            // material.
            if (!mCache[id]) mCache[id] = _GetBinder(*instance, user);
            if (const CShaderBinder* binder = mCache[id]) (void)binder->Update(material);
        }
    }
    // Binding may have dirtied the visuals: refresh them now, time standing.
    const_cast<CScnObj*>(object)->UpdateForRender(0, 0);
}

bool CParamsBinder::_Update(const dtl::svector<const CScnFrame*>& objects, const void* user)
{
    for (const CScnFrame* frame : objects)
        if (frame && frame->GetType() == eFrameType_Object) BindObject(static_cast<const CScnObj*>(frame), user);
    // Without this the next group would be given binders still filled for this one.
    _Clear();
    return true;
}

bool CParamsBinder::_Update(const dtl::svector<const CScnObj*>& objects, const void* user)
{
    for (const CScnObj* object : objects)
        if (object) BindObject(object, user);
    _Clear();
    return true;
}

// Leaves id untouched when the instance has no shader, so the caller must check the result first.
bool CParamsBinder::_ShaderId(const gal::CShaderInstance& instance, std::uint32_t& id)
{
    const gal::CShader* shader = instance.GetShader();
    if (!shader) return false;
    id = shader->GetID();
    return true;
}

} // namespace qor::gfx
