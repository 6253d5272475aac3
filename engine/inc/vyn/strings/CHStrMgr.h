#pragma once
// Interned names: the string manager and its items.
//
// Every name of the engine is one shared item per text, found through one
// hash table keyed by the CRC-32 of the lower-cased text. Handles
// (vyn/strings/HashString.h) hold one reference on an item each; an item is
// freed when its last reference goes. A case-insensitive item may first stay
// parked for a while (CHStrMgr.cpp), so that a name let go and met again is
// found rather than made anew; a parked item reads as freed in every way a
// caller can see: met again it is spelt as that use spells it, searches do
// not find it, counts do not count it, and the manager's end frees it.
//
// Two kinds of item share the table:
// - case-insensitive items (handle tag CHStrMgrNS): one per text ignoring
//   ASCII letter case, spelled as on first use;
// - case-sensitive items (tag CHStrMgrCS): one per exact spelling; each knows
//   its case-insensitive twin (mCanonical).
//
// The items that answer case-insensitive look-ups are also listed in a
// look-up index (vyn/strings/NameIndex.h), which answers those look-ups
// without the checksum or the bucket table. A new item is linked and listed
// when the table is next read, so a name made and dropped in between costs
// neither; every reader sees the table as if it had been linked at once.
//
// Main thread only: the table, the index, the pools and the reference counts
// take no lock (any look-up may link waiting items).

namespace qor::vyn {

// Handle tags.
struct CHStrMgrNS {
    static constexpr bool kCaseSensitive = false;
};
struct CHStrMgrCS {
    static constexpr bool kCaseSensitive = true;
};

template <class Tag> class StaticHashString;

class CHStrMgr {
public:
    // One interned text. Plain data: the manager fills and links it.
    struct TItem {
        // Links and ownership first, the fields a lookup compares last: a
        // pooled item's text follows the item, so a hit reads one short stretch
        // of memory (crc, length, kind, then the text) instead of both ends of it.
        TItem* mPrev; // bucket list links
        TItem* mNext;
        TItem* mSmallMark;     // the item itself when it came from the small pool, else null
        TItem* mMediumMark;    // ... the medium pool
        TItem* mLargeMark;     // ... the large pool
        TItem* mCanonical;     // case-sensitive: its case-insensitive item (or itself); else null
        int mReferences;       // handles and items that refer to this item
        unsigned char mStatic; // 1: null items and items embedded in static hash strings
        unsigned char mCaseSensitive;
        unsigned char mIndexed; // 1 while the look-up index (NameIndex.h) lists the item
        unsigned char mWaiting; // 1 while a new item waits to be linked into its bucket
        unsigned int mCrc;      // CRC-32 of the lower-cased text, same for every case variant
        unsigned int mLength;   // characters, terminator excluded
        const char* mText;      // zero-terminated, in the letter case of first use; owned by the item
    };

    // Items with their text stored just behind the item fields.
    struct T1BItem {
        TItem mItem;
        char mText[8]; // texts of 0 to 7 characters
    };
    struct T2BItem {
        TItem mItem;
        char mText[16]; // 8 to 15 characters
    };
    struct T4BItem {
        TItem mItem;
        char mText[32]; // 16 to 31 characters
    };

    static constexpr unsigned int kBucketBits = 18;
    static constexpr unsigned int kBucketCount = 1u << kBucketBits;
    static constexpr unsigned int kBucketMask = kBucketCount - 1u;

    constexpr CHStrMgr() = default;
    virtual ~CHStrMgr();

    CHStrMgr(const CHStrMgr&) = delete;
    CHStrMgr& operator=(const CHStrMgr&) = delete;

    // Starts the manager: sets up the item pools and resolves every static hash
    // string constructed so far (later ones resolve as they are constructed).
    // Returns true; calling it again while started does nothing. A lookup made
    // before Init starts the manager itself, so names built during static
    // initialisation work in any order.
    [[nodiscard]] bool Init();
    bool IsStarted() const { return sStarted; }

    // Shut-down: drops every pooled item at once and empties the table (only
    // the null items stay). Handles must not outlive it; one that does is left
    // alone (its release frees nothing). Init may start the manager again.
    void End();

    // Finds or creates the item of a text. A null text reads as the empty text,
    // which gives the null item of the asked kind. Returns null only when the
    // allocator cannot supply a new item. No reference is added: the caller
    // (a handle) adds its own.
    TItem* GetItem(const char* text, bool caseSensitive);
    // The same over [begin, end): the range need not be terminated and may hold
    // any byte. A reversed range reads as empty.
    TItem* GetItem(const char* begin, const char* end, bool caseSensitive);
    // The same over the first `length` characters of text (the unnamed number is ignored).
    TItem* GetItem(const char* text, unsigned int, unsigned int length, bool caseSensitive);
    // Lookup with a key already computed: key = ComputeCRC32Lower of the
    // `length` characters of text.
    TItem* GetItemCommon(const char* text, bool caseSensitive, unsigned int key, unsigned int length);

    // The existing item of a text, or null when it is not interned (nothing is
    // created). Same matching rules as GetItem.
    TItem* FindItem(const char* text, bool caseSensitive);
    TItem* FindItem(const char* begin, const char* end, bool caseSensitive);

    // The item of item's text followed by text (or other's text): exactly the
    // item that GetItem of the joined text gives. A null item counts as empty.
    // No reference added; null when the allocator fails.
    TItem* Concat(TItem* item, const char* text, bool caseSensitive);
    TItem* Concat(TItem* item, TItem* other, bool caseSensitive);

    static unsigned int ConcatCRC32NS(unsigned int crc, const char* text, unsigned int& length);
    static unsigned int ComputeCRC32NS(const char* begin, const char* end, unsigned int& length);

    // Frees an item whose references reached 0, or parks it when it is
    // case-insensitive (null items and static items are never freed).
    // Releases the reference it held on its canonical item.
    void RemoveItem(TItem* item);

    // Reference steps on a bare item; null is skipped. RemoveRef frees the item
    // when its count reaches 0.
    static void AddRef(TItem* item)
    {
        if (item) ++item->mReferences;
    }
    static void RemoveRef(TItem* item)
    {
        if (item && --item->mReferences == 0) mHolder.RemoveItem(item);
    }

    // Walks all buckets twice; reports nothing.
    void Dump(bool, bool);

    // Consistency test: every case-sensitive item has a text and points to
    // itself or to a canonical item whose text equals it ignoring case; every
    // case-insensitive item has a null canonical.
    [[nodiscard]] bool CheckItems();

    // Items currently linked in the table (null items included). For tests and tools.
    unsigned int CountItems() const;

    // Consistency test of the look-up index and the bucket occupancy (waiting
    // items are linked first): while the index is in use it lists exactly the
    // items of the table that answer case-insensitive look-ups of their text,
    // each once and under its text's hash, and only those are marked as
    // listed; once it has been given up (the allocator refused it room) it
    // lists nothing. A bucket is marked occupied exactly when it holds an
    // item. For tests and tools.
    [[nodiscard]] bool CheckIndex() const;

    static CHStrMgr mHolder;
    static TItem sNullItemNS;
    static TItem sNullItemCS;

private:
    template <class Tag> friend class StaticHashString;

    [[nodiscard]] TItem* AllocateStr(const char* text, unsigned int length);
    void FreeStr(TItem* item);
    [[nodiscard]] TItem* NewItem(const char* text, unsigned int length, unsigned int key, bool caseSensitive,
                                 TItem* canonical);
    TItem* Lookup(const char* text, bool caseSensitive, unsigned int key, unsigned int length, bool create);
    // Case-insensitive look-up of `length` characters, first through the
    // look-up index; key is the text's name key when the caller has it, else
    // null (it is computed only when the index does not know the text).
    TItem* LookupNoCase(const char* text, unsigned int length, const unsigned int* key, bool create);
    static void LinkNullItems();
    void ResolveStatic(TItem& embedded, const char* text, TItem*& value);
    void ResolveAllStatics();

    static bool sStarted;
};

} // namespace qor::vyn
