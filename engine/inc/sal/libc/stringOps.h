#pragma once
// System layer: text functions over zero-terminated 8-bit texts.
//
// A "size" is the capacity of a destination buffer in bytes, terminator
// included; a source length of -1 means the whole text with its terminator.

#include <cstdarg>

namespace qor::sal {

unsigned int StrLength(const char* s); // strlen

// srcLen < 0 becomes strlen(src) + 1. srcLen > dstSize: nothing copied, null.
// Otherwise exactly srcLen bytes written as strncpy does (no terminator when
// the source is longer than srcLen); returns dst.
[[nodiscard]] char* StrCopy(char* dst, unsigned int dstSize, const char* src, int srcLen = -1);

// Appends the first srcLen characters of src (all when srcLen < 0) and a
// terminator, as strncat does. When the result with its terminator would not
// fit in dstSize bytes, nothing is appended and null is returned.
[[nodiscard]] char* StrCat(char* dst, unsigned int dstSize, const char* src, int srcLen = -1);

int StrCompare(const char* a, const char* b, int n = -1); // n < 0: strcmp, else strncmp

// Case-blind comparison (ASCII a..z fold to A..Z). Null text: -1. n == -1
// (any negative n): texts of different length give -1, otherwise n becomes
// length + 1. Stops with 0 when either text ends or n characters compared;
// at the first differing folded pair: 1 when a's byte is greater as a signed
// char, else -1. With an explicit n a text that ends early compares equal to
// a longer text that starts the same way.
int StrCaseCompare(const char* a, const char* b, int n = -1);

char* StrChr(const char* s, int c);
char* StrRChr(const char* s, int c);
char* StrStr(const char* s, const char* pattern);

char* StrUpperCase(char* s); // in place, only 'a'..'z' change
char* StrLowerCase(char* s); // in place, only 'A'..'Z' change
int ToUpper(int c);          // toupper of c taken as a signed char (negatives unchanged)
int ToLower(int c);          // tolower of c taken as a signed char (negatives unchanged)

int StrToInt(const char* s);         // atoi
long long StrToInt64(const char* s); // strtoll base 10

// The engine's own decimal reader: no locale, no exponent, float arithmetic.
// Skips leading '0'/' ' in any mix, one optional '-', further '0's, an
// integer part, an optional '.' and a fraction. '+' and other characters end
// the number (a text without digits reads as 0, or -0 after a minus).
// Exact for up to 9 significant integer digits; longer integer parts are
// outside the supported range (they read as a large float or infinity,
// never undefined behaviour).
float StrToFloat(const char* s);

// vsnprintf: at most size - 1 characters and a terminator; returns the length
// that the whole result would have had.
int SPrintf(char* dst, unsigned int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VSPrintf(char* dst, unsigned int size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

char* Int64ToStr(char* dst, unsigned int size, long long value); // "%lld", returns dst
char* Int64ToStr(long long value); // into a static 64-byte buffer (overwritten by the next call)

void PrintNumber(int n);         // "%d" to stdout, flushed
void PrintString(const char* s); // "%s" to stdout, flushed

} // namespace qor::sal
