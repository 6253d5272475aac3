#pragma once
// A GUI control's binding to one value of game data: the provider it reads
// through, the key and kind the provider gave it, and a record the provider
// may attach. A control creates the query blank and has the game-data
// manager bind it from a description in its resource (GameDataManager.h).
#include <cstdint>

#include "vyn/strings/HashString.h"

namespace qor::gui {

class IGameDataProvider;

class CGameDataQuery {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    // Blank: no provider, the empty key, kind 0, no provider data.
    CGameDataQuery() = default;
    // A copy shares provider, key and kind; the provider data stays with
    // the original (the copy's is null), so each record is freed once.
    CGameDataQuery(const CGameDataQuery& other);
    CGameDataQuery& operator=(const CGameDataQuery& other);
    // Hands the query to its provider's DestroyQuery when it has one.
    ~CGameDataQuery();

    // Destroys the binding (as the destructor does) and leaves the query blank.
    void Reset();

    bool HasProvider() const { return mProvider != nullptr; }
    // Reads and writes through the provider; without one the neutral values
    // (false, 0, "", time stamp 0) and writes are dropped.
    bool QueryBool() const;
    float QueryTReal() const;
    const char* QueryString() const; // never null
    void UpdateBool(bool value);
    void UpdateTReal(float value);
    void UpdateString(const char* text);
    std::int32_t GetTimeStamp() const;

    IGameDataProvider* mProvider = nullptr; // not owned
    HStrNS mKey;
    int mKind = 0;
    void* mData = nullptr; // the provider's record, freed by its DestroyQuery
};

} // namespace qor::gui
