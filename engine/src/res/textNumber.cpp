#include "res/textNumber.h"

#include "sal/libc/stringOps.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qor::res::text {

namespace {

// Powers of ten a float holds exactly (5^10 < 2^24).
constexpr float kExactPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr unsigned int kMaxExactPower = 10;
constexpr std::uint32_t kMaxExactMantissa = 1u << 24;

// The usual short decimal ("12.5", "1.000000"): when its digits make an
// integer a float holds exactly and the fraction is at most ten digits, one
// division of two exact floats is the correctly rounded value, the same bits
// the full conversion gives. False when the text is outside that case.
bool ShortDecimalToFloat(const char* text, unsigned int length, float& out)
{
    // Nineteen digits cannot wrap the 64-bit sum, so the loops need no
    // check of their own; the bound on the value comes after them.
    if (length == 0 || length > 19) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    std::uint64_t mantissa = 0;
    const auto* whole = p;
    for (unsigned int digit; p < end && (digit = *p - static_cast<unsigned int>('0')) <= 9; ++p)
        mantissa = mantissa * 10u + digit;
    if (p == whole) return false;
    if (p < end && *p++ != '.') return false;
    const auto* fraction = p;
    for (; p < end; ++p) {
        const unsigned int digit = *p - static_cast<unsigned int>('0');
        if (digit > 9) return false;
        mantissa = mantissa * 10u + digit;
    }
    return ExactDecimalToFloat(mantissa, static_cast<unsigned int>(end - fraction), out);
}

} // namespace

bool ExactDecimalToFloat(unsigned long long mantissa, unsigned int places, float& out)
{
    if (mantissa > kMaxExactMantissa || places > kMaxExactPower) return false;
    out = static_cast<float>(static_cast<std::uint32_t>(mantissa)) / kExactPowers[places];
    return true;
}

bool DecimalToFloat(const char* text, unsigned int length, bool negative, float& out)
{
    float quick = 0.0f;
    if (ShortDecimalToFloat(text, length, quick)) {
        out = negative ? -quick : quick;
        return true;
    }

    // Correctly rounded whatever the number of digits: summing digit by
    // digit in single precision drifts after seven digits and overflows to
    // infinity (or to zero after the division) on long digit runs.
    float value = 0.0f;
    const auto result = std::from_chars(text, text + length, value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range below one is an underflow: the nearest float is zero.
        const char* point = static_cast<const char*>(std::memchr(text, '.', length));
        const char* intEnd = point ? point : text + length;
        for (const char* p = text; p < intEnd; ++p)
            if (*p != '0') return false;
        value = 0.0f;
    } else if (result.ec != std::errc() || result.ptr != text + length || !std::isfinite(value)) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

unsigned int FloatToText(float value, char* buffer, unsigned int size)
{
    if (!std::isfinite(value) || size < kFloatTextSize) return 0;

    // The six-digit form is what documents have always held; keep it
    // whenever it is exact enough to read back.
    const int printed = sal::SPrintf(buffer, size, "%f", static_cast<double>(value));
    if (printed > 0 && static_cast<unsigned int>(printed) < size) {
        const bool negative = buffer[0] == '-';
        float back = 0.0f;
        const char* digits = buffer + (negative ? 1 : 0);
        if (DecimalToFloat(digits, static_cast<unsigned int>(printed) - (negative ? 1u : 0u), negative, back) &&
            std::memcmp(&back, &value, sizeof value) == 0)
            return static_cast<unsigned int>(printed);
    }

    // Values that "%f" rounds away (below 5e-7) or cuts short: the shortest
    // fixed-point digits that identify the float, with the point the
    // notation needs to tell a float from an unsigned.
    const auto result = std::to_chars(buffer, buffer + size - 3, value, std::chars_format::fixed);
    if (result.ec != std::errc()) return 0;
    char* end = result.ptr;
    if (!std::memchr(buffer, '.', static_cast<std::size_t>(end - buffer))) {
        *end++ = '.';
        *end++ = '0';
    }
    *end = '\0';
    return static_cast<unsigned int>(end - buffer);
}

} // namespace qor::res::text
