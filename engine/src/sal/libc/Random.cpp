// The game's random numbers: a SplitMix64 step per draw, folded onto
// 0..RAND_MAX. Every seed, 0 included, gives a full-period sequence.
#include "sal/libc/Random.h"

namespace qor::sal {

int CRandom::Next()
{
    mState += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = mState;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The high bits are the best mixed; RAND_MAX + 1 is a power of two on the
    // usual C libraries, so the modulo keeps the draws even there.
    return static_cast<int>((z >> 32) % (static_cast<std::uint64_t>(kRandMax) + 1u));
}

namespace {
CRandom gShared;
} // namespace

int Rand() { return gShared.Next(); }

void SeedRand(std::uint32_t seed) { gShared.Seed(seed); }

} // namespace qor::sal
