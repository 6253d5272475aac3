// System layer text functions.
#include "sal/libc/stringOps.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qor::sal {

unsigned int StrLength(const char* s) { return static_cast<unsigned int>(std::strlen(s)); }

// With a negative srcLen the terminator is copied too, so "abc" needs a dstSize of 4. Otherwise
// srcLen bytes are written, and a source at least that long leaves dst without a terminator, which
// the caller must add. When the bytes do not fit, dst is unchanged.
char* StrCopy(char* dst, unsigned int dstSize, const char* src, int srcLen)
{
    std::size_t n = srcLen < 0 ? std::strlen(src) + 1 : std::size_t(srcLen);
    if (n > dstSize) return nullptr;
    // strncpy semantics: stop at the source's terminator, zero-fill the rest of n.
    std::strncpy(dst, src, n);
    return dst;
}

char* StrCat(char* dst, unsigned int dstSize, const char* src, int srcLen)
{
    const std::size_t have = std::strlen(dst);
    // strnlen looks at no more than srcLen bytes, so a source cut by srcLen needs no terminator.
    // For dst "ab" and src "cd" the check wants 2 + 2 + 1 = 5 bytes.
    const std::size_t add = srcLen < 0 ? std::strlen(src) : strnlen(src, std::size_t(srcLen));
    if (have + add + 1 > dstSize) return nullptr;
    std::memcpy(dst + have, src, add);
    dst[have + add] = '\0';
    return dst;
}

int StrCompare(const char* a, const char* b, int n)
{
    return n < 0 ? std::strcmp(a, b) : std::strncmp(a, b, std::size_t(n));
}

// The signed type makes bytes of 128 and above sort below ASCII, whatever the platform's plain
// char is.
static inline signed char FoldUpper(char c) { return static_cast<signed char>((c >= 'a' && c <= 'z') ? c - 32 : c); }

// With a negative n the result is no sort order: texts of different length give -1 either way
// round. With n given, the end of either text counts as a match, so "ab" and "ABC" with n = 3 give
// 0.
int StrCaseCompare(const char* a, const char* b, int n)
{
    if (!a || !b) return -1;
    std::size_t limit;
    if (n < 0) {
        const std::size_t la = std::strlen(a);
        if (la != std::strlen(b)) return -1;
        limit = la + 1;
    } else {
        limit = std::size_t(n);
    }
    for (std::size_t i = 0; i < limit; ++i) {
        if (a[i] == '\0' || b[i] == '\0') return 0;
        const signed char ca = FoldUpper(a[i]);
        const signed char cb = FoldUpper(b[i]);
        if (ca != cb) return ca > cb ? 1 : -1;
    }
    return 0;
}

char* StrChr(const char* s, int c) { return const_cast<char*>(std::strchr(s, c)); }
char* StrRChr(const char* s, int c) { return const_cast<char*>(std::strrchr(s, c)); }
char* StrStr(const char* s, const char* pattern) { return const_cast<char*>(std::strstr(s, pattern)); }

char* StrUpperCase(char* s)
{
    for (char* c = s; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 32);
    return s;
}

char* StrLowerCase(char* s)
{
    for (char* c = s; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = char(*c + 32);
    return s;
}

// The C functions are only defined for EOF and unsigned-char values; bytes of
// 128 and above, taken as a signed char, are negative and stay as they are.
int ToUpper(int c)
{
    const int sc = static_cast<signed char>(c);
    return sc < 0 ? sc : std::toupper(sc);
}

int ToLower(int c)
{
    const int sc = static_cast<signed char>(c);
    return sc < 0 ? sc : std::tolower(sc);
}

int StrToInt(const char* s) { return std::atoi(s); }
long long StrToInt64(const char* s)
{
    // The texts the engine writes itself ("%lld": an optional '-' and
    // digits) are read here; 18 digits cannot overflow. Anything else
    // (spaces, '+', longer runs that may saturate) is strtoll's to read.
    const char* p = s + (*s == '-');
    unsigned long long value = 0;
    // The loop may count to 19, which is how a run longer than 18 is noticed; 19 nines still fit
    // the unsigned value. Characters below '0', the terminator included, wrap to large numbers and
    // end the loop.
    unsigned digits = 0;
    while (digits <= 18 && static_cast<unsigned>(p[digits] - '0') < 10u)
        value = value * 10 + static_cast<unsigned>(p[digits++] - '0');
    if (digits == 0 || digits > 18) return std::strtoll(s, nullptr, 10);
    const auto magnitude = static_cast<long long>(value);
    return *s == '-' ? -magnitude : magnitude;
}

float StrToFloat(const char* s)
{
    // Exact powers of ten that fit an unsigned 64-bit integer.
    static constexpr std::uint64_t kPow10[20] = {1ull,
                                                 10ull,
                                                 100ull,
                                                 1000ull,
                                                 10000ull,
                                                 100000ull,
                                                 1000000ull,
                                                 10000000ull,
                                                 100000000ull,
                                                 1000000000ull,
                                                 10000000000ull,
                                                 100000000000ull,
                                                 1000000000000ull,
                                                 10000000000000ull,
                                                 100000000000000ull,
                                                 1000000000000000ull,
                                                 10000000000000000ull,
                                                 100000000000000000ull,
                                                 1000000000000000000ull,
                                                 10000000000000000000ull};

    // Spaces and zeros are skipped before the sign and zeros after it, so n starts at the first
    // nonzero digit. " -007.25" leaves 7, adds 2 * 0.1 and 5 * 0.01, and is negated to about
    // -7.25. Exponents are not read: "1e5" gives 1.
    const char* c = s;
    while (*c == '0' || *c == ' ') ++c;
    float sign = 1.0f;
    if (*c == '-') {
        sign = -1.0f;
        ++c;
    }
    while (*c == '0') ++c;

    std::size_t n = 0;
    while (c[n] >= '0' && c[n] <= '9') ++n;

    float sum = 0.0f;
    // Each digit adds float(digit * 10^(n-1-i)). For n <= 9 this is the
    // original 32-bit integer computation; longer runs (outside the supported
    // range) use wider powers instead of overflowing.
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned digit = unsigned(c[i] - '0');
        if (digit == 0) continue; // adds nothing (and 0 * inf would be NaN)
        const std::size_t e = n - 1 - i;
        // 2^64 is about 1.8 * 10^19, so at e = 19 only the digit 1 has a product that fits, while
        // at e = 18 even 9 does.
        if (e < 20 && (e < 19 || digit <= 1))
            sum += static_cast<float>(digit * kPow10[e]);
        else
            sum += static_cast<float>(digit) * std::pow(10.0f, static_cast<float>(e));
    }
    c += n;

    if (*c == '.') {
        ++c;
        float factor = 1.0f;
        for (; *c >= '0' && *c <= '9'; ++c) {
            // The factor is rounded at each step, so the last bits may differ from strtof's.
            factor /= 10.0f;
            sum += static_cast<float>(*c - '0') * factor;
        }
    }
    return sign * sum;
}

// At most size - 1 characters and a terminator are written. The result is the length of the uncut
// text, so a value of size or more means it was cut.
int VSPrintf(char* dst, unsigned int size, const char* format, va_list args)
{
    return std::vsnprintf(dst, size, format, args);
}

int SPrintf(char* dst, unsigned int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int r = std::vsnprintf(dst, size, format, args);
    va_end(args);
    return r;
}

char* Int64ToStr(char* dst, unsigned int size, long long value)
{
    // The longest text, -9223372036854775808, takes 21 bytes with its terminator; a smaller dst
    // gets it cut.
    SPrintf(dst, size, "%lld", value);
    return dst;
}

char* Int64ToStr(long long value)
{
    // One buffer serves all calls, so the text must be copied before another number is converted.
    static char sBuffer[64];
    return Int64ToStr(sBuffer, sizeof(sBuffer), value);
}

void PrintNumber(int n)
{
    std::printf("%d", n);
    std::fflush(stdout);
}

void PrintString(const char* s)
{
    // Passing s as an argument, not as the format, prints a '%' in it unchanged.
    std::printf("%s", s);
    std::fflush(stdout);
}

} // namespace qor::sal
