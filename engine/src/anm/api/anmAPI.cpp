#include "anm/api/anmAPI.h"

#include <new>
#include <utility>

#include "anm/api/CFadeQueue.h"
#include "anm/api/CHeadManager.h"
#include "anm/api/CManager.h"
#include "anm/api/CMemPoolManager.h"
#include "anm/util/CPropRegistry.h"
#include "anm/util/IAnimParts.h"
#include "vyn/mem/memory.h"

namespace qor::anm {

namespace {

template <class T, class... Args> T* NewObject(Args&&... args)
{
    void* p = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(T)), vyn::mem::kDefaultCategory);
    return p ? ::new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <class T> void DeleteObject(T*& object)
{
    if (!object) return;
    object->~T();
    vyn::mem::Free(object);
    object = nullptr;
}

} // namespace

CModuleParts* CModuleParts::Create() { return dtl::NewRefCounted<CModuleParts>(); }

CModuleParts::~CModuleParts()
{
    // Queues hold their parts: none is listed any more.
    mQueues = nullptr;
}

CPropRegistry* CModuleParts::GetPropRegistry() { return mAPI ? mAPI->mPropRegistry : nullptr; }

IAnimCodecs* CModuleParts::GetCodecs() { return mAPI ? &mAPI->mCodecs : nullptr; }

bool CModuleParts::RegisterHeader(const resFileId& file)
{
    CHeadManager* heads = mAPI ? mAPI->mHeadManager : nullptr;
    return heads && !heads->RegisterHeader(file).IsEmpty();
}

void CModuleParts::UnRegisterHeader(const resFileId& file)
{
    if (mAPI && mAPI->mHeadManager) mAPI->mHeadManager->UnRegisterHeader(file);
}

res::CResRef CModuleParts::GetHeadFile(const resFileId& file)
{
    CManager* manager = mAPI ? mAPI->mManager : nullptr;
    return manager ? manager->GetDesc(file) : res::CResRef();
}

res::CResLock CModuleParts::GetHeader(std::uint32_t& index, const res::CResLock& lock)
{
    CHeadManager* heads = mAPI ? mAPI->mHeadManager : nullptr;
    return heads ? heads->GetHeader(index, lock) : res::CResLock();
}

void CModuleParts::Enlist(CFadeQueue* queue)
{
    queue->mLivePrev = nullptr;
    queue->mLiveNext = mQueues;
    if (mQueues) mQueues->mLivePrev = queue;
    mQueues = queue;
}

void CModuleParts::Delist(CFadeQueue* queue)
{
    if (queue->mLivePrev)
        queue->mLivePrev->mLiveNext = queue->mLiveNext;
    else if (mQueues == queue)
        mQueues = queue->mLiveNext;
    if (queue->mLiveNext) queue->mLiveNext->mLivePrev = queue->mLivePrev;
    queue->mLivePrev = nullptr;
    queue->mLiveNext = nullptr;
}

CAPI::CAPI(CModuleParts& parts, res::CResManager* resManager, IAnimCodecs& codecs) : mCodecs(codecs), mParts(&parts)
{
    // First, so that the members' constructors already reach the module
    // through its parts.
    parts.mAPI = this;
    mPools = NewObject<CMemPoolManager>();
    mPropRegistry = NewObject<CPropRegistry>(codecs);
    mManager = NewObject<CManager>(resManager, parts);
    mHeadManager = NewObject<CHeadManager>(parts);
}

bool CAPI::IsComplete() const
{
    return mPools && mPropRegistry && mPropRegistry->IsComplete() && mHeadManager && mManager;
}

CAPI::~CAPI()
{
    // Before the pools go, and while this is still the parts' module, which
    // their players' destruction reaches: a queue that outlives the module
    // keeps nothing of it.
    if (mParts->mAPI == this) {
        for (CFadeQueue* q = mParts->mQueues; q; q = q->mLiveNext) q->CancelActive();
        mParts->mAPI = nullptr;
    }
    cfg::DestroyObject(mPools);
    mPools = nullptr;
    DeleteObject(mPropRegistry);
    // Head records release their locks, names and file names here.
    DeleteObject(mHeadManager);
    // Through the virtual destructor: the manager is a counted object.
    if (mManager) {
        CManager* manager = mManager;
        mManager = nullptr;
        manager->~CManager();
        vyn::mem::Free(manager);
    }
}

CAPI* CAPI::Create(CModuleParts& parts, res::CResManager* resManager, IAnimCodecs& codecs)
{
    if (parts.mAPI) return nullptr;
    void* p = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(CAPI)), vyn::mem::kDefaultCategory);
    if (!p) return nullptr;
    auto* root = ::new (p) CAPI(parts, resManager, codecs);
    // A root missing a member would fail its users one by one; without
    // memory for all of it there is no module.
    if (!root->IsComplete()) {
        Destroy(root);
        return nullptr;
    }
    return root;
}

void CAPI::Destroy(CAPI* module)
{
    if (!module) return;
    module->~CAPI();
    vyn::mem::Free(module);
}

} // namespace qor::anm
