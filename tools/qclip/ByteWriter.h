// A growing byte buffer that clip encoders lay their records out in:
// aligned offsets, zeroed reservations and values copied in at an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qclip {

struct ByteWriter {
    std::vector<uint8_t> b;
    size_t align(size_t a)
    {
        b.resize((b.size() + a - 1) / a * a, 0);
        return b.size();
    }
    size_t reserve(size_t n)
    {
        const size_t at = b.size();
        b.resize(at + n, 0);
        return at;
    }
    template <typename T> void put(size_t at, const T& v) { std::memcpy(b.data() + at, &v, sizeof(T)); }
    template <typename T> void push(const T& v) { put(reserve(sizeof(T)), v); }
};

} // namespace qclip
