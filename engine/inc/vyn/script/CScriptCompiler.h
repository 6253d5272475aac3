#pragma once
// One compile of a script: the bookkeeping of the commands being emitted and
// the interface that compile functions use.
//
// Contract of a compile function (built-in or an owner's):
//  1. check the node's shape (argument count, argument node types);
//  2. call BeginCommand exactly once, before compiling any argument, with the
//     number of argument slots it will fill (and its payload, if any);
//  3. compile each argument that fills a slot with Compile(arg), in slot
//     order (see ScriptArg in vyn/script/ScriptNode.h);
//  4. check the argument types with GetReturnType;
//  5. call SetEval with its evaluation function and value type;
//  6. call EndCommand once and answer true, or answer false.
//
// Commands name each other by number and element index while compiling; the
// slots are written once, at the end, as distances inside the buffer. A
// compile that fails in any way leaves the script exactly as it was.
//
// Untrusted trees: nesting deeper than kMaxDepth (a reference cycle, for
// one) and more than kMaxCommands commands in one compile fail the compile.

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/scontainer.h"
#include "dtl/type_info.h"
#include "dtl/vector.h"
#include "vyn/script/CScript.h"

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::vyn {

class CCompilerContext;

// Type record of the type-erased vector that a payload may hold (the case
// values of Switch): created empty with no element record; copies take the
// source's element record; destruction destroys the elements through it.
class CScriptContainerInfo : public dtl::TTypeInfo {
public:
    static const CScriptContainerInfo& Get();

    void Create(void* dst) const override;
    void CreateCopy(void* dst, const void* src) const override;
    void Destroy(void* p) const override;
    void Copy(void* dst, const void* src) const override;
    char* ToStr(char* buffer, int size, const void* p) const override;

private:
    CScriptContainerInfo();
};

// The type record under which a payload of type T is stored.
template <class T> inline const dtl::TTypeInfo& ScriptPayloadInfo()
{
    if constexpr (std::is_same_v<T, dtl::scontainer<false>>)
        return CScriptContainerInfo::Get();
    else
        return dtl::TTypedInfo<T>::Get();
}

class CScriptCompiler {
public:
    static constexpr std::uint32_t INVALID = 0xFFFFFFFFu;
    static constexpr std::uint32_t kMaxDepth = 256;
    static constexpr std::uint32_t kMaxCommands = 1u << 16;

    // Bookkeeping of one command while compiling.
    struct TCommand {
        std::uint32_t mHead;       // element index of its head
        std::uint32_t mPayload;    // element index of its payload, or INVALID
        std::uint32_t mFirstArg;   // its first entry in mArgs
        std::uint32_t mArgc;       // number of argument slots
        dtl::TTypeId mReturnType;  // value type; TypeId<void>() until SetEval
        void (*mRun)(const void*); // calls its evaluation function, dropping the value; null until SetEval
    };

    explicit CScriptCompiler(CCompilerContext& context);
    CScriptCompiler(const CScriptCompiler&) = delete;
    CScriptCompiler& operator=(const CScriptCompiler&) = delete;
    ~CScriptCompiler();

    // Top-level compile into `script`, then linking. On success the script's
    // first command becomes its entry when the script was empty (a script
    // compiled into again keeps running its first entry). On failure the
    // script is restored to what it held before. Not re-entrant.
    [[nodiscard]] bool Compile(const res::CResLock& node, CScript& script);

    // Compiles one argument node into the next empty slot of the innermost
    // open command. False for an empty lock, a function index the resource
    // does not name (or a function node of another resource), no compile
    // function, a failed compile function, one that left the open commands
    // unbalanced, or nesting past kMaxDepth. Only valid inside Compile(node, script).
    [[nodiscard]] bool Compile(const res::CResLock& node);

    // Opens a command with argc slots and no payload. False (and the compile
    // will fail) when memory or the limits ran out.
    [[nodiscard]] bool BeginCommand(std::uint32_t argc);

    // Opens a command with a payload copied from `value` and argc slots.
    template <class T> [[nodiscard]] bool BeginCommand(std::uint32_t argc, const T& value)
    {
        return Open(argc, &ScriptPayloadInfo<T>(), ScriptPayloadRoom<T>(), &value);
    }

    // Sets the innermost open command's evaluation function and value type.
    // R must be TScriptValue<T> of the type whose id is `type`.
    template <class R> void SetEval(R (*fn)(const void*), dtl::TTypeId type)
    {
        SetEvalRaw(reinterpret_cast<TScriptFn>(fn), type, &RunDropping<R>);
    }

    // Value type of the command in slot i of the innermost open command; 0
    // (no type) for an empty slot, an i past its slots or no open command.
    dtl::TTypeId GetReturnType(std::uint32_t i) const;

    // Closes the innermost open command; false when none is open.
    [[nodiscard]] bool EndCommand();

    // The innermost open command's payload when it is of type T, else null.
    // The address is good only until the next BeginCommand or Compile: the
    // buffer may move, so look it up again after compiling an argument.
    template <class T> T* GetPayload() { return static_cast<T*>(PayloadOf(ScriptPayloadInfo<T>())); }

    // Number of commands open; a compile function's own command is the innermost.
    std::uint32_t GetDepth() const { return mStack.size(); }

    CScript* mScript = nullptr;        // the script being written; null outside Compile(node, script)
    CCompilerContext* mContext;        // the function table of the resource
    dtl::vector<TCommand> mCommands;   // every command begun, numbered by position
    dtl::vector<std::uint32_t> mArgs;  // argument slots of all commands: filling command number or INVALID
    dtl::vector<std::uint32_t> mStack; // numbers of the open commands, innermost last
    dtl::any_ptr mData;                // the caller's data for this compile; never read here

private:
    template <class R> static void RunDropping(const void* record)
    {
        reinterpret_cast<R (*)(const void*)> (*static_cast<const TScriptFn*>(record))(record);
    }

    bool _BeginCommand();
    [[nodiscard]] bool Open(std::uint32_t argc, const dtl::TTypeInfo* payload, std::uint32_t room, const void* value);
    void SetEvalRaw(TScriptFn fn, dtl::TTypeId type, void (*run)(const void*));
    void* PayloadOf(const dtl::TTypeInfo& info);
    [[nodiscard]] bool Link();
    void Reset();

    std::uint32_t mNesting = 0; // Compile(node) calls active
    bool mFailed = false;       // a step failed that could not answer false itself
};

} // namespace qor::vyn
