#pragma once
// The brute-force broad phase: every candidate pair gets one filter call and
// one volume test. Proxies live in two pools, the dynamic ones and all
// others; a proxy id is the record's address.

#include "phy/BP/BroadPhase.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/base/DynamicIterablePool.h"

namespace qor::phy::bp {

class CBruteForceBP : public IBroadPhase {
public:
    struct TSpecificProxy : TProxy {
        col::TSimpleBV3 mBV; // empty while the record is free
    };
    using TPool = GDynamicIterablePool<TSpecificProxy, 5>;

    class TRayCastIterator : public IRayCastIterator {
    public:
        void _Begin() override;
        TProxy* _Next() override;

        CBruteForceBP* mOwner = nullptr;
        std::uint32_t mMask = 0;
        TPool* mPool = nullptr;
        TEntryId mCursor = TPool::kNone;
    };

    // The capacity is each pool's size hint; it bounds nothing.
    explicit CBruteForceBP(unsigned capacity = 0);
    ~CBruteForceBP() override = default;
    CBruteForceBP(const CBruteForceBP&) = delete;
    CBruteForceBP& operator=(const CBruteForceBP&) = delete;

    // Files the proxy in the dynamic pool unless the static bit is given,
    // stores the flags with the dynamic bit added in that case. 0 when the
    // pool is full.
    [[nodiscard]] TProxyId Add(void* object, void* userData, const col::TSimpleBV3& bv, int flags) override;
    void Set(TProxyId id, const col::TSimpleBV3& bv) override;
    void Remove(TProxyId id) override;
    void* GetObject(TProxyId id) const override { return ProxyOf(id)->mObject; }
    TProxyId GetProxyId(void* object) const override;
    void Clear() override;
    unsigned RemoveProxies(int mask) override;
    unsigned Map(int mask, TProxyVisitor fn, void* data) const override;
    void Update() override {}
    unsigned TestAll(TPairTable* table, TPairFilterCB cb, int mode) override;
    unsigned TestSingle(TProxy* query, const col::TSimpleBV3& bv, TPairTable* table, TPairFilterCB cb,
                        int mode) override;
    IRayCastIterator* GetRCI() const override { return const_cast<TRayCastIterator*>(&mRCI); }
    void DrawDebug(vyn::dbg::IGuiDebugObj* dbg, const GVec4<float>& colour) const override;

    unsigned GetNumProxies() const { return mNumProxies; }
    const TPool& GetDynamicPool() const { return mDynamic; }
    const TPool& GetStaticPool() const { return mStatic; }

private:
    TPool& PoolOf(const TProxy* p) { return (p->mFlags & eProxyDynamic) ? mDynamic : mStatic; }
    unsigned RemoveFrom(TPool& pool, std::uint32_t mask);

    TPool mDynamic;
    TPool mStatic;
    std::uint32_t mNumProxies = 0;
    TRayCastIterator mRCI;
};

using TBFProxy = CBruteForceBP::TSpecificProxy;

// Pair tests of this broad phase: 1 when the filter accepts (a, b), the
// volumes overlap and the table holds the pair afterwards, else 0.
unsigned BF_OPTF_Persistent(TBFProxy* a, TBFProxy* b, TPairTable* table, TPairFilterCB cb);
unsigned BF_OPTF_NotPersistent(TBFProxy* a, TBFProxy* b, TPairTable* table, TPairFilterCB cb);
unsigned BF_OPTF_Single_Persistent(TProxy* query, const col::TSimpleBV3& bv, TBFProxy* p, TPairTable* table,
                                   TPairFilterCB cb);
unsigned BF_OPTF_Single_NotPersistent(TProxy* query, const col::TSimpleBV3& bv, TBFProxy* p, TPairTable* table,
                                      TPairFilterCB cb);

} // namespace qor::phy::bp
