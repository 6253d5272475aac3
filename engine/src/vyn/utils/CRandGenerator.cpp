#include "vyn/utils/CRandGenerator.h"

namespace qor::vyn::utils {

constinit CRandGenerator gRand;

namespace {
constexpr float kBelowOne = 1.0f - 0x1p-24f; // largest float below 1
}

float CRandGenerator::Rand()
{
    // 16807 * state mod (2^31 - 1) without a division (Carta): split the
    // product at bit 31 and fold the high part back in, since 2^31 = 1 mod m.
    const unsigned int lo = 16807u * (mState & 0xFFFFu);
    const unsigned int hi = 16807u * (mState >> 16);
    unsigned int x = lo + (hi >> 15) + ((hi & 0x7FFFu) << 16);
    if (x & 0x80000000u) x -= 0x7FFFFFFFu;
    mState = x;
    const float r = static_cast<float>(x) * 0x1p-31f;
    return r < 1.0f ? r : kBelowOne;
}

float CRandGenerator::sRand() { return gRand.Rand(); }

} // namespace qor::vyn::utils
