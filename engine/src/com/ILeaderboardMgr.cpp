// Leaderboard selectors and managers (com/ILeaderboardMgr.h).
#include "com/ILeaderboardMgr.h"

namespace qor::com {

// Gives leaderboard selectors and managers their start and end, and lets game code reach a manager
// through a handle. The handle forwards its getters to the manager, or answers with an empty list
// or object when it has none. Results go the other way, from NotifyResult to the observers
// registered through ResultHandler.
ILeaderboardSelector::~ILeaderboardSelector() { mInit = false; }

bool ILeaderboardSelector::Init()
{
    End();
    mInit = true;
    return true;
}

ILeaderboardMgr::~ILeaderboardMgr() { mInit = false; }

bool ILeaderboardMgr::Init()
{
    End();
    mInit = true;
    return true;
}

void ILeaderboardMgr::NotifyResult(comLeaderboardMgr::EResult result, const HStr& error)
{
    comLeaderboardMgr self(this);
    // A second handle on this manager, which stays put if an observer changes self during the
    // call.
    const comLeaderboardMgr guard(this);
    HStr text(error);
    mObservers.Call(self, result, text);
}

} // namespace qor::com

namespace qor {

namespace {

template <class H> const dtl::vector<H>& NoSelectors()
{
    // One empty list for each selector type, static so that the returned reference stays valid.
    static const dtl::vector<H> sEmpty;
    return sEmpty;
}

} // namespace

const dtl::vector<comLeaderboardCategory>& comLeaderboardMgr::GetCategories() const
{
    return mManager ? mManager->GetCategories() : NoSelectors<comLeaderboardCategory>();
}
const dtl::vector<comLeaderboardRange>& comLeaderboardMgr::GetRanges() const
{
    return mManager ? mManager->GetRanges() : NoSelectors<comLeaderboardRange>();
}
const dtl::vector<comLeaderboardTimeScope>& comLeaderboardMgr::GetTimeScopes() const
{
    return mManager ? mManager->GetTimeScopes() : NoSelectors<comLeaderboardTimeScope>();
}
const dtl::vector<comLeaderboardPlayerScope>& comLeaderboardMgr::GetPlayerScopes() const
{
    return mManager ? mManager->GetPlayerScopes() : NoSelectors<comLeaderboardPlayerScope>();
}
comLeaderboardCategory comLeaderboardMgr::GetCategory(const HStr& id) const
{
    // An unknown manager and an absent category look alike to callers that test the result with
    // IsOk.
    return mManager ? mManager->GetCategory(id) : comLeaderboardCategory();
}
comLeaderboardRange comLeaderboardMgr::GetRange(const HStr& id) const
{
    return mManager ? mManager->GetRange(id) : comLeaderboardRange();
}
comLeaderboardTimeScope comLeaderboardMgr::GetTimeScope(const HStr& id) const
{
    return mManager ? mManager->GetTimeScope(id) : comLeaderboardTimeScope();
}
comLeaderboardPlayerScope comLeaderboardMgr::GetPlayerScope(const HStr& id) const
{
    return mManager ? mManager->GetPlayerScope(id) : comLeaderboardPlayerScope();
}
// Needs a handle with a manager, as the list returned is the manager's own.
comLeaderboardMgr::TObservers& comLeaderboardMgr::ResultHandler() { return mManager->Observers(); }

comLeaderboardMgr comSystem::LeaderboardMgr() const
{
    com::ILeaderboardMgr* manager = mSystem ? mSystem->LeaderboardMgr() : nullptr;
    return manager ? comLeaderboardMgr(manager) : comLeaderboardMgr();
}

} // namespace qor
