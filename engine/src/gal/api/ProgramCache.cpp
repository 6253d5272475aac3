#include "gal/ProgramCache.h"

#include <new>

#include "gal/OpenGL_ES/2_0/Program.h"
#include "gal/FPProgramDesc.h"
#include "gal/PPProgramDesc.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/streams/CMD5.h"

namespace qor::gal {

CProgramCache::CProgramCache()
{
    // The first entry counts fresh ids; _TakeId adds it when this cannot.
    (void)mFreeProgramIds.push_back(0u);
    // Fixed sizes that always fit a page. Were one refused, its pool would
    // hand out nothing and making a stage would fail as when memory runs out.
    (void)mPixelPrograms.Init(kPageBytes, "CRenderManager::PixelPrograms", 0);
    (void)mVertexPrograms.Init(kPageBytes, "CRenderManager::VertexPrograms", 0);
}

CProgramCache::~CProgramCache()
{
    // Linked programs first: they hold the stages.
    ClearPrograms();
    _DestroyStages(mPixelProgramCache, mPixelPrograms);
    _DestroyStages(mVertexProgramCache, mVertexPrograms);
}

// ---- Stages ------------------------------------------------------------------------

template <class T>
T* CProgramCache::_GetStage(CSortedRegistry<TKey, dtl::CRefPtr<T>>& cache, dtl::objectPool<T>& pool,
                            const unsigned char* text, std::uint32_t length)
{
    if (!text && length != 0) return nullptr;
    TKey key;
    vyn::ComputeMD5(text, length, key);
    if (dtl::CRefPtr<T>* found = cache.FindValue(key)) return found->get();

    void* slot = pool.Alloc();
    if (!slot) return nullptr;
    T* stage = new (slot) T();
    if (!stage->SetCode(reinterpret_cast<const char*>(text), length) ||
        cache.Insert(key, dtl::CRefPtr<T>(stage)) == CSortedRegistry<TKey, dtl::CRefPtr<T>>::kNotFound) {
        stage->~T();
        pool.Free(slot);
        return nullptr;
    }
    return stage;
}

CVertexProgram* CProgramCache::GetVertexProgram(const unsigned char* text, std::uint32_t length)
{
    return _GetStage(mVertexProgramCache, mVertexPrograms, text, length);
}

CPixelProgram* CProgramCache::GetPixelProgram(const unsigned char* text, std::uint32_t length)
{
    return _GetStage(mPixelProgramCache, mPixelPrograms, text, length);
}

template <class T>
void CProgramCache::_CollectStages(CSortedRegistry<TKey, dtl::CRefPtr<T>>& cache, dtl::objectPool<T>& pool)
{
    for (std::uint32_t i = 0; i < cache.Size();) {
        T* stage = cache[i].second.get();
        if (!stage || stage->GetRefCount() != 1) {
            ++i;
            continue;
        }
        // Dropping the cache's reference does not free a stage (its DeleteMe
        // does nothing): the cache destroys it and gives the slot back.
        cache.EraseAt(i);
        stage->~T();
        pool.Free(stage);
    }
}

template <class T>
void CProgramCache::_DestroyStages(CSortedRegistry<TKey, dtl::CRefPtr<T>>& cache, dtl::objectPool<T>& pool)
{
    while (!cache.Empty()) {
        const std::uint32_t last = cache.Size() - 1;
        T* stage = cache[last].second.get();
        cache.EraseAt(last);
        if (stage) {
            stage->~T();
            pool.Free(stage);
        }
    }
}

// ---- Linked programs ------------------------------------------------------------------

bool CProgramCache::ComputeKey(const CPPProgramDesc& desc, std::uint32_t bits, const CPropTableConst& shaderConstants,
                               TKey& key)
{
    const CPPProgramDesc::CVariation* variation = desc.SelectVariation(bits);
    if (!variation) return false;
    vyn::CMD5 md5;
    md5.AddData(reinterpret_cast<const unsigned char*>(variation->mFS.c_str()), variation->mFS.length());
    md5.AddData(reinterpret_cast<const unsigned char*>(variation->mVS.c_str()), variation->mVS.length());
    for (const CPPProgramDesc::CConstant& c : desc.GetConstants()) {
        md5.AddData(reinterpret_cast<const unsigned char*>(c.mName.c_str()), c.mName.GetLength());
        const unsigned char flag = c.mLocal ? 1 : 0;
        md5.AddData(&flag, 1);
        if (!c.mLocal) continue;
        std::int32_t slot = -1;
        if (const CPropType* type = Data::GetPropType(c.mType)) {
            const std::uint32_t found = shaderConstants.Find(TPropName(c.mName.c_str()), type);
            if (found != CPropTableConst::INVALID_PROPERTY) slot = static_cast<std::int32_t>(found);
        } else {
            continue; // a constant of no known type adds its name and flag only
        }
        const auto u = static_cast<std::uint32_t>(slot);
        const unsigned char bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                        static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
        md5.AddData(bytes, 4);
    }
    md5.GetHash(key);
    return true;
}

std::uint32_t CProgramCache::_TakeId()
{
    // Ids only key the sorting of draws: without room for the counter every
    // program shares id 0, which costs order, not correctness.
    if (mFreeProgramIds.empty() && !mFreeProgramIds.push_back(0u)) return 0;
    if (mFreeProgramIds.size() <= 1) return mFreeProgramIds[0]++;
    const std::uint32_t id = mFreeProgramIds.back();
    mFreeProgramIds.pop_back();
    return id;
}

CProgramCache::TProgramRef CProgramCache::GetProgram(CRenderManager* manager, const CPropTableConst& shaderConstants,
                                                     const CPropTableConst& globals, const CPPProgramDesc& desc,
                                                     std::uint32_t bits)
{
    TKey key;
    if (!ComputeKey(desc, bits, shaderConstants, key)) return TProgramRef();
    if (const TProgramRef* found = mProgramCache.FindValue(key)) return *found;

    TProgramRef stored;
    CProgram* program = vyn::mem::New<CProgram>();
    if (program) {
        const std::uint32_t id = _TakeId();
        dtl::CRefPtr<CProgram> hold(program);
        if (program->Build(id, manager, *this, globals, shaderConstants, desc, bits)) {
            stored = hold;
        } else {
            // The id of a program that never came to be goes straight back
            // (an id without room in the list is never reused).
            (void)mFreeProgramIds.push_back(id);
        }
    }
    // A failure is cached too: the same request answers empty from now on.
    mProgramCache.Insert(key, stored);
    return stored;
}

CProgramCache::TProgramRef CProgramCache::GetProgram(CRenderManager* manager, CShader* shader,
                                                     const CPPProgramDesc& desc, std::uint32_t bits)
{
    if (!shader || !shader->AddConstants(desc)) return TProgramRef();
    const CPropTableConst noGlobals;
    const CPropTableConst& globals = manager ? static_cast<const CPropTableConst&>(manager->GetGlobals()) : noGlobals;
    return GetProgram(manager, shader->GetConstants(), globals, desc, bits);
}

CProgramCache::TProgramRef CProgramCache::GetProgram(CRenderManager* manager, CShader* shader,
                                                     const CFPProgramDesc& desc)
{
    if (!shader || !shader->AddConstants(desc)) return TProgramRef();
    const TKey key = desc.ComputeID(shader);
    if (const TProgramRef* found = mProgramCache.FindValue(key)) return *found;

    TProgramRef stored;
    CProgram* program = vyn::mem::New<CProgram>();
    if (program) {
        const std::uint32_t id = _TakeId();
        dtl::CRefPtr<CProgram> hold(program);
        if (program->Init(id, manager, shader->GetConstants(), desc)) {
            stored = hold;
        } else {
            (void)mFreeProgramIds.push_back(id); // as above
        }
    }
    // As for programmable descriptions, a failure is cached too.
    mProgramCache.Insert(key, stored);
    return stored;
}

std::uint16_t CProgramCache::GetCombinerIdx(const TCombiner& combiner)
{
    for (std::uint32_t i = 0; i < mCombiners.size(); ++i)
        if (mCombiners[i] == combiner) return static_cast<std::uint16_t>(i);
    if (!mCombiners.push_back(combiner)) return 0xFFFFu;
    return static_cast<std::uint16_t>(mCombiners.size() - 1);
}

// ---- Lifetime ------------------------------------------------------------------------

void CProgramCache::Collect()
{
    for (std::uint32_t i = 0; i < mProgramCache.Size();) {
        const CProgramBase* program = mProgramCache[i].second.get();
        if (!program || program->GetRefCount() != 1) {
            ++i;
            continue;
        }
        (void)mFreeProgramIds.push_back(program->GetProgramID()); // not reused without room
        mProgramCache.EraseAt(i);                                 // the last reference: the program is destroyed
    }
    _CollectStages(mPixelProgramCache, mPixelPrograms);
    _CollectStages(mVertexProgramCache, mVertexPrograms);
}

void CProgramCache::ClearPrograms() { mProgramCache.Clear(); }

void CProgramCache::EndContext()
{
    for (std::uint32_t i = 0; i < mProgramCache.Size(); ++i) {
        const CProgramBase* program = mProgramCache[i].second.get();
        if (!program) continue;
        if (program->GetRefCount() == 1) (void)mFreeProgramIds.push_back(program->GetProgramID()); // as in Collect
        // The cache built every program it holds, so each is a CProgram.
        const_cast<CProgram*>(static_cast<const CProgram*>(program))->End();
    }
    mProgramCache.Clear();
    for (std::uint32_t i = 0; i < mPixelProgramCache.Size(); ++i)
        if (CPixelProgram* stage = mPixelProgramCache[i].second.get()) stage->Destroy();
    for (std::uint32_t i = 0; i < mVertexProgramCache.Size(); ++i)
        if (CVertexProgram* stage = mVertexProgramCache[i].second.get()) stage->Destroy();
}

} // namespace qor::gal
