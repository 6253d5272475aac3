// A compiled script's program against its command records: over tables of
// scripts and many random ones, both must return, call and write exactly
// the same, whatever the owners' commands do in between.
#include "script_fixture.h"

#include <random>

#include "vyn/script/CLogicOperators.h"
#include "vyn/script/ScriptProgram.h"

namespace script_test {
namespace {

using qor::res::CResLock;
using qor::vyn::EvalScriptArg;
using qor::vyn::TScriptValue;

// Owner commands whose answers live in one shared slot per type, which the
// next call overwrites (as owners' getters may), and one that sets mExit.
struct TSlotCommands {
    static inline unsigned int sUnsigned = 0;
    static inline float sFloat = 0.0f;
    static inline HStr* sName = nullptr;

    static unsigned int PickU(const void* r)
    {
        ++Log()->mHits;
        sUnsigned = EvalScriptArg<unsigned int>(r, 0);
        return sUnsigned;
    }
    static const float& PickF(const void* r)
    {
        ++Log()->mHits;
        sFloat = EvalScriptArg<float>(r, 0);
        return sFloat;
    }
    static const HStr& Tag(const void* r)
    {
        ++Log()->mHits;
        *sName = EvalScriptArg<HStr>(r, 0);
        return *sName;
    }
    static void StopEval(const void*)
    {
        Log()->mNotes.push_back(0);
        CContext::mExit = true;
    }
    static bool Stop(const CResLock& n, CScriptCompiler& c)
    {
        if (qor::vyn::ScriptArgCount(n) != 0 || !c.BeginCommand(0)) return false;
        c.SetEval(&StopEval, qor::dtl::TypeId<void>());
        return c.EndCommand();
    }
};

class ScriptProgramTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        TSlotCommands::sName = &mSlotName;
        EXPECT_TRUE(mCompiler.Register(HStr("Not"), &qor::vyn::CNot::Compile));
        EXPECT_TRUE(mCompiler.Register(HStr("PickU"), [](const CResLock& n, CScriptCompiler& c) {
            return TTestCommands::CompileOne<unsigned int>(n, c, &TSlotCommands::PickU,
                                                           qor::dtl::TypeId<unsigned int>());
        }));
        EXPECT_TRUE(mCompiler.Register(HStr("PickF"), [](const CResLock& n, CScriptCompiler& c) {
            return TTestCommands::CompileOne<float>(n, c, &TSlotCommands::PickF, qor::dtl::TypeId<float>());
        }));
        EXPECT_TRUE(mCompiler.Register(HStr("Tag"), [](const CResLock& n, CScriptCompiler& c) {
            return TTestCommands::CompileOne<HStr>(n, c, &TSlotCommands::Tag, qor::dtl::TypeId<HStr>());
        }));
        EXPECT_TRUE(mCompiler.Register(HStr("Stop"), &TSlotCommands::Stop));
    }
    void TearDown() override
    {
        TSlotCommands::sName = nullptr;
        ScriptTest::TearDown();
    }

    // One evaluation through the program or the records, from the given
    // mExit, with the result variable of `kind`.
    std::string Evaluate(const CScript& script, EResult kind, bool exitBefore, bool records)
    {
        SetResult(kind);
        TSlotCommands::sUnsigned = 0;
        TSlotCommands::sFloat = 0.0f;
        mSlotName = HStr("slot");
        CContext::mExit = exitBefore;
        // A script that cannot run shows it in the answer.
        static_cast<void>(records ? script.EvalRecords() : script.Eval());
        return Answer(kind) + (CContext::mExit ? " exit" : "");
    }

    // Compiles `text` (expecting `kind`) and compares both ways of running it
    // from either mExit and with each result type. False when it did not
    // compile or has no program.
    bool Agree(const std::string& text, EResult kind)
    {
        CTestRes res;
        CScript script;
        SetResult(kind);
        if (!Compile(text.c_str(), res, script)) return false;
        EXPECT_TRUE(script.IsRunnable()) << text;
        for (const EResult as : {EResult::kInt, EResult::kUnsigned, EResult::kName}) {
            for (const bool exitBefore : {false, true}) {
                EXPECT_EQ(Evaluate(script, as, exitBefore, false), Evaluate(script, as, exitBefore, true))
                    << text << (exitBefore ? " (mExit set before)" : "");
            }
        }
        return script.HasProgram();
    }

    HStr mSlotName;
};

const char* const kScripts[] = {
    // Seq stops after the statement that set mExit, be it a Return (also
    // nested in an If, a Switch or an inner Seq) or an owner's statement.
    "(Seq (Note 1) (Return 5) (Note 3))",
    "(Seq (Note 1) (If (Eq 1u 1u) (Return 4)) (Note 3))",
    "(Seq (Seq (Note 1) (If (Eq 1u 1u) (Return 4)) (Note 2)) (Note 3))",
    "(Seq (Switch 2 1 (Note 1) 2 (Seq (Note 2) (Return 2) (Note 9))) (Note 3))",
    "(Seq (Note 1) (Stop) (Note 2))",
    "(Seq (Seq (Note 1) (Stop) (Note 2)) (Note 3))",
    "(Seq (If (Eq 1u 1u) (Stop)) (Note 2))",
    "(Seq (Seq) (Note 1) (Seq) (Seq (Seq)) (Note 2))",
    "(Seq)",
    // Short circuits, Not, and conditions of owners.
    "(If (And (Hit (Eq 1u 2u)) (Hit (Eq 1u 1u))) (Note 1))",
    "(If (Or (Hit (Eq 1u 1u)) (Hit (Eq 1u 2u))) (Note 1) _ (Note 2))",
    "(If (Not (And (Hit (Eq 1u 1u)) (Not (Hit (Eq 2u 2u))))) (Note 1) _ (Note 2))",
    "(If (Or (And (Hit (NEq 1u 1u)) (Hit (Eq 1u 1u))) (Not (Hit (LEq 2u 1u)))) (Return 7))",
    "(Eq (PickU 1u) (PickU 2u))",
    "(And (Hit (Eq 1u 1u)) (Hit (Eq 1u 2u)))",
    // Operands of every kind: constants, owners' values answered in a slot
    // that the other operand's call overwrites, float NaN.
    "(If (Eq (PickU 3u) (PickU 4u)) (Note 1) _ (Note 2))",
    "(If (GEq (PickU 4u) 3u) (Note 1) _ (Note 2))",
    "(If (LEq 3u (PickU 2u)) (Note 1) _ (Note 2))",
    "(If (Eq (PickF 1.5f) (PickF 2.5f)) (Note 1) _ (Note 2))",
    "(If (GEq (PickF 2.5f) (PickF 1.5f)) (Note 1) _ (Note 2))",
    "(If (NEq (PickF nanf) nanf) (Note 1) _ (Note 2))",
    "(If (LEq nanf (PickF 1f)) (Note 1) _ (Note 2))",
    "(If (Eq (Tag #a) (Tag #b)) (Note 1) _ (Note 2))",
    "(If (NEq (Tag #a) (Tag #a)) (Note 1) _ (Note 2))",
    "(If (Eq #a (Tag #A)) (Note 1) _ (Note 2))",
    "(If (Eq (Tag #b) #a) (Note 1) _ (Note 2))",
    // Switch over constants and owners' values, with and without default,
    // repeated cases, more cases than one data word holds.
    "(Switch (Pick 3) 1 (Note 1) 3 (Note 3) 3 (Note 4) (Note 9))",
    "(Switch (PickU 7u) 1u (Note 1) 2u (Note 2))",
    "(Switch (Tag #c) #a (Note 1) #b (Note 2) #c (Note 3) #d (Note 4) #e (Note 5) #c (Note 6))",
    "(Switch #e #a (Note 1) #b (Note 2) #c (Note 3) #d (Note 4) #e (Note 5) (Note 6))",
    "(Switch 9 1 (Note 1) 2 (Note 2) 3 (Note 3) 4 (Note 4) 5 (Note 5) 6 (Note 6) 7 (Note 7) 8 (Note 8) 9 (Note 9))",
    "(Switch (Pick 1))",
    "(Switch (Pick 1) (Note 5))",
    // Return of owners' values and constants.
    "(Return (Pick 4))",
    "(If (Eq 1u 2u) (Note 1) _ (Return 8))",
};

TEST_F(ScriptProgramTest, ProgramAndRecordsAgreeOnTables)
{
    for (const char* text : kScripts) EXPECT_TRUE(Agree(text, EResult::kInt)) << text;
    EXPECT_TRUE(Agree("(Return (PickU 4000000000u))", EResult::kUnsigned));
    EXPECT_TRUE(Agree("(Seq (Return (Tag #red)) (Note 1))", EResult::kName));
    EXPECT_TRUE(Agree("(Switch #b #a (Return #x) #b (Return (Tag #y)))", EResult::kName));
}

// Random scripts of every built-in shape, owners' commands among them.
class CRandomScript {
public:
    explicit CRandomScript(unsigned seed) : mRandom(seed) {}

    std::string Statement(int depth)
    {
        switch (Pick(depth > 0 ? 8 : 3)) {
        case 0: return "(Note " + std::to_string(Pick(9)) + ")";
        case 1: return "(Return " + Int(depth) + ")";
        case 2: return Pick(6) == 0 ? "(Stop)" : "(Note " + std::to_string(Pick(9)) + ")";
        case 3: {
            std::string s = "(Seq";
            for (int i = Pick(4); i > 0; --i) s += " " + Statement(depth - 1);
            return s + ")";
        }
        case 4: return "(If " + Condition(depth - 1) + " " + Statement(depth - 1) + ")";
        case 5: return "(If " + Condition(depth - 1) + " " + Statement(depth - 1) + " _ " + Statement(depth - 1) + ")";
        default: return Switch(depth - 1);
        }
    }

private:
    int Pick(int n) { return static_cast<int>(mRandom() % static_cast<unsigned>(n)); }

    std::string Switch(int depth)
    {
        const int type = Pick(3);
        std::string s = "(Switch " + (type == 0 ? Int(depth) : type == 1 ? Unsigned(depth) : Name(depth));
        for (int i = Pick(5); i > 0; --i) {
            const int v = Pick(4);
            s += type == 0   ? " " + std::to_string(v)
                 : type == 1 ? " " + std::to_string(v) + "u"
                             : std::string(" #n") + char('a' + v);
            s += " " + Statement(depth);
        }
        if (Pick(2)) s += " " + Statement(depth);
        return s + ")";
    }

    std::string Condition(int depth)
    {
        switch (Pick(depth > 0 ? 9 : 5)) {
        case 0: return std::string("(") + (Pick(2) ? "Eq " : "NEq ") + Unsigned(depth) + " " + Unsigned(depth) + ")";
        case 1: return std::string("(") + (Pick(2) ? "GEq " : "LEq ") + Unsigned(depth) + " " + Unsigned(depth) + ")";
        case 2: {
            static const char* const kOps[] = {"Eq", "NEq", "GEq", "LEq"};
            return std::string("(") + kOps[Pick(4)] + " " + Float(depth) + " " + Float(depth) + ")";
        }
        case 3: return std::string("(") + (Pick(2) ? "Eq " : "NEq ") + Name(depth) + " " + Name(depth) + ")";
        case 4: return "(Eq " + Unsigned(depth) + " " + Unsigned(depth) + ")";
        case 5: return "(And " + Condition(depth - 1) + " " + Condition(depth - 1) + ")";
        case 6: return "(Or " + Condition(depth - 1) + " " + Condition(depth - 1) + ")";
        case 7: return "(Not " + Condition(depth - 1) + ")";
        default: return "(Hit " + Condition(depth - 1) + ")";
        }
    }

    std::string Int(int depth)
    {
        return depth > 0 && Pick(3) == 0 ? "(Pick " + Int(depth - 1) + ")" : std::to_string(Pick(4));
    }
    std::string Unsigned(int depth)
    {
        return depth > 0 && Pick(3) == 0 ? "(PickU " + Unsigned(depth - 1) + ")" : std::to_string(Pick(4)) + "u";
    }
    std::string Float(int depth)
    {
        static const char* const kValues[] = {"0.5f", "1.5f", "-1f", "nanf"};
        return depth > 0 && Pick(3) == 0 ? "(PickF " + Float(depth - 1) + ")" : kValues[Pick(4)];
    }
    std::string Name(int depth)
    {
        return depth > 0 && Pick(3) == 0 ? "(Tag " + Name(depth - 1) + ")" : std::string("#n") + char('a' + Pick(4));
    }

    std::mt19937 mRandom;
};

TEST_F(ScriptProgramTest, ProgramAndRecordsAgreeOnRandomScripts)
{
    CRandomScript random(20261215u);
    for (int i = 0; i < 400; ++i) {
        const std::string text = "(Seq " + random.Statement(4) + " " + random.Statement(4) + ")";
        EXPECT_TRUE(Agree(text, EResult::kInt)) << "compiles and runs as a program: " << text;
    }
}

// What has no program runs its records; a program follows its script
// through copies and moves and goes with its entry.
TEST_F(ScriptProgramTest, ProgramLifetime)
{
    for (const char* text : {"5", "#a", "(Note 1)", "(Pick 2)"}) {
        CTestRes res;
        CScript script;
        SetResult(EResult::kInt);
        ASSERT_TRUE(Compile(text, res, script)) << text;
        EXPECT_FALSE(script.HasProgram()) << "a constant or an owner's command is one call: " << text;
        EXPECT_TRUE(script.Eval()) << text;
    }

    CTestRes first, second;
    CScript script;
    ASSERT_TRUE(Compile("(Seq (Note 1) (If (Eq #a #a) (Return 6)) (Note 2))", first, script));
    ASSERT_TRUE(script.HasProgram());
    EXPECT_FALSE(Compile("(Seq (Note 3) (If 1u (Note 4)))", second, script)) << "a failed second compile";
    EXPECT_TRUE(script.HasProgram()) << "keeps the entry and its program";
    CScript copy(script);
    CScript moved(static_cast<CScript&&>(script));
    EXPECT_FALSE(script.HasProgram());
    EXPECT_FALSE(script.Eval());
    EXPECT_TRUE(copy.HasProgram());
    EXPECT_EQ(Evaluate(copy, EResult::kInt, false, false), "ret=6 notes=1 hits=0 exit");
    EXPECT_EQ(Evaluate(moved, EResult::kInt, false, false), "ret=6 notes=1 hits=0 exit");
    moved.TruncateTo(0);
    EXPECT_FALSE(moved.HasProgram());
    EXPECT_FALSE(moved.Eval());
    copy.SetEntry(nullptr);
    EXPECT_FALSE(copy.HasProgram()) << "a new entry drops the program";
}

} // namespace
} // namespace script_test
