#pragma once
// The achievement vocabulary every back end speaks: images, achievement
// descriptions and the manager that lists them, which a system hands out
// through `qor::comSystem::AchievementMgr`. Every getter of an unbound handle
// gives the neutral value (0, false, empty name, null, unbound).

#include "com/ComObservers.h"
#include "com/ComSystem.h"

namespace qor::com {

// Width, height and raw pixel bytes. The bytes live in one block owned by
// the image: a 32-bit byte count followed by the bytes; GetRaw points just
// past the count.
class CComImage : public dtl::CRefCount {
public:
    ~CComImage() override;
    // When initialised: frees the pixel block and clears the flag.
    virtual void End();
    // Ends, then no size and no pixels.
    void Init();
    // Replaces the pixels by a copy of `length` bytes. A negative length, or
    // null bytes with a positive length, stores nothing and keeps what the
    // image held (false); so does a failed allocation.
    bool SetRaw(const signed char* bytes, int length);
    // The byte count of the pixel block, 0 without one.
    unsigned RawLength() const;

    int mHeight = 0;
    int mWidth = 0;
    signed char* mPixels = nullptr;

private:
    void FreePixels();
    bool mInit = false;
};

} // namespace qor::com

namespace qor {

class comImage {
public:
    comImage() = default;
    explicit comImage(com::CComImage* image) : mImage(image) {}

    bool IsOk() const { return bool(mImage); }
    bool operator==(const comImage& other) const { return mImage.get() == other.mImage.get(); }
    int GetHeight() const { return mImage ? mImage->mHeight : 0; }
    int GetWidth() const { return mImage ? mImage->mWidth : 0; }
    const signed char* GetRaw() const { return mImage ? mImage->mPixels : nullptr; }
    void End() { mImage.reset(); }
    com::CComImage* Get() const { return mImage.get(); }

private:
    dtl::CRefPtr<com::CComImage> mImage;
};

} // namespace qor

namespace qor::com {

class CAchievement : public dtl::CRefCount {
public:
    ~CAchievement() override;
    virtual void End() { mInit = false; }
    virtual HStr Text() const { return mTitle; }
    virtual HStr Id() const { return mId; }
    virtual HStr GetAchievedDescription() const { return mAchievedDesc; }
    virtual HStr GetUnachievedDescription() const { return mUnachievedDesc; }
    virtual int GetMaximumPoints() const { return mMaxPoints; }
    virtual bool GetHidden() const { return mHidden; }
    virtual comImage GetImage() const { return mImage; }

    // Ends, clears every field, then keeps the id and the title. True.
    bool Init(const HStr& id, const HStr& title);

    // Written by the managers that make descriptions.
    HStr mTitle;
    HStr mId;
    HStr mAchievedDesc;
    HStr mUnachievedDesc;
    int mMaxPoints = 0;
    bool mHidden = false;
    comImage mImage;

private:
    bool mInit = false;
};

} // namespace qor::com

namespace qor {

class comAchievement {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    comAchievement() = default;
    explicit comAchievement(com::CAchievement* achievement) : mAchievement(achievement) {}

    bool IsOk() const { return bool(mAchievement); }
    bool operator==(const comAchievement& other) const { return mAchievement.get() == other.mAchievement.get(); }
    HStr Id() const { return mAchievement ? mAchievement->Id() : HStr(); }
    HStr Text() const { return mAchievement ? mAchievement->Text() : HStr(); }
    HStr GetAchievedDescription() const { return mAchievement ? mAchievement->GetAchievedDescription() : HStr(); }
    HStr GetUnachievedDescription() const { return mAchievement ? mAchievement->GetUnachievedDescription() : HStr(); }
    int GetMaximumPoints() const { return mAchievement ? mAchievement->GetMaximumPoints() : 0; }
    bool GetHidden() const { return mAchievement && mAchievement->GetHidden(); }
    comImage GetImage() const { return mAchievement ? mAchievement->GetImage() : comImage(); }
    void End() { mAchievement.reset(); }
    com::CAchievement* Get() const { return mAchievement.get(); }

private:
    dtl::CRefPtr<com::CAchievement> mAchievement;
};

class comAchievementMgr {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    // Passed to the manager's observers; nothing raises one yet.
    enum EResult : int {
        eConfigChanged = 0,
    };
    using TObservers = com::TObserverList<void(comAchievementMgr&, EResult, const HStr&)>;

    comAchievementMgr() = default;
    explicit comAchievementMgr(com::IAchievementMgr* manager) : mManager(manager) {}

    bool IsOk() const { return bool(mManager); }
    // The manager's list; an empty one when unbound.
    const dtl::vector<comAchievement>& GetAchievements() const;
    comAchievement GetAchievement(const HStr& id) const;
    comImage GetIncompleteImage() const;
    comImage GetPlaceholderCompletedImage() const;
    // Only on a bound handle.
    TObservers& ResultHandler();
    void End() { mManager.reset(); }
    com::IAchievementMgr* Get() const { return mManager.get(); }

private:
    dtl::CRefPtr<com::IAchievementMgr> mManager;
};

} // namespace qor

namespace qor::com {

// Concrete managers also derive from CCommunityService.
class IAchievementMgr : public dtl::CRefCount {
public:
    ~IAchievementMgr() override;
    virtual void End() { mInit = false; }
    virtual dtl::vector<comAchievement>& GetAchievements() = 0;
    virtual comAchievement GetAchievement(const HStr& id) = 0;
    virtual comImage GetIncompleteImage() = 0;
    virtual comImage GetPlaceholderCompletedImage() = 0;

    bool Init();
    void Clear() {}
    // Calls every observer with a handle on this manager, which lives until
    // the last one returned.
    void NotifyResult(comAchievementMgr::EResult result, const HStr& error);
    comAchievementMgr::TObservers& Observers() { return mObservers; }
    bool IsInitialised() const { return mInit; }

protected:
    bool mInit = false;
    comAchievementMgr::TObservers mObservers;
};

} // namespace qor::com
