/*
 * Checks the CRC-32 functions against the standard check value, a slow bitwise reference and one
 * another. The raw form hashes bytes as they are, the text forms count bytes from 0x80 up as zero,
 * and the lower forms also fold A to Z; RefCRC reproduces these three rules as its modes. Many
 * forms report the length through a reference, which the tests check beside the sum.
 */
#include "vyn/strings/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace qor::vyn;

namespace {

// Bit-at-a-time reference: no tables, so it cannot share a table fault.
unsigned int RefCRC(const std::string& bytes, int mode /*0 raw, 1 text, 2 lower*/)
{
    // The register starts as all ones and is inverted at the end, so empty input gives
    // ~0xFFFFFFFF, which is 0.
    unsigned int reg = 0xFFFFFFFFu;
    for (char ch : bytes) {
        unsigned int b = static_cast<unsigned char>(ch);
        if (mode >= 1 && b >= 0x80) b = 0;
        if (mode == 2 && b >= 'A' && b <= 'Z') b += 32;
        reg ^= b;
        // Works from the low bit up with the reflected polynomial, one shift for each bit of the
        // byte.
        for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    return ~reg;
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

} // namespace

TEST(CRC32, CheckValueInEveryForm)
{
    const std::string s = "123456789";
    unsigned int len = 0;
    EXPECT_EQ(ComputeCRC32(Bytes(s), 9), 0xCBF43926u);
    EXPECT_EQ(ComputeCRC32(s.c_str(), len), 0xCBF43926u);
    EXPECT_EQ(len, 9u);
    EXPECT_EQ(ComputeCRC32(s.data(), s.data() + 9, len), 0xCBF43926u);
    // Digits are neither capitals nor high bytes, so the raw, text and lower rules all give the
    // same sum.
    EXPECT_EQ(ComputeCRC32Lower(s.c_str(), len), 0xCBF43926u);
    unsigned int crc = 0xFFFFFFFFu;
    EXPECT_EQ(ComputeCRC32(s.c_str(), len, crc), 0xCBF43926u);
    // The register argument comes back as the finished, inverted sum and not as the running
    // register.
    EXPECT_EQ(crc, 0xCBF43926u);
}

TEST(CRC32, EmptyInputGivesZero)
{
    // Starts at 7 so that the checks show the length is really written as 0.
    unsigned int len = 7;
    EXPECT_EQ(ComputeCRC32(static_cast<const unsigned char*>(nullptr), 0), 0u);
    EXPECT_EQ(ComputeCRC32("", len), 0u);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(ComputeCRC32Lower(static_cast<const char*>(nullptr), len), 0u);
    const char* p = "abc";
    EXPECT_EQ(ComputeCRC32(p + 2, p, len), 0u); // reversed range counts as empty
    EXPECT_EQ(len, 0u);
}

// Every length around the 16-byte folding step, lengths around the start and
// the block edges of the interleaved path for long inputs, every start
// alignment, all byte values: against the bitwise reference.
TEST(CRC32, MatchesReferenceForAllLengthsAndAlignments)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    std::string pool(1200, '\0');
    for (char& c : pool) c = static_cast<char>(rng() & 0xFF);
    for (size_t i = 0; i < pool.size(); i += 37) pool[i] = static_cast<char>('A' + i % 26);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
    // The largest start and length reach 7 + 1183 = 1190, inside the pool of 1200, so substr never
    // returns fewer than n bytes.
    for (size_t n : {255, 256, 257, 263, 271, 287, 288, 289, 319, 320, 321, 1000, 1183}) lengths.push_back(n);
    for (size_t start = 0; start < 8; ++start)
        for (size_t n : lengths) {
            const std::string s = pool.substr(start, n);
            unsigned int len = 0;
            SCOPED_TRACE(testing::Message() << "start " << start << " n " << n);
            EXPECT_EQ(ComputeCRC32(Bytes(s), static_cast<unsigned>(n)), RefCRC(s, 0));
            EXPECT_EQ(ComputeCRC32(s.data(), s.data() + n, len), RefCRC(s, 1));
            EXPECT_EQ(len, n);
            EXPECT_EQ(ComputeCRC32Lower(s.data(), s.data() + n, len), RefCRC(s, 2));
            unsigned int crc = 0, lower = 0;
            // One pass yields both sums: the return value and the last argument are the lower-case
            // one, crc is the plain text one.
            EXPECT_EQ(ComputeCRC32Both(s.data(), s.data() + n, len, crc, lower), RefCRC(s, 2));
            EXPECT_EQ(crc, RefCRC(s, 1));
            EXPECT_EQ(lower, RefCRC(s, 2));
        }
}

// Every single byte value through the folding path (position 3 of 16), so
// each SWAR lane rule is checked against the byte rule.
TEST(CRC32, EveryByteValueFoldsLikeTheByteRule)
{
    // Zero is left out because the c_str form below would end there and hash only the first three
    // characters.
    for (int v = 1; v < 256; ++v) {
        std::string s = "xyzQ0123456789ABCDEFqrst";
        s[3] = static_cast<char>(v);
        unsigned int len = 0;
        ASSERT_EQ(ComputeCRC32(s.data(), s.data() + s.size(), len), RefCRC(s, 1)) << v;
        ASSERT_EQ(ComputeCRC32Lower(s.c_str(), len), RefCRC(s, 2)) << v;
    }
}

TEST(CRC32, LowerFoldsOnlyAsciiCapitals)
{
    unsigned int len = 0;
    EXPECT_NE(ComputeCRC32("Position", len), ComputeCRC32("position", len));
    EXPECT_EQ(ComputeCRC32Lower("Position", len), ComputeCRC32Lower("position", len));
    EXPECT_EQ(ComputeCRC32Lower("ABCDEFGHIJKLMNOPQRSTUVWXYZ", len), ComputeCRC32("abcdefghijklmnopqrstuvwxyz", len));
    // These characters lie just outside A to Z and a to z. Each one in the second string differs
    // from its partner in the first by 0x20, so a fold that set that bit without a range check
    // would turn both into the same text and the sums would match.
    EXPECT_NE(ComputeCRC32Lower("[@`{", len), ComputeCRC32Lower("{`@[", len));
    unsigned int crc = 0, lower = 0;
    EXPECT_EQ(ComputeCRC32Both("Position", len, crc, lower), ComputeCRC32Lower("position", len));
    EXPECT_EQ(crc, ComputeCRC32("Position", len));
}

TEST(CRC32, HighBytesCountAsZeroInTextFormsOnly)
{
    // The zero byte is appended to a std::string so that it counts as the fourth byte; as part of
    // a C string it would only end the text.
    const std::string a = "caf\xE9", b = "caf\xC3", z = std::string("caf") + '\0';
    unsigned int len = 0;
    EXPECT_EQ(ComputeCRC32(a.c_str(), len), ComputeCRC32(b.c_str(), len));
    EXPECT_EQ(ComputeCRC32(a.c_str(), len), ComputeCRC32(Bytes(z), 4));
    EXPECT_EQ(ComputeCRC32Lower("CAF\xE9", len), ComputeCRC32Lower(b.c_str(), len));
    EXPECT_NE(ComputeCRC32(Bytes(a), 4), ComputeCRC32(Bytes(b), 4));
}

// The length comes from the two pointers, so the zero in the middle is hashed like any other byte
// and does not end the text.
TEST(CRC32, RangeFormCountsEmbeddedZeros)
{
    const char data[] = {'a', '\0', 'b'};
    unsigned int len = 0;
    EXPECT_EQ(ComputeCRC32(data, data + 3, len), RefCRC(std::string(data, 3), 1));
    EXPECT_EQ(len, 3u);
}

// The second piece is hashed on from the finished sum of the first, without the first text. The
// length goes in as that of the first piece and comes out as the total, here 10 and then 40.
TEST(CRC32, ConcatenationEqualsJoinedText)
{
    const std::string first = "Character/", second = "LeftHand_Bone_With_A_Long_Name";
    unsigned int len1 = 0, len = 0;
    const unsigned int key = ComputeCRC32Lower(first.c_str(), len1);
    unsigned int joined = len1;
    EXPECT_EQ(ConcatCRC32Lower(key, second.c_str(), joined), ComputeCRC32Lower((first + second).c_str(), len));
    EXPECT_EQ(joined, len);

    joined = len1;
    const unsigned int plain = ComputeCRC32(first.c_str(), len1);
    // The literal is split because the C and a of "Case" are hexadecimal digits and would
    // otherwise be read as part of the \xFF escape.
    EXPECT_EQ(ConcatCRC32(plain,
                          "Mixed\xFF"
                          "Case",
                          joined),
              ComputeCRC32((first + "Mixed\xFF"
                                    "Case")
                               .c_str(),
                           len));
    EXPECT_EQ(joined, len);

    unsigned int keep = 5;
    EXPECT_EQ(ConcatCRC32Lower(0x12345678u, "", keep), 0x12345678u);
    EXPECT_EQ(keep, 5u);
}

TEST(CRC32, ContinuingARegisterAcrossPieces)
{
    // After the first call crc holds the finished sum. Inverting it undoes the final step and
    // gives back the running register, which the second call can carry on from.
    unsigned int len = 0, crc = 0xFFFFFFFFu;
    ComputeCRC32("1234", len, crc);
    EXPECT_EQ(len, 4u);
    crc = ~crc; // continue the finished value
    EXPECT_EQ(ComputeCRC32("56789", len, crc), 0xCBF43926u);
}

TEST(CRC32, AccumulatorMatchesOneShot)
{
    std::vector<unsigned char> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    CRC32 acc;
    // The pieces of 13, 500 and 487 bytes add up to the 1000 hashed in one go, with cuts that are
    // not multiples of 16.
    acc.Add(data.data(), 13);
    acc.Add(data.data() + 13, 500);
    acc.Add(data.data() + 513, 487);
    EXPECT_EQ(acc.GetFinished(), ComputeCRC32(data.data(), 1000));

    unsigned int len = 0;
    CRC32 lower, raw;
    // The flag selects the lower-case text rule, under which \xE9 and \xC3 both count as zero;
    // without it the bytes are hashed raw.
    lower.AddStr("MiXeD\xE9", 6, true);
    raw.AddStr("MiXeD\xE9", 6, false);
    EXPECT_EQ(lower.GetFinished(), ComputeCRC32Lower("mixed\xC3", len));
    EXPECT_EQ(raw.GetFinished(), ComputeCRC32(reinterpret_cast<const unsigned char*>("MiXeD\xE9"), 6));

    unsigned int reg = 0xFFFFFFFFu;
    // The single-byte form updates the register in place and leaves the final inversion to the
    // caller.
    for (char c : std::string("123456789")) ComputeCRC32(static_cast<unsigned char>(c), reg);
    EXPECT_EQ(~reg, 0xCBF43926u);
}
