/*
 * Runs the statement whose constant case value equals a selector. Compile determines the
 * selector's type, and CompileCases stores the values in a container payload while compiling one
 * statement per value. Slot 0 holds the selector, value k belongs to slot k + 1, and a default
 * takes the slot after the last case. Eval relies on this numbering when it searches the values in
 * order.
 */
#include "vyn/script/CSwitch.h"

#include "dtl/scontainer.h"
#include "dtl/vector.h"
#include "vyn/script/CScriptCompiler.h"
#include "vyn/script/ScriptNode.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn {

namespace {

using HStr = HashString<CHStrMgrNS>;
using TCases = dtl::scontainer<false>;

// The node type that case values of a selector type must have, and how
// their value is read.
template <class T> struct TCase;
// The node type has to match the selector's exactly: an unsigned case value is refused for an int
// selector.
template <> struct TCase<int> {
    static constexpr std::uint32_t kNode = res::eInt;
    static int Read(const res::CResLock& n) { return n.AsInt(0); }
};
template <> struct TCase<unsigned int> {
    static constexpr std::uint32_t kNode = res::eUnsigned;
    static unsigned int Read(const res::CResLock& n) { return n.AsUnsigned(0u); }
};
template <> struct TCase<HStr> {
    static constexpr std::uint32_t kNode = res::eId;
    static HStr Read(const res::CResLock& n) { return n.AsStrId(HStr()); }
};

} // namespace

template <class T, bool WithDefault> void CSwitch::Eval(const void* record)
{
    const TCases& cases = ScriptPayload<TCases>(record);
    // A copy: a name selector stays referenced while the branch runs.
    const T selector = EvalScriptArg<T, TCases>(record, 0);
    const T* values = static_cast<const T*>(cases.mData);
    for (std::uint32_t k = 0; k < cases.mSize; ++k) {
        if (values[k] == selector) {
            // The first match wins, so a repeated case value is never reached.
            EvalScriptArg<void, TCases>(record, k + 1);
            return;
        }
    }
    if constexpr (WithDefault) EvalScriptArg<void, TCases>(record, cases.mSize + 1);
}

template void CSwitch::Eval<int, false>(const void*);
template void CSwitch::Eval<int, true>(const void*);
template void CSwitch::Eval<unsigned int, false>(const void*);
template void CSwitch::Eval<unsigned int, true>(const void*);
template void CSwitch::Eval<HStr, false>(const void*);
template void CSwitch::Eval<HStr, true>(const void*);

namespace {

// With six arguments (selector, two value and statement pairs, default) the loop runs for i = 1
// and 3 and leaves slot at 3, which the default then fills from argument 5. With five arguments
// the pairs use everything up, so an odd count means no default.
template <class T> bool CompileCases(const res::CResLock& node, CScriptCompiler& compiler, std::uint32_t argc)
{
    TCases* cases = compiler.GetPayload<TCases>();
    if (!cases || cases->mSize != 0) return false;
    // The payload was opened before the selector's type was known, so its element type is set
    // here, before the first value is added.
    cases->mType = &dtl::svector<T>::gInfo;

    std::uint32_t slot = 1;
    for (std::uint32_t i = 1; i + 1 < argc; i += 2, ++slot) {
        const res::CResLock value = ScriptArg(node, i);
        if (value.GetType() != TCase<T>::kNode || value.GetCount() != 0) return false;
        const T v = TCase<T>::Read(value);
        // Compiling the previous statement may have moved the buffer.
        cases = compiler.GetPayload<TCases>();
        if (!cases || !cases->push_back(&v)) return false;
        if (!compiler.Compile(ScriptArg(node, i + 1)) || compiler.GetReturnType(slot) != dtl::TypeId<void>())
            return false;
    }
    if (argc % 2 == 1) {
        compiler.SetEval(&CSwitch::Eval<T, false>, dtl::TypeId<void>());
    } else {
        if (!compiler.Compile(ScriptArg(node, argc - 1)) || compiler.GetReturnType(slot) != dtl::TypeId<void>())
            return false;
        compiler.SetEval(&CSwitch::Eval<T, true>, dtl::TypeId<void>());
    }
    return true;
}

} // namespace

bool CSwitch::Compile(const res::CResLock& node, CScriptCompiler& compiler)
{
    const std::uint32_t argc = ScriptArgCount(node);
    // Case values live in the payload and take no slot. Five arguments need 3 slots, for the
    // selector and two statements; six need 4, with the default.
    if (!compiler.BeginCommand(argc / 2 + 1, TCases())) return false;
    if (argc == 0 || !compiler.Compile(ScriptArg(node, 0))) return false;

    // A selector of a type not listed below leaves ok false.
    const dtl::TTypeId type = compiler.GetReturnType(0);
    bool ok = false;
    if (type == dtl::TypeId<int>())
        ok = CompileCases<int>(node, compiler, argc);
    else if (type == dtl::TypeId<unsigned int>())
        ok = CompileCases<unsigned int>(node, compiler, argc);
    else if (type == dtl::TypeId<HStr>())
        ok = CompileCases<HStr>(node, compiler, argc);
    return ok && compiler.EndCommand();
}

} // namespace qor::vyn
