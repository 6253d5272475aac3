/*
 * Checks the conversions between UTF-8 and 16-bit units, and the upper-casing of UTF-8 text. Three
 * helpers wrap the raw pointer functions: each fills a buffer with a marker value, converts into
 * it, checks for a terminator at the returned length and hands back the text without it. The
 * table-driven tests then compare whole strings. Malformed input is expected to give a fixed
 * result rather than an error, so those rows pin down exact output as firmly as the well-formed
 * ones.
 */
#include "vyn/strings/UTF8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qor::vyn;

namespace {

using Units = std::vector<unsigned short>;
using Utf8Bytes = std::string;

// Converts with a destination exactly as large as the documented worst case,
// so a write past it is caught by the address sanitizer.
Units ToUnicode(const Utf8Bytes& s)
{
    // One input byte yields at most one unit, as ASCII and stray bytes do, so the byte count plus
    // a terminator is enough. The non-zero fill makes a missing terminator show.
    std::vector<unsigned short> out(s.size() + 1, 0xAAAA);
    const unsigned int n = ConvertUTF8ToUnicode(out.data(), reinterpret_cast<const unsigned char*>(s.c_str()));
    EXPECT_EQ(out[n], 0);
    out.resize(n);
    return out;
}

Utf8Bytes ToUTF8(const Units& u)
{
    // The encoder is given no length and stops at a zero unit, so the copy gets one appended.
    Units src = u;
    src.push_back(0);
    // A 16-bit unit needs at most three bytes: 0xFFFF becomes EF BF BF. The extra byte is for the
    // terminator.
    std::vector<unsigned char> out(3 * u.size() + 1, 0xAA);
    const unsigned int n = ConvertUnicodeToUTF8(out.data(), src.data());
    EXPECT_EQ(out[n], 0);
    return Utf8Bytes(out.begin(), out.begin() + n);
}

Utf8Bytes Upper(const Utf8Bytes& s)
{
    // Upper-casing must never lengthen the text, so the input size plus a terminator has to hold
    // every result in the table below.
    std::vector<unsigned char> out(s.size() + 1, 0xAA);
    const unsigned int n = UTF8ToUpper(reinterpret_cast<const unsigned char*>(s.c_str()), out.data(), out.size());
    EXPECT_EQ(out[n], 0);
    return Utf8Bytes(out.begin(), out.begin() + n);
}

} // namespace

TEST(UTF8, DecodesToUnits)
{
    // A missing continuation counts as zero bits: E2 82 gives 2 << 12 | 2 << 6 = 0x2080, and C3
    // alone gives 3 << 6 = 0xC0. With C3 41 the low six bits of 41 are taken unchecked, giving
    // 0xC1. The four-byte row decodes to 0x1F600, of which 16 bits keep 0xF600.
    struct {
        const char* name;
        Utf8Bytes in;
        Units out;
    } cases[] = {
        {"ascii", "Ab1", {'A', 'b', '1'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes cut to 16 bits", "\xF0\x9F\x98\x80!", {0xF600, '!'}},
        {"lone continuation", "\x80", {'?'}},
        {"byte F8 and above", "\xF8\xFFz", {'?', '?', 'z'}},
        {"lead before terminator", "\xC3", {0xC0}},
        {"three-byte lead cut after one continuation", "\xE2\x82", {0x2080}},
        {"four-byte lead cut at once", "\xF0", {0x0000}},
        {"continuations not validated", "\xC3\x41", {0xC1}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ToUnicode(c.in), c.out) << c.name;
}

TEST(UTF8, EncodesUnits)
{
    // 0x7FF and 0x800 sit on either side of the step from two bytes to three. A surrogate is
    // encoded like any other unit, not joined with a partner.
    struct {
        const char* name;
        Units in;
        Utf8Bytes out;
    } cases[] = {
        {"ascii", {'h', 'i'}, "hi"},
        {"two bytes", {0xE9, 0x7FF}, "\xC3\xA9\xDF\xBF"},
        {"three bytes", {0x800, 0xFFFF}, "\xE0\xA0\x80\xEF\xBF\xBF"},
        {"surrogate on its own", {0xD83D}, "\xED\xA0\xBD"},
        {"empty", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ToUTF8(c.in), c.out) << c.name;
}

TEST(UTF8, RoundTripOfWellFormedText)
{
    // The literal is split after \x9F because a hex escape takes every hex digit that follows and
    // would swallow the letter e. Every character here fits 16 bits, which the round trip depends
    // on.
    const Utf8Bytes text = "Gr\xC3\xBC\xC3\x9F"
                           "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC";
    EXPECT_EQ(ToUTF8(ToUnicode(text)), text);
}

TEST(UTF8, UpperCasesAsciiAndLatin1Letters)
{
    // Latin-1 letters move down by 0x20: C3 A9 is 0xE9, which becomes 0xC9, or C3 89. The overlong
    // C1 A1 decodes to 0x61, 'a', and so comes out as the single byte 'A'.
    struct {
        const char* name;
        Utf8Bytes in, out;
    } cases[] = {
        {"ascii", "abc-XYZ{", "ABC-XYZ{"},
        {"e acute", "\xC3\xA9", "\xC3\x89"},
        {"a grave and thorn", "\xC3\xA0\xC3\xBE", "\xC3\x80\xC3\x9E"},
        {"division sign stays", "\xC3\xB7", "\xC3\xB7"},
        {"sharp s, y diaeresis and micro stay", "\xC3\x9F\xC3\xBF\xC2\xB5", "\xC3\x9F\xC3\xBF\xC2\xB5"},
        {"beyond Latin-1 stays", "\xD0\xB0\xE2\x82\xAC", "\xD0\xB0\xE2\x82\xAC"},
        {"four bytes kept whole", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"overlong form re-encoded short", "\xC1\xA1", "A"},
        {"invalid lead", "\x80x\xFF", "?X?"},
        // A cut-off sequence becomes '?' instead of a longer re-encoding.
        {"cut-off two-byte", "a\xC3", "A?"},
        {"cut-off three-byte", "\xE4", "?"},
        {"cut-off four-byte", "\xF0\x9F\x98", "?"},
    };
    for (const auto& c : cases) EXPECT_EQ(Upper(c.in), c.out) << c.name;
}

// Upper-casing into a buffer smaller than the text writes at most the size
// given, terminator included, and never cuts a character in two.
TEST(UTF8, UpperCaseStopsAtTheBufferSize)
{
    // The size includes the terminator. With "a\xC3\xA9" and size 3, 'A' and the terminator leave
    // one byte, too few for the two-byte letter, so the output ends after 'A'.
    struct {
        const char* in;
        std::size_t size;
        Utf8Bytes out;
    } cases[] = {
        {"abc", 4, "ABC"},
        {"abc", 3, "AB"},
        {"abc", 1, ""},
        {"a\xC3\xA9", 4, "A\xC3\x89"},
        {"a\xC3\xA9", 3, "A"}, // the two-byte character does not fit whole
        {"\xF0\x9F\x98\x80x", 4, ""},
        {"\xF0\x9F\x98\x80x", 5, "\xF0\x9F\x98\x80"},
        {"\xFF"
         "b",
         2, "?"},
    };
    for (const auto& c : cases) {
        // Guard bytes after the buffer show any write past it.
        std::vector<unsigned char> out(c.size + 4, 0xAA);
        const unsigned int n = UTF8ToUpper(reinterpret_cast<const unsigned char*>(c.in), out.data(), c.size);
        EXPECT_EQ(Utf8Bytes(out.begin(), out.begin() + n), c.out) << c.in << " in " << c.size;
        EXPECT_EQ(out[n], 0) << c.in << " in " << c.size;
        for (std::size_t i = c.size; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xAA) << c.in << " in " << c.size << ": byte " << i << " written";
    }
}

TEST(UTF8, NullArgumentsAreSafe)
{
    // The buffers start at 7 so that a written terminator can be told from an untouched element. A
    // null source still terminates the destination.
    unsigned short u[1] = {7};
    unsigned char b[1] = {7};
    EXPECT_EQ(ConvertUTF8ToUnicode(u, nullptr), 0u);
    EXPECT_EQ(u[0], 0);
    EXPECT_EQ(ConvertUnicodeToUTF8(b, nullptr), 0u);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(ConvertUTF8ToUnicode(nullptr, reinterpret_cast<const unsigned char*>("x")), 0u);
    EXPECT_EQ(UTF8ToUpper(reinterpret_cast<const unsigned char*>("x"), nullptr, 4), 0u);
    // Set again because the null-source call above left a 0 here, which would hide a stray write.
    b[0] = 7;
    EXPECT_EQ(UTF8ToUpper(reinterpret_cast<const unsigned char*>("x"), b, 0), 0u);
    EXPECT_EQ(b[0], 7) << "a buffer of size 0 is not written";
}
