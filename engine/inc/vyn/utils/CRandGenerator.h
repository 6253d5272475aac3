#pragma once
// The game's pseudo-random numbers: Park and Miller's minimal standard
// generator (multiplier 16807, modulus 2^31 - 1). Every generator, and the
// process-wide one, starts from 66 and cannot be seeded otherwise, so a run
// repeats the same sequence; games rely on that for reproducible choices.
// No lock: one generator per thread.

namespace qor::vyn::utils {

class CRandGenerator {
public:
    static constexpr unsigned int kStart = 66;

    constexpr CRandGenerator() = default;
    // Starts from a given state (1 .. 2^31 - 2), to resume a sequence at a known
    // point; the game itself always starts from kStart.
    explicit constexpr CRandGenerator(unsigned int state) : mState(state) {}

    void Reset() { mState = kStart; }
    // Advances the state and returns it scaled by 2^-31, in [0, 1). States of
    // 2^31 - 64 and above would round up to exactly 1.0 in single precision;
    // they give the largest float below 1 instead, so an index computed as
    // int(Rand() * n) always stays below n.
    float Rand();
    // The same on the process-wide generator gRand.
    static float sRand();

    unsigned int GetState() const { return mState; }

private:
    unsigned int mState = kStart;
};

// The process-wide generator; constant-initialised, so ready before any code
// of the engine runs.
extern CRandGenerator gRand;

} // namespace qor::vyn::utils
