/*
 * Reads two small numbers from fixed places in a byte buffer, which needs no terminator because
 * each scan stops at the given size.
 */
#include "SocialLib/NewsTriggers.h"

#include <algorithm>

namespace qor::social {

int ReadNewsNumber(const char* text, std::size_t size)
{
    std::size_t at = 0;
    while (at < size && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < size && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int value = 0;
    // Four characters hold at most four digits: no overflow.
    for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10 + (text[at] - '0');
    return negative ? -value : value;
}

TNewsNumbers ReadNewsTriggers(const char* data, std::size_t size)
{
    TNewsNumbers numbers;
    if (!data) return numbers;
    numbers.mMajor = ReadNewsNumber(data, std::min<std::size_t>(size, 4));
    // For "  12,  7" the first four bytes give 12 and the bytes from 5 on give 7; a text of
    // exactly five bytes leaves the minor number 0.
    if (size > 5) numbers.mMinor = ReadNewsNumber(data + 5, std::min<std::size_t>(size - 5, 4));
    return numbers;
}

} // namespace qor::social
