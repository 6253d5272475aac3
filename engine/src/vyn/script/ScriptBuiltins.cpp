/*
 * Registers the built-in script commands with a compiler under their names, and separately fills
 * the comparison commands' operator tables with one evaluation function per operand type.
 * AddCompareOperators either adds every row of kOperators or takes back those it added, and
 * RemoveCompareOperators removes the same rows.
 */
#include "vyn/script/ScriptBuiltins.h"

#include "vyn/script/CCompareOperators.h"
#include "vyn/script/CCompiler.h"
#include "vyn/script/CConstant.h"
#include "vyn/script/CIf.h"
#include "vyn/script/CLogicOperators.h"
#include "vyn/script/CReturn.h"
#include "vyn/script/CSeq.h"
#include "vyn/script/CSwitch.h"
#include "vyn/strings/HashString.h"

namespace qor::vyn {

namespace {

using HStr = HashString<CHStrMgrNS>;

// Keeps the address of the TypeId function instead of its result, so building the table calls
// nothing and the id is obtained on use.
struct TOperator {
    CCompareOperator* mTable;
    dtl::TTypeId (*mType)();
    CCompareOperator::TEvalFn mFn;
};

// Names can be tested for equality only, so CGEq and CLEq have no HStr rows.
const TOperator kOperators[] = {
    {&CEq::mOperators, &dtl::TypeId<unsigned int>, &CEq::Eval<unsigned int>},
    {&CEq::mOperators, &dtl::TypeId<float>, &CEq::Eval<float>},
    {&CEq::mOperators, &dtl::TypeId<HStr>, &CEq::Eval<HStr>},
    {&CNEq::mOperators, &dtl::TypeId<unsigned int>, &CNEq::Eval<unsigned int>},
    {&CNEq::mOperators, &dtl::TypeId<float>, &CNEq::Eval<float>},
    {&CNEq::mOperators, &dtl::TypeId<HStr>, &CNEq::Eval<HStr>},
    {&CGEq::mOperators, &dtl::TypeId<unsigned int>, &CGEq::Eval<unsigned int>},
    {&CGEq::mOperators, &dtl::TypeId<float>, &CGEq::Eval<float>},
    {&CLEq::mOperators, &dtl::TypeId<unsigned int>, &CLEq::Eval<unsigned int>},
    {&CLEq::mOperators, &dtl::TypeId<float>, &CLEq::Eval<float>},
};

} // namespace

bool RegisterScriptCommands(CCompiler& compiler)
{
    bool ok = compiler.Register(HStr("Eq"), &CEq::Compile);
    // The call stands before "&& ok" so that one failed registration does not skip the rest.
    ok = compiler.Register(HStr("NEq"), &CNEq::Compile) && ok;
    ok = compiler.Register(HStr("GEq"), &CGEq::Compile) && ok;
    ok = compiler.Register(HStr("LEq"), &CLEq::Compile) && ok;
    ok = compiler.Register(HStr("If"), &CIf::Compile) && ok;
    ok = compiler.Register(HStr("Switch"), &CSwitch::Compile) && ok;
    ok = compiler.Register(HStr("And"), &CAnd::Compile) && ok;
    ok = compiler.Register(HStr("Or"), &COr::Compile) && ok;
    ok = compiler.Register(HStr("Seq"), &CSeq::Compile) && ok;
    ok = compiler.Register(HStr("Return"), &CReturn::Compile) && ok;
    return compiler.Register(HStr(), &CConstant::Compile) && ok;
}

bool AddCompareOperators()
{
    for (std::size_t i = 0; i < sizeof(kOperators) / sizeof(kOperators[0]); ++i) {
        const TOperator& op = kOperators[i];
        // If row 3 is refused, rows 2, 1 and 0 are removed again.
        if (!op.mTable->Add(op.mType(), op.mFn)) {
            // Leave the tables as they were.
            while (i-- > 0) static_cast<void>(kOperators[i].mTable->Remove(kOperators[i].mType()));
            return false;
        }
    }
    return true;
}

bool RemoveCompareOperators()
{
    bool all = true;
    // Remove is called first here as well, so every row is tried even after a failure.
    for (const TOperator& op : kOperators) all = op.mTable->Remove(op.mType()) && all;
    return all;
}

} // namespace qor::vyn
