// Bindings registry: records per type id, kept in 32 buckets.
#include "vyn/bindings/bindings.h"

#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"

#include <new>

// Bound objects travel in property tables; their property types are built here.
QOR_PROP_TYPE_INSTANTIATE(::qor::vynBindedObj);

namespace qor::vyn {

TBindBucket* sBindManager = nullptr;

namespace {

TBindBucket& BucketOf(dtl::TTypeId type) { return sBindManager[(type >> 1) & (kBindBuckets - 1)]; }

// Calls the delegate chosen by `pick` of every record of the type, in
// registration order, until one fails. The bucket is re-read at every step and
// the delegate copied before the call, so a binding may add or remove
// bindings while it runs.
template <class Pick, class... Args> bool Dispatch(dtl::TTypeId type, Pick pick, Args&&... args)
{
    for (std::uint32_t i = 0; sBindManager && i < BucketOf(type).size(); ++i) {
        const TMethodHolder& rec = BucketOf(type)[i];
        if (rec.mTypeId != type) continue;
        const auto callback = pick(rec);
        if (callback.empty()) continue;
        if (!callback(type, args...)) return false;
    }
    return true;
}

void Empty(CPropTable& table)
{
    if (table.GetSize()) table.Remove(0, table.GetSize());
}

} // namespace

bool Bindings_Init()
{
    if (sBindManager) return true;
    void* block = mem::Alloc(static_cast<unsigned int>(sizeof(TBindBucket) * kBindBuckets), mem::kDefaultCategory);
    if (!block) return false;
    auto* buckets = static_cast<TBindBucket*>(block);
    for (unsigned int i = 0; i < kBindBuckets; ++i) ::new (&buckets[i]) TBindBucket();
    sBindManager = buckets;
    return vynExpose::Init();
}

void Bindings_End()
{
    vynExpose::End();
    if (!sBindManager) return;
    TBindBucket* buckets = sBindManager;
    sBindManager = nullptr;
    for (unsigned int i = 0; i < kBindBuckets; ++i) buckets[i].~TBindBucket();
    mem::Free(buckets);
}

bool AddBind(dtl::TTypeId type, const TBindHolder& holder)
{
    if (!sBindManager) return false;
    TMethodHolder rec;
    static_cast<TBindHolder&>(rec) = holder;
    rec.mTypeId = type;
    return BucketOf(type).push_back(rec) != nullptr;
}

bool RemoveBind(dtl::TTypeId type, const TBindHolder& holder)
{
    if (!sBindManager) return false;
    TBindBucket& bucket = BucketOf(type);
    for (std::uint32_t i = 0; i < bucket.size();) {
        const TMethodHolder& rec = bucket[i];
        if (rec.mTypeId == type && static_cast<const TBindHolder&>(rec) == holder)
            bucket.erase(bucket.begin() + i);
        else
            ++i;
    }
    return true;
}

bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (!sBindManager) return false;
    Empty(out);
    const bool ok = Dispatch(
        type, [](const TMethodHolder& r) { return r.mGetProperties; }, out, object);
    out.ClearAllModified();
    return ok;
}

bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object)
{
    if (!sBindManager) return false;
    return Dispatch(
        type, [](const TMethodHolder& r) { return r.mSetProperties; }, in, object);
}

bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (!sBindManager) return false;
    Empty(out);
    return Dispatch(
        type, [](const TMethodHolder& r) { return r.mGetActions; }, out, object);
}

bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const TBindName& action)
{
    if (!sBindManager) return false;
    return Dispatch(
        type, [](const TMethodHolder& r) { return r.mDoAction; }, parameters, object, action);
}

} // namespace qor::vyn
