// Percent-encoding for URLs.
#include "vyn/net/msg/vynNetSafeURL.h"

#include "sal/libc/stringOps.h"

namespace qor {

namespace {

// Writes text as %XX escapes into a caller's buffer: vynNetMakeSafeURL escapes every byte,
// vynNetMakeSafeURL_old only those in kReserved.
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kReserved[] = " \"#$%&+,/:;<=>?@[\\]^`{|}~";

// Ends the output after the last whole character or escape, so a short buffer still holds a
// terminated text.
bool Stop(char* buffer, std::int32_t size, std::int32_t at)
{
    if (at < size) buffer[at] = 0;
    return false;
}

// Byte 0x2F gives "%2F". The byte is unsigned because a negative char would index outside kHex.
void Escape(char* out, unsigned char byte)
{
    out[0] = '%';
    out[1] = kHex[byte >> 4];
    out[2] = kHex[byte & 15];
}

} // namespace

bool vynNetMakeSafeURL(char* buffer, std::int32_t size, const char* text)
{
    if (!buffer || size < 1) return false;
    std::int32_t at = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        // An escape takes three places and the final zero one more: size 4 holds exactly one
        // escaped byte.
        if (size <= at + 3) return Stop(buffer, size, at);
        Escape(buffer + at, static_cast<unsigned char>(*p));
        at += 3;
    }
    buffer[at] = 0;
    return true;
}

bool vynNetMakeSafeURL_old(char* buffer, std::int32_t size, const char* text)
{
    if (!buffer || size < 1) return false;
    std::int32_t at = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (sal::StrChr(kReserved, *p)) {
            if (size <= at + 3) return Stop(buffer, size, at);
            Escape(buffer + at, static_cast<unsigned char>(*p));
            at += 3;
        } else {
            if (size <= at + 1) return Stop(buffer, size, at);
            buffer[at++] = *p;
        }
    }
    buffer[at] = 0;
    return true;
}

} // namespace qor
