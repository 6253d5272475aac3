// Feature switches of the application configuration: the first element of a
// feature array that holds "Enabled" decides.
#include <gtest/gtest.h>

#include <string>

#include "gut/app/AppConfig.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace qor {
namespace {

// whenAbsent is handed to the function as its fallback, and expected is the answer for the array
// given as text.
struct TSwitchCase {
    const char* label;
    const char* array;
    bool whenAbsent;
    bool expected;
};

class FeatureSwitch : public ::testing::TestWithParam<TSwitchCase> {};

TEST_P(FeatureSwitch, FirstEnabledDecides)
{
    const TSwitchCase& c = GetParam();
    const std::string text = std::string("{ .Community ") + c.array + " }";
    vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    res::CUnmanagedRes doc;
    ASSERT_TRUE(res::CTextParser::Load(&in, doc)) << text;
    // The lock is declared after the document it refers to, so it is released first when the test
    // ends. Swapping the two declarations would leave it on a destroyed document.
    const res::CResLock root(&doc);
    EXPECT_EQ(ReadFeatureSwitch(root(vyn::HashString<vyn::CHStrMgrNS>("Community")), c.whenAbsent), c.expected);
}

// The number 1 means on, the numbers 0 and 2 mean off, and a value of another kind, such as the
// bare word false, means on. In the first five cases the fallback is the opposite of the expected
// answer, so returning the fallback by mistake would fail. An empty array, or a dictionary in
// place of an array, gives the fallback.
INSTANTIATE_TEST_SUITE_P(Cases, FeatureSwitch,
                         ::testing::Values(TSwitchCase{"SecondElementOff", "[ { .type gc } { .Enabled 0 } ]", true,
                                                       false},
                                           TSwitchCase{"One", "[ { .Enabled 1 } ]", false, true},
                                           TSwitchCase{"Two", "[ { .Enabled 2 } ]", true, false},
                                           TSwitchCase{"OtherKindIsOn", "[ { .Enabled false } ]", false, true},
                                           TSwitchCase{"FirstWins", "[ { .Enabled 1 } { .Enabled 0 } ]", false, true},
                                           TSwitchCase{"NoEnabled", "[ { .type gc } ]", true, true},
                                           TSwitchCase{"Empty", "[ ]", false, false},
                                           TSwitchCase{"NotAnArray", "{ .Enabled 1 }", false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace qor
