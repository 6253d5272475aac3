/*
 * Owns one CAnimProvider for each record of the property registry, in the same order, so a
 * registry index is also a provider index. Adding or releasing a player is passed to all
 * providers, to one, or to the first three for a transform. SampleChannel reads a single value by
 * acting as a player for the length of the call.
 */
#include "anm/codecs/CCodecMgr.h"

#include <new>

#include "anm/CAnimRes.h"
#include "anm/util/CPropRegistry.h"
#include "anm/util/IAnimParts.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropType.h"

namespace qor::anm {

CCodecMgr::CCodecMgr(const CAnimRes& anim, IAnimParts& parts)
{
    const CPropRegistry* registry = parts.GetPropRegistry();
    const std::uint32_t count = registry ? registry->GetCount() : 0u;
    if (count == 0) return;
    // Providers own buffers and codecs and are never copied: they are built
    // in place in one block, not in a container that copies on growth.
    const std::uint64_t bytes = std::uint64_t(count) * sizeof(CAnimProvider);
    if (bytes > 0xFFFFFFFFu) return;
    void* memory = vyn::mem::Alloc(static_cast<std::uint32_t>(bytes), vyn::mem::kDefaultCategory);
    if (!memory) return;
    mProviders = static_cast<CAnimProvider*>(memory);
    for (std::uint32_t i = 0; i < count; ++i) {
        ::new (&mProviders[i]) CAnimProvider(registry->GetRecord(i)->mName, &parts);
        // Counted as soon as it is constructed, so mCount covers exactly the providers that the
        // destructor must tear down.
        mCount = i + 1;
        mProviders[i].InitFromRes(anim);
    }
}

CCodecMgr::~CCodecMgr()
{
    // The block is raw memory filled by placement new, so each destructor is called by hand before
    // the block is freed.
    for (std::uint32_t i = 0; i < mCount; ++i) mProviders[i].~CAnimProvider();
    vyn::mem::Free(mProviders);
    mProviders = nullptr;
    mCount = 0;
}

void CCodecMgr::OnPlayerAdd()
{
    for (std::uint32_t i = 0; i < mCount; ++i) mProviders[i].AddPlayer();
}

void CCodecMgr::OnPlayerRelease()
{
    for (std::uint32_t i = 0; i < mCount; ++i) mProviders[i].ReleasePlayer();
}

void CCodecMgr::OnPlayerAdd(std::uint32_t index)
{
    if (index < mCount) mProviders[index].AddPlayer();
}

void CCodecMgr::OnPlayerRelease(std::uint32_t index)
{
    if (index < mCount) mProviders[index].ReleasePlayer();
}

void CCodecMgr::OnTransformAdd()
{
    // Relies on the transform properties being the first three registry records. An index past
    // mCount is ignored.
    for (std::uint32_t i = 0; i < 3; ++i) OnPlayerAdd(i);
}

void CCodecMgr::OnTransformRelease()
{
    for (std::uint32_t i = 0; i < 3; ++i) OnPlayerRelease(i);
}

bool CCodecMgr::SampleChannel(std::uint32_t index, std::uint32_t sample, std::uint32_t offset, const CPropType* type,
                              void* out)
{
    CAnimProvider* provider = GetProvider(index);
    if (!provider || !type || !out) return false;
    // Makes sure the provider has a frame even if nothing else is playing. Without another player
    // the release below frees that frame again, so the value must be copied out before it.
    OnPlayerAdd();
    bool ok = false;
    const float position = static_cast<float>(sample);
    if (provider->IsPlaying()) {
        if (provider->GetLastPosition() != position) provider->BuildFrame(position);
        const TArray<void>& frame = provider->GetFrame();
        // The element size must match the type, or Copy would read across element borders. With
        // 12-byte elements, offset 2 reads from byte 24.
        if (offset < frame.mCount && frame.mElemSize == type->mValueSize) {
            type->Copy(out, static_cast<const unsigned char*>(frame.mData) + std::uintptr_t(offset) * frame.mElemSize);
            ok = true;
        }
    }
    OnPlayerRelease();
    return ok;
}

} // namespace qor::anm
