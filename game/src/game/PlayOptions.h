#pragma once
// What the program's options hand to play: the start of the random
// generators and the wave to play. Set once by the program before the
// application starts; read by the game module when it loads a wave. Main
// thread only.
#include <cstdint>

namespace qor {

struct TPlayOptions {
    // The start of the game's seeded generator (1 to 2^31 - 2).
    std::uint32_t mSeed = 66;
    // The wave to play, a file name of the game's data; empty: the mode's own.
    char mWave[65] = {};
};

const TPlayOptions& GetPlayOptions();
// Keeps the options, the wave name cut to 64 characters, and starts the
// process-wide generator and the C library's rand() from the seed; a seed
// outside 1 to 2^31 - 2 (0: none given) leaves both generators alone.
void SetPlayOptions(std::uint32_t seed, const char* wave);

} // namespace qor
