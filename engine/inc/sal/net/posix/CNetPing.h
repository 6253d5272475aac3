#pragma once
// Round-trip measurement towards a host with ICMP echo requests, one a
// second at most, as every connection uses it.
//
// A ping opens a raw ICMP socket where the process may, a datagram ping
// socket otherwise; when neither opens (or the host has no IPv4 address)
// Start answers false and the ping stays idle: Update does nothing and
// GetValue reports nothing. Every time limit runs on the engine's clock.
// Main thread only.

#include <cstdint>

#include "vyn/net/msg/vynNetTimeOut.h"
#include "vyn/net/vynNetSocket.h"
#include "vyn/strings/HashString.h"

namespace qor::sal {

inline constexpr std::int32_t kEchoRequestSize = 64;
inline constexpr std::int32_t kEchoReplyReadSize = 192;

// Writes the 64-byte echo request: type 8, code 0, the checksum over the
// request, identifier and sequence in the machine's byte order, 56 zero
// bytes.
void BuildEchoRequest(std::uint8_t (&out)[kEchoRequestSize], std::uint16_t identifier, std::uint16_t sequence);

// Whether a received datagram is the echo reply to the request with this
// sequence. withIpHeader: the datagram starts with its IPv4 header (raw
// sockets), whose length the header gives (20 to 60 bytes); a ping socket's
// replies carry none. checkIdentifier: the identifier must match too (a
// ping socket's kernel rewrites it and routes only its own replies). Never
// reads beyond size.
[[nodiscard]] bool IsEchoReply(const std::uint8_t* bytes, std::int32_t size, bool withIpHeader, bool checkIdentifier,
                               std::uint16_t identifier, std::uint16_t sequence);

class CNetPingImp {
public:
    CNetPingImp();
    virtual ~CNetPingImp();
    CNetPingImp(const CNetPingImp&) = delete;
    CNetPingImp& operator=(const CNetPingImp&) = delete;

    // Finishes what ran, resolves host to its first IPv4 address, opens the
    // socket and sends the first request (sequence 2). True when measuring
    // started, also when that request could not be sent.
    virtual bool Start(const vyn::HashString<vyn::CHStrMgrNS>& host);
    // Closes the socket; the ping is idle.
    virtual void Finish();
    // Copies corrected round trip, round trip and the update interval at the
    // reply (milliseconds as 32-bit floats); true only when they are new
    // since the previous call.
    virtual bool GetValue(vynNetResponsePing* response);
    // Advances: gives up a reply after 3000 ms and 20 updates since Start,
    // sends the next request once 1000 ms and 20 updates passed since the
    // last reply or give-up, and takes a waiting reply.
    virtual void Update();

    bool IsStarted() const { return mStarted; }
    std::uint16_t GetSequence() const { return mSequence; }
    bool IsWaiting() const { return mWaiting; }

private:
    void Clear();
    void SendPing();
    void ReadPing();
    void NotifyReadPing();
    float MilliSince(unsigned long long tick) const;

    int mSocket = -1;
    std::uint8_t mTarget[16] = {}; // the IPv4 socket address of the host
    vynNetTimeOut mReplyTimeOut;
    vynNetTimeOut mIntervalTimeOut;
    bool mWaiting = false;
    std::uint16_t mSequence = 1;
    unsigned long long mSendTime = 0;
    unsigned long long mLastUpdate = 0;
    float mUpdateInterval = 0.f;
    bool mStarted = false;
    float mCorrectedRoundTrip = 0.f;
    float mRoundTrip = 0.f;
    float mIntervalAtReply = 0.f;
    bool mNewValue = false;
    bool mRaw = false;             // raw socket: replies carry the IPv4 header and our identifier
    std::uint16_t mIdentifier = 0; // the low 16 bits of the process id
};

// The handle a connection owns; it forwards to its implementation.
class CNetPing {
public:
    bool Start(const vyn::HashString<vyn::CHStrMgrNS>& host) { return mImp.Start(host); }
    void Finish() { mImp.Finish(); }
    void Update() { mImp.Update(); }
    [[nodiscard]] bool GetValue(vynNetResponsePing* out) { return mImp.GetValue(out); }
    bool IsStarted() const { return mImp.IsStarted(); }
    const CNetPingImp& Imp() const { return mImp; }

private:
    CNetPingImp mImp;
};

} // namespace qor::sal
