/*
 * Turns a value reached through an untyped pointer into text in a buffer the caller owns. Numbers
 * go through Format, which may cut the text to fit, while bool goes through CopyWholeText, which
 * writes the whole word or nothing. Both return the buffer, or null when it is null or its size is
 * not positive.
 */
#include "dtl/to_str.h"

#include <cstdio>
#include <cstring>

namespace qor::dtl {

char* CopyWholeText(char* buffer, int size, const char* text)
{
    if (!buffer || !text || size <= 0) return nullptr;
    // The terminator counts: "false" needs a size of 6, and a size of 5 gives null with the buffer
    // untouched.
    const std::size_t need = std::strlen(text) + 1;
    if (need > static_cast<std::size_t>(size)) return nullptr;
    std::memcpy(buffer, text, need);
    return buffer;
}

namespace {
char* Format(char* buffer, int size, const char* format, auto value)
{
    if (!buffer || size <= 0) return nullptr;
    // snprintf cuts but still terminates: 1234 into a size of 3 leaves "12", and the buffer is
    // returned all the same.
    std::snprintf(buffer, static_cast<std::size_t>(size), format, value);
    return buffer;
}
} // namespace

char* TToStr<bool>::ToStr(char* buffer, int size, const void* value)
{
    return CopyWholeText(buffer, size, *static_cast<const bool*>(value) ? "true" : "false");
}
char* TToStr<int>::ToStr(char* buffer, int size, const void* value)
{
    return Format(buffer, size, "%d", *static_cast<const int*>(value));
}
char* TToStr<unsigned int>::ToStr(char* buffer, int size, const void* value)
{
    return Format(buffer, size, "%u", *static_cast<const unsigned int*>(value));
}
char* TToStr<unsigned short>::ToStr(char* buffer, int size, const void* value)
{
    return Format(buffer, size, "%u", static_cast<unsigned int>(*static_cast<const unsigned short*>(value)));
}
char* TToStr<unsigned char>::ToStr(char* buffer, int size, const void* value)
{
    return Format(buffer, size, "%u", static_cast<unsigned int>(*static_cast<const unsigned char*>(value)));
}
char* TToStr<float>::ToStr(char* buffer, int size, const void* value)
{
    return Format(buffer, size, "%.3f", static_cast<double>(*static_cast<const float*>(value)));
}

} // namespace qor::dtl
