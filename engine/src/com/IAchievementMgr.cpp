// Images, achievement descriptions and managers (com/IAchievementMgr.h).
#include "com/IAchievementMgr.h"

#include <cstdint>
#include <cstring>

#include "vyn/mem/memory.h"

namespace qor::com {

// ---------------------------------------------------------------- images

CComImage::~CComImage()
{
    mInit = false;
    // Also a block set on an image that was never initialised.
    FreePixels();
}

void CComImage::FreePixels()
{
    // mPixels points just past a four-byte length, so the block the allocator gave out starts four
    // bytes earlier. Freeing mPixels itself would pass a wrong address.
    if (mPixels) vyn::mem::Free(mPixels - sizeof(std::uint32_t));
    // Cleared so that a second call does nothing; Init and the destructor may both come here after
    // End.
    mPixels = nullptr;
}

void CComImage::End()
{
    if (!mInit) return;
    FreePixels();
    mInit = false;
}

void CComImage::Init()
{
    End();
    mHeight = 0;
    mWidth = 0;
    // End returns early on an image that was not initialised, so pixels set before the first Init
    // are released here.
    FreePixels();
    mInit = true;
}

bool CComImage::SetRaw(const signed char* bytes, int length)
{
    // Zero length is accepted, even with null bytes, and gives a block with a length of 0 and no
    // pixels.
    if (length < 0 || (length > 0 && !bytes)) return false;
    const auto count = static_cast<std::uint32_t>(length);
    if (count > 0xFFFFFFFFu - sizeof(std::uint32_t)) return false;
    // The block is the length followed by the bytes: 10 bytes take 14, and mPixels points at
    // offset 4.
    auto* block = static_cast<unsigned char*>(
        vyn::mem::Alloc(static_cast<unsigned int>(count + sizeof(std::uint32_t)), vyn::mem::kDefaultCategory));
    if (!block) return false;
    std::memcpy(block, &count, sizeof(count));
    if (count) std::memcpy(block + sizeof(count), bytes, count);
    // The old block goes only after the new one is filled. A failure above therefore keeps the old
    // pixels, and bytes may even point into them.
    FreePixels();
    mPixels = reinterpret_cast<signed char*>(block + sizeof(count));
    return true;
}

unsigned CComImage::RawLength() const
{
    if (!mPixels) return 0;
    std::uint32_t count = 0;
    // Reads back the length that SetRaw stored in front of the pixels.
    std::memcpy(&count, mPixels - sizeof(count), sizeof(count));
    return count;
}

// ---------------------------------------------------------------- descriptions

CAchievement::~CAchievement() { mInit = false; }

bool CAchievement::Init(const HStr& id, const HStr& title)
{
    // Everything is reset so that the object can be used again. Descriptions, points and image
    // must be set after Init, which would otherwise wipe them.
    End();
    mAchievedDesc = HStr();
    mUnachievedDesc = HStr();
    mMaxPoints = 0;
    mHidden = false;
    mImage.End();
    mInit = true;
    mTitle = title;
    mId = id;
    return true;
}

// ---------------------------------------------------------------- managers

IAchievementMgr::~IAchievementMgr() { mInit = false; }

bool IAchievementMgr::Init()
{
    End();
    mInit = true;
    return true;
}

void IAchievementMgr::NotifyResult(comAchievementMgr::EResult result, const HStr& error)
{
    comAchievementMgr self(this);
    // Observers are handed self and could point it elsewhere; guard stays on this manager until
    // the call is over.
    const comAchievementMgr guard(this);
    HStr text(error);
    mObservers.Call(self, result, text);
}

} // namespace qor::com

namespace qor {

const dtl::vector<comAchievement>& comAchievementMgr::GetAchievements() const
{
    // Static because a reference is returned, which has to outlive the call.
    static const dtl::vector<comAchievement> sEmpty;
    return mManager ? mManager->GetAchievements() : sEmpty;
}
comAchievement comAchievementMgr::GetAchievement(const HStr& id) const
{
    return mManager ? mManager->GetAchievement(id) : comAchievement();
}
comImage comAchievementMgr::GetIncompleteImage() const
{
    return mManager ? mManager->GetIncompleteImage() : comImage();
}
comImage comAchievementMgr::GetPlaceholderCompletedImage() const
{
    return mManager ? mManager->GetPlaceholderCompletedImage() : comImage();
}
// The observers live in the manager, so this may be called only on a handle that has one.
comAchievementMgr::TObservers& comAchievementMgr::ResultHandler() { return mManager->Observers(); }

comAchievementMgr comSystem::AchievementMgr() const
{
    // No system and no manager both end in an empty handle, whose getters answer with empty lists
    // and objects.
    com::IAchievementMgr* manager = mSystem ? mSystem->AchievementMgr() : nullptr;
    return manager ? comAchievementMgr(manager) : comAchievementMgr();
}

} // namespace qor
