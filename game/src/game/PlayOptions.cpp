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
    // A state of 0 or 2^31 - 1 would stick; they give the fixed start.
    gPlayOptions.mSeed = seed >= 1 && seed <= 2147483646u ? seed : vyn::utils::CRandGenerator::kStart;
    std::memset(gPlayOptions.mWave, 0, sizeof(gPlayOptions.mWave));
    if (wave)
        std::strncpy(gPlayOptions.mWave, wave, sizeof(gPlayOptions.mWave) - 1);
    vyn::utils::gRand = vyn::utils::CRandGenerator(gPlayOptions.mSeed);
    std::srand(gPlayOptions.mSeed);
}

} // namespace qor
