#pragma once
// System layer: the game's random numbers, with the C library's rand
// contract (values 0 to RAND_MAX; the same seed gives the same sequence) but
// with a generator of our own, so a sequence is the same on every platform
// and a test can replay it.
//
// Rand and SeedRand share one generator, used on the main thread only (no
// lock). It starts as if seeded with 1, as the C library's does.

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace qor::sal {

// The largest value a draw gives.
inline constexpr int kRandMax = RAND_MAX;

// A generator of its own state: for code (and tests) that must not disturb
// the shared sequence.
class CRandom {
public:
    explicit CRandom(std::uint32_t seed = 1u) { Seed(seed); }
    // Restarts the sequence of `seed`.
    void Seed(std::uint32_t seed) { mState = seed; }
    // The next value, 0 to kRandMax.
    int Next();

private:
    std::uint64_t mState = 1u;
};

// The next value of the shared generator, 0 to kRandMax.
int Rand();
// Restarts the shared generator on the sequence of `seed`.
void SeedRand(std::uint32_t seed);

} // namespace qor::sal
