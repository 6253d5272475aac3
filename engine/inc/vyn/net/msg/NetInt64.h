#pragma once
// The 64-bit net id: connection, time-out, service, player, server and match
// ids of the network layer.
//
// Two signed 32-bit halves, low half first, so that in memory and on the
// wire the id is its 64-bit value in little-endian byte order (8 bytes). The
// value is mHigh << 32 combined with mLow taken as unsigned. The invalid id
// has both halves -1 (value -1); every default-constructed id is invalid.
// Ids are plain values: they own nothing and copy by value.

#include <cstdint>

#include "dtl/to_str.h"

namespace qor {

class vynNetInt64 {
public:
    // The invalid id.
    constexpr vynNetInt64() = default;
    constexpr explicit vynNetInt64(long long value)
        : mLow(static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)))),
          mHigh(static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32)))
    {}

    constexpr void Reset() { mLow = mHigh = -1; }
    constexpr void Set(long long value) { *this = vynNetInt64(value); }
    // The 64-bit value: a low half of -1 adds 4294967295, not -1.
    constexpr long long Get() const
    {
        return static_cast<long long>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(mHigh)) << 32) |
                                      static_cast<std::uint32_t>(mLow));
    }

    constexpr bool operator==(const vynNetInt64& other) const { return mHigh == other.mHigh && mLow == other.mLow; }
    constexpr bool operator!=(const vynNetInt64& other) const { return !(*this == other); }
    // An order for sorted containers: by the 64-bit value as unsigned.
    constexpr bool operator<(const vynNetInt64& other) const
    {
        return static_cast<std::uint64_t>(Get()) < static_cast<std::uint64_t>(other.Get());
    }

    // Adds one to the 64-bit value: a low half of -1 wraps to 0 and carries
    // into the high half, so the invalid id plus one is the id 0.
    constexpr vynNetInt64& operator++()
    {
        Set(static_cast<long long>(static_cast<std::uint64_t>(Get()) + 1u));
        return *this;
    }
    constexpr vynNetInt64 operator++(int)
    {
        vynNetInt64 before = *this;
        ++*this;
        return before;
    }

    // Longest text form ("0x" + 16 digits + " : High:-2147483648 ; Low:-2147483648").
    static constexpr int kMaxText = 55;

    // Writes "0x%llx : High:%d ; Low:%d" (value, high half, low half) into
    // buffer, cut to size - 1 characters and terminated when size > 0;
    // nothing for size 0 or a null buffer. Returns buffer.
    char* ToStr(char* buffer, int size) const;
    // The same text in one 64-character buffer shared by the whole program,
    // valid until the next call (main thread only).
    const char* ToStr() const;

    std::int32_t mLow = -1;
    std::int32_t mHigh = -1;
};

static_assert(sizeof(vynNetInt64) == 8, "a net id travels as 8 bytes");

// The invalid id under the names the net layer, time-outs, connections and
// services test validity against.
inline constexpr vynNetInt64 vynNetUnicIdInvalid{};
inline constexpr vynNetInt64 vynNetTimeOutIdInvalid = vynNetUnicIdInvalid;
inline constexpr vynNetInt64 vynNetConnectionIdInvalid{};
inline constexpr vynNetInt64 vynNetServiceIdInvalid{};

namespace dtl {
// Text-form hook of the id's property types: the id's text, cut like the
// formatter to size - 1 characters; nothing for size <= 0 or a null value.
// Returns buffer.
template <> struct TToStr<vynNetInt64> {
    static char* ToStr(char* buffer, int size, const void* value);
};
} // namespace dtl

} // namespace qor
