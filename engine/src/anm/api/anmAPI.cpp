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

CAPI* CAPI::sInstance = nullptr;

namespace {

template <class T, class... Args>
T* NewObject(Args&&... args)
{
    void* p = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(T)), vyn::mem::kDefaultCategory);
    return p ? ::new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void DeleteObject(T*& object)
{
    if (!object) return;
    object->~T();
    vyn::mem::Free(object);
    object = nullptr;
}

class CModuleParts final : public IAnimParts {
public:
    CPropRegistry* GetPropRegistry() override { return CAPI::sInstance ? CAPI::sInstance->mPropRegistry : nullptr; }

    IAnimCodecs* GetCodecs() override { return CAPI::sInstance ? &CAPI::sInstance->mCodecs : nullptr; }

    bool RegisterHeader(const resFileId& file) override
    {
        CHeadManager* heads = CAPI::sInstance ? CAPI::sInstance->mHeadManager : nullptr;
        return heads && !heads->RegisterHeader(file).IsEmpty();
    }

    void UnRegisterHeader(const resFileId& file) override
    {
        if (CAPI::sInstance && CAPI::sInstance->mHeadManager) CAPI::sInstance->mHeadManager->UnRegisterHeader(file);
    }

    res::CResRef GetHeadFile(const resFileId& file) override
    {
        CManager* manager = CAPI::sInstance ? CAPI::sInstance->mManager : nullptr;
        return manager ? manager->GetDesc(file) : res::CResRef();
    }

    res::CResLock GetHeader(std::uint32_t& index, const res::CResLock& lock) override
    {
        CHeadManager* heads = CAPI::sInstance ? CAPI::sInstance->mHeadManager : nullptr;
        return heads ? heads->GetHeader(index, lock) : res::CResLock();
    }
};

} // namespace

IAnimParts& ModuleParts()
{
    static CModuleParts sParts;
    return sParts;
}

CAPI::CAPI(res::CResManager* resManager, IAnimCodecs& codecs) : mCodecs(codecs)
{
    // First, so that the members' constructors already reach the root.
    sInstance = this;
    mPools = NewObject<CMemPoolManager>();
    mPropRegistry = NewObject<CPropRegistry>(codecs);
    mManager = NewObject<CManager>(resManager);
    mHeadManager = NewObject<CHeadManager>();
}

bool CAPI::IsComplete() const
{
    return mPools && mPropRegistry && mPropRegistry->IsComplete() && mHeadManager && mManager;
}

CAPI::~CAPI()
{
    // Before the pools go, and while this is still the root their players'
    // destruction reaches: a queue that outlives the module keeps nothing
    // of it.
    if (sInstance == this) {
        CFadeQueue::CancelAllActive();
        sInstance = nullptr;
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

} // namespace qor::anm

namespace qor {

void anmAPI::Create(res::CResManager* resManager, anm::IAnimCodecs& codecs)
{
    if (anm::CAPI::sInstance) return;
    void* p = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(anm::CAPI)), vyn::mem::kDefaultCategory);
    if (!p) return;
    auto* root = ::new (p) anm::CAPI(resManager, codecs);
    // A root missing a member would fail its users one by one; without
    // memory for all of it there is no module.
    if (!root->IsComplete()) {
        root->~CAPI();
        vyn::mem::Free(root);
    }
}

void anmAPI::Destroy()
{
    anm::CAPI* root = anm::CAPI::sInstance;
    if (!root) return;
    root->~CAPI();
    vyn::mem::Free(root);
}

bool anmAPI::IsOk() { return anm::CAPI::sInstance != nullptr; }

} // namespace qor
