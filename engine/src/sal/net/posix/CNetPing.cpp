// ICMP echo round trips on a non-blocking socket, polled from Update.
#include "sal/net/posix/CNetPing.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "sal/net/posix/CNetiPhoneBase.h"
#include "sal/net/socket/salNetStats.h"
#include "vyn/time/clock.h"

namespace qor::sal {

namespace {

constexpr std::int32_t kReplyTimeOutMs = 3000;
constexpr std::int32_t kIntervalMs = 1000;
constexpr std::int32_t kTimeOutChecks = 20;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;
constexpr std::int32_t kIcmpHeaderSize = 8;

std::uint16_t ReadWord(const std::uint8_t* p)
{
    std::uint16_t word;
    std::memcpy(&word, p, 2);
    return word;
}

} // namespace

// Identifier and sequence are copied in host byte order. The peer echoes these bytes unchanged and
// IsEchoReply reads them the same way, so no swap is needed.
void BuildEchoRequest(std::uint8_t (&out)[kEchoRequestSize], std::uint16_t identifier, std::uint16_t sequence)
{
    // Zeroing also clears the checksum field, which must be zero while the sum is computed; the
    // sum is therefore written last.
    std::memset(out, 0, sizeof out);
    out[0] = kEchoRequest;
    std::memcpy(out + 4, &identifier, 2);
    std::memcpy(out + 6, &sequence, 2);
    const std::uint16_t sum = in_cksum(out, kEchoRequestSize);
    std::memcpy(out + 2, &sum, 2);
}

// Accepts only the answer to the latest request. A raw socket is handed the IPv4 header too, and
// sees other processes' ICMP traffic, so there the identifier must match. On a ping socket the
// kernel sets the identifier and filters by it, so comparing with ours would reject good replies.
bool IsEchoReply(const std::uint8_t* bytes, std::int32_t size, bool withIpHeader, bool checkIdentifier,
                 std::uint16_t identifier, std::uint16_t sequence)
{
    if (!bytes || size < 1) return false;
    std::int32_t offset = 0;
    if (withIpHeader) {
        // The low four bits count the header's 32-bit words: 0x45 gives 5 * 4 = 20 bytes. Options
        // make it longer, and less than 20 is malformed.
        offset = (bytes[0] & 0x0F) * 4;
        if (offset < 20) return false;
    }
    // Keeps the reads up to icmp + 7 inside the data: with a 20-byte IP header at least 28 bytes
    // are needed.
    if (size < offset + kIcmpHeaderSize) return false;
    const std::uint8_t* icmp = bytes + offset;
    if (icmp[0] != kEchoReply) return false;
    if (checkIdentifier && ReadWord(icmp + 4) != identifier) return false;
    return ReadWord(icmp + 6) == sequence;
}

CNetPingImp::CNetPingImp() : mIdentifier(static_cast<std::uint16_t>(getpid() & 0xFFFF)) {}

CNetPingImp::~CNetPingImp() { Finish(); }

// Forgets the socket without closing it, so Finish has to come first, as in Start.
void CNetPingImp::Clear()
{
    mWaiting = mStarted = mNewValue = false;
    mSocket = -1;
    mSequence = 1;
    mSendTime = mLastUpdate = 0;
    mUpdateInterval = mCorrectedRoundTrip = mRoundTrip = mIntervalAtReply = 0.f;
}

// Ends any earlier run first, so it can be called again for another host. True means that a socket
// is open and polling can begin; it does not say that the first request went out.
bool CNetPingImp::Start(const vyn::HashString<vyn::CHStrMgrNS>& host)
{
    Finish();
    Clear();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (host.IsEmpty() || getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    // The hints ask for AF_INET only, which makes this cast valid. Just the first address is used,
    // and it is copied out before the list is freed.
    target.sin_addr = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
    static_assert(sizeof target == sizeof mTarget, "an IPv4 socket address is 16 bytes");
    std::memcpy(mTarget, &target, sizeof target);

    // A raw socket needs the privilege; a ping socket needs the system's
    // permission for the process's group. Without either there is no ping.
    mRaw = true;
    mSocket = CNetiPhoneBase::OpenSocket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (mSocket < 0) {
        mRaw = false;
        mSocket = CNetiPhoneBase::OpenSocket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    }
    if (mSocket < 0) return false;
    mReplyTimeOut.Set(kReplyTimeOutMs, kTimeOutChecks);
    mIntervalTimeOut.Set(kIntervalMs, kTimeOutChecks);
    mLastUpdate = vyn::time::GetCurrentTick();
    SendPing();
    mStarted = true;
    return true;
}

// Can be called repeatedly. The last measurement stays, so GetValue can still hand it out after
// the run has ended.
void CNetPingImp::Finish()
{
    if (mSocket >= 0) {
        close(mSocket);
        mSocket = -1;
    }
    mStarted = false;
}

float CNetPingImp::MilliSince(unsigned long long tick) const
{
    const unsigned long long now = vyn::time::GetCurrentTick();
    // Both ticks are unsigned, so without this test a clock behind tick would wrap to a huge
    // interval.
    if (now < tick) return 0.f;
    // Worked out in double and narrowed last. At 1,000,000,000 ticks a second, 2,500,000 ticks
    // give 2.5 ms.
    return static_cast<float>(static_cast<double>(now - tick) * 1000.0 /
                              static_cast<double>(vyn::time::GetTicksPerSecond()));
}

void CNetPingImp::SendPing()
{
    // Raised before sending, so after Clear the first request carries 2. From here on a reply to
    // an older request no longer matches.
    ++mSequence;
    std::uint8_t request[kEchoRequestSize];
    BuildEchoRequest(request, mIdentifier, mSequence);
    const ssize_t sent = sendto(mSocket, request, sizeof request, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(mTarget), sizeof mTarget);
    // If the send fails mWaiting stays false, so Update comes back here through the interval timer
    // and not the reply time-out.
    if (sent == kEchoRequestSize) {
        mWaiting = true;
        mSendTime = vyn::time::GetCurrentTick();
    }
}

// Alternates between waiting for a reply and waiting out the pause before the next request. A
// time-out only starts the pause. Replies are read on each call, so one that comes after the
// time-out still counts until the next SendPing changes the sequence.
void CNetPingImp::Update()
{
    if (!mStarted) return;
    // Measured before anything is read, since NotifyReadPing uses this interval for its
    // correction.
    mUpdateInterval = MilliSince(mLastUpdate);
    mLastUpdate = vyn::time::GetCurrentTick();
    if (mWaiting) {
        if (mReplyTimeOut.IsReached()) {
            mWaiting = false;
            mIntervalTimeOut.Reset();
        }
    } else if (mIntervalTimeOut.IsReached()) {
        SendPing();
    }
    ReadPing();
}

void CNetPingImp::ReadPing()
{
    // Every datagram waiting is read, so foreign traffic cannot hold up the
    // reply behind it; the count is bounded by what is queued now.
    for (int i = 0; i < 64 && mSocket >= 0; ++i) {
        // Zero can mean an empty queue or a waiting datagram without data. The recv tells them
        // apart: it fails on an empty queue, which ends the loop, and removes an empty datagram.
        if (CNetiPhoneBase::DataToReceive(mSocket) <= 0) {
            // A zero-length datagram still has to leave the queue.
            std::uint8_t none;
            if (recv(mSocket, &none, sizeof none, MSG_DONTWAIT) < 0) return;
            continue;
        }
        std::uint8_t reply[kEchoReplyReadSize];
        const ssize_t got = recvfrom(mSocket, reply, sizeof reply, MSG_DONTWAIT, nullptr, nullptr);
        if (got < 0) return;
        if (IsEchoReply(reply, static_cast<std::int32_t>(got), mRaw, mRaw, mIdentifier, mSequence)) NotifyReadPing();
    }
}

// A reply is noticed only when Update runs, so the measured time includes polling delay. The
// corrected value takes off one whole update interval: 50 ms measured with 16 ms between updates
// gives 34 ms. The interval is kept beside it so that a reader can undo this.
void CNetPingImp::NotifyReadPing()
{
    mRoundTrip = MilliSince(mSendTime);
    mIntervalAtReply = mUpdateInterval;
    mCorrectedRoundTrip = mRoundTrip - mUpdateInterval;
    mNewValue = true;
    mWaiting = false;
    mIntervalTimeOut.Reset();
}

// The result tells whether a reply came in since the last call, and asking clears that, even with
// a null response. The values are copied either way, so with false they are the previous ones.
bool CNetPingImp::GetValue(vynNetResponsePing* response)
{
    if (response) {
        const float values[3] = {mCorrectedRoundTrip, mRoundTrip, mIntervalAtReply};
        static_assert(sizeof values == sizeof response->mValues, "three 32-bit floats");
        std::memcpy(response->mValues, values, sizeof values);
    }
    const bool fresh = mNewValue;
    mNewValue = false;
    return fresh;
}

} // namespace qor::sal
