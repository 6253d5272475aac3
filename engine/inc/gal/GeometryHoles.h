#pragma once
// The free runs ("holes") of one store of a geometry buffer, and the best-fit
// rule that reuses them.
//
// Take(n) picks, among the holes of at least n elements, the one with the
// smallest count, the lowest first element among equals (so an exact fit
// always wins), and hands out its front; a request of 0 gets the front of
// the smallest hole and takes nothing. Add(first, count) joins a freed run to
// the hole that ends where it starts, else to the hole that starts where it
// ends, else keeps it as a hole of its own: one join at most, so two holes
// may touch. Holes never overlap.
//
// Layout: holes are nodes of a pool. Each count below kExact has a class of
// its own; a bitmap of non-empty classes finds the smallest class that fits
// in a few word steps, and each class is a pairing heap by first element, so
// its lowest hole is at hand and any hole can leave it in O(log n). Holes of
// kExact or more (rare: runs are meshes of some hundreds of elements) sit in
// one array ordered by count, then first, whose entries shift as holes come
// and go. Two hash tables map the first element and the end of each hole to
// its node, so a freed run finds its neighbours without a search. Nothing is
// kept in address order.
//
// Memory comes with the first hole: the class table (4 bytes per exact
// count and its bitmap) and two tables of at least 256 eight-byte slots,
// later 8 to 16 slots per hole; nodes are 12 to 20 bytes. A store that
// never gets a hole costs nothing.
//
// Iteration yields every hole as a (first, count) pair, in no particular
// order. Main thread only, like the buffer that owns the holes.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "dtl/pair.h"
#include "dtl/vector.h"

namespace qor::gal {

// Hole boundaries (first elements or ends) to hole nodes: open addressing
// with linear probing. A removed key leaves a marker (its value kNone) that
// searches step over and inserts reuse, so a removal is one search and one
// store; markers and keys together fill at most half the table, which is
// rebuilt without markers (and larger, as keys need) when they would pass
// that.
class CHoleBoundaryMap {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // The node of `key`, kNone when it is no boundary here.
    std::uint32_t Find(std::uint32_t key) const
    {
        if (mUsed == 0) return kNone;
        for (std::uint32_t i = Home(key);; i = (i + 1) & mMask) {
            const TSlot& s = mSlots[i];
            if (s.mKey == key && s.mValue != kNone) return s.mValue;
            if (s.mKey == kNone) return kNone;
        }
    }
    // Room for `more` further keys; false, nothing changed, when memory runs
    // out.
    [[nodiscard]] bool Reserve(std::uint32_t more)
    {
        return (std::uint64_t(mUsed) + mMarkers + more) * 2 <= mSlots.size() || _Rebuild(more);
    }
    // Adds a key that is not held; room was reserved before.
    void Insert(std::uint32_t key, std::uint32_t value)
    {
        std::uint32_t i = Home(key);
        while (mSlots[i].mValue != kNone) i = (i + 1) & mMask;
        if (mSlots[i].mKey != kNone) --mMarkers;
        mSlots[i] = TSlot{key, value};
        ++mUsed;
    }
    // Removes a key that is held.
    void Erase(std::uint32_t key)
    {
        std::uint32_t i = Home(key);
        while (mSlots[i].mKey != key || mSlots[i].mValue == kNone) i = (i + 1) & mMask;
        mSlots[i].mValue = kNone;
        --mUsed;
        ++mMarkers;
    }
    // Moves a held key's node to `to`, a key that is not held.
    void Rekey(std::uint32_t from, std::uint32_t to, std::uint32_t value)
    {
        Erase(from);
        Insert(to, value);
    }

private:
    // An empty slot has key and value kNone; a marker only its value.
    struct TSlot {
        std::uint32_t mKey;
        std::uint32_t mValue;
    };
    [[gnu::noinline]] bool _Rebuild(std::uint32_t more)
    {
        const std::uint64_t want = std::uint64_t(mUsed) + more;
        // A shared buffer that frees one run frees many: start with room
        // for a few dozen holes rather than growing step by step. Most
        // searches are for boundaries that are not there (a freed run
        // without a neighbouring hole) and run to an empty slot, so keys
        // fill at most an eighth of a rebuilt table.
        std::uint32_t cap = mSlots.empty() ? 256u : mSlots.size();
        while (std::uint64_t(cap) < want * 8) cap *= 2;
        dtl::vector<TSlot> old;
        if (!old.resize(cap, TSlot{kNone, kNone})) return false;
        std::swap(old, mSlots);
        mMask = cap - 1;
        mShift = 32 - static_cast<std::uint32_t>(std::countr_zero(cap));
        mUsed = 0;
        mMarkers = 0;
        for (const TSlot& s : old)
            if (s.mValue != kNone) Insert(s.mKey, s.mValue);
        return true;
    }
    std::uint32_t Home(std::uint32_t key) const { return (key * 0x9E3779B1u) >> mShift; }

    dtl::vector<TSlot> mSlots;
    std::uint32_t mUsed = 0;
    std::uint32_t mMarkers = 0;
    std::uint32_t mMask = 0;
    std::uint32_t mShift = 32;
};

template <class TNum, std::uint32_t kExact> class CGeometryHoles {
    static_assert(kExact >= 64 && kExact % 64 == 0 && kExact / 64 <= 64, "one summary word over the class bitmap");

    // A free node has count 0 and is linked through mNext.
    struct TNode {
        TNum mFirst;
        TNum mCount;
        std::uint32_t mChild; // pairing heap of the class: first child,
        std::uint32_t mNext;  // next sibling,
        std::uint32_t mPrev;  // parent when first child, else previous sibling
    };

public:
    using THole = dtl::pair<TNum, TNum>; // first, count
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    CGeometryHoles() = default;
    CGeometryHoles(const CGeometryHoles&) = delete;
    CGeometryHoles& operator=(const CGeometryHoles&) = delete;

    std::uint32_t size() const { return mHoleCount; }
    bool empty() const { return mHoleCount == 0; }

    // Takes `n` elements from the best-fitting hole and sets `first`; false,
    // nothing changed, when no hole holds `n`.
    [[nodiscard]] bool Take(TNum n, TNum& first)
    {
        if (mHoleCount == 0) return false;
        const std::uint32_t id = _Best(n);
        if (id == kNone) return false;
        TNode& h = mNodes[id];
        first = h.mFirst;
        if (n == 0) return true;
        _Unlink(id);
        if (h.mCount == n) {
            mByFirst.Erase(h.mFirst);
            mByEnd.Erase(std::uint32_t(h.mFirst) + h.mCount);
            _FreeNode(id);
            return true;
        }
        const TNum rest = static_cast<TNum>(h.mFirst + n);
        mByFirst.Rekey(h.mFirst, rest, id);
        h.mFirst = rest;
        h.mCount = static_cast<TNum>(h.mCount - n);
        // The array of large holes gave up this hole's entry just above, so
        // putting it back needs no memory.
        _Link(id);
        return true;
    }

    // Frees the run [first, first + count) (see the top of the file); a run
    // of 0 elements changes nothing. False, nothing changed, when memory
    // runs out.
    [[nodiscard]] bool Add(TNum first, TNum count)
    {
        if (count == 0) return true;
        const std::uint64_t end = std::uint64_t(first) + count;
        if (end >= kNone) return false;
        std::uint32_t id = mHoleCount ? mByEnd.Find(first) : kNone;
        if (id != kNone) {
            TNode& h = mNodes[id];
            const TNum grown = static_cast<TNum>(h.mCount + count);
            if (!_RoomFor(grown, h.mCount)) return false;
            _Unlink(id);
            mByEnd.Rekey(first, static_cast<std::uint32_t>(end), id);
            h.mCount = grown;
            _Link(id);
            return true;
        }
        id = mHoleCount ? mByFirst.Find(static_cast<std::uint32_t>(end)) : kNone;
        if (id != kNone) {
            TNode& h = mNodes[id];
            const TNum grown = static_cast<TNum>(h.mCount + count);
            if (!_RoomFor(grown, h.mCount)) return false;
            _Unlink(id);
            mByFirst.Rekey(h.mFirst, first, id);
            h.mFirst = first;
            h.mCount = grown;
            _Link(id);
            return true;
        }
        return _NewHole(first, count);
    }

    // Adds a hole as it is, joined to nothing. False, nothing changed, for a
    // hole of 0 elements, one reaching 0xFFFFFFFF, one that starts or ends
    // where a held hole does, or when memory runs out.
    [[nodiscard]] bool push_back(const THole& hole)
    {
        const std::uint64_t end = std::uint64_t(hole.first) + hole.second;
        if (hole.second == 0 || end >= kNone) return false;
        if (mHoleCount && (mByFirst.Find(hole.first) != kNone || mByEnd.Find(std::uint32_t(end)) != kNone))
            return false;
        return _NewHole(hole.first, hole.second);
    }

    class iterator {
    public:
        THole operator*() const { return THole(mAt->mFirst, mAt->mCount); }
        iterator& operator++()
        {
            ++mAt;
            Skip();
            return *this;
        }
        bool operator==(const iterator& o) const { return mAt == o.mAt; }
        bool operator!=(const iterator& o) const { return mAt != o.mAt; }

    private:
        friend class CGeometryHoles;
        iterator(const TNode* at, const TNode* end) : mAt(at), mEnd(end) { Skip(); }
        void Skip()
        {
            while (mAt != mEnd && mAt->mCount == 0) ++mAt;
        }
        const TNode* mAt;
        const TNode* mEnd;
    };
    iterator begin() const { return iterator(mNodes.data(), mNodes.data() + mNodes.size()); }
    iterator end() const { return iterator(mNodes.data() + mNodes.size(), mNodes.data() + mNodes.size()); }

private:
    static std::uint64_t LargeKey(std::uint64_t count, std::uint64_t first) { return (count << 32) | first; }

    // The node of the best-fitting hole, kNone when none holds `n`.
    [[gnu::always_inline]] std::uint32_t _Best(TNum n) const
    {
        if (n < kExact && mSummary) {
            std::uint32_t word = std::uint32_t(n) >> 6;
            std::uint64_t bits = mBits[word] & (~std::uint64_t(0) << (n & 63));
            if (!bits) {
                // Classes in later words: the summary bits above this word.
                const std::uint64_t later = mSummary & ~((std::uint64_t(2) << word) - 1);
                if (later) {
                    word = static_cast<std::uint32_t>(std::countr_zero(later));
                    bits = mBits[word];
                }
            }
            if (bits) return mHeads[(word << 6) + static_cast<std::uint32_t>(std::countr_zero(bits))];
        }
        if (mLarge.empty()) return kNone;
        const std::uint64_t* at = std::lower_bound(mLarge.begin(), mLarge.end(), LargeKey(n, 0));
        if (at == mLarge.end()) return kNone;
        return mByFirst.Find(static_cast<std::uint32_t>(*at));
    }

    // True when a hole of `count` elements (now `was`) can be placed without
    // asking for memory: a large hole may need one more array entry.
    [[nodiscard]] bool _RoomFor(TNum count, TNum was)
    {
        if (count < kExact || was >= kExact) return true;
        return mLarge.grow_for_push();
    }

    [[gnu::noinline]] bool _NewHole(TNum first, TNum count)
    {
        if (mFreeNode == kNone && !(mNodes.empty() ? mNodes.reserve(32) : mNodes.grow_for_push())) return false;
        if (!mByFirst.Reserve(1) || !mByEnd.Reserve(1) || !_RoomFor(count, 0)) return false;
        // The classes come with the first hole: a large hole that is taken
        // from may fall below kExact.
        if (mHeads.empty()) {
            if (!mHeads.resize(kExact) || !mBits.resize(kExact / 64, 0)) {
                mHeads.clear();
                return false;
            }
        }
        std::uint32_t id = mFreeNode;
        if (id != kNone) {
            mFreeNode = mNodes[id].mNext;
        } else {
            id = mNodes.size();
            (void)mNodes.push_back(TNode{}); // room reserved above
        }
        TNode& h = mNodes[id];
        h.mFirst = first;
        h.mCount = count;
        mByFirst.Insert(first, id);
        mByEnd.Insert(std::uint32_t(first) + count, id);
        _Link(id);
        ++mHoleCount;
        return true;
    }

    void _FreeNode(std::uint32_t id)
    {
        mNodes[id].mCount = 0;
        mNodes[id].mNext = mFreeNode;
        mFreeNode = id;
        --mHoleCount;
    }

    // Puts a node into the place its count gives it.
    [[gnu::always_inline]] void _Link(std::uint32_t id)
    {
        TNode& h = mNodes[id];
        if (h.mCount >= kExact) {
            const std::uint64_t key = LargeKey(h.mCount, h.mFirst);
            const std::uint32_t at =
                static_cast<std::uint32_t>(std::lower_bound(mLarge.begin(), mLarge.end(), key) - mLarge.begin());
            (void)mLarge.push_back(key); // room made by the caller
            std::uint64_t* d = mLarge.data();
            std::memmove(d + at + 1, d + at, (mLarge.size() - 1 - at) * sizeof(std::uint64_t));
            d[at] = key;
            return;
        }
        const std::uint32_t c = h.mCount;
        h.mChild = h.mNext = h.mPrev = kNone;
        const std::uint64_t bit = std::uint64_t(1) << (c & 63);
        std::uint64_t& word = mBits[c >> 6];
        if (word & bit) {
            mHeads[c] = _Meld(mHeads[c], id);
        } else {
            mHeads[c] = id;
            word |= bit;
            mSummary |= std::uint64_t(1) << (c >> 6);
        }
    }

    // Takes a node out of its place.
    [[gnu::always_inline]] void _Unlink(std::uint32_t id)
    {
        TNode& h = mNodes[id];
        if (h.mCount >= kExact) {
            const std::uint64_t key = LargeKey(h.mCount, h.mFirst);
            std::uint64_t* d = mLarge.data();
            const std::uint32_t at = static_cast<std::uint32_t>(std::lower_bound(d, d + mLarge.size(), key) - d);
            std::memmove(d + at, d + at + 1, (mLarge.size() - 1 - at) * sizeof(std::uint64_t));
            mLarge.pop_back();
            return;
        }
        const std::uint32_t c = h.mCount;
        std::uint32_t& head = mHeads[c];
        if (head == id) {
            head = h.mChild == kNone ? kNone : _Combine(h.mChild);
        } else {
            const std::uint32_t p = h.mPrev;
            if (mNodes[p].mChild == id)
                mNodes[p].mChild = h.mNext;
            else
                mNodes[p].mNext = h.mNext;
            if (h.mNext != kNone) mNodes[h.mNext].mPrev = p;
            if (h.mChild != kNone) head = _Meld(head, _Combine(h.mChild));
        }
        if (head == kNone) {
            std::uint64_t& word = mBits[c >> 6];
            word &= ~(std::uint64_t(1) << (c & 63));
            if (!word) mSummary &= ~(std::uint64_t(1) << (c >> 6));
        }
    }

    // Joins two heap roots (no siblings, no parent); the lower first element
    // stays the root.
    [[gnu::always_inline]] std::uint32_t _Meld(std::uint32_t a, std::uint32_t b)
    {
        if (mNodes[b].mFirst < mNodes[a].mFirst) std::swap(a, b);
        TNode& top = mNodes[a];
        TNode& sub = mNodes[b];
        sub.mPrev = a;
        sub.mNext = top.mChild;
        if (top.mChild != kNone) mNodes[top.mChild].mPrev = b;
        top.mChild = b;
        return a;
    }

    // Turns a list of siblings into one root: pairs from the left, then the
    // pairs joined from the right, which keeps the heap shallow over time.
    [[gnu::noinline]] std::uint32_t _Combine(std::uint32_t first)
    {
        if (first == kNone) return kNone;
        std::uint32_t stack = kNone; // joined pairs, rightmost on top, linked through mNext
        for (std::uint32_t a = first; a != kNone;) {
            const std::uint32_t b = mNodes[a].mNext;
            mNodes[a].mNext = mNodes[a].mPrev = kNone;
            std::uint32_t next = kNone;
            std::uint32_t m = a;
            if (b != kNone) {
                next = mNodes[b].mNext;
                mNodes[b].mNext = mNodes[b].mPrev = kNone;
                m = _Meld(a, b);
            }
            mNodes[m].mNext = stack;
            stack = m;
            a = next;
        }
        std::uint32_t root = stack;
        stack = mNodes[root].mNext;
        mNodes[root].mNext = kNone;
        while (stack != kNone) {
            const std::uint32_t s = stack;
            stack = mNodes[s].mNext;
            mNodes[s].mNext = kNone;
            root = _Meld(root, s);
        }
        return root;
    }

    dtl::vector<TNode> mNodes;
    std::uint32_t mFreeNode = kNone;
    std::uint32_t mHoleCount = 0;
    // Per exact count: the heap root (valid while the class's bit is set);
    // made with the first hole below kExact.
    dtl::vector<std::uint32_t> mHeads;
    dtl::vector<std::uint64_t> mBits;
    std::uint64_t mSummary = 0; // bit w: mBits[w] is not 0
    // Holes of kExact or more as (count << 32 | first), ascending.
    dtl::vector<std::uint64_t> mLarge;
    CHoleBoundaryMap mByFirst;
    CHoleBoundaryMap mByEnd;
};

} // namespace qor::gal
