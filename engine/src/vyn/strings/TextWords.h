#pragma once
// Whole-word reads and writes of text bytes at any alignment, for the string
// code that compares, copies and hashes names a word at a time. The host is
// little-endian, so byte i of the text is bits 8i..8i+7 of the word.

#include <cstdint>
#include <cstring>

namespace qor::vyn::text_words {

inline std::uint64_t Load64(const char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline std::uint32_t Load32(const char* p)
{
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline void Store64(char* p, std::uint64_t w) { std::memcpy(p, &w, sizeof w); }
inline void Store32(char* p, std::uint32_t w) { std::memcpy(p, &w, sizeof w); }

} // namespace qor::vyn::text_words
