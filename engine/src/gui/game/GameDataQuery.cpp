// Queries and the provider interface's defaults.
#include "gui/game/GameDataQuery.h"

#include <atomic>

#include "gui/game/IGameDataProvider.h"
#include "res/CResLock.h"
#include "res/EditResRef.h"

namespace qor::gui {

// Forwards typed reads and writes from a query object to the provider it is bound to, and gives
// the provider interface neutral defaults. A query without a provider answers false, zero or an
// empty string and drops updates. Copying takes over the binding (provider, key and kind) but not
// mData, and makes no CreateQuery call. Reset ends a binding through DestroyQuery; assignment and
// destruction both go through it.
CGameDataQuery::CGameDataQuery(const CGameDataQuery& other)
    : mProvider(other.mProvider), mKey(other.mKey), mKind(other.mKind)
{}

CGameDataQuery& CGameDataQuery::operator=(const CGameDataQuery& other)
{
    if (this == &other) return *this;
    // The old binding has to end before the fields are overwritten, so that DestroyQuery reaches
    // the provider this query was bound to.
    Reset();
    mProvider = other.mProvider;
    mKey = other.mKey;
    mKind = other.mKind;
    return *this;
}

CGameDataQuery::~CGameDataQuery() { Reset(); }

void CGameDataQuery::Reset()
{
    // The provider is told first, while the key, kind and mData are still in place. A second Reset
    // finds no provider and makes no second call.
    if (mProvider) mProvider->DestroyQuery(this);
    mProvider = nullptr;
    mKey = HStrNS();
    mKind = 0;
    mData = nullptr;
}

bool CGameDataQuery::QueryBool() const { return mProvider ? mProvider->QueryBool(this) : false; }

float CGameDataQuery::QueryTReal() const { return mProvider ? mProvider->QueryTReal(this) : 0.0f; }

const char* CGameDataQuery::QueryString() const
{
    const char* text = mProvider ? mProvider->QueryString(this) : nullptr;
    return text ? text : "";
}

void CGameDataQuery::UpdateBool(bool value)
{
    if (mProvider) mProvider->UpdateBool(this, value);
}

void CGameDataQuery::UpdateTReal(float value)
{
    if (mProvider) mProvider->UpdateTReal(this, value);
}

void CGameDataQuery::UpdateString(const char* text)
{
    if (mProvider) mProvider->UpdateString(this, text);
}

std::int32_t CGameDataQuery::GetTimeStamp() const { return mProvider ? mProvider->GetTimeStamp(this) : 0; }

// ---- Provider defaults ----------------------------------------------------------------

IGameDataProvider::~IGameDataProvider() = default;

void IGameDataProvider::SetGameDataManager(CGameDataManager*) {}

void IGameDataProvider::DestroyQuery(CGameDataQuery*) {}

bool IGameDataProvider::QueryBool(const CGameDataQuery*) { return false; }

float IGameDataProvider::QueryTReal(const CGameDataQuery*) { return 0.0f; }

const char* IGameDataProvider::QueryString(const CGameDataQuery*) { return ""; }

void IGameDataProvider::UpdateBool(CGameDataQuery*, bool) {}

void IGameDataProvider::UpdateTReal(CGameDataQuery*, float) {}

void IGameDataProvider::UpdateString(CGameDataQuery*, const char*) {}

// True by default: a false here would make CGameDataManager::Load stop and put back the providers
// already loaded.
bool IGameDataProvider::UnSerialize(const res::CResLock&, float) { return true; }

void IGameDataProvider::Serialize(res::EditResRef&) {}

std::int32_t IGameDataProvider::GetTimeStamp(const CGameDataQuery*) const { return mTimeStamp; }

void IGameDataProvider::OnUnregister() {}

std::int32_t IGameDataProvider::NextTimeStamp(std::int32_t last)
{
    // A count of changes, not a time: a stamp says which change came later
    // and must not depend on when the clock was read. Stamps are compared
    // signed; the strict growth below holds until the count itself wraps.
    static std::atomic<std::int32_t> sChanges{0};
    const std::int32_t now = sChanges.fetch_add(1, std::memory_order_relaxed) + 1;
    if (now > last) return now;
    // Reached when the caller's stamp is level with or ahead of the shared count: with now 6 and
    // last 9 the answer is 10. INT32_MAX comes back unchanged, as adding one would overflow.
    return last < INT32_MAX ? last + 1 : last;
}

} // namespace qor::gui
