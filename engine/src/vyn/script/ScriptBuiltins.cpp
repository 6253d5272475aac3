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

struct TOperator {
    CCompareOperator* mTable;
    dtl::TTypeId (*mType)();
    CCompareOperator::TEvalFn mFn;
};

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

void RegisterScriptCommands(CCompiler& compiler)
{
    compiler.Register(HStr("Eq"), &CEq::Compile);
    compiler.Register(HStr("NEq"), &CNEq::Compile);
    compiler.Register(HStr("GEq"), &CGEq::Compile);
    compiler.Register(HStr("LEq"), &CLEq::Compile);
    compiler.Register(HStr("If"), &CIf::Compile);
    compiler.Register(HStr("Switch"), &CSwitch::Compile);
    compiler.Register(HStr("And"), &CAnd::Compile);
    compiler.Register(HStr("Or"), &COr::Compile);
    compiler.Register(HStr("Seq"), &CSeq::Compile);
    compiler.Register(HStr("Return"), &CReturn::Compile);
    compiler.Register(HStr(), &CConstant::Compile);
}

bool AddCompareOperators()
{
    for (std::size_t i = 0; i < sizeof(kOperators) / sizeof(kOperators[0]); ++i) {
        const TOperator& op = kOperators[i];
        if (!op.mTable->Add(op.mType(), op.mFn)) {
            // Leave the tables as they were.
            while (i-- > 0) kOperators[i].mTable->Remove(kOperators[i].mType());
            return false;
        }
    }
    return true;
}

bool RemoveCompareOperators()
{
    bool all = true;
    for (const TOperator& op : kOperators) all = op.mTable->Remove(op.mType()) && all;
    return all;
}

} // namespace qor::vyn
