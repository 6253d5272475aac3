#pragma once
// Reading number nodes: the shared rules of the lock conversions.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "res/CRes.h"
#include "res/CResData.h"

namespace qor::res::detail {

// The 32-bit word a number node stands for: its own second word, or element
// 0 of its contents when it is an array. False for other nodes and for
// contents that are gone (ReleaseBinaryData).
inline bool NumberWord(const CRes& res, const CResData& node, std::uint32_t& out)
{
    if (!node.IsNumber()) return false;
    if (node.GetCount() == 0) {
        out = node.mValue;
        return true;
    }
    const void* contents = res.GetArrayData(node.mValue, 4);
    if (!contents) return false;
    std::memcpy(&out, contents, 4);
    return true;
}

inline float WordAsFloat(std::uint32_t word)
{
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

// Truncation toward zero that saturates instead of overflowing: NaN gives 0,
// values past the range give its nearest limit.
inline std::uint32_t FloatToU32(float f)
{
    if (!(f > 0.0f)) return 0u; // NaN, zero and every negative value
    if (f >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(f);
}

inline int FloatToInt(float f)
{
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(f);
}

// A number word of type `type` as a float.
inline float WordToFloat(EType type, std::uint32_t word)
{
    switch (type) {
    case eUnsigned: return static_cast<float>(word);
    case eInt: return static_cast<float>(static_cast<std::int32_t>(word));
    default: return WordAsFloat(word);
    }
}

} // namespace qor::res::detail
