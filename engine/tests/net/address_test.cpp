// Socket addresses and address names: comparisons, subnets, the local-first
// order over the device's own addresses, list texts and URL escaping.
#include "vyn/net/msg/vynNetAddressNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakePlatformNet.h"
#include "vyn/net/msg/vynNetSafeURL.h"
#include "vyn/strings/CHStrMgr.h"

using qor::vynNetAddressNameList;
using qor::vynNetSocketAddress;
using Names = std::vector<std::string>;

namespace {

// The string manager is initialised for each test because the names in the lists are hashed
// strings.
class Addresses : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }

    static vynNetAddressNameList List(const Names& names)
    {
        vynNetAddressNameList list;
        // EXPECT rather than ASSERT: an ASSERT needs a function that returns void.
        for (const std::string& n : names)
            EXPECT_TRUE(list.push_back(qor::vyn::HashString<qor::vyn::CHStrMgrNS>(n.c_str())));
        return list;
    }
    static Names Of(const vynNetAddressNameList& list)
    {
        Names names;
        for (const auto& n : list) names.emplace_back(n.c_str());
        return names;
    }
};

TEST_F(Addresses, CompareByNameAndPortAndOrderByNameAlone)
{
    // Equality looks at name and port, the order at the name alone. So a80 and a81 are unequal
    // although neither is greater, and equality must not be derived from the order.
    const vynNetSocketAddress a80("host", 80), a81("host", 81), b1("b", 1), a9("a", 9);
    EXPECT_NE(a80, a81);
    EXPECT_FALSE(a80 > a81);
    EXPECT_FALSE(a81 > a80);
    EXPECT_TRUE(b1 > a9);
    EXPECT_EQ(a80, vynNetSocketAddress("host", 80));
    EXPECT_NE(a80, vynNetSocketAddress("HOST", 80));

    // A name that does not fit is refused whole, never cut.
    const std::string fits(63, 'x'), tooLong(64, 'x');
    // The longest name has 63 characters. With 64 the address stays empty and the port 5 is
    // dropped too, so no half-filled address results.
    EXPECT_EQ(vynNetSocketAddress(fits.c_str(), 5).mName, fits);
    const vynNetSocketAddress refused(tooLong.c_str(), 5);
    EXPECT_TRUE(refused.IsEmpty());
    EXPECT_EQ(refused.mPort, 0);
    EXPECT_TRUE(vynNetSocketAddress(nullptr, 5).IsEmpty());
}

TEST_F(Addresses, SameSubnetByTheFirstThreeParts)
{
    struct TCase {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"192.168.1.20", "192.168.1.7", true}, {"192.168.1.20", "192.168.2.7", false}, {"10.0.0.1", "10.0.0.254", true},
        {"10.0.0", "10.0.0", false},           {"10.0.0.1", "10.0.0.", true},          {"10.0.0.1", "10.0.0", false},
        {nullptr, "10.0.0.1", false},          {"10.0.0.1", nullptr, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(qor::vynNetSameSubRed(c.a, c.b), c.same) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
}

TEST_F(Addresses, LocalNamesComeFirstAndOnlyAnExactOwnAddressCounts)
{
    qortest::CFakePlatformNet net; // own: 192.168.1.20 and 10.0.0.5
    ASSERT_TRUE(qor::salNetInit());
    struct TCase {
        Names in, out;
        bool exact;
    } cases[] = {
        {{"8.8.4.4", "192.168.1.20", "192.168.1.99"}, {"192.168.1.20", "192.168.1.99", "8.8.4.4"}, true},
        {{"8.8.4.4", "192.168.1.99"}, {"192.168.1.99", "8.8.4.4"}, false},
        {{"example.org", "10.0.0.77", "172.16.0.1", "10.0.0.5"},
         {"10.0.0.77", "10.0.0.5", "example.org", "172.16.0.1"},
         true},
        {{}, {}, false},
    };
    for (const TCase& c : cases) {
        vynNetAddressNameList list = List(c.in);
        EXPECT_EQ(qor::vynNetShortAddressNameListByLocalFirst(&list), c.exact);
        EXPECT_EQ(Of(list), c.out);
    }
    // Ended while the fake still exists; the checks below need the platform without addresses.
    qor::salNetEnd();

    // Without own addresses nothing moves.
    vynNetAddressNameList list = List({"8.8.4.4", "192.168.1.20"});
    EXPECT_FALSE(qor::vynNetShortAddressNameListByLocalFirst(&list));
    EXPECT_EQ(Of(list), (Names{"8.8.4.4", "192.168.1.20"}));
    EXPECT_FALSE(qor::vynNetShortAddressNameListByLocalFirst(nullptr));
}

TEST_F(Addresses, OwnSocketAddressFromThePlatform)
{
    vynNetSocketAddress address;
    // Before the platform is initialised the call fails and leaves the address empty.
    EXPECT_FALSE(qor::vynNetGetMySocketAddress(&address, 7));
    EXPECT_TRUE(address.IsEmpty());
    qortest::CFakePlatformNet net;
    ASSERT_TRUE(qor::salNetInit());
    ASSERT_TRUE(qor::vynNetGetMySocketAddress(&address, 7));
    // The device has two addresses; the first one is taken, joined with the port passed in.
    EXPECT_EQ(address, vynNetSocketAddress("192.168.1.20", 7));
    char host[16];
    ASSERT_TRUE(qor::vynNetGetMyHostName(host, sizeof host));
    EXPECT_STREQ(host, "rinkside");
    qor::salNetEnd();
}

TEST_F(Addresses, ListTextsSplitAndJoin)
{
    // A semicolon ends a name rather than separating two. So "a;" holds one name, ";" one empty
    // name and the empty text none. Null counts as an empty list and not as a failure.
    struct TCase {
        const char* text;
        Names names;
    } cases[] = {
        {"a;b;c", {"a", "b", "c"}}, {"a;;b", {"a", "", "b"}}, {"a;", {"a"}}, {";", {""}}, {"", {}}, {nullptr, {}},
    };
    for (const TCase& c : cases) {
        // Starts with an old entry to show that filling replaces the list instead of adding to it.
        vynNetAddressNameList list = List({"stale"});
        EXPECT_TRUE(qor::vynNetFillAddressNameList(&list, c.text));
        EXPECT_EQ(Of(list), c.names) << (c.text ? c.text : "null");
    }
    // The limit includes the terminator: one character less than the size fits. A text of the full
    // size is refused, and the list is left empty rather than with its old name.
    const std::string longest(qor::kNetAddressListTextSize - 1, 'a'), tooLong(qor::kNetAddressListTextSize, 'a');
    vynNetAddressNameList list;
    EXPECT_TRUE(qor::vynNetFillAddressNameList(&list, longest.c_str()));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(qor::vynNetFillAddressNameList(&list, tooLong.c_str()));
    EXPECT_EQ(list.size(), 0u);

    const vynNetAddressNameList names = List({"10.0.0.1", "10.0.0.22", "h"});
    char buffer[32] = "junk";
    EXPECT_TRUE(qor::vynNetFillAddressNameList(buffer, sizeof buffer, &names));
    EXPECT_STREQ(buffer, "10.0.0.1;10.0.0.22;h");
    // 9 places: the first name and its terminator fit, the second does not,
    // the third still does.
    EXPECT_FALSE(qor::vynNetFillAddressNameList(buffer, 11, &names));
    // Ten characters and the terminator take all 11 places. A name that does not fit is left out
    // whole, and the false result tells that the text is incomplete.
    EXPECT_STREQ(buffer, "10.0.0.1;h");
    std::strcpy(buffer, "junk");
    // With size 0 not even a terminator may be written.
    EXPECT_FALSE(qor::vynNetFillAddressNameList(buffer, 0, &names));
    EXPECT_STREQ(buffer, "junk");
}

TEST_F(Addresses, UrlEscapingStopsBeforeTheBufferEnds)
{
    // The new form escapes every byte to three characters, so "ab" needs 2 * 3 + 1 = 7 places and
    // with 6 stops after "%61". The old form copies plain characters: for "a b" in 4 places the
    // "a" fits, but the escape would need 1 + 3 + 1 = 5. An escape is never cut, and the text is
    // terminated even on failure.
    struct TCase {
        const char* name;
        bool old;
        const char* text;
        int size;
        bool ok;
        const char* out;
    } cases[] = {
        {"every byte", false, "a b", 32, true, "%61%20%62"},
        {"exact fit", false, "ab", 7, true, "%61%62"},
        {"one short", false, "ab", 6, false, "%61"},
        {"high byte", false, "\xff", 4, true, "%FF"},
        {"empty", false, "", 1, true, ""},
        {"reserved only", true, "a>b", 32, true, "a%3Eb"},
        {"all reserved", true, " \"#$%&+,/:;<=>?@[\\]^`{|}~", 128, true,
         "%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E"},
        {"plain copied", true, "Az09-_.!*", 32, true, "Az09-_.!*"},
        {"old: copy stops", true, "abc", 3, false, "ab"},
        {"old: escape stops", true, "a b", 4, false, "a"},
    };
    for (const TCase& c : cases) {
        char buffer[160];
        // The fill makes a write past the given size visible: the byte at index `size` must still
        // be '#'. The array is larger than the largest size in the table, so that index exists.
        std::memset(buffer, '#', sizeof buffer);
        const bool ok =
            c.old ? qor::vynNetMakeSafeURL_old(buffer, c.size, c.text) : qor::vynNetMakeSafeURL(buffer, c.size, c.text);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_STREQ(buffer, c.out) << c.name;
        EXPECT_EQ(buffer[c.size], '#') << c.name << ": wrote past the buffer";
    }
    EXPECT_FALSE(qor::vynNetMakeSafeURL(nullptr, 8, "a"));
    char one[1] = {'#'};
    EXPECT_FALSE(qor::vynNetMakeSafeURL(one, 0, "a"));
    EXPECT_EQ(one[0], '#');
}

} // namespace
