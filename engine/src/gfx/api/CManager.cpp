#include "gfx/api/CManager.h"

#include "gal/RenderAPI.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderManager.h"
#include "gfx/api/CAPI.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "gfx/visuals/CVisualPS.h"
#include "gfx/visuals/CVisualStd.h"
#include "res/CQDFFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "vyn/dbg/Notify.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/CMD5.h"

namespace qor::gfx {

namespace {

using HStr = CManager::HStr;

// The resource's name in the render manager: the file's full name.
HStr NameOf(const resFileId& file) { return HStr(file.GetFullText()); }

// The binary document of a file, loaded now: null when it is resident
// already or cannot be read (a generator then fails, as on the device).
res::CBinRes* ReloadDoc(res::CResManager* manager, const resFileId& file)
{
    if (!manager)
        return nullptr;
    return res::CResIdQDF<res::CBinRes>(manager, file).Reload();
}

} // namespace

CManager::CManager() { (void)mMaterials.Init(4096, "CManager::Materials", 0); }

CManager::~CManager()
{
    Done();
    mFactories.clear();
    mMaterials.End();
}

dtl::CRefPtr<CMaterial> CManager::CreateMaterial(const dtl::CRefPtrConst<gal::CShader>& shader,
                                                 const res::CResRef& node, const gal::CGeometry* geometry)
{
    CMaterial* material = mMaterials.New();
    if (!material)
        return {};
    if (!material->Init(shader, geometry, res::CResLock(node), this)) {
        mMaterials.Delete(material);
        return {};
    }
    return dtl::CRefPtr<CMaterial>(material);
}

void CManager::DeleteMaterial(CMaterial* material) { mMaterials.Delete(material); }

bool CManager::MarkMaterialsDirty()
{
    struct TMark {
        bool Do(void* m)
        {
            static_cast<CMaterial*>(m)->SetDirty();
            return true;
        }
    } mark;
    return mMaterials.ForAll(dtl::delegate<bool(void*)>(&mark, &TMark::Do));
}

bool CManager::Init(CAPI* api, res::CResManager* resManager)
{
    QOR_CHECK(api != nullptr, "CManager::Init: CAPI can't be null here!!");
    QOR_CHECK(resManager != nullptr, "CManager::Init: CResManager can't be null here!!");
    mResManager = resManager;
    mAPI = api;
    if (!resManager || !resManager->IsInitialized() || !api)
        Done();
    // Every kind built so far registers its factory, initialised or not.
    (void)CVisualStd::RegisterFactory(this);
    (void)CVisualPS::RegisterFactory(this);
    (void)CVisualLensFlare::RegisterFactory(this);
    return mAPI != nullptr;
}

void CManager::Done()
{
    if (!mAPI)
        return;
    Garbage();
    mAPI = nullptr;
    if (mShaders.GetCount() || mTextures.GetCount() || mMeshes.GetCount())
        if (res::CQDFFactory* f = mResManager ? mResManager->FindFactory<res::CQDFFactory>() : nullptr)
            f->DumpLoadedResources();
    mShaders.Clear();
    mTextures.Clear();
    mMeshes.Clear();
    // Queued bakes hold their textures: they go with the render manager.
    mBakeQueue.clear();
    mBakedTextures.Clear();
}

gal::CRenderManager* CManager::GetRenderManager() const
{
    gal::CRenderAPI* render = mAPI ? mAPI->GetRenderAPI() : nullptr;
    return render ? render->GetRenderManager() : nullptr;
}

vyn::THashValue<4> CManager::KeyOf(const resFileId& file)
{
    vyn::THashValue<4> key;
    vyn::io::CFileSystem* fs = vyn::io::CFileSystem::GetInstance();
    if (fs && !file.IsEmpty())
        key = fs->GetFileMD5(vyn::io::CFileId(file));
    if (key.IsZero()) {
        // No digest (a loose file, or a missing one): its lower-cased path
        // names it, behind a prefix no file content can be confused with.
        vyn::CMD5 md5;
        static const unsigned char kTag[] = "qor:gfx:path:";
        md5.AddData(kTag, sizeof kTag - 1);
        const char* name = file.GetFullText();
        for (; *name; ++name) {
            const char c = *name;
            const unsigned char lower = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            md5.AddData(&lower, 1);
        }
        md5.GetHash(key);
    }
    return key;
}

dtl::CRefPtr<gal::CShader> CManager::GetShader(const resFileId& file)
{
    gal::CRenderManager* rm = GetRenderManager();
    if (!rm)
        return {};
    const vyn::THashValue<4> key = KeyOf(file);
    if (auto* hit = mShaders.Find(key))
        return hit->second;
    gal::CShader* shader = rm->CreateShader(NameOf(file), gal::TResourceLoader(this, &CManager::_GenerateShaderFromRes),
                                            dtl::any(resFileId(file)), true);
    (void)mShaders.Add(key, shader);
    return dtl::CRefPtr<gal::CShader>(shader);
}

dtl::CRefPtr<gal::CTextureBase> CManager::GetTexture(const resFileId& file)
{
    gal::CRenderManager* rm = GetRenderManager();
    if (!rm)
        return {};
    const vyn::THashValue<4> key = KeyOf(file);
    if (auto* hit = mTextures.Find(key))
        return hit->second;
    gal::CTextureBase* texture = rm->CreateTexture(
        NameOf(file), gal::TResourceLoader(this, &CManager::_GenerateTextureFromRes), dtl::any(resFileId(file)), true);
    (void)mTextures.Add(key, texture);
    return dtl::CRefPtr<gal::CTextureBase>(texture);
}

dtl::CRefPtr<gal::CGeometry> CManager::GetMesh(const resFileId& file, std::uint32_t mask)
{
    gal::CRenderManager* rm = GetRenderManager();
    if (!rm)
        return {};
    const vyn::THashValue<4> digest = KeyOf(file);
    vyn::THashValue<5> key;
    for (unsigned i = 0; i < 4; ++i)
        key.mWords[i] = digest.mWords[i];
    key.mWords[4] = mask;
    if (auto* hit = mMeshes.Find(key))
        return hit->second;
    gal::CGeometry* mesh =
        rm->CreateGeometry(NameOf(file), gal::TResourceLoader(this, &CManager::_GenerateGeometryFromRes),
                           dtl::any(dtl::pair<resFileId, unsigned int>(resFileId(file), mask)), true);
    (void)mMeshes.Add(key, mesh);
    return dtl::CRefPtr<gal::CGeometry>(mesh);
}

res::CResRef CManager::GetDesc(const resFileId& file)
{
    if (!mResManager)
        return {};
    return res::CResRef(res::CResIdQDF<res::CBinRes>(mResManager, file).Load());
}

bool CManager::_GenerateShaderFromRes(gal::CResource* res, const dtl::any& arg)
{
    const resFileId* file = arg.get<resFileId>();
    if (!file || !res)
        return false;
    const res::CResRef doc(ReloadDoc(mResManager, *file));
    const res::CResLock lock(doc);
    if (!lock.GetRes() || lock.IsEmpty())
        return false;
    return static_cast<gal::CShader*>(res)->Init(lock);
}

bool CManager::_GenerateTextureFromRes(gal::CResource* res, const dtl::any& arg)
{
    const resFileId* file = arg.get<resFileId>();
    if (!file || !res)
        return false;
    res::CBinRes* bin = ReloadDoc(mResManager, *file);
    const res::CResRef doc(bin);
    bool ok;
    {
        const res::CResLock lock(doc);
        if (!lock.GetRes() || lock.IsEmpty())
            return false;
        ok = static_cast<gal::CTextureBase*>(res)->Init(lock);
    }
    // The pixels live on the device now.
    if (ok)
        (void)bin->ReleaseBinaryData();
    return ok;
}

bool CManager::_GenerateGeometryFromRes(gal::CResource* res, const dtl::any& arg)
{
    const auto* payload = arg.get<dtl::pair<resFileId, unsigned int>>();
    if (!payload || !res)
        return false;
    const res::CResRef doc(ReloadDoc(mResManager, payload->first));
    const res::CResLock lock(doc);
    if (!lock.GetRes() || lock.IsEmpty())
        return false;
    return static_cast<gal::CGeometry*>(res)->Init(lock, payload->second);
}

bool CManager::RegisterVisualFactory(const TVisualFactory& factory)
{
    (void)mFactories.push_back(factory);
    return true;
}

const CManager::TVisualFactory* CManager::FindFactory(const HStr& type) const
{
    for (const TVisualFactory& f : mFactories)
        if (f.mType == type)
            return &f;
    return nullptr;
}

dtl::CRefPtr<CVisual> CManager::CreateVisual(const res::CResRef& node, const HStr& type)
{
    const TVisualFactory* f = FindFactory(type);
    if (!f || !f->mCreate)
        return {};
    return dtl::CRefPtr<CVisual>(f->mCreate(node, type, this));
}

dtl::CRefPtr<CVisual> CManager::CreateVisual(const resFileId& file)
{
    const res::CResRef doc = GetDesc(file);
    const res::CResLock root(doc);
    const res::CResLock typeLock = root(gid_Type);
    const HStr type = typeLock.GetType() == res::eId ? typeLock.AsStrId(HStr()) : HStr(gid_visStd);
    return CreateVisual(doc, type);
}

void CManager::DeleteVisual(CVisual* visual)
{
    if (!visual)
        return;
    const TVisualFactory* f = FindFactory(visual->GetType());
    if (f && f->mDelete)
        f->mDelete(visual);
}

void CManager::Garbage()
{
    mTextures.Sweep();
    mShaders.Sweep();
    mMeshes.Sweep();
    mBakedTextures.Sweep();
    if (mResManager)
        while (mResManager->Garbage(-1) != 0) {
        }
}

bool CManager::UnloadResources()
{
    Garbage();
    gal::CRenderManager* rm = GetRenderManager();
    if (rm)
        (void)rm->UnloadResources();
    return MarkMaterialsDirty();
}

bool CManager::ReloadResources()
{
    gal::CRenderManager* rm = GetRenderManager();
    const bool reloaded = rm && rm->ReloadResources();
    return MarkMaterialsDirty() && reloaded;
}


} // namespace qor::gfx
