#pragma once
// A named source of game data for GUI bindings. The game-data manager finds a
// provider by its id, binds queries to it, and hands it its own block of the
// game-data document to fill when the game data are saved and to read back
// when they are loaded.
//
// Time stamps are milliseconds of the engine clock; a control re-reads a
// bound query when the provider's stamp for it grew. Every change a provider
// counts makes its stamp strictly larger than the one before (two changes in
// one millisecond are still told apart), so a stamp is never 0 after a
// change.
#include <cstdint>

#include "vyn/strings/HashString.h"

namespace qor::res {
class CResLock;
class EditResRef;
} // namespace qor::res

namespace qor::gui {

class CGameDataManager;
class CGameDataQuery;

class IGameDataProvider {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    IGameDataProvider() = default;
    virtual ~IGameDataProvider();

    virtual HStrNS GetId() const = 0;
    // Called by the manager when the provider is added. Nothing by default.
    virtual void SetGameDataManager(CGameDataManager* manager);
    // Binds `query` from `description` (an array whose element 0 named this
    // provider); each provider reads elements 1 onward in its own way.
    virtual void CreateQuery(CGameDataQuery* query, const res::CResLock& description) = 0;
    // Frees what the provider attached to `query` (its mData may be null:
    // a copied query carries none).
    virtual void DestroyQuery(CGameDataQuery* query);
    // Defaults: false, 0, "" (texts are owned by the provider).
    virtual bool QueryBool(const CGameDataQuery* query);
    virtual float QueryTReal(const CGameDataQuery* query);
    virtual const char* QueryString(const CGameDataQuery* query);
    // Defaults: the value is dropped.
    virtual void UpdateBool(CGameDataQuery* query, bool value);
    virtual void UpdateTReal(CGameDataQuery* query, float value);
    virtual void UpdateString(CGameDataQuery* query, const char* text);
    // Reads the provider's block of a loaded game-data document. False when
    // the block is refused (the provider then keeps its state). Default:
    // reads nothing, true.
    [[nodiscard]] virtual bool UnSerialize(const res::CResLock& block, float version);
    // Fills the provider's block (a dictionary cell) for saving. Default:
    // writes nothing.
    virtual void Serialize(res::EditResRef& block);
    // The stamp of the provider's last change, whatever the query (null is
    // allowed).
    virtual std::int32_t GetTimeStamp(const CGameDataQuery* query) const;
    virtual void OnUnregister();

    std::int32_t mTimeStamp = 0;

protected:
    // Marks a change: the next count of a change counter shared by every
    // provider, so stamps of different providers order their changes (one
    // more than `last` should the counter not be past it).
    void Touch() { mTimeStamp = NextTimeStamp(mTimeStamp); }
    static std::int32_t NextTimeStamp(std::int32_t last);
};

} // namespace qor::gui
