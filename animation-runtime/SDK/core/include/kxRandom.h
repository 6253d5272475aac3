// The runtime's one source of random draws (noise tables, time offsets). The
// host seeds it, so a seeded game replays exactly; nothing in the runtime
// uses the C library's shared generator.
#pragma once

#include <cstdint>

namespace KX {

class RandomGenerator {
public:
    explicit RandomGenerator(uint64_t seed = 1) { this->seed(seed); }
    void seed(uint64_t seed) { m_state = seed; }
    // 31 random bits.
    uint32_t next31()
    {
        // splitmix64: every seed, 0 included, gives a full-period sequence.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 33);
    }
    // A value in [0, 1).
    float nextUnit() { return float(next31()) * 0x1p-31f; }

private:
    uint64_t m_state = 1;
};

// The generator the runtime draws from; the host seeds it before it builds
// anything random.
RandomGenerator& runtimeRandom();
inline void seedRuntimeRandom(uint64_t seed) { runtimeRandom().seed(seed); }

} // namespace KX
