// Language tables: checked whole, then indexed for lookups.
#include "gui/game/LanguageTable.h"

#include <utility>

#include "gui/guiGID.h"

namespace qor::gui {

namespace {

// Offset i of "offsets": a plain array of unsigned nodes or a typed array
// of unsigned numbers. False for any other element.
bool OffsetAt(const res::CResLock& offsets, const res::BinArray& typed, std::uint32_t i, std::uint32_t& out)
{
    // No range check here: Load has made sure that the elements are 4 bytes wide and that there
    // are at least as many of them as keys.
    if (typed.mData) {
        const auto* words = static_cast<const std::uint32_t*>(typed.mData);
        out = words[i];
        return true;
    }
    const res::CResLock node = offsets.ArrayVal(i);
    // A non-zero count marks a typed array of unsigned numbers, which is not a single offset.
    if (node.GetType() != res::eUnsigned || node.GetCount() != 0) return false;
    out = node.AsUnsigned(0);
    return true;
}

} // namespace

bool CLanguageTable::Load(const res::CResLock& root, const char*& reason)
{
    // Clearing first means that a refused document leaves the table empty instead of holding the
    // texts loaded before.
    Reset();
    if (root.GetType() != res::eDict) {
        reason = "the table is not a dictionary";
        return false;
    }
    const res::CResLock keys = root(gid_keys);
    const res::CResLock offsets = root(gid_offsets);
    const res::CResLock data = root(gid_data);
    if (keys.GetType() != res::eArray || keys.GetSize() != 0) {
        reason = "\"keys\" is missing or not an array";
        return false;
    }
    const std::uint32_t count = keys.GetCount();
    // Offsets come as a plain array of unsigned nodes or as a typed array.
    res::BinArray typed;
    std::uint32_t offsetCount = 0;
    if (offsets.GetType() == res::eArray && offsets.GetSize() == 0) {
        offsetCount = offsets.GetCount();
    } else if (offsets.GetType() == res::eUnsigned && offsets.GetCount() > 0) {
        typed = offsets.AsBinArray(res::BinArray());
        if (!typed.mData || typed.mElemSize != 4) {
            reason = "\"offsets\" cannot be read";
            return false;
        }
        offsetCount = typed.mCount;
    } else {
        reason = "\"offsets\" is missing or not an array of unsigned numbers";
        return false;
    }
    // Surplus offsets are accepted and ignored; with too few, a key would have no text.
    if (offsetCount < count) {
        reason = "\"offsets\" has fewer entries than \"keys\"";
        return false;
    }
    const res::BinArray text =
        data.GetType() == res::eArray && data.GetSize() != 0 ? data.AsBinArray(res::BinArray()) : res::BinArray();
    // Multiplied in 64 bits: 65536 elements of 65536 bytes would come out as 0 in 32 bits.
    const std::uint64_t textSize = std::uint64_t(text.mElemSize) * text.mCount;
    const auto* bytes = static_cast<const char*>(text.mData);
    if (count > 0 && (!bytes || textSize == 0)) {
        reason = "\"data\" is missing or not a binary array";
        return false;
    }
    // A closing zero at the very end bounds every text that starts inside.
    if (count > 0 && bytes[textSize - 1] != 0) {
        reason = "\"data\" does not end with a zero byte";
        return false;
    }
    dtl::vector<TKey> read;
    // The space is reserved up front, which is why the result of push_back below can be ignored.
    if (count > 0 && !read.reserve(count)) {
        reason = "no memory for the keys";
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = keys.ArrayVal(i);
        TKey entry;
        if (key.GetType() != res::eId) {
            reason = "an element of \"keys\" is not an id";
            return false;
        }
        if (!OffsetAt(offsets, typed, i, entry.mOffset)) {
            reason = "an element of \"offsets\" is not an unsigned number";
            return false;
        }
        // If the data is "Yes" and "No", each with its closing zero, it has 7 bytes: offsets 0 and
        // 4 give the two texts and 7 is refused. An offset inside a text is accepted and gives the
        // rest of that text.
        if (entry.mOffset >= textSize) {
            reason = "an offset lies past the end of \"data\"";
            return false;
        }
        entry.mKey = key.AsStrId(HStrNS());
        (void)read.push_back(entry);
    }
    // Built aside, like the key list, so that the members are filled only after the last step that
    // can fail.
    vyn::TItemIndex<const char*> index;
    for (const TKey& k : read)
        if (!index.Insert(k.mKey.GetItem(), bytes + k.mOffset)) {
            reason = "no memory for the keys";
            return false;
        }
    mKeys = std::move(read);
    mIndex = std::move(index);
    // The index and mText point into the document's own bytes, not at copies, so the lock on the
    // document is kept along with them.
    mHeld = root;
    mText = bytes;
    return true;
}

void CLanguageTable::Reset()
{
    // The index is emptied before the lock on the document goes, since its entries point into that
    // document.
    mKeys.clear();
    mIndex.Clear();
    mHeld.Reset();
    mText = nullptr;
}

} // namespace qor::gui
