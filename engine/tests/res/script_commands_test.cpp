// The built-in commands: what scripts compute, and which scripts the
// compiler refuses.
#include "script_fixture.h"

#include "vyn/script/CCompareOperators.h"

namespace script_test {
namespace {

struct TCase {
    const char* mText;
    EResult mKind;
    const char* mExpect;
};

constexpr EResult kInt = EResult::kInt;
constexpr EResult kUns = EResult::kUnsigned;
constexpr EResult kName = EResult::kName;

const TCase kRuns[] = {
    // Constants as the whole script: compiled, evaluated, nothing returned.
    {"5", kInt, "ret=-1 notes= hits=0"},
    {"1.5f", kInt, "ret=-1 notes= hits=0"},
    {"\"text\"", kInt, "ret=-1 notes= hits=0"},
    {"@data/a.bin", kInt, "ret=-1 notes= hits=0"},
    // Return of each result type; an argument behind a reference is followed.
    {"(Return -7)", kInt, "ret=-7 notes= hits=0"},
    {"(Return 4000000000u)", kUns, "ret=4000000000u notes= hits=0"},
    {"(Return #red)", kName, "ret=#red notes= hits=0"},
    {"(Return \"red\")", kName, "ret=#red notes= hits=0"},
    {"(Return ^=v 12)", kInt, "ret=12 notes= hits=0"},
    // If, with and without else; the else form's third argument is never compiled.
    {"(If (Eq 1u 1u) (Return 1))", kInt, "ret=1 notes= hits=0"},
    {"(If (Eq 1u 2u) (Return 1))", kInt, "ret=-1 notes= hits=0"},
    {"(If (Eq 1u 2u) (Return 1) (Return 1u 2u) (Return 2))", kInt, "ret=2 notes= hits=0"},
    {"(If (Eq 1u 1u) (Return 1) {} (Return 2))", kInt, "ret=1 notes= hits=0"},
    // And and Or skip the second operand when the first decides.
    {"(If (And (Hit (Eq 1u 2u)) (Hit (Eq 1u 1u))) (Note 1))", kInt, "ret=-1 notes= hits=1"},
    {"(If (And (Hit (Eq 1u 1u)) (Hit (Eq 1u 1u))) (Note 1))", kInt, "ret=-1 notes=1 hits=2"},
    {"(If (And (Hit (Eq 1u 1u)) (Hit (Eq 1u 2u))) (Note 1))", kInt, "ret=-1 notes= hits=2"},
    {"(If (Or (Hit (Eq 1u 1u)) (Hit (Eq 1u 2u))) (Note 1))", kInt, "ret=-1 notes=1 hits=1"},
    {"(If (Or (Hit (Eq 1u 2u)) (Hit (Eq 1u 1u))) (Note 1))", kInt, "ret=-1 notes=1 hits=2"},
    {"(If (Or (Hit (Eq 1u 2u)) (Hit (Eq 1u 3u))) (Note 1))", kInt, "ret=-1 notes= hits=2"},
    // Seq runs in order and stops after a Return, also one nested in an If
    // or in an inner Seq.
    {"(Seq (Note 1) (Note 2) (Note 3))", kInt, "ret=-1 notes=1,2,3 hits=0"},
    {"(Seq)", kInt, "ret=-1 notes= hits=0"},
    {"(Seq (Note 1) (Return 5) (Note 3))", kInt, "ret=5 notes=1 hits=0"},
    {"(Seq (Note 1) (If (Eq 1u 1u) (Return 4)) (Note 3))", kInt, "ret=4 notes=1 hits=0"},
    {"(Seq (Note 1) (If (Eq 1u 2u) (Return 4)) (Note 3))", kInt, "ret=-1 notes=1,3 hits=0"},
    {"(Seq (Seq (Note 1) (If (Eq 1u 1u) (Return 4)) (Note 2)) (Note 3))", kInt, "ret=4 notes=1 hits=0"},
    {"(Seq (Switch 1 1 (Return 8)) (Note 9))", kInt, "ret=8 notes= hits=0"},
    // Switch over int, unsigned and names, with and without a default.
    {"(Switch 2 1 (Note 10) 2 (Note 20) 3 (Note 30))", kInt, "ret=-1 notes=20 hits=0"},
    {"(Switch -1 1 (Note 10) -1 (Note 20))", kInt, "ret=-1 notes=20 hits=0"},
    {"(Switch 9 1 (Note 10) 2 (Note 20))", kInt, "ret=-1 notes= hits=0"},
    {"(Switch 9 1 (Note 10) (Note 99))", kInt, "ret=-1 notes=99 hits=0"},
    {"(Switch 1 1 (Note 10) (Note 99))", kInt, "ret=-1 notes=10 hits=0"},
    {"(Switch 3000000000u 1u (Note 1) 3000000000u (Note 2))", kInt, "ret=-1 notes=2 hits=0"},
    {"(Switch #b #a (Note 1) #b (Note 2) (Note 3))", kInt, "ret=-1 notes=2 hits=0"},
    {"(Switch #GREEN #green (Note 1))", kInt, "ret=-1 notes=1 hits=0"},
    {"(Switch \"b\" #a (Note 1) #b (Note 2))", kInt, "ret=-1 notes=2 hits=0"},
    {"(Switch #z #a (Note 1) (Note 3))", kInt, "ret=-1 notes=3 hits=0"},
    // Repeated case values: the first wins.
    {"(Switch 1 1 (Note 1) 1 (Note 2))", kInt, "ret=-1 notes=1 hits=0"},
    {"(Switch #a #a (Note 1) #A (Note 2))", kInt, "ret=-1 notes=1 hits=0"},
    // A selector alone is evaluated; with one more argument that is the default.
    {"(Switch (Pick 3))", kInt, "ret=-1 notes= hits=1"},
    {"(Switch (Pick 3) (Note 7))", kInt, "ret=-1 notes=7 hits=1"},
    {"(Switch (Pick 3) 3 (Note 3) (Note 7))", kInt, "ret=-1 notes=3 hits=1"},
    // Comparisons of unsigned, float and names.
    {"(If (NEq 1u 2u) (Note 1))", kInt, "ret=-1 notes=1 hits=0"},
    {"(If (GEq 2u 2u) (Note 1))", kInt, "ret=-1 notes=1 hits=0"},
    {"(If (GEq 1u 2u) (Note 1))", kInt, "ret=-1 notes= hits=0"},
    {"(If (LEq 1u 4000000000u) (Note 1))", kInt, "ret=-1 notes=1 hits=0"},
    {"(If (Eq 1.5f 1.5f) (Note 1))", kInt, "ret=-1 notes=1 hits=0"},
    {"(If (LEq -0.5f 0.25f) (Note 1))", kInt, "ret=-1 notes=1 hits=0"},
    {"(If (GEq -0.5f 0.25f) (Note 1))", kInt, "ret=-1 notes= hits=0"},
    {"(If (Eq #a #A) (Note 1))", kInt, "ret=-1 notes=1 hits=0"},
    {"(If (Eq \"Text\" #text) (Note 1))", kInt, "ret=-1 notes=1 hits=0"},
    {"(If (NEq #a #b) (Note 1))", kInt, "ret=-1 notes=1 hits=0"},
    // A NaN operand: only NEq holds.
    {"(If (NEq nanf 1f) (Note 1))", kInt, "ret=-1 notes=1 hits=0"},
    {"(If (Eq nanf nanf) (Note 1))", kInt, "ret=-1 notes= hits=0"},
    {"(If (GEq nanf 0f) (Note 1))", kInt, "ret=-1 notes= hits=0"},
    {"(If (LEq 0f nanf) (Note 1))", kInt, "ret=-1 notes= hits=0"},
};

TEST_F(ScriptTest, CompilesAndEvaluates)
{
    for (const TCase& c : kRuns) EXPECT_EQ(Run(c.mText, c.mKind), c.mExpect) << c.mText;
}

// Each of these must fail to compile, and leave the script empty.
const TCase kFailures[] = {
    // Nodes that are no value.
    {"{}", kInt, "dictionary as the whole script"},
    {"(Return {})", kInt, "dictionary argument"},
    {"(Return [1])", kInt, "array argument"},
    {"(Return _)", kInt, "null argument"},
    {"(Return <1 2>)", kInt, "number array: no single value"},
    // Names without a compile function.
    {"(Not (Eq 1u 1u))", kInt, "Not has no name"},
    {"(Gt 2u 1u)", kInt, "Gt has no compile function"},
    {"(Seq (Note 1) (Unknown))", kInt, "unregistered name"},
    // If.
    {"(If (Eq 1u 1u) (Note 1) (Note 2))", kInt, "If with three arguments"},
    {"(If (Eq 1u 1u))", kInt, "If with one argument"},
    {"(If 1u (Note 1))", kInt, "condition not bool"},
    {"(If (Eq 1u 1u) 5)", kInt, "statement not void"},
    {"(If (Eq 1u 2u) (Note 1) _ 5)", kInt, "else statement not void"},
    {"(If (Eq 1u 2u) (Note 1) _ (Return 1u))", kInt, "else statement fails"},
    // And, Or.
    {"(And (Eq 1u 1u))", kInt, "And with one operand"},
    {"(And (Eq 1u 1u) 1u)", kInt, "And of a number"},
    {"(Or 1u 1u)", kInt, "Or of numbers"},
    // Return.
    {"(Return 1u)", kInt, "unsigned where int is expected"},
    {"(Return 1)", kUns, "int where unsigned is expected"},
    {"(Return 1 2)", kInt, "two arguments"},
    {"(Return)", kInt, "no argument"},
    {"(Return (Eq 1u 1u))", kInt, "bool result"},
    {"(Return @a/b.c)", kName, "file id where a name is expected"},
    // Seq.
    {"(Seq (Note 1) 5)", kInt, "value in a sequence"},
    {"(Seq (Note 1) (If 1u (Note 1)) (Note 2))", kInt, "failed statement"},
    // Switch.
    {"(Switch)", kInt, "no selector"},
    {"(Switch 1.5f 1 (Note 1))", kInt, "float selector"},
    {"(Switch (Eq 1u 1u) 1 (Note 1))", kInt, "bool selector"},
    {"(Switch 1 1u (Note 1))", kInt, "unsigned case for an int selector"},
    {"(Switch 1u 1 (Note 1))", kInt, "int case for an unsigned selector"},
    {"(Switch #a \"a\" (Note 1))", kInt, "string case for a name selector"},
    {"(Switch 1 <1 2> (Note 1))", kInt, "array case"},
    {"(Switch 1 (Pick 1) (Note 1))", kInt, "computed case"},
    {"(Switch 1 1 5)", kInt, "case statement not void"},
    {"(Switch 1 1 (Note 1) 7)", kInt, "default not void"},
    {"(Switch 1 1 (Note 1) 2 (If 1u (Note 1)) 3 (Note 3))", kInt, "failed statement"},
    // Comparisons.
    {"(Eq 1u 1.5f)", kInt, "operands of two types"},
    {"(Eq 1 1)", kInt, "no int operator"},
    {"(GEq #a #b)", kInt, "names have no order"},
    {"(Eq 1u)", kInt, "one operand"},
    {"(Eq 1u 1u 1u)", kInt, "three operands"},
};

TEST_F(ScriptTest, RefusesMalformedScripts)
{
    for (const TCase& c : kFailures) {
        CTestRes res;
        CScript script;
        SetResult(c.mKind);
        EXPECT_FALSE(Compile(c.mText, res, script)) << c.mExpect << ": " << c.mText;
        EXPECT_EQ(script.GetElementCount(), 0u) << c.mText;
        EXPECT_EQ(script.GetByteSize(), 0u) << c.mText;
        EXPECT_FALSE(script.Eval()) << "a failed compile cannot run: " << c.mText;
    }
}

// A switch with enough cases that its record moves while case values are
// still being added, and case values holding references on names.
TEST_F(ScriptTest, LongSwitchKeepsEveryCase)
{
    std::string text = "(Switch #k37";
    for (int i = 0; i < 60; ++i) text += " #k" + std::to_string(i) + " (Seq (Note " + std::to_string(i) + "))";
    text += " (Note -1))";
    EXPECT_EQ(Run(text.c_str()), "ret=-1 notes=37 hits=0");

    std::string numbers = "(Switch 59u";
    for (int i = 0; i < 60; ++i) numbers += " " + std::to_string(i) + "u (Note " + std::to_string(i) + ")";
    numbers += ")";
    EXPECT_EQ(Run(numbers.c_str()), "ret=-1 notes=59 hits=0");
}

using qor::vyn::CCompareOperator;
using qor::vyn::CEq;

TEST_F(ScriptTest, OperatorTablesCountTheirOwners)
{
    // The fixture registered once; a second owner registers again.
    ASSERT_TRUE(qor::vyn::AddCompareOperators());
    const CCompareOperator::TEntry* entry = CEq::mOperators.Find(qor::dtl::TypeId<unsigned int>());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->second, 2u);
    EXPECT_EQ(CEq::mOperators.mTable.size(), 3u) << "one entry per operand type";

    // One owner leaves: the other's comparisons still compile.
    ASSERT_TRUE(qor::vyn::RemoveCompareOperators());
    EXPECT_EQ(Run("(If (Eq 1u 1u) (Note 1))"), "ret=-1 notes=1 hits=0");

    // A script compiled before the last owner leaves keeps its function.
    CTestRes res;
    CScript script;
    ASSERT_TRUE(Compile("(If (GEq 2.5f 2f) (Note 1))", res, script));
    ASSERT_TRUE(qor::vyn::RemoveCompareOperators());
    EXPECT_EQ(CEq::mOperators.mTable.size(), 0u);
    EXPECT_EQ(CEq::mOperators.mTable.capacity(), 0u) << "an empty table gives its storage back";
    EXPECT_EQ(Outcome(kInt, script), "ret=-1 notes=1 hits=0");
    EXPECT_EQ(Run("(If (Eq 1u 1u) (Note 1))"), "fail");
    EXPECT_FALSE(CEq::mOperators.Remove(qor::dtl::TypeId<unsigned int>())) << "nothing left to remove";

    ASSERT_TRUE(qor::vyn::AddCompareOperators()); // for TearDown
}

} // namespace
} // namespace script_test
