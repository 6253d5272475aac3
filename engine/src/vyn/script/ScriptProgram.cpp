#include "vyn/script/ScriptProgram.h"

#include <cstring>
#include <type_traits>

#include "dtl/scontainer.h"
#include "dtl/vector.h"
#include "vyn/script/CCompareOperators.h"
#include "vyn/script/CConstant.h"
#include "vyn/script/CContext.h"
#include "vyn/script/CIf.h"
#include "vyn/script/CLogicOperators.h"
#include "vyn/script/CReturn.h"
#include "vyn/script/CScript.h"
#include "vyn/script/CScriptCompiler.h"
#include "vyn/script/CSeq.h"
#include "vyn/script/CSwitch.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn {

namespace {

using HStr = HashString<CHStrMgrNS>;
using TCases = dtl::scontainer<false>;

// Operations continue with a tail call, so an evaluation takes one stack
// frame however many operations it runs.
#if defined(__clang__)
#define QOR_SCRIPT_CONTINUE(op, bytes) [[clang::musttail]] return (op)->mFn((op), (bytes))
#else
#define QOR_SCRIPT_CONTINUE(op, bytes) return (op)->mFn((op), (bytes))
#endif

// --- Operations ---
//
// mArg[0], mArg[1]: byte offsets of operand records; mArg[2]: where to go
// on (when true), mArg[3]: where to go when false or when no case matched.
// A Switch operation is followed by one data operation (null mFn) per case
// whose mArg[0] is the jump of that case, counted from the Switch. Jumps
// are distances in bytes, which saves scaling them on every step.

inline const TScriptOp* Skip(const TScriptOp* op, std::uint32_t bytes)
{
    return reinterpret_cast<const TScriptOp*>(reinterpret_cast<const unsigned char*>(op) + bytes);
}

// How an operand is reached: a constant's payload read in place, or any
// other command called through its record.
enum class EOperand { kConstant, kCall };

template <class T, EOperand K> inline TScriptValue<T> Operand(const unsigned char* bytes, std::uint32_t record)
{
    if constexpr (K == EOperand::kConstant)
        return ScriptPayload<T>(bytes + record);
    else
        return EvalScriptRecord<T>(bytes + record);
}

void End(const TScriptOp*, const unsigned char*) {}

void Jump(const TScriptOp* op, const unsigned char* bytes)
{
    op = Skip(op, op->mArg[2]);
    QOR_SCRIPT_CONTINUE(op, bytes);
}

// An owner's statement.
void CallStatement(const TScriptOp* op, const unsigned char* bytes)
{
    EvalScriptRecord<void>(bytes + op->mArg[0]);
    op = Skip(op, op->mArg[2]);
    QOR_SCRIPT_CONTINUE(op, bytes);
}

// An owner's condition.
void CallCondition(const TScriptOp* op, const unsigned char* bytes)
{
    op = Skip(op, EvalScriptRecord<bool>(bytes + op->mArg[0]) ? op->mArg[2] : op->mArg[3]);
    QOR_SCRIPT_CONTINUE(op, bytes);
}

// Between two statements of a Seq. Once mExit is set nothing else runs in
// this evaluation: every command around a Seq statement is a Seq, which
// stops, or an If or Switch, which returns.
void CheckExit(const TScriptOp* op, const unsigned char* bytes)
{
    if (CContext::mExit) return;
    op = Skip(op, op->mArg[2]);
    QOR_SCRIPT_CONTINUE(op, bytes);
}

// The same check made by the first operation of the next statement itself.
template <TScriptOpFn F> void Checked(const TScriptOp* op, const unsigned char* bytes)
{
    if (CContext::mExit) return;
#if defined(__clang__)
    [[clang::musttail]]
#endif
    return F(op, bytes);
}

struct TEq {
    template <class T> static bool Test(const T& a, const T& b) { return a == b; }
};
struct TNEq {
    template <class T> static bool Test(const T& a, const T& b) { return a != b; }
};
struct TGEq {
    template <class T> static bool Test(const T& a, const T& b) { return a >= b; }
};
struct TLEq {
    template <class T> static bool Test(const T& a, const T& b) { return a <= b; }
};

// The first operand, then the second, as the comparisons' own Eval does.
template <class T, class C, EOperand A, EOperand B> inline bool Test(const TScriptOp* op, const unsigned char* bytes)
{
    if constexpr (std::is_arithmetic_v<T>) {
        const T a = Operand<T, A>(bytes, op->mArg[0]);
        const T b = Operand<T, B>(bytes, op->mArg[1]);
        return C::Test(a, b);
    } else if constexpr (A == EOperand::kCall && B == EOperand::kCall) {
        // The second call may overwrite the value the first one answered.
        const T a = Operand<T, A>(bytes, op->mArg[0]);
        return C::Test(a, Operand<T, B>(bytes, op->mArg[1]));
    } else {
        // A payload cannot change under a call, and a constant runs nothing:
        // both values can be read where they are.
        const T& a = Operand<T, A>(bytes, op->mArg[0]);
        return C::Test(a, Operand<T, B>(bytes, op->mArg[1]));
    }
}

template <class T, class C, EOperand A, EOperand B> void Compare(const TScriptOp* op, const unsigned char* bytes)
{
    op = Skip(op, Test<T, C, A, B>(op, bytes) ? op->mArg[2] : op->mArg[3]);
    QOR_SCRIPT_CONTINUE(op, bytes);
}

// Every command around a Return is a Seq, which stops now that mExit is
// set, or an If or Switch, which returns: the evaluation is over.
template <class T, EOperand K> void Return(const TScriptOp* op, const unsigned char* bytes)
{
    TScriptValue<T> value = Operand<T, K>(bytes, op->mArg[0]);
    // The caller may have changed the result variable since compiling.
    if (T* result = CContext::mReturnPtr.get<T>()) *result = value;
    CContext::mExit = true;
}

template <class T, EOperand K> inline std::uint32_t Select(const TScriptOp* op, const unsigned char* bytes)
{
    const TCases& cases = ScriptPayload<TCases>(bytes + op->mArg[1]);
    // Nothing runs between the selector and the comparisons, so a name
    // selector is compared where it is, without taking a reference.
    const TScriptValue<T> selector = Operand<T, K>(bytes, op->mArg[0]);
    const T* values = static_cast<const T*>(cases.mData);
    for (std::uint32_t k = 0; k < cases.mSize; ++k) {
        if (values[k] == selector) return op[1 + k].mArg[0];
    }
    return op->mArg[3];
}

template <class T, EOperand K> void Switch(const TScriptOp* op, const unsigned char* bytes)
{
    op = Skip(op, Select<T, K>(op, bytes));
    QOR_SCRIPT_CONTINUE(op, bytes);
}

// --- Recognising the built-in commands by their evaluation functions ---

enum class ECommand { kOther, kSeq, kIf, kIfElse, kAnd, kOr, kNot, kCompare, kReturn, kSwitch, kSwitchDefault };

struct TBuiltin {
    TScriptFn mHead = nullptr;
    ECommand mCommand = ECommand::kOther;
    TScriptFn mConstant = nullptr; // head of a constant of the operand type
    // The operation for each way of reaching the operands: index 2 * (first
    // is called) + (second is called); one operand uses 0 and 2. mChecked:
    // the same, checking mExit first.
    TScriptOpFn mOps[4] = {};
    TScriptOpFn mChecked[4] = {};
};

template <class R> TScriptFn Head(R (*fn)(const void*)) { return reinterpret_cast<TScriptFn>(fn); }

template <class T> TScriptFn ConstantHead() { return Head(&CConstant::Eval<T>); }

template <class T, class C> TBuiltin CompareCommand(bool (*eval)(const void*))
{
    constexpr EOperand kC = EOperand::kConstant, kE = EOperand::kCall;
    return {Head(eval),
            ECommand::kCompare,
            ConstantHead<T>(),
            {&Compare<T, C, kC, kC>, &Compare<T, C, kC, kE>, &Compare<T, C, kE, kC>, &Compare<T, C, kE, kE>},
            {&Checked<&Compare<T, C, kC, kC>>, &Checked<&Compare<T, C, kC, kE>>, &Checked<&Compare<T, C, kE, kC>>,
             &Checked<&Compare<T, C, kE, kE>>}};
}

template <class T> TBuiltin ReturnCommand()
{
    return {Head(&CReturn::Eval<T>),
            ECommand::kReturn,
            ConstantHead<T>(),
            {&Return<T, EOperand::kConstant>, nullptr, &Return<T, EOperand::kCall>, nullptr},
            {&Checked<&Return<T, EOperand::kConstant>>, nullptr, &Checked<&Return<T, EOperand::kCall>>, nullptr}};
}

template <class T, bool WithDefault> TBuiltin SwitchCommand()
{
    return {Head(&CSwitch::Eval<T, WithDefault>),
            WithDefault ? ECommand::kSwitchDefault : ECommand::kSwitch,
            ConstantHead<T>(),
            {&Switch<T, EOperand::kConstant>, nullptr, &Switch<T, EOperand::kCall>, nullptr},
            {&Checked<&Switch<T, EOperand::kConstant>>, nullptr, &Checked<&Switch<T, EOperand::kCall>>, nullptr}};
}

// Two evaluation functions with identical code may share an address (a
// linker folding them): they then also behave identically, and the first
// match is as good as the other.
const TBuiltin& Classify(TScriptFn head)
{
    static const TBuiltin sCommands[] = {
        {Head(&CSeq::Eval), ECommand::kSeq, nullptr, {}, {}},
        {Head(&CIf::If), ECommand::kIf, nullptr, {}, {}},
        {Head(&CIf::IfElse), ECommand::kIfElse, nullptr, {}, {}},
        {Head(&CAnd::Eval), ECommand::kAnd, nullptr, {}, {}},
        {Head(&COr::Eval), ECommand::kOr, nullptr, {}, {}},
        {Head(&CNot::Eval), ECommand::kNot, nullptr, {}, {}},
        CompareCommand<unsigned int, TEq>(&CEq::Eval<unsigned int>),
        CompareCommand<float, TEq>(&CEq::Eval<float>),
        CompareCommand<HStr, TEq>(&CEq::Eval<HStr>),
        CompareCommand<unsigned int, TNEq>(&CNEq::Eval<unsigned int>),
        CompareCommand<float, TNEq>(&CNEq::Eval<float>),
        CompareCommand<HStr, TNEq>(&CNEq::Eval<HStr>),
        CompareCommand<unsigned int, TGEq>(&CGEq::Eval<unsigned int>),
        CompareCommand<float, TGEq>(&CGEq::Eval<float>),
        CompareCommand<unsigned int, TLEq>(&CLEq::Eval<unsigned int>),
        CompareCommand<float, TLEq>(&CLEq::Eval<float>),
        ReturnCommand<unsigned int>(),
        ReturnCommand<int>(),
        ReturnCommand<HStr>(),
        SwitchCommand<int, false>(),
        SwitchCommand<int, true>(),
        SwitchCommand<unsigned int, false>(),
        SwitchCommand<unsigned int, true>(),
        SwitchCommand<HStr, false>(),
        SwitchCommand<HStr, true>(),
    };
    static const TBuiltin sOther;
    for (const TBuiltin& c : sCommands) {
        if (c.mHead == head) return c;
    }
    return sOther;
}

// --- The builder ---
//
// Code is generated back to front: the code of what follows a command is
// emitted before the command's own, so every jump names an operation that
// exists already. The list is reversed at the end, which makes every jump a
// forward one and puts the entry first.
class CBuilder {
public:
    static constexpr std::uint32_t kFail = 0xFFFFFFFFu;

    explicit CBuilder(const CScript& script) : mBytes(script.GetBytes()), mSize(script.GetByteSize()) {}

    bool Build(dtl::vector<TScriptOp>& program)
    {
        if (mSize < kScriptSlot) return false;
        const std::uint32_t end = Emit(&End, 0, 0, 0, 0, 0);
        const ECommand root = Classify(HeadAt(0)).mCommand;
        std::uint32_t entry = kFail;
        switch (root) {
        case ECommand::kSeq:
        case ECommand::kIf:
        case ECommand::kIfElse:
        case ECommand::kReturn:
        case ECommand::kSwitch:
        case ECommand::kSwitchDefault: entry = Statement(0, end, 0); break;
        case ECommand::kAnd:
        case ECommand::kOr:
        case ECommand::kNot:
        case ECommand::kCompare: entry = Condition(0, end, end, 0); break;
        case ECommand::kOther: return false; // a constant or an owner's command: one call either way
        }
        if (entry != kFail && entry + 1 != mOps.size()) entry = Emit(&Jump, 0, 0, entry, 0, 4u);
        if (entry == kFail || mFailed) return false;
        return Finish(program);
    }

    std::uint32_t GetExtent() const { return mExtent; }

private:
    static constexpr std::uint32_t kMaxDepth = 2 * CScriptCompiler::kMaxDepth;

    // Bookkeeping of one operation: which words are jumps (bit i for
    // mArg[i]), the operation they count from, and the form of the
    // operation that checks mExit first (null: none).
    struct TFix {
        std::uint32_t mJumps;
        std::uint32_t mBase;
        TScriptOpFn mChecked;
    };

    TScriptFn HeadAt(std::uint32_t record) const
    {
        TScriptFn fn;
        std::memcpy(&fn, mBytes + record, sizeof fn);
        return fn;
    }

    // Notes that the program reads the buffer up to `end`; false past it.
    bool Covers(std::uint64_t end)
    {
        if (end > mSize) return false;
        if (end > mExtent) mExtent = static_cast<std::uint32_t>(end);
        return true;
    }

    // The record that fills slot k of the record at `record` whose slots
    // begin `first` bytes after its head.
    std::uint32_t ArgAt(std::uint32_t record, std::uint32_t first, std::uint32_t k)
    {
        const std::uint64_t at = std::uint64_t(record) + first + std::uint64_t(k) * kScriptSlot;
        if (!Covers(at + kScriptSlot)) return kFail;
        std::ptrdiff_t distance;
        std::memcpy(&distance, mBytes + at, sizeof distance);
        const std::int64_t to = std::int64_t(record) + distance;
        if (to < 0 || to % kScriptSlot != 0 || !Covers(std::uint64_t(to) + kScriptSlot)) return kFail;
        return static_cast<std::uint32_t>(to);
    }

    std::uint32_t Emit(TScriptOpFn fn, std::uint32_t a0, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3,
                       std::uint32_t jumps, TScriptOpFn checked = nullptr)
    {
        if (mFailed) return kFail;
        const std::uint32_t index = mOps.size();
        const TScriptOp op = {fn, {a0, a1, a2, a3}};
        const TFix fix = {jumps, index, checked};
        if (!mOps.push_back(op) || !mFixes.push_back(fix)) {
            mFailed = true;
            return kFail;
        }
        return index;
    }

    // Emits the operation of `c` for operands reached in the given ways.
    std::uint32_t EmitFor(const TBuiltin& c, bool firstCalled, bool secondCalled, std::uint32_t a0, std::uint32_t a1,
                          std::uint32_t a2, std::uint32_t a3, std::uint32_t jumps)
    {
        const std::uint32_t i = (firstCalled ? 2 : 0) + (secondCalled ? 1 : 0);
        return Emit(c.mOps[i], a0, a1, a2, a3, jumps, c.mChecked[i]);
    }

    // The check of mExit before the statement that begins at `at`. An
    // operation emitted since `since` is that statement's first and is
    // reached from nowhere else yet, so it can make the check itself.
    std::uint32_t CheckBefore(std::uint32_t at, std::uint32_t since)
    {
        if (at == kFail) return kFail;
        if (at >= since && mFixes[at].mChecked) {
            mOps[at].mFn = mFixes[at].mChecked;
            mFixes[at].mChecked = nullptr;
            return at;
        }
        return Emit(&CheckExit, 0, 0, at, 0, 4u);
    }

    // Emits the statement at `record` followed by `next`; its first operation.
    std::uint32_t Statement(std::uint32_t record, std::uint32_t next, std::uint32_t depth)
    {
        if (record == kFail || next == kFail || depth > kMaxDepth || mFailed) return kFail;
        const TBuiltin& c = Classify(HeadAt(record));
        switch (c.mCommand) {
        case ECommand::kSeq: {
            constexpr std::uint32_t first = ScriptArgsOffset<unsigned int>();
            if (!Covers(std::uint64_t(record) + first)) return kFail;
            const unsigned int n = ScriptPayload<unsigned int>(mBytes + record);
            std::uint32_t at = next;
            for (std::uint32_t i = n; i-- > 0;) {
                const std::uint32_t since = mOps.size();
                at = Statement(ArgAt(record, first, i), at, depth + 1);
                if (i > 0) at = CheckBefore(at, since);
                if (at == kFail) return kFail;
            }
            return at;
        }
        case ECommand::kIf: {
            const std::uint32_t then = Statement(ArgAt(record, kScriptSlot, 1), next, depth + 1);
            return Condition(ArgAt(record, kScriptSlot, 0), then, next, depth + 1);
        }
        case ECommand::kIfElse: {
            const std::uint32_t otherwise = Statement(ArgAt(record, kScriptSlot, 2), next, depth + 1);
            const std::uint32_t then = Statement(ArgAt(record, kScriptSlot, 1), next, depth + 1);
            return Condition(ArgAt(record, kScriptSlot, 0), then, otherwise, depth + 1);
        }
        case ECommand::kReturn: {
            const std::uint32_t value = ArgAt(record, kScriptSlot, 0);
            if (value == kFail) return kFail;
            return EmitFor(c, HeadAt(value) != c.mConstant, false, value, 0, 0, 0, 0);
        }
        case ECommand::kSwitch:
        case ECommand::kSwitchDefault: return SwitchStatement(c, record, next, depth);
        default:
            // An owner's statement (or anything the records call as one).
            return Emit(&CallStatement, record, 0, next, 0, 4u, &Checked<&CallStatement>);
        }
    }

    std::uint32_t SwitchStatement(const TBuiltin& c, std::uint32_t record, std::uint32_t next, std::uint32_t depth)
    {
        constexpr std::uint32_t first = ScriptArgsOffset<TCases>();
        if (!Covers(std::uint64_t(record) + first)) return kFail;
        const std::uint32_t n = ScriptPayload<TCases>(mBytes + record).mSize;
        const std::uint32_t otherwise =
            c.mCommand == ECommand::kSwitchDefault ? Statement(ArgAt(record, first, n + 1), next, depth + 1) : next;
        // Cases from the last, so that their data operations come out in order.
        dtl::vector<std::uint32_t> targets;
        if (!targets.resize(n)) {
            mFailed = true;
            return kFail;
        }
        for (std::uint32_t k = n; k-- > 0;) {
            targets[k] = Statement(ArgAt(record, first, k + 1), next, depth + 1);
            if (targets[k] == kFail) return kFail;
        }
        const std::uint32_t firstData = mOps.size();
        for (std::uint32_t k = n; k-- > 0;) Emit(nullptr, targets[k], 0, 0, 0, 1u);
        const std::uint32_t selector = ArgAt(record, first, 0);
        if (selector == kFail || otherwise == kFail) return kFail;
        const std::uint32_t op = EmitFor(c, HeadAt(selector) != c.mConstant, false, selector, record, 0, otherwise, 8u);
        if (op == kFail) return kFail;
        for (std::uint32_t i = firstData; i < op; ++i) mFixes[i].mBase = op;
        return op;
    }

    // Emits the condition at `record`, going to `yes` or `no`; its first operation.
    std::uint32_t Condition(std::uint32_t record, std::uint32_t yes, std::uint32_t no, std::uint32_t depth)
    {
        if (record == kFail || yes == kFail || no == kFail || depth > kMaxDepth || mFailed) return kFail;
        const TBuiltin& c = Classify(HeadAt(record));
        switch (c.mCommand) {
        case ECommand::kAnd: {
            const std::uint32_t second = Condition(ArgAt(record, kScriptSlot, 1), yes, no, depth + 1);
            return Condition(ArgAt(record, kScriptSlot, 0), second, no, depth + 1);
        }
        case ECommand::kOr: {
            const std::uint32_t second = Condition(ArgAt(record, kScriptSlot, 1), yes, no, depth + 1);
            return Condition(ArgAt(record, kScriptSlot, 0), yes, second, depth + 1);
        }
        case ECommand::kNot: return Condition(ArgAt(record, kScriptSlot, 0), no, yes, depth + 1);
        case ECommand::kCompare: {
            const std::uint32_t a = ArgAt(record, kScriptSlot, 0);
            const std::uint32_t b = ArgAt(record, kScriptSlot, 1);
            if (a == kFail || b == kFail) return kFail;
            return EmitFor(c, HeadAt(a) != c.mConstant, HeadAt(b) != c.mConstant, a, b, yes, no, 12u);
        }
        default: return Emit(&CallCondition, record, 0, yes, no, 12u, &Checked<&CallCondition>);
        }
    }

    // Turns jump targets into forward distances and reverses the list.
    bool Finish(dtl::vector<TScriptOp>& program)
    {
        const std::uint32_t n = mOps.size();
        if (std::uint64_t(n) * sizeof(TScriptOp) > 0xFFFFFFFFu) return false; // jumps are 32-bit byte distances
        for (std::uint32_t i = 0; i < n; ++i) {
            const TFix& fix = mFixes[i];
            for (std::uint32_t j = 0; j < 4; ++j) {
                if (!(fix.mJumps & (1u << j))) continue;
                const std::uint32_t target = mOps[i].mArg[j];
                if (target >= fix.mBase) return false; // cannot happen: targets come first
                mOps[i].mArg[j] = (fix.mBase - target) * static_cast<std::uint32_t>(sizeof(TScriptOp));
            }
        }
        if (!program.resize(n)) return false;
        for (std::uint32_t i = 0; i < n; ++i) program[i] = mOps[n - 1 - i];
        return true;
    }

    const unsigned char* mBytes;
    std::uint32_t mSize;
    std::uint32_t mExtent = 0;
    bool mFailed = false;
    dtl::vector<TScriptOp> mOps;
    dtl::vector<TFix> mFixes;
};

} // namespace

bool BuildScriptProgram(CScript& script)
{
    if (!script.IsRunnable()) return false;
    CBuilder builder(script);
    dtl::vector<TScriptOp> program;
    if (!builder.Build(program)) return false;
    script.SetProgram(static_cast<dtl::vector<TScriptOp>&&>(program), builder.GetExtent());
    return script.HasProgram();
}

} // namespace qor::vyn
