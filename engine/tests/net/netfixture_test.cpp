// A property-table payload written by hand is read into a table and written
// back by the engine byte for byte.
#include <cctype>
#include <string>
#include <vector>

#include "netdict_fixture.h"
#include "proptable_fixture.h"
#include "vyn/net/msg/NetDataHandle.h"

namespace qor::nettest {
namespace {

// Digits pair up across anything that is not a hex digit, and a # hides the rest of its line: "0a
// # ff" followed on the next line by "1 b" gives the two bytes 0x0a and 0x1b.
std::vector<unsigned char> ParseHex(const char* text)
{
    std::vector<unsigned char> bytes;
    // -1 means no first digit is waiting; 0 cannot serve, being a valid digit.
    int high = -1;
    bool comment = false;
    for (const char* p = text; *p; ++p) {
        // Tested before the skip below, since a comment would otherwise swallow its own line end
        // and run to the end of the text.
        if (*p == '\n') comment = false;
        if (comment || *p == '#') {
            comment = true;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(*p))) continue;
        const int digit = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : std::tolower(*p) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<unsigned char>(high * 16 + digit));
            high = -1;
        }
    }
    return bytes;
}

TEST_F(NetDataTest, HandWrittenPayloadReadsAndWritesBackByteForByte)
{
    const std::vector<unsigned char> fixture = ParseHex(kPropTablePayloadHex);
    // A miscounted text stops here, before the engine reads it.
    ASSERT_EQ(fixture.size(), 378u);

    vynNetData received(dtl::TypeId<CPropTable>(), vynNetMsgVariableSize);
    ASSERT_TRUE(received.WriteItems(1, fixture.data(), static_cast<int>(fixture.size())));
    CPropTable table;
    ASSERT_TRUE(received.LoadPropTable(&table));
    ASSERT_EQ(table.GetSize(), 4u);
    EXPECT_EQ(*ValueOf<float>(table, "speed"), 2.5f);
    EXPECT_STREQ(ValueOf<Name>(table, "team")->c_str(), "blue");
    EXPECT_EQ(*ValueOf<bool>(table, "on"), true);
    EXPECT_EQ(*ValueOf<vynNetInt64>(table, "id"), vynNetInt64((1ll << 32) | 5));

    const vynNetData sent(&table, nullptr);
    ASSERT_TRUE(sent.IsOk());
    // Vector equality covers length and order too, so the table must write its entries in the
    // order it read them.
    EXPECT_EQ(std::vector<unsigned char>(sent.DataPtr(), sent.DataPtr() + sent.DataSize()), fixture);
}

} // namespace
} // namespace qor::nettest
