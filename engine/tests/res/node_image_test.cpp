// The check every data block passes before a resource holds it: links,
// indices and contents in bounds, one parent per node, no cycles, bounded
// depth and bounded expansion through references.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "node_fixture.h"
#include "res/CResLock.h"
#include "res/ResImage.h"
#include "vyn/mem/memory.h"

using namespace qor::res;
using namespace restest;

namespace {

// root {0}: 1 a: 2 [7 u, 8 "str", 9 ia, 10 bin, 11 id, 12 file], 3 f: 4 fn(13), 5 r: 6 ref -> 2
CTree Base()
{
    return D({{"a", A({U(1), S("str"), IA({1, 2}), Bin(2, {1, 2, 3, 4}), Id("x"), File("p/q.r")})},
              {"f", Fn("fn", {U(5)})},
              {"r", RefTo(2)}});
}

void SetWord(CImage& image, std::uint32_t node, std::uint32_t type, std::uint32_t size, std::uint32_t count,
             std::uint32_t value)
{
    image.nodes[node] = CResData(type, size, count, value);
}

} // namespace

TEST(ResImage, TheBaseImagePasses)
{
    CImage image(Base());
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    EXPECT_EQ(res.GetNodeCount(), 14u);
}

TEST(ResImage, DamagedImagesAreRefusedAndTheResourceKept)
{
    struct TCase {
        const char* name;
        std::function<void(CImage&)> damage;
    };
    const std::uint32_t kMinus1 = 0xFFFFFFFFu;
    const TCase cases[] = {
        {"no nodes", [](CImage& m) { m.nodes.clear(); }},
        {"dictionary run past the table", [](CImage& m) { SetWord(m, 0, eDict, 0, 7, 1); }},
        {"dictionary run before the table", [&](CImage& m) { SetWord(m, 5, eDict, 0, 1, kMinus1 * 6); }},
        {"array run past the table", [](CImage& m) { SetWord(m, 2, eArray, 0, 7, 6); }},
        {"function run past the table", [](CImage& m) { SetWord(m, 4, eFunction, 0, 2, 9); }},
        {"two parents for one run", [](CImage& m) { SetWord(m, 12, eArray, 0, 1, 1); }},
        {"a container holding itself", [](CImage& m) { SetWord(m, 0, eArray, 0, 1, 0); }},
        {"a container holding the root", [](CImage& m) { SetWord(m, 7, eArray, 0, 1, kMinus1 * 7); }},
        {"reference to itself", [](CImage& m) { SetWord(m, 6, eRef, 0, 0, 0); }},
        {"reference to its container", [&](CImage& m) { SetWord(m, 7, eRef, 0, 0, kMinus1 * 5); }},
        {"references to each other",
         [&](CImage& m) {
             SetWord(m, 7, eRef, 0, 0, 6);
             SetWord(m, 13, eRef, 0, 0, kMinus1 * 6);
         }},
        {"reference past the table", [](CImage& m) { SetWord(m, 6, eRef, 0, 0, 8); }},
        {"reference before the table", [&](CImage& m) { SetWord(m, 6, eRef, 0, 0, kMinus1 * 7); }},
        {"typed array index past the table", [](CImage& m) { SetWord(m, 9, eInt, 4, 2, 2); }},
        {"typed array past the data area", [](CImage& m) { SetWord(m, 9, eInt, 4, 4, 0); }},
        {"typed array not word-aligned",
         [](CImage& m) {
             m.dataTable[0] = 2;
             SetWord(m, 9, eInt, 4, 1, 0);
         }},
        {"binary array past the data area", [](CImage& m) { SetWord(m, 10, eArray, 127, CResData::kMaxCount, 1); }},
        {"string index past the table", [](CImage& m) { SetWord(m, 8, eString, 0, 3, 1); }},
        {"string longer than its area", [](CImage& m) { SetWord(m, 8, eString, 0, 4, 0); }},
        {"string without its zero", [](CImage& m) { m.strings[3] = '!'; }},
        {"id past the context", [](CImage& m) { SetWord(m, 11, eId, 0, 0, 99); }},
        {"file past the context", [](CImage& m) { SetWord(m, 12, eFileId, 0, 0, 1); }},
        {"function past the context", [](CImage& m) { SetWord(m, 4, eFunction, 1, 1, 9); }},
        {"data entry past the area", [](CImage& m) { m.dataTable[1] = 17; }},
        {"string entry past the area", [](CImage& m) { m.strTable[0] = 5; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CImage keep(U(42));
        CTestRes res;
        ASSERT_TRUE(keep.Install(res));
        const void* block = res.GetBlock();

        CImage image(Base());
        c.damage(image);
        EXPECT_FALSE(image.Install(res));
        EXPECT_EQ(res.GetBlock(), block);
        EXPECT_EQ(res.GetContext(), keep.context);
        EXPECT_EQ(CResLock(&res).AsInt(0), 42);
    }
}

TEST(ResImage, NestingIsBoundedSoReadersCanRecurse)
{
    // A chain of single-element arrays ending in a number, `depth` nodes
    // long, laid out one after the other.
    auto chain = [](CImage& image, std::uint32_t depth) {
        image.nodes.resize(depth);
        for (std::uint32_t i = 0; i + 1 < depth; ++i) image.nodes[i] = CResData(eArray, 0, 1, 1);
        image.nodes[depth - 1] = CResData(eUnsigned, 0, 0, 1);
    };
    CTestRes res;
    CImage deepest;
    chain(deepest, kMaxResDepth);
    EXPECT_TRUE(deepest.Install(res));
    EXPECT_EQ(LastResImageFault(), EResImageFault::kNone);
    CImage tooDeep;
    chain(tooDeep, kMaxResDepth + 1);
    EXPECT_FALSE(tooDeep.Install(res));
    EXPECT_EQ(LastResImageFault(), EResImageFault::kTooDeep) << "told apart from damage";
    EXPECT_EQ(LastResImageFault(), EResImageFault::kNone) << "and forgotten once read";

    // A reference adds its target's depth: a root array holding the chain
    // (one node shorter) and a reference to it is one node too deep.
    CImage viaRef;
    chain(viaRef, kMaxResDepth + 1);
    viaRef.nodes[0] = CResData(eArray, 0, 2, 1);
    // Node 2 becomes the reference; the chain continues from node 1 through
    // a link that skips it.
    viaRef.nodes[1] = CResData(eArray, 0, 1, 2);
    viaRef.nodes[2] = CResData(eRef, 0, 0, std::uint32_t(-1));
    EXPECT_FALSE(viaRef.Install(res));
    EXPECT_EQ(LastResImageFault(), EResImageFault::kTooDeep);
    viaRef.nodes[2] = CResData(eRef, 0, 0, std::uint32_t(-2));
    EXPECT_FALSE(viaRef.Install(res)) << "a cycle";
    EXPECT_EQ(LastResImageFault(), EResImageFault::kDamaged);
    viaRef.nodes[2] = CResData(eNull, 0, 0, 0);
    EXPECT_TRUE(viaRef.Install(res)) << "without the reference it is deep enough";
}

TEST(ResImage, ReferencesCannotMultiplyAWalkBeyondBounds)
{
    // Each level is an array of two references to the next level: walking
    // level 0 through its references visits about 3 x 2^levels nodes.
    auto levels = [](std::uint32_t n) {
        CImage* image = new CImage;
        // Layout: level k array at 3k, its references at 3k+1 and 3k+2.
        image->nodes.resize(3 * n + 1);
        for (std::uint32_t k = 0; k < n; ++k) {
            image->nodes[3 * k] = CResData(eArray, 0, 2, 1);
            const std::uint32_t next = 3 * (k + 1);
            image->nodes[3 * k + 1] = CResData(eRef, 0, 0, next - (3 * k + 1));
            image->nodes[3 * k + 2] = CResData(eRef, 0, 0, next - (3 * k + 2));
        }
        image->nodes[3 * n] = CResData(eUnsigned, 0, 0, 7);
        return std::unique_ptr<CImage>(image);
    };
    CTestRes res;
    EXPECT_TRUE(levels(16)->Install(res)) << "2^16 visits are fine";
    EXPECT_FALSE(levels(24)->Install(res)) << "2^24 visits are not";
}

namespace {
qor::vyn::mem::TAllocDescr gPlainAllocator;
std::uint32_t gFillSeed = 1;
void* AllocFilledWithNoise(unsigned int size, int pool)
{
    void* p = gPlainAllocator.Alloc(size, pool);
    if (p) {
        auto* b = static_cast<unsigned char*>(p);
        for (unsigned int i = 0; i < size; ++i) {
            gFillSeed = gFillSeed * 1664525u + 1013904223u;
            b[i] = static_cast<unsigned char>(gFillSeed >> 24);
        }
    }
    return p;
}
} // namespace

// The check's scratch is taken unfilled: the verdict and the fault of random
// small images do not depend on what that memory held before.
TEST(ResImage, VerdictDoesNotDependOnTheScratchContents)
{
    std::mt19937 rng(7);
    const std::uint32_t types[] = {eUnsigned, eDict, eArray, eRef, eNull, eId, eInt};
    for (int round = 0; round < 3000; ++round) {
        CImage image(Base());
        const std::uint32_t n = 1 + rng() % 14;
        image.nodes.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t t = types[rng() % 7];
            const std::uint32_t count = t == eRef || t == eNull || t == eId ? 0 : rng() % 4;
            const std::int32_t link = std::int32_t(rng() % 9) - 3;
            image.nodes[i] =
                CResData(t, 0, t == eUnsigned || t == eInt ? 0 : count, std::uint32_t(t == eId ? 0 : link));
        }
        CTestRes a;
        const bool want = image.Install(a);
        const EResImageFault wantFault = LastResImageFault();
        for (std::uint32_t seed : {1u, 99u, 12345u}) {
            gPlainAllocator = qor::vyn::mem::GetAllocator();
            qor::vyn::mem::TAllocDescr d = gPlainAllocator;
            d.Alloc = &AllocFilledWithNoise;
            gFillSeed = seed;
            qor::vyn::mem::SetAllocator(d);
            CTestRes b;
            const bool got = image.Install(b);
            const EResImageFault gotFault = LastResImageFault();
            b.FreeData();
            qor::vyn::mem::SetAllocator(gPlainAllocator);
            ASSERT_EQ(got, want) << round;
            ASSERT_EQ(gotFault, wantFault) << round;
        }
    }
}

// Small tables without references take a pass that keeps no heights or
// expansions; the same nodes behind enough unlinked ones (so that the table
// is too large for it) take the measured pass. Forward links stay forward
// and a run past the end stays past it, so both must give the same verdict
// and fault, references or not.
TEST(ResImage, SmallTablesGiveTheMeasuredVerdict)
{
    std::mt19937 rng(11);
    const std::uint32_t types[] = {eUnsigned, eDict, eArray, eRef, eNull, eId, eFunction};
    constexpr std::uint32_t kPadding = kMaxResDepth;
    int passed = 0;
    for (int round = 0; round < 2000; ++round) {
        CImage image(Base());
        const std::uint32_t n = 1 + rng() % 24;
        image.nodes.resize(n);
        const bool withRefs = round % 4 == 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t t = types[rng() % 7];
            if (t == eRef && !withRefs) t = eNull;
            const std::uint32_t count = t == eRef || t == eNull || t == eId ? 0 : rng() % 3;
            const std::uint32_t link = 1 + rng() % 4;
            image.nodes[i] = CResData(t, 0, t == eUnsigned ? 0 : count, t == eId ? 0 : link);
        }
        CTestRes small;
        const bool want = image.Install(small);
        const EResImageFault wantFault = LastResImageFault();
        passed += want;
        image.nodes.insert(image.nodes.begin(), kPadding, CResData(eNull, 0, 0, 0));
        CTestRes padded;
        ASSERT_EQ(image.Install(padded), want) << round;
        ASSERT_EQ(LastResImageFault(), wantFault) << round;
    }
    EXPECT_GT(passed, 100) << "the rounds cover passing tables too";
}
