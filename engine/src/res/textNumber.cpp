#include "res/textNumber.h"

#include "sal/libc/stringOps.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qor::res::text {

bool DecimalToFloat(const char* text, unsigned int length, bool negative, float& out)
{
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
        if (DecimalToFloat(digits, static_cast<unsigned int>(printed) - (negative ? 1u : 0u), negative, back)
            && std::memcmp(&back, &value, sizeof value) == 0)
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
