#pragma once
// A compiled script: one flat buffer of command records, evaluated by a chain
// of direct calls.
//
// Record of one command, every part starting at a multiple of kScriptSlot
// bytes from the start of the buffer (the buffer itself is 16-byte aligned):
//
//   head      the evaluation function, `R (*)(const void* record)`
//   payload   optional constant of the command (int, float, name, ...),
//             rounded up to a whole number of slots
//   slots     one per argument: the byte distance from this record's head to
//             the head of the command that fills the argument
//
// Links are distances inside the buffer, never addresses, so a script stays
// valid when its buffer grows, moves or is copied. An evaluation function
// finds its payload with ScriptPayload<P>(record) and calls argument k with
// EvalScriptArg<R, P>(record, k), P being its payload type (void for none).
//
// Value convention: a command of value type T returns TScriptValue<T>: bool,
// int, unsigned and other integers by value, void for a statement, any other
// type (float, names, file ids, owners' types) as a const reference to a
// value that outlives the call (a payload, for constants).
//
// Ownership: the script owns its buffer and every payload in it (created,
// copied and destroyed through the payloads' type records). Copies are deep.
// Not thread-safe; evaluation uses the global CContext.
//
// Program: after a successful compile the compiler may also give the script
// a program (vyn/script/ScriptProgram.h), a flat list of operations that
// evaluates the entry command with the built-in commands fused into jumps
// and comparisons, calling into the records only for owners' commands. Eval
// runs the program when there is one; it computes, calls and writes exactly
// what the records would. The program refers to the buffer by offsets only.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "dtl/type_info.h"
#include "dtl/vector.h"

namespace qor::vyn {

// Bytes of one head or argument slot; also the alignment of every part.
inline constexpr std::uint32_t kScriptSlot = static_cast<std::uint32_t>(sizeof(void*));

template <class T, bool ByValue = std::is_void_v<T> || std::is_integral_v<T>> struct TScriptValueOf {
    using type = T;
};
template <class T> struct TScriptValueOf<T, false> {
    using type = const T&;
};
template <class T> using TScriptValue = typename TScriptValueOf<T>::type;

// The signature of an evaluation function of value type T.
template <class T> using TScriptEvalFn = TScriptValue<T> (*)(const void* record);

// The type-erased form in which heads store evaluation functions; a head is
// always read back as the exact signature it was written with.
using TScriptFn = void (*)();

// Room that a payload of type P takes in a record.
template <class P> constexpr std::uint32_t ScriptPayloadRoom()
{
    if constexpr (std::is_void_v<P>) {
        return 0;
    } else {
        static_assert(alignof(P) <= kScriptSlot, "a payload must fit the slot alignment");
        return static_cast<std::uint32_t>((sizeof(P) + kScriptSlot - 1) / kScriptSlot * kScriptSlot);
    }
}

// Byte offset of the first argument slot from the head of a record.
template <class P> constexpr std::uint32_t ScriptArgsOffset() { return kScriptSlot + ScriptPayloadRoom<P>(); }

// The payload of the record at `record`.
template <class P> inline const P& ScriptPayload(const void* record)
{
    return *reinterpret_cast<const P*>(static_cast<const unsigned char*>(record) + kScriptSlot);
}

// Calls the command whose record starts at `record` as value type R's
// evaluation function.
template <class R> inline TScriptValue<R> EvalScriptRecord(const void* record)
{
    const TScriptFn fn = *static_cast<const TScriptFn*>(record);
    return reinterpret_cast<TScriptEvalFn<R>>(fn)(record);
}

// Evaluates argument k of the command at `record` (payload type P) as value
// type R. The compiler has checked that the argument yields R.
template <class R, class P = void> inline TScriptValue<R> EvalScriptArg(const void* record, std::uint32_t k)
{
    const auto* head = static_cast<const unsigned char*>(record);
    const std::ptrdiff_t distance =
        *reinterpret_cast<const std::ptrdiff_t*>(head + ScriptArgsOffset<P>() + std::size_t(k) * kScriptSlot);
    return EvalScriptRecord<R>(head + distance);
}

// One operation of a script's program. `mFn` runs it with the operation's
// own address and the script buffer and continues with the next operation
// (a tail call) or ends the evaluation. What the four words hold is up to
// the operation; jump targets are forward distances in operations.
struct TScriptOp;
using TScriptOpFn = void (*)(const TScriptOp* op, const unsigned char* bytes);
struct TScriptOp {
    TScriptOpFn mFn;
    std::uint32_t mArg[4];
};

class CScript {
public:
    // One value in the buffer: its type record and its byte offset.
    struct TElement {
        const dtl::TTypeInfo* mType;
        std::uint32_t mOffset;
    };

    CScript() = default;
    CScript(const CScript& other);
    CScript(CScript&& other) noexcept;
    CScript& operator=(const CScript& other);
    CScript& operator=(CScript&& other) noexcept;
    ~CScript();

    // Runs the entry command once (the first command of the first successful
    // compile). A script that holds no successfully compiled command does
    // nothing and answers false; otherwise answers true.
    [[nodiscard]] bool Eval() const
    {
        if (mProgram.empty()) return EvalRecords();
        const TScriptOp* op = mProgram.data();
        op->mFn(op, mBytes);
        return true;
    }
    // The same, always through the command records (the program is not used):
    // the reference the program is tested against.
    [[nodiscard]] bool EvalRecords() const;

    // Destroys every value and frees the buffer.
    void Clear();

    // True when Eval has something to run.
    bool IsRunnable() const { return mRun != nullptr; }
    // The buffer as it is, for tests and tools that inspect a script.
    std::uint32_t GetElementCount() const { return mElements.size(); }
    const TElement& GetElement(std::uint32_t i) const { return mElements[i]; }
    std::uint32_t GetByteSize() const { return mSize; }
    const unsigned char* GetBytes() const { return mBytes; }

    // --- Writing, for the script compiler ---

    // Appends a value of type `info` that takes `room` bytes (at least its
    // size, a multiple of kScriptSlot), default-created in place. Returns
    // its element index, or kNoElement when memory ran out (script unchanged).
    static constexpr std::uint32_t kNoElement = 0xFFFFFFFFu;
    std::uint32_t Append(const dtl::TTypeInfo& info, std::uint32_t room);
    // Address of element i's value (valid until the next Append).
    unsigned char* ValueAt(std::uint32_t i) { return mBytes + mElements[i].mOffset; }
    // Destroys the elements from `count` on and gives their bytes back; the
    // entry is kept only while its records remain.
    void TruncateTo(std::uint32_t count);
    // Makes the command whose head is element 0 the entry. `run` calls it
    // with its record and drops the result.
    // Drops the program.
    void SetEntry(void (*run)(const void* record))
    {
        mRun = run;
        mProgram.clear();
    }
    // Takes `ops` as the program of the current entry (an empty list drops
    // it); it covers the records in the first `bytes` bytes of the buffer.
    // Ignored while the script has no entry.
    void SetProgram(dtl::vector<TScriptOp>&& ops, std::uint32_t bytes);
    bool HasProgram() const { return !mProgram.empty(); }

private:
    [[nodiscard]] bool Reserve(std::uint32_t bytes);
    void CopyFrom(const CScript& other);
    void TakeFrom(CScript& other);

    unsigned char* mBytes = nullptr;     // the records; engine allocator, 16-byte aligned
    std::uint32_t mSize = 0;             // bytes in use
    std::uint32_t mCapacity = 0;         // bytes allocated
    dtl::vector<TElement> mElements;     // every value in the buffer, in order
    void (*mRun)(const void*) = nullptr; // runs element 0's command; null: nothing to run
    dtl::vector<TScriptOp> mProgram;     // the entry as a program; empty: run the records
    std::uint32_t mProgramBytes = 0;     // bytes of the buffer the program reads
};

} // namespace qor::vyn
