// Writers of stored records for tests, seeds and benchmarks: each returns the
// record's bytes exactly as a bundle stores them (offsets, little-endian).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kxtest {

// 16-byte-aligned bytes of a stored record.
struct StoredBytes {
    std::vector<uint64_t> words; // 8-aligned backing; records copy into aligned blocks where they need more
    uint32_t size = 0;

    uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(words.data()); }
    void resize(uint32_t n)
    {
        size = n;
        words.assign((n + 7) / 8 + 1, 0);
    }
    template <typename T> void put(uint32_t at, const T& v) { std::memcpy(data() + at, &v, sizeof(T)); }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data(), data() + size); }
};

struct EventWords {
    float a; // start (discrete, duration) or time (curve)
    float b; // duration or value
    uint32_t user;
};

// An event-track record of type 3, 4 or 5: header, 12-byte events, name.
inline StoredBytes writeEventTrack(uint32_t trackUserData, const std::vector<EventWords>& events,
                                   const std::string& name)
{
    StoredBytes s;
    const uint32_t n = uint32_t(events.size());
    const uint32_t nameAt = 20 + 12 * n;
    s.resize((nameAt + uint32_t(name.size()) + 1 + 3) & ~3u);
    s.put<uint32_t>(0, n);
    s.put<uint32_t>(4, 0);
    s.put<uint32_t>(8, nameAt);
    s.put<uint32_t>(12, trackUserData);
    s.put<uint32_t>(16, 20);
    for (uint32_t i = 0; i < n; ++i) {
        s.put(20 + 12 * i, events[i].a);
        s.put(24 + 12 * i, events[i].b);
        s.put(28 + 12 * i, events[i].user);
    }
    std::memcpy(s.data() + nameAt, name.c_str(), name.size() + 1);
    return s;
}

} // namespace kxtest
