#pragma once
// Handles on interned names.
//
//   HashString<CHStrMgrNS> a("Position"), b("POSITION");   // a == b, both read "Position"
//   HashString<CHStrMgrCS> p("Data.pak");                   // exact spelling
//
// A handle holds one reference on one item of the string manager
// (vyn/strings/CHStrMgr.h). Handles compare by item: equal handles hold the
// same item, and `<` orders by the item's address, a fixed order while the
// items live but unrelated to the texts. The default handle, the empty text
// and a null text all give the null item of the handle's kind.
//
// A handle may hold no item at all when the allocator could not supply one;
// it then reads as the empty text with crc 0 and every operation skips it.
//
// Handles survive being moved as raw bytes (one pointer), as the engine's
// containers require.

#include "dtl/to_str.h"
#include "vyn/strings/CHStrMgr.h"

namespace qor::vyn {

template <class Tag> class HashString {
public:
    using TItem = CHStrMgr::TItem;
    static constexpr bool kCaseSensitive = Tag::kCaseSensitive;

    // The null item of this kind.
    HashString() : mItem(NullItem()) { ++mItem->mReferences; }
    // The interned item of the text (null text: the null item).
    HashString(const char* text) : mItem(CHStrMgr::mHolder.GetItem(text, kCaseSensitive)) { CHStrMgr::AddRef(mItem); }
    // The interned item of the characters in [begin, end) (need not be terminated).
    HashString(const char* begin, const char* end) : mItem(CHStrMgr::mHolder.GetItem(begin, end, kCaseSensitive))
    {
        CHStrMgr::AddRef(mItem);
    }
    // The interned item of the first `length` characters of text.
    HashString(const char* text, unsigned int length)
        : mItem(CHStrMgr::mHolder.GetItem(text, 0u, length, kCaseSensitive))
    {
        CHStrMgr::AddRef(mItem);
    }
    HashString(const HashString& other) : mItem(other.mItem) { CHStrMgr::AddRef(mItem); }
    HashString& operator=(const HashString& other)
    {
        if (mItem != other.mItem) {
            // Take the new reference first: releasing the old item may free an
            // item that the new one names as its canonical.
            TItem* old = mItem;
            mItem = other.mItem;
            CHStrMgr::AddRef(mItem);
            CHStrMgr::RemoveRef(old);
        }
        return *this;
    }
    ~HashString() { CHStrMgr::RemoveRef(mItem); }

    // A handle on an existing item (adds a reference; null gives a handle without item).
    static HashString FromItem(TItem* item)
    {
        HashString h(Adopt{}, item);
        CHStrMgr::AddRef(item);
        return h;
    }

    // The item's text (zero-terminated, in the item's letter case), never null.
    const char* c_str() const { return mItem ? mItem->mText : ""; }
    const char* GetStr() const { return c_str(); }
    unsigned int GetLength() const { return mItem ? mItem->mLength : 0u; }
    // CRC-32 of the lower-cased text: the id that property registries and tables hash on.
    unsigned int GetCRC() const { return mItem ? mItem->mCrc : 0u; }
    TItem* GetItem() const { return mItem; }
    bool IsEmpty() const { return GetLength() == 0u; }

    // The handle of this text followed by `text`, of the same kind.
    HashString Concat(const char* text) const
    {
        return HashString(Adopt{}, Added(CHStrMgr::mHolder.Concat(mItem, text, kCaseSensitive)));
    }
    HashString Concat(const HashString& other) const
    {
        return HashString(Adopt{}, Added(CHStrMgr::mHolder.Concat(mItem, other.mItem, kCaseSensitive)));
    }

    // The case-insensitive identity of this name: for a case-sensitive item its
    // canonical item (the spelling first met), otherwise the item itself.
    HashString<CHStrMgrNS> GetNS() const
    {
        TItem* item = mItem && mItem->mCanonical ? mItem->mCanonical : mItem;
        return HashString<CHStrMgrNS>::FromItem(item);
    }

    friend bool operator==(const HashString& a, const HashString& b) { return a.mItem == b.mItem; }
    friend bool operator!=(const HashString& a, const HashString& b) { return a.mItem != b.mItem; }
    friend bool operator<(const HashString& a, const HashString& b) { return Addr(a) < Addr(b); }
    friend bool operator>(const HashString& a, const HashString& b) { return Addr(a) > Addr(b); }
    friend bool operator<=(const HashString& a, const HashString& b) { return Addr(a) <= Addr(b); }
    friend bool operator>=(const HashString& a, const HashString& b) { return Addr(a) >= Addr(b); }

protected:
    struct Adopt {};
    // Takes over a reference the caller already holds.
    HashString(Adopt, TItem* item) : mItem(item) {}
    [[nodiscard]] static TItem* Added(TItem* item)
    {
        CHStrMgr::AddRef(item);
        return item;
    }
    static TItem* NullItem() { return kCaseSensitive ? &CHStrMgr::sNullItemCS : &CHStrMgr::sNullItemNS; }
    static unsigned long long Addr(const HashString& h) { return reinterpret_cast<unsigned long long>(h.mItem); }

    TItem* mItem;
};

// A name that a module declares as a constant at namespace scope, named gid_
// followed by its key:
//
//   // header:  extern StaticHashString<CHStrMgrNS> gid_Name;
//   // source:  StaticHashString<CHStrMgrNS> gid_Name("Name");
//
// It needs no string manager at construction, so it may be defined in any
// module in any order: it reads as the empty name until the manager starts,
// and from then on as the case-insensitive item of its literal. Statics whose
// literals differ only in letter case share one item. The literal must live
// for the whole run, and the object must have static storage duration.
template <class Tag> class StaticHashString : public HashString<Tag> {
    static_assert(!Tag::kCaseSensitive, "static hash strings are case-insensitive");

public:
    explicit StaticHashString(const char* literal);
    ~StaticHashString();

    StaticHashString(const StaticHashString&) = delete;
    StaticHashString& operator=(const StaticHashString&) = delete;

    // Head of the chain of every static hash string constructed so far.
    static inline constinit StaticHashString* sHead = nullptr;

private:
    friend class CHStrMgr;

    CHStrMgr::TItem mEmbedded;
    const char* mLiteral;
    StaticHashString* mNextStatic;
};

extern template class StaticHashString<CHStrMgrNS>;

} // namespace qor::vyn

namespace qor::dtl {

// Text form of a name for the type records: the whole text, or nothing (null)
// when it does not fit in the buffer with its terminator.
template <class Tag> struct TToStr<vyn::HashString<Tag>> {
    static char* ToStr(char* buffer, int size, const void* value)
    {
        return CopyWholeText(buffer, size, static_cast<const vyn::HashString<Tag>*>(value)->c_str());
    }
};

} // namespace qor::dtl

namespace qor {

// Formats like printf into one shared 4096-byte buffer (longer results are cut
// to 4095 characters) and returns the case-insensitive name of the result.
vyn::HashString<vyn::CHStrMgrNS> CreateStrId(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qor
