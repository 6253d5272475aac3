// libFuzzer target: shader resource documents (".shd"), the part that needs
// no graphics context. The bytes are read as a text resource document and
// loaded into a shader without render API: constants (local ones; globals
// have nowhere to go and fail the load), pixel modes, variation entries and
// their program descriptions are read and checked. Then every pass script of
// the document is compiled against the constants that loaded, with the
// commands a render manager registers, and evaluated once on them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gal/Shader.h"
#include "gal/galGID.h"
#include "gal/script/VariationScript.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/script/CCompiler.h"
#include "vyn/script/CContext.h"
#include "vyn/script/CScript.h"
#include "vyn/script/ScriptBuiltins.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;

bool Start()
{
    if (!vyn::CHStrMgr::mHolder.Init()) return false;
    if (!CPropDef::mHolder && !CPropHolder::StartGlobal()) return false;
    return vyn::AddCompareOperators();
}

// The compiler a render manager sets up for pass scripts.
vyn::CCompiler& Compiler()
{
    static vyn::CCompiler* compiler = [] {
        // Kept for the whole run, like a render manager's table.
        auto* c = vyn::mem::New<vyn::CCompiler>();
        if (!c) std::abort();
        vyn::RegisterScriptCommands(*c);
        if (!gal::RegisterVariationScriptCommands(*c)) std::abort();
        return c;
    }();
    return *compiler;
}

void RunPasses(const res::CResLock& passes, gal::CShader& shader)
{
    CPropTable globals;
    if (!globals.MakeImp() || !shader.mConstants.MakeImp()) return;
    globals.Add(vyn::HashString<vyn::CHStrMgrNS>("Quality"), 1u);
    for (std::uint32_t i = 0; i < passes.GetCount() && i < 32; ++i) {
        gal::CContext context;
        context.mParams = shader.mConstants.GetPTable();
        context.mGlobals = globals.GetPTable();
        int result = -1;
        gal::CCompilerData data;
        vyn::CScript script;
        vyn::CContext::mDataPtr = dtl::any_ptr(&context);
        vyn::CContext::mReturnPtr = dtl::any_ptr(&result);
        vyn::CContext::mExit = false;
        if (Compiler().Compile(passes.DictVal(i), script, dtl::any_ptr(&data))) {
            vyn::CContext::mExit = false;
            script.Eval();
            for (std::uint32_t s = 0; s < data.mParamSlots.size(); ++s)
                if (data.mParamSlots[s] >= shader.mConstants.GetSize()) std::abort();
        }
        vyn::CContext::mDataPtr = dtl::any_ptr();
        vyn::CContext::mReturnPtr = dtl::any_ptr();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    static const bool started = Start();
    if (!started) return 0;
    vyn::CMemInputStream in(data, static_cast<unsigned int>(size));
    res::CUnmanagedRes doc;
    if (!res::CTextParser::Load(&in, doc)) return 0;
    {
        gal::CShader shader(vyn::HashString<vyn::CHStrMgrNS>("Fuzz"), 1, nullptr);
        const res::CResLock root(&doc);
        // A refused document is the expected answer to most inputs: what
        // matters is that the load stays in bounds either way.
        (void)shader.Init(root);
        // What the constants section leaves is what the scripts compile
        // against, whether or not all of it was accepted.
        (void)shader.Init();
        (void)shader._AddConstants(root.DictFind(gal::gid_Constants));
        RunPasses(root.DictFind(gal::gid_Passes), shader);
        shader.End();
    }
    return 0;
}
