#pragma once
// The tables that a resource's nodes index by number: ids, file ids and
// script function names. Loaded resources share one context by count;
// editable resources embed their own.
//
// Entries are only appended or replaced wholesale, so the index that a node
// holds keeps naming the same entry while the node lives. Lookups compare
// interned items, so a name test is one pointer comparison.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "res/resFileId.h"
#include "vyn/strings/HashString.h"

namespace qor::res {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// A script function's name, case-insensitive.
struct FnHnd {
    FnHnd() = default;
    explicit FnHnd(const HStrNS& name) : mName(name) {}
    explicit FnHnd(const char* name) : mName(name) {}

    friend bool operator==(const FnHnd& a, const FnHnd& b) { return a.mName == b.mName; }
    friend bool operator!=(const FnHnd& a, const FnHnd& b) { return a.mName != b.mName; }

    HStrNS mName;
};

class CResContext : public dtl::CRefCount {
public:
    // What the Add operations answer when the table could not grow.
    static constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

    CResContext() = default;
    // A copy holds copies of the entries and starts without holders.
    CResContext(const CResContext& other);
    ~CResContext() override;

    // A new context from the runtime allocator, without holders: the first
    // holder adds its count, and the last Release deletes it. Null when the
    // allocator fails.
    [[nodiscard]] static CResContext* Create();

    // Index of the first entry with the same item(s), or -1. A file matches
    // by its three names; the caches are not looked at.
    int FindID(const HStrNS& id) const;
    int FindFile(const resFileId& file) const;
    int FindFn(const FnHnd& fn) const;

    // The index Find answers when the entry is there; otherwise a copy is
    // appended and its index (the old table size) answered. kNoIndex when
    // the table could not grow.
    [[nodiscard]] std::uint32_t AddID(const HStrNS& id);
    [[nodiscard]] std::uint32_t AddFile(const resFileId& file);
    [[nodiscard]] std::uint32_t AddFn(const FnHnd& fn);

    // Appends every entry of `other`'s id, file and function tables, in
    // order and without looking for duplicates: entry i of a table of
    // `other` lands at this table's old size + i. The three maps are emptied
    // and left empty. False (after a partial append) only when a table could
    // not grow, or for a null `other`.
    [[nodiscard]] bool AddContext(const CResContext* other, dtl::vector<std::uint32_t>& idMap,
                                  dtl::vector<std::uint32_t>& fileMap, dtl::vector<std::uint32_t>& fnMap);

    // Same table sizes and equal entries at every index (ids and functions
    // by item, files by their three names).
    bool operator==(const CResContext& other) const;
    bool operator!=(const CResContext& other) const { return !(*this == other); }

    // Replaces each table with copies of `other`'s entries (file caches start
    // empty). The holder count is not copied; assigning to itself does nothing.
    CResContext& operator=(const CResContext& other);

    // Bounds-checked reads: null for an index past the table.
    const HStrNS* GetID(std::uint32_t index) const { return index < mIDHnd.size() ? &mIDHnd[index] : nullptr; }
    const resFileId* GetFile(std::uint32_t index) const { return index < mFileHnd.size() ? &mFileHnd[index] : nullptr; }
    const FnHnd* GetFn(std::uint32_t index) const { return index < mFnHnd.size() ? &mFnHnd[index] : nullptr; }

    void Clear();

    dtl::vector<HStrNS> mIDHnd;      // id nodes' second word indexes this
    dtl::vector<resFileId> mFileHnd; // file-id nodes' second word indexes this
    dtl::vector<FnHnd> mFnHnd;       // function nodes' size field indexes this
};

} // namespace qor::res
