// Traffic rates and the Internet checksum.
#include "sal/net/socket/salNetStats.h"

#include <cstring>

namespace qor::sal {

// Turns running byte totals into per-second rates with their peaks, and computes the ones'
// complement checksum used in Internet headers. Run does nothing until its window has passed; then
// it divides the bytes added since the last window by the window's seconds and keeps the totals
// for the next.
CalculateStats::CalculateStats() { mWindow.Set(kWindowMs, kWindowChecks); }

void CalculateStats::Run(salNetStats* stats)
{
    if (!stats || !mWindow.IsReached()) return;
    std::int32_t seconds = mWindow.GetTime() / 1000;
    if (seconds < 1) seconds = 1; // only when the window was set shorter than a second
    // Totals wrap; their difference over a window does not.
    const auto received = static_cast<std::int32_t>(stats->mBytesReceived - mPreviousReceived);
    const auto sent = static_cast<std::int32_t>(stats->mBytesSent - mPreviousSent);
    stats->mReceivedPerSecond = static_cast<std::uint32_t>(received / seconds);
    stats->mSentPerSecond = static_cast<std::uint32_t>(sent / seconds);
    if (stats->mReceivedPerSecond > stats->mMaxReceivedPerSecond)
        stats->mMaxReceivedPerSecond = stats->mReceivedPerSecond;
    if (stats->mSentPerSecond > stats->mMaxSentPerSecond) stats->mMaxSentPerSecond = stats->mSentPerSecond;
    mPreviousReceived = stats->mBytesReceived;
    mPreviousSent = stats->mBytesSent;
    mWindow.Reset();
}

// Sums 16-bit words in the machine's byte order, an odd last byte padded with zero. Carries are
// folded until none is left: 0x1FFFF gives 0x10000, then 1. Null input gives 0xFFFF.
std::uint16_t in_cksum(const void* words, std::int32_t length)
{
    const auto* bytes = static_cast<const std::uint8_t*>(words);
    std::uint32_t sum = 0;
    if (bytes) {
        std::int32_t i = 0;
        for (; i + 1 < length; i += 2) {
            std::uint16_t word;
            std::memcpy(&word, bytes + i, 2);
            sum += word;
        }
        if (i < length) {
            std::uint16_t word = 0;
            std::memcpy(&word, bytes + i, 1);
            sum += word;
        }
    }
    while (sum >> 16) sum = (sum & 0xFFFFu) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

} // namespace qor::sal
