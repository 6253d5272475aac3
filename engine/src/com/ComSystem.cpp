// Community systems, creators, sessions, users and friends lists
// (com/ComSystem.h, com/ComSession.h).
#include "com/ComSystem.h"

CCommunityService::~CCommunityService() = default;

qor::comQuery CCommunityService::CreateQuery(const HStr&, const qor::res::CRes*,
                                             const qor::com::IQueryExec::TResultDelegate&)
{
    // The base service runs no queries: it ignores its arguments and returns an empty handle.
    return qor::comQuery();
}

namespace qor::com {

// ---------------------------------------------------------------- users, sessions, friends

IUser::~IUser() { mInit = false; }

bool IUser::Init()
{
    // End comes before the flag is set, so calling Init again starts the user over.
    End();
    mInit = true;
    return true;
}

ISession::~ISession() { mInit = false; }

bool ISession::Init()
{
    End();
    mInit = true;
    return true;
}

void ISession::NotifyResult(comSession::EResult result, const HStr& error)
{
    // The handle the observers get, and a guard of our own: an observer that
    // drops the last outside handle cannot end the session during the pass.
    comSession self(this);
    const comSession guard(this);
    // The observers work on a local copy of the text, since the caller's string is const.
    HStr text(error);
    mObservers.Call(self, result, text);
}

IFriends::~IFriends() { mInit = false; }

bool IFriends::Init()
{
    End();
    mInit = true;
    return true;
}

void IFriends::NotifyResult(comFriends::EResult result, const HStr& error, comUser& user)
{
    comFriends self(this);
    // Same protection as in the session: self is what the observers are given, while guard holds
    // its own reference until the pass is over.
    const comFriends guard(this);
    HStr text(error);
    mObservers.Call(self, user, result, text);
}

// ---------------------------------------------------------------- systems

ISystem::~ISystem() { ISystem::End(); }

void ISystem::End()
{
    // Makes End repeatable: Init calls it every time and the destructor calls it once more.
    if (!mInit) return;
    if (!mResultDelegate.empty()) (void)mObservers.Remove(mResultDelegate);
    mResultDelegate = comSystem::TResultDelegate();
    mObservers.Clear();
    mInit = false;
}

bool ISystem::GetAtribute(comSystem::eAtributes, const HStr&) const { return false; }

comQuery ISystem::CreateQuery(const HStr&, const res::CRes*, const IQueryExec::TResultDelegate&) { return comQuery(); }

bool ISystem::Init(const comSystem::TResultDelegate& onResult)
{
    // On a running system this drops every observer. On a system not yet initialized End returns
    // at once, so observers added earlier stay.
    End();
    mInit = true;
    // The delegate is remembered only if it was really added, so End removes just what Init
    // registered. Init succeeds either way.
    if (!onResult.empty() && mObservers.Add(onResult)) mResultDelegate = onResult;
    return true;
}

void ISystem::NotifyResult(comSystem::EResult result, const HStr& error)
{
    comSystem self(this);
    const comSystem guard(this);
    HStr text(error);
    mObservers.Call(self, result, text);
}

ISystemCreateParams::~ISystemCreateParams() = default;

// ---------------------------------------------------------------- creators

ISystemCreator::~ISystemCreator() = default;

bool ISystemCreator::AddCreator(ISystemCreator* creator)
{
    if (!creator) return false;
    // Creators are linked through their own mNext and put in front, so the latest one added is
    // asked first. Add a creator only once: adding the first one again would link it to itself,
    // and the searches below would not end. It must stay alive until removed.
    creator->mNext = mFirst;
    mFirst = creator;
    return true;
}

bool ISystemCreator::RemoveCreator(ISystemCreator* creator)
{
    // Walks the links and not the creators, so removing the first one simply rewrites mFirst. A
    // null or unlisted creator matches nothing and gives false.
    for (ISystemCreator** link = &mFirst; *link; link = &(*link)->mNext) {
        if (*link != creator) continue;
        *link = creator->mNext;
        creator->mNext = nullptr;
        return true;
    }
    return false;
}

bool ISystemCreator::IsAvailable(const HStr& type)
{
    // Several creators may share a name; one available creator among them is enough.
    for (const ISystemCreator* c = mFirst; c; c = c->mNext)
        if (c->Name() == type && c->IsAvailable()) return true;
    return false;
}

bool ISystemCreator::GetAtribute(const HStr& type, comSystem::eAtributes attribute, const HStr& requestType)
{
    // Here the first creator with the name decides, even if a later one would answer differently.
    for (const ISystemCreator* c = mFirst; c; c = c->mNext)
        if (c->Name() == type) return c->GetAtribute(attribute, requestType);
    return false;
}

ISystem* ISystemCreator::CreateSystem(const HStr& type, const ISystemCreateParams* params,
                                      const comSystem::TResultDelegate& onResult)
{
    for (ISystemCreator* c = mFirst; c; c = c->mNext) {
        if (c->Name() != type) continue;
        // A creator that returns null does not end the search: the next one with the same name
        // gets its turn.
        if (ISystem* system = c->Create(params, onResult)) return system;
    }
    return nullptr;
}

} // namespace qor::com

namespace qor {

comSystem::comSystem()
{
    // Function-local statics, so each hook runs once, at the first default construction of a
    // comSystem, and later constructions skip it.
    static const bool lHackGCenter = com::SystemGCenter_InitHack();
    static const bool lHackWyndell = com::Systemwyndell_InitHack();
    (void)lHackGCenter;
    (void)lHackWyndell;
}

bool comSystem::IsAvailable(const HStr& type) { return com::ISystemCreator::IsAvailable(type); }

bool comSystem::GetAtribute(const HStr& type, eAtributes attribute, const HStr& requestType)
{
    return com::ISystemCreator::GetAtribute(type, attribute, requestType);
}

bool comSystem::Create(comSystem* out, const HStr& type, const com::ISystemCreateParams* params,
                       const TResultDelegate& onResult)
{
    if (!out) return false;
    // The type may be unknown or every matching creator may fail; both give null, and out is then
    // reset to an empty handle, replacing what it held.
    com::ISystem* system = com::ISystemCreator::CreateSystem(type, params, onResult);
    *out = system ? comSystem(system) : comSystem();
    return out->IsOk();
}

} // namespace qor
