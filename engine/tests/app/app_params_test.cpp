// Command-line parameters: named and positional lookups over argument
// vectors, and the argument vector the device hands over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sal/platform/MainParams.h"
#include "vyn/app/AppParams.h"

namespace qor::vyn {
namespace {

// Keeps an argument vector alive for as long as the parser borrows it.
struct TArgs {
    // The texts must be in place before their addresses are taken, and mTexts must not change
    // afterwards, or the pointers would dangle. For the same reason a TArgs must not be copied:
    // the copy's pointers would still aim at the texts of the original. The closing null is not
    // part of the count, so prog -n 5 gives a count of 3 and four pointers.
    explicit TArgs(std::vector<std::string> args) : mTexts(std::move(args))
    {
        for (std::string& t : mTexts) mPtrs.push_back(t.data());
        mPtrs.push_back(nullptr);
        EXPECT_TRUE(mParams.Init(static_cast<int>(mTexts.size()), mPtrs.data()));
    }
    std::vector<std::string> mTexts;
    std::vector<char*> mPtrs;
    CAppParams mParams;
};

// What a named lookup answers for one argument vector.
struct TNamedCase {
    const char* label;
    std::vector<std::string> args;
    const char* name;
    bool exists;
    // Integer lookup with default 7.
    int asInt;
    // Text lookup with default "def".
    const char* asText;
};

class NamedLookup : public ::testing::TestWithParam<TNamedCase> {};

TEST_P(NamedLookup, AnswersValueOrDefault)
{
    const TNamedCase& c = GetParam();
    TArgs a(c.args);
    EXPECT_EQ(a.mParams.GetExists(c.name), c.exists);
    // The start value differs from the default 7 and from each expected answer, so a lookup that
    // returns true without writing is noticed. The text buffer below is filled for the same
    // reason.
    int value = -100;
    // The result is true even when the name is absent, because the default then stands in.
    // GetExists is the call that tells the two apart.
    ASSERT_TRUE(a.mParams.GetByName_Int(c.name, &value, 7));
    EXPECT_EQ(value, c.asInt);
    char text[32] = "untouched";
    ASSERT_TRUE(a.mParams.GetByName_Str(c.name, text, sizeof text, "def"));
    EXPECT_STREQ(text, c.asText);
}

// A name at the very end exists but has no value, so the defaults answer. For -x -y the next text
// is taken as the value even though it looks like a name: the text lookup gives -y, and the
// integer lookup gives 0, not the default 7. The text 12ab reads as 12, since the digits in front
// are enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedLookup,
    ::testing::Values(TNamedCase{"DashNameAnyCase", {"prog", "-Width", "640"}, "width", true, 640, "640"},
                      TNamedCase{"SlashName", {"prog", "/width", "640"}, "width", true, 640, "640"},
                      TNamedCase{"LastHasNoValue", {"prog", "-fast"}, "fast", true, 7, "def"},
                      TNamedCase{"ValueMayLookNamed", {"prog", "-x", "-y"}, "x", true, 0, "-y"},
                      TNamedCase{"NoPrefixMatch", {"prog", "-widthx", "5"}, "width", false, 7, "def"},
                      TNamedCase{"FirstWins", {"prog", "-n", "1", "-n", "2"}, "n", true, 1, "1"},
                      TNamedCase{"UnnamedIsNoName", {"prog", "n", "3"}, "n", false, 7, "def"},
                      TNamedCase{"LeadingDigits", {"prog", "-n", "12ab"}, "n", true, 12, "12ab"},
                      TNamedCase{"DeviceVector", {"DummyParam"}, "DbgPort", false, 7, "def"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(AppParams, FloatValuesAcceptOnlyDigitsAndPoint)
{
    struct TCase {
        const char* value;
        bool ok;
        float expected;
    };
    // The minus sign in -1.5 and the e in 1e3 are neither digit nor point, so the whole value is
    // refused, and an empty text is refused as well. No leading part is used, unlike 12ab in the
    // integer lookup.
    const TCase cases[] = {
        {"2.5", true, 2.5f}, {"-1.5", false, 0}, {"1e3", false, 0}, {"", false, 0}, {"3", true, 3.f}};
    for (const TCase& c : cases) {
        TArgs a({"prog", "-f", c.value});
        float out = 99.f;
        EXPECT_EQ(a.mParams.GetByName_Float("f", &out, 1.f), c.ok) << c.value;
        // A refused value does not fall back to the default 1. The output keeps the 99 it came
        // with, so the result has to be checked before the output is used.
        EXPECT_FLOAT_EQ(out, c.ok ? c.expected : 99.f) << c.value;
    }
    // An absent name is different from a malformed value: the call succeeds and writes the
    // default.
    TArgs absent({"prog"});
    float out = 0;
    EXPECT_TRUE(absent.mParams.GetByName_Float("f", &out, 4.5f));
    EXPECT_FLOAT_EQ(out, 4.5f);
}

TEST(AppParams, MisuseIsRefusedWithoutWriting)
{
    TArgs a({"prog", "-n", "5"});
    int value = 3;
    char buffer[8] = "keep";
    EXPECT_FALSE(a.mParams.GetByName_Int(nullptr, &value, 1));
    EXPECT_FALSE(a.mParams.GetByName_Int("", &value, 1));
    EXPECT_FALSE(a.mParams.GetByName_Int("n", nullptr, 1));
    EXPECT_FALSE(a.mParams.GetByName_Str("n", nullptr, 8, "d"));
    EXPECT_FALSE(a.mParams.GetByName_Str("n", buffer, 0, "d"));
    EXPECT_FALSE(a.mParams.GetByIndex_Str(-1, buffer, 8));
    // The program name has no index, so this vector has parameters 0 and 1, and 2 is the first
    // index past the end.
    EXPECT_FALSE(a.mParams.GetByIndex_Str(2, buffer, 8));
    EXPECT_EQ(value, 3);
    EXPECT_STREQ(buffer, "keep");

    // A value that does not fit with its terminator is not copied at all.
    TArgs longValue({"prog", "-name", "much-too-long"});
    // The value has 13 characters and needs 14 bytes with its terminator, but the buffer has 5.
    // The call still returns true, so true does not promise that the buffer was written.
    char small[5] = "old";
    EXPECT_TRUE(longValue.mParams.GetByName_Str("name", small, sizeof small, "d"));
    EXPECT_STREQ(small, "old");
}

TEST(AppParams, PositionalLookups)
{
    TArgs a({"prog", "a", "-n", "3", "b"});
    // The count leaves out the program name: five texts give 4, with a at index 0, -n at 1, 3 at 2
    // and b at 3.
    EXPECT_EQ(a.mParams.GetCount(), 4);
    // The 3 behind -n is among the nameless texts. A text is left out for its own prefix, not for
    // following a name.
    const char* unnamed[] = {"a", "3", "b"};
    for (int k = 0; k < 3; ++k) {
        char out[8] = {};
        ASSERT_TRUE(a.mParams.GetWithNoNameByIndex_Str(k, out, sizeof out));
        EXPECT_STREQ(out, unnamed[k]);
    }
    char none[8] = "x";
    EXPECT_FALSE(a.mParams.GetWithNoNameByIndex_Str(3, none, sizeof none));
    // The float form counts one further than the text form.
    float f = 0;
    ASSERT_TRUE(a.mParams.GetWithNoNameByIndex_Float(0, &f));
    EXPECT_FLOAT_EQ(f, 3.f);

    int i = 0;
    ASSERT_TRUE(a.mParams.GetByIndex_Int(2, &i));
    EXPECT_EQ(i, 3);
    char text[8] = {};
    ASSERT_TRUE(a.mParams.GetByIndex_Str(1, text, sizeof text));
    EXPECT_STREQ(text, "-n");
    // Index 0 holds the letter a, which is not a number, so the float form refuses it.
    EXPECT_FALSE(a.mParams.GetByIndex_Float(0, &f));

    const char* value = "unset";
    // The position returned counts the program name as 0, so -n is found at 2 here although its
    // index in the lookups above is 1. The name is matched without regard to case.
    EXPECT_EQ(a.mParams.BuscaPosParam(&value, "N", true), 2);
    EXPECT_STREQ(value, "3");
    // With the flag off the position is still found, but the value pointer is set to null, which
    // overwrites the 3 left by the call before.
    EXPECT_EQ(a.mParams.BuscaPosParam(&value, "n", false), 2);
    EXPECT_EQ(value, nullptr);
    // The nameless text with index 2 is b, which stands at position 4 when the program name counts
    // as 0.
    EXPECT_EQ(a.mParams.BuscaPosRealDeParamSinNombre(2), 4);
}

TEST(AppParams, NumbersLongerThanTheWorkBufferAreRefused)
{
    // A text as long as the buffer leaves no room for a terminator and is refused with the output
    // untouched. One character fewer fits, as the last lines show.
    std::string digits(CAppParams::kNumberBufferSize, '1');
    TArgs a({"prog", digits});
    int i = -1;
    float f = -1;
    EXPECT_FALSE(a.mParams.GetByIndex_Int(0, &i));
    EXPECT_FALSE(a.mParams.GetByIndex_Float(0, &f));
    EXPECT_EQ(i, -1);
    TArgs fits({"prog", std::string(CAppParams::kNumberBufferSize - 1, '1')});
    EXPECT_TRUE(fits.mParams.GetByIndex_Float(0, &f));
}

TEST(AppParams, InitRefusesBadVectors)
{
    CAppParams params;
    EXPECT_FALSE(params.Init(1, nullptr));
    char prog[] = "prog";
    char* one[] = {prog, nullptr};
    EXPECT_FALSE(params.Init(0, one));
    // A count that runs past the vector's end would be read as texts.
    EXPECT_FALSE(params.Init(2, one));
    // Three refused calls leave the object uninitialised but usable: the count is 0, lookups find
    // nothing, and a valid vector is accepted on the same object below.
    EXPECT_FALSE(params.IsInit());
    EXPECT_EQ(params.GetCount(), 0);
    EXPECT_FALSE(params.GetExists("prog"));
    EXPECT_TRUE(params.Init(1, one));
    EXPECT_TRUE(params.IsInit());
    params.End();
    EXPECT_FALSE(params.IsInit());
}

TEST(AppParams, DeviceVectorIsTheDummyParameter)
{
    int argc = 0;
    char** argv = nullptr;
    sal::app::GetMainParams(&argc, &argv);
    // DummyParam takes the place of the program name, so the parser sees no parameters. The
    // DbgPort lookup then returns its default 0 in place of the -1 put in beforehand.
    ASSERT_EQ(argc, 1);
    EXPECT_STREQ(argv[0], "DummyParam");
    EXPECT_EQ(argv[1], nullptr);
    CAppParams params;
    ASSERT_TRUE(params.Init(argc, argv));
    EXPECT_EQ(params.GetCount(), 0);
    int port = -1;
    EXPECT_TRUE(params.GetByName_Int("DbgPort", &port, 0));
    EXPECT_EQ(port, 0);
}

TEST(AppParams, FloatTextHelpers)
{
    float out = 5;
    EXPECT_TRUE(ut_String_StringAFloat(out, "1.25"));
    EXPECT_FLOAT_EQ(out, 1.25f);
    // A plus sign is refused just as the minus sign is, and both refusals leave the 1.25 from the
    // first call in place.
    EXPECT_FALSE(ut_String_StringAFloat(out, "+1"));
    EXPECT_FALSE(ut_String_StringAFloat(out, nullptr));
    EXPECT_FLOAT_EQ(out, 1.25f);
    // An empty text counts as having invalid characters, so that an empty value is not taken for a
    // number.
    EXPECT_TRUE(ut_String_ContieneCharsInvalidosParaFloat(""));
    EXPECT_TRUE(ut_String_ContieneCharsInvalidosParaFloat("1,5"));
    EXPECT_FALSE(ut_String_ContieneCharsInvalidosParaFloat("10.5"));
}

} // namespace
} // namespace qor::vyn
