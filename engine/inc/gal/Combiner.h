#pragma once
// Fixed-function texture combiner as the render manager's combiner list keeps
// it: an RGB part and an alpha part of four bytes each, compared as two
// 32-bit words.
//
// Least form: the meaning of the bytes (operation, sources, operands in
// 4-bit fields) comes with the fixed-function program descriptions, which
// complete this record without changing its size.

#include <cstdint>

namespace qor::gal {

struct TCombiner {
    std::uint32_t mWords[2] = {0, 0}; // RGB part, then alpha part

    friend bool operator==(const TCombiner& a, const TCombiner& b)
    {
        return a.mWords[0] == b.mWords[0] && a.mWords[1] == b.mWords[1];
    }
};

static_assert(sizeof(TCombiner) == 8, "a combiner is two 32-bit words");

} // namespace qor::gal
