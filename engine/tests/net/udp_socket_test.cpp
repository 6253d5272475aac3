// The platform UDP socket over real loopback sockets (127.0.0.1 and ::1,
// listeners on port 0): the chosen port written back, datagrams both ways
// with their sources, datagrams that are no frames dropped without closing
// the socket, peer records of both families, and names that do not resolve;
// the outbox (small datagrams leave together, in order, at a flush, a pump,
// a larger send or a close) and batched reads.
#include "sal/net/posix/CSocketUdpImp_Posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sal/net/posix/CRunLoop.h"
#include "sal/net/socket/CSocketUdp.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor::sal;
using HName = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace {

// A socket's owner that only records what it hears.
struct TOwner final : CSocketUdp {
    std::vector<ISocket::EResult> now;
    // The delegate holds this object's address, so the tests declare each owner before its socket:
    // the owner is then destroyed last, and a result reported while the socket closes still finds
    // it.
    TOwner() { SetResultDelegate(TResultDelegate(this, &TOwner::OnResult)); }
    void SetHost(const char* host) { mHostText = HName(host); }
    void OnResult(ISocket*, ISocket*, EResult r) { now.push_back(r); }
};

// Builds a frame as a 12-byte header written by TCabUdpMsg with the payload copied in behind it,
// so "hello" gives 17 bytes and an empty payload would give just 12.
std::vector<std::uint8_t> FrameBytes(const std::string& payload)
{
    std::vector<std::uint8_t> bytes(12 + payload.size());
    TCabUdpMsg h;
    h.mKind = eUdpData;
    h.Write(bytes.data());
    std::memcpy(bytes.data() + 12, payload.data(), payload.size());
    return bytes;
}

// Pumps until the socket holds count datagrams: at most 300 turns of a
// millisecond.
bool WaitFor(CSocketUdpImp_Posix& socket, std::uint32_t count)
{
    // Pumping comes before the check, so datagrams that are already waiting are found without a
    // sleep. The same pump sends what sockets of this loop keep in their outboxes, so a test need
    // not flush before it waits. Nothing is taken from the queue here.
    for (int i = 0; i < 300; ++i) {
        CRunLoop::GetCurrent().Pump();
        if (socket.Queued() >= count) return true;
        usleep(1000);
    }
    return false;
}

class UdpSocket : public ::testing::Test {
protected:
    // Names are built as HName in the tests, so the string manager has to be up first; a failed
    // assertion here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }
};

TEST_F(UdpSocket, DatagramsTravelBothWaysOverBothFamilies)
{
    // Each turn builds fresh owners and sockets, which close at the end of the turn, so the second
    // family starts without queues or results from the first.
    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        TOwner serverOwner, clientOwner;
        serverOwner.SetHost(host);
        CSocketUdpImp_Posix server(&serverOwner), client(&clientOwner);
        ASSERT_TRUE(server.CreateSocket(ISocket::eServer));
        ASSERT_NE(serverOwner.GetPort(), 0) << "the chosen port was not written back";
        ASSERT_TRUE(client.CreateSocket(ISocket::eClient));
        // Only the server's port is written back to its owner; a client's owner keeps 0 although
        // its socket can send and receive.
        EXPECT_EQ(clientOwner.GetPort(), 0);

        const TSocketIpPort to = client.GetIp_Port(HName(host), serverOwner.GetPort());
        ASSERT_TRUE(to.IsValid());
        const auto hello = FrameBytes("hello");
        // The result counts the header too: 12 + 5 = 17. It comes back at once, even if the
        // datagram is still waiting in the outbox.
        ASSERT_EQ(client.SendTo(hello.data(), static_cast<std::int32_t>(hello.size()), &to), 17);
        ASSERT_TRUE(WaitFor(server, 1));
        ISocketUdpMsg msg;
        TSocketIpPort address;
        ASSERT_TRUE(server.ReceiveFrom(&msg, &address));
        EXPECT_FALSE(address.IsValid()) << "the source goes in the message";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(msg.Bytes()) + 12, 5), "hello");
        EXPECT_EQ(msg.From().mFamily, host[0] == ':' ? 6 : 4);

        const auto back = FrameBytes("back");
        // The source recorded in the message serves directly as the destination of the reply,
        // which shows that the record is complete. The size is 12 + 4 = 16.
        ASSERT_EQ(server.SendTo(back.data(), static_cast<std::int32_t>(back.size()), &msg.From()), 16);
        ASSERT_TRUE(WaitFor(client, 1));
        ASSERT_TRUE(client.ReceiveFrom(&msg, nullptr));
        EXPECT_EQ(msg.PayloadLength(), 4);
        // The handle still holds "back" from the call before, so this failing receive also has to
        // clear it.
        EXPECT_FALSE(client.ReceiveFrom(&msg, nullptr));
        EXPECT_FALSE(msg.IsOk()) << "an empty queue left a message in the handle";
        EXPECT_TRUE(serverOwner.now.empty() && !serverOwner.HasDeferredResult());
    }
}

TEST_F(UdpSocket, DatagramsThatAreNoFramesAreDroppedAndTheSocketStays)
{
    TOwner owner;
    owner.SetHost("127.0.0.1");
    CSocketUdpImp_Posix server(&owner);
    ASSERT_TRUE(server.CreateSocket(ISocket::eServer));
    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(owner.GetPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::vector<std::uint8_t> huge(kUdpMaxDatagram + 100, 0);
    const auto frame = FrameBytes("ok");
    // An empty datagram, which UDP allows, one that is a byte short of the 12-byte header, and one
    // 100 bytes over the largest accepted size.
    const std::size_t sizes[] = {0, 11, huge.size()};
    for (std::size_t size : sizes)
        ASSERT_EQ(sendto(raw, huge.data(), size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(size));
    // The good frame goes last as a marker: loopback keeps the order, so once it is queued the
    // three bad ones have already been read.
    ASSERT_EQ(sendto(raw, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(frame.size()));
    ASSERT_TRUE(WaitFor(server, 1));
    for (int i = 0; i < 5; ++i) CRunLoop::GetCurrent().Pump();
    EXPECT_EQ(server.Queued(), 1u) << "a datagram that is no frame was queued";
    EXPECT_TRUE(server.IsSocketOk()) << "a hostile datagram closed the shared socket";
    EXPECT_TRUE(!owner.HasDeferredResult());
    close(raw);

    server.End();
    EXPECT_FALSE(server.IsSocketOk());
    // No pump runs between End and this check, so the result must be delivered during End itself,
    // and exactly once.
    EXPECT_EQ(owner.now, std::vector<ISocket::EResult>{ISocket::eError});
    const auto bytes = FrameBytes("x");
    TSocketIpPort peer = server.GetIp_Port(HName("127.0.0.1"), 9);
    EXPECT_EQ(server.SendTo(bytes.data(), 13, &peer), -1);
}

// A plain datagram socket on 127.0.0.1 that sees what leaves, in order.
struct TRawPeer {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    TRawPeer()
    {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The address still has port 0 here, so the system picks one; getsockname then puts it
        // into the same field, in network byte order. These are EXPECT checks because ASSERT
        // returns from its function, which a constructor does not allow.
        EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    }
    // The descriptor belongs to this object alone; a copy would close it a second time, so peers
    // are handed around by reference.
    ~TRawPeer() { close(fd); }
    // The payloads waiting now (loopback delivers at the send), in order.
    std::vector<std::string> Take()
    {
        std::vector<std::string> got;
        // A longer datagram would be cut off here, so payloads compared through Take must fit in
        // 2048 - 12 = 2036 bytes.
        std::uint8_t buffer[2048];
        // MSG_DONTWAIT makes recv return -1 when nothing is waiting, which ends the loop. A
        // datagram under 12 bytes would end it too, leaving later ones unread.
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 12;)
            got.emplace_back(reinterpret_cast<const char*>(buffer) + 12, static_cast<std::size_t>(n - 12));
        return got;
    }
};

TEST_F(UdpSocket, SmallDatagramsLeaveTogetherInOrderAtAFlushAPumpALargerSendOrTheClose)
{
    TOwner owner;
    CSocketUdpImp_Posix client(&owner);
    ASSERT_TRUE(client.CreateSocket(ISocket::eClient));
    TRawPeer peer;
    // GetIp_Port takes the port in host order while the socket address holds it in network order,
    // hence ntohs.
    const TSocketIpPort to = client.GetIp_Port(HName("127.0.0.1"), ntohs(peer.address.sin_port));
    // A failed ASSERT leaves only this lambda, so the test goes on, marked as failed. SendTo
    // returns the full size for a kept datagram as well, so only the peer can tell whether it has
    // left.
    auto send = [&](const std::string& payload) {
        const auto bytes = FrameBytes(payload);
        ASSERT_EQ(client.SendTo(bytes.data(), static_cast<std::int32_t>(bytes.size()), &to),
                  static_cast<std::int32_t>(bytes.size()));
    };
    using Texts = std::vector<std::string>;

    send("a");
    send("b");
    EXPECT_EQ(peer.Take(), Texts{}) << "a small datagram left before a flush";
    CRunLoop::GetCurrent().Pump();
    EXPECT_EQ(peer.Take(), (Texts{"a", "b"})) << "the pump did not send what was kept";

    send("c");
    client.Flush();
    EXPECT_EQ(peer.Take(), Texts{"c"});
    send("e"); // the frame's end, as the shell flushes
    CRunLoop::GetCurrent().Flush();
    EXPECT_EQ(peer.Take(), Texts{"e"});

    // A datagram too large to keep goes at once, after the kept ones.
    const std::string large(CSocketUdpImp_Posix::kOutboxDatagram, 'L');
    // "d" is small enough to be kept. The next payload alone fills kOutboxDatagram and its header
    // adds 12 bytes, so it is sent directly; the outbox has to be emptied first or the peer would
    // see the two reversed.
    send("d");
    send(large);
    EXPECT_EQ(peer.Take(), (Texts{"d", large}));

    // A full outbox leaves by itself; nothing is lost or reordered.
    Texts many;
    // Six more than the outbox holds: the first kOutboxSize leave without a flush and the last six
    // wait for the pump. Each payload is its own index, so a lost or swapped datagram shows in the
    // comparison.
    for (int i = 0; i < CSocketUdpImp_Posix::kOutboxSize + 6; ++i) {
        many.push_back(std::to_string(i));
        send(many.back());
    }
    EXPECT_EQ(peer.Take(), Texts(many.begin(), many.begin() + CSocketUdpImp_Posix::kOutboxSize));
    CRunLoop::GetCurrent().Pump();
    EXPECT_EQ(peer.Take(), Texts(many.begin() + CSocketUdpImp_Posix::kOutboxSize, many.end()));

    // What was sent before the close still leaves; nothing is kept after.
    send("last");
    client.End();
    EXPECT_EQ(peer.Take(), Texts{"last"});
    const auto bytes = FrameBytes("late");
    // A closed socket refuses the datagram with -1 instead of keeping it, and the pump below
    // confirms that nothing leaves later.
    EXPECT_EQ(client.SendTo(bytes.data(), static_cast<std::int32_t>(bytes.size()), &to), -1);
    CRunLoop::GetCurrent().Pump();
    EXPECT_EQ(peer.Take(), Texts{});
    EXPECT_EQ(owner.now, std::vector<ISocket::EResult>{ISocket::eError}) << "only the close reports";
}

TEST_F(UdpSocket, ManyDatagramsAreReadInBatchesInOrderWithTheirSources)
{
    TOwner owner;
    owner.SetHost("127.0.0.1");
    CSocketUdpImp_Posix server(&owner);
    ASSERT_TRUE(server.CreateSocket(ISocket::eServer));
    TRawPeer a, b;
    sockaddr_in to = a.address;
    to.sin_port = htons(owner.GetPort());
    // More than one pump's limit of 64, so reading them all takes at least two: 64, then the
    // remaining 36.
    constexpr int kCount = 100;
    for (int i = 0; i < kCount; ++i) {
        const auto bytes = FrameBytes(std::to_string(i));
        // Every third datagram comes from b (0, 3, 6 and so on) and the others from a, so sources
        // change within a batch and an address paired with the wrong datagram is noticed.
        const TRawPeer& from = i % 3 ? a : b;
        ASSERT_EQ(sendto(from.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    }
    CRunLoop::GetCurrent().Pump();
    EXPECT_EQ(server.Queued(), 64u) << "one pump reads at most 64 datagrams (the rest stay ready)";
    ASSERT_TRUE(WaitFor(server, kCount));
    for (int i = 0; i < kCount; ++i) {
        ISocketUdpMsg msg;
        ASSERT_TRUE(server.ReceiveFrom(&msg, nullptr));
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(msg.Bytes()) + 12, static_cast<std::size_t>(msg.PayloadLength())),
            std::to_string(i));
        // Both sides are in network byte order, so they compare without conversion.
        EXPECT_EQ(msg.From().mPort, (i % 3 ? a : b).address.sin_port) << "datagram " << i;
    }
    EXPECT_TRUE(owner.now.empty());
}

TEST(UdpPeers, RecordsOfBothFamiliesAndNoneForWhatDoesNotResolve)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(4000);
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const TSocketIpPort v4 = IpPortFromSockAddr(reinterpret_cast<const sockaddr*>(&in));
    EXPECT_EQ(v4.mFamily, 4);
    EXPECT_EQ(v4.mIp4, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(v4.mPort, htons(4000));

    // The same peer seen through a dual-stack socket is the same record.
    sockaddr_storage mapped;
    // On an IPv6 socket the IPv4 peer is written as the mapped address ::ffff:127.0.0.1. Reading
    // it back must give family 4 again, or one peer would have two unequal records.
    ASSERT_EQ(SockAddrFromIpPort(v4, AF_INET6, &mapped), sizeof(sockaddr_in6));
    EXPECT_EQ(IpPortFromSockAddr(reinterpret_cast<const sockaddr*>(&mapped)), v4);
    sockaddr_storage back;
    ASSERT_EQ(SockAddrFromIpPort(v4, AF_INET, &back), sizeof(sockaddr_in));
    // The comparison covers the whole structure, including its sin_zero padding, so the conversion
    // has to clear those bytes too.
    EXPECT_EQ(std::memcmp(&back, &in, sizeof in), 0);

    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    in6.sin6_port = htons(5);
    const TSocketIpPort v6 = IpPortFromSockAddr(reinterpret_cast<const sockaddr*>(&in6));
    EXPECT_EQ(v6.mFamily, 6);
    EXPECT_NE(v6, v4);
    // A length of 0 means that the peer cannot be expressed in the socket's family; the opposite
    // direction, IPv4 over IPv6, works through mapping.
    EXPECT_EQ(SockAddrFromIpPort(v6, AF_INET, &back), 0u) << "an IPv6 peer through an IPv4 socket";

    const TSocketIpPort none;
    EXPECT_FALSE(none.IsValid());
    // A default record has all bits set in both address and port, and IsValid reports it as no
    // peer.
    EXPECT_EQ(none.mIp4, 0xFFFFFFFFu);
    EXPECT_EQ(none.mPort, 0xFFFF);
    // This test does not use the UdpSocket fixture, so it starts the string manager itself before
    // building its first HName.
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    TOwner owner;
    CSocketUdpImp_Posix socket(&owner);
    EXPECT_EQ(socket.GetIp_Port(HName(""), 7), none);
}

} // namespace
