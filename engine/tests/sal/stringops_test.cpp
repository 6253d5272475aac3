// Text functions of the system layer.
#include "sal/libc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qor::sal;

// Spaces and zeros are skipped in any mix before an optional minus, so "0 0 12" reads as 12. A
// tab, a plus or an exponent is not understood: reading stops there and keeps what it has, hence 1
// for "1e3" and 0 for "+3".
TEST(StrToFloat, SpecEdgeCases)
{
    EXPECT_FLOAT_EQ(StrToFloat("  -0012.50"), -12.5f);
    EXPECT_FLOAT_EQ(StrToFloat("0 0 12"), 12.0f);
    EXPECT_FLOAT_EQ(StrToFloat(".5"), 0.5f);
    EXPECT_FLOAT_EQ(StrToFloat("7."), 7.0f);
    EXPECT_FLOAT_EQ(StrToFloat("1e3"), 1.0f);
    EXPECT_FLOAT_EQ(StrToFloat("+3"), 0.0f);
    const float minusZero = StrToFloat("-");
    EXPECT_EQ(minusZero, 0.0f);
    // The minus counts even with no digits after it. The sign bit has to be checked because -0.0
    // == 0.0 holds.
    EXPECT_TRUE(std::signbit(minusZero));
    EXPECT_FLOAT_EQ(StrToFloat("\t5"), 0.0f);
}

TEST(StrToFloat, OrdinaryNumbers)
{
    EXPECT_FLOAT_EQ(StrToFloat("0"), 0.0f);
    EXPECT_FALSE(std::signbit(StrToFloat("")));
    // A float cannot hold 123456789 exactly, and neighbours are 8 apart here, so the check relies
    // on rounding to a nearby float.
    EXPECT_FLOAT_EQ(StrToFloat("123456789"), 123456789.0f);
    EXPECT_FLOAT_EQ(StrToFloat("3.25xyz"), 3.25f);
    EXPECT_FLOAT_EQ(StrToFloat("-0.125"), -0.125f);
    EXPECT_FLOAT_EQ(StrToFloat("1.2.3"), 1.2f);
    EXPECT_FLOAT_EQ(StrToFloat("--1"), -0.0f);
    EXPECT_FLOAT_EQ(StrToFloat("00-5"), -5.0f); // zeros before the sign are skipped
    EXPECT_FLOAT_EQ(StrToFloat("- 5"), -0.0f);  // no blanks after the sign
}

// Floats near 1.2e19 lie about 1.1e12 apart, so the 1e13 tolerance allows several steps of
// accumulated rounding.
TEST(StrToFloat, LongDigitRunsStayDefined)
{
    // Outside the supported range, but must not overflow into undefined behaviour.
    EXPECT_NEAR(StrToFloat("12345678901234567890"), 1.2345679e19f, 1e13f);
    // A hundred nines is about 1e100, far above the float maximum of about 3.4e38.
    std::string many(100, '9');
    EXPECT_TRUE(std::isinf(StrToFloat(many.c_str())));
    // Zero digits beyond the float range must not turn the sum into NaN (found by fuzzing).
    EXPECT_TRUE(std::isinf(StrToFloat("73321671600000000000000000000007549079944560763362")));
    // The digits after the point must stop mattering once they are too small for a float, however
    // many follow.
    std::string frac = "0." + std::string(2000, '3');
    EXPECT_NEAR(StrToFloat(frac.c_str()), 1.0f / 3.0f, 1e-6f);
}

// Length -1 copies the whole string with its terminator. Any other length here copies exactly that
// many bytes. A copy that does not fit returns nullptr rather than truncating.
TEST(StrCopy, SizeRules)
{
    char small[8];
    std::memset(small, 'x', sizeof(small));
    EXPECT_EQ(StrCopy(small, 8, "abcdefgh", -1), nullptr); // 9 bytes needed
    EXPECT_EQ(small[0], 'x');                              // destination unchanged

    char big[256];
    std::memset(big, 'x', sizeof(big));
    EXPECT_EQ(StrCopy(big, 256, "abcdef", 3), big);
    EXPECT_EQ(std::memcmp(big, "abc", 3), 0);
    EXPECT_EQ(big[3], 'x'); // no terminator written

    char exact[9];
    EXPECT_EQ(StrCopy(exact, 9, "abcdefgh", -1), exact);
    EXPECT_STREQ(exact, "abcdefgh");

    char pad[8];
    std::memset(pad, 'x', sizeof(pad));
    EXPECT_EQ(StrCopy(pad, 8, "ab", 6), pad); // strncpy: zero-fill up to srcLen
    // Two letters and four zeros make up the 6 bytes; the last two keep their 'x'. A string
    // comparison would stop at the first zero.
    EXPECT_EQ(std::memcmp(pad, "ab\0\0\0\0xx", 8), 0);
    // The requested length decides, not the text: 9 bytes exceed the 8 available although "ab"
    // would fit.
    EXPECT_EQ(StrCopy(pad, 8, "ab", 9), nullptr);
}

// The size is that of the whole buffer, text already in it included, unlike the count strncat
// takes.
TEST(StrCat, SizeRules)
{
    char buf[16] = "abc";
    EXPECT_EQ(StrCat(buf, 16, "0123456789ab"), buf); // 3 + 12 + 1 = 16
    EXPECT_STREQ(buf, "abc0123456789ab");

    char buf2[16] = "abc";
    EXPECT_EQ(StrCat(buf2, 16, "0123456789abc"), nullptr); // 17 bytes needed
    EXPECT_STREQ(buf2, "abc");

    char buf3[16] = "abc";
    EXPECT_EQ(StrCat(buf3, 16, "defgh", 2), buf3);
    EXPECT_STREQ(buf3, "abcde");
}

// With -1, a difference in length alone gives -1 in either order, so the result cannot serve as a
// sort order. With a limit, the end of the first string ends the comparison as equal.
TEST(StrCaseCompare, Rules)
{
    EXPECT_EQ(StrCaseCompare("Abc", "aBC", -1), 0);
    EXPECT_EQ(StrCaseCompare("ab", "abc", -1), -1);
    EXPECT_EQ(StrCaseCompare("abc", "ab", -1), -1);
    EXPECT_EQ(StrCaseCompare("ab", "abc", 3), 0);
    EXPECT_EQ(StrCaseCompare(nullptr, "a", -1), -1);
    EXPECT_EQ(StrCaseCompare("a", nullptr, 1), -1);
    EXPECT_EQ(StrCaseCompare("abd", "ABC", -1), 1);
    EXPECT_EQ(StrCaseCompare("abc", "ABD", -1), -1);
    EXPECT_EQ(StrCaseCompare("abX", "abY", 2), 0);
    // Bytes of 128 and above sort below ASCII; '_' sorts after letters.
    EXPECT_EQ(StrCaseCompare("\xE9", "a", -1), -1);
    // '_' is 95, between 'Z' (90) and 'z' (122), so this result requires folding to upper case.
    EXPECT_EQ(StrCaseCompare("_", "z", -1), 1);
    EXPECT_EQ(StrCaseCompare("", "", -1), 0);
}

TEST(StrOps, CompareCaseAndSearch)
{
    EXPECT_EQ(StrCompare("abc", "abc"), 0);
    EXPECT_LT(StrCompare("abc", "abd"), 0);
    EXPECT_EQ(StrCompare("abc", "abd", 2), 0);
    char s[] = "Hello, W\xC3\xA9rld_9";
    EXPECT_STREQ(StrUpperCase(s), "HELLO, W\xC3\xA9RLD_9");
    EXPECT_STREQ(StrLowerCase(s), "hello, w\xC3\xA9rld_9");
    EXPECT_EQ(ToUpper('q'), 'Q');
    EXPECT_EQ(ToLower('Q'), 'q');
    // The result is a signed char value: 0xE9 comes back as -23, not 233.
    EXPECT_EQ(ToUpper(0xE9), static_cast<signed char>(0xE9));
    EXPECT_EQ(StrLength("abcd"), 4u);
    const char* t = "a/b/c";
    EXPECT_EQ(StrChr(t, '/'), t + 1);
    EXPECT_EQ(StrRChr(t, '/'), t + 3);
    EXPECT_EQ(StrStr(t, "b/"), t + 2);
    EXPECT_EQ(StrStr(t, "x"), nullptr);
}

TEST(StrOps, NumbersAndFormatting)
{
    EXPECT_EQ(StrToInt("-42x"), -42);
    EXPECT_EQ(StrToInt64("9000000000"), 9000000000LL);
    // The digit reader agrees with strtoll on every shape, the long runs
    // that saturate among them.
    const char* const texts[] = {"0",
                                 "-0",
                                 "7",
                                 "-7",
                                 "00042x",
                                 "123456789012345678",
                                 "-123456789012345678",
                                 "999999999999999999",
                                 "1234567890123456789",
                                 "9223372036854775807",
                                 "9223372036854775808",
                                 "-9223372036854775808",
                                 "-9223372036854775809",
                                 "99999999999999999999999",
                                 "",
                                 "-",
                                 "--5",
                                 "+5",
                                 " 5",
                                 "\t-5",
                                 "x5",
                                 "5 6",
                                 "-x"};
    for (const char* text : texts) EXPECT_EQ(StrToInt64(text), std::strtoll(text, nullptr, 10)) << '"' << text << '"';
    char buf[8];
    // As with snprintf, the return value is the full length, 10, though only 7 characters and the
    // terminator fit.
    EXPECT_EQ(SPrintf(buf, sizeof(buf), "%s", "0123456789"), 10);
    EXPECT_STREQ(buf, "0123456");
    char n[32];
    EXPECT_STREQ(Int64ToStr(n, sizeof(n), -1), "-1");
    EXPECT_STREQ(Int64ToStr(-1), "-1");
    // This compares addresses, not text: a second call overwrites the first result, so copy it
    // before converting another number.
    EXPECT_EQ(Int64ToStr(1), Int64ToStr(2)); // one static buffer
    EXPECT_STREQ(Int64ToStr(-9223372036854775807LL - 1), "-9223372036854775808");
}

TEST(StrOps, Printing)
{
    testing::internal::CaptureStdout();
    PrintNumber(-17);
    PrintString(" text");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-17 text");
}
