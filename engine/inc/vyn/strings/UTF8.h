#pragma once
// UTF-8 conversions for the GUI's text. "Unicode" here is 16-bit code units
// without surrogate pairs (the basic multilingual plane). Every text is
// zero-terminated in both encodings; the functions read the source up to and
// including its terminator and never past it. Destinations are the caller's
// and must hold the worst case given with each function.

#include <cstddef>

namespace qor::vyn {

// UTF-8 to 16-bit units. Per lead byte: ASCII as is; two- and three-byte
// sequences decoded; a four-byte sequence is consumed whole and gives its
// code point cut to 16 bits; any other byte (a stray continuation byte, 0xF8
// and above) gives '?' and consumes one byte. Continuation bytes are taken as
// they come (only their low six bits count). A terminator met where a
// continuation byte was expected ends the text after the unit decoded so far.
// dst must hold one unit per source byte plus the terminator. Returns the
// number of units written before the terminator.
unsigned int ConvertUTF8ToUnicode(unsigned short* dst, const unsigned char* src);

// 16-bit units to UTF-8: one, two or three bytes per unit (surrogate units
// are encoded each on its own). dst must hold three bytes per unit plus the
// terminator. Returns the number of bytes written before the terminator.
unsigned int ConvertUnicodeToUTF8(unsigned char* dst, const unsigned short* src);

// Upper-cases a UTF-8 text: 'a'..'z' and the Latin-1 small letters U+00E0 to
// U+00F6 and U+00F8 to U+00FE become their capitals; every other character
// (U+00DF, U+00FF, U+00B5, all beyond Latin-1) stays. Characters are decoded
// as ConvertUTF8ToUnicode does but four-byte sequences keep all 21 bits, and
// each is re-encoded in its shortest form. An invalid lead byte and a
// sequence cut short by the terminator both become '?', so the output is
// never longer than the source. At most dstSize bytes are written, the
// terminator included: a character that does not fit whole ends the text
// there. Returns the number of bytes written before the terminator (0, and
// nothing written, when dst is null or dstSize is 0).
unsigned int UTF8ToUpper(const unsigned char* src, unsigned char* dst, std::size_t dstSize);

} // namespace qor::vyn
