// libFuzzer target: the compiled-program reader over untrusted documents.
//
// An input that opens with '{' past any comments is a text document; any other input is a
// binary resource file without its trailing digest, which is appended here
// so that mutations reach the program reader instead of stopping at the
// digest check. The root and every value of a root dictionary are read as a
// program entry; a description that loads is written back and read again,
// which must give the same variations and constants. No GL context is
// needed: nothing is compiled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzDoc.h"
#include "gal/PPProgramDesc.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/util_io.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using qor::gal::CPPProgramDesc;
using qor::res::CResLock;
using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Inputs above this size only slow the run down.
constexpr std::size_t kMaxInput = 1u << 20;
// Entries of a root dictionary read as programs.
constexpr std::uint32_t kMaxEntries = 64;

void Check(bool condition)
{
    if (!condition) std::abort();
}

void Exercise(const CResLock& entry)
{
    CPPProgramDesc desc;
    const bool loaded = desc.LoadFromCompiledProgram(entry);
    for (const auto& pair : desc.GetVariations()) {
        Check(pair.first <= CPPProgramDesc::kKeyMask);
        Check(desc.FindVariation(pair.first) != nullptr);
        (void)CPPProgramDesc::GetVariationName(pair.first);
    }
    desc.GenerateVariation(0x7F);
    if (!loaded) return;

    // Written back and read again: the same shape. Two loaded keys may share
    // a name (alpha function "less" has no token), which the writer refuses.
    qor::res::EditRes er;
    qor::res::EditResRef root = er.GetRoot();
    if (!root.SetVal(qor::res::Dict())) return;
    auto programable = root.AddPair(HStrNS("Programable"), qor::res::Dict());
    if (!programable.mSuccess || !desc.Save(programable.mVal)) return;
    qor::res::CUnmanagedRes res;
    Check(er.Binarize(res));
    CPPProgramDesc back;
    Check(back.LoadFromCompiledProgram(CResLock(&res)));
    for (const auto& pair : desc.GetVariations()) Check(back.FindVariation(pair.first) != nullptr);
    for (const auto& pair : back.GetVariations()) Check(desc.FindVariation(pair.first) != nullptr);
    Check(back.GetConstants().size() == desc.GetConstants().size());
    for (std::uint32_t i = 0; i < desc.GetConstants().size(); ++i) {
        Check(back.GetConstants()[i].mName == desc.GetConstants()[i].mName);
        Check(back.GetConstants()[i].mType == desc.GetConstants()[i].mType);
        Check(back.GetConstants()[i].mLocal == desc.GetConstants()[i].mLocal);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = qor::vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;

    qor::res::CUnmanagedRes res;
    if (!qorfuzz::LoadTextOrBinary(data, size, res)) return 0;

    const CResLock root(&res);
    Exercise(root);
    const std::uint32_t count = root.GetType() == qor::res::eDict ? root.GetCount() : 0u;
    for (std::uint32_t i = 0; i < count && i < kMaxEntries; ++i) Exercise(root.DictVal(i));
    return 0;
}
