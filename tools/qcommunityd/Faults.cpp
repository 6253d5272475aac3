// Faults the server can be asked for (Faults.h).
#include "Faults.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dtl/refcount.h"
#include "dtl/type_id.h"
#include "vyn/net/msg/NetMsgHeader.h"

namespace qor::communityd {

namespace {

bool Milliseconds(const std::string& text, int& out)
{
    // Digits only, so signs and spaces are refused. Five characters at most keep strtol far from
    // overflow: "60000" passes, "60001" fails the limit below, and "000100" fails here for its
    // length. `out` changes only on success.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > 60000) return false;
    out = int(v);
    return true;
}

// A socket in front of an accepted one: everything passes unchanged, but
// the payload bytes of the version question are turned over as they are
// read. The bytes arrive as a stream of messages in pieces of any size, so
// each channel keeps where it is in the stream.
class CVersionRefusingSocket final : public vyn::INetSocket {
public:
    CVersionRefusingSocket(const vynNetSocket& inner, std::uint16_t askVersionId)
        : mInner(inner), mAskVersionId(askVersionId)
    {
        // The wrapper listens to the inner socket so that OnInner can pass its results on to
        // whoever listens to the wrapper.
        mInner.AddResultDelegate(TResultDelegate(this, &CVersionRefusingSocket::OnInner));
    }
    ~CVersionRefusingSocket() override
    {
        // The delegate holds a bare pointer to this object. The inner socket may outlive the
        // wrapper through other handles and would otherwise call into a destroyed object.
        mInner.RemoveResultDelegate(TResultDelegate(this, &CVersionRefusingSocket::OnInner));
    }

    std::int32_t GetState() const override { return mInner.GetState(); }
    std::int32_t GetType() const override { return mInner.GetType(); }
    std::uint16_t GetPort() const override { return mInner.GetPort(); }
    vyn::HashString<vyn::CHStrMgrNS> GetAddress() const override { return mInner.GetAddress(); }
    const vynNetStats* GetStats() const override { return mInner.GetStats(); }
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received) override { mInner.SetDrawTraza(sent, received); }
    void SetVersionError() override { mInner.SetVersionError(); }
    std::int32_t Send(const std::uint8_t* bytes, std::int32_t size, std::uint32_t flags) override
    {
        return mInner.Send(bytes, size, flags);
    }
    std::int32_t DataToReceive(std::uint32_t channel) const override { return mInner.DataToReceive(channel); }
    std::int32_t Receive(std::uint32_t channel, std::uint8_t* destination, std::int32_t capacity) override
    {
        const std::int32_t got = mInner.Receive(channel, destination, capacity);
        // Only the bytes really received are walked, so an error or an empty read leaves the
        // stream position alone. The channel test keeps the index within mStreams.
        if (got > 0 && channel < 2) Spoil(mStreams[channel], destination, got);
        return got;
    }
    void Reconnect() override
    {
        if (mInner.IsOk()) mInner.Get()->Reconnect();
    }
    bool ReconnectionFrom(INetSocket&) override { return false; }
    std::uintptr_t Kind() const override { return dtl::TypeId<CVersionRefusingSocket>(); }

private:
    // Kept between calls to Receive, since a header or a payload may be split over several reads.
    struct TStream {
        std::uint8_t mHeader[vynNetMsgHeader::kWireSize];
        std::int32_t mHave = 0;        // header bytes read
        std::int32_t mPayloadLeft = 0; // payload bytes of the current message still to come
        bool mSpoil = false;           // the current message is the version question
    };

    void Spoil(TStream& s, std::uint8_t* bytes, std::int32_t size) const
    {
        // Each byte belongs either to a payload or to a header. A 6-byte payload arriving as 4 and
        // 2 bytes takes mPayloadLeft from 6 to 2 and then to 0, and the byte after it starts a new
        // header. Inverting (0x01 becomes 0xFE) keeps the length, so the reader's framing still
        // holds.
        for (std::int32_t i = 0; i < size; ++i) {
            if (s.mPayloadLeft > 0) {
                if (s.mSpoil) bytes[i] = std::uint8_t(~bytes[i]);
                --s.mPayloadLeft;
                continue;
            }
            // Header bytes are copied but never altered, so the reader still sees the right
            // message id and size.
            s.mHeader[s.mHave++] = bytes[i];
            if (s.mHave < vynNetMsgHeader::kWireSize) continue;
            vynNetMsgHeader header;
            (void)vynNetMsgHeader::Read(s.mHeader, s.mHave, &header);
            // Cleared for the next message. When the payload size is 0, the very next byte is
            // taken as a header byte again.
            s.mHave = 0;
            s.mPayloadLeft = header.mDataSize;
            s.mSpoil = header.mMsgId == mAskVersionId;
        }
    }
    void OnInner(vynNetSocket&, vynNetSocket& other, EResult result, std::uint32_t channel)
    {
        Notify(result, channel, other);
    }

    vynNetSocket mInner;
    std::uint16_t mAskVersionId;
    TStream mStreams[2];
};

// F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
bool NonBlocking(int fd) { return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; }

} // namespace

bool ParseFaults(const std::string& text, TFaults& faults)
{
    // No text means no faults and leaves `faults` as it came. Otherwise names add up from left to
    // right; for close-half and delay the last one wins. On false, the names before the bad one
    // have already been set.
    if (text.empty()) return true;
    std::size_t at = 0;
    // The `<=` gives a trailing comma one more, empty item, which matches no name: "drop," is
    // refused, while "drop" ends the loop with `at` at 5, past its size of 4.
    while (at <= text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string f = text.substr(at, end - at);
        if (f == "drop")
            faults.mDrop = true;
        else if (f == "wrong-id")
            faults.mWrongId = true;
        else if (f == "no-result")
            faults.mNoResult = true;
        else if (f == "close-half=tcp")
            faults.mCloseHalf = TFaults::EHalf::eTcp;
        else if (f == "close-half=udp")
            faults.mCloseHalf = TFaults::EHalf::eUdp;
        else if (f == "refuse-version")
            faults.mRefuseVersion = true;
        else if (f == "withhold-pairing")
            faults.mWithholdPairing = true;
        else if (f.rfind("delay=", 0) != 0 || !Milliseconds(f.substr(6), faults.mDelayMs))
            return false;
        at = end + 1;
    }
    return true;
}

vynNetSocket RefusingVersion(const vynNetSocket& accepted, std::uint16_t askVersionId)
{
    // Reads must go through the returned socket. Bytes taken straight from `accepted` would miss
    // the inversion and put the wrapper out of step with the message stream.
    return vynNetSocket(dtl::NewRefCounted<CVersionRefusingSocket>(accepted, askVersionId));
}

bool CMuteListener::Start(const std::string& address, std::uint16_t port, int maxClients, std::string& error)
{
    // A second Start first closes the sockets and clients of the one before, so no descriptor is
    // left behind.
    Stop();
    mMaxClients = maxClients;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    // Only a numeric IPv4 address is accepted; a host name such as "localhost" is refused. No
    // socket is open yet, so there is nothing to close.
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
        error = "cannot listen on " + address + " (an IPv4 address is needed for this fault)";
        return false;
    }
    mTcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // The chain stops at the first failing call, so errno belongs to that call. SO_REUSEADDR has
    // to be set before bind to count, and the listener must not block because Frame accepts until
    // nothing is left.
    if (mTcp < 0 || setsockopt(mTcp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(mTcp, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || listen(mTcp, 16) != 0 ||
        !NonBlocking(mTcp)) {
        // The message is built before Stop, whose close calls may change errno.
        error = "cannot listen on " + address + " port " + std::to_string(port) + ": " + std::strerror(errno);
        Stop();
        return false;
    }
    // For port 0 the system picks a free port. Reading it back into `where` gives mPort the real
    // number and makes the datagram bind below ask for that same port instead of another free one.
    socklen_t size = sizeof where;
    (void)getsockname(mTcp, reinterpret_cast<sockaddr*>(&where), &size);
    mPort = ntohs(where.sin_port);
    // The datagram half on the same port, so a client's echo lands nowhere.
    mUdp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // TCP and UDP ports are separate, so this can fail although the listener is up. Stop then
    // closes both, so Start never leaves one half running.
    if (mUdp < 0 || bind(mUdp, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 || !NonBlocking(mUdp)) {
        error = "cannot bind the datagram port " + std::to_string(mPort) + ": " + std::strerror(errno);
        Stop();
        return false;
    }
    return true;
}

void CMuteListener::Stop()
{
    for (int fd : mClients) close(fd);
    mClients.clear();
    if (mTcp >= 0) close(mTcp);
    if (mUdp >= 0) close(mUdp);
    // The -1 marks both as closed: it keeps a repeated Stop from closing a descriptor number that
    // may since belong to something else, and makes Frame return at once.
    mTcp = mUdp = -1;
    mPort = 0;
}

void CMuteListener::Frame()
{
    if (mTcp < 0) return;
    // The flags are given here because an accepted socket does not inherit O_NONBLOCK on Linux.
    // Clients over the limit are accepted and closed at once rather than left in the backlog.
    // Clients that hung up are removed further down, so their places count as free only from the
    // next call.
    for (int fd; (fd = accept4(mTcp, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
        if (int(mClients.size()) >= mMaxClients)
            close(fd);
        else
            mClients.push_back(fd);
    }
    std::uint8_t scratch[2048];
    // An empty datagram returns 0 and is no end of stream, so only a negative result ends the
    // loop.
    while (recv(mUdp, scratch, sizeof scratch, 0) >= 0) {}
    // What a client sends is read and forgotten; a client that closed goes.
    for (std::size_t i = 0; i < mClients.size();) {
        ssize_t got;
        while ((got = recv(mClients[i], scratch, sizeof scratch, 0)) > 0) {}
        // On a TCP socket 0 means the peer has closed. EAGAIN only means nothing more has arrived,
        // so that client stays.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            close(mClients[i]);
            // The last client fills the gap and `i` stays put, so the moved one is looked at next.
            // Closing 5 in {5, 6, 7} leaves {7, 6}; the order is not kept.
            mClients[i] = mClients.back();
            mClients.pop_back();
        } else {
            ++i;
        }
    }
}

} // namespace qor::communityd
