// Ping: the echo request's bytes, which datagrams count as its reply, and a
// live measurement to 127.0.0.1 on the driven clock where the process may
// open an ICMP socket.
#include "sal/net/posix/CNetPing.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NetTestLoop.h"
#include "sal/net/socket/salNetStats.h"
#include "vyn/strings/CHStrMgr.h"

using qor::sal::CNetPing;

namespace {

// Type 8 with code 0 is an ICMP echo request. The identifier sits at byte 4 and the sequence
// number at byte 6, both in the machine's own byte order, as the plain copies show; everything
// from byte 8 on is zero.
TEST(EchoRequest, LayoutAndChecksum)
{
    std::uint8_t request[qor::sal::kEchoRequestSize];
    qor::sal::BuildEchoRequest(request, 0x1234, 0xBEEF);
    EXPECT_EQ(request[0], 8);
    EXPECT_EQ(request[1], 0);
    std::uint16_t id, seq;
    std::memcpy(&id, request + 4, 2);
    std::memcpy(&seq, request + 6, 2);
    EXPECT_EQ(id, 0x1234);
    EXPECT_EQ(seq, 0xBEEF);
    for (int i = 8; i < qor::sal::kEchoRequestSize; ++i) EXPECT_EQ(request[i], 0) << i;
    // An Internet checksum taken over data that already includes its own checksum comes to 0, so
    // this needs no expected value.
    EXPECT_EQ(qor::sal::in_cksum(request, qor::sal::kEchoRequestSize), 0) << "checksum does not verify";
}

// A reply as it arrives: an optional IPv4 header of ihl words, then the
// ICMP header.
std::vector<std::uint8_t> Reply(int ihl, std::uint8_t type, std::uint16_t id, std::uint16_t seq, int size = -1)
{
    // Room for the header plus 64 bytes of ICMP: with ihl 5 that is 20 + 64 = 84.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(ihl * 4 + 64), 0);
    // The high half of the first byte is the IP version, the low half the header length in 32-bit
    // words, so ihl 5 gives 0x45.
    if (ihl) bytes[0] = static_cast<std::uint8_t>(0x40 | ihl);
    std::uint8_t* icmp = bytes.data() + ihl * 4;
    icmp[0] = type;
    std::memcpy(icmp + 4, &id, 2);
    std::memcpy(icmp + 6, &seq, 2);
    // Cut only after the fields are written. A header of 20 bytes and 8 of ICMP make 28, so 27
    // loses the last byte of the sequence number.
    if (size >= 0) bytes.resize(static_cast<std::size_t>(size));
    return bytes;
}

// Raw datagrams carry an IP header, whose stated length decides where the ICMP part begins, and
// must match both identifier and sequence. A ping socket delivers no header and may have its
// identifier rewritten, so 9999 passes where 77 was asked for, but the length is still checked.
TEST(EchoRequest, WhichDatagramsAreTheReply)
{
    struct TCase {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool raw;
        bool accepted;
    } cases[] = {
        {"raw reply", Reply(5, 0, 77, 2), true, true},
        {"raw reply, exactly 28 bytes", Reply(5, 0, 77, 2, 28), true, true},
        {"raw reply cut short", Reply(5, 0, 77, 2, 27), true, false},
        {"raw reply after header options", Reply(6, 0, 77, 2), true, true},
        {"header length below 20", Reply(4, 0, 77, 2), true, false},
        {"our own request", Reply(5, 8, 77, 2), true, false},
        {"another identifier", Reply(5, 0, 78, 2), true, false},
        {"an older request", Reply(5, 0, 77, 1), true, false},
        {"ping socket reply, identifier rewritten", Reply(0, 0, 9999, 2), false, true},
        {"ping socket reply cut short", Reply(0, 0, 77, 2, 7), false, false},
        {"empty", {}, false, false},
    };
    // One value feeds both flags, so the rows cover only the pairs where they agree.
    for (const TCase& c : cases)
        EXPECT_EQ(qor::sal::IsEchoReply(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()), c.raw, c.raw, 77, 2),
                  c.accepted)
            << c.what;
    EXPECT_FALSE(qor::sal::IsEchoReply(nullptr, 64, false, false, 77, 2));
}

using Ping = qortest::CNetTestLoop;

TEST_F(Ping, WithoutAHostItStaysIdle)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    CNetPing ping;
    EXPECT_FALSE(ping.Start(qor::vyn::HashString<qor::vyn::CHStrMgrNS>("")));
    EXPECT_FALSE(ping.IsStarted());
    // An update after a failed start must be harmless and produce no value to fetch.
    ping.Update();
    qor::vynNetResponsePing value;
    EXPECT_FALSE(ping.GetValue(&value));
}

TEST_F(Ping, MeasuresLoopbackAndSpacesItsRequests)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    CNetPing ping;
    // Whether the process may open such a socket depends on the machine, so a refusal skips the
    // test after checking that the object stayed idle.
    if (!ping.Start(qor::vyn::HashString<qor::vyn::CHStrMgrNS>("127.0.0.1"))) {
        // Neither a raw nor a ping socket may be opened here: idle.
        EXPECT_FALSE(ping.IsStarted());
        GTEST_SKIP() << "no ICMP socket for this process";
    }
    EXPECT_EQ(ping.Imp().GetSequence(), 2) << "the first request carries 2";
    ASSERT_TRUE(ping.Imp().IsWaiting()) << "the first request was not sent";

    // The reply arrives in real time; the engine clock moves 5 ms a turn.
    qor::vynNetResponsePing value;
    bool got = false;
    // Up to 400 turns with a 1 ms sleep give a reply about 0.4 s of real time, while the driven
    // clock advances at most 2 s.
    for (int i = 0; i < 400 && !got; ++i) {
        mClock.AdvanceMili(5);
        ping.Update();
        got = ping.GetValue(&value);
        if (!got) usleep(1000);
    }
    ASSERT_TRUE(got) << "no reply from 127.0.0.1";
    float values[3];
    std::memcpy(values, value.mValues, sizeof values);
    EXPECT_GT(values[1], 0.f);
    EXPECT_FLOAT_EQ(values[2], 5.f) << "the update interval at the reply";
    // The first value is the second less the update interval, here 5 ms.
    EXPECT_FLOAT_EQ(values[0], values[1] - values[2]);
    // A measurement is handed out once; the next call has nothing until another reply arrives.
    EXPECT_FALSE(ping.GetValue(&value)) << "the same value reported twice";

    // The next request waits for both 1000 ms and 20 updates after the reply.
    for (int i = 0; i < 20; ++i) {
        mClock.AdvanceMili(50);
        ping.Update();
        // After 20 turns of 50 ms the clock has moved exactly 1000 ms and still nothing is sent;
        // the limits have to be passed, not just reached. The 21st update, at 1050 ms, sends
        // request 3.
        ASSERT_EQ(ping.Imp().GetSequence(), 2) << "sent early, update " << i;
    }
    mClock.AdvanceMili(50);
    ping.Update();
    EXPECT_EQ(ping.Imp().GetSequence(), 3);
    ping.Finish();
    EXPECT_FALSE(ping.IsStarted());
    ping.Update();
    EXPECT_EQ(ping.Imp().GetSequence(), 3);
}

} // namespace
