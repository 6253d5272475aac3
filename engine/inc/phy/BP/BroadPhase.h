#pragma once
// The broad-phase interface: a broad phase keeps one proxy per collidable
// object, each with a kind and a bounding volume, and reports the pairs whose
// volumes overlap and that the caller's filter accepts into a pair table.

#include <cstdint>

#include "numeric/vector.h"
#include "phy/col/SimpleBV.h"

namespace qor {
class CPropTable;
}
namespace qor::vyn::dbg {
class IGuiDebugObj;
}

namespace qor::phy::bp {

// Proxy flags. Callers give Add one kind bit (dynamic or static), plus the
// fixed bit where it applies; the big and huge bits are the spatial hash's.
enum EProxyFlags : unsigned {
    eProxyDynamic = 1,
    eProxyStatic = 2,
    eProxyFixed = 4,
    eProxyBig = 0x10,
    eProxyHuge = 0x20,
};

// Mode bits of TestAll and TestSingle.
enum ETestMode : int {
    eTestDynamicDynamic = 1, // TestSingle: against the dynamic proxies
    eTestStaticStatic = 2,   // TestSingle: against the static proxies
    eTestStaticDynamic = 4,  // TestAll only
    eTestPersistent = 8,
};

// The record every broad phase hands out; each broad phase appends its own
// fields in a derived record.
struct TProxy {
    void* mObject = nullptr;
    std::uint32_t mFlags = 0;
    std::uint32_t mStamp = 0; // the broad phase's revision at the last Add or Set
    void* mUserData = nullptr;
};

// A proxy id designates the proxy record itself. It is as wide as a pointer:
// the record's address is the id, so a 32-bit id would lose it on 64-bit
// machines. 0 is no proxy.
using TProxyId = std::uintptr_t;

inline TProxy* ProxyOf(TProxyId id) { return reinterpret_cast<TProxy*>(id); }
inline TProxyId IdOf(const TProxy* p) { return reinterpret_cast<TProxyId>(p); }

// Stored flags of a proxy given flags: a proxy without the static bit is
// dynamic, so every stored proxy has at least one kind bit, and callers that
// file by kind (the dynamic bit chooses the dynamic set) agree with the flags.
inline std::uint32_t StoredProxyFlags(int flags)
{
    const auto f = static_cast<std::uint32_t>(flags);
    return (f & eProxyStatic) ? f : (f | eProxyDynamic);
}

// Pair filter: objects and user words of the two proxies in storage order;
// answers whether they may pair. Called before the volume test.
using TPairFilterCB = bool (*)(void* objectA, void* userA, void* objectB, void* userB);
using TProxyVisitor = void (*)(const TProxy*, void*);
using TRayFilterCB = bool (*)(void* object, void* userData, void* filterData);

class IRayCastIterator {
public:
    virtual ~IRayCastIterator() = default;
    // Starts a walk over the fields below; the caller fills them first.
    virtual void _Begin() = 0;
    // The next candidate (filter, kind and the broad phase's ray test passed),
    // null at the end.
    virtual TProxy* _Next() = 0;

    GVec3<float> mOrigin{};
    GVec3<float> mDir{}; // not normalised
    float mStart = 0.0f; // where the spatial hash starts its march
    float mLength = 0.0f;
    TRayFilterCB mFilter = nullptr;
    void* mFilterData = nullptr;
    std::uint32_t mFlags = 0; // kinds to report; only the kind bits are read
};

template <unsigned kLog2Buckets, unsigned kHashShift, unsigned kSpare, unsigned kHashEnd>
class GPersistentPairsHashTable;
using TPairTable = GPersistentPairsHashTable<8u, 2u, 2u, 10u>;

class IBroadPhase {
public:
    virtual ~IBroadPhase() = default;
    // Answers the new proxy's id, 0 when no record could be taken.
    [[nodiscard]] virtual TProxyId Add(void* object, void* userData, const col::TSimpleBV3& bv, int flags) = 0;
    virtual void Set(TProxyId id, const col::TSimpleBV3& bv) = 0;
    virtual void Remove(TProxyId id) = 0;
    virtual void* GetObject(TProxyId id) const = 0;
    // Id of the first proxy of that object, 0 when none.
    virtual TProxyId GetProxyId(void* object) const = 0;
    virtual void Clear() = 0;
    // Removes the proxies whose flags meet the mask; answers how many.
    virtual unsigned RemoveProxies(int mask) = 0;
    // Calls fn for the proxies whose flags meet the mask; answers how many.
    virtual unsigned Map(int mask, TProxyVisitor fn, void* data) const = 0;
    virtual void Update() = 0;
    // Reports the overlapping pairs the mode admits; answers how many.
    virtual unsigned TestAll(TPairTable* table, TPairFilterCB cb, int mode) = 0;
    // Reports the pairs of an outside query proxy and volume; answers how many.
    virtual unsigned TestSingle(TProxy* query, const col::TSimpleBV3& bv, TPairTable* table, TPairFilterCB cb,
                                int mode) = 0;
    virtual IRayCastIterator* GetRCI() const { return nullptr; }
    virtual void Optimize(float, int) {}
    virtual void DrawDebug(vyn::dbg::IGuiDebugObj* dbg, const GVec4<float>& colour) const = 0;
    virtual void ExportStats(CPropTable&, int) const {}
    virtual void SyncStats(CPropTable&, unsigned&) const {}

    std::uint32_t mRevision = 0;
};

} // namespace qor::phy::bp
