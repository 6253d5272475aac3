/*
 * Checks a table of ids and names that lives in one relocatable block, and the conversions between
 * narrow and wide strings. Most table tests go through build(), which sizes the block, places the
 * table and keeps the storage beside it. They then read or damage the raw words and compare what
 * lookups and locate() answer. The block is a header of five words, followed by the ids, the name
 * offsets and the zero-terminated names.
 */
#include "QVStringTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace string_table_test {

namespace {

using QVP::Memory;
using QVP::StringTable;

// The table points into the storage. Moving a Built keeps the vector's buffer and so the pointer;
// a copy's table would still point into the first one's storage.
struct Built {
    std::vector<uint32_t> storage; // 4-aligned backing
    StringTable* table = nullptr;
};

Built build(std::vector<uint32_t> ids, std::vector<const char*> names)
{
    Built b;
    const Memory::Format f = StringTable::getMemoryRequirements(uint32_t(ids.size()), names.data());
    // Rounds up to whole words: 47 bytes take 12 words, the last byte being padding.
    b.storage.assign((f.size + 3) / 4, 0);
    Memory::Resource r{reinterpret_cast<uint8_t*>(b.storage.data()), f};
    b.table = StringTable::init(r, uint32_t(ids.size()), ids.data(), names.data());
    return b;
}

TEST(QVPStringTable, LayoutAndLookups)
{
    const char* names[] = {"Hips", "Spine"};
    // 20 bytes of header, 8 of ids, 8 of offsets and 11 of names, since "Hips" and "Spine" take 5
    // and 6 bytes with their terminators. The names are not padded.
    EXPECT_EQ(StringTable::getMemoryRequirements(2, names), Memory::Format(47, 4));
    EXPECT_EQ(StringTable::getMemoryRequirements(0, names), Memory::Format(20, 4));
    Built b = build({7, 3}, {"Hips", "Spine"});
    ASSERT_NE(b.table, nullptr);
    const uint32_t* words = b.storage.data();
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], 11u);
    EXPECT_EQ(words[2], 20u) << "ids follow the header";
    EXPECT_EQ(words[3], 28u);
    EXPECT_EQ(words[4], 36u);
    EXPECT_EQ(b.table->getOffset(0), 0u);
    EXPECT_EQ(b.table->getOffset(1), 5u);

    struct Case {
        uint32_t id;
        const char* name;
    };
    // The ids are stored as given, 7 before 3, so lookups must not rely on sorted ids.
    for (const Case& c : {Case{3, "Spine"}, Case{7, "Hips"}, Case{5, "Unknown"}})
        EXPECT_STREQ(b.table->getStringForID(c.id), c.name);
    EXPECT_EQ(b.table->getIDForString("Hips"), 7u);
    EXPECT_EQ(b.table->getIDForString("hips"), StringTable::kNotFound);
    EXPECT_EQ(b.table->getIDForString("Hip"), StringTable::kNotFound);
}

TEST(QVPStringTable, FirstEntryWinsAndEmptyTablesAnswerUnknown)
{
    Built dupIds = build({4, 4}, {"a", "b"});
    EXPECT_STREQ(dupIds.table->getStringForID(4), "a");
    Built dupNames = build({1, 2}, {"x", "x"});
    EXPECT_EQ(dupNames.table->getIDForString("x"), 1u);
    Built empty = build({}, {});
    EXPECT_STREQ(empty.table->getStringForID(0), "Unknown");
    EXPECT_EQ(empty.table->getIDForString(""), StringTable::kNotFound);
}

TEST(QVPStringTable, BadOffsetAnswersErrorText)
{
    Built b = build({1, 2}, {"ab", "cd"});
    // Word 8 follows five header words, two ids and the offset of entry 0. The names take 6 bytes,
    // so valid offsets end at 5 and 6 is the first one refused.
    const_cast<uint32_t*>(b.storage.data())[8] = 6; // offset of entry 1 == data length
    EXPECT_STREQ(b.table->getStringForID(2), "ErrorInStringTableLookup");
    EXPECT_EQ(b.table->getIDForString("cd"), StringTable::kNotFound);
    EXPECT_STREQ(b.table->getStringForID(1), "ab");
}

TEST(QVPStringTable, CopiedBytesLocateElsewhereAndAnswerTheSame)
{
    Built b = build({10, 20, 30}, {"root", "arm", "leg"});
    const uint32_t size = b.table->getInstanceMemoryRequirements().size;
    ASSERT_TRUE(b.table->dislocate());
    std::vector<uint32_t> copy(b.storage.begin(), b.storage.end());
    auto* moved = reinterpret_cast<StringTable*>(copy.data());
    ASSERT_TRUE(moved->locate(size));
    EXPECT_STREQ(moved->getStringForID(20), "arm");
    EXPECT_EQ(moved->getIDForString("leg"), 30u);
    ASSERT_TRUE(moved->dislocate());
    // Compares the 57 bytes of the table itself, not the padding up to a whole word.
    EXPECT_EQ(std::memcmp(copy.data(), b.storage.data(), size), 0) << "dislocate gives back the stored bytes";
}

TEST(QVPStringTable, LocateRefusesTablesThatPointOutside)
{
    Built b = build({1}, {"name"});
    // 20 + 4 + 4 + 5 bytes. Each case breaks one header word: five ids would end at 40, a data
    // length of 6 ends at 28 + 6 = 34, and data starting at 30 ends at 35, all past 33.
    const uint32_t size = b.table->getInstanceMemoryRequirements().size; // 33
    struct Case {
        const char* what;
        int word;
        uint32_t value;
    };
    const Case cases[] = {
        {"entry count", 0, 5},
        {"data length", 1, 6},
        {"ids offset", 2, 40},
        {"ids misaligned", 2, 21},
        {"offsets offset", 3, 0xFFFFFFF0},
        {"data offset", 4, 30},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> copy = b.storage;
        copy[c.word] = c.value;
        EXPECT_FALSE(reinterpret_cast<StringTable*>(copy.data())->locate(size)) << c.what;
    }
    std::vector<uint32_t> unterminated = b.storage;
    reinterpret_cast<char*>(unterminated.data())[size - 1] = 'x';
    EXPECT_FALSE(reinterpret_cast<StringTable*>(unterminated.data())->locate(size)) << "data must end in zero";
    // One byte less than the header, so the size is refused before the table's fields can be
    // relied on.
    EXPECT_FALSE(b.table->locate(19));
    EXPECT_TRUE(b.table->locate(size));
}

TEST(QVPString, WideConversions)
{
    wchar_t wide[4];
    // The literal is split because a hex escape takes every hex digit that follows, and the a
    // would become part of it. As a signed char 0xE9 is 233 - 256 = -23, and widening keeps the
    // sign.
    QVP::QVString::charToWChar(wide, "\xE9"
                                     "a");
    EXPECT_EQ(int(wide[0]), -23);
    EXPECT_EQ(wide[1], L'a');
    EXPECT_EQ(QVP::QVString::getWCharStringLength(wide), 2u);
    // Filled with z so that the terminator has to come from the conversion and cannot be a
    // leftover zero.
    char narrow[4] = {'z', 'z', 'z', 'z'};
    QVP::QVString::wCharToChar(narrow, L"Hi");
    EXPECT_EQ(std::memcmp(narrow, "Hi\0", 3), 0);
    QVP::QVString::wCharToChar(narrow, L"");
    EXPECT_EQ(narrow[0], 0);
}

} // namespace

} // namespace string_table_test
