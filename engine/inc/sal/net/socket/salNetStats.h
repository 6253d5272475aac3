#pragma once
// The traffic counters of one platform socket, and the rates computed from
// them.

#include <cstdint>

#include "vyn/net/msg/vynNetTimeOut.h"

namespace qor {

// Eight unsigned 32-bit counters in this order (engine sockets hand them out
// as the first 32 bytes of their statistics). The sockets add to the totals
// as bytes move; CalculateStats keeps the rates.
struct salNetStats {
    std::uint32_t mBytesReceived = 0;
    std::uint32_t mBytesSent = 0;
    std::uint32_t mReceivedPerSecond = 0;
    std::uint32_t mSentPerSecond = 0;
    std::uint32_t mMaxReceivedPerSecond = 0;
    std::uint32_t mMaxSentPerSecond = 0;
    std::uint32_t mResends = 0;
    std::uint32_t mBytesResent = 0;
};
static_assert(sizeof(salNetStats) == 32, "the counters are read as 32 bytes");

namespace sal {

// Turns the byte totals into bytes per second over windows of 5000 ms and
// 20 runs on the engine clock, keeping the highest rates seen.
class CalculateStats {
public:
    static constexpr std::int32_t kWindowMs = 5000;
    static constexpr std::int32_t kWindowChecks = 20;

    CalculateStats();
    // Once the window is reached: the rates over its whole seconds, the
    // peaks raised, the totals remembered and the window restarted. A null
    // record changes nothing.
    void Run(salNetStats* stats);
    // When the window waits for the clock alone: true, with the clock
    // millisecond from which the next Run computes the rates.
    bool DueAt(std::int32_t* atMs) const { return mWindow.DueAt(atMs); }

private:
    std::uint32_t mPreviousReceived = 0;
    std::uint32_t mPreviousSent = 0;
    vynNetTimeOut mWindow;
};

// The Internet checksum (RFC 1071) of length bytes: the ones' complement of
// the ones'-complement sum of the 16-bit words in memory order, an odd last
// byte taken as a word whose other byte is 0. A null buffer sums to nothing.
std::uint16_t in_cksum(const void* words, std::int32_t length);

} // namespace sal

} // namespace qor
