#pragma once
// The graphics module's resource manager: shares shaders, textures and
// meshes through caches keyed by content, hands out the binary documents of
// resource files, and creates visuals through factories registered by type
// name.
//
// The manager never builds a GPU resource itself: on a miss it asks the
// render manager to create one with a generator (a delegate to one of the
// _Generate operations plus a copy of the file id), which the render manager
// runs at once and again after a context loss.
//
// A generator builds from the file's document whether or not it is resident
// already (another name of the same file, another vertex mask of a mesh, a
// rebuild after a context loss). A texture generator releases the binary
// data of a document it loaded itself once the pixels are on the device; a
// later generator that meets such a document reads the file again into a
// private copy. A generator that cannot build logs the file and the reason.
//
// Keys: the content digest the file system reports, so identical files share
// one resource. A file system that reports no digest (loose files) would key
// every such file to the all-zero digest and share one entry between
// unrelated files; such files are keyed by a digest of their path instead.
// Meshes add the vertex-format mask as a fifth word. A failed creation is
// remembered as a null entry until the next Garbage.
//
// Main thread only.

#include <cstdint>

#include "dtl/any.h"
#include "dtl/delegate.h"
#include "dtl/pair.h"
#include "dtl/pool.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/BakedTexture.h"
#include "gal/Geometry.h"
#include "gal/Shader.h"
#include "gal/base/TextureBase.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/GSortedCache.h"
#include "res/CResRef.h"
#include "res/resFileId.h"
#include "vyn/utils/HashValue.h"

namespace qor::res {
class CResManager;
}

namespace qor::vyn::io {
class CFileSystem;
}

namespace qor::gal {
class CBakedTexture;
class CRenderManager;
class CResource;
} // namespace qor::gal

namespace qor::gfx {

class IGraphicsRoot;

class CManager : public dtl::CRefCount {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using TCreateVisual = dtl::delegate<CVisual*(const res::CResRef&, const HStr&, CManager*)>;
    using TDeleteVisual = dtl::delegate<void(CVisual*)>;
    struct TVisualFactory {
        HStr mType;
        TCreateVisual mCreate;
        TDeleteVisual mDelete;
    };

    CManager();
    ~CManager() override;

    // Keeps the root, the resource manager and the file-system stack it
    // reads from (null: no content digests, every file keyed by its path);
    // notices and stays uninitialised for null or an uninitialised resource
    // manager. The visual kinds are registered by whoever makes the manager
    // (RegisterVisualFactory; the graphics root registers the stock ones).
    [[nodiscard]] bool Init(IGraphicsRoot* api, res::CResManager* resManager, vyn::io::CFileSystem* files);
    void Done();
    bool IsInitialized() const { return mAPI != nullptr; }
    IGraphicsRoot* GetAPI() const { return mAPI; }
    vyn::io::CFileSystem* GetFileSystem() const { return mFiles; }

    // Shared resources; null when the file cannot be built (remembered).
    dtl::CRefPtr<gal::CShader> GetShader(const resFileId& file);
    dtl::CRefPtr<gal::CTextureBase> GetTexture(const resFileId& file);
    dtl::CRefPtr<gal::CGeometry> GetMesh(const resFileId& file, std::uint32_t mask);
    // The file's binary document, loaded or resident; empty when unreadable.
    res::CResRef GetDesc(const resFileId& file);

    // Appends the record; the first record of a type name is the one used.
    // False when the list could not grow.
    [[nodiscard]] bool RegisterVisualFactory(const TVisualFactory& factory);
    // A visual from a visual document, of its "Type" ("visStd" without one).
    dtl::CRefPtr<CVisual> CreateVisual(const resFileId& file);
    dtl::CRefPtr<CVisual> CreateVisual(const res::CResRef& node, const HStr& type);
    void DeleteVisual(CVisual* visual);

    // A pooled material on the shader, bound to the geometry, with the
    // values of the material node's parameters; null when refused.
    dtl::CRefPtr<CMaterial> CreateMaterial(const dtl::CRefPtrConst<gal::CShader>& shader, const res::CResRef& node,
                                           const gal::CGeometry* geometry);
    // Destroys a pooled material and frees its slot; null does nothing.
    void DeleteMaterial(CMaterial* material);
    // A constructed, uninitialised material from the pool (count 0); null
    // when the pool cannot grow.
    CMaterial* NewMaterial() { return mMaterials.New(); }
    std::uint32_t GetMaterialCount() const { return mMaterials.GetLiveCount(); }

    // Baked textures: one per file (keyed by its name, not its content:
    // every file is a target of its own), created not baked; null when the
    // file cannot be read (remembered until Garbage).
    dtl::CRefPtr<gal::CBakedTexture> GetBakedTexture(const resFileId& file);
    // Queues the texture for the next RenderBakedTextures, drawn with the
    // pass of the first request, from the objects of every material that
    // asked (each listed once). The queue holds the texture, never the
    // materials: a material leaves every record when it goes
    // (ForgetMaterial).
    void AddTexture2Bake(const dtl::CRefPtr<gal::CBakedTexture>& texture, unsigned int pass, CMaterial* material);
    // Draws every queued texture once: cleared to (1, 0, 0, 0), then the
    // objects of its materials drawn by the "Default" preset's renderer with
    // only the texture's pass as its opaque pass (committed straight to that
    // pass when the preset has no renderer); marks it baked (its
    // users are told once), refreshes the materials' variations and the
    // objects, and empties the queue. Requests made meanwhile wait for the
    // next call.
    void RenderBakedTextures();
    void ForgetMaterial(CMaterial* material);
    std::uint32_t GetBakeQueueSize() const { return mBakeQueue.size(); }
    // Textures drawn by RenderBakedTextures since the manager was made.
    std::uint32_t GetBakesDrawn() const { return mBakesDrawn; }
    std::uint32_t GetBakedTextureCount() const { return mBakedTextures.GetCount(); }
    dtl::CRefPtr<gal::CBakedTexture> GetBakedTexture(std::uint32_t i) const { return mBakedTextures[i].second; }
    bool _GenerateBakedTextureFromRes(gal::CResource* res, const dtl::any& arg);

    // Drops cache entries held only by the caches and remembered failures,
    // then every unused document.
    void Garbage();
    bool UnloadResources();
    bool ReloadResources();

    std::uint32_t GetShaderCount() const { return mShaders.GetCount(); }
    std::uint32_t GetTextureCount() const { return mTextures.GetCount(); }
    std::uint32_t GetMeshCount() const { return mMeshes.GetCount(); }
    // Index accessors; the index must be below the count.
    dtl::CRefPtr<gal::CShader> GetShader(std::uint32_t i) const { return mShaders[i].second; }
    dtl::CRefPtr<gal::CTextureBase> GetTexture(std::uint32_t i) const { return mTextures[i].second; }
    dtl::CRefPtr<gal::CGeometry> GetMesh(std::uint32_t i) const { return mMeshes[i].second; }

    // The cache key of a file: its content digest, or the digest of its path
    // when the file system gives none.
    vyn::THashValue<4> KeyOf(const resFileId& file) const;

    // Generators run by the render manager.
    bool _GenerateShaderFromRes(gal::CResource* res, const dtl::any& arg);
    bool _GenerateTextureFromRes(gal::CResource* res, const dtl::any& arg);
    bool _GenerateGeometryFromRes(gal::CResource* res, const dtl::any& arg);

private:
    gal::CRenderManager* GetRenderManager() const;
    bool MarkMaterialsDirty();
    const TVisualFactory* FindFactory(const HStr& type) const;

    IGraphicsRoot* mAPI = nullptr;
    res::CResManager* mResManager = nullptr;
    vyn::io::CFileSystem* mFiles = nullptr;
    dtl::svector<TVisualFactory> mFactories;
    GSortedCache<vyn::THashValue<4>, gal::CTextureBase> mTextures;
    GSortedCache<vyn::THashValue<5>, gal::CGeometry> mMeshes;
    GSortedCache<vyn::THashValue<4>, gal::CShader> mShaders;
    struct CBakedTextureData {
        dtl::CRefPtr<gal::CBakedTexture> mTexture;
        std::uint32_t mPass = 0;
        dtl::svector<CMaterial*> mMaterials; // not counted; see ForgetMaterial
    };
    // Before the material pool: materials that go with the manager still
    // leave the queue.
    GSortedCache<vyn::THashValue<4>, gal::CBakedTexture> mBakedTextures;
    dtl::svector<CBakedTextureData> mBakeQueue;
    dtl::svector<CBakedTextureData>* mBaking = nullptr; // the records RenderBakedTextures walks
    std::uint32_t mBakesDrawn = 0;
    dtl::objectPool<CMaterial> mMaterials;
};

} // namespace qor::gfx
