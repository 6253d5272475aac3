#pragma once
// The render manager: the registry of everything that lives on the graphics
// device for one render API.
//
//  - GPU resources (textures, baked textures, geometries, shaders), each made
//    in a paged pool of its own (pages of 4096 bytes) together with a loader
//    and its argument, which the resource keeps; UnloadResources and
//    ReloadResources give the GPU data up and rebuild it around a context
//    loss (see gal/base/Resource.h);
//  - the shader registry by name, shader numbers with reuse of freed ones,
//    and the shader-instance pool;
//  - the program caches (vertex, pixel and linked programs, keyed by digest:
//    the program module's CProgramCache, which the manager holds);
//  - render passes, global shader parameters, the render-target pool, the
//    shared geometry buffers, and the command table of shader pass scripts;
//  - the built-in textures "WhiteTexture" (1 x 1, all bytes 255),
//    "BlackTexture" (1 x 1, all bytes 0) and "ErrorTexture" (16 x 16 noise).
//
// A manager made without a usable render API (null, or one without a
// display) stays unset: every member empty, every create returns null.
// Everything runs on the thread that owns the graphics context; nothing is
// locked. Lookups, iteration and the unload and reload passes allocate
// nothing themselves.

#include <cstdint>

#include "dtl/any.h"
#include "dtl/delegate.h"
#include "dtl/pair.h"
#include "dtl/pool.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/Geometry.h"
#include "gal/ProgramCache.h"
#include "gal/GeometryBuffer.h"
#include "gal/base/Resource.h"
#include "gal/SortedRegistry.h"
#include "gal/base/TextureBase.h"
#include "gal/base/galGlobal.h"
#include "gal/base/galPass.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/script/CCompiler.h"
#include "vyn/strings/HashString.h"

namespace qor::gal {

class CRenderAPI;
class CTexture;
class CBakedTexture;
class CShader;
class CShaderInstance;
class CProgramBase;
class CVertexProgram;
class CPixelProgram;
class CPPProgramDesc;
class CFPProgramDesc;

class CRenderManager {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    static constexpr std::uint32_t kPageBytes = 4096;

    // Key of a pooled render target. The packed word keeps the historical
    // layout (bits 0-10 width and 11-21 height, both modulo 2048; 22-23 and
    // 24-25 the filters; 26-28 and 29-31 the wraps); the full width and height
    // are kept beside it so that sizes 2048 apart never share a key.
    struct CTargetID {
        HStr mFormat;
        std::uint32_t mPacked = 0;
        std::uint32_t mWidth = 0;
        std::uint32_t mHeight = 0;

        static CTargetID Make(std::uint32_t width, std::uint32_t height, const HStr& format, EFilterType minFilter,
                              EFilterType magFilter, EWrapType wrapS, EWrapType wrapT);
        friend bool operator==(const CTargetID& a, const CTargetID& b)
        {
            return a.mPacked == b.mPacked && a.mWidth == b.mWidth && a.mHeight == b.mHeight && a.mFormat == b.mFormat;
        }
    };

    // Loader argument of a pooled target (sizes not folded).
    struct CTargetLoader {
        std::uint32_t mWidth = 0;
        std::uint32_t mHeight = 0;
        HStr mFormat;
        EFilterType mMinFilter = EFilterType(0);
        EFilterType mMagFilter = EFilterType(0);
        EWrapType mWrapS = EWrapType(0);
        EWrapType mWrapT = EWrapType(0);
    };

    using TTarget = dtl::pair<CTargetID, dtl::CRefPtr<CTextureBase>>;
    using TSharedBuffer = dtl::triad<Geometry::EPrimitiveType, std::uint32_t, dtl::CRefPtr<CGeometryBuffer>>;

    // Unset without a render API or without a display on it; otherwise sets
    // up the pools, the script commands and comparison evaluators, and makes
    // the three built-in textures.
    explicit CRenderManager(CRenderAPI* api);
    ~CRenderManager();
    CRenderManager(const CRenderManager&) = delete;
    CRenderManager& operator=(const CRenderManager&) = delete;

    bool IsReady() const { return mRenderAPI != nullptr; }
    CRenderAPI* GetRenderAPI() const { return mRenderAPI; }

    // ---- GPU resources ----

    // Takes a record from the kind's pool, constructs it with the name and
    // the render API (a shader also with the next free shader number), keeps
    // the loader and a copy of `arg`, and when `load` is set and the loader is
    // not empty runs it (then the resource's listeners). Returns the record
    // with no reference taken (the caller takes the first), or null when the
    // manager is unset, the pool cannot grow or the loader failed (the record
    // is then destroyed and back in its pool, a shader's number free again).
    [[nodiscard]] CTexture* CreateTexture(const HStr& name, const TResourceLoader& loader, const dtl::any& arg,
                                          bool load);
    [[nodiscard]] CBakedTexture* CreateBakedTexture(const HStr& name, const TResourceLoader& loader,
                                                    const dtl::any& arg, bool load);
    [[nodiscard]] CGeometry* CreateGeometry(const HStr& name, const TResourceLoader& loader, const dtl::any& arg,
                                            bool load);
    [[nodiscard]] CShader* CreateShader(const HStr& name, const TResourceLoader& loader, const dtl::any& arg,
                                        bool load);

    // Registers a shader by name: false (nothing changed) for an empty shader,
    // or for a known name unless `replace`; a replaced shader loses the
    // registry's reference. Nothing removes a name.
    [[nodiscard]] bool AddShader(const HStr& name, const dtl::CRefPtrConst<CShader>& shader, bool replace);
    // The shader registered under the name, else the one registered as
    // "Texture", else an empty reference. Valid until the registry changes.
    const dtl::CRefPtrConst<CShader>& GetShader(const HStr& name) const;
    // Called only by a shader's DeleteMe: frees its number, destroys it, gives
    // the record back to the shader pool, then collects the programs nothing
    // uses any more.
    void DeleteShader(CShader* shader);

    // Destroys a pooled resource record and gives it back to the pool of its
    // kind in the render manager of its render API (for a shader: through
    // DeleteShader). What DeleteMe of textures, baked textures and geometries
    // calls. Nothing at all when the record has no render API or manager.
    static void ReleaseRecord(CResource* resource);

    // Visit every live record of the pool, page by page in slot order; never
    // stop early; true only when every call returned true (true when empty).
    [[nodiscard]] bool ForEachTexture(const dtl::delegate<bool(const CTextureBase*)>& fn) const;
    [[nodiscard]] bool ForEachBakedTexture(const dtl::delegate<bool(const CBakedTexture*)>& fn) const;
    [[nodiscard]] bool ForEachGeometry(const dtl::delegate<bool(const CGeometry*)>& fn) const;
    [[nodiscard]] bool ForEachShader(const dtl::delegate<bool(const CShader*)>& fn) const;
    // Targets in use (in list order), then free targets.
    [[nodiscard]] bool ForEachTarget(const dtl::delegate<bool(const CTextureBase*)>& fn) const;

    // Unloads every resource (textures, baked textures, geometries, shaders;
    // one without loader stays as it is), updates every shader instance, and
    // drops the shared buffers that only the list still holds. True only when
    // no shared buffer is left: one still held (by a geometry without loader)
    // keeps the context alive.
    [[nodiscard]] bool UnloadResources();
    // Runs the loader of every resource that has one, loaded or not (shaders
    // first, then textures, baked textures, geometries), then updates every
    // shader instance. Failed loaders leave their resource unloaded. True.
    bool ReloadResources();

    // Shader-instance storage (statistics "ShaderInstanceCount" and
    // "ShaderInstanceSize" of group "gal" follow it). Null when unset or the
    // pool cannot grow; FreeInstance ignores null.
    [[nodiscard]] CShaderInstance* CreateInstance();
    void FreeInstance(CShaderInstance* instance);

    // ---- program caches (the program module's CProgramCache) ----

    CProgramCache& GetProgramCache() { return mPrograms; }
    // The cached stage for exactly `length` bytes of source (callers count the
    // terminating zero). Owned by the cache.
    CVertexProgram* GetVertexProgram(const unsigned char* text, std::uint32_t length)
    {
        return mPrograms.GetVertexProgram(text, length);
    }
    CPixelProgram* GetPixelProgram(const unsigned char* text, std::uint32_t length)
    {
        return mPrograms.GetPixelProgram(text, length);
    }
    // The linked program of a shader, description and variation bits; a build
    // that failed stays cached as an empty reference.
    [[nodiscard]] dtl::CRefPtrConst<CProgramBase> GetProgram(CShader* shader, const CPPProgramDesc& desc,
                                                             std::uint32_t bits)
    {
        return mPrograms.GetProgram(this, shader, desc, bits);
    }
    [[nodiscard]] dtl::CRefPtrConst<CProgramBase> GetProgram(CShader* shader, const CFPProgramDesc& desc)
    {
        return mPrograms.GetProgram(this, shader, desc);
    }
    std::uint16_t GetCombinerIdx(const TCombiner& combiner) { return mPrograms.GetCombinerIdx(combiner); }

    // Id allocator of shader numbers: entry 0 holds the next id never handed
    // out, behind it freed ids, reused last-freed first.
    static std::uint32_t _TakeId(dtl::svector<std::uint32_t>& ids);
    static void _FreeId(dtl::svector<std::uint32_t>& ids, std::uint32_t id);

    // ---- passes and global parameters ----

    // The pass of that name (index -1 when not registered); never adds.
    galPass FindPass(const HStr& name) const;
    // The registered pass, or a new one with the next index.
    galPass AddPass(const HStr& name);
    // The pass registered with index i (index -1 past the list).
    galPass GetPass(std::uint32_t i) const { return i < mPasses.size() ? mPasses[i] : galPass(HStr(), -1); }
    std::uint32_t GetPassCount() const { return mPasses.size(); }
    // Slot of the global parameter's entry (-1 when absent); never adds.
    galGlobal FindGlobal(const CPropDef& def) const;
    // The existing entry, or a new one at the end of the table holding the
    // default value of the definition's type. Slot -1 for an empty definition
    // or when memory ran out.
    galGlobal AddGlobal(const CPropDef& def);
    const CPropTable& GetGlobals() const { return mGlobals; }

    // ---- render-target pool ----

    // A free pooled texture of an equal key, moved to the targets in use; else
    // a new texture "CRenderManager::Target" (rebuilt like any texture after a
    // context loss, contents undefined). Null, nothing listed, when it cannot
    // be made. Give it back with ReleaseTarget.
    CTextureBase* GetTarget(std::uint32_t width, std::uint32_t height, const HStr& format, EFilterType minFilter,
                            EFilterType magFilter, EWrapType wrapS, EWrapType wrapT);
    // Moves the target from in use to free; a texture that is not in use is
    // ignored. Targets live as long as the manager.
    void ReleaseTarget(const CTextureBase* texture);
    // Ends the free targets of this key, for a user whose size moved on and
    // will not ask for it again (a picture sized to a changing viewport);
    // targets in use are left alone.
    void DropFreeTargets(std::uint32_t width, std::uint32_t height, const HStr& format, EFilterType minFilter,
                         EFilterType magFilter, EWrapType wrapS, EWrapType wrapT);

    // ---- shared geometry buffers ----

    // A range of `vertexCount` vertices and `indexCount` indices in a shared
    // buffer of the description (pruning buffers only the list holds), else
    // in a new buffer (listed unless the format has the vertex-weights bit
    // 0x200, which never shares). `range` is what the buffer's AddRange gave
    // (kNoRange when even a new buffer cannot hold the request). False, both
    // outputs unchanged, only when a new buffer cannot be had.
    [[nodiscard]] bool GetSharedGeometryBuffer(const CGeometryDesc& desc, std::uint16_t vertexCount,
                                               std::uint32_t indexCount, std::uint32_t& range,
                                               dtl::CRefPtr<CGeometryBuffer>& buffer);

    // ---- built-in textures ----
    CTextureBase* GetWhiteTexture() const { return mWhiteTexture.get(); }
    CTextureBase* GetBlackTexture() const { return mBlackTexture.get(); }
    CTextureBase* GetErrorTexture() const { return mErrorTexture.get(); }

    // The loaders of the built-in textures and of pooled targets; each refuses
    // (false) a resource that is not a texture.
    [[nodiscard]] static bool LoadColoredTexture(CResource* resource, const dtl::any& arg);
    [[nodiscard]] static bool LoadErrorTexture(CResource* resource, const dtl::any& arg);
    [[nodiscard]] static bool LoadTarget(CResource* resource, const dtl::any& arg);

    // ---- members, in order ----
    CRenderAPI* mRenderAPI = nullptr;
    dtl::rawPool<dtl::dlList> mTextures;
    dtl::rawPool<dtl::dlList> mBakedTextures;
    dtl::rawPool<dtl::dlList> mGeometries;
    dtl::rawPool<dtl::dlList> mShaders;
    dtl::rawPool<dtl::dlList> mShaderInstances;
    dtl::svector<TTarget> mTargetsInUse;
    dtl::svector<TTarget> mFreeTargets;
    dtl::svector<TSharedBuffer> mSharedBuffers;
    dtl::svector<galPass> mPasses;
    CPropTable mGlobals;
    vyn::CCompiler mCompiler;
    dtl::svector<std::uint32_t> mFreeShaderIds;
    CSortedRegistry<HStr, dtl::CRefPtrConst<CShader>> mShaderMap;
    // The program caches: stage pools, digest caches, program ids, combiners.
    CProgramCache mPrograms;
    dtl::CRefPtr<CTextureBase> mWhiteTexture;
    dtl::CRefPtr<CTextureBase> mBlackTexture;
    dtl::CRefPtr<CTextureBase> mErrorTexture;

private:
    // Registers (true) or takes back (false) the comparison evaluators, and
    // registers the pass-script commands in mCompiler.
    [[nodiscard]] bool _RegisterScript();
    void _UnregisterScript();
    bool mScriptRegistered = false;
};

} // namespace qor::gal
