// The POSIX platform network: the shared start count and the interface
// address table, the address list text, the socket operations on real
// loopback sockets, host lookups of both families, the diagnostic texts,
// address list splitting, traffic rates and the Internet checksum.
#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FakePlatformNet.h"
#include "NetTestLoop.h"
#include "sal/NetPlatform.h"
#include "sal/net/posix/CNetiPhoneBase.h"
#include "sal/net/posix/CPosixNet.h"
#include "sal/net/posix/IPAddress.h"
#include "sal/net/salNet.h"
#include "sal/net/socket/CAddressSpliter.h"
#include "sal/net/socket/salNetStats.h"
#include "vyn/strings/CHStrMgr.h"

using qor::sal::CNetiPhoneBase;
using Names = std::vector<std::string>;

namespace {

// Installs the POSIX platform network in both slots for a test's lifetime.
class PosixNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A count above 0 here means an earlier test left a start open. A fatal failure in SetUp
        // also skips the test body, which reads exact counts from 0 upward.
        ASSERT_EQ(CNetiPhoneBase::mCount, 0);
        // SetPlatform and SetSalNetBackend hand back what was installed before, and TearDown needs
        // those pointers to put both slots back.
        mPreviousPlatform = qor::sal::CNetPlatform::SetPlatform(&mPlatform);
        mPreviousBackend = qor::sal::SetSalNetBackend(&mBackend);
    }
    // The starts are undone while this fixture's own platform and backend are still installed, and
    // only then are the slots restored. Restoring first would send the ends to objects that never
    // saw the starts.
    void TearDown() override
    {
        while (qor::salNetStartCount() > 0) qor::salNetEnd();
        // One End is enough however often a test called Init, because a repeated platform Init
        // adds no second start. If the test already brought the count to 0, the count stays there.
        qor::sal::CNetPlatform::End();
        (void)qor::sal::CNetPlatform::SetPlatform(mPreviousPlatform);
        (void)qor::sal::SetSalNetBackend(mPreviousBackend);
        EXPECT_EQ(CNetiPhoneBase::mCount, 0);
        EXPECT_EQ(qor::sal::iNumAddrs, 0);
    }

    // The slots hold plain pointers to these two members, so they must be restored before the
    // fixture is destroyed.
    qor::sal::CPosixNetPlatform mPlatform;
    qor::sal::CPosixNetBackend mBackend;
    qor::sal::INetPlatform* mPreviousPlatform = nullptr;
    qor::sal::ISalNetBackend* mPreviousBackend = nullptr;
};

// The count runs 0, 1 (platform), 2 (net layer), 1, 0 and, after the restart, 1 and 0. The address
// table must exist exactly while it is above 0.
TEST_F(PosixNet, BothUsersShareOneStartAndTheTableGoesWithTheLast)
{
    ASSERT_TRUE(qor::sal::CNetPlatform::Init());
    EXPECT_EQ(CNetiPhoneBase::mCount, 1);
    ASSERT_GE(qor::sal::iNumAddrs, 1) << "no loopback interface gathered";
    EXPECT_STREQ(qor::sal::ip_names[0], "127.0.0.1") << "loopback is not entry 0";
    // The pointer is kept, not the text: a second gathering would give the same text in a fresh
    // allocation, and only the address tells the two apart.
    char* const first = qor::sal::ip_names[0];

    ASSERT_TRUE(qor::salNetInit());
    EXPECT_EQ(CNetiPhoneBase::mCount, 2);
    EXPECT_EQ(qor::sal::ip_names[0], first) << "the table was gathered again by the second user";
    char list[512] = "x";
    // On a machine with loopback alone the list is empty and the call still answers true, so the
    // test asks only that loopback is absent.
    EXPECT_TRUE(qor::salNetGetMyAddressNameList(list, sizeof list));
    EXPECT_EQ(std::string(list).find("127.0.0.1"), std::string::npos) << list;
    char host[256] = "";
    EXPECT_TRUE(qor::salNetGetMyHostName(host, sizeof host));
    EXPECT_GT(std::strlen(host), 0u);

    // This takes back the platform's start only; the net layer's start keeps the count at 1 and
    // the table filled.
    qor::sal::CNetPlatform::End();
    EXPECT_EQ(CNetiPhoneBase::mCount, 1);
    EXPECT_GE(qor::sal::iNumAddrs, 1) << "freed while the net layer still uses it";
    qor::salNetEnd();
    EXPECT_EQ(CNetiPhoneBase::mCount, 0);
    EXPECT_EQ(qor::sal::iNumAddrs, 0);
    // The freed entry must also be null, since a reader that looks at entries and not at the count
    // would otherwise follow a dangling pointer.
    EXPECT_EQ(qor::sal::ip_names[0], nullptr);

    // A restart of the platform start gathers afresh from entry 0.
    ASSERT_TRUE(qor::sal::CNetPlatform::Init());
    // The second platform Init succeeds without another start, so the count is 1 and not 2.
    ASSERT_TRUE(qor::sal::CNetPlatform::Init());
    EXPECT_EQ(CNetiPhoneBase::mCount, 1);
    EXPECT_STREQ(qor::sal::ip_names[0], "127.0.0.1");
    // These two calls go straight to the shared count, past the platform. The first takes it from
    // 1 to 0, the second finds it at 0 and must not make it negative, or the next start would not
    // be seen as the first.
    CNetiPhoneBase::End();
    CNetiPhoneBase::End(); // beyond the starts: stays at 0
    EXPECT_EQ(CNetiPhoneBase::mCount, 0);
}

// The table filled by hand, the way the list text reads it.
class AddressTable : public ::testing::Test {
protected:
    void SetUp() override { qor::sal::InitAddresses(); }
    void TearDown() override { qor::sal::FreeAddresses(); }
    // Replaces the whole table. A null in the list leaves a hole that still counts as an entry.
    static void Fill(const std::vector<const char*>& entries)
    {
        // Releases the copies of the previous row; without this they would leak, and old entries
        // could remain behind a shorter new list.
        qor::sal::FreeAddresses();
        // The table owns its texts and FreeAddresses releases them, so each literal is copied to
        // the heap first.
        for (std::size_t i = 0; i < entries.size(); ++i)
            qor::sal::ip_names[i] = entries[i] ? strdup(entries[i]) : nullptr;
        // The count includes the holes: the row with a null in third place has 4 entries, yet its
        // text ends after the second. The list therefore stops at the empty entry and not at the
        // count.
        qor::sal::iNumAddrs = static_cast<std::int32_t>(entries.size());
    }
};

TEST_F(AddressTable, ListTextSkipsEntryZeroAndEndsAtTheFirstEmptyEntry)
{
    struct TCase {
        std::vector<const char*> entries;
        int size;
        const char* text;
    } cases[] = {
        {{}, 64, ""},
        {{"127.0.0.1"}, 64, ""},
        {{"127.0.0.1", "10.0.0.2", "192.168.1.5"}, 64, "10.0.0.2;192.168.1.5"},
        {{"127.0.0.1", "10.0.0.2", nullptr, "192.168.1.5"}, 64, "10.0.0.2"},
        {{"127.0.0.1", "10.0.0.2", "", "192.168.1.5"}, 64, "10.0.0.2"},
        {{"127.0.0.1", "10.0.0.2", "192.168.1.5"}, 12, "10.0.0.2;19"},
        {{"127.0.0.1", "10.0.0.2", "192.168.1.5"}, 1, ""},
    };
    for (const TCase& c : cases) {
        Fill(c.entries);
        char buffer[64];
        // The known filling shows any byte written beyond the size given, such as buffer[12] when
        // the size is 12.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_TRUE(CNetiPhoneBase::GetAddressNameList(buffer, c.size));
        EXPECT_STREQ(buffer, c.text);
        // Rows of size 64 use the whole array, so there is no byte behind them to look at.
        if (c.size < 64) EXPECT_EQ(buffer[c.size], '#') << "written past the buffer";
    }
    EXPECT_FALSE(CNetiPhoneBase::GetAddressNameList(nullptr, 8));
}

// An interface list as getifaddrs gives it, built by the test.
struct TFakeInterface {
    const char* name;
    int family;
    // Null for the AF_UNSPEC row, which stands for an interface without an address.
    const char* address;
    unsigned flags;
};

// Five of the seven rows test a rule: the IPv6 address is left out, eth0:1 counts as eth0 again,
// wlan0 is not up, eth2 has no address, and lo moves from fourth place to entry 0. The others keep
// the order of the list.
TEST_F(AddressTable, GathersUpIPv4InterfacesOncePerNameWithLoopbackFirst)
{
    const std::vector<TFakeInterface> interfaces = {
        {"eth0", AF_INET, "192.168.1.20", IFF_UP},   {"eth0", AF_INET6, "fe80::1", IFF_UP},
        {"eth0:1", AF_INET, "192.168.1.21", IFF_UP}, {"lo", AF_INET, "127.0.0.1", IFF_UP | IFF_LOOPBACK},
        {"wlan0", AF_INET, "10.0.0.5", 0},           {"eth1", AF_INET, "172.16.0.9", IFF_UP},
        {"eth2", AF_UNSPEC, nullptr, IFF_UP},
    };
    // Both vectors get their full size before the loop, because the entries point into them and a
    // later growth would leave those pointers dangling.
    std::vector<ifaddrs> list(interfaces.size());
    std::vector<sockaddr_storage> addresses(interfaces.size());
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        const TFakeInterface& f = interfaces[i];
        list[i] = {};
        // The last entry's null ends the chain, as in a list from getifaddrs.
        list[i].ifa_next = i + 1 < list.size() ? &list[i + 1] : nullptr;
        list[i].ifa_name = const_cast<char*>(f.name);
        list[i].ifa_flags = f.flags;
        addresses[i] = {};
        if (f.family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&addresses[i]);
            in->sin_family = AF_INET;
            ASSERT_EQ(inet_pton(AF_INET, f.address, &in->sin_addr), 1);
        } else if (f.family == AF_INET6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&addresses[i]);
            in6->sin6_family = AF_INET6;
            ASSERT_EQ(inet_pton(AF_INET6, f.address, &in6->sin6_addr), 1);
        }
        // getifaddrs may report an interface with a null address, so the gathering has to test the
        // pointer before it reads the family.
        list[i].ifa_addr = f.family == AF_UNSPEC ? nullptr : reinterpret_cast<sockaddr*>(&addresses[i]);
    }
    qor::sal::GetIPAddressesFrom(list.data());
    Names got;
    for (int i = 0; i < qor::sal::iNumAddrs; ++i) got.push_back(qor::sal::ip_names[i]);
    EXPECT_EQ(got, (Names{"127.0.0.1", "192.168.1.20", "172.16.0.9"}));

    // More interfaces than the table holds: the first ones are kept.
    std::vector<ifaddrs> many(40);
    std::vector<sockaddr_in> manyAddresses(40);
    std::vector<std::string> names(40);
    for (int i = 0; i < 40; ++i) {
        names[i] = "if" + std::to_string(i);
        manyAddresses[i] = {};
        manyAddresses[i].sin_family = AF_INET;
        // The sum is made in host order and then converted, so the last byte counts up: i = 31
        // gives 10.0.0.32.
        manyAddresses[i].sin_addr.s_addr = htonl(0x0A000001u + static_cast<unsigned>(i));
        many[i] = {};
        many[i].ifa_next = i + 1 < 40 ? &many[i + 1] : nullptr;
        many[i].ifa_name = names[i].data();
        many[i].ifa_flags = IFF_UP;
        many[i].ifa_addr = reinterpret_cast<sockaddr*>(&manyAddresses[i]);
    }
    qor::sal::GetIPAddressesFrom(many.data());
    EXPECT_EQ(qor::sal::iNumAddrs, qor::sal::kMaxIPAddresses);
    // Also shows that each gathering starts over. Had the 40 been added behind the three earlier
    // entries, entry 31 would be 10.0.0.29.
    EXPECT_STREQ(qor::sal::ip_names[31], "10.0.0.32");
}

TEST(PosixSocketOps, NonBlockingWaitingBytesAndNoDelayOnLoopbackSockets)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    // Without this the recv below would block for good, as nothing has been sent yet.
    ASSERT_TRUE(CNetiPhoneBase::SetSocketAsynchronous(pair[0], true));
    char byte = 0;
    EXPECT_EQ(recv(pair[0], &byte, 1, 0), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    // 0 means an open socket with nothing waiting, which callers must keep apart from the -1 of a
    // broken one.
    EXPECT_EQ(CNetiPhoneBase::DataToReceive(pair[0]), 0);
    ASSERT_EQ(send(pair[1], "hello", 5, 0), 5);
    EXPECT_EQ(CNetiPhoneBase::DataToReceive(pair[0]), 5);
    // TCP_NODELAY belongs to TCP, so the system refuses it on a Unix socket and the refusal has to
    // reach the caller.
    EXPECT_FALSE(CNetiPhoneBase::SetSocketNoDelay(pair[0], true)) << "no-delay on a datagram socket";
    close(pair[0]);
    close(pair[1]);
    // pair[0] still holds the old number. No descriptor may be opened between the close and these
    // two checks: POSIX gives out the lowest free number, so the TCP socket made below could
    // receive this very one.
    EXPECT_EQ(CNetiPhoneBase::DataToReceive(pair[0]), -1) << "a closed descriptor is a broken socket";
    EXPECT_FALSE(CNetiPhoneBase::SetSocketAsynchronous(pair[0], true));

    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(tcp, 0);
    EXPECT_TRUE(CNetiPhoneBase::SetSocketNoDelay(tcp, true));
    close(tcp);
}

TEST(PosixLookups, BothFamiliesAndTheirPorts)
{
    // The host names are passed as hashed strings, so the string manager has to be ready before
    // the first one is built.
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    struct TCase {
        const char* host;
        // 4242 proves the byte order, since unswapped on a little-endian machine it would read
        // 37392. 65535 is the same either way and tests the top of the range, where a signed
        // 16-bit value would turn negative.
        int port;
        const char* text;
    } cases[] = {{"127.0.0.1", 4242, "127.0.0.1"}, {"::1", 65535, "::1"}};
    for (const TCase& c : cases) {
        addrinfo hints{};
        // Only numeric addresses are accepted, so no name server is asked. The family stays open,
        // which lets one set of hints serve both rows.
        hints.ai_flags = AI_NUMERICHOST;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = reinterpret_cast<addrinfo*>(&hints); // must be set to null first
        ASSERT_TRUE(CNetiPhoneBase::RetriveAddressList(&list, qor::vyn::HashString<qor::vyn::CHStrMgrNS>(c.host),
                                                       c.port, &hints))
            << c.host;
        ASSERT_NE(list, nullptr);
        char host[64] = "", service[8] = "";
        EXPECT_TRUE(CNetiPhoneBase::GetNameInfo(list, host, sizeof host, service, sizeof service));
        EXPECT_STREQ(host, c.text);
        EXPECT_EQ(std::atoi(service), c.port);
        // A null host and a service size of 0 leave nothing to fill in, and that is answered with
        // false.
        EXPECT_FALSE(CNetiPhoneBase::GetNameInfo(list, nullptr, 0, service, 0)) << "asked with neither buffer";
        std::uint16_t port = 0;
        char text[64] = "";
        EXPECT_TRUE(CNetiPhoneBase::GetHostNameByAddr(list->ai_addr, text, sizeof text, &port));
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(CNetiPhoneBase::GetPortBySockAddr(list->ai_addr), c.port);
        char tiny[4] = "abc";
        // One byte holds only the closing zero. Unlike the address list, which is cut to fit, an
        // address that does not fit is a failure.
        EXPECT_FALSE(CNetiPhoneBase::GetHostNameByAddr(list->ai_addr, tiny, 1, &port));
        // The list belongs to the caller after a successful lookup and is released once per row.
        freeaddrinfo(list);
    }
    addrinfo* none = nullptr;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    // AI_NUMERICHOST makes this fail at once, without a query, and the list pointer must remain
    // null so that nobody frees it.
    EXPECT_FALSE(CNetiPhoneBase::RetriveAddressList(&none, qor::vyn::HashString<qor::vyn::CHStrMgrNS>("not an address"),
                                                    1, &hints));
    EXPECT_EQ(none, nullptr);
    sockaddr unix_address{};
    // A family that is neither IPv4 nor IPv6 is refused before the buffer is touched, hence the
    // check for "kept".
    unix_address.sa_family = AF_UNIX;
    char text[8] = "kept";
    EXPECT_FALSE(CNetiPhoneBase::GetHostNameByAddr(&unix_address, text, sizeof text, nullptr));
    EXPECT_STREQ(text, "kept");
}

TEST(PosixDiagnostics, ErrorTextsByName)
{
    // The texts are compared letter for letter. 0 and negative numbers get the same fallback as an
    // error without a text.
    struct TCase {
        int error;
        const char* text;
    } sockets[] = {
        {EINTR, "Its execution was interrupted by a signal."},
        {EAGAIN, "Resource temporarily unavailable"},
        {ETIMEDOUT, "Connection establishment timed out without establish-ing establishing ing a connection."},
        {EHOSTUNREACH, "The target host cannot be reached (e.g., down, discon-nected). disconnected)."},
        {ECONNREFUSED, "The attempt to connect was ignored (because the target is not listening for connections) "
                       "or explicitly rejected."},
        {EOPNOTSUPP, "Because socket is listening, no connection is allowed."},
        {0, "Unknown Socket Error"},
        {-7, "Unknown Socket Error"},
    };
    for (const TCase& c : sockets) EXPECT_STREQ(CNetiPhoneBase::GetErrorMsg(c.error), c.text) << c.error;

    // Set directly before the call, as any library call in between may change errno. The first
    // call reads and clears it, so the second one finds 0.
    errno = EADDRINUSE;
    EXPECT_STREQ(CNetiPhoneBase::GetLastErrorStr(), "The address is already in use.");
    EXPECT_STREQ(CNetiPhoneBase::GetLastErrorStr(), "Unknown Socket Error") << "errno was not cleared";

    // Resolver codes have their own table because their numbers overlap with errno: on Linux
    // HOST_NOT_FOUND and EPERM are both 1.
    EXPECT_STREQ(qor::sal::GetResolverErrorStr(HOST_NOT_FOUND), "No such host is known.");
    EXPECT_NE(std::strstr(qor::sal::GetResolverErrorStr(TRY_AGAIN), "authori-tative authoritative tative server"),
              nullptr);
    EXPECT_STREQ(qor::sal::GetResolverErrorStr(99), "Unknown Socket Error");

    struct TProtocol {
        int number;
        const char* text;
    } protocols[] = {{0, "dummy for IP"},
                     {3, "gateway^2 (deprecated)"},
                     {17, "user datagram protocol"},
                     {77, "UNOFFICIAL net disk proto"},
                     {41, "*** Unknown Protocol ***"}};
    for (const TProtocol& p : protocols) EXPECT_STREQ(CNetiPhoneBase::GetProtocolStr(p.number), p.text) << p.number;
    EXPECT_STREQ(CNetiPhoneBase::GetSocketTypeStr(1), "*** Unknown Socket Type ***");

    using qor::sal::TCFStreamError;
    // Domain and number are both looked at. -72000 has a text only in the NetServices domain;
    // -71999 lies just outside the known numbers and keeps the domain's prefix, while the other
    // domains give the bare fallback.
    struct TStream {
        TCFStreamError error;
        const char* text;
    } streams[] = {
        {{qor::sal::kCFStreamErrorDomainNetServices, -72000},
         "CFStreamErrorDomainNetServices: \"An error of unknown type has occured.\""},
        {{qor::sal::kCFStreamErrorDomainNetServices, -72004},
         "CFStreamErrorDomainNetServices: \"Bad Argument: Not used\""},
        {{qor::sal::kCFStreamErrorDomainNetServices, -71999}, "CFStreamErrorDomainNetServices: Unknown Error"},
        {{qor::sal::kCFStreamErrorDomainPOSIX, -72000}, "Unknown Error"},
        {{qor::sal::kCFStreamErrorDomainNetDB, -72000}, "Unknown Error"},
        {{qor::sal::kCFStreamErrorDomainCustom, 1}, "Unknown Error"},
        {{77, -72000}, "Unknown Error"},
    };
    for (const TStream& s : streams)
        EXPECT_STREQ(CNetiPhoneBase::GetCFStreamErrorStr(s.error), s.text) << s.error.domain << " " << s.error.error;
    // Called directly, the function uses the number alone, so the foreign domain 5 makes no
    // difference.
    EXPECT_STREQ(qor::sal::GetCFStreamErrorStr_kCFStreamErrorDomainNetServices({5, -72007}),
                 "CFStreamErrorDomainNetServices: \"The given CFNetServiceResolveWithTimeout has hit the timeout "
                 "before a successful resolve.\"")
        << "looked at the domain";
    EXPECT_STREQ(CNetiPhoneBase::GetCFStreamErrorStr_MacOSStatus({2, 5}), "Mac OS Status Error: Unknown Error");
}

TEST(AddressSpliter, CutsListTextsIntoNames)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    // Longer than one name can be: the first 255 characters form a name and the remaining 45 start
    // the next, so nothing is lost.
    const std::string longName(300, 'h');
    // An empty or null text gives one empty name, and "a;;b" an empty one in the middle, but the
    // separator at the end of "a;" adds none. A dot that ends the whole text is dropped, while one
    // before a separator stays.
    struct TCase {
        const char* text;
        Names names;
    } cases[] = {
        {"", {""}},
        {nullptr, {""}},
        {"10.0.0.2;192.168.1.5", {"10.0.0.2", "192.168.1.5"}},
        {"10.0.0.2.", {"10.0.0.2"}},
        {"rink.example.org.;10.0.0.1", {"rink.example.org.", "10.0.0.1"}},
        {"a;;b", {"a", "", "b"}},
        {"a;", {"a"}},
        {"192.168.100.20;10.0.0.1", {"192.168.100.20", "10.0.0.1"}},
        {longName.c_str(), {std::string(255, 'h'), std::string(45, 'h')}},
        {"::1;127.0.0.1", {"::1", "127.0.0.1"}},
    };
    for (const TCase& c : cases) {
        // A new splitter for each row, because Init adds to the names already held.
        qor::sal::CAddressSpliter split;
        ASSERT_TRUE(split.Init(c.text, false));
        Names got;
        for (const auto& n : split) got.push_back(n.c_str());
        EXPECT_EQ(got, c.names) << (c.text ? c.text : "null");
    }

    // Init appends; with local first the device's networks lead.
    qortest::CFakePlatformNet net; // own: 192.168.1.20 and 10.0.0.5
    // The fake network must be in place before this start and must outlive the matching end, so it
    // is declared first.
    ASSERT_TRUE(qor::salNetInit());
    qor::sal::CAddressSpliter split;
    ASSERT_TRUE(split.Init("8.8.8.8", false));
    ASSERT_TRUE(split.Init("example.org;10.0.0.7", true));
    Names got;
    for (const auto& n : split) got.push_back(n.c_str());
    EXPECT_EQ(got, (Names{"10.0.0.7", "8.8.8.8", "example.org"}));
    qor::salNetEnd();
}

using TrafficRates = qortest::CNetTestLoop;

TEST_F(TrafficRates, RatesOverWholeSecondsOfEachWindowWithPeaks)
{
    // The window's start and number of checks live in this object, while totals, rates and peaks
    // live in the stats, so one object has to serve all the runs.
    qor::sal::CalculateStats rates;
    qor::salNetStats stats;
    stats.mBytesReceived = 50000;
    stats.mBytesSent = 1000;
    // The window needs both its time and its checks: 19 quick runs, then
    // 5.4 s, which count as 5 whole seconds.
    for (int i = 0; i < 19; ++i) {
        rates.Run(&stats);
        ASSERT_EQ(stats.mReceivedPerSecond, 0u) << "run " << i;
    }
    mClock.AdvanceMili(5400);
    // The twentieth run closes the window: 50000 / 5 = 10000 received and 1000 / 5 = 200 sent per
    // second. Dividing by 5.4 would give 9259.
    rates.Run(&stats);
    EXPECT_EQ(stats.mReceivedPerSecond, 10000u) << "not over 5 whole seconds";
    EXPECT_EQ(stats.mSentPerSecond, 200u);
    EXPECT_EQ(stats.mMaxReceivedPerSecond, 10000u);

    // A quieter window lowers the rate, never the peak.
    stats.mBytesReceived += 5000;
    // 20 runs of 260 ms make 5200 ms, again 5 whole seconds. After 19 runs only 4940 ms have
    // passed, so time and checks are both reached on the last run.
    for (int i = 0; i < 20; ++i) {
        mClock.AdvanceMili(260);
        rates.Run(&stats);
    }
    // The byte counters are running totals, and only the growth within the window counts: 5000 / 5
    // = 1000. Nothing more was sent, so that rate falls to 0.
    EXPECT_EQ(stats.mReceivedPerSecond, 1000u);
    EXPECT_EQ(stats.mSentPerSecond, 0u);
    EXPECT_EQ(stats.mMaxReceivedPerSecond, 10000u);
    EXPECT_EQ(stats.mMaxSentPerSecond, 200u);
    // Null stats must be accepted; the check is that the call returns.
    rates.Run(nullptr);
}

TEST(InternetChecksum, OnesComplementOfTheWordSum)
{
    // The values are those of a little-endian machine. The carry row adds 0xFFFF + 0xFFFF + 0x0001
    // = 0x1FFFF, folds to 0x10000 and again to 0x0001, whose complement is 0xFFFE, so one fold is
    // not enough. The odd row adds 0x0201 + 0x0003 = 0x0204, complement 0xFDFB.
    struct TCase {
        std::vector<std::uint8_t> bytes;
        std::uint16_t sum;
    } cases[] = {
        {{}, 0xFFFF},
        {{0xFF, 0xFF}, 0x0000},
        {{0x00, 0xFF, 0xFF, 0x00}, 0x0000},             // words sum to 0xFFFF
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, 0xFFFE}, // carries folded back
        {{0x01, 0x02, 0x03}, 0xFDFB},                   // odd byte as a low byte
    };
    for (const TCase& c : cases)
        EXPECT_EQ(qor::sal::in_cksum(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size())), c.sum);
    // A filled-in checksum makes the whole sum check to 0.
    std::uint8_t request[64] = {8, 0, 0, 0, 0x34, 0x12, 2, 0};
    // The checksum field, bytes 2 and 3, must be zero during this pass. The words 0x0008, 0x1234
    // and 0x0002 add up to 0x123E, which gives 0xEDC1.
    const std::uint16_t sum = qor::sal::in_cksum(request, 64);
    // Copied in as it is, without a byte swap, since in_cksum reads its words in the same byte
    // order. 0x123E + 0xEDC1 is 0xFFFF, whose complement is 0.
    std::memcpy(request + 2, &sum, 2);
    EXPECT_EQ(qor::sal::in_cksum(request, 64), 0);
}

} // namespace
