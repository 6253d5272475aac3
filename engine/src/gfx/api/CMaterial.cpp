/*
 * Builds a material from a shader's constant table, overlaid with values from a document, and
 * keeps the resulting shader instance in step with later changes. An instance obtained from the
 * shader is treated as shared: mShared stays true until MakePrivate clones it, and parameter
 * writes go through that clone. Init, Rebind and MakePrivate replace mInstance and bump the draw
 * list stamp. The material also listens to its shader for reloads and to its baked textures for
 * invalidation, passing undrawn textures to the manager's bake queue. Both registrations carry a
 * pointer to the material, so Unregister must run before it dies.
 */
#include "gfx/api/CMaterial.h"

#include <cmath>

#include "gal/base/Color.h"
#include "gal/base/TextureBase.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CVisual.h"
#include "vyn/ptable/CPropRange.h"

namespace qor::gfx {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TTexRef = dtl::CRefPtrConst<gal::CTextureBase>;
using TGeoRef = dtl::CRefPtrConst<gal::CGeometry>;
using TBakedRef = dtl::CRefPtr<gal::CBakedTexture>;

// Adding and removing both build the delegate here, so removal is handed an equal one and no copy
// has to be stored.
gal::CBakedTexture::TCallback BakedListener(CMaterial* m)
{
    return gal::CBakedTexture::TCallback(m, &CMaterial::OnBakedTextureInvalid);
}

gal::TResourceListener ReloadListener(CMaterial* m) { return gal::TResourceListener(m, &CMaterial::OnShaderReloaded); }

bool IsNumber(res::EType t) { return t == res::eUnsigned || t == res::eInt || t == res::eFloat; }

// A float parameter from a number of any kind, converted by value.
bool ReadFloat(const res::CResLock& node, float& out)
{
    switch (node.GetType()) {
    case res::eFloat: out = node.AsFloat(0); return true;
    case res::eInt: out = static_cast<float>(node.AsInt(0)); return true;
    case res::eUnsigned: out = static_cast<float>(node.AsUnsigned(0)); return true;
    default: return false;
    }
}

// An unsigned parameter: a non-negative whole number in range.
bool ReadUnsigned(const res::CResLock& node, unsigned& out)
{
    switch (node.GetType()) {
    case res::eUnsigned: out = node.AsUnsigned(0); return true;
    case res::eInt: {
        const int v = node.AsInt(-1);
        if (v < 0) return false;
        out = static_cast<unsigned>(v);
        return true;
    }
    case res::eFloat: {
        const double v = node.AsFloat(-1);
        // The range test is negated so that NaN, which fails both comparisons, is refused too. 3.0
        // passes and gives 3; 2.5 is refused because its floor is 2; the range check also keeps
        // the cast below defined.
        if (!(v >= 0.0 && v <= 4294967295.0) || std::floor(v) != v) return false;
        out = static_cast<unsigned>(v);
        return true;
    }
    default: return false;
    }
}

// Needs an array of exactly four numbers of any numeric kind. A failure part way leaves the
// earlier elements of out written, so callers use it only on success.
bool ReadFour(const res::CResLock& node, float (&out)[4])
{
    if (node.GetType() != res::eArray || node.GetCount() != 4) return false;
    for (std::uint32_t i = 0; i < 4; ++i) {
        const res::CResLock v = node.ArrayVal(i);
        if (!IsNumber(v.GetType()) || !ReadFloat(v, out[i])) return false;
    }
    return true;
}

// The returned pointer is dropped: the call is made only for its effect on the table entry.
void Mark(CPropTable& t, std::uint32_t i) { (void)t.GetValuePtr(i); }

} // namespace

// Unregistering comes first, while the manager and the baked textures can still be told to drop
// their pointers to this material. The stamp is bumped last, once the instance and subsets are
// gone.
CMaterial::~CMaterial()
{
    Unregister();
    mInstance.reset();
    mSubsets.clear();
    CDrawListStamp::Bump();
}

// The stamp is bumped when the reference is handed out, not when it is written through. Fetch it
// anew for each edit instead of keeping it.
dtl::svector<std::uint32_t>& CMaterial::EditSubsets()
{
    CDrawListStamp::Bump();
    return mSubsets;
}

// Can be repeated without harm: the watched list is emptied and mListened is reset, so a second
// call, such as the destructor's after DeleteMe, finds no registration to remove.
void CMaterial::Unregister()
{
    UnwatchBaked();
    if (mListened) {
        (void)const_cast<gal::CShader*>(mListened.get())->RemoveListener(ReloadListener(this));
        mListened.reset();
    }
}

void CMaterial::DeleteMe()
{
    Unregister();
    // The material may be gone after this call, so no member is touched past it.
    if (mManager) mManager->DeleteMaterial(this);
}

bool CMaterial::Init(const dtl::CRefPtrConst<gal::CShader>& shader, const gal::CGeometry* geometry,
                     const res::CResLock& params, CManager* manager)
{
    mManager = manager;
    mVisual = nullptr;
    if (!shader) return false;
    if (!const_cast<gal::CShader*>(shader.get())->AddListener(ReloadListener(this))) return false;
    // Set only once the listener is in place, because Unregister takes a non-null mListened to
    // mean there is one to remove.
    mListened = shader;

    CPropTable table = shader->GetConstants().Clone();
    if (table.IsEmpty()) {
        Unregister();
        return false;
    }
    if (TGeoRef* g = table.GetValueAs<TGeoRef>(0)) *g = TGeoRef(geometry);

    // Parameters that are not a dictionary are no error: the material then takes the shader's
    // constants as they are, apart from the geometry.
    const bool haveParams = params.GetType() == res::eDict;
    for (std::uint32_t i = 0; haveParams && i < table.GetSize(); ++i) {
        const res::CResLock node = params(table.GetName(i));
        // An entry the document leaves out keeps the shader's own constant and is not marked.
        if (node.IsEmpty()) continue;
        const CPropType* type = table.GetType(i);
        bool ok = true;
        if (IsPropTypeOf<TBakedRef>(type)) {
            // Stricter than the plain texture case below: anything but a non-empty file id fails
            // the whole Init. A valid id for which the manager returns no texture is accepted and
            // leaves the default.
            const resFileId file = node.GetType() == res::eFileId ? node.AsFile(resFileId()) : resFileId();
            ok = !file.IsEmpty();
            if (ok && manager)
                if (const auto texture = manager->GetBakedTexture(file)) *table.GetValueAs<TBakedRef>(i) = texture;
        } else if (IsPropTypeOf<TTexRef>(type)) {
            // An empty or unreadable file leaves the default texture in place, and Init goes on.
            const resFileId file = node.AsFile(resFileId());
            if (!file.IsEmpty() && manager)
                if (const auto texture = manager->GetTexture(file))
                    *table.GetValueAs<TTexRef>(i) = TTexRef(texture.get());
        } else if (IsPropTypeOf<HStr>(type)) {
            ok = node.GetType() == res::eId;
            if (ok) *table.GetValueAs<HStr>(i) = node.AsStrId(HStr());
        } else if (IsPropTypeOf<float>(type)) {
            float v = 0;
            ok = ReadFloat(node, v);
            if (ok) *table.GetValueAs<float>(i) = v;
        } else if (IsPropTypeOf<unsigned>(type)) {
            unsigned v = 0;
            ok = ReadUnsigned(node, v);
            if (ok) *table.GetValueAs<unsigned>(i) = v;
        } else if (IsPropTypeOf<gal::TColor>(type)) {
            float f[4];
            ok = ReadFour(node, f);
            if (ok) *table.GetValueAs<gal::TColor>(i) = gal::TColor{f[0], f[1], f[2], f[3]};
        } else if (IsPropTypeOf<GVec4<float>>(type)) {
            float f[4];
            ok = ReadFour(node, f);
            if (ok) *table.GetValueAs<GVec4<float>>(i) = GVec4<float>{f[0], f[1], f[2], f[3]};
        } else {
            // This also covers the geometry entry: a document that gives a value under its name
            // makes Init fail.
            ok = false; // a kind a document cannot give
        }
        if (!ok) {
            Unregister();
            return false;
        }
        Mark(table, i);
    }
    mInstance = shader->GetInstance(table);
    // The shader may hand the same instance to other materials, so the first write has to clone it
    // through MakePrivate.
    mShared = true;
    CDrawListStamp::Bump();
    if (!mInstance) {
        Unregister();
        return false;
    }
    WatchBaked();
    return true;
}

// Rebuilds the watch list from the current instance's parameters. It starts by unwatching, which
// also takes this material out of the bake queue; the last loop then queues the undrawn textures
// again.
void CMaterial::WatchBaked()
{
    UnwatchBaked();
    if (!mInstance) return;
    const ptable& params = mInstance->GetParams();
    for (std::uint32_t i = 0; i < params.size(); ++i) {
        if (!IsPropTypeOf<TBakedRef>(params.mRaw.type(i))) continue;
        const auto* ref = static_cast<const TBakedRef*>(params.mRaw.value(i));
        if (!ref || !*ref || !mBaked.push_back(*ref)) continue;
        if (!(*ref)->AddCallback(BakedListener(this))) {
            // mBaked holds only textures that accepted the callback, so UnwatchBaked removes just
            // what was added.
            mBaked.pop_back();
            continue;
        }
    }
    // Textures not drawn yet are asked for now.
    for (std::uint32_t i = 0; i < mBaked.size(); ++i)
        if (!mBaked[i]->IsBaked()) OnBakedTextureInvalid(mBaked[i].get());
}

void CMaterial::UnwatchBaked()
{
    for (const TBakedRef& texture : mBaked) (void)texture->RemoveCallback(BakedListener(this));
    mBaked.clear();
    // The bake queue stores plain material pointers and follows them when drawing, so they must be
    // dropped here before the material can go.
    if (mManager) mManager->ForgetMaterial(this);
}

// Handles both states of a texture. One already baked only needs the visual marked dirty; one not
// baked is queued under the pass that samples it. A texture found in no pass's baked slot is not
// queued.
void CMaterial::OnBakedTextureInvalid(const gal::CBakedTexture* texture)
{
    if (!texture) return;
    if (texture->IsBaked()) {
        SetDirty();
        return;
    }
    const gal::CShader* shader = mInstance ? mInstance->GetShader() : nullptr;
    if (!shader || !mManager) return;
    // The first pass whose baked slot holds this texture.
    const ptable& params = mInstance->GetParams();
    for (std::uint32_t p = 0; p < gal::CShader::kMaxPasses; ++p) {
        // Bit p of mBakedPasses stands for pass p: a mask of 5 (binary 101) leaves passes 0 and 2
        // to be looked at. A negative slot means the pass has none.
        if (!((shader->mBakedPasses >> p) & 1u) || shader->mBakedSlots[p] < 0) continue;
        const std::uint32_t slot = static_cast<std::uint32_t>(shader->mBakedSlots[p]);
        if (slot >= params.size() || !IsPropTypeOf<TBakedRef>(params.mRaw.type(slot))) continue;
        const auto* ref = static_cast<const TBakedRef*>(params.mRaw.value(slot));
        if (ref && ref->get() == texture) {
            mManager->AddTexture2Bake(*ref, p, this);
            return;
        }
    }
}

namespace {

// Returns false when entry i is not a T, which lets the caller try the next type. The range is
// given the address of the value inside the instance, so animation writes straight into the
// parameters; the entry is flagged and the instance made dirty beforehand.
template <class T> bool ExposeParam(CPropRange& range, gal::CShaderInstance& instance, std::uint32_t i)
{
    if (!IsPropTypeOf<T>(instance.GetParams().mRaw.type(i))) return false;
    T* value = static_cast<T*>(instance.GetParams().mRaw.value(i));
    if (!value) return false;
    instance.mDirty = true;
    instance.GetParams().mRaw.entry(i)->mFlags |= 1u;
    const CPropDef def(CPropDef(instance.GetParams().mRaw.entry(i)->mDef).GetName(), PropPointerTypeOf<T>());
    (void)range.Add(def, &value);
    return true;
}

} // namespace

void CMaterial::AddAnimProps(CPropRange& range)
{
    // Animation writes into the instance: it must be this material's alone.
    gal::CShaderInstance* own = MakePrivate();
    if (!own) return;
    const std::uint32_t n = own->GetParams().size();
    for (std::uint32_t i = 0; i < n; ++i)
        if (!ExposeParam<float>(range, *own, i)) (void)ExposeParam<gal::TColor>(range, *own, i);
    // Brings the instance up to date once after the loop, not once per exposed parameter.
    if (own->mDirty) own->_Update(false, true);
}

// Every check runs before MakePrivate, so a refused value neither clones the instance nor marks
// anything dirty. The value must be of the parameter's type family, in its direct or pointer form.
bool CMaterial::SetParamValue(std::uint32_t index, const CPropType* type, const void* value)
{
    if (!mInstance || !type || !value || index >= mInstance->GetParams().size()) return false;
    const CPropType* param = mInstance->GetParams().mRaw.type(index);
    if (!param || !param->IsSameFamily(type) || !mInstance->GetParams().mRaw.value(index)) return false;
    gal::CShaderInstance* own = MakePrivate();
    if (!own) return false;
    SetDirty();
    own->mDirty = true;
    own->GetParams().mRaw.entry(index)->mFlags |= 1u;
    // Both addresses hold a value (a pointer entry is read through its
    // pointer), so the value type's own copy serves either variant.
    param->mBuilder->mDirect->Copy(own->GetParams().mRaw.value(index), value);
    return true;
}

// Gives an instance that may be written to, cloning the shared one on first use and returning the
// same clone afterwards. If cloning fails, the material keeps its shared instance and the caller
// gets null.
gal::CShaderInstance* CMaterial::MakePrivate()
{
    if (!mInstance) return nullptr;
    if (mShared) {
        const dtl::CRefPtrConst<gal::CShaderInstance> copy = mInstance->Clone();
        if (!copy) return nullptr;
        mInstance = copy;
        mShared = false;
        CDrawListStamp::Bump();
    }
    // A private copy is on no shader's list: this material is its only user.
    return const_cast<gal::CShaderInstance*>(mInstance.get());
}

// Moves the material to a fresh instance of the shader, carrying over the values whose definitions
// the old instance also has. With keepGeometry false, entry 0 takes the given geometry and copying
// starts at 1, as the old geometry would otherwise overwrite it; with true, entry 0 is copied like
// the rest.
void CMaterial::Rebind(const gal::CShader* shader, const gal::CGeometry* geometry, bool keepGeometry)
{
    if (!shader || !mInstance) return;
    CPropTable table = shader->GetConstants().Clone();
    if (table.IsEmpty()) return;
    const ptable& current = mInstance->GetParams();
    if (!keepGeometry)
        if (TGeoRef* g = table.GetValueAs<TGeoRef>(0)) {
            *g = TGeoRef(geometry);
            Mark(table, 0);
        }
    for (std::uint32_t i = keepGeometry ? 0u : 1u; i < table.GetSize(); ++i) {
        const CPropDef def = table.GetDef(i);
        const int at = mInstance->Find(def);
        if (at < 0) continue;
        const CPropType* type = table.GetType(i);
        void* dst = table.GetValuePtr(i);
        const void* src = current.mRaw.value(static_cast<std::uint32_t>(at));
        if (type && dst && src) type->Copy(dst, src);
    }
    // If the shader gives no instance, the old one stays in use with its values.
    if (auto instance = shader->GetInstance(table)) {
        mInstance = instance;
        mShared = true;
        CDrawListStamp::Bump();
    }
    SetDirty();
}

void CMaterial::SetGeometry(const gal::CGeometry* geometry)
{
    if (mInstance) Rebind(mInstance->GetShader(), geometry, false);
}

void CMaterial::OnShaderReloaded(const gal::CResource* shader)
{
    // The null geometry is not used here, because keepGeometry is true.
    Rebind(static_cast<const gal::CShader*>(shader), nullptr, true);
}

void CMaterial::SetDirty()
{
    if (mVisual) mVisual->SetDirty();
}

std::uint32_t CMaterial::Find(const CPropDef& def) const
{
    const int i = mInstance ? mInstance->Find(def) : -1;
    return i < 0 ? CPropTableConst::INVALID_PROPERTY : static_cast<std::uint32_t>(i);
}

// A shared instance is simply referenced by both materials, while a private one is cloned so that
// writes to one copy do not reach the other. The copy registers its own listeners and gets no
// visual here.
dtl::CRefPtr<CMaterial> CMaterial::Clone() const
{
    if (!mManager) return {};
    dtl::CRefPtr<CMaterial> copy(mManager->NewMaterial());
    if (!copy) return {};
    copy->mManager = mManager;
    copy->mSubsets = mSubsets;
    copy->mShared = mShared;
    copy->mInstance = mShared ? mInstance : (mInstance ? mInstance->Clone() : mInstance);
    if (mListened && const_cast<gal::CShader*>(mListened.get())->AddListener(ReloadListener(copy.get())))
        copy->mListened = mListened;
    copy->WatchBaked();
    return copy;
}

} // namespace qor::gfx
