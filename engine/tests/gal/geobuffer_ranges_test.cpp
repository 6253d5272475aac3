// Shared geometry buffer without GL: vertex layouts, range allocation with
// hole reuse and merging, resizing, locks and the locked view.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "gal/GeometryBuffer.h"
#include "numeric/vector.h"

namespace {

using qor::gal::CGeometryBuffer;
using qor::gal::CGeometryData;
namespace Buffer = qor::gal::Buffer;
namespace Geometry = qor::gal::Geometry;
using Ref = qor::dtl::CRefPtr<CGeometryBuffer>;

// Buffers without a render API and of type Dynamic never touch GL.
Ref Make(std::uint32_t format, std::uint32_t alignment = 32, Buffer::EBufferType type = Buffer::Dynamic)
{
    // The type passes through as given, so a test that asks for Static must keep to read locks:
    // unlocking a written Static buffer uploads to GL even with a null API, and there is no
    // context here.
    return CGeometryBuffer::Create(nullptr, format, type, alignment);
}

// One format with its expected sizes. mVertexSize is the sum of the bytes of the format's vertex
// streams, and mStride is that sum rounded up to a multiple of mAlignment: 36 bytes become 64 at
// alignment 32, while alignment 0 leaves them at 36.
struct TLayoutCase {
    const char* mName;
    std::uint32_t mFormat;
    std::uint32_t mAlignment;
    std::uint32_t mVertexSize;
    std::uint32_t mStride;
    std::vector<std::pair<std::uint32_t, std::int32_t>> mOffsets; // slot, offset (others -1)
};

TEST(GeoBufferLayout, SizesStridesAndOffsetsOfFormats)
{
    // Bit n of a format selects slot n. 0x067 has bits 0, 1, 2, 5 and 6: the index bit adds no
    // vertex bytes, and the others pack in slot order as 12 + 12 + 4 + 8 = 36. Streams take the
    // next free byte, so a slot's offset depends on which lower slots are present: slot 5 lies at
    // 24 after a normal, but at 12 in 0x062.
    const std::vector<TLayoutCase> cases = {
        {"index, position, normal, colour, uv", 0x067, 32, 36, 64, {{1, 0}, {2, 12}, {5, 24}, {6, 28}}},
        {"same, unaligned", 0x067, 0, 36, 36, {{1, 0}, {2, 12}, {5, 24}, {6, 28}}},
        {"blit quad", 0x062, 32, 24, 32, {{1, 0}, {5, 12}, {6, 16}}},
        {"format 0 keeps the position's bytes", 0x000, 32, 12, 32, {}},
        {"format 0 unaligned", 0x000, 0, 12, 12, {}},
        {"no position: normal first, 12 unused bytes", 0x004, 0, 24, 24, {{2, 0}}},
        {"skinned", 0x302, 16, 32, 32, {{1, 0}, {8, 12}, {9, 16}}},
        {"every stream",
         0x7FF,
         32,
         124,
         128,
         {{1, 0}, {2, 12}, {3, 24}, {4, 36}, {5, 48}, {6, 52}, {7, 60}, {8, 68}, {9, 72}, {10, 88}}},
    };
    for (const TLayoutCase& c : cases) {
        SCOPED_TRACE(c.mName);
        Ref b = Make(c.mFormat, c.mAlignment);
        ASSERT_TRUE(b);
        EXPECT_EQ(c.mVertexSize, b->GetVertexSize());
        EXPECT_EQ(c.mStride, b->GetStride());
        // Every slot is asked for, not only the listed ones, so a stream that the format lacks
        // must report -1. Slot 0, the index stream, is never listed and so must report -1 even
        // when its bit is set.
        for (std::uint32_t slot = 0; slot < Geometry::SlotCount; ++slot) {
            std::int32_t want = -1;
            for (const auto& o : c.mOffsets)
                if (o.first == slot) want = o.second;
            EXPECT_EQ(want, b->GetStreamOffset(slot)) << "slot " << slot;
        }
    }
}

// Holes as (first, count) pairs, sorted for comparison.
std::vector<std::pair<std::uint32_t, std::uint32_t>> VtxHoles(const CGeometryBuffer& b)
{
    // Iterating over the hole container promises no address order, so the copy is sorted before it
    // is compared with a literal list or with the model.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const auto& h : b.mVtxHoles) out.emplace_back(h.first, h.second);
    std::sort(out.begin(), out.end());
    return out;
}
std::vector<std::pair<std::uint32_t, std::uint32_t>> IdxHoles(const CGeometryBuffer& b)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const auto& h : b.mIdxHoles) out.emplace_back(h.first, h.second);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(GeoBufferRanges, FirstRangeAndCutBackAtTheEnd)
{
    Ref b = Make(0x3);
    // An empty range is still a record: it takes number 0 and starts at 0 in both stores, which
    // makes the next range number 1 although no space was used.
    EXPECT_EQ(0u, b->AddRange(0, 0));
    EXPECT_EQ(0u, b->GetRange(0).mFirstVertex);
    EXPECT_EQ(0u, b->GetRange(0).mFirstIndex);

    const std::uint32_t r = b->AddRange(10, 30);
    EXPECT_EQ(1u, r);
    EXPECT_EQ(10u, b->GetVertexCount());
    EXPECT_EQ(30u, b->GetIndexCount());
    // Format 0x3 has only positions as vertex data, 12 bytes rounded up to a stride of 32, and an
    // index takes 2 bytes: 10 * 32 + 2 * 30 = 380.
    EXPECT_EQ(10u * 32 + 2 * 30, b->MemSize());
    // Both runs end their stores, so removal moves the ends back to 0 and must not record holes. A
    // hole here would lie beyond the end of the store.
    b->RemoveRange(r);
    EXPECT_EQ(0u, b->GetVertexCount());
    EXPECT_EQ(0u, b->GetIndexCount());
    EXPECT_TRUE(b->mVtxHoles.empty());
    EXPECT_TRUE(b->mIdxHoles.empty());
    const CGeometryBuffer::TRange& freed = b->GetRange(r);
    // A freed record is marked by the highest value of each start field, 16 bits wide for vertices
    // and 32 for indices, with both counts at 0. Code that keeps a range number can recognise a
    // dead range by this.
    EXPECT_EQ(0xFFFFu, freed.mFirstVertex);
    EXPECT_EQ(0u, freed.mVertexCount);
    EXPECT_EQ(0xFFFFFFFFu, freed.mFirstIndex);
    EXPECT_EQ(0u, freed.mIndexCount);
    // Records are never reused.
    EXPECT_EQ(2u, b->AddRange(1, 1));
}

TEST(GeoBufferRanges, MiddleRangeLeavesHolesThatTheSameCountsGetBack)
{
    Ref b = Make(0x3);
    b->AddRange(5, 6);
    const std::uint32_t mid = b->AddRange(7, 9);
    b->AddRange(3, 3);
    // The three ranges take vertices [0, 5), [5, 12), [12, 15) and indices [0, 6), [6, 15), [15,
    // 18). The middle one ends neither store, so it leaves one hole in each, at 5 for 7 vertices
    // and at 6 for 9 indices.
    b->RemoveRange(mid);
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 7}}), VtxHoles(*b));
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, std::uint32_t>>{{6, 9}}), IdxHoles(*b));
    const std::uint32_t again = b->AddRange(7, 9);
    EXPECT_EQ(5u, b->GetRange(again).mFirstVertex);
    EXPECT_EQ(6u, b->GetRange(again).mFirstIndex);
    EXPECT_TRUE(b->mVtxHoles.empty());
    EXPECT_TRUE(b->mIdxHoles.empty());
    // The count is the end of the store, 5 + 7 + 3 = 15. It did not drop when the middle range
    // went and does not rise when the hole is filled.
    EXPECT_EQ(15u, b->GetVertexCount());

    // Removing a free record again changes nothing.
    b->RemoveRange(mid);
    EXPECT_TRUE(b->mVtxHoles.empty());
}

TEST(GeoBufferRanges, HoleMerging)
{
    // mHoles is planted in the order written, which may be unsorted, while mWant is in address
    // order because VtxHoles sorts what it returns.
    struct TCase {
        const char* mName;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> mHoles;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> mWant;
    };
    // The freed run is [10, 20) throughout. In the first case the hole [0, 10) ends where the run
    // starts and grows to [0, 20). It now touches [20, 30), yet the two stay separate, because one
    // removal joins at most one neighbour. The upper hole is extended only when no lower hole
    // touches the run.
    const std::vector<TCase> cases = {
        {"run between two holes joins the lower only", {{0, 10}, {20, 10}}, {{0, 20}, {20, 10}}},
        {"run before a hole", {{20, 10}}, {{10, 20}}},
        {"run after a hole, list unsorted", {{30, 5}, {0, 10}}, {{0, 20}, {30, 5}}},
        {"no neighbour", {{0, 5}}, {{0, 5}, {10, 10}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        Ref b = Make(0x3);
        // This range keeps the end of the vertex store at 40. Without it the run [10, 20) could
        // end the store, and removal would cut the store back instead of making a hole.
        b->AddRange(40, 0);
        for (const auto& h : c.mHoles)
            ASSERT_TRUE(b->mVtxHoles.push_back(CGeometryBuffer::TVtxHole(h.first, h.second)));
        // A range occupying [10, 20) that goes away.
        ASSERT_TRUE(b->mRanges.push_back(CGeometryBuffer::TRange{10, 10, 0, 0}));
        // The planted record is the last one, hence count - 1. It overlaps the first range on
        // purpose: removal works from the numbers in the record alone. Its index run is empty, so
        // only the vertex side changes.
        b->RemoveRange(b->GetRangeCount() - 1);
        EXPECT_EQ(c.mWant, VtxHoles(*b));
        EXPECT_EQ(40u, b->GetVertexCount());
    }
}

TEST(GeoBufferRanges, BestFitChoosesExactThenSmallestEarliest)
{
    Ref b = Make(0x3);
    b->AddRange(100, 0);
    ASSERT_TRUE(b->mVtxHoles.push_back(CGeometryBuffer::TVtxHole(0, 8)));
    ASSERT_TRUE(b->mVtxHoles.push_back(CGeometryBuffer::TVtxHole(20, 5)));
    ASSERT_TRUE(b->mVtxHoles.push_back(CGeometryBuffer::TVtxHole(40, 5)));

    // The holes of 5 at 20 and at 40 both fit and are smaller than the hole of 8, and the lower
    // address wins. The run is cut from the front of the hole, so [20, 25) shrinks to [24, 25).
    const std::uint32_t four = b->AddRange(4, 0);
    EXPECT_EQ(20u, b->GetRange(four).mFirstVertex);
    // Only the hole of 8 can hold this, and it fits exactly, so it disappears from the list
    // instead of staying with length 0.
    const std::uint32_t eight = b->AddRange(8, 0);
    EXPECT_EQ(0u, b->GetRange(eight).mFirstVertex);
    // Left: [24,1) and [40,5); a request of 0 starts at the smallest hole and takes nothing.
    const std::uint32_t none = b->AddRange(0, 0);
    EXPECT_EQ(24u, b->GetRange(none).mFirstVertex);
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, std::uint32_t>>{{24, 1}, {40, 5}}), VtxHoles(*b));
    EXPECT_EQ(100u, b->GetVertexCount());
}

// A plain model of the range rules: holes in address order, a take picks the
// smallest fitting count (lowest address among equals) or grows the store, a
// free cuts back a store it ends or joins the lower, else the upper touching
// hole. Long random churn must place every run where the model does.
struct TRunModel {
    // Kept sorted by first element, without empty entries. Take relies on the order to prefer the
    // lowest address among equal counts, and Free relies on it for its binary search.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> mHoles;
    // One past the last element of the store, which is what GetVertexCount and GetIndexCount must
    // equal.
    std::uint32_t mEnd = 0;

    std::uint32_t Take(std::uint32_t n)
    {
        std::size_t best = mHoles.size();
        // The comparison with the best count is strict, so a later hole of equal size never
        // replaces an earlier one. As the list is in address order, the earliest is also the
        // lowest.
        for (std::size_t i = 0; i < mHoles.size(); ++i)
            if (mHoles[i].second >= n && (best == mHoles.size() || mHoles[i].second < mHoles[best].second)) best = i;
        if (best == mHoles.size()) {
            mEnd += n;
            return mEnd - n;
        }
        const std::uint32_t first = mHoles[best].first;
        // Cutting from the front moves the hole's start up within its own run, so it cannot pass
        // the next hole and the list stays sorted without another sort.
        mHoles[best].first += n;
        mHoles[best].second -= n;
        if (mHoles[best].second == 0) mHoles.erase(mHoles.begin() + static_cast<std::ptrdiff_t>(best));
        return first;
    }
    void Free(std::uint32_t first, std::uint32_t n)
    {
        // The end is tested before any joining. A hole that touches the new end is left alone:
        // with a hole [5, 12) and a last run [12, 15), freeing that run sets the end to 12 and the
        // hole stays. An empty run at the end also leaves here, with nothing changed.
        if (first + n == mEnd) {
            mEnd = first;
            return;
        }
        // An empty run inside the store would otherwise be inserted as a hole of length 0, which
        // the list must not contain.
        if (n == 0) return;
        // The key (first, 0) sorts before any hole with the same start, so this finds the first
        // hole at or above the run. Only its predecessor can end at first, and only the hole found
        // can start at first + n, so two tests cover both neighbours.
        auto at = std::lower_bound(mHoles.begin(), mHoles.end(), std::make_pair(first, 0u));
        if (at != mHoles.begin() && std::prev(at)->first + std::prev(at)->second == first) {
            std::prev(at)->second += n;
        } else if (at != mHoles.end() && at->first == first + n) {
            // Moving the start of the upper hole down to the run keeps the order, because the hole
            // before it starts below first.
            at->first = first;
            at->second += n;
        } else {
            mHoles.insert(at, {first, n});
        }
    }
};

TEST(GeoBufferRanges, ChurnPlacesRunsAsTheBestFitRulesSay)
{
    Ref b = Make(0x3);
    TRunModel vertices, indices;
    std::vector<std::uint32_t> live;
    // The fixed seed makes each run repeat the same steps, so a step number printed by a failure
    // can be reached again.
    std::uint32_t seed = 77;
    // A linear congruential generator whose unsigned product wraps at 32 bits. The low 8 bits are
    // shifted out because they repeat after short periods. The argument must not be 0, as it is a
    // divisor.
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        // About two steps in three add a range, so the set of live ranges tends to grow while
        // holes keep appearing. With nothing live an add is forced, which also keeps next from
        // being called with a size of 0 below.
        if (live.empty() || next(3) != 0) {
            const auto v = static_cast<std::uint16_t>(next(40));
            const std::uint32_t i = next(90);
            const std::uint32_t r = b->AddRange(v, i);
            // The model knows no store limit, so a refused range would make the two disagree for a
            // reason other than placement. The assertion ends the test before that.
            ASSERT_NE(r, CGeometryBuffer::kNoRange);
            ASSERT_EQ(b->GetRange(r).mFirstVertex, vertices.Take(v)) << "step " << step;
            // Vertices and indices each have their own model, because one range may fill a vertex
            // hole while its indices extend the index store.
            ASSERT_EQ(b->GetRange(r).mFirstIndex, indices.Take(i)) << "step " << step;
            live.push_back(r);
        } else {
            const std::size_t k = next(static_cast<std::uint32_t>(live.size()));
            // A copy, not a reference: RemoveRange overwrites the record with its free marks, and
            // the model needs the old starts and counts afterwards.
            const CGeometryBuffer::TRange range = b->GetRange(live[k]);
            b->RemoveRange(live[k]);
            vertices.Free(range.mFirstVertex, range.mVertexCount);
            indices.Free(range.mFirstIndex, range.mIndexCount);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        }
        ASSERT_EQ(VtxHoles(*b), vertices.mHoles) << "step " << step;
        ASSERT_EQ(IdxHoles(*b), indices.mHoles) << "step " << step;
        ASSERT_EQ(b->GetVertexCount(), vertices.mEnd);
        ASSERT_EQ(b->GetIndexCount(), indices.mEnd);
    }
}

// The hole structure alone, with few exact classes, so that large holes,
// classes crowded with equal counts and holes moving between classes and
// the large array are all met: long churn places every run where the model
// does.
TEST(GeoBufferHoles, ChurnAgreesWithTheModelAcrossClassesAndLargeHoles)
{
    struct TCase {
        const char* mName;
        std::uint32_t mMaxCount; // counts 0 .. mMaxCount - 1
        std::uint32_t mFixed;    // every count, when not 0
    };
    // Counts 0 to 79 lie mostly below the container's second argument, 64, and counts 0 to 599
    // mostly above it. The last two cases leave mMaxCount at 0, which is harmless only because a
    // nonzero mFixed keeps it from reaching next as a divisor.
    const std::vector<TCase> cases = {
        {"counts mostly below the exact limit", 80, 0},
        {"counts mostly above it", 600, 0},
        {"one count crowds one class", 0, 5},
        {"one large count", 0, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        qor::gal::CGeometryHoles<std::uint32_t, 64> holes;
        TRunModel model;
        // The hole container does not know where the store ends, so the end is tracked here, as a
        // user of the container has to do.
        std::uint32_t end = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> live;
        std::uint32_t seed = 4242;
        auto next = [&seed](std::uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        for (int step = 0; step < 4000; ++step) {
            if (live.empty() || next(5) < 3) {
                const std::uint32_t n = c.mFixed ? c.mFixed : next(c.mMaxCount);
                std::uint32_t first = 0;
                // Take reports false when no hole is large enough and otherwise writes the start
                // to first. On failure the run is placed at the end, the same fallback as in the
                // model.
                if (!holes.Take(n, first)) {
                    first = end;
                    end += n;
                }
                ASSERT_EQ(model.Take(n), first) << "step " << step;
                live.emplace_back(first, n);
            } else {
                const std::size_t k = next(static_cast<std::uint32_t>(live.size()));
                const auto [first, n] = live[k];
                // A run that ends the store must move the end and not reach Add, or a hole would
                // lie beyond the store. Any other run goes to Add, empty ones included: Add must
                // accept a count of 0 and still record no hole, since the model drops it.
                if (first + n == end)
                    end = first;
                else
                    ASSERT_TRUE(holes.Add(first, n));
                model.Free(first, n);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
            }
            std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
            for (const auto& h : holes) got.emplace_back(h.first, h.second);
            std::sort(got.begin(), got.end());
            ASSERT_EQ(model.mHoles, got) << "step " << step;
            ASSERT_EQ(model.mEnd, end);
            // The pairs were compared by iterating, so this checks separately that size() agrees
            // with what iteration delivers.
            ASSERT_EQ(model.mHoles.size(), holes.size());
        }
    }
}

TEST(GeoBufferRanges, StoreLimits)
{
    // Alignment 0 gives a stride of 12 instead of 32, so 65534 vertices need about 786 KB and not
    // 2 MB.
    Ref b = Make(0x3, 0);
    const std::uint32_t big = b->AddRange(65000, 3);
    ASSERT_NE(CGeometryBuffer::kNoRange, big);
    const std::uint32_t small = b->AddRange(534, 3);
    ASSERT_NE(CGeometryBuffer::kNoRange, small);
    // 65000 + 534 = 65534 is the largest vertex count that the store accepts. One vertex more is
    // refused below, and the 3 indices requested with it must not remain in the index store.
    EXPECT_EQ(65534u, b->GetVertexCount());
    // Past 65534 vertices: refused, nothing changed.
    EXPECT_EQ(CGeometryBuffer::kNoRange, b->AddRange(1, 3));
    EXPECT_EQ(2u, b->GetRangeCount());
    EXPECT_EQ(6u, b->GetIndexCount());

    // A hole large enough still serves a request the end could not take.
    const std::uint32_t middle = b->AddRange(0, 0);
    b->RemoveRange(middle);
    ASSERT_TRUE(b->mVtxHoles.push_back(CGeometryBuffer::TVtxHole(100, 50)));
    const std::uint32_t fromHole = b->AddRange(50, 0);
    ASSERT_NE(CGeometryBuffer::kNoRange, fromHole);
    EXPECT_EQ(100u, b->GetRange(fromHole).mFirstVertex);

    // Indices reaching 0xFFFFFFFF are refused, and the vertex run taken
    // before goes back instead of being lost.
    Ref c = Make(0x3, 0);
    c->AddRange(4, 4);
    // With 4 indices stored, 4 + 0xFFFFFFFB is exactly 0xFFFFFFFF, the first end that is refused.
    // The next request would wrap in 32 bits, 4 + 0xFFFFFFFF giving 3, so a limit check on the
    // plain 32-bit sum would let it pass.
    EXPECT_EQ(CGeometryBuffer::kNoRange, c->AddRange(10, 0xFFFFFFFBu));
    EXPECT_EQ(CGeometryBuffer::kNoRange, c->AddRange(10, 0xFFFFFFFFu));
    EXPECT_EQ(4u, c->GetVertexCount());
    EXPECT_EQ(1u, c->GetRangeCount());
}

TEST(GeoBufferRanges, ResizeOnlyTheLastRangeThatEndsTheStores)
{
    Ref b = Make(0x3);
    const std::uint32_t a = b->AddRange(4, 6);
    EXPECT_TRUE(b->ResizeRange(a, 8, 12));
    EXPECT_EQ(8u, b->GetVertexCount());
    EXPECT_EQ(12u, b->GetIndexCount());
    // Shrinking moves the ends of both stores down with the range, so the space given up does not
    // become a hole.
    EXPECT_TRUE(b->ResizeRange(a, 2, 3));
    EXPECT_EQ(2u, b->GetVertexCount());
    EXPECT_EQ(3u, b->GetIndexCount());
    EXPECT_FALSE(b->ResizeRange(a, 65535, 3));

    const std::uint32_t c = b->AddRange(5, 5);
    EXPECT_FALSE(b->ResizeRange(a, 4, 4)); // not the last record
    // This range is the last record and also ends both stores, at 2 + 5 vertices and 3 + 5
    // indices. Both conditions are needed for a resize.
    EXPECT_TRUE(b->ResizeRange(c, 1, 1));

    // A last record placed in a hole would run over the range after it.
    Ref d = Make(0x3);
    const std::uint32_t first = d->AddRange(10, 10);
    d->AddRange(10, 10);
    d->RemoveRange(first);
    // The new record has the highest number but takes the hole [0, 10), while the store ends at
    // 20. Growing it to 15 would cover [10, 15) of the second range, so being the last record is
    // not enough.
    const std::uint32_t inHole = d->AddRange(10, 10);
    EXPECT_EQ(0u, d->GetRange(inHole).mFirstVertex);
    EXPECT_FALSE(d->ResizeRange(inHole, 15, 15));
    EXPECT_EQ(20u, d->GetVertexCount());
    // A free last record cannot be resized either.
    d->RemoveRange(inHole);
    EXPECT_FALSE(d->ResizeRange(inHole, 1, 1));
}

TEST(GeoBufferLocks, WriteReadAndRefusals)
{
    Ref b = Make(0x067);
    b->AddRange(4, 6);
    EXPECT_FALSE(b->LockVertices(0, 0, 0, CGeometryBuffer::kAllSlots)) << "mode 0";
    // Arguments are mode, first vertex, count and a mask of slots. The view covers only vertices 1
    // and 2, so its addresses start one stride of 64 bytes into the store.
    ASSERT_TRUE(b->LockVertices(Buffer::kWrite, 1, 2, CGeometryBuffer::kAllSlots));
    const CGeometryData* data = b->GetData();
    ASSERT_NE(nullptr, data);
    // The format is 0x067, but the index bit is missing: a vertex lock publishes vertex streams
    // only, even with a mask of all slots.
    EXPECT_EQ(0x066u, data->mStreamBits);
    EXPECT_EQ(2u, data->mVertexCount);
    const auto& pos = data->GetStream(Geometry::Position);
    EXPECT_EQ(qor::dtl::TypeId<qor::GVec3<float>>(), pos.mTypeId);
    EXPECT_EQ(b->GetVertexData() + 64, pos.mBegin);
    EXPECT_EQ(64u, pos.mStride);
    EXPECT_EQ(12u, pos.mElementSize);
    EXPECT_EQ(2u, pos.size());
    EXPECT_EQ(b->GetVertexData() + 64 + 28, data->GetStream(Geometry::TexUV0).mBegin);

    qor::dtl::TStrideIterator<qor::GVec3<float>> p(pos);
    // Positions in a view count from the locked run, so element 0 is vertex 1 of the store. The
    // read lock below starts at 0 and finds the same value at element 1.
    p[0] = qor::GVec3<float>(1, 2, 3);
    EXPECT_FALSE(b->LockVertices(Buffer::kWrite, 0, 0, CGeometryBuffer::kAllSlots)) << "no nesting";
    EXPECT_TRUE(b->UnlockVertices());
    EXPECT_EQ(0u, b->GetVertexLock());

    // Read locks publish const element types; a second one is refused.
    const CGeometryBuffer& cb = *b;
    // The const form takes no mode and always locks for reading. Count 0 means up to the end, here
    // all 4 vertices.
    ASSERT_TRUE(cb.LockVertices(0, 0, 1u << Geometry::Position));
    EXPECT_FALSE(cb.LockVertices(0, 0, CGeometryBuffer::kAllSlots));
    EXPECT_EQ(Buffer::kRead, b->GetVertexLock());
    const auto& read = b->GetData()->GetStream(Geometry::Position);
    EXPECT_EQ(qor::dtl::TypeId<const qor::GVec3<float>>(), read.mTypeId);
    EXPECT_EQ(4u, read.size());
    EXPECT_EQ(qor::GVec3<float>(1, 2, 3), qor::dtl::TStrideConstIterator<qor::GVec3<float>>(read)[1]);
    EXPECT_TRUE(cb.UnlockVertices());

    // Indices: count 0 reaches to the end; a start past the store is refused.
    ASSERT_TRUE(b->LockIndices(Buffer::kWrite, 2, 0));
    EXPECT_EQ(4u, b->GetData()->mIndexCount);
    EXPECT_EQ(qor::dtl::TypeId<unsigned short>(), b->GetData()->GetStream(Geometry::Index).mTypeId);
    EXPECT_TRUE(b->UnlockIndices());
    EXPECT_FALSE(b->LockIndices(Buffer::kWrite, 7, 1));
    // The start 5 lies past the 4 stored vertices. A start equal to the count is still accepted
    // and gives an empty run, as the view test does with 3 of 3.
    EXPECT_FALSE(b->LockVertices(Buffer::kWrite, 5, 1, CGeometryBuffer::kAllSlots));
    EXPECT_EQ(0u, b->GetIndexLock());
    EXPECT_EQ(0u, b->GetVertexLock());
}

TEST(GeoBufferLocks, ViewLifetimeByBufferType)
{
    // Dynamic: the view stays, emptied, between locks.
    Ref d = Make(0x3);
    d->AddRange(3, 3);
    ASSERT_TRUE(d->LockVertices(Buffer::kWrite, 0, 0, CGeometryBuffer::kAllSlots));
    ASSERT_TRUE(d->LockIndices(Buffer::kWrite, 0, 0));
    CGeometryData* view = d->GetData();
    d->UnlockVertices();
    EXPECT_EQ(view, d->GetData());
    // Both locks share one view. Unlocking the vertices clears only their streams and count, so
    // the index bit and the 3 indices stay usable until the index side is unlocked.
    EXPECT_EQ(0x1u, view->mStreamBits);
    EXPECT_EQ(0u, view->mVertexCount);
    EXPECT_EQ(3u, view->mIndexCount);
    d->UnlockIndices();
    EXPECT_EQ(view, d->GetData());
    EXPECT_EQ(0u, view->mStreamBits);
    EXPECT_EQ(0u, view->mIndexCount);
    EXPECT_TRUE(view->GetStream(Geometry::Position).empty());

    // Static: the view goes when both sides are unlocked. A holder of the
    // view keeps it alive.
    Ref s = Make(0x3, 32, Buffer::Static);
    s->AddRange(3, 3);
    // Read locks are enough to create the view, and they let a Static buffer be used here because
    // unlocking them uploads nothing.
    ASSERT_TRUE(s->LockIndices(Buffer::kRead, 0, 0));
    qor::dtl::CRefPtr<CGeometryData> held(s->GetData());
    ASSERT_TRUE(s->LockVertices(Buffer::kRead, 0, 0, CGeometryBuffer::kAllSlots));
    s->UnlockIndices();
    EXPECT_NE(nullptr, s->GetData());
    s->UnlockVertices();
    EXPECT_EQ(nullptr, s->GetData());
    // Only the holder's reference is left, which shows that the buffer dropped its own when the
    // second side was unlocked.
    EXPECT_EQ(1, held->GetRefCount());

    // A run of length 0 publishes empty streams.
    ASSERT_TRUE(d->LockVertices(Buffer::kWrite, 3, 0, CGeometryBuffer::kAllSlots));
    EXPECT_EQ(0u, d->GetData()->mStreamBits);
    EXPECT_EQ(0u, d->GetData()->mVertexCount);
    d->UnlockVertices();
}

TEST(GeoBufferData, SetStreamCountsAndBits)
{
    CGeometryData data;
    unsigned char bytes[256] = {};
    using It = qor::dtl::TBaseStrideIterator;
    // The iterator is built from type id, begin, end, stride and element size. The element count
    // comes from the byte span and the stride: 5 * 32 bytes at stride 32 give 5.
    data.SetStream(Geometry::Normal, It(0, bytes, bytes + 5 * 32, 32, 12));
    EXPECT_EQ(5u, data.mVertexCount);
    data.SetStream(Geometry::Position, It(0, bytes, bytes + 3 * 32, 32, 12));
    EXPECT_EQ(5u, data.mVertexCount) << "the first non-empty stream sets the count";
    data.SetStream(Geometry::Index, It(0, bytes, bytes + 14, 2, 2));
    EXPECT_EQ(7u, data.mIndexCount);
    // A span of 10 bytes holds no whole stride of 32, so the count falls to 0. The span itself is
    // not empty, however, so the position bit stays set beside the index and normal bits.
    data.SetStream(Geometry::Position, It(0, bytes, bytes + 10, 32, 12));
    EXPECT_EQ(0u, data.mVertexCount) << "less than one stride";
    EXPECT_EQ(0x5u | 0x2u, data.mStreamBits);
    data.SetStream(Geometry::Position, It());
    data.SetStream(Geometry::Normal, It());
    data.SetStream(Geometry::Index, It());
    EXPECT_EQ(0u, data.mStreamBits);
    EXPECT_EQ(0u, data.mIndexCount);
    EXPECT_EQ(0u, data.mVertexCount);
}

TEST(GeoBufferClear, EmptiesButKeepsRecords)
{
    Ref b = Make(0x067, 32, Buffer::Static);
    b->AddRange(4, 4);
    b->Clear();
    EXPECT_EQ(0u, b->GetVertexBytes());
    EXPECT_EQ(0u, b->GetIndexCount());
    EXPECT_EQ(0u, b->GetStride());
    EXPECT_EQ(0u, b->GetVertexFormat());
    // Clear also resets the type, so a Static buffer is Dynamic afterwards. The layout goes too:
    // slot 1 had offset 0 and now reports -1.
    EXPECT_EQ(Buffer::Dynamic, b->GetBufferType());
    EXPECT_EQ(-1, b->GetStreamOffset(1));
    EXPECT_EQ(1u, b->GetRangeCount());
}

} // namespace
