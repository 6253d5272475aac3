// The sorted registry: lookups in the sorted prefix and the tail, the moment
// the whole registry is sorted, and removal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gal/SortedRegistry.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/strings/HashString.h"

namespace {

using qor::gal::CSortedRegistry;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

TEST(SortedRegistry, SortsOnlyBeforeAnInsertionOnceTheTailOutgrowsAQuarter)
{
    CSortedRegistry<std::uint32_t, int> reg;
    // Keys in descending order, so a sorted prefix is visible by its order.
    for (std::uint32_t i = 0; i < 17; ++i) {
        ASSERT_EQ(static_cast<std::int32_t>(i), reg.Insert(100 - i, static_cast<int>(i)));
        EXPECT_EQ(0u, reg.SortedCount()) << "after insertion " << i + 1;
    }
    // The 18th insertion first sorts the 17, then appends itself to the tail.
    EXPECT_EQ(17, reg.Insert(5, 17));
    EXPECT_EQ(17u, reg.SortedCount());
    for (std::uint32_t i = 1; i < 17; ++i) EXPECT_LT(reg[i - 1].first, reg[i].first);
    EXPECT_EQ(5u, reg[17].first);

    // The tail may now grow to a quarter of the count: with 22 entries a tail
    // of 5 is not more than 22 / 4, with 23 a tail of 6 is.
    for (std::uint32_t k = 0; k < 5; ++k) reg.Insert(200 + k, 0);
    EXPECT_EQ(17u, reg.SortedCount());
    EXPECT_EQ(23u, reg.Size());
    reg.Insert(300, 0);
    EXPECT_EQ(23u, reg.SortedCount());
    EXPECT_EQ(24u, reg.Size());
}

TEST(SortedRegistry, FindsEveryKeyWhetherSortedOrInTheTail)
{
    CSortedRegistry<std::uint32_t, int> reg;
    std::vector<std::uint32_t> keys;
    for (std::uint32_t i = 0; i < 40; ++i) keys.push_back((i * 7919u) % 1000u);
    for (std::uint32_t k : keys) {
        ASSERT_EQ(reg.kNotFound, reg.Find(k)) << k;
        reg.Insert(k, static_cast<int>(k) * 2);
    }
    ASSERT_GT(reg.SortedCount(), 0u);
    ASSERT_LT(reg.SortedCount(), reg.Size()) << "the test wants a tail as well";
    for (std::uint32_t k : keys) {
        const std::int32_t i = reg.Find(k);
        ASSERT_NE(reg.kNotFound, i) << k;
        EXPECT_EQ(k, reg[static_cast<std::uint32_t>(i)].first);
        ASSERT_NE(nullptr, reg.FindValue(k));
        EXPECT_EQ(static_cast<int>(k) * 2, *reg.FindValue(k));
    }
    EXPECT_EQ(reg.kNotFound, reg.Find(1001));
    EXPECT_EQ(nullptr, reg.FindValue(1001));
}

TEST(SortedRegistry, EraseKeepsOrderAndShrinksThePrefixOnlyForSortedEntries)
{
    CSortedRegistry<std::uint32_t, int> reg;
    for (std::uint32_t i = 0; i < 20; ++i) reg.Insert(i * 10, 0);
    const std::uint32_t sorted = reg.SortedCount();
    ASSERT_EQ(17u, sorted);
    ASSERT_EQ(20u, reg.Size());

    reg.EraseAt(3); // in the prefix
    EXPECT_EQ(sorted - 1, reg.SortedCount());
    EXPECT_EQ(reg.kNotFound, reg.Find(30));
    reg.EraseAt(reg.Size() - 1); // in the tail
    EXPECT_EQ(sorted - 1, reg.SortedCount());
    EXPECT_EQ(reg.kNotFound, reg.Find(190));
    reg.EraseAt(100); // out of range: nothing
    EXPECT_EQ(18u, reg.Size());
    for (std::uint32_t i = 1; i < reg.SortedCount(); ++i) EXPECT_LT(reg[i - 1].first, reg[i].first);
    for (std::uint32_t k : {0u, 20u, 40u, 160u, 170u, 180u}) EXPECT_NE(reg.kNotFound, reg.Find(k)) << k;

    reg.Clear();
    EXPECT_EQ(0u, reg.Size());
    EXPECT_EQ(0u, reg.SortedCount());
}

TEST(SortedRegistry, NamesAreFoundByIdentityWhateverTheirCase)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    CSortedRegistry<Name, int> reg;
    std::vector<std::string> texts;
    for (int i = 0; i < 30; ++i) texts.push_back("Pass" + std::to_string(i));
    for (int i = 0; i < 30; ++i) reg.Insert(Name(texts[i].c_str()), i);
    for (int i = 0; i < 30; ++i) {
        std::string upper = texts[i];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const int* value = reg.FindValue(Name(upper.c_str()));
        ASSERT_NE(nullptr, value) << upper;
        EXPECT_EQ(i, *value);
    }
    EXPECT_EQ(nullptr, reg.FindValue(Name("NoSuchPass")));
}

} // namespace
