/*
 * Stores one 32-bit number as a line of decimal text and reads it back; the strict parse in
 * ParseNumberText is what makes ReadNumberFile give 0 for damaged text.
 */
#include "SocialLib/NumberFile.h"

#include <cstdio>
#include <limits>

#include "SysInfoLib/Files.h"

namespace qor::social {

bool ParseNumberText(const std::string& text, std::int32_t& value)
{
    std::size_t end = text.size();
    if (end && text[end - 1] == '\n') --end;
    std::size_t at = 0;
    const bool negative = at < end && text[at] == '-';
    if (negative || (at < end && text[at] == '+')) ++at;
    // Ten digits are enough for 2147483648, and even 9999999999 fits the 64-bit sum, so the range
    // test below sees the true value.
    if (at == end || end - at > 10) return false;
    long long number = 0;
    for (; at < end; ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
        number = number * 10 + (text[at] - '0');
    }
    if (negative) number = -number;
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(number);
    return true;
}

std::int32_t ReadNumberFile(const std::string& path)
{
    std::string text;
    std::int32_t value = 0;
    if (!platformlibs::ReadWholeFile(path, 64, text) || !ParseNumberText(text, value)) return 0;
    return value;
}

bool WriteNumberFile(const std::string& path, std::int32_t value)
{
    char text[16];
    // The longest text, -2147483648 and a line break, is 12 characters, so 16 hold it with its
    // terminator.
    const int n = std::snprintf(text, sizeof text, "%d\n", static_cast<int>(value));
    return platformlibs::WriteFileAtomically(path, std::string_view(text, static_cast<std::size_t>(n)));
}

} // namespace qor::social
