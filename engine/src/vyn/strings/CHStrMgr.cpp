// The string manager: one hash table of interned items, four item pools.
#include "vyn/strings/CHStrMgr.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "dtl/pool.h"
#include "sal/libc/libc.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/HashString.h"
#include "vyn/strings/NameIndex.h"
#include "TextWords.h"
#include "vyn/strings/crc32.h"

namespace qor::vyn {

namespace {

using TItem = CHStrMgr::TItem;

constexpr unsigned int kPageBytes = 8192;
constexpr unsigned int kSmallMax = 7;
constexpr unsigned int kMediumMax = 15;
constexpr unsigned int kLargeMax = 31;

// The bucket lists live in zero-initialised static storage, so the table is
// valid from the first instant of the program whatever the order of static
// initialisation, and costs no initialised image.
// A bucket's head and tail sit side by side: linking into an empty bucket
// and unlinking its only item, the common cases, touch one cache line of
// the table instead of one in each of two arrays.
struct TBucket {
    TItem* mHead;
    TItem* mTail;
};
constinit TBucket sBuckets[CHStrMgr::kBucketCount] = {};

// One bit per bucket, set while the bucket holds an item: 32 KiB that stay
// in cache, so a look-up of an absent name rarely touches the 4 MiB of
// buckets.
constinit std::uint64_t sBucketUsed[CHStrMgr::kBucketCount / 64] = {};

bool BucketUsed(unsigned int bucket) { return (sBucketUsed[bucket >> 6] >> (bucket & 63u)) & 1u; }
void MarkBucket(unsigned int bucket, bool used)
{
    const std::uint64_t bit = std::uint64_t{1} << (bucket & 63u);
    if (used)
        sBucketUsed[bucket >> 6] |= bit;
    else
        sBucketUsed[bucket >> 6] &= ~bit;
}

// The look-up index lists the item that answers case-insensitive look-ups
// of each text (NameIndex.h), so that a look-up needs neither the checksum
// nor the bucket table, and a name it does not list is absent. It starts in
// static slots, like the table, and grows into the runtime allocator.
// Usable from Init on. When the index cannot grow it is given up and
// look-ups walk the table, until End and the next Init set it up again.
std::uint64_t IndexHashOf(const TItem* item) { return HashNameNoCase(item->mText, item->mLength); }

constexpr unsigned int kIndexFixedSlots = 1u << 14;
constinit unsigned char sIndexControl[kIndexFixedSlots] = {};
constinit TItem* sIndexItems[kIndexFixedSlots] = {};
constinit CNameIndex sIndex(sIndexControl, sIndexItems, kIndexFixedSlots, &IndexHashOf);
constinit bool sIndexUsable = false;

// A new item waits in a short list, in the order the items were made, and
// is linked into its bucket and listed in the index only when something
// next looks at the table (a look-up, a walk) or the list fills up. A name
// that is made and dropped again before that, the common fate of a
// temporary name, then never touches the table's cold memory or the index.
// Everything that reads the table settles the list first, and settling
// keeps the order of making, so the buckets read exactly as if each item
// had been linked when it was made.
constexpr unsigned int kWaitingMax = 64;
constinit TItem* sWaiting[kWaitingMax] = {};
constinit unsigned int sWaitingCount = 0;

// The item that case-insensitive look-ups of its text answer: there is at
// most one per text ignoring case, as an item is only made case-insensitive,
// or its own canonical, when no item of that text exists yet, and every
// other item of that text has it at the end of its canonical chain. So an
// index entry whose text matches is the answer, wherever the table keeps it.
bool IsNoCaseIdentity(const TItem* item) { return !item->mCaseSensitive || item->mCanonical == item; }

void IndexClear()
{
    // Items that outlive the index (null and static items) must not read as listed.
    for (unsigned int i = 0; i < sIndex.Capacity(); ++i)
        if (TItem* item = sIndex.ItemAt(i)) item->mIndexed = 0;
    sIndex.Clear();
}

// Lists a linked item when it answers look-ups of its text.
void IndexAdd(TItem* item)
{
    if (!sIndexUsable || !IsNoCaseIdentity(item)) return;
    if (sIndex.Insert(item, IndexHashOf(item))) {
        item->mIndexed = 1;
        return;
    }
    // An index missing an item would answer "absent" for it: drop it whole.
    IndexClear();
    sIndexUsable = false;
}

// The bucket of an item.
unsigned int BucketOf(const TItem* item) { return item->mCrc & CHStrMgr::kBucketMask; }

// Appends an item at the tail of its bucket.
void LinkItem(TItem* item)
{
    const unsigned int bucket = BucketOf(item);
    item->mNext = nullptr;
    // Most buckets are empty: then the tail need not be read.
    if (!BucketUsed(bucket)) {
        item->mPrev = nullptr;
        sBuckets[bucket].mHead = item;
        sBuckets[bucket].mTail = item;
        MarkBucket(bucket, true);
        return;
    }
    item->mPrev = sBuckets[bucket].mTail;
    if (item->mPrev)
        item->mPrev->mNext = item;
    else
        sBuckets[bucket].mHead = item;
    sBuckets[bucket].mTail = item;
}

void UnlinkItem(TItem* item)
{
    const unsigned int bucket = BucketOf(item);
    if (item->mPrev)
        item->mPrev->mNext = item->mNext;
    else if (!(sBuckets[bucket].mHead = item->mNext))
        MarkBucket(bucket, false);
    if (item->mNext)
        item->mNext->mPrev = item->mPrev;
    else
        sBuckets[bucket].mTail = item->mPrev;
    item->mPrev = nullptr;
    item->mNext = nullptr;
}

// Links every waiting item, in the order they were made, and lists those
// that answer look-ups.
void SettleWaiting()
{
    for (unsigned int i = 0; i < sWaitingCount; ++i) {
        TItem* item = sWaiting[i];
        item->mWaiting = 0;
        LinkItem(item);
        IndexAdd(item);
    }
    sWaitingCount = 0;
}

void AddWaiting(TItem* item)
{
    if (sWaitingCount == kWaitingMax) SettleWaiting();
    item->mWaiting = 1;
    sWaiting[sWaitingCount++] = item;
}

// Takes a waiting item off the list, keeping the order of the rest. Most
// often it is the item made last.
void DropWaiting(TItem* item)
{
    unsigned int i = sWaitingCount;
    while (i > 0 && sWaiting[i - 1] != item) --i;
    if (i == 0) return;
    for (; i < sWaitingCount; ++i) sWaiting[i - 1] = sWaiting[i];
    --sWaitingCount;
    item->mWaiting = 0;
}

// Case-insensitive items whose last reference went stay linked for a while,
// parked, so that a name let go and interned again (a screen's names, each
// time the screen is loaded) is found instead of made, linked, listed and
// freed anew. A parked item has no holder, so nothing can tell it from a
// freed one: a look-up that makes its text again takes it back spelt as it
// asks (the same length: only letter case differs), a look-up that would
// not make it (FindItem, a static string) lets it go for good first, and so
// does a case-sensitive item made of its text, so the table reads exactly
// as if the item had been freed when it was let go. Counts skip it.
//
// kStatic marks static and null items; kParkable marks a case-insensitive
// item once it was parked (it stays marked when taken back, and parks again
// when let go); kEvicting tells RemoveItem to free it.
constexpr unsigned char kStatic = 1;
constexpr unsigned char kParkable = 2;
constexpr unsigned char kEvicting = 3;
// One place per item, by its address: an item is only ever in its own, so
// a place is never taken twice, and the oldest parked item in a place gives
// way to the next one.
constexpr unsigned int kParkBits = 10;
constinit TItem* sParked[1u << kParkBits] = {};

bool IsParked(const TItem* item) { return item->mStatic == kParkable && item->mReferences == 0; }

TItem*& ParkingOf(const TItem* item)
{
    const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item) >> 4);
    return sParked[(key * 0x9E3779B97F4A7C15ull) >> (64 - kParkBits)];
}

// The item last answered for a spelling, in a small table by a few of its
// letters (case folded), with the spelling it was asked for: most names are
// asked for again as they were the time before (a document's keys, the
// settings read by each action), and one comparison of the spelling settles
// those without the hash or the index. A slot only holds a live or parked
// case-insensitive answer of a look-up that makes its text, and an item
// leaves its slot before it is freed; the slot does not depend on letter
// case, so an item spelt anew when taken back is still found there. The
// answer is the index's: one item answers a text ignoring case, and a
// parked one is taken back as the index's would be. Static items are held
// as the index lists them, for the whole run; the empty text (the null
// item) and names longer than a slot's spelling are never held.
constexpr unsigned int kMemoBits = 8;
constexpr unsigned int kMemoText = 40;
struct TMemo {
    TItem* mItem;
    unsigned int mLength;
    char mText[kMemoText]; // the spelling asked for, mLength bytes
};
constinit TMemo sMemo[1u << kMemoBits] = {};

inline std::uint32_t FoldByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 'A' && b <= 'Z' ? b + 32u : b;
}

inline unsigned int MemoSlot(const char* text, unsigned int length)
{
    const std::uint32_t mix = (length * 0x9E3779B1u) ^ (FoldByte(text[0]) * 0x85EBCA77u) ^
                              (FoldByte(text[length - 1]) * 0xC2B2AE3Du) ^ (FoldByte(text[length / 2]) * 0x27D4EB2Fu);
    return mix >> (32 - kMemoBits);
}

void MemoForget(const TItem* item)
{
    if (item->mLength == 0 || item->mLength > kMemoText) return;
    TMemo& slot = sMemo[MemoSlot(item->mText, item->mLength)];
    if (slot.mItem == item) slot.mItem = nullptr;
}

// Frees a parked item for good.
void Evict(TItem* item)
{
    TItem*& place = ParkingOf(item);
    if (place == item) place = nullptr;
    item->mStatic = kEvicting;
    CHStrMgr::mHolder.RemoveItem(item);
}

// A parked item found by a look-up that makes `text`: taken back, spelt as asked.
TItem* TakeBack(TItem* item, const char* text, unsigned int length)
{
    if (IsParked(item) && std::memcmp(item->mText, text, length) != 0)
        std::memcpy(const_cast<char*>(item->mText), text, length);
    return item;
}

// A found item for a look-up that does not make its text: a parked one is
// let go and reads as absent.
TItem* Existing(TItem* item)
{
    if (item && IsParked(item)) {
        Evict(item);
        return nullptr;
    }
    return item;
}

// The pools are built in place on the first start rather than as static
// objects: a name may be interned during static initialisation, before a
// static pool object would have been constructed.
struct TPools {
    dtl::objectPool<CHStrMgr::T1BItem, dtl::dlList> mT1B; // "CHStrMgr::T1BItem"
    dtl::objectPool<CHStrMgr::T2BItem, dtl::dlList> mT2B; // "CHStrMgr::T2BItem"
    dtl::objectPool<CHStrMgr::T4BItem, dtl::dlList> mT4B; // "CHStrMgr::T4BItem"
    dtl::objectPool<TItem, dtl::dlList> mTItem;           // "CHStrMgr::TItem"
};
alignas(TPools) unsigned char sPoolStorage[sizeof(TPools)];
TPools* sPools = nullptr;

using text_words::Load32;
using text_words::Load64;
using text_words::Store32;
using text_words::Store64;

// Copies n bytes. Names are short: up to 32 bytes go as words (the last
// one may overlap the one before), without a library call.
void CopyText(char* to, const char* from, unsigned int n)
{
    if (n > 32) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        for (unsigned int i = 0; i + 8 < n; i += 8) Store64(to + i, Load64(from + i));
        Store64(to + n - 8, Load64(from + n - 8));
    } else if (n >= 4) {
        const std::uint32_t head = Load32(from), tail = Load32(from + n - 4);
        Store32(to, head);
        Store32(to + n - 4, tail);
    } else {
        for (unsigned int i = 0; i < n; ++i) to[i] = from[i];
    }
}

// Exact comparison of n bytes (zero bytes included: a range may hold any
// byte). Names are short, so they compare a word at a time here rather than
// through a library call; the last word may overlap the one before it.
bool SameText(const char* a, const char* b, unsigned int n)
{
    if (n >= 8) {
        for (unsigned int i = 0; i + 8 < n; i += 8)
            if (Load64(a + i) != Load64(b + i)) return false;
        return Load64(a + n - 8) == Load64(b + n - 8);
    }
    if (n >= 4) return Load32(a) == Load32(b) && Load32(a + n - 4) == Load32(b + n - 4);
    for (unsigned int i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Comparison of n bytes folding only ASCII A..Z, the same folding as the key.
bool SameTextNoCase(const char* a, const char* b, unsigned int n)
{
    // Most lookups spell a name as it was interned: settle those with one block compare.
    if (SameText(a, b, n)) return true;
    for (unsigned int i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The item of text when its slot holds it for that spelling, taken back as
// a look-up that makes the text takes it; null otherwise.
[[gnu::always_inline]] inline TItem* MemoFind(const char* text, unsigned int length)
{
    if (length == 0 || length > kMemoText) return nullptr;
    const TMemo& slot = sMemo[MemoSlot(text, length)];
    if (!slot.mItem || slot.mLength != length || !SameText(slot.mText, text, length)) return nullptr;
    return TakeBack(slot.mItem, text, length);
}

// Holds item as the answer for the spelling text (which matches its text
// ignoring case).
TItem* MemoKeep(TItem* item, const char* text, unsigned int length)
{
    if (!item || length == 0 || length > kMemoText) return item;
    TMemo& slot = sMemo[MemoSlot(text, length)];
    slot.mItem = item;
    slot.mLength = length;
    CopyText(slot.mText, text, length);
    return item;
}

// A new item's pool marks: the one of its pool set to the item, the others
// null. NewItem fills the rest, so the pool slot is not zeroed first.
void SetMarks(TItem* item, TItem* TItem::*mark)
{
    item->mSmallMark = nullptr;
    item->mMediumMark = nullptr;
    item->mLargeMark = nullptr;
    if (mark) item->*mark = item;
}

// The item a case-insensitive lookup answers for a matching candidate, or
// null when the candidate cannot stand for the text.
TItem* NoCaseIdentity(TItem* candidate) { return candidate->mCaseSensitive ? candidate->mCanonical : candidate; }

// An item that is never freed: the null items and the items embedded in
// static hash strings. It keeps a permanent reference and comes from no pool.
constexpr TItem PermanentItem(TItem* prev, TItem* next, TItem* canonical, unsigned char caseSensitive, unsigned int crc,
                              unsigned int length, const char* text)
{
    return TItem{.mPrev = prev,
                 .mNext = next,
                 .mSmallMark = nullptr,
                 .mMediumMark = nullptr,
                 .mLargeMark = nullptr,
                 .mCanonical = canonical,
                 .mReferences = 1,
                 .mStatic = 1,
                 .mCaseSensitive = caseSensitive,
                 .mIndexed = 0,
                 .mWaiting = 0,
                 .mCrc = crc,
                 .mLength = length,
                 .mText = text};
}

} // namespace

constinit CHStrMgr CHStrMgr::mHolder;
constinit bool CHStrMgr::sStarted = false;

// The null items are linked to each other from the start; Init puts the pair
// into bucket 0. They keep a permanent reference and are never freed.
constinit CHStrMgr::TItem CHStrMgr::sNullItemNS =
    PermanentItem(nullptr, &CHStrMgr::sNullItemCS, nullptr, 0, 0u, 0u, "");
constinit CHStrMgr::TItem CHStrMgr::sNullItemCS =
    PermanentItem(&CHStrMgr::sNullItemNS, nullptr, &CHStrMgr::sNullItemNS, 1, 0u, 0u, "");

CHStrMgr::~CHStrMgr() = default;

void CHStrMgr::LinkNullItems()
{
    sNullItemNS.mPrev = nullptr;
    sNullItemNS.mNext = &sNullItemCS;
    sNullItemCS.mPrev = &sNullItemNS;
    sNullItemCS.mNext = nullptr;
    sBuckets[0].mHead = &sNullItemNS;
    sBuckets[0].mTail = &sNullItemCS;
    MarkBucket(0, true);
}

bool CHStrMgr::Init()
{
    if (sStarted) return true;
    if (!sPools) {
        sPools = new (sPoolStorage) TPools();
        // Fixed sizes that always fit a page. Were one refused, its pool would
        // hand out nothing and interning would fail as when memory runs out.
        (void)sPools->mT1B.Init(sizeof(T1BItem), kPageBytes, "CHStrMgr::T1BItem", 0);
        (void)sPools->mT2B.Init(sizeof(T2BItem), kPageBytes, "CHStrMgr::T2BItem", 0);
        (void)sPools->mT4B.Init(sizeof(T4BItem), kPageBytes, "CHStrMgr::T4BItem", 0);
        (void)sPools->mTItem.Init(sizeof(TItem), kPageBytes, "CHStrMgr::TItem", 0);
        // A new item has every field and its text written before anything reads
        // it, so its page need not be filled first: a parse that makes thousands
        // of names takes a hundred pages or more, and hands them back at its end.
        sPools->mT1B.SetUnfilledPages(true);
        sPools->mT2B.SetUnfilledPages(true);
        sPools->mT4B.SetUnfilledPages(true);
        sPools->mTItem.SetUnfilledPages(true);
    }
    LinkNullItems();
    IndexClear();
    sIndexUsable = true;
    IndexAdd(&sNullItemNS);
    sStarted = true;
    ResolveAllStatics();
    return true;
}

void CHStrMgr::End()
{
    if (!sStarted) return;
    Dump(false, false);
    // Parked items are freed as any let go before the end: a long one's text
    // is a block of its own, which the pools below do not hold.
    for (TItem* parked : sParked)
        if (parked && IsParked(parked)) Evict(parked);
    sal::MemorySet(sParked, 0, sizeof(sParked));
    sal::MemorySet(sMemo, 0, sizeof(sMemo));
    IndexClear();
    sIndexUsable = false;
    sPools->mT1B.ClearAll(&dtl::objectPool<T1BItem, dtl::dlList>::_destroy);
    sPools->mT2B.ClearAll(&dtl::objectPool<T2BItem, dtl::dlList>::_destroy);
    sPools->mT4B.ClearAll(&dtl::objectPool<T4BItem, dtl::dlList>::_destroy);
    sPools->mTItem.ClearAll(&dtl::objectPool<TItem, dtl::dlList>::_destroy);
    // Without this the table would keep pointing into the cleared pool slots.
    // A bucket is empty (both pointers null) exactly when its bit is clear, so
    // only the marked buckets are cleared: writing the whole 4 MiB table would
    // bring in every page of it that no name ever reached.
    for (unsigned int word = 0; word < kBucketCount / 64; ++word)
        for (std::uint64_t bits = sBucketUsed[word]; bits; bits &= bits - 1)
            sBuckets[word * 64 + static_cast<unsigned int>(__builtin_ctzll(bits))] = TBucket{};
    sal::MemorySet(sBucketUsed, 0, sizeof(sBucketUsed));
    LinkNullItems();
    sStarted = false;
}

unsigned int CHStrMgr::ConcatCRC32NS(unsigned int crc, const char* text, unsigned int& length)
{
    return ConcatCRC32Lower(crc, text, length);
}

unsigned int CHStrMgr::ComputeCRC32NS(const char* begin, const char* end, unsigned int& length)
{
    return ComputeCRC32Lower(begin, end, length);
}

CHStrMgr::TItem* CHStrMgr::GetItem(const char* text, bool caseSensitive)
{
    // Most texts made into case-insensitive handles name existing items: the
    // index answers those without the checksum, which only a new item needs.
    if (!caseSensitive) {
        if (!text) text = "";
        return LookupNoCase(text, static_cast<unsigned int>(std::strlen(text)), nullptr, true);
    }
    unsigned int length = 0;
    const unsigned int key = ComputeCRC32Lower(text, length);
    return GetItemCommon(text ? text : "", caseSensitive, key, length);
}

CHStrMgr::TItem* CHStrMgr::GetItem(const char* begin, const char* end, bool caseSensitive)
{
    const unsigned int length = begin && end > begin ? static_cast<unsigned int>(end - begin) : 0u;
    const char* text = length ? begin : "";
    if (!caseSensitive && sStarted) {
        // What LookupNoCase does, without the call: the common caller is a
        // parser interning a name read from its buffer. Names let go stay
        // parked, so a document read again finds most of its names: the
        // index answers those, and only a new item needs the checksum.
        if (sWaitingCount) SettleWaiting();
        if (TItem* known = MemoFind(text, length)) return known;
        // Settling may give the index up: then only the table answers.
        if (sIndexUsable) {
            TItem* found = sIndex.Find(HashNameNoCase(text, length), [text, length](const TItem* item) {
                return item->mLength == length && SameTextNoCase(item->mText, text, length);
            });
            if (found) return MemoKeep(TakeBack(found, text, length), text, length);
            unsigned int counted = 0;
            return MemoKeep(NewItem(text, length, ComputeCRC32Lower(text, text + length, counted), false, nullptr),
                            text, length);
        }
    }
    unsigned int counted = 0;
    const unsigned int key = ComputeCRC32Lower(text, text + length, counted);
    return GetItemCommon(text, caseSensitive, key, length);
}

CHStrMgr::TItem* CHStrMgr::GetItem(const char* text, unsigned int, unsigned int length, bool caseSensitive)
{
    if (!text) length = 0;
    return GetItem(text, text + length, caseSensitive);
}

CHStrMgr::TItem* CHStrMgr::GetItemCommon(const char* text, bool caseSensitive, unsigned int key, unsigned int length)
{
    return Lookup(text, caseSensitive, key, length, true);
}

CHStrMgr::TItem* CHStrMgr::FindItem(const char* text, bool caseSensitive)
{
    if (!caseSensitive) {
        if (!text) text = "";
        return LookupNoCase(text, static_cast<unsigned int>(std::strlen(text)), nullptr, false);
    }
    unsigned int length = 0;
    const unsigned int key = ComputeCRC32Lower(text, length);
    return Lookup(text ? text : "", caseSensitive, key, length, false);
}

CHStrMgr::TItem* CHStrMgr::FindItem(const char* begin, const char* end, bool caseSensitive)
{
    if (!caseSensitive) {
        const unsigned int length = begin && end > begin ? static_cast<unsigned int>(end - begin) : 0u;
        return LookupNoCase(length ? begin : "", length, nullptr, false);
    }
    unsigned int length = 0;
    const unsigned int key = ComputeCRC32Lower(begin, end, length);
    return Lookup(length ? begin : "", caseSensitive, key, length, false);
}

CHStrMgr::TItem* CHStrMgr::LookupNoCase(const char* text, unsigned int length, const unsigned int* key, bool create)
{
    if (!sStarted && !Init()) return nullptr;
    if (sWaitingCount) SettleWaiting();
    // A look-up that does not make its text lets a parked item go: it takes
    // the index's way.
    if (create)
        if (TItem* known = MemoFind(text, length)) return known;
    if (!sIndexUsable) {
        unsigned int counted = 0;
        const unsigned int computed = key ? *key : ComputeCRC32Lower(text, text + length, counted);
        return Lookup(text, false, computed, length, create);
    }
    // A caller that has the key (one that may create) learns from the bucket
    // occupancy alone that most new names are new; the index answers the rest.
    if (!key || BucketUsed(*key & kBucketMask)) {
        TItem* found = sIndex.Find(HashNameNoCase(text, length), [text, length](const TItem* item) {
            return item->mLength == length && SameTextNoCase(item->mText, text, length);
        });
        if (found) return create ? MemoKeep(TakeBack(found, text, length), text, length) : Existing(found);
    }
    if (!create) return nullptr;
    unsigned int counted = 0;
    const unsigned int computed = key ? *key : ComputeCRC32Lower(text, text + length, counted);
    return MemoKeep(NewItem(text, length, computed, false, nullptr), text, length);
}

CHStrMgr::TItem* CHStrMgr::Lookup(const char* text, bool caseSensitive, unsigned int key, unsigned int length,
                                  bool create)
{
    if (!sStarted && !Init()) return nullptr;
    if (!text) {
        text = "";
        length = 0;
    }
    if (!caseSensitive && sIndexUsable) return LookupNoCase(text, length, &key, create);
    if (sWaitingCount) SettleWaiting();
    TItem* item = BucketUsed(key & kBucketMask) ? sBuckets[key & kBucketMask].mHead : nullptr;
    if (!caseSensitive) {
        for (; item; item = item->mNext) {
            if (item->mCrc != key || item->mLength != length) continue;
            if (!SameTextNoCase(item->mText, text, length)) continue;
            if (TItem* found = NoCaseIdentity(item)) return create ? TakeBack(found, text, length) : Existing(found);
        }
        return create ? NewItem(text, length, key, false, nullptr) : nullptr;
    }

    TItem* canonical = nullptr;
    for (; item; item = item->mNext) {
        if (item->mCrc != key || item->mLength != length) continue;
        if (item->mCaseSensitive && SameText(item->mText, text, length)) return item;
        if (!canonical && SameTextNoCase(item->mText, text, length)) canonical = NoCaseIdentity(item);
    }
    if (!create) return nullptr;
    // A parked twin is gone for good: the new item stands for its own text,
    // as it would had the twin been freed.
    if (canonical && IsParked(canonical)) {
        Evict(canonical);
        canonical = nullptr;
    }
    return NewItem(text, length, key, true, canonical);
}

CHStrMgr::TItem* CHStrMgr::NewItem(const char* text, unsigned int length, unsigned int key, bool caseSensitive,
                                   TItem* canonical)
{
    TItem* item = AllocateStr(text, length);
    if (!item) return nullptr;
    item->mPrev = nullptr; // linked when it stops waiting
    item->mNext = nullptr;
    item->mCrc = key;
    item->mReferences = 0;
    item->mStatic = 0;
    item->mCaseSensitive = caseSensitive ? 1 : 0;
    item->mIndexed = 0;
    item->mWaiting = 0;
    if (caseSensitive) {
        // A case-sensitive item with no twin yet stands for its own text.
        item->mCanonical = canonical ? canonical : item;
        if (canonical) ++canonical->mReferences;
    } else {
        item->mCanonical = nullptr;
    }
    AddWaiting(item);
    return item;
}

CHStrMgr::TItem* CHStrMgr::AllocateStr(const char* text, unsigned int length)
{
    TItem* item = nullptr;
    char* storage = nullptr;
    if (length <= kSmallMax) {
        void* slot = sPools->mT1B.Alloc();
        if (!slot) return nullptr;
        auto* p = new (slot) T1BItem;
        item = &p->mItem;
        storage = p->mText;
        SetMarks(item, &TItem::mSmallMark);
    } else if (length <= kMediumMax) {
        void* slot = sPools->mT2B.Alloc();
        if (!slot) return nullptr;
        auto* p = new (slot) T2BItem;
        item = &p->mItem;
        storage = p->mText;
        SetMarks(item, &TItem::mMediumMark);
    } else if (length <= kLargeMax) {
        void* slot = sPools->mT4B.Alloc();
        if (!slot) return nullptr;
        auto* p = new (slot) T4BItem;
        item = &p->mItem;
        storage = p->mText;
        SetMarks(item, &TItem::mLargeMark);
    } else {
        if (length == 0xFFFFFFFFu) return nullptr; // no room for the terminator's count
        void* slot = sPools->mTItem.Alloc();
        if (!slot) return nullptr;
        storage = static_cast<char*>(mem::Alloc(length + 1u, mem::kDefaultCategory));
        if (!storage) {
            sPools->mTItem.Free(slot);
            return nullptr;
        }
        item = new (slot) TItem;
        SetMarks(item, nullptr);
    }
    // The source may be a range inside a longer text: copy exactly its characters.
    CopyText(storage, text, length);
    storage[length] = '\0';
    item->mText = storage;
    item->mLength = length;
    return item;
}

void CHStrMgr::FreeStr(TItem* item)
{
    const unsigned int length = item->mLength;
    if (length <= kSmallMax) {
        if (item->mSmallMark == item) sPools->mT1B.Free(item);
    } else if (length <= kMediumMax) {
        if (item->mMediumMark == item) sPools->mT2B.Free(item);
    } else if (length <= kLargeMax) {
        if (item->mLargeMark == item) sPools->mT4B.Free(item);
    } else if (item->mStatic != kStatic) {
        mem::Free(const_cast<char*>(item->mText));
        sPools->mTItem.Free(item);
    }
}

void CHStrMgr::RemoveItem(TItem* item)
{
    if (!item || item == &sNullItemNS || item == &sNullItemCS) return;
    // After End the pooled items are gone already; a late release touches nothing.
    if (!sStarted) return;
    if (item->mStatic == kStatic) return; // embedded in a static hash string: never unlinked
    if (item->mStatic == kEvicting) {
        item->mStatic = 0;
    } else if (!item->mCaseSensitive && !item->mWaiting) {
        item->mStatic = kParkable;
        TItem*& place = ParkingOf(item);
        if (place != item) {
            if (place && IsParked(place)) Evict(place);
            place = item;
        }
        return;
    }
    MemoForget(item);
    TItem* canonical = item->mCanonical;
    if (item->mWaiting) {
        DropWaiting(item);
    } else {
        if (item->mIndexed) {
            static_cast<void>(sIndex.Erase(item, IndexHashOf(item))); // while its text is still there to hash
            item->mIndexed = 0;
        }
        UnlinkItem(item);
    }
    FreeStr(item);
    if (canonical && canonical != item && --canonical->mReferences == 0) RemoveItem(canonical);
}

CHStrMgr::TItem* CHStrMgr::Concat(TItem* item, const char* text, bool caseSensitive)
{
    const char* head = item ? item->mText : "";
    const unsigned int headLength = item ? item->mLength : 0u;
    unsigned int length = headLength;
    const unsigned int key = ConcatCRC32Lower(item ? item->mCrc : 0u, text, length);
    if (length < headLength) return nullptr; // joined length does not fit in 32 bits
    const unsigned int tailLength = length - headLength;

    // Two texts of equal crc and length are not the same name: the joined text
    // is looked up like any other, by its characters.
    char local[256];
    char* joined = local;
    if (length >= sizeof(local)) {
        if (length == 0xFFFFFFFFu) return nullptr;
        joined = static_cast<char*>(mem::Alloc(length + 1u, mem::kDefaultCategory));
        if (!joined) return nullptr;
    }
    if (headLength) sal::MemoryCopy(joined, head, headLength);
    if (tailLength) sal::MemoryCopy(joined + headLength, text, tailLength);
    joined[length] = '\0';
    TItem* result = GetItemCommon(joined, caseSensitive, key, length);
    if (joined != local) mem::Free(joined);
    return result;
}

CHStrMgr::TItem* CHStrMgr::Concat(TItem* item, TItem* other, bool caseSensitive)
{
    return Concat(item, other ? other->mText : "", caseSensitive);
}

void CHStrMgr::Dump(bool, bool)
{
    SettleWaiting();
    for (int pass = 0; pass < 2; ++pass)
        for (unsigned int i = 0; i < kBucketCount; ++i)
            for (TItem* item = sBuckets[i].mHead; item; item = item->mNext) {}
}

bool CHStrMgr::CheckItems()
{
    SettleWaiting();
    for (unsigned int i = 0; i < kBucketCount; ++i) {
        for (TItem* item = sBuckets[i].mHead; item; item = item->mNext) {
            if (item->mCaseSensitive) {
                TItem* canonical = item->mCanonical;
                if (!item->mText || !canonical) return false;
                if (canonical != item && (!canonical->mText || canonical->mLength != item->mLength ||
                                          !SameTextNoCase(canonical->mText, item->mText, item->mLength)))
                    return false;
            } else if (item->mCanonical) {
                return false;
            }
        }
    }
    return true;
}

unsigned int CHStrMgr::CountItems() const
{
    SettleWaiting();
    unsigned int count = 0;
    for (unsigned int i = 0; i < kBucketCount; ++i)
        for (TItem* item = sBuckets[i].mHead; item; item = item->mNext)
            if (!IsParked(item)) ++count;
    return count;
}

bool CHStrMgr::CheckIndex() const
{
    SettleWaiting();
    unsigned int listed = 0;
    for (unsigned int i = 0; i < kBucketCount; ++i) {
        if (BucketUsed(i) != (sBuckets[i].mHead != nullptr)) return false;
        for (TItem* item = sBuckets[i].mHead; item; item = item->mNext) {
            if (item->mWaiting || BucketOf(item) != i) return false;
            // Listed exactly when the index is in use and the item answers its text.
            if (item->mIndexed != (sIndexUsable && IsNoCaseIdentity(item) ? 1 : 0)) return false;
            if (!item->mIndexed) continue;
            ++listed;
            const TItem* found = sIndex.Find(IndexHashOf(item), [item](const TItem* c) { return c == item; });
            if (found != item) return false;
        }
    }
    // Every listed item was met above: one listed outside the table, or
    // listed twice, would make the counts differ.
    return listed == sIndex.Count();
}

void CHStrMgr::ResolveStatic(TItem& embedded, const char* text, TItem*& value)
{
    unsigned int length = 0;
    const unsigned int key = ComputeCRC32Lower(text, length);
    embedded = PermanentItem(nullptr, nullptr, nullptr, 0, key, length, text);
    TItem* found = Lookup(text, false, key, length, false);
    if (!found) {
        LinkItem(&embedded);
        IndexAdd(&embedded);
        found = &embedded;
    }
    value = found;
    ++found->mReferences;
}

void CHStrMgr::ResolveAllStatics()
{
    // The chain runs from the last constructed static to the first.
    for (auto* s = StaticHashString<CHStrMgrNS>::sHead; s; s = s->mNextStatic)
        ResolveStatic(s->mEmbedded, s->mLiteral, s->mItem);
}

} // namespace qor::vyn
