#pragma once
// The factory template: one table of every resource a factory made, keyed by
// (resource class type id, descriptor), so that asking twice for the same
// source and class gives the same object.
//
// CResFactory<Factory, Desc> is instantiated by each concrete factory class
// (CRTP): Factory supplies LoadRaw (read the raw data a descriptor names) and
// a non-virtual Save(const TKey*, CRes&); Desc identifies a source and orders
// sources (operator<), is copyable and has a virtual GetSourceInfo.
//
// The table is a vector whose first mSortedCount entries are in key order;
// entries behind them are an unsorted tail in registration order. Lookups
// binary-search the prefix and scan the tail. A registration re-sorts the
// whole table first when it holds more than 16 entries and the tail is more
// than a quarter of them; a collection erases in place and keeps the order.
//
// What a resource class R needs to be loaded here: it derives from CRes, is
// default-constructible with every field empty and its type id set; Parse
// takes over a raw resource's data while keeping its own counts and owner,
// leaves it empty when given an empty raw resource, and answers false on
// failure; its destructor releases what Parse took except the data block,
// which the factory frees when it collects the resource.
//
// Main thread only.

#include <cstdint>
#include <new>
#include <utility>

#include "dtl/any_ptr.h"
#include "dtl/heapsort.h"
#include "dtl/pair.h"
#include "dtl/type_id.h"
#include "dtl/vector.h"
#include "res/CResManager.h"
#include "res/CResRef.h"
#include "res/IResFactory.h"
#include "res/resFileId.h"
#include "vyn/mem/memory.h"

namespace qor::vyn::io {
class CFileSystem;
}

namespace qor::res {

template <class Factory, class Desc> class CResFactory : public IResFactory {
public:
    using TDesc = Desc;
    // (type id of the resource class, descriptor).
    using TKey = dtl::pair<dtl::TTypeId, Desc>;
    // The table does not own the resource.
    using TEntry = dtl::pair<TKey, CRes*>;

    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // Tables up to this many entries are never sorted (a scan is cheaper).
    static constexpr std::uint32_t kSortThreshold = 16;

    class CRawRes : public RawRes {};

    template <class R> class CFacRes : public FacRes<Factory, R> {
    public:
        CFacRes(IResFactory* owner, const TKey& key) : FacRes<Factory, R>(owner, key) {}
    };

    explicit CResFactory(const char* name) : IResFactory(name) {}
    // Destroys the entries (their descriptor copies). Resources still alive
    // are not touched.
    ~CResFactory() override = default;

    // Fills `raw` with the data `desc` names; false when the source cannot
    // be read. Must leave `raw` without data on failure.
    [[nodiscard]] virtual bool LoadRaw(const Desc& desc, CRawRes& raw) = 0;

    // The resource registered under (type, desc), or null.
    CRes* Find(const Desc& desc, dtl::TTypeId type) const
    {
        const std::uint32_t at = Lookup(type, desc);
        return at == kNone ? nullptr : mEntries[at].second;
    }

    // The resource of class R for `desc`: the registered one, or a new one
    // that is registered with the table and the manager. A resource without
    // data (new, or left empty by an earlier failed load) is loaded through
    // LoadRaw and handed `arg` in its Parse. Null when its raw data cannot be
    // read (the empty resource stays registered until a sweep collects it),
    // when the factory has no manager, or when memory runs out. A resource
    // whose Parse fails is answered empty, not null. Takes no reference and
    // no lock on what it answers.
    template <class R> [[nodiscard]] R* Load(const Desc& desc, const dtl::any_ptr& arg = dtl::any_ptr())
    {
        const dtl::TTypeId type = dtl::TypeId<R>();
        const std::uint32_t at = Lookup(type, desc);
        R* res = at == kNone ? nullptr : static_cast<R*>(mEntries[at].second);
        if (!res) {
            res = Create<R>(type, desc);
            if (!res) return nullptr;
        }
        if (res->HasData()) return res;
        return Fill(*res, desc, arg) ? res : nullptr;
    }

    // Null, loading nothing, when the table already holds (type of R, desc),
    // loaded or not; otherwise exactly Load. Loaders that rebuild their own
    // objects from the data use it to learn that the data is new.
    template <class R> [[nodiscard]] R* Reload(const Desc& desc, const dtl::any_ptr& arg = dtl::any_ptr())
    {
        if (Lookup(dtl::TypeId<R>(), desc) != kNone) return nullptr;
        return Load<R>(desc, arg);
    }

    // Key order: type id as an unsigned number, then the descriptor's order.
    static bool KeyLess(dtl::TTypeId ta, const Desc& da, dtl::TTypeId tb, const Desc& db)
    {
        if (ta != tb) return ta < tb;
        return da < db;
    }
    static bool KeyLess(const TKey& a, const TKey& b) { return KeyLess(a.first, a.second, b.first, b.second); }

    // Index of the entry equivalent to (type, desc), or kNone.
    std::uint32_t Lookup(dtl::TTypeId type, const Desc& desc) const
    {
        // Lower bound in the sorted prefix.
        std::uint32_t first = 0;
        std::uint32_t count = mSortedCount;
        while (count > 0) {
            const std::uint32_t half = count / 2;
            const TKey& k = mEntries[first + half].first;
            if (KeyLess(k.first, k.second, type, desc)) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        if (first < mSortedCount) {
            const TKey& k = mEntries[first].first;
            if (!KeyLess(type, desc, k.first, k.second)) return first;
        }
        for (std::uint32_t i = mSortedCount; i < mEntries.size(); ++i) {
            const TKey& k = mEntries[i].first;
            if (!KeyLess(k.first, k.second, type, desc) && !KeyLess(type, desc, k.first, k.second)) return i;
        }
        return kNone;
    }
    std::uint32_t Lookup(const TKey& key) const { return Lookup(key.first, key.second); }

    // Re-sorts when the tail has grown too long, then appends the entry to
    // the tail. False (table unchanged) when the table cannot grow.
    [[nodiscard]] bool AddEntry(const TKey& key, CRes* res)
    {
        const std::uint32_t count = mEntries.size();
        if (count > kSortThreshold && count - mSortedCount > (count >> 2)) {
            dtl::__heapsort(mEntries.data(), count,
                            [](const TEntry& a, const TEntry& b) { return KeyLess(a.first, b.first); });
            mSortedCount = count;
        }
        return mEntries.push_back(TEntry(key, res)) != nullptr;
    }

    // Removes entry `index`, keeping the order of the others.
    void EraseEntry(std::uint32_t index)
    {
        if (index >= mEntries.size()) return;
        mEntries.erase(mEntries.begin() + index);
        if (index < mSortedCount) --mSortedCount;
    }

    std::uint32_t GetEntryCount() const { return mEntries.size(); }
    std::uint32_t GetSortedCount() const { return mSortedCount; }
    const TEntry& GetEntry(std::uint32_t i) const { return mEntries[i]; }

    dtl::vector<TEntry> mEntries;
    std::uint32_t mSortedCount = 0;

private:
    template <class R> [[nodiscard]] R* Create(dtl::TTypeId type, const Desc& desc)
    {
        // Without a manager nothing would ever sweep the new resource.
        if (!mManager) return nullptr;
        void* block = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(CFacRes<R>)), vyn::mem::kDefaultCategory);
        if (!block) return nullptr;
        auto* res = ::new (block) CFacRes<R>(this, TKey(type, desc));
        if (!res->Register()) {
            res->~CFacRes<R>();
            vyn::mem::Free(block);
            return nullptr;
        }
        return res;
    }

    // Loads the raw data and hands it to `res`. The raw resource never frees
    // its block: `res` owns it when its Parse took it over; otherwise (a
    // Parse that copied the data, or failed without taking it) it is freed
    // here, exactly once.
    [[nodiscard]] bool Fill(CRes& res, const Desc& desc, const dtl::any_ptr& arg)
    {
        CRawRes raw;
        if (!LoadRaw(desc, raw) || !raw.HasData()) {
            raw.FreeData();
            return false;
        }
        const bool parsed = res.Parse(raw, arg);
        const bool adopted = res.GetBlock() == raw.GetBlock();
        if (!parsed) {
            // Reset to empty; a Parse that had taken the block frees it now.
            CRawRes empty;
            // Parsing nothing only empties the resource; there is no
            // failure left to report beyond the one being handled.
            (void)res.Parse(empty, arg);
        }
        if (!adopted) raw.FreeData();
        // Otherwise the raw resource only gives back its context count.
        return true;
    }
};

// A resource of class R as factory F makes it.
template <class Factory, class R> class IResFactory::FacRes : public R {
public:
    using TKey = typename Factory::TKey;

    FacRes(IResFactory* owner, const TKey& key) : R(), mKey(key) { this->SetFactory(owner); }
    // Releases the source reference (mSource's destructor) and the key.
    ~FacRes() override = default;

    // Enters the resource into its factory's table and the manager's sweep
    // list. False (neither list changed) when either cannot grow.
    [[nodiscard]] bool Register() override
    {
        Factory* factory = GetOwner();
        if (!factory || !factory->mManager) return false;
        if (!factory->AddEntry(mKey, this)) return false;
        if (factory->mManager->Register(this) == 0) {
            factory->EraseEntry(factory->mEntries.size() - 1);
            return false;
        }
        return true;
    }

    // Called by the manager's sweep when nobody refers to or locks the
    // resource. False, and nothing at all changes, when the factory's table
    // does not hold this resource under its key: the resource keeps its
    // source reference, so a later sweep can never mistake a shared block
    // for its own. Otherwise drops the source reference, frees the data
    // block unless it was the source's, leaves the table and destroys
    // itself.
    bool Collect() override
    {
        Factory* factory = GetOwner();
        if (!factory) return false;
        const std::uint32_t at = factory->Lookup(mKey);
        if (at == Factory::kNone || factory->mEntries[at].second != this) return false;
        const bool shared = mSource.GetRes() != nullptr;
        mSource = CResRef();
        // A shared block is the source's to free; the destructor below
        // gives back the context count either way.
        if (!shared) this->FreeData();
        factory->EraseEntry(at);
        using TFull = typename Factory::template CFacRes<R>;
        // Every factory resource is made as a CFacRes<R> (CResFactory::Create).
        TFull* self = static_cast<TFull*>(this);
        self->~TFull();
        vyn::mem::Free(self);
        return true;
    }

    [[nodiscard]] bool Save() override
    {
        Factory* factory = GetOwner();
        return factory && factory->Save(&mKey, *this);
    }

    const char* GetSourceInfo() const override { return mKey.second.GetSourceInfo(); }

    Factory* GetOwner() const { return static_cast<Factory*>(this->GetFactory()); }

    TKey mKey;
    // A resource whose data block this one uses; one reference on it. Empty
    // on every creation path.
    CResRef mSource;
};

// The id a loader builds: the descriptor, the factory found in the manager
// and the parse argument.
template <class Factory, class R> class CResId : public Factory::TDesc {
public:
    using TDesc = typename Factory::TDesc;
    using TFactory = CResFactory<Factory, TDesc>;

    // The descriptor is built from `descArgs`; the factory is the manager's
    // factory of class Factory (null without a manager or such a factory,
    // and then Load answers null).
    template <class... Args>
    explicit CResId(CResManager* manager, Args&&... descArgs)
        : TDesc(std::forward<Args>(descArgs)...), mFactory(manager ? manager->template FindFactory<Factory>() : nullptr)
    {}
    ~CResId() override = default;

    [[nodiscard]] R* Load() const { return mFactory ? mFactory->template Load<R>(*this, mArg) : nullptr; }
    [[nodiscard]] R* Reload() const { return mFactory ? mFactory->template Reload<R>(*this, mArg) : nullptr; }

    TFactory* mFactory;
    dtl::any_ptr mArg;
};

class CQDFFactory;
class CQDFTextFactory;

// The file-system stack the manager's binary document factory was made with;
// null without a manager or such a factory.
vyn::io::CFileSystem* QDFFileSystemOf(CResManager* manager);

// A binary document id: its name is resolved on the stack of the factory that
// will load it.
template <class R> class CResIdQDF : public CResId<CQDFFactory, R> {
public:
    CResIdQDF(CResManager* manager, const resFileId& file)
        : CResId<CQDFFactory, R>(manager, QDFFileSystemOf(manager), file)
    {}
};

template <class R> class CResIdQDFText : public CResId<CQDFTextFactory, R> {
public:
    using CResId<CQDFTextFactory, R>::CResId;
};

} // namespace qor::res
