#pragma once
// The comparisons Eq, NEq, GEq and LEq of two operands of one type, and the
// tables of per-type operations they compile with.
//
// Each comparison class owns one global table (`mOperators`) from operand
// type to evaluation function. Owners add the operand types they support
// when they are built and remove them when destroyed; entries are counted, so
// one owner's removal leaves another's registration working. The tables are
// changed only while owners are built and destroyed (main thread), never
// during a compile or an evaluation. A compiled comparison keeps the function
// it found; removing an operator changes later compiles only.
//
// CGt and CLt have tables but no compile function: scripts cannot use them.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/type_id.h"
#include "dtl/vector.h"

namespace qor::res {
class CResLock;
} // namespace qor::res

namespace qor::vyn {

class CScriptCompiler;

class CCompareOperator {
public:
    using TEvalFn = bool (*)(const void* record);
    // (operand type, registration count, evaluation function)
    using TEntry = dtl::triad<dtl::TTypeId, std::uint32_t, TEvalFn>;

    // Exactly two operands of one type that has an entry; value type bool.
    [[nodiscard]] bool Compile(const res::CResLock& node, CScriptCompiler& compiler) const;

    // Counts one more registration of `type`; the first one's function stays.
    // False only when memory ran out.
    [[nodiscard]] bool Add(dtl::TTypeId type, TEvalFn fn);
    // Takes one registration of `type` back; the last one erases the entry.
    // False when `type` has no entry.
    [[nodiscard]] bool Remove(dtl::TTypeId type);

    // The entry of `type`, or null.
    const TEntry* Find(dtl::TTypeId type) const;

    dtl::vector<TEntry> mTable;
};

// One class per comparison. Eval<T> compares two operands of type T
// (unsigned, float, or a case-insensitive name for Eq and NEq). Floats use
// IEEE comparison: a NaN makes Eq, GEq and LEq false and NEq true.
class CEq {
public:
    static CCompareOperator mOperators;
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    template <class T> [[nodiscard]] static bool Eval(const void* record);
};

class CNEq {
public:
    static CCompareOperator mOperators;
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    template <class T> [[nodiscard]] static bool Eval(const void* record);
};

class CGEq {
public:
    static CCompareOperator mOperators;
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    template <class T> [[nodiscard]] static bool Eval(const void* record);
};

class CLEq {
public:
    static CCompareOperator mOperators;
    [[nodiscard]] static bool Compile(const res::CResLock& node, CScriptCompiler& compiler);
    template <class T> [[nodiscard]] static bool Eval(const void* record);
};

class CGt {
public:
    static CCompareOperator mOperators;
};

class CLt {
public:
    static CCompareOperator mOperators;
};

} // namespace qor::vyn
