#pragma once
// One language's table, read from its document (format in Translate.h) and
// held for lookups: the keys in document order, each with the offset of its
// text in the table's "data", and an index from each key's interned item to
// its first entry (a key listed twice answers with its first text).
#include <cstdint>

#include "dtl/vector.h"
#include "res/CResLock.h"
#include "vyn/strings/TItemIndex.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {

class CLanguageTable {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    struct TKey {
        HStrNS mKey;
        std::uint32_t mOffset = 0;
    };

    CLanguageTable() = default;
    CLanguageTable(const CLanguageTable&) = delete;
    CLanguageTable& operator=(const CLanguageTable&) = delete;

    // Checks the whole document under `root` first (see Translate.h) and
    // only then takes it: on success the table holds a lock on `root` and
    // its keys, and `reason` is untouched. On failure the table is left
    // empty (every lookup misses), `reason` says what was wrong and the
    // result is false.
    [[nodiscard]] bool Load(const res::CResLock& root, const char*& reason);
    // Forgets the table and gives back its lock.
    void Reset();

    // The text of `key`, or null when the table has none.
    const char* Find(const HStrNS& key) const
    {
        const char* const* text = mIndex.Find(key.GetItem());
        return text ? *text : nullptr;
    }
    std::uint32_t GetKeyCount() const { return mKeys.size(); }

private:
    res::CResLock mHeld;
    dtl::vector<TKey> mKeys;
    // The text of each key (its first entry); mKeys holds the references on
    // the items.
    vyn::TItemIndex<const char*> mIndex;
    const char* mText = nullptr;
};

} // namespace qor::gui
