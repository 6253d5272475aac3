// The debug-draw primitive cache's lookup and reuse: a key found again
// returns its record untouched, a record is rebuilt for another key only
// once it went a whole frame unrequested, so shapes of every kind that change
// every frame keep their array at the most shapes of one frame; the key
// rules (form of a box, both sphere forms, -0, NaN, ruler colours), the
// counter's wrap and the appending operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "gfx/gui/CGuiDebugObjCache.h"

namespace {
namespace guidebug_cache_test {

using qor::GMat3x4;
using qor::GVec2;
using qor::GVec3;
using qor::GVec4;
using qor::gfx::CObjectCache;
using Vec3 = GVec3<float>;
using TInstance = CObjectCache::TInstance;

const GMat3x4<float> kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
const GVec4<float> kRed(1, 0, 0, 1);
const GVec4<float> kGreen(0, 1, 0, 1);
const GVec4<float> kBlue(0, 0, 1, 1);

// One entry per kind: a request for its shape number `s` (the size or
// radius is s + 1 and counts stay small), and its array.
struct Kind {
    const char* mName;
    const TInstance* (*mFind)(CObjectCache&, float s);
    std::uint32_t (*mCount)(const CObjectCache&);
    const TInstance* (*mAt)(const CObjectCache&, std::uint32_t index);
};

const Kind kKinds[] = {
    {"ruler",
     [](CObjectCache& c, float s) -> const TInstance* {
         return c.FindRuler({s, s}, kRed, kGreen, kBlue, {s + 1, 0}, 5, 10, 10);
     },
     [](const CObjectCache& c) { return c.GetRulers().size(); },
     [](const CObjectCache& c, std::uint32_t i) -> const TInstance* { return &c.GetRulers()[i]; }},
    {"axis-aligned box",
     [](CObjectCache& c, float s) -> const TInstance* {
         return c.FindAABB({0, 0, 0}, {s + 1, 1, 1});
     },
     [](const CObjectCache& c) { return c.GetAABBs().size(); },
     [](const CObjectCache& c, std::uint32_t i) -> const TInstance* { return &c.GetAABBs()[i]; }},
    {"box, min/max",
     [](CObjectCache& c, float s) -> const TInstance* {
         return c.FindBox(Vec3(0, 0, 0), Vec3(s + 1, 1, 1), kIdentity);
     },
     [](const CObjectCache& c) { return c.GetBoxes().size(); },
     [](const CObjectCache& c, std::uint32_t i) -> const TInstance* { return &c.GetBoxes()[i]; }},
    {"box, half size",
     [](CObjectCache& c, float s) -> const TInstance* { return c.FindBox(Vec3(s + 1, 1, 1), kIdentity); },
     [](const CObjectCache& c) { return c.GetBoxes().size(); },
     [](const CObjectCache& c, std::uint32_t i) -> const TInstance* { return &c.GetBoxes()[i]; }},
    {"grid",
     [](CObjectCache& c, float s) -> const TInstance* {
         return c.FindGrid({1, 0, 0}, {0, 0, 1}, s + 1, 2, 2, 3, {s, 0, 0});
     },
     [](const CObjectCache& c) { return c.GetGrids().size(); },
     [](const CObjectCache& c, std::uint32_t i) -> const TInstance* { return &c.GetGrids()[i]; }},
    {"disk", [](CObjectCache& c, float s) -> const TInstance* { return c.FindDisk(s + 1, 2, 5, kIdentity); },
     [](const CObjectCache& c) { return c.GetDisks().size(); },
     [](const CObjectCache& c, std::uint32_t i) -> const TInstance* { return &c.GetDisks()[i]; }},
    {"sphere, centre",
     [](CObjectCache& c, float s) -> const TInstance* { return c.FindSpehere(s + 1, 3, 5, Vec3(s, s, s)); },
     [](const CObjectCache& c) { return c.GetSpheres().size(); },
     [](const CObjectCache& c, std::uint32_t i) -> const TInstance* { return &c.GetSpheres()[i]; }},
    {"sphere, frame",
     [](CObjectCache& c, float s) -> const TInstance* { return c.FindSpehere(s + 1, 3, 5, kIdentity); },
     [](const CObjectCache& c) { return c.GetSpheres().size(); },
     [](const CObjectCache& c, std::uint32_t i) -> const TInstance* { return &c.GetSpheres()[i]; }},
    {"cylinder",
     [](CObjectCache& c, float s) -> const TInstance* {
         return c.FindCylinder(s + 1, 0.5f, 2, true, true, 2, 4, kIdentity);
     },
     [](const CObjectCache& c) { return c.GetCylinders().size(); },
     [](const CObjectCache& c, std::uint32_t i) -> const TInstance* { return &c.GetCylinders()[i]; }},
    {"capsule", [](CObjectCache& c, float s) -> const TInstance* { return c.FindCapsule(s + 1, 1, 2, 4, kIdentity); },
     [](const CObjectCache& c) { return c.GetCapsules().size(); },
     [](const CObjectCache& c, std::uint32_t i) -> const TInstance* { return &c.GetCapsules()[i]; }},
};

TEST(GuiDebugCache, SameKeyFindsTheSameRecordUnchanged)
{
    for (const Kind& k : kKinds) {
        CObjectCache cache;
        const TInstance* first = k.mFind(cache, 2);
        ASSERT_NE(first, nullptr) << k.mName;
        const auto lines = first->mLines.size();
        const auto colors = first->mColors.size();
        const Vec3 firstLine = first->mLines[1];
        // Another key in between, and a new frame.
        ASSERT_NE(k.mFind(cache, 7), nullptr);
        cache.NextFrame();
        const TInstance* again = k.mFind(cache, 2);
        EXPECT_EQ(k.mCount(cache), 2u) << k.mName;
        EXPECT_EQ(again->mLines.size(), lines) << k.mName;
        EXPECT_EQ(again->mColors.size(), colors) << k.mName;
        EXPECT_EQ(again->mLines[1], firstLine) << k.mName;
        EXPECT_EQ(again->mLastFrame, 1u) << k.mName;
    }
}

// The rule that bounds every array: before the first NextFrame every new
// key appends; afterwards a miss rebuilds the last record (in array order)
// not requested in the current frame, and appends only when there is none.
TEST(GuiDebugCache, MissRebuildsTheLastRecordNotRequestedThisFrame)
{
    for (const Kind& k : kKinds) {
        CObjectCache cache;
        for (float s = 0; s < 3; ++s) ASSERT_NE(k.mFind(cache, s), nullptr);
        EXPECT_EQ(k.mCount(cache), 3u) << k.mName << ": frame 0 appends";
        cache.NextFrame();
        // Shape 2 (the last record) is requested again: the new key takes
        // record 1, the next one record 0, the one after that appends.
        const TInstance* kept = k.mFind(cache, 2);
        const TInstance* rebuilt = k.mFind(cache, 10);
        EXPECT_EQ(k.mCount(cache), 3u) << k.mName;
        EXPECT_EQ(kept, k.mAt(cache, 2)) << k.mName;
        EXPECT_EQ(rebuilt, k.mAt(cache, 1)) << k.mName;
        EXPECT_EQ(k.mFind(cache, 10), rebuilt) << k.mName << ": found again in the same frame";
        EXPECT_EQ(k.mFind(cache, 11), k.mAt(cache, 0)) << k.mName;
        EXPECT_EQ(k.mCount(cache), 3u) << k.mName;
        (void)k.mFind(cache, 12);
        EXPECT_EQ(k.mCount(cache), 4u) << k.mName << ": every record is in use this frame";
        // Nothing requested this frame was rebuilt: each key still finds
        // its own record without growing the array.
        for (float s : {2.0f, 10.0f, 11.0f, 12.0f}) (void)k.mFind(cache, s);
        EXPECT_EQ(k.mCount(cache), 4u) << k.mName;
    }
}

TEST(GuiDebugCache, ShapesChangingEveryFrameKeepTheArraysBounded)
{
    for (const Kind& k : kKinds) {
        CObjectCache cache;
        for (int frame = 0; frame < 20; ++frame) {
            for (int shape = 0; shape < 3; ++shape) {
                const TInstance* r = k.mFind(cache, float(frame * 3 + shape));
                ASSERT_NE(r, nullptr) << k.mName;
                ASSERT_FALSE(r->mLines.empty()) << k.mName;
            }
            cache.NextFrame();
        }
        EXPECT_EQ(k.mCount(cache), 3u) << k.mName;
    }
    // A key holding a NaN never matches, yet takes a free record like any
    // other miss.
    CObjectCache cache;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int frame = 0; frame < 5; ++frame) {
        (void)cache.FindAABB({0, 0, 0}, {nan, 1, 1});
        (void)cache.FindSpehere(nan, 3, 5, kIdentity);
        cache.NextFrame();
    }
    EXPECT_EQ(cache.GetAABBs().size(), 1u);
    EXPECT_EQ(cache.GetSpheres().size(), 1u);
}

// A rebuilt record holds the geometry of its new key, not a mix.
TEST(GuiDebugCache, RebuiltRecordMatchesAFreshTessellation)
{
    CObjectCache reused;
    (void)reused.FindSpehere(1, 8, 9, kIdentity);
    reused.NextFrame();
    const auto& rebuilt = *reused.FindSpehere(3, 2, 3, kIdentity);
    ASSERT_EQ(reused.GetSpheres().size(), 1u);
    CObjectCache fresh;
    const auto& built = *fresh.FindSpehere(3, 2, 3, kIdentity);
    ASSERT_EQ(rebuilt.mLines.size(), built.mLines.size());
    ASSERT_EQ(rebuilt.mPlanes.size(), built.mPlanes.size());
    for (std::uint32_t i = 0; i < built.mLines.size(); ++i) EXPECT_EQ(rebuilt.mLines[i], built.mLines[i]);
    for (std::uint32_t i = 0; i < built.mPlanes.size(); ++i) EXPECT_EQ(rebuilt.mPlanes[i], built.mPlanes[i]);
    EXPECT_EQ(rebuilt.mRadius, 3.0f);
    EXPECT_EQ(rebuilt.mBands, 2);

    // A box rebuilt in the other form takes that form's key.
    (void)reused.FindBox(Vec3(0, 0, 0), Vec3(1, 1, 1), kIdentity);
    reused.NextFrame();
    const auto& half = *reused.FindBox(Vec3(2, 2, 2), kIdentity);
    EXPECT_EQ(reused.GetBoxes().size(), 1u);
    EXPECT_TRUE(half.mFromHalfSize);
    EXPECT_EQ(half.mPlanes[0], Vec3(-2, -2, -2));
}

TEST(GuiDebugCache, KeyRules)
{
    CObjectCache cache;
    // The two box forms never match each other, even with equal numbers.
    const auto* minMax = cache.FindBox(Vec3(1, 1, 1), Vec3(1, 1, 1), kIdentity);
    const auto* half = cache.FindBox(Vec3(1, 1, 1), kIdentity);
    EXPECT_NE(minMax, half);
    EXPECT_FALSE(minMax->mFromHalfSize);
    EXPECT_TRUE(half->mFromHalfSize);

    // Both sphere forms share one record, whatever the centre or frame.
    const auto* byCentre = cache.FindSpehere(1, 4, 5, Vec3(9, 9, 9));
    EXPECT_EQ(cache.FindSpehere(1, 4, 5, kIdentity), byCentre);
    // -0 compares equal to 0.
    EXPECT_EQ(cache.FindSpehere(0.0f, 4, 5, kIdentity), cache.FindSpehere(-0.0f, 4, 5, kIdentity));
    EXPECT_EQ(cache.GetSpheres().size(), 2u);

    // Cylinders differing only in a cap flag are two records.
    const auto* capped = cache.FindCylinder(1, 1, 2, true, true, 2, 4, kIdentity);
    const auto* open = cache.FindCylinder(1, 1, 2, true, false, 2, 4, kIdentity);
    EXPECT_NE(capped, open);
    EXPECT_NE(capped->mPlanes.size(), open->mPlanes.size());

    // A ruler stores its colours, so they belong to its key: other colours
    // give a record drawn in those colours.
    const auto* red = cache.FindRuler({0, 0}, kRed, kRed, kRed, {10, 0}, 5, 10, 10);
    EXPECT_EQ(red->mColors[0], kRed);
    const auto* blue = cache.FindRuler({0, 0}, kBlue, kBlue, kBlue, {10, 0}, 5, 10, 10);
    EXPECT_EQ(blue->mColors[0], kBlue);
    EXPECT_EQ(cache.GetRulers().size(), 2u);
    // The position is not part of the key.
    EXPECT_EQ(cache.FindRuler({5, 5}, kBlue, kBlue, kBlue, {10, 0}, 5, 10, 10), blue);
}

// At the wrap every record's stamp would lie in the future and never free
// it again, so the wrap empties every array, and the cache starts over.
TEST(GuiDebugCache, CounterWrapEmptiesEveryArray)
{
    CObjectCache cache(0xFFFFFFFFu);
    for (const Kind& k : kKinds) ASSERT_NE(k.mFind(cache, 1), nullptr);
    cache.NextFrame();
    EXPECT_EQ(cache.GetFrame(), 0u);
    for (const Kind& k : kKinds) EXPECT_EQ(k.mCount(cache), 0u) << k.mName;
    for (const Kind& k : kKinds) ASSERT_NE(k.mFind(cache, 1), nullptr);
    cache.NextFrame();
    for (const Kind& k : kKinds) (void)k.mFind(cache, 2);
    for (const Kind& k : kKinds) EXPECT_LE(k.mCount(cache), 2u) << k.mName << ": reuse works after the wrap";
    EXPECT_EQ(cache.GetAABBs().size(), 1u);

    cache.Clear();
    for (const Kind& k : kKinds) EXPECT_EQ(k.mCount(cache), 0u) << k.mName;
}

TEST(GuiDebugCache, AppendingOperations)
{
    TInstance record;
    ASSERT_TRUE(CObjectCache::AddPlane(&record, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}));
    const Vec3 triangles[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    ASSERT_EQ(record.mPlanes.size(), 6u);
    for (int v = 0; v < 6; ++v) EXPECT_EQ(record.mPlanes[v], triangles[v]);

    ASSERT_TRUE(CObjectCache::AddLine(&record, Vec3(1, 2, 3), Vec3(4, 5, 6)));
    EXPECT_EQ(record.mLines[1], Vec3(4, 5, 6));

    // 2D lines lie at z = 0; a colour goes in twice only with an alpha above 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        GVec4<float> mColor;
        std::uint32_t mColors;
    } const kCases[] = {{{1, 1, 1, 0.5f}, 2}, {{1, 1, 1, 0}, 0}, {{1, 1, 1, -1}, 0}, {{1, 1, 1, nan}, 0}};
    for (const auto& c : kCases) {
        TInstance line;
        ASSERT_TRUE(CObjectCache::AddLine(&line, GVec2<float>(1, 2), GVec2<float>(3, 4), c.mColor));
        ASSERT_EQ(line.mLines.size(), 2u);
        EXPECT_EQ(line.mLines[1], Vec3(3, 4, 0));
        EXPECT_EQ(line.mColors.size(), c.mColors) << "alpha " << c.mColor.w;
    }
}

} // namespace guidebug_cache_test
} // namespace
