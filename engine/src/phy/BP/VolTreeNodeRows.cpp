/*
 * Mirrors a tree node's item list as parallel rows of floats, so that a search can test many
 * items' ranges without touching the items. CVolTreeNodeRows finds a node's TNodeRows through a
 * hash table and fills or drops them. Once filled, single-item edits keep the static run and the
 * dynamic run after it each sorted by key. Edits only note from where the running x maxima are
 * stale, so RefreshReach must run before FirstReaching.
 */
#include "phy/BP/VolTreeNodeRows.h"

#include <cstring>
#include <limits>
#include <utility>

#include "VolTreeItems.h"

namespace qor::phy::bp {

namespace {

using col::VolTree;

constexpr float kInf = std::numeric_limits<float>::infinity();

// A NaN reaches everything: the searches' range tests never rule it out.
float Reach(float xMax) { return xMax == xMax ? xMax : kInf; }

// The first index of [begin, end) whose value is not below v, in a row
// that only grows along that span.
std::uint32_t FirstNotBelow(const float* row, std::uint32_t begin, std::uint32_t end, float v)
{
    // Everything before begin is below v and nothing from end on is, so a span wholly below v
    // yields its end. For 1, 3, 3, 5 and v 3 the answer is index 1.
    while (begin < end) {
        const std::uint32_t mid = begin + (end - begin) / 2;
        if (row[mid] < v)
            begin = mid + 1;
        else
            end = mid;
    }
    return begin;
}

std::uintptr_t Hash(const VolTree::Node* n)
{
    const auto a = reinterpret_cast<std::uintptr_t>(n);
    return (a >> 4) ^ (a >> 13);
}

} // namespace

void TNodeRows::Write(std::uint32_t i, const VolTree::Item* item)
{
    const col::FixedVol<float>& v = item->mVol;
    Row(eKey)[i] = vt::XMin(item);
    Row(eXMax)[i] = v[0].mMax;
    Row(eYMin)[i] = v[1].mMin;
    Row(eYMax)[i] = v[1].mMax;
    Row(eZMin)[i] = v[2].mMin;
    Row(eZMax)[i] = v[2].mMax;
    mItems[i] = const_cast<VolTree::Item*>(item);
}

bool TNodeRows::Fill(VolTree::Item* const* items, std::uint32_t count, std::uint32_t statics)
{
    // Stays false if memory runs out. The items must come statics first and each run in key order,
    // as nothing here sorts them.
    mUsable = false;
    if (count > mCapacity) {
        std::uint32_t capacity = mCapacity < 8 ? 8 : mCapacity;
        while (capacity < count) capacity *= 2;
        if (!mFloats.resize(0) || !mFloats.resize(capacity * eNumRows) || !mItems.resize(capacity)) return false;
        mCapacity = capacity;
    }
    mCount = count;
    mStatics = statics;
    for (std::uint32_t i = 0; i < count; ++i) Write(i, items[i]);
    // Write leaves the eReach row alone, so all of it counts as stale.
    mReachFrom = 0;
    mUsable = true;
    return true;
}

std::uint32_t TNodeRows::Locate(const VolTree::Item* item, float key, bool staticRun) const
{
    const float* keys = Row(eKey);
    const std::uint32_t end = RunEnd(staticRun);
    // The key must be the one the row still holds, not that of a volume changed since. Items with
    // equal keys are told apart by address.
    for (std::uint32_t i = FirstNotBelow(keys, RunBegin(staticRun), end, key); i < end && keys[i] == key; ++i)
        if (mItems[i] == item) return i;
    return kNone;
}

void TNodeRows::Rewrite(std::uint32_t i, bool staticRun)
{
    VolTree::Item* item = mItems[i];
    Write(i, item);
    const float key = Row(eKey)[i];
    const float* keys = Row(eKey);
    const std::uint32_t begin = RunBegin(staticRun), end = RunEnd(staticRun);
    // Back past every earlier item that starts after it, else forward past
    // every later one that starts before it; equal keys stay as they are.
    std::uint32_t to = i;
    while (to > begin && keys[to - 1] > key) --to;
    if (to == i)
        while (to + 1 < end && key > keys[to + 1]) ++to;
    if (to != i) {
        // Saved because the memmove overwrites index i. If the last of keys 1, 4, 6, 9 becomes 2,
        // then to is 1, and 4 and 6 shift up to make room.
        float values[eNumRows];
        for (unsigned r = 0; r < eNumRows; ++r) values[r] = Row(static_cast<ERow>(r))[i];
        for (unsigned r = 0; r < eNumRows; ++r) {
            float* row = Row(static_cast<ERow>(r));
            if (to < i)
                std::memmove(row + to + 1, row + to, (i - to) * sizeof(float));
            else
                std::memmove(row + i, row + i + 1, (to - i) * sizeof(float));
            row[to] = values[r];
        }
        VolTree::Item** items = mItems.data();
        if (to < i)
            std::memmove(items + to + 1, items + to, (i - to) * sizeof(*items));
        else
            std::memmove(items + i, items + i + 1, (to - i) * sizeof(*items));
        items[to] = item;
    }
    // The eReach values were shifted with the other rows, so they must be computed again from the
    // first index touched.
    const std::uint32_t first = to < i ? to : i;
    if (first < mReachFrom) mReachFrom = first;
}

void TNodeRows::Erase(std::uint32_t i, bool staticRun)
{
    for (unsigned r = 0; r < eNumRows; ++r) {
        float* row = Row(static_cast<ERow>(r));
        std::memmove(row + i, row + i + 1, (mCount - i - 1) * sizeof(float));
    }
    VolTree::Item** items = mItems.data();
    std::memmove(items + i, items + i + 1, (mCount - i - 1) * sizeof(*items));
    --mCount;
    if (staticRun) --mStatics;
    if (i < mReachFrom) mReachFrom = i;
}

void TNodeRows::RefreshReach()
{
    const float* xMax = Row(eXMax);
    float* reach = Row(eReach);
    for (std::uint32_t i = mReachFrom; i < mCount; ++i) {
        const float r = Reach(xMax[i]);
        // A maximum that restarts with each run: xMax 5, 2, 7 static and 1, 3 dynamic give 5, 5,
        // 7, 1, 3. Unlike xMax, it only grows within a run, so it can be searched by halving.
        reach[i] = (i == 0 || i == mStatics || !(reach[i - 1] > r)) ? r : reach[i - 1];
    }
    mReachFrom = mCount;
}

std::uint32_t TNodeRows::FirstReaching(std::uint32_t begin, std::uint32_t end, float lo) const
{
    // The span must lie within one run. With reach 5, 5, 7 and lo 6 the result is index 2, and the
    // items skipped all end before lo.
    return lo == lo ? FirstNotBelow(Row(eReach), begin, end, lo) : begin;
}

bool CVolTreeNodeRows::Fill(const VolTree::Node* n, VolTree::Item* const* items, std::uint32_t count,
                            std::uint32_t statics)
{
    TNodeRows* rows = Lookup(n, true);
    return rows && rows->Fill(items, count, statics);
}

void CVolTreeNodeRows::Drop(const VolTree::Node* n)
{
    // The record and its slot stay for the node's next Fill. Since slots are not emptied singly,
    // Search may stop at the first free one.
    if (TNodeRows* rows = Lookup(n, false)) rows->mUsable = false;
}

void CVolTreeNodeRows::Clear()
{
    mSlots.clear();
    mRows.clear();
}

TNodeRows* CVolTreeNodeRows::LookupSlow(const VolTree::Node* n, bool make)
{
    TNodeRows* rows = Search(n, make);
    // An index, not a pointer, since a growing mRows may move its records. Adding 1 keeps the
    // first record's link from being 0.
    if (rows) n->mUserLink = static_cast<std::uint32_t>(rows - mRows.data()) + 1;
    return rows;
}

TNodeRows* CVolTreeNodeRows::Search(const VolTree::Node* n, bool make)
{
    if (mSlots.empty()) {
        if (!make || !Grow()) return nullptr;
    }
    // The size is a power of two, 64 and then doubled, so the mask wraps the probe. With 64 slots
    // the 33rd node makes the table grow, so a free slot is left to end a probe.
    const std::uintptr_t mask = mSlots.size() - 1;
    for (std::uintptr_t h = Hash(n) & mask;; h = (h + 1) & mask) {
        TSlot& s = mSlots[static_cast<std::uint32_t>(h)];
        if (s.mNode == n) return &mRows[s.mRows];
        if (s.mNode) continue;
        if (!make) return nullptr;
        // Kept at most half full.
        if (2 * (mRows.size() + 1) > mSlots.size()) return Grow() ? Search(n, true) : nullptr;
        TNodeRows* rows = mRows.push_back(TNodeRows());
        if (!rows) return nullptr;
        rows->mNode = n;
        s = {n, mRows.size() - 1};
        return rows;
    }
}

bool CVolTreeNodeRows::Grow()
{
    const std::uint32_t size = mSlots.empty() ? 64 : mSlots.size() * 2;
    dtl::svector<TSlot> slots;
    if (!slots.resize(size, TSlot{nullptr, 0})) return false;
    const std::uintptr_t mask = size - 1;
    // Slots are filed anew from mRows, whose indices do not change, and the old array is replaced
    // only once the new one is complete.
    for (std::uint32_t k = 0; k < mRows.size(); ++k) {
        std::uintptr_t h = Hash(mRows[k].mNode) & mask;
        while (slots[static_cast<std::uint32_t>(h)].mNode) h = (h + 1) & mask;
        slots[static_cast<std::uint32_t>(h)] = {mRows[k].mNode, k};
    }
    mSlots = std::move(slots);
    return true;
}

} // namespace qor::phy::bp
