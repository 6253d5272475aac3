#pragma once
// The render manager's program caches: compiled stages shared by the MD5 of
// their source text, and linked programs shared by an MD5 of everything that
// decides the linked result (the variation's two texts and how each constant
// is bound).
//
//   CVertexProgram* vs = cache.GetVertexProgram(text, length);     // owned by the cache
//   dtl::CRefPtrConst<CProgramBase> p = cache.GetProgram(manager, shader, desc, bits);
//
// Every lookup table is a sorted registry (a sorted prefix and a tail in
// insertion order). A failed build is cached as an empty entry: the same
// request answers empty at once from then on. Entries leave only through
// Collect (run when a shader is deleted), which drops every linked program
// and then every stage that nothing but the cache still holds. Main thread
// only; nothing here is locked.

#include <cstdint>

#include "dtl/pool.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/Combiner.h"
#include "gal/SortedRegistry.h"
#include "gal/base/ProgramBase.h"
#include "vyn/utils/HashValue.h"

namespace qor {
class CPropTableConst;
}

namespace qor::gal {

class CFPProgramDesc;
class CPPProgramDesc;
class CRenderManager;
class CShader;

class CProgramCache {
public:
    using TKey = vyn::THashValue<4>;
    using TProgramRef = dtl::CRefPtrConst<CProgramBase>;

    static constexpr std::uint32_t kPageBytes = 4096;

    // Empty caches; the id allocator starts at 0; the two stage pools set up.
    CProgramCache();
    // Releases the linked programs, then destroys every stage.
    ~CProgramCache();
    CProgramCache(const CProgramCache&) = delete;
    CProgramCache& operator=(const CProgramCache&) = delete;

    // ---- Stages -------------------------------------------------------------
    // The stage for these `length` source bytes (callers count the text's
    // terminating zero), keyed by their MD5; a new one keeps a copy of the
    // bytes and no compiled shader. Owned by the cache: a caller that keeps
    // it takes its own reference. Null only when memory runs out (or for a
    // null text with a length).
    CVertexProgram* GetVertexProgram(const unsigned char* text, std::uint32_t length);
    CPixelProgram* GetPixelProgram(const unsigned char* text, std::uint32_t length);

    // ---- Linked programs ------------------------------------------------------
    // Has the shader add the description's constants (empty result, nothing
    // cached, when it refuses), then answers the cached program for the key
    // of (variation for `bits`, constants bound against the shader's table),
    // building and caching it when new. Empty when the shader or the
    // variation is missing or when the build failed.
    TProgramRef GetProgram(CRenderManager* manager, CShader* shader, const CPPProgramDesc& desc, std::uint32_t bits);
    // Fixed-function descriptions: the shader adds their constants (empty
    // result, nothing cached, when it refuses), then the program is looked up
    // by CFPProgramDesc::ComputeID and, when new, built through the program's
    // fixed-function Init (which needs the render manager) and cached.
    TProgramRef GetProgram(CRenderManager* manager, CShader* shader, const CFPProgramDesc& desc);
    // The lookup and build of GetProgram once the shader's constants are in
    // place: `shaderConstants` is the table the program binds local constants
    // against, `globals` the global parameter table. `manager` is recorded in
    // the program (may be null).
    TProgramRef GetProgram(CRenderManager* manager, const CPropTableConst& shaderConstants,
                           const CPropTableConst& globals, const CPPProgramDesc& desc, std::uint32_t bits);

    // The cache key of a description's variation for `bits`: MD5 over the
    // fragment text, the vertex text (both without terminator) and, per
    // constant, its name, its local flag byte and, for a local constant, its
    // slot in `shaderConstants` (signed 32 little-endian, -1 when absent).
    // False (key untouched) when the description has no variation for `bits`.
    [[nodiscard]] static bool ComputeKey(const CPPProgramDesc& desc, std::uint32_t bits,
                                         const CPropTableConst& shaderConstants, TKey& key);

    // Index of a fixed-function combiner in the list of distinct combiners,
    // appended when new; 0xFFFF when a new one cannot be appended.
    std::uint16_t GetCombinerIdx(const TCombiner& combiner);

    // ---- Lifetime ----------------------------------------------------------------
    // Drops every linked program held only by the cache (its id is freed),
    // then every pixel and vertex stage held only by the cache. Cached
    // failures stay.
    void Collect();
    // Releases every linked program entry (the manager's destruction).
    void ClearPrograms();
    // The graphics context is going while it is still current: every linked
    // program is ended and dropped from the cache (cached failures too) and
    // every stage gives up its compiled shader but keeps its text, so the
    // next context compiles and links afresh instead of using names of the
    // old one. A holder that keeps a dropped program keeps an ended one.
    void EndContext();

    // ---- Inspection (tests, bindings) ------------------------------------------
    std::uint32_t GetProgramCount() const { return mProgramCache.Size(); }
    std::uint32_t GetPixelProgramCount() const { return mPixelProgramCache.Size(); }
    std::uint32_t GetVertexProgramCount() const { return mVertexProgramCache.Size(); }
    const CSortedRegistry<TKey, TProgramRef>& GetPrograms() const { return mProgramCache; }

private:
    std::uint32_t _TakeId();
    template <class T>
    T* _GetStage(CSortedRegistry<TKey, dtl::CRefPtr<T>>& cache, dtl::objectPool<T>& pool, const unsigned char* text,
                 std::uint32_t length);
    template <class T> void _CollectStages(CSortedRegistry<TKey, dtl::CRefPtr<T>>& cache, dtl::objectPool<T>& pool);
    template <class T> void _DestroyStages(CSortedRegistry<TKey, dtl::CRefPtr<T>>& cache, dtl::objectPool<T>& pool);

    // [0]: the next id never handed out; behind it, ids of dropped programs.
    dtl::svector<std::uint32_t> mFreeProgramIds;
    CSortedRegistry<TKey, TProgramRef> mProgramCache;
    CSortedRegistry<TKey, dtl::CRefPtr<CPixelProgram>> mPixelProgramCache;
    CSortedRegistry<TKey, dtl::CRefPtr<CVertexProgram>> mVertexProgramCache;
    dtl::objectPool<CPixelProgram> mPixelPrograms;
    dtl::objectPool<CVertexProgram> mVertexPrograms;
    dtl::vector<TCombiner> mCombiners;
};

} // namespace qor::gal
