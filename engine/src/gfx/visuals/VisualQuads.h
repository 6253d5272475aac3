#pragma once
// What the visuals that draw camera-facing quads share: the vertex format of
// their quads, the bound that starts their boxes, and colour channels as
// bytes.

#include <cstdint>

namespace qor::gfx::quads {

// Positions, byte colours and one set of texture coordinates.
inline constexpr std::uint32_t kQuadFormat = 0x62;
inline constexpr float kFloatMax = 3.4028235e38f;

// A colour channel in 0..1 as a byte: values beyond the range saturate
// rather than keep the low eight bits of a larger integer (1.2 would
// otherwise wrap to 50). Compares that pick rather than branch; a NaN
// compares false and becomes 0.
inline unsigned char ToByte(float v)
{
    const float scaled = v * 255.f;
    const float low = scaled > 0.f ? scaled : 0.f;
    const float clamped = low < 255.f ? low : 255.f;
    return static_cast<unsigned char>(static_cast<int>(clamped));
}

} // namespace qor::gfx::quads
