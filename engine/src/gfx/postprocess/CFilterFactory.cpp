/*
 * Maps filter type names to creator functions in one sorted table shared by the program, and
 * builds filters through it. Creation from a file loads the document, checks it whole and hands
 * its root to the overload that splits it into type and parameters, which ends in a lookup of the
 * type. A type must be registered before a description naming it can pass the check.
 * RegisterStandard adds an owner along with the built-in types, and Release empties the table once
 * the last owner has gone.
 */
#include "gfx/postprocess/CFilterFactory.h"

#include "dtl/pair.h"
#include "dtl/vector.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/CManager.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/postprocess/CFilterChain.h"
#include "gfx/postprocess/Filters.h"
#include "gfx/postprocess/FilterDescription.h"
#include "res/CResLock.h"
#include "vyn/Notify.h"

namespace qor::gfx {

namespace {

using TEntry = dtl::pair<CFilterFactory::HStr, CFilterFactory::TCreator>;

// Sorted by name in hash-string order; at most one entry per name.
dtl::svector<TEntry> gFilterMap;
std::uint32_t gOwners = 0;

// Halves the range until it is empty, leaving the first entry not less than name, or end() if
// there is none. With five entries and a name above the third, half is 2, first moves to the
// fourth and count drops to 2.
TEntry* LowerBound(const CFilterFactory::HStr& name)
{
    TEntry* first = gFilterMap.begin();
    std::uint32_t count = gFilterMap.size();
    while (count > 0) {
        const std::uint32_t half = count / 2;
        TEntry* mid = first + half;
        if (mid->first < name) {
            first = mid + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

const TEntry* Find(const CFilterFactory::HStr& name)
{
    const TEntry* at = LowerBound(name);
    return at != gFilterMap.end() && at->first == name ? at : nullptr;
}

} // namespace

bool CFilterFactory::RegisterFilter(const HStr& name, const TCreator& creator)
{
    TEntry* at = LowerBound(name);
    if (at == gFilterMap.end() || !(at->first == name)) {
        // Inserting at the lower bound keeps the order the search relies on; a name already
        // present skips this and just gets its creator replaced.
        at = gFilterMap.insert(at, TEntry(name, TCreator()));
        if (!QOR_CHECK(at != nullptr, "filter factory: no room to register '%s'", name.c_str())) return false;
    }
    at->second = creator;
    return true;
}

IFilter* CFilterFactory::CreateFilter(IGraphicsRoot* api, const HStr& type, const res::CResLock* params)
{
    const TEntry* entry = Find(type);
    if (!entry || !entry->second) return nullptr;
    return entry->second(api, params);
}

IFilter* CFilterFactory::CreateFilter(IGraphicsRoot* api, const res::CResLock& description)
{
    const res::CResLock typeNode = description(gid_Type);
    if (typeNode.GetType() != res::eId) return nullptr;
    const HStr type = typeNode.AsStrId(HStr());
    res::CResLock params = description(gid_Params);
    // Creators still get a non-null pointer when the description has no parameters.
    if (params.IsEmpty()) params = res::CResLock(description.GetRes(), nullptr);
    return CreateFilter(api, type, &params);
}

IFilter* CFilterFactory::CreateFilter(IGraphicsRoot* api, const resFileId& file)
{
    const char* name = file.GetFullText();
    if (!api || !api->GetManager()) return nullptr;
    const res::CResRef doc = api->GetManager()->GetDesc(file);
    const res::CResLock root(doc);
    if (!QOR_CHECK(!root.IsEmpty(), "%s: no post-process description", name)) return nullptr;
    TFilterDescError error;
    if (!QOR_CHECK(CheckFilterDescription(root, error), "%s: %s", name, error.mText)) return nullptr;
    IFilter* filter = CreateFilter(api, root);
    QOR_NOTIFY_IF_FAILED(filter != nullptr, 0, "%s: the filters could not be built", name);
    return filter;
}

bool CFilterFactory::IsRegistered(const HStr& type) { return Find(type) != nullptr; }

std::uint32_t CFilterFactory::GetCount() { return gFilterMap.size(); }

void CFilterFactory::AddOwner() { ++gOwners; }

bool CFilterFactory::RegisterStandard()
{
    AddOwner();
    bool ok = CFilterAdd::Register();
    // Register stands before ok in the expression so that one failure does not skip the types
    // after it.
    ok = CFilterBrightPass::Register() && ok;
    ok = CFilterChain::Register() && ok;
    ok = CFilterBlur::Register() && ok;
    ok = CFilterCopy::Register() && ok;
    return ok;
}

void CFilterFactory::Release()
{
    if (gOwners > 0) --gOwners;
    if (gOwners == 0) gFilterMap.clear();
}

std::uint32_t CFilterFactory::GetOwnerCount() { return gOwners; }

} // namespace qor::gfx
