#pragma once
// The leaderboard vocabulary every back end speaks: four kinds of selector
// (category, range, time scope, player scope), each an id with a display
// text, and the manager that lists them. A system hands its manager out
// through `qor::comSystem::LeaderboardMgr`; game code sees only handles, and
// every getter of an unbound handle gives the neutral value.

#include "com/ComObservers.h"
#include "com/ComSystem.h"

namespace qor::com {

// The common shape of the four selectors.
class ILeaderboardSelector : public dtl::CRefCount {
public:
    ~ILeaderboardSelector() override;
    virtual void End() { mInit = false; }
    virtual HStr Text() const = 0;
    virtual HStr Id() const = 0;
    // Id() == id, which a selector that keeps its id answers without a copy
    // of it: the look-ups compare every selector of a list.
    virtual bool HasId(const HStr& id) const { return Id() == id; }
    bool Init();
    void Clear() {}
    bool IsInitialised() const { return mInit; }

protected:
    bool mInit = false;
};

class ILeaderboardCategory : public ILeaderboardSelector {};
class ILeaderboardRange : public ILeaderboardSelector {};
class ILeaderboardTimeScope : public ILeaderboardSelector {};
class ILeaderboardPlayerScope : public ILeaderboardSelector {};

// Handle on one selector; Id and Text are empty when unbound.
template <class I> class TLeaderboardSelectorHandle {
public:
    TLeaderboardSelectorHandle() = default;
    explicit TLeaderboardSelectorHandle(I* selector) : mSelector(selector) {}

    bool IsOk() const { return bool(mSelector); }
    bool operator==(const TLeaderboardSelectorHandle& other) const { return mSelector.get() == other.mSelector.get(); }
    HStr Id() const { return mSelector ? mSelector->Id() : HStr(); }
    bool HasId(const HStr& id) const { return mSelector ? mSelector->HasId(id) : id == HStr(); }
    HStr Text() const { return mSelector ? mSelector->Text() : HStr(); }
    void End() { mSelector.reset(); }
    I* Get() const { return mSelector.get(); }

private:
    dtl::CRefPtr<I> mSelector;
};

} // namespace qor::com

namespace qor {

using comLeaderboardCategory = com::TLeaderboardSelectorHandle<com::ILeaderboardCategory>;
using comLeaderboardRange = com::TLeaderboardSelectorHandle<com::ILeaderboardRange>;
using comLeaderboardTimeScope = com::TLeaderboardSelectorHandle<com::ILeaderboardTimeScope>;
using comLeaderboardPlayerScope = com::TLeaderboardSelectorHandle<com::ILeaderboardPlayerScope>;

class comLeaderboardMgr {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    // Passed to the manager's observers; nothing raises one yet.
    enum EResult : int {
        eConfigChanged = 0,
    };
    using TObservers = com::TObserverList<void(comLeaderboardMgr&, EResult, const HStr&)>;

    comLeaderboardMgr() = default;
    explicit comLeaderboardMgr(com::ILeaderboardMgr* manager) : mManager(manager) {}

    bool IsOk() const { return bool(mManager); }
    // The manager's lists; empty ones when unbound.
    const dtl::vector<comLeaderboardCategory>& GetCategories() const;
    const dtl::vector<comLeaderboardRange>& GetRanges() const;
    const dtl::vector<comLeaderboardTimeScope>& GetTimeScopes() const;
    const dtl::vector<comLeaderboardPlayerScope>& GetPlayerScopes() const;
    // The selector of that id; unbound when unknown or unbound.
    comLeaderboardCategory GetCategory(const HStr& id) const;
    comLeaderboardRange GetRange(const HStr& id) const;
    comLeaderboardTimeScope GetTimeScope(const HStr& id) const;
    comLeaderboardPlayerScope GetPlayerScope(const HStr& id) const;
    // Only on a bound handle.
    TObservers& ResultHandler();
    void End() { mManager.reset(); }
    com::ILeaderboardMgr* Get() const { return mManager.get(); }

private:
    dtl::CRefPtr<com::ILeaderboardMgr> mManager;
};

} // namespace qor

namespace qor::com {

// Concrete managers also derive from CCommunityService.
class ILeaderboardMgr : public dtl::CRefCount {
public:
    ~ILeaderboardMgr() override;
    virtual void End() { mInit = false; }
    virtual dtl::vector<comLeaderboardCategory>& GetCategories() = 0;
    virtual dtl::vector<comLeaderboardRange>& GetRanges() = 0;
    virtual dtl::vector<comLeaderboardTimeScope>& GetTimeScopes() = 0;
    virtual dtl::vector<comLeaderboardPlayerScope>& GetPlayerScopes() = 0;
    virtual comLeaderboardCategory GetCategory(const HStr& id) = 0;
    virtual comLeaderboardRange GetRange(const HStr& id) = 0;
    virtual comLeaderboardTimeScope GetTimeScope(const HStr& id) = 0;
    virtual comLeaderboardPlayerScope GetPlayerScope(const HStr& id) = 0;

    bool Init();
    void Clear() {}
    // Calls every observer with a handle on this manager, which lives until
    // the last one returned.
    void NotifyResult(comLeaderboardMgr::EResult result, const HStr& error);
    comLeaderboardMgr::TObservers& Observers() { return mObservers; }
    bool IsInitialised() const { return mInit; }

    // The selector of a list whose Id is `id`, unbound when none is: the
    // lookup every manager's GetCategory..GetPlayerScope makes.
    template <class H> static H FindSelector(const dtl::vector<H>& list, const HStr& id)
    {
        for (unsigned i = 0; i < list.size(); ++i)
            if (list[i].HasId(id)) return list[i];
        return H();
    }

protected:
    bool mInit = false;
    comLeaderboardMgr::TObservers mObservers;
};

} // namespace qor::com
