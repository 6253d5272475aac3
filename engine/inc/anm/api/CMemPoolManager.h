#pragma once
// The animation module's object pools: players, fade players, root players,
// mixers and states come from pages of eight objects each.
//
// The pools are typed on the module's object classes, which live in their
// own sources. A class makes its size known to its pool with
// CMemPoolManager::SetObjectSize (normally through TPoolObject in its
// source, at static initialisation); the pools read the sizes when the
// module is created. A pool whose object size was never set stays without
// pages: its Alloc answers null.
//
// Pool ids and display names are fixed; tools show them.

#include <cstdint>

#include "dtl/pool.h"

namespace qor::anm {

class CAnimPlayer;
class CFadePlayer;
class CRootPlayer;
class CRootPlayerBase;
class CAnimMixer;
class CAnimState;

class CMemPoolManager {
public:
    enum EPool : std::uint32_t {
        ePoolAnimPlayers = 0,
        ePoolFadePlayers,
        ePoolRootPlayers,
        ePoolRootBasePlayers,
        ePoolMixers,
        ePoolQueues,
        kPoolCount
    };

    // Objects per page as the pools are laid out: a page is this many
    // objects long (its trailer takes room from the last one).
    static constexpr std::uint32_t kObjectsPerPage = 8;

    // Initialises the six pools in EPool order with their names, page sizes
    // and ids from the object sizes set so far.
    CMemPoolManager();
    // Ends the pools in reverse order: empty pages go back, pages that still
    // hold objects are dropped without running their destructors.
    ~CMemPoolManager();
    CMemPoolManager(const CMemPoolManager&) = delete;
    CMemPoolManager& operator=(const CMemPoolManager&) = delete;

    // The size in bytes of the objects of `pool` (sizeof the class); ignored
    // for an unknown pool. Only pools built afterwards use it.
    static void SetObjectSize(EPool pool, std::uint32_t size);
    static std::uint32_t GetObjectSize(EPool pool);

    static const char* GetPoolName(EPool pool);
    static std::uint32_t GetPoolId(EPool pool);
    // Page bytes of `pool` from the current object sizes (0 when unknown).
    static std::uint32_t GetPageSize(EPool pool);

    // The pool of `pool` as its untyped base, null for an unknown pool.
    dtl::rawPool<dtl::dlList>* GetPool(EPool pool);

    dtl::objectPool<CAnimPlayer> mAnimPlayers;
    dtl::objectPool<CFadePlayer> mFadePlayers;
    dtl::objectPool<CRootPlayer> mRootPlayers;
    dtl::objectPool<CRootPlayerBase> mRootBasePlayers;
    dtl::objectPool<CAnimMixer> mMixers;
    dtl::objectPool<CAnimState> mQueues;

private:
    static std::uint32_t sObjectSizes[kPoolCount];
};

// Declares T's size to its pool at static initialisation:
//   static const TPoolObject<CAnimPlayer> sPoolObject(CMemPoolManager::ePoolAnimPlayers);
template <class T> struct TPoolObject {
    explicit TPoolObject(CMemPoolManager::EPool pool)
    {
        CMemPoolManager::SetObjectSize(pool, static_cast<std::uint32_t>(sizeof(T)));
    }
};

} // namespace qor::anm

namespace qor::cfg {

template <class T> void DestroyObject(T* object);

// Ends the six pools and frees the pool manager; null does nothing.
template <> void DestroyObject<anm::CMemPoolManager>(anm::CMemPoolManager* object);

} // namespace qor::cfg
