#include "game/PlayOptions.h"

#include <cstdlib>
#include <cstring>

#include "vyn/utils/CRandGenerator.h"

namespace qor {

namespace {
TPlayOptions gPlayOptions;
} // namespace

const TPlayOptions& GetPlayOptions() { return gPlayOptions; }

void SetPlayOptions(std::uint32_t seed, const char* wave)
{
    std::memset(gPlayOptions.mWave, 0, sizeof(gPlayOptions.mWave));
    if (wave)
        std::strncpy(gPlayOptions.mWave, wave, sizeof(gPlayOptions.mWave) - 1);
    // A state of 0 or 2^31 - 1 would stick: out of range, the generators
    // keep their fixed starts.
    if (seed < 1 || seed > 2147483646u) {
        gPlayOptions.mSeed = vyn::utils::CRandGenerator::kStart;
        return;
    }
    gPlayOptions.mSeed = seed;
    vyn::utils::gRand = vyn::utils::CRandGenerator(seed);
    std::srand(seed);
}

} // namespace qor
