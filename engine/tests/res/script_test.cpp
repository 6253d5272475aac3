// The script compiler: command table, compile-function contract, linking,
// and what a compiled script survives.
#include "script_fixture.h"

namespace script_test {
namespace {

using qor::res::CResLock;

// Owner commands that break the compile-function contract in one way each,
// and one that records what the compiler tells it.
struct TBadCommands {
    static void Nothing(const void*) {}

    // Begins and answers true without ending.
    static bool Open(const CResLock&, CScriptCompiler& c)
    {
        EXPECT_TRUE(c.BeginCommand(0));
        c.SetEval(&Nothing, qor::dtl::TypeId<void>());
        return true;
    }
    // Never sets its evaluation function.
    static bool NoEval(const CResLock&, CScriptCompiler& c) { return c.BeginCommand(0) && c.EndCommand(); }
    // Closes its parent's command as well as its own.
    static bool TwoEnds(const CResLock&, CScriptCompiler& c)
    {
        EXPECT_TRUE(c.BeginCommand(0));
        c.SetEval(&Nothing, qor::dtl::TypeId<void>());
        EXPECT_TRUE(c.EndCommand());
        return c.EndCommand();
    }
    // Asks for two slots and fills one.
    static bool Short(const CResLock& n, CScriptCompiler& c)
    {
        EXPECT_TRUE(c.BeginCommand(2));
        c.SetEval(&Nothing, qor::dtl::TypeId<void>());
        return c.Compile(qor::vyn::ScriptArg(n, 0)) && c.EndCommand();
    }

    static inline qor::dtl::TTypeId sBefore = 1, sAfter = 0, sPast = 1;
    static inline const int* sData = nullptr;
    // Records the types it sees around compiling its argument, and the
    // compile's user data.
    static bool Probe(const CResLock& n, CScriptCompiler& c)
    {
        EXPECT_TRUE(c.BeginCommand(1));
        sData = c.mData.get<int>();
        sBefore = c.GetReturnType(0);
        const bool ok = c.Compile(qor::vyn::ScriptArg(n, 0));
        sAfter = c.GetReturnType(0);
        sPast = c.GetReturnType(1);
        c.SetEval(&Nothing, qor::dtl::TypeId<void>());
        return ok && c.EndCommand();
    }

    static inline const qor::res::CRes* sForeign = nullptr;
    // Compiles the root of another resource in place of its argument.
    static bool Foreign(const CResLock&, CScriptCompiler& c)
    {
        EXPECT_TRUE(c.BeginCommand(1));
        c.SetEval(&Nothing, qor::dtl::TypeId<void>());
        return c.Compile(CResLock(sForeign)) && c.EndCommand();
    }
};

class ScriptCompilerTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        EXPECT_TRUE(mCompiler.Register(HStr("Open"), &TBadCommands::Open));
        EXPECT_TRUE(mCompiler.Register(HStr("NoEval"), &TBadCommands::NoEval));
        EXPECT_TRUE(mCompiler.Register(HStr("TwoEnds"), &TBadCommands::TwoEnds));
        EXPECT_TRUE(mCompiler.Register(HStr("Short"), &TBadCommands::Short));
        EXPECT_TRUE(mCompiler.Register(HStr("Probe"), &TBadCommands::Probe));
        EXPECT_TRUE(mCompiler.Register(HStr("Foreign"), &TBadCommands::Foreign));
    }
};

TEST_F(ScriptCompilerTest, FirstRegistrationOfANameWins)
{
    EXPECT_FALSE(mCompiler.Register(HStr("RETURN"), &TBadCommands::NoEval)) << "names are case-insensitive";
    EXPECT_FALSE(mCompiler.Register(HStr("Fresh"), nullptr));
    EXPECT_EQ(mCompiler.GetFn(HStr("Return")), mCompiler.GetFn(HStr("return")));
    EXPECT_NE(mCompiler.GetFn(HStr("Return")), &TBadCommands::NoEval);
    EXPECT_EQ(mCompiler.GetFn(HStr("Missing")), nullptr);
    EXPECT_EQ(Run("(Return 3)"), "ret=3 notes= hits=0");
}

TEST_F(ScriptCompilerTest, AnUnregisteredFunctionNameFailsTheWholeResource)
{
    mBuilder.mExtraFunctions = {"Unused"};
    EXPECT_EQ(Run("(Return 3)"), "fail");
}

TEST_F(ScriptCompilerTest, ContractBreachesFailTheCompile)
{
    const char* const kTexts[] = {
        "(Open)",                // left its command open
        "(Seq (Note 1) (Open))", // the same, nested
        "(NoEval)",              // would be called through a null head
        "(Seq (NoEval))",
        "(Seq (Note 1) (TwoEnds))", // closed its parent's command
        "(Seq (Short (Note 1)))",   // an argument slot stays empty
    };
    for (const char* text : kTexts) {
        CTestRes res;
        CScript script;
        SetResult(EResult::kInt);
        EXPECT_FALSE(Compile(text, res, script)) << text;
        EXPECT_EQ(script.GetElementCount(), 0u) << text;
        EXPECT_FALSE(script.IsRunnable()) << text;
        EXPECT_FALSE(script.Eval()) << text;
    }
}

TEST_F(ScriptCompilerTest, ReturnTypesOfSlotsAndUserData)
{
    CTestRes res;
    CScript script;
    int data = 42;
    ASSERT_TRUE(mBuilder.Build("(Probe (Pick 1))", res));
    ASSERT_TRUE(mCompiler.Compile(CResLock(&res), script, qor::dtl::any_ptr(&data)));
    EXPECT_EQ(TBadCommands::sBefore, 0u) << "an empty slot matches no type";
    EXPECT_EQ(TBadCommands::sAfter, qor::dtl::TypeId<int>());
    EXPECT_EQ(TBadCommands::sPast, 0u) << "a slot past the command's own";
    EXPECT_EQ(TBadCommands::sData, &data);
}

TEST_F(ScriptCompilerTest, EmptyScriptDoesNothing)
{
    CScript script;
    EXPECT_FALSE(script.IsRunnable());
    EXPECT_FALSE(script.Eval());
}

TEST_F(ScriptCompilerTest, RootConstantIsOneCommand)
{
    CTestRes res;
    CScript script;
    ASSERT_TRUE(Compile("7u", res, script));
    ASSERT_EQ(script.GetElementCount(), 2u) << "head and payload";
    EXPECT_EQ(script.GetElement(1).mType->mTypeId, qor::dtl::TypeId<unsigned int>());
    EXPECT_TRUE(script.Eval());
}

// Links are distances inside the buffer: a compiled script keeps working
// when its buffer grows under a second compile, and as a copy or a moved
// value after the original is gone.
TEST_F(ScriptCompilerTest, LinksSurviveGrowthCopiesAndMoves)
{
    CTestRes first, second;
    CScript script;
    ASSERT_TRUE(Compile("(Seq (Note 1) (If (Eq #a #a) (Return 6)) (Note 2))", first, script));
    const unsigned char* before = script.GetBytes();
    const std::uint32_t elements = script.GetElementCount();

    std::string big = "(Seq";
    for (int i = 0; i < 200; ++i) big += " (Note " + std::to_string(i) + ")";
    big += ")";
    ASSERT_TRUE(Compile(big.c_str(), second, script)) << "a second compile appends";
    EXPECT_NE(script.GetBytes(), before) << "the buffer must have moved for this test to mean anything";
    EXPECT_GT(script.GetElementCount(), elements);
    EXPECT_EQ(Outcome(EResult::kInt, script), "ret=6 notes=1 hits=0") << "the first compile stays the entry";

    auto* copy = new CScript(script);
    CScript moved(static_cast<CScript&&>(script));
    EXPECT_FALSE(script.IsRunnable());
    EXPECT_EQ(Outcome(EResult::kInt, moved), "ret=6 notes=1 hits=0");
    moved.Clear();
    EXPECT_FALSE(moved.Eval());
    EXPECT_EQ(Outcome(EResult::kInt, *copy), "ret=6 notes=1 hits=0");

    CScript assigned;
    assigned = *copy;
    delete copy;
    EXPECT_EQ(Outcome(EResult::kInt, assigned), "ret=6 notes=1 hits=0");
}

TEST_F(ScriptCompilerTest, FailedCompileLeavesACompiledScriptAsItWas)
{
    CTestRes good, bad;
    CScript script;
    ASSERT_TRUE(Compile("(Switch #x #x (Return 2))", good, script));
    const std::uint32_t elements = script.GetElementCount();
    const std::uint32_t bytes = script.GetByteSize();
    std::vector<unsigned char> image(script.GetBytes(), script.GetBytes() + bytes);

    EXPECT_FALSE(Compile("(Seq (Note 1) (Switch #y #y (Note 2) #z (Note 3) 5))", bad, script));
    EXPECT_EQ(script.GetElementCount(), elements);
    ASSERT_EQ(script.GetByteSize(), bytes);
    EXPECT_EQ(std::vector<unsigned char>(script.GetBytes(), script.GetBytes() + bytes), image);
    EXPECT_EQ(Outcome(EResult::kInt, script), "ret=2 notes= hits=0");
}

TEST_F(ScriptCompilerTest, ReturnNeverWritesIntoAVariableOfAnotherType)
{
    CTestRes res;
    CScript script;
    ASSERT_TRUE(Compile("(Seq (Return 5) (Note 1))", res, script));
    // The caller now expects an unsigned: the int result is not written there.
    EXPECT_EQ(Outcome(EResult::kUnsigned, script), "ret=99u notes= hits=0");
    EXPECT_TRUE(CContext::mExit) << "the Return still ends the sequence";
}

// Resource trees come from outside: nesting and shared subtrees must not
// run the compiler (or later the evaluation) out of stack or memory.
TEST_F(ScriptCompilerTest, DeepOrExplodingTreesFail)
{
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "(Seq ";
        s += "(Note 1)";
        s += std::string(depth, ')');
        return s;
    };
    EXPECT_EQ(Run(nested(200).c_str()), "ret=-1 notes=1 hits=0");
    EXPECT_EQ(Run(nested(300).c_str()), "fail");

    // Each And names one shared subtree twice: 2^n commands from 2n nodes.
    auto shared = [](int levels) {
        std::string s = "(Eq 1u 1u)";
        for (int i = 0; i < levels; ++i) {
            const std::string label = "L" + std::to_string(i);
            s = "(And ^=" + label + " " + s + " ^" + label + ")";
        }
        return "(If " + s + " (Note 1))";
    };
    EXPECT_EQ(Run(shared(4).c_str()), "ret=-1 notes=1 hits=0");
    EXPECT_EQ(Run(shared(18).c_str()), "fail");
}

TEST_F(ScriptCompilerTest, FunctionNodesOfAnotherResourceAreRefused)
{
    CTestRes other;
    ASSERT_TRUE(mBuilder.Build("(Return 1)", other));
    TBadCommands::sForeign = &other;
    // Function index 0 of the other resource is Return; here it is Foreign.
    EXPECT_EQ(Run("(Foreign)"), "fail");

    CTestRes constant;
    ASSERT_TRUE(mBuilder.Build("5", constant));
    TBadCommands::sForeign = &constant;
    EXPECT_EQ(Run("(Foreign)"), "ret=-1 notes= hits=0") << "constants carry no function index";
    TBadCommands::sForeign = nullptr;
}

} // namespace
} // namespace script_test
