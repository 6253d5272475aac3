#pragma once
// The data-binding hub between the game and the GUI: named providers
// (IGameDataProvider.h) publish values, GUI controls bind queries to them
// (GameDataQuery.h), and the manager saves and loads the state of every
// provider as one game-data document.
//
// The game-data document is a binary resource document written without
// compression. Its root is a dictionary: one entry per registered provider,
// under the provider's id, holding the dictionary the provider's Serialize
// filled; then "version", the manager's version as a float.
//
// Main thread only. Providers are not owned: the manager neither deletes nor
// tells them when it lets go of them.
#include <cstdint>

#include "dtl/vector.h"
#include "res/EditResRef.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResLock;
class CResManager;
} // namespace qor::res
namespace qor::vyn::io {
class CFileId;
class CFileSystem;
} // namespace qor::vyn::io

namespace qor::gui {

class CGameDataQuery;
class IGameDataProvider;

class CGameDataManager {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    struct TEntry {
        HStrNS mId;
        IGameDataProvider* mProvider = nullptr;
    };

    // Descriptions nest (a format's parameters, a translation of another
    // query's text); a description that leads back into itself through
    // references would nest for ever. Deeper queries get no provider.
    static constexpr int kMaxQueryDepth = 16;

    // files: where Load(file) reads from (null: no file can be loaded); not
    // owned, outlives the manager.
    explicit CGameDataManager(vyn::io::CFileSystem* files = nullptr) : mFiles(files) {}
    ~CGameDataManager() = default;
    CGameDataManager(const CGameDataManager&) = delete;
    CGameDataManager& operator=(const CGameDataManager&) = delete;

    // Registers `provider` under its id (null: nothing). An id already
    // registered keeps its place and takes the new provider; the old one is
    // not told. Then hands the provider this manager (SetGameDataManager).
    // False only when the list could not grow (the provider is then not
    // registered, but still told of the manager).
    [[nodiscard]] bool AddProvider(IGameDataProvider* provider);
    // Removes the entry of the provider's id, whichever provider it holds.
    void RemoveProvider(IGameDataProvider* provider);
    // The provider registered under `id`, or null.
    IGameDataProvider* FindProvider(const HStrNS& id) const;
    // Forgets every provider (the providers are untouched).
    void End();

    std::uint32_t GetProviderCount() const { return mProviders.size(); }
    // Entries in list order (the order of the ids' interned items).
    const TEntry& GetProviderAt(std::uint32_t i) const { return mProviders[i]; }

    // Binds `query` (null: nothing) from `description`, an array whose
    // element 0 (a reference followed) is the id of a provider: the query's
    // provider becomes that provider, which then reads the rest of the
    // description. A description that is not a non-empty array, whose
    // element 0 is not an id, or that names no registered provider leaves
    // the query without provider (key, kind and data untouched).
    void CreateQuery(CGameDataQuery* query, const res::CResLock& description);

    // Adds to the dictionary cell `root` one block per provider, in list
    // order, then "version". False when a cell could not be made or added
    // (the blocks added before stay).
    [[nodiscard]] bool Save(res::EditResRef root);
    // Writes the game-data document to `file` (a relative name lands under
    // the file system's working folder). The old file is replaced only once
    // the new one is complete; false, with the old file kept, when the
    // document cannot be made or written.
    [[nodiscard]] bool Save(const vyn::io::CFileId& file);
    // Hands each provider, in list order, its block of `document` with the
    // document's "version" (0 when absent). Providers without a block keep
    // their state. All or nothing: after the first provider that refuses its
    // block, the ones after it are not asked and those handed a block before
    // it (and it) are handed back what they held, as this manager saves it
    // (with its version). True with no providers; false when a provider
    // refused or `document` is not a dictionary.
    [[nodiscard]] bool Load(const res::CResLock& document);
    // Reads the document from `file`, through the file system the manager was
    // made with, and loads it. False, with no provider touched, when there is
    // no file system, the file does not exist or is not a readable binary
    // resource document (the reason is logged with the file name).
    [[nodiscard]] bool Load(const vyn::io::CFileId& file);

    void SetVersion(float version) { mVersion = version; }
    float GetVersion() const { return mVersion; }

    // Set by the application after construction; providers load their files
    // through it. Not owned.
    res::CResManager* mResManager = nullptr;

private:
    // Index of the first entry whose id is not below `id`.
    std::uint32_t LowerBound(const HStrNS& id) const;

    vyn::io::CFileSystem* mFiles = nullptr;
    dtl::vector<TEntry> mProviders;
    float mVersion = 0.0f;
    int mQueryDepth = 0;
};

} // namespace qor::gui
