// Interned names through the look-up index: case-folded hits, first
// case-sensitive spellings, removal and re-creation, names made and dropped
// before any look-up, texts whose keys or index hashes collide, names made
// from keys already computed, and look-ups once the index has been given up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vyn/mem/memory.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/strings/HashString.h"
#include "vyn/strings/NameIndex.h"
#include "vyn/strings/crc32.h"

namespace {

using qor::vyn::CHStrMgr;
using qor::vyn::CHStrMgrCS;
using qor::vyn::CHStrMgrNS;
using NS = qor::vyn::HashString<CHStrMgrNS>;
using CS = qor::vyn::HashString<CHStrMgrCS>;
using TItem = CHStrMgr::TItem;

TItem* Find(const char* text) { return CHStrMgr::mHolder.FindItem(text, false); }

class NameIndexedTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CHStrMgr::mHolder.Init()); }
    void TearDown() override
    {
        EXPECT_TRUE(CHStrMgr::mHolder.CheckIndex());
        EXPECT_TRUE(CHStrMgr::mHolder.CheckItems());
    }
};

TEST_F(NameIndexedTest, EverySpellingFindsTheOneItem)
{
    NS name("IndexedPosition");
    for (const char* spelling : {"IndexedPosition", "indexedposition", "INDEXEDPOSITION", "iNdExEdPoSiTiOn"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(Find(spelling), name.GetItem());
        EXPECT_EQ(NS(spelling), name);
        EXPECT_EQ(CHStrMgr::mHolder.FindItem(spelling, spelling + 15, false), name.GetItem());
    }
    EXPECT_STREQ(NS("INDEXEDPOSITION").c_str(), "IndexedPosition");
    EXPECT_EQ(Find("IndexedPositio"), nullptr);
    EXPECT_EQ(Find("IndexedPosition_"), nullptr);
    EXPECT_EQ(Find(""), &CHStrMgr::sNullItemNS);
    EXPECT_EQ(Find(nullptr), &CHStrMgr::sNullItemNS);
}

TEST_F(NameIndexedTest, FirstCaseSensitiveSpellingAnswersCaseInsensitiveLookUps)
{
    TItem* first = nullptr;
    {
        CS file("Levels/Indexed.PAK");
        first = file.GetItem();
        EXPECT_EQ(Find("levels/indexed.pak"), first);
        CS twin("LEVELS/INDEXED.PAK");
        EXPECT_NE(twin.GetItem(), first);
        EXPECT_EQ(twin.GetItem()->mCanonical, first);
        EXPECT_EQ(Find("LEVELS/INDEXED.PAK"), first); // the twin never answers
        EXPECT_EQ(NS("Levels/Indexed.pak").GetItem(), first);
    }
    // Both gone with their last handles: the text is absent again.
    EXPECT_EQ(Find("levels/indexed.pak"), nullptr);
    NS fresh("levels/INDEXED.pak");
    EXPECT_EQ(Find("LEVELS/indexed.PAK"), fresh.GetItem());
    EXPECT_STREQ(fresh.c_str(), "levels/INDEXED.pak");
}

TEST_F(NameIndexedTest, ReleasedNamesAreGoneAndComeBackWithTheirNewSpelling)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Find("Indexed_Temporary"), nullptr);
        const char* spelling = round % 2 ? "INDEXED_TEMPORARY" : "Indexed_Temporary";
        NS name(spelling);
        EXPECT_EQ(Find("indexed_temporary"), name.GetItem());
        EXPECT_STREQ(name.c_str(), spelling);
        EXPECT_TRUE(CHStrMgr::mHolder.CheckIndex());
    }
    EXPECT_EQ(Find("Indexed_Temporary"), nullptr);
}

TEST_F(NameIndexedTest, NamesMadeAndDroppedBeforeAnyLookUp)
{
    // More names than wait at once, made with no look-up in between; some are
    // dropped while they wait, some after they were linked.
    const unsigned int before = CHStrMgr::mHolder.CountItems();
    std::vector<std::unique_ptr<NS>> names;
    char text[32];
    for (int i = 0; i < 200; ++i) {
        std::snprintf(text, sizeof(text), "Waiting_%d", i);
        names.push_back(std::make_unique<NS>(text));
        if (i % 3 == 0) names[static_cast<size_t>(i / 2)].reset(); // the made-last and older ones
    }
    unsigned int live = 0;
    for (int i = 0; i < 200; ++i) {
        std::snprintf(text, sizeof(text), "WAITING_%d", i);
        const auto& name = names[static_cast<size_t>(i)];
        EXPECT_EQ(Find(text), name ? name->GetItem() : nullptr) << text;
        live += name ? 1u : 0u;
    }
    EXPECT_EQ(CHStrMgr::mHolder.CountItems(), before + live);
    names.clear();
    EXPECT_EQ(CHStrMgr::mHolder.CountItems(), before);
    EXPECT_EQ(Find("waiting_199"), nullptr);
}

TEST_F(NameIndexedTest, CollidingKeysAndIndexHashesStayDifferentNames)
{
    struct Pair {
        const char* first;
        const char* second;
        bool sameKey; // else the same index hash
    };
    const Pair pairs[] = {
        {"ecylwtxz", "epdnndzu", true}, // a CRC-32 collision
        {"caf\xE9", "caf\xE8", true},   // bytes 0x80 and above count as 0x00 in the key
        {"key@1", "key`1", false},      // they differ in bit 0x20 of a non-letter
        {"a_b",
         "a\x7F"
         "b",
         false},
        {"Rink[0]", "Rink{0}", false},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.second);
        const std::string first = p.first, second = p.second;
        ASSERT_EQ(first.size(), second.size());
        const unsigned int n = static_cast<unsigned int>(first.size());
        unsigned int length = 0;
        if (p.sameKey)
            ASSERT_EQ(qor::vyn::ComputeCRC32Lower(p.first, length), qor::vyn::ComputeCRC32Lower(p.second, length));
        else
            ASSERT_EQ(qor::vyn::HashNameNoCase(p.first, n), qor::vyn::HashNameNoCase(p.second, n));
        auto a = std::make_unique<NS>(p.first);
        NS b(p.second);
        EXPECT_NE(*a, b);
        EXPECT_EQ(Find(p.first), a->GetItem());
        EXPECT_EQ(Find(p.second), b.GetItem());
        a.reset();
        EXPECT_EQ(Find(p.first), nullptr);
        EXPECT_EQ(Find(p.second), b.GetItem());
    }
}

TEST_F(NameIndexedTest, NamesMadeFromKnownKeysAreFoundLikeAnyOther)
{
    NS stick("IndexedStick");
    NS joined = stick.Concat(".Left");
    EXPECT_EQ(Find("indexedstick.left"), joined.GetItem());
    EXPECT_EQ(NS("INDEXEDSTICK.LEFT"), joined);
    NS formatted = qor::CreateStrId("IndexedRink_%d", 5);
    EXPECT_EQ(Find("INDEXEDRINK_5"), formatted.GetItem());
    EXPECT_EQ(qor::CreateStrId("indexedrink_%d", 5), formatted);
}

// Grown index blocks are refused; pages of the item pools are not.
qor::vyn::mem::TAllocDescr gPrevAllocator;
void* RefuseLarge(unsigned int size, int pool) { return size > 65536u ? nullptr : gPrevAllocator.Alloc(size, pool); }

// Runs in a child process: the index is given up for the rest of the run.
int LookUpsOnceTheIndexIsGivenUp()
{
    CHStrMgr& mgr = CHStrMgr::mHolder;
    if (!mgr.Init()) return 10;
    qor::vyn::mem::TAllocDescr refusing = qor::vyn::mem::GetAllocator();
    refusing.Alloc = &RefuseLarge;
    gPrevAllocator = qor::vyn::mem::SetAllocator(refusing);
    // More names than the index holds without growing.
    std::vector<NS> names;
    char text[32];
    for (int i = 0; i < 12000; ++i) {
        std::snprintf(text, sizeof(text), "GivenUp_%d", i);
        names.emplace_back(text);
        if (mgr.FindItem(text, false) != names.back().GetItem()) return 11;
    }
    qor::vyn::mem::SetAllocator(gPrevAllocator);
    if (!mgr.CheckIndex() || !mgr.CheckItems()) return 12;
    for (int i = 0; i < 12000; i += 7) {
        std::snprintf(text, sizeof(text), "GIVENUP_%d", i);
        if (mgr.FindItem(text, false) != names[static_cast<size_t>(i)].GetItem()) return 13;
    }
    names.resize(100);
    if (mgr.FindItem("givenup_11999", false) || mgr.FindItem("givenup_99", false) != names[99].GetItem()) return 14;
    NS late("GivenUp_Late");
    if (mgr.FindItem("GIVENUP_LATE", false) != late.GetItem()) return 15;
    if (!mgr.CheckIndex()) return 16;
    names.clear();
    late = NS();
    // A restart sets the index up again.
    mgr.End();
    if (!mgr.Init()) return 17;
    NS again("GivenUp_Again");
    if (mgr.FindItem("givenup_again", false) != again.GetItem() || !mgr.CheckIndex()) return 18;
    return 0;
}

TEST(NameIndexedDeathTest, LookUpsStayRightWhenTheIndexCannotGrow)
{
    EXPECT_EXIT(std::exit(LookUpsOnceTheIndexIsGivenUp()), ::testing::ExitedWithCode(0), "");
}

// Runs in a child process: a range look-up whose settling of the waiting
// names is what makes the index give up must still find the existing name.
int RangeLookUpWhenItsSettlingGivesUpTheIndex()
{
    CHStrMgr& mgr = CHStrMgr::mHolder;
    if (!mgr.Init()) return 10;
    qor::vyn::mem::TAllocDescr refusing = qor::vyn::mem::GetAllocator();
    refusing.Alloc = &RefuseLarge;
    gPrevAllocator = qor::vyn::mem::SetAllocator(refusing);
    NS first("RangeGiveUp_First");
    const std::string upper = "RANGEGIVEUP_FIRST";
    std::vector<NS> names;
    char text[32];
    for (int i = 0; i < 12000; ++i) {
        std::snprintf(text, sizeof(text), "RangeGiveUp_%d", i);
        names.emplace_back(text); // waits until the next look-up
        NS again(upper.data(), upper.data() + upper.size());
        if (again.GetItem() != first.GetItem()) {
            std::fprintf(stderr, "range look-up made a second item at %d\n", i);
            return 11;
        }
    }
    qor::vyn::mem::SetAllocator(gPrevAllocator);
    return 0;
}

TEST(NameIndexedDeathTest, RangeLookUpWhenItsSettlingGivesUpTheIndex)
{
    EXPECT_EXIT(std::exit(RangeLookUpWhenItsSettlingGivesUpTheIndex()), ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

// Runs in a child process: names still held when the table ends are cut
// loose by End, which must leave every bucket they were in empty.
int EndEmptiesTheBucketsOfNamesStillHeld()
{
    CHStrMgr& mgr = CHStrMgr::mHolder;
    if (!mgr.Init()) return 10;
    const unsigned int before = mgr.CountItems();
    // Held in static storage and never destroyed: End takes their items.
    constexpr int kHeld = 3000;
    alignas(NS) static unsigned char storage[kHeld][sizeof(NS)];
    char text[32];
    for (int i = 0; i < kHeld; ++i) {
        std::snprintf(text, sizeof(text), "HeldAtEnd_%d", i);
        new (storage[i]) NS(text);
    }
    if (mgr.CountItems() != before + kHeld) return 11;
    mgr.End();
    // Only the two null items stay linked, in bucket 0.
    if (mgr.CountItems() != 2) return 12;
    if (!mgr.Init() || mgr.CountItems() != before || !mgr.CheckIndex() || !mgr.CheckItems()) return 13;
    if (mgr.FindItem("heldatend_7", false)) return 14;
    NS again("HeldAtEnd_7");
    if (mgr.FindItem("HELDATEND_7", false) != again.GetItem() || !mgr.CheckIndex()) return 15;
    return 0;
}

} // namespace

TEST(NameTableDeathTest, EndEmptiesTheBucketsOfNamesStillHeld)
{
    EXPECT_EXIT(std::exit(EndEmptiesTheBucketsOfNamesStillHeld()), ::testing::ExitedWithCode(0), "");
}
