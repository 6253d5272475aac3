#include "gfx/api/CManager.h"

#include <cstdio>

#include "gal/RenderAPI.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderManager.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/gfxGID/gfxGID.h"
#include "res/CQDFFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/util_io.h"
#include "sal/DebugLog.h"
#include "vyn/Notify.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/CMD5.h"

namespace qor::gfx {

namespace {

using HStr = CManager::HStr;

// The resource's name in the render manager: the file's full name.
HStr NameOf(const resFileId& file) { return HStr(file.GetFullText()); }

// The document a generator builds from. A generator runs again for every
// name of a file and after every context loss, so the document may be
// resident already: a mesh's geometry keeps its document locked, another name
// of the same file loaded it, or nothing has swept it yet. A resident
// document is used as it is, unless a texture generator released its binary
// data after the upload; the file is then read again into a private copy, so
// the resident document and whoever holds it stay as they are. A kind whose
// resource keeps a lock past its generator (geometry) cannot use a copy that
// dies with the generator: it gets the resident document as it is.
class CSourceDoc {
public:
    CSourceDoc(res::CResManager* manager, const resFileId& file, bool mayCopy)
    {
        if (!manager) return;
        const res::CResIdQDF<res::CBinRes> id(manager, file);
        if (!id.mFactory) return;
        const bool resident = id.mFactory->Find(id, dtl::TypeId<res::CBinRes>()) != nullptr;
        res::CBinRes* doc = id.Load();
        if (!resident)
            mFresh = doc;
        else if (mayCopy && doc && IsReleased(*doc))
            mCopied = id.mFiles && res::LoadRes(*id.mFiles, id.mSource, mCopy);
        if (!mCopied) mRef = res::CResRef(doc);
    }
    CSourceDoc(const CSourceDoc&) = delete;
    CSourceDoc& operator=(const CSourceDoc&) = delete;

    // Empty when the document could not be read. Must go before this.
    res::CResLock Lock() const { return mCopied ? res::CResLock(&mCopy) : res::CResLock(mRef); }
    // The document when this generator loaded it: nobody else reads it yet,
    // so its binary data may be released. Null otherwise.
    res::CBinRes* GetFresh() const { return mFresh; }

private:
    // What ReleaseBinaryData leaves: nodes without arrays or texts.
    static bool IsReleased(const res::CBinRes& doc)
    {
        return doc.HasData() && doc.GetDataPtrCount() == 0 && doc.GetStrPtrCount() == 0 && doc.GetDataSize() == 0 &&
               doc.GetStrSize() == 0;
    }

    res::CResRef mRef;
    res::CBinRes* mFresh = nullptr;
    res::CUnmanagedRes mCopy;
    bool mCopied = false;
};

// A generator that could not build its resource says which file and why;
// the render manager only sees false.
bool Refuse(const char* kind, const resFileId& file, const char* why)
{
    char line[1200];
    std::snprintf(line, sizeof line, "CManager: %s %s: %s\n", kind, file.GetFullText(), why);
    QOR_LOG(eLibGfx, eLogError, "%s", line);
    return false;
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
    if (!material) return {};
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
    return mMaterials.ForAll(dtl::bind_method<&TMark::Do>(&mark));
}

bool CManager::Init(IGraphicsRoot* api, res::CResManager* resManager, vyn::io::CFileSystem* files)
{
    QOR_CHECK(api != nullptr, "CManager::Init: CAPI can't be null here!!");
    QOR_CHECK(resManager != nullptr, "CManager::Init: CResManager can't be null here!!");
    mResManager = resManager;
    mFiles = files;
    mAPI = api;
    if (!resManager || !resManager->IsInitialized() || !api) Done();
    return mAPI != nullptr;
}

void CManager::Done()
{
    if (!mAPI) return;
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

vyn::THashValue<4> CManager::KeyOf(const resFileId& file) const
{
    vyn::THashValue<4> key;
    if (mFiles && !file.IsEmpty()) key = mFiles->GetFileMD5(vyn::io::CFileId(file));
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
    if (!rm) return {};
    const vyn::THashValue<4> key = KeyOf(file);
    if (auto* hit = mShaders.Find(key)) return hit->second;
    gal::CShader* shader = rm->CreateShader(NameOf(file), gal::TResourceLoader(this, &CManager::_GenerateShaderFromRes),
                                            dtl::any(resFileId(file)), true);
    (void)mShaders.Add(key, shader);
    return dtl::CRefPtr<gal::CShader>(shader);
}

dtl::CRefPtr<gal::CTextureBase> CManager::GetTexture(const resFileId& file)
{
    gal::CRenderManager* rm = GetRenderManager();
    if (!rm) return {};
    const vyn::THashValue<4> key = KeyOf(file);
    if (auto* hit = mTextures.Find(key)) return hit->second;
    gal::CTextureBase* texture = rm->CreateTexture(
        NameOf(file), gal::TResourceLoader(this, &CManager::_GenerateTextureFromRes), dtl::any(resFileId(file)), true);
    (void)mTextures.Add(key, texture);
    return dtl::CRefPtr<gal::CTextureBase>(texture);
}

dtl::CRefPtr<gal::CGeometry> CManager::GetMesh(const resFileId& file, std::uint32_t mask)
{
    gal::CRenderManager* rm = GetRenderManager();
    if (!rm) return {};
    const vyn::THashValue<4> digest = KeyOf(file);
    vyn::THashValue<5> key;
    for (unsigned i = 0; i < 4; ++i) key.mWords[i] = digest.mWords[i];
    key.mWords[4] = mask;
    if (auto* hit = mMeshes.Find(key)) return hit->second;
    gal::CGeometry* mesh =
        rm->CreateGeometry(NameOf(file), gal::TResourceLoader(this, &CManager::_GenerateGeometryFromRes),
                           dtl::any(dtl::pair<resFileId, unsigned int>(resFileId(file), mask)), true);
    (void)mMeshes.Add(key, mesh);
    return dtl::CRefPtr<gal::CGeometry>(mesh);
}

res::CResRef CManager::GetDesc(const resFileId& file)
{
    if (!mResManager) return {};
    return res::CResRef(res::CResIdQDF<res::CBinRes>(mResManager, file).Load());
}

bool CManager::_GenerateShaderFromRes(gal::CResource* res, const dtl::any& arg)
{
    const resFileId* file = arg.get<resFileId>();
    if (!file || !res) return false;
    const CSourceDoc doc(mResManager, *file, true);
    const res::CResLock lock = doc.Lock();
    if (!lock.GetRes() || lock.IsEmpty()) return Refuse("shader", *file, "document cannot be read");
    if (!static_cast<gal::CShader*>(res)->Init(lock)) return Refuse("shader", *file, "document refused");
    return true;
}

bool CManager::_GenerateTextureFromRes(gal::CResource* res, const dtl::any& arg)
{
    const resFileId* file = arg.get<resFileId>();
    if (!file || !res) return false;
    const CSourceDoc doc(mResManager, *file, true);
    {
        const res::CResLock lock = doc.Lock();
        if (!lock.GetRes() || lock.IsEmpty()) return Refuse("texture", *file, "document cannot be read");
        if (!static_cast<gal::CTextureBase*>(res)->Init(lock)) return Refuse("texture", *file, "document refused");
    }
    // The pixels live on the device now. Only a document this load read
    // itself gives them up: a resident one may still be read by others.
    if (res::CBinRes* fresh = doc.GetFresh()) (void)fresh->ReleaseBinaryData();
    return true;
}

bool CManager::_GenerateGeometryFromRes(gal::CResource* res, const dtl::any& arg)
{
    const auto* payload = arg.get<dtl::pair<resFileId, unsigned int>>();
    if (!payload || !res) return false;
    const CSourceDoc doc(mResManager, payload->first, false);
    const res::CResLock lock = doc.Lock();
    if (!lock.GetRes() || lock.IsEmpty()) return Refuse("mesh", payload->first, "document cannot be read");
    if (!static_cast<gal::CGeometry*>(res)->Init(lock, payload->second))
        return Refuse("mesh", payload->first, "document refused");
    return true;
}

bool CManager::RegisterVisualFactory(const TVisualFactory& factory) { return mFactories.push_back(factory) != nullptr; }

const CManager::TVisualFactory* CManager::FindFactory(const HStr& type) const
{
    for (const TVisualFactory& f : mFactories)
        if (f.mType == type) return &f;
    return nullptr;
}

dtl::CRefPtr<CVisual> CManager::CreateVisual(const res::CResRef& node, const HStr& type)
{
    const TVisualFactory* f = FindFactory(type);
    if (!f || !f->mCreate) return {};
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
    if (!visual) return;
    const TVisualFactory* f = FindFactory(visual->GetType());
    if (f && f->mDelete) f->mDelete(visual);
}

void CManager::Garbage()
{
    mTextures.Sweep();
    mShaders.Sweep();
    mMeshes.Sweep();
    mBakedTextures.Sweep();
    if (mResManager)
        while (mResManager->Garbage(-1) != 0) {}
}

bool CManager::UnloadResources()
{
    Garbage();
    gal::CRenderManager* rm = GetRenderManager();
    if (rm) (void)rm->UnloadResources();
    return MarkMaterialsDirty();
}

bool CManager::ReloadResources()
{
    gal::CRenderManager* rm = GetRenderManager();
    const bool reloaded = rm && rm->ReloadResources();
    return MarkMaterialsDirty() && reloaded;
}

} // namespace qor::gfx
