// Script evaluation against native code computing the same thing.
//
// The script is shaped like a shader pass script: it reads three inputs of
// the caller through owner commands (a flag word, a level and a mode name),
// tests them with comparisons and logic, and answers an int through Return
// and a name Switch:
//
//   (Seq (If (And (Eq (Flags) 1u) (GEq (Level) 0.5f)) (Return 1))
//        (Switch (Mode) #a (Return 2) #b (Return 3) (Return 4)))
//
// "Native" runs a lambda with the same logic called directly (inlined);
// "StdFunction" calls it through std::function, an indirect call per run
// like Eval. Inputs cycle through 64 records so neither side can fold them.
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResData.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"
#include "vyn/script/CCompiler.h"
#include "vyn/script/CContext.h"
#include "vyn/script/CScript.h"
#include "vyn/script/CScriptCompiler.h"
#include "vyn/script/ScriptBuiltins.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

struct TInput {
    unsigned int mFlags;
    float mLevel;
    HStr mMode;
};

TInput* Input() { return vyn::CContext::mDataPtr.get<TInput>(); }

// Owner commands without arguments that read the caller's input.
unsigned int ReadFlags(const TInput& in) { return in.mFlags; }
const float& ReadLevel(const TInput& in) { return in.mLevel; }
const HStr& ReadMode(const TInput& in) { return in.mMode; }

template <class T, vyn::TScriptValue<T> (*Read)(const TInput&)> vyn::TScriptValue<T> EvalGet(const void*)
{
    return Read(*Input());
}

template <class T, vyn::TScriptValue<T> (*Read)(const TInput&)>
bool CompileGet(const res::CResLock& node, vyn::CScriptCompiler& c)
{
    if (node.GetCount() != 0 || !c.BeginCommand(0)) return false;
    c.SetEval(&EvalGet<T, Read>, dtl::TypeId<T>());
    return c.EndCommand();
}

class CBenchRes : public res::CBinRes {
public:
    ~CBenchRes() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// A node tree laid out the way the engine lays one out: each function's
// arguments in one run.
struct TNode {
    res::EType mType;
    std::uint32_t mValue = 0;
    std::string mName; // function or id
    std::vector<TNode> mArgs;
};

TNode Fn(const char* name, std::vector<TNode> args = {}) { return {res::eFunction, 0, name, std::move(args)}; }
TNode U(std::uint32_t v) { return {res::eUnsigned, v, {}, {}}; }
TNode I(int v) { return {res::eInt, std::uint32_t(v), {}, {}}; }
TNode F(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return {res::eFloat, bits, {}, {}};
}
TNode Id(const char* name) { return {res::eId, 0, name, {}}; }

void Place(const TNode& n, std::uint32_t at, std::vector<res::CResData>& nodes, res::CResContext& context)
{
    if (n.mType == res::eId) {
        nodes[at] = res::CResData(res::eId, 0, 0, context.AddID(HStr(n.mName.c_str())));
        return;
    }
    if (n.mType != res::eFunction) {
        nodes[at] = res::CResData(n.mType, 0, 0, n.mValue);
        return;
    }
    const auto first = static_cast<std::uint32_t>(nodes.size());
    const auto count = static_cast<std::uint32_t>(n.mArgs.size());
    nodes[at] =
        res::CResData(res::eFunction, context.AddFn(res::FnHnd(n.mName.c_str())), count, count ? first - at : 0);
    nodes.resize(first + count);
    for (std::uint32_t i = 0; i < count; ++i) Place(n.mArgs[i], first + i, nodes, context);
}

bool Install(const TNode& root, CBenchRes& res)
{
    res::CResContext* context = res::CResContext::Create();
    std::vector<res::CResData> nodes(1);
    Place(root, 0, nodes, *context);
    res::TResCounts counts;
    counts.mNodeCount = static_cast<std::uint32_t>(nodes.size());
    void* block = vyn::mem::Alloc(counts.mNodeCount * 8u, vyn::mem::kDefaultCategory);
    std::memcpy(block, nodes.data(), nodes.size() * 8);
    if (res.SetData(context, block, counts)) return true;
    vyn::mem::Free(block);
    context->AddRef();
    context->Release();
    return false;
}

struct TFixture {
    TFixture()
    {
        BenchRequire(vyn::AddCompareOperators(), "comparison operators");
        vyn::RegisterScriptCommands(mCompiler);
        BenchRequire(mCompiler.Register(HStr("Flags"), &CompileGet<unsigned int, &ReadFlags>), "script command");
        BenchRequire(mCompiler.Register(HStr("Level"), &CompileGet<float, &ReadLevel>), "script command");
        BenchRequire(mCompiler.Register(HStr("Mode"), &CompileGet<HStr, &ReadMode>), "script command");

        const TNode script =
            Fn("Seq", {Fn("If", {Fn("And", {Fn("Eq", {Fn("Flags"), U(1)}), Fn("GEq", {Fn("Level"), F(0.5f)})}),
                                 Fn("Return", {I(1)})}),
                       Fn("Switch", {Fn("Mode"), Id("a"), Fn("Return", {I(2)}), Id("b"), Fn("Return", {I(3)}),
                                     Fn("Return", {I(4)})})});
        mOk = Install(script, mRes);
        int result = -1;
        vyn::CContext::mReturnPtr = dtl::any_ptr(&result);
        mOk = mOk && mCompiler.Compile(res::CResLock(&mRes), mScript);
        vyn::CContext::mReturnPtr = dtl::any_ptr();

        const char* const modes[] = {"a", "b", "c"};
        for (unsigned i = 0; i < 64; ++i)
            mInputs.push_back({(i * 7u) % 3u, float(i % 5) * 0.25f, HStr(modes[(i * 5u) % 3u])});
    }
    ~TFixture() { vyn::RemoveCompareOperators(); }

    vyn::CCompiler mCompiler;
    CBenchRes mRes;
    vyn::CScript mScript;
    std::vector<TInput> mInputs;
    bool mOk = false;
};

TFixture& Fixture()
{
    static TFixture sFixture;
    return sFixture;
}

const HStr& ModeA()
{
    static const HStr s("a");
    return s;
}
const HStr& ModeB()
{
    static const HStr s("b");
    return s;
}

auto gNative = [](const TInput& in) {
    if (in.mFlags == 1u && in.mLevel >= 0.5f) return 1;
    if (in.mMode == ModeA()) return 2;
    if (in.mMode == ModeB()) return 3;
    return 4;
};

void BM_ScriptEval(benchmark::State& state)
{
    TFixture& f = Fixture();
    if (!f.mOk) {
        state.SkipWithError("the script did not compile");
        return;
    }
    std::size_t i = 0;
    int result = 0;
    for (auto _ : state) {
        TInput& in = f.mInputs[i++ & 63];
        result = -1;
        vyn::CContext::mReturnPtr = dtl::any_ptr(&result);
        vyn::CContext::mDataPtr = dtl::any_ptr(&in);
        vyn::CContext::mExit = false;
        static_cast<void>(f.mScript.Eval());
        benchmark::DoNotOptimize(result);
    }
    // Same answers as the native code, or the comparison means nothing.
    for (TInput& in : f.mInputs) {
        result = -1;
        vyn::CContext::mReturnPtr = dtl::any_ptr(&result);
        vyn::CContext::mDataPtr = dtl::any_ptr(&in);
        vyn::CContext::mExit = false;
        static_cast<void>(f.mScript.Eval());
        if (result != gNative(in)) state.SkipWithError("script and native code disagree");
    }
}
BENCHMARK(BM_ScriptEval);

void BM_Native(benchmark::State& state)
{
    TFixture& f = Fixture();
    std::size_t i = 0;
    for (auto _ : state) {
        int result = gNative(f.mInputs[i++ & 63]);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Native);

void BM_StdFunction(benchmark::State& state)
{
    TFixture& f = Fixture();
    const std::function<int(const TInput&)> fn = gNative;
    std::size_t i = 0;
    for (auto _ : state) {
        int result = fn(f.mInputs[i++ & 63]);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_StdFunction);

void BM_ScriptCompile(benchmark::State& state)
{
    TFixture& f = Fixture();
    int result = -1;
    vyn::CContext::mReturnPtr = dtl::any_ptr(&result);
    for (auto _ : state) {
        vyn::CScript script;
        benchmark::DoNotOptimize(f.mCompiler.Compile(res::CResLock(&f.mRes), script));
    }
}
BENCHMARK(BM_ScriptCompile);

} // namespace

BENCHMARK_MAIN();
