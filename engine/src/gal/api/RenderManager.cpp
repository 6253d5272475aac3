// Render manager: construction and destruction, resource creation and
// release, the shader registry, iteration, the context-loss passes, the
// shader-instance pool and the built-in texture loaders.
#include "gal/RenderManager.h"

#include <new>
#include <utility>

#include "dtl/stride_iterator.h"
#include "gal/BakedTexture.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderAPI.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/galGID.h"
#include "gal/base/ProgramBase.h"
#include "vyn/stats.h"

namespace qor::gal {

namespace {

using HStr = CRenderManager::HStr;

// Adapts a typed delegate (or a callable) to the untyped walk of a pool.
template <class T, class Fn> struct TPoolVisitor {
    Fn mFn;
    bool Visit(void* record) { return mFn(static_cast<T*>(record)); }
    bool VisitConst(const void* record) { return mFn(static_cast<const T*>(record)); }
};

template <class T, class Fn> bool WalkPool(dtl::rawPool<dtl::dlList>& pool, Fn fn)
{
    TPoolVisitor<T, Fn> visitor{std::move(fn)};
    return pool.ForAll(dtl::bind_method<&TPoolVisitor<T, Fn>::Visit>(&visitor));
}

template <class T, class Fn> bool WalkPoolConst(const dtl::rawPool<dtl::dlList>& pool, Fn fn)
{
    TPoolVisitor<T, Fn> visitor{std::move(fn)};
    return pool.ForAll(dtl::bind_method<&TPoolVisitor<T, Fn>::VisitConst>(&visitor));
}

// Adds to a statistic of the group "gal"; nothing without a statistics
// manager. Ids are looked up at every call: the statistics may be started
// again between two render managers.
void AddGalStat(const char* name, int delta)
{
    const unsigned int id = vyn::Stats_FindOrCreate<int>(HStr("gal"), HStr(name));
    if (id != vyn::kStatInvalid) vyn::Stats_Add<int>(id, delta);
}

const dtl::CRefPtrConst<CShader> sNoShader;

// One page of 4096 bytes holds as many records as fit after the page trailer.
bool InitPool(dtl::rawPool<dtl::dlList>& pool, std::size_t size, const char* name)
{
    return pool.Init(static_cast<std::uint32_t>(size), CRenderManager::kPageBytes, name, 0);
}

} // namespace

// ---- construction and destruction ----

CRenderManager::CRenderManager(CRenderAPI* api)
{
    if (!api || !api->GetDisplay()) return;
    mRenderAPI = api;
    (void)mShaderMap.Reserve(32); // only spares growth: the registry grows on demand
    (void)mPasses.reserve(8);     // a hint: passes grow on demand
    // The first entry counts fresh ids; _TakeId adds it when this cannot.
    (void)mFreeShaderIds.push_back(0u);

    InitPool(mTextures, sizeof(CTexture), "CRenderManager::Textures");
    InitPool(mBakedTextures, sizeof(CBakedTexture), "CRenderManager::BakedTextures");
    InitPool(mGeometries, sizeof(CGeometry), "CRenderManager::Geometries");
    InitPool(mShaders, sizeof(CShader), "CRenderManager::Shaders");
    InitPool(mShaderInstances, sizeof(CShaderInstance), "CShaderFactory::ShaderInstances");

    mScriptRegistered = _RegisterScript();

    mWhiteTexture = CreateTexture(HStr("WhiteTexture"),
                                  dtl::static_delegate<bool(CResource*, const dtl::any&), &LoadColoredTexture>(),
                                  dtl::any(0xFFFFFFFFu), true);
    mBlackTexture = CreateTexture(HStr("BlackTexture"),
                                  dtl::static_delegate<bool(CResource*, const dtl::any&), &LoadColoredTexture>(),
                                  dtl::any(0u), true);
    mErrorTexture =
        CreateTexture(HStr("ErrorTexture"),
                      dtl::static_delegate<bool(CResource*, const dtl::any&), &LoadErrorTexture>(), dtl::any(), true);
}

CRenderManager::~CRenderManager()
{
    mWhiteTexture.reset();
    mBlackTexture.reset();
    mErrorTexture.reset();
    // Globals can hold texture references: they go while the texture pool
    // that owns those records still exists.
    mGlobals.Remove(0, mGlobals.GetSize());
    if (mScriptRegistered) _UnregisterScript();
    mScriptRegistered = false;

    // A shader whose last reference goes is handed to DeleteShader, which
    // still needs this manager reachable through the render API.
    mShaderMap.Clear();
    mPrograms.ClearPrograms();
    mSharedBuffers.clear();
    mTargetsInUse.clear();
    mFreeTargets.clear();

    // Records that users still hold are not destroyed: their slots are only
    // marked free, so the pools can give their pages back.
    if (mTextures.GetLiveCount()) mTextures.ClearAll(nullptr);
    if (mGeometries.GetLiveCount()) mGeometries.ClearAll(nullptr);
    mRenderAPI = nullptr;

    // The remaining members go in reverse order of declaration.
}

// ---- ids ----

std::uint32_t CRenderManager::_TakeId(dtl::svector<std::uint32_t>& ids)
{
    // Ids only key the sorting of draws: without room for the counter every
    // shader shares id 0, which costs order, not correctness.
    if (ids.empty() && !ids.push_back(0u)) return 0;
    if (ids.size() == 1) return ids[0]++;
    const std::uint32_t id = ids.back();
    ids.pop_back();
    return id;
}

// An id without room in the list is never reused.
void CRenderManager::_FreeId(dtl::svector<std::uint32_t>& ids, std::uint32_t id) { (void)ids.push_back(id); }

// ---- creation ----

namespace {

template <class T, class... Args>
T* CreateIn(dtl::rawPool<dtl::dlList>& pool, const TResourceLoader& loader, const dtl::any& arg, bool load,
            Args&&... args)
{
    void* slot = pool.Alloc();
    if (!slot) return nullptr;
    T* record = ::new (slot) T(std::forward<Args>(args)...);
    record->SetLoader(loader, arg);
    if (!load || loader.empty()) return record;
    if (record->Load()) return record;
    record->~T();
    pool.Free(slot);
    return nullptr;
}

} // namespace

CTexture* CRenderManager::CreateTexture(const HStr& name, const TResourceLoader& loader, const dtl::any& arg, bool load)
{
    if (!mRenderAPI) return nullptr;
    return CreateIn<CTexture>(mTextures, loader, arg, load, name, mRenderAPI);
}

CBakedTexture* CRenderManager::CreateBakedTexture(const HStr& name, const TResourceLoader& loader, const dtl::any& arg,
                                                  bool load)
{
    if (!mRenderAPI) return nullptr;
    return CreateIn<CBakedTexture>(mBakedTextures, loader, arg, load, name, mRenderAPI);
}

CGeometry* CRenderManager::CreateGeometry(const HStr& name, const TResourceLoader& loader, const dtl::any& arg,
                                          bool load)
{
    if (!mRenderAPI) return nullptr;
    return CreateIn<CGeometry>(mGeometries, loader, arg, load, name, mRenderAPI);
}

CShader* CRenderManager::CreateShader(const HStr& name, const TResourceLoader& loader, const dtl::any& arg, bool load)
{
    if (!mRenderAPI) return nullptr;
    const std::uint32_t id = _TakeId(mFreeShaderIds);
    CShader* shader = CreateIn<CShader>(mShaders, loader, arg, load, name, id, mRenderAPI);
    // A shader that never came to be gives its number back.
    if (!shader) _FreeId(mFreeShaderIds, id);
    return shader;
}

void CRenderManager::ReleaseRecord(CResource* resource)
{
    if (!resource) return;
    CRenderAPI* api = resource->mRenderAPI;
    CRenderManager* manager = api ? api->GetRenderManager() : nullptr;
    if (!manager) return;
    dtl::rawPool<dtl::dlList>* pool = nullptr;
    switch (resource->mKind) {
    case eResourceTexture: pool = &manager->mTextures; break;
    case eResourceBakedTexture: pool = &manager->mBakedTextures; break;
    case eResourceGeometry: pool = &manager->mGeometries; break;
    case eResourceShader: manager->DeleteShader(static_cast<CShader*>(resource)); return;
    default: return;
    }
    // The slot is the whole record, which starts wherever the most derived
    // object starts.
    void* slot = dynamic_cast<void*>(resource);
    resource->~CResource();
    pool->Free(slot);
}

// ---- shader registry ----

bool CRenderManager::AddShader(const HStr& name, const dtl::CRefPtrConst<CShader>& shader, bool replace)
{
    if (!shader) return false;
    const std::int32_t i = mShaderMap.Find(name);
    if (i != mShaderMap.kNotFound) {
        if (!replace) return false;
        mShaderMap[static_cast<std::uint32_t>(i)].second = shader;
        return true;
    }
    return mShaderMap.Insert(name, shader) != mShaderMap.kNotFound;
}

const dtl::CRefPtrConst<CShader>& CRenderManager::GetShader(const HStr& name) const
{
    if (const auto* shader = mShaderMap.FindValue(name)) return *shader;
    if (const auto* shader = mShaderMap.FindValue(gid_Texture)) return *shader;
    return sNoShader;
}

void CRenderManager::DeleteShader(CShader* shader)
{
    if (!shader) return;
    _FreeId(mFreeShaderIds, shader->mID);
    shader->~CShader();
    mShaders.Free(shader);
    mPrograms.Collect();
}

// ---- iteration ----

bool CRenderManager::ForEachTexture(const dtl::delegate<bool(const CTextureBase*)>& fn) const
{
    return WalkPoolConst<CTexture>(mTextures, [&fn](const CTexture* t) { return fn(t); });
}

bool CRenderManager::ForEachBakedTexture(const dtl::delegate<bool(const CBakedTexture*)>& fn) const
{
    return WalkPoolConst<CBakedTexture>(mBakedTextures, [&fn](const CBakedTexture* t) { return fn(t); });
}

bool CRenderManager::ForEachGeometry(const dtl::delegate<bool(const CGeometry*)>& fn) const
{
    return WalkPoolConst<CGeometry>(mGeometries, [&fn](const CGeometry* g) { return fn(g); });
}

bool CRenderManager::ForEachShader(const dtl::delegate<bool(const CShader*)>& fn) const
{
    return WalkPoolConst<CShader>(mShaders, [&fn](const CShader* s) { return fn(s); });
}

// ---- context loss ----

bool CRenderManager::UnloadResources()
{
    auto unload = [](CResource* r) {
        // A resource without a loader cannot be given up and stays as it is.
        (void)r->Unload();
        return true;
    };
    WalkPool<CTexture>(mTextures, unload);
    WalkPool<CBakedTexture>(mBakedTextures, unload);
    WalkPool<CGeometry>(mGeometries, unload);
    WalkPool<CShader>(mShaders, unload);
    // Linked programs and compiled stages are objects of the context that is
    // going: the shaders' reload must link new ones instead of being handed
    // names that mean nothing in the next context.
    mPrograms.EndContext();
    WalkPool<CShaderInstance>(mShaderInstances, [](CShaderInstance* instance) {
        instance->_Update(true, true);
        return true;
    });
    for (std::uint32_t i = 0; i < mSharedBuffers.size();) {
        if (mSharedBuffers[i].third.get() && mSharedBuffers[i].third->GetRefCount() == 1) {
            const std::uint32_t last = mSharedBuffers.size() - 1;
            if (i != last) mSharedBuffers[i] = mSharedBuffers[last];
            mSharedBuffers.pop_back();
        } else {
            ++i;
        }
    }
    return mSharedBuffers.empty();
}

bool CRenderManager::ReloadResources()
{
    auto reload = [](CResource* r) {
        // A resource whose loader fails stays unloaded (the loader reported
        // why); the others still come back.
        if (r->HasLoader()) (void)r->Load();
        return true;
    };
    WalkPool<CShader>(mShaders, reload);
    WalkPool<CTexture>(mTextures, reload);
    WalkPool<CBakedTexture>(mBakedTextures, reload);
    WalkPool<CGeometry>(mGeometries, reload);
    WalkPool<CShaderInstance>(mShaderInstances, [](CShaderInstance* instance) {
        instance->_Update(true, true);
        return true;
    });
    return true;
}

// ---- shader instances ----

CShaderInstance* CRenderManager::CreateInstance()
{
    if (!mRenderAPI) return nullptr;
    void* slot = mShaderInstances.Alloc();
    if (!slot) return nullptr;
    AddGalStat("ShaderInstanceCount", 1);
    AddGalStat("ShaderInstanceSize", static_cast<int>(sizeof(CShaderInstance)));
    return ::new (slot) CShaderInstance();
}

void CRenderManager::FreeInstance(CShaderInstance* instance)
{
    if (!instance) return;
    AddGalStat("ShaderInstanceCount", -1);
    AddGalStat("ShaderInstanceSize", -static_cast<int>(sizeof(CShaderInstance)));
    instance->~CShaderInstance();
    mShaderInstances.Free(instance);
}

// ---- built-in texture loaders ----

bool CRenderManager::LoadColoredTexture(CResource* resource, const dtl::any& arg)
{
    if (!resource || resource->mKind != eResourceTexture) return false;
    auto* texture = static_cast<CTextureBase*>(resource);
    const std::uint32_t* held = arg.get<std::uint32_t>();
    // Texel bytes in memory order R, G, B, A: the value's bytes lowest first.
    const std::uint32_t value = held ? *held : 0u;
    const unsigned char texel[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    const dtl::TBaseStrideIterator data(dtl::TypeId<std::uint32_t>(), texel, texel + 4, 4, 4);
    return texture->Init2D(1, 1, 1, gid_R8G8B8A8, EFilterType(0), EFilterType(0), EWrapType(0), EWrapType(0), &data);
}

bool CRenderManager::LoadErrorTexture(CResource* resource, const dtl::any&)
{
    if (!resource || resource->mKind != eResourceTexture) return false;
    auto* texture = static_cast<CTextureBase*>(resource);
    // Noise seeded by the record's address, so the pattern differs between
    // runs: f(v) = v ^ ((v << 2) + (v >> 24)), modulo 2^32.
    auto next = [](std::uint32_t v) { return v ^ ((v << 2) + (v >> 24)); };
    unsigned char texels[16 * 16 * 4];
    std::uint32_t v = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(resource));
    for (std::uint32_t i = 0; i < 256; ++i) {
        v = next(v);
        texels[4 * i + 0] = static_cast<unsigned char>(v);
        texels[4 * i + 1] = static_cast<unsigned char>(v >> 8);
        texels[4 * i + 2] = static_cast<unsigned char>(v >> 16);
        texels[4 * i + 3] = static_cast<unsigned char>(v >> 24);
    }
    const dtl::TBaseStrideIterator data(dtl::TypeId<std::uint32_t>(), texels, texels + sizeof texels, 4, 4);
    return texture->Init2D(16, 16, 1, gid_R8G8B8A8, EFilterType(1), EFilterType(1), EWrapType(0), EWrapType(0), &data);
}

} // namespace qor::gal
