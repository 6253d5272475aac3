// The sorted phase's split of a frame's objects into one bucket per pass:
// the visible objects that draw in the pass, in the order they were made,
// compared with a plain filter followed, when the taken objects are out of
// order, by a sort by serial.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/renderservices/phases/CSimpleRenderPhase.h"
#include "ObjectFixture.h"

namespace {
namespace sorted_phase_split_test {

using namespace qor;
using namespace qor::gfx;

using SortedPhaseSplit = qortest::CObjectTest;

// The objects of `list` that are visible and draw in `pass`, made first
// first.
std::vector<const CScnObj*> PlainSplit(const std::vector<const CScnFrame*>& list, const galPass& pass)
{
    std::vector<const CScnObj*> taken;
    if (pass.mIndex < 0 || pass.mIndex >= 32) return taken;
    const unsigned bit = 1u << static_cast<unsigned>(pass.mIndex);
    for (const CScnFrame* f : list) {
        if (!f || f->GetType() != eFrameType_Object || !(f->GetFlags() & kFrameVisible)) continue;
        const auto* o = static_cast<const CScnObj*>(f);
        if (o->GetPasses() & bit) taken.push_back(o);
    }
    auto madeFirst = [](const CScnObj* a, const CScnObj* b) { return a->GetSerial() < b->GetSerial(); };
    if (!std::is_sorted(taken.begin(), taken.end(), madeFirst)) std::stable_sort(taken.begin(), taken.end(), madeFirst);
    return taken;
}

TEST_F(SortedPhaseSplit, BucketsHoldTheVisibleObjectsOfTheirPassMadeFirstOverRandomLists)
{
    // Objects that draw in the pass, objects without visuals (no pass), and
    // some of each hidden.
    std::vector<gfxScnObj> held;
    std::vector<const CScnFrame*> made;
    for (unsigned i = 0; i < 60; ++i) {
        held.push_back(
            Object(i % 5 == 4 ? "{ .Type 'Object' }" : "{ .Type 'Object' .Visuals { .a " + Ref(mQuad) + " } }"));
        ASSERT_TRUE(held.back().IsOk());
        CScnObj* o = held.back().Get();
        if (i % 7 == 3) o->SetFlags(o->GetFlags() & ~kFrameVisible);
        made.push_back(o);
    }
    ASSERT_TRUE(std::is_sorted(made.begin(), made.end(), [](const CScnFrame* a, const CScnFrame* b) {
        return static_cast<const CScnObj*>(a)->GetSerial() < static_cast<const CScnObj*>(b)->GetSerial();
    }));
    const galPass other(mPass.mName, mPass.mIndex == 31 ? 0 : mPass.mIndex + 1);
    const CSimpleRenderPhase::TPassEntry entries[] = {
        {mPass, eSorter_ByZ}, {galPass(), eSorter_ByZ}, {other, eSorter_None}, {mPass, eSorter_None}};
    const CSimpleRenderPhase::TPassList passes(entries, 4);

    unsigned seed = 11;
    auto pick = [&seed](unsigned n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 16) % n;
    };
    CSimpleRenderPhase phase; // one phase throughout: its buckets are reused
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<const CScnFrame*> list;
        const unsigned n = pick(3) == 0 ? pick(4) : 1 + pick(80);
        switch (round % 4) {
        case 0: // made order, some left out (the scene's own lists)
            for (const CScnFrame* f : made)
                if (list.size() < n && pick(3) != 0) list.push_back(f);
            break;
        case 1: // made order but one pair swapped
            for (unsigned i = 0; i < n && i < made.size(); ++i) list.push_back(made[i]);
            if (list.size() > 2)
                std::swap(list[pick(static_cast<unsigned>(list.size()))],
                          list[pick(static_cast<unsigned>(list.size()))]);
            break;
        default: // any order, repeats, and empty places
            for (unsigned i = 0; i < n; ++i)
                list.push_back(pick(10) == 0 ? nullptr : made[pick(static_cast<unsigned>(made.size()))]);
            break;
        }
        if (round % 2 == 0) {
            phase._split(passes, dtl::TStrideConstIterator<const CScnFrame*>(list.data(),
                                                                             static_cast<std::uint32_t>(list.size())));
        } else {
            std::vector<const CScnObj*> objs;
            for (const CScnFrame* f : list) objs.push_back(static_cast<const CScnObj*>(f));
            phase._split(passes, dtl::TStrideConstIterator<const CScnObj*>(objs.data(),
                                                                           static_cast<std::uint32_t>(objs.size())));
        }
        const auto& buckets = phase.GetBuckets();
        ASSERT_EQ(buckets.size(), 4u);
        for (std::uint32_t p = 0; p < 4; ++p) {
            SCOPED_TRACE(p);
            const std::vector<const CScnObj*> got(buckets[p].begin(), buckets[p].end());
            EXPECT_EQ(got, PlainSplit(list, entries[p].first));
        }
    }
}

} // namespace sorted_phase_split_test
} // namespace
