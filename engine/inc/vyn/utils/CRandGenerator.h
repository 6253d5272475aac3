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

  void Reset() { mState = kStart; }
  // Advances the state and returns it scaled by 2^-31, in [0, 1]: states of
  // 2^31 - 64 and above round up to exactly 1.0 in single precision.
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
