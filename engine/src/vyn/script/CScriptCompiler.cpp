/*
 * Turns a tree of resource nodes into the records of a CScript. The two-argument Compile starts
 * the work, and the one-argument Compile finds the compile function for each node. That function
 * opens a command, compiles its arguments recursively, checks their types with GetReturnType, sets
 * the evaluation function and calls EndCommand. Meanwhile mCommands, mArgs and the stack of open
 * commands record which command fills which argument slot. Link writes those relations into the
 * records once the whole tree is compiled.
 */
#include "vyn/script/CScriptCompiler.h"

#include "vyn/script/CCompiler.h"
#include "vyn/script/ScriptNode.h"
#include "vyn/script/ScriptProgram.h"

namespace qor::vyn {

// --- CScriptContainerInfo ---

CScriptContainerInfo::CScriptContainerInfo()
    : dtl::TTypeInfo(static_cast<std::uint32_t>(sizeof(dtl::scontainer<false>)),
                     dtl::StorageSizeOf(static_cast<std::uint32_t>(sizeof(dtl::scontainer<false>))),
                     dtl::TypeId<dtl::scontainer<false>>())
{}

const CScriptContainerInfo& CScriptContainerInfo::Get()
{
    static const CScriptContainerInfo sInstance;
    return sInstance;
}

void CScriptContainerInfo::Create(void* dst) const { ::new (dst) dtl::scontainer<false>(); }

void CScriptContainerInfo::CreateCopy(void* dst, const void* src) const
{
    // Copy works on a live container, so an empty one is constructed first.
    Create(dst);
    Copy(dst, src);
}

void CScriptContainerInfo::Destroy(void* p) const
{
    auto* c = static_cast<dtl::scontainer<false>*>(p);
    if (c->mType) c->destroyall();
    c->~scontainer();
}

void CScriptContainerInfo::Copy(void* dst, const void* src) const
{
    auto* d = static_cast<dtl::scontainer<false>*>(dst);
    const auto* s = static_cast<const dtl::scontainer<false>*>(src);
    // Without this, a self-copy would destroy the values it is about to read.
    if (d == s) return;
    if (d->mType) d->destroyall();
    d->mType = s->mType;
    // A copy that cannot get storage leaves the container empty: the record
    // copy cannot report it.
    if (s->mType) (void)d->copy_from(*s);
}

char* CScriptContainerInfo::ToStr(char* buffer, int size, const void*) const
{
    return dtl::CopyWholeText(buffer, size, "qor::dtl::TToStr not specialized for this type.");
}

// --- CScriptCompiler ---

CScriptCompiler::CScriptCompiler(CCompilerContext& context) : mContext(&context) {}

CScriptCompiler::~CScriptCompiler() = default;

void CScriptCompiler::Reset()
{
    mScript = nullptr;
    // Empty the bookkeeping but keep its storage for the next compile.
    mCommands.erase(mCommands.begin(), mCommands.end());
    mArgs.erase(mArgs.begin(), mArgs.end());
    mStack.erase(mStack.begin(), mStack.end());
    mNesting = 0;
    mFailed = false;
}

bool CScriptCompiler::Compile(const res::CResLock& node, CScript& script)
{
    if (mScript) return false; // a compile function must not start a new script
    Reset();
    mScript = &script;
    // Remembered so that a failure removes just what this compile appended.
    const std::uint32_t firstElement = script.GetElementCount();

    // mFailed also catches a failure that a compile function ignored while still returning true.
    bool ok = Compile(node) && mStack.empty() && !mFailed && !mCommands.empty();
    if (ok) ok = Link();
    // EvalRecords passes the start of the buffer to the entry function, so only a root record at
    // element 0 can become the entry. Records added to a script that already had elements leave
    // its entry alone.
    if (ok && firstElement == 0 && mCommands[0].mHead == 0) {
        script.SetEntry(mCommands[0].mRun);
        // Without a program the script runs its records, which mean the same.
        (void)BuildScriptProgram(script);
    }
    if (!ok) script.TruncateTo(firstElement);
    Reset();
    return ok;
}

// Fills each argument slot with the byte distance from its command's head to the head of the
// command that supplies the argument. A command at offset 16 whose argument starts at 48 gets 32.
// Being relative, the distances stay right when the buffer moves or is copied.
bool CScriptCompiler::Link()
{
    CScript& script = *mScript;
    for (const TCommand& c : mCommands) {
        // A command that never got its evaluation function would be called
        // through a null head.
        if (!c.mRun || c.mHead == INVALID) return false;
        // Open appends head, optional payload and slots in one run, before any argument is
        // compiled. With the head at element 4 and a payload at 5, the slots begin at 6.
        const std::uint32_t first = (c.mPayload != INVALID ? c.mPayload : c.mHead) + 1;
        const std::uint32_t from = script.GetElement(c.mHead).mOffset;
        for (std::uint32_t j = 0; j < c.mArgc; ++j) {
            const std::uint32_t filler = mArgs[c.mFirstArg + j];
            // A declared slot that no command filled makes the compile fail.
            if (filler == INVALID) return false;
            const std::uint32_t to = script.GetElement(mCommands[filler].mHead).mOffset;
            const std::ptrdiff_t distance = std::ptrdiff_t(to) - std::ptrdiff_t(from);
            *reinterpret_cast<std::ptrdiff_t*>(script.ValueAt(first + j)) = distance;
        }
    }
    return true;
}

bool CScriptCompiler::Compile(const res::CResLock& node)
{
    if (!mScript) return false;
    if (node.IsEmpty()) return false;
    // Bounds the recursion on deeply nested nodes.
    if (mNesting >= kMaxDepth) {
        mFailed = true;
        return false;
    }

    TCompileFn fn = nullptr;
    // The last table entry handles nodes that are not functions. With five entries, indices 0 to 3
    // are functions and 4 is for the rest.
    const std::uint32_t constants = mContext->mFunctions.size() - 1;
    if (node.GetType() == res::eFunction) {
        // Function indices name entries of the compiled resource's table only.
        const std::uint32_t index = node.GetSize();
        if (node.GetRes() != mContext->mRes || index >= constants) return false;
        fn = mContext->mFunctions[index];
    } else {
        fn = mContext->mFunctions[constants];
    }
    if (!fn) return false;

    const std::uint32_t depth = mStack.size();
    ++mNesting;
    const bool ok = fn(node, *this);
    --mNesting;
    // A compile function must close exactly the commands it opened; otherwise later arguments
    // would be attached to the wrong parent.
    return ok && mStack.size() == depth;
}

bool CScriptCompiler::_BeginCommand()
{
    if (!mScript || mCommands.size() >= kMaxCommands || mStack.size() >= kMaxDepth) {
        mFailed = true;
        return false;
    }
    const std::uint32_t number = mCommands.size();
    if (!mStack.empty()) {
        const TCommand& parent = mCommands[mStack.back()];
        // Takes the first free slot of the innermost open command, so arguments fill slots in the
        // order their commands are opened.
        for (std::uint32_t j = 0; j < parent.mArgc; ++j) {
            std::uint32_t& slot = mArgs[parent.mFirstArg + j];
            if (slot == INVALID) {
                slot = number;
                break;
            }
        }
    }
    // mArgs.size() is where this command's slots will start. Open adds them all before a nested
    // command can begin, which keeps them contiguous.
    const TCommand command = {INVALID, INVALID, mArgs.size(), 0, dtl::TypeId<void>(), nullptr};
    if (!mCommands.push_back(command) || !mStack.push_back(number)) {
        mFailed = true;
        return false;
    }
    return true;
}

bool CScriptCompiler::BeginCommand(std::uint32_t argc) { return Open(argc, nullptr, 0, nullptr); }

bool CScriptCompiler::Open(std::uint32_t argc, const dtl::TTypeInfo* payload, std::uint32_t room, const void* value)
{
    if (!_BeginCommand()) return false;
    CScript& script = *mScript;
    TCommand& c = mCommands.back();

    const dtl::TTypeInfo& slotInfo = dtl::TTypedInfo<std::ptrdiff_t>::Get();
    c.mHead = script.Append(dtl::TTypedInfo<TScriptFn>::Get(), kScriptSlot);
    if (c.mHead == CScript::kNoElement) {
        c.mHead = INVALID;
        mFailed = true;
        return false;
    }
    if (payload) {
        // The value may live in this script (a payload copied from another
        // command); the append below can move the buffer under it.
        const auto* bytes = script.GetBytes();
        const auto* v = static_cast<const unsigned char*>(value);
        // A value 40 bytes into the old buffer is found again 40 bytes into the new one.
        const bool inside = bytes && v >= bytes && v < bytes + script.GetByteSize();
        const std::uintptr_t offset = inside ? std::uintptr_t(v - bytes) : 0;
        const std::uint32_t e = script.Append(*payload, room);
        if (e == CScript::kNoElement) {
            mFailed = true;
            // The elements already appended stay for now; the two-argument Compile truncates them
            // when it fails.
            return false;
        }
        if (inside) value = script.GetBytes() + offset;
        payload->Copy(script.ValueAt(e), value);
        mCommands.back().mPayload = e;
    }
    for (std::uint32_t j = 0; j < argc; ++j) {
        if (script.Append(slotInfo, kScriptSlot) == CScript::kNoElement || !mArgs.push_back(INVALID)) {
            mFailed = true;
            return false;
        }
    }
    TCommand& opened = mCommands.back();
    opened.mArgc = argc;
    opened.mReturnType = dtl::TypeId<void>();
    return true;
}

// Applies to the innermost open command, so call it after the arguments are compiled and before
// EndCommand. The function in the head serves calls through the record, while run becomes the
// script's entry if this is the root. A null fn clears mRun, which makes Link fail.
void CScriptCompiler::SetEvalRaw(TScriptFn fn, dtl::TTypeId type, void (*run)(const void*))
{
    if (mStack.empty() || !mScript) return;
    TCommand& c = mCommands[mStack.back()];
    if (c.mHead == INVALID) return;
    *reinterpret_cast<TScriptFn*>(mScript->ValueAt(c.mHead)) = fn;
    c.mReturnType = type;
    c.mRun = fn ? run : nullptr;
}

// Describes the command that filled slot i of the innermost open command, and gives 0 when there
// is no such slot or it is still unfilled.
dtl::TTypeId CScriptCompiler::GetReturnType(std::uint32_t i) const
{
    if (mStack.empty()) return 0;
    const TCommand& c = mCommands[mStack.back()];
    if (i >= c.mArgc) return 0;
    const std::uint32_t filler = mArgs[c.mFirstArg + i];
    return filler == INVALID ? 0 : mCommands[filler].mReturnType;
}

bool CScriptCompiler::EndCommand()
{
    if (mStack.empty()) return false;
    mStack.pop_back();
    return true;
}

// The pointer goes into the script's buffer, so it must be fetched again after anything that
// appends. A payload of another type gives null.
void* CScriptCompiler::PayloadOf(const dtl::TTypeInfo& info)
{
    if (mStack.empty() || !mScript) return nullptr;
    const TCommand& c = mCommands[mStack.back()];
    if (c.mPayload == INVALID || mScript->GetElement(c.mPayload).mType->mTypeId != info.mTypeId) return nullptr;
    return mScript->ValueAt(c.mPayload);
}

} // namespace qor::vyn
