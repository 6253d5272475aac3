// libFuzzer target: shader resource documents (".shd"). The bytes are read as
// a text resource document and loaded into a shader of a render API whose
// display and GL calls are stand-ins (NullGraphics.h): constants, globals,
// pixel modes, variations with their programs and passes load as in the
// engine. A shader that loads is drawn once with its default values (each
// pass's variation and program chosen as at a draw), and each variation's
// pixel mode must write out and read back unchanged, every value it holds
// one of its enumeration's. Then every pass script
// of the document is compiled with the render manager's script commands
// against the constants that loaded, and evaluated once on them.
//
// The run is given a dictionary of the script command names and the
// document's keys and type names (written to a temporary file and passed as
// -dict, unless the command line names one).
//
// Not reached here: the variations made from a program, a fixed-function or
// a post-process description (CVariation's other constructors and
// _SetProgram of a fixed-function description), which engine code makes
// for built-in shaders, render services and filter graphs and no shader
// document names; and RegisterVariationScriptCommands, which nothing calls
// (the render manager registers the same commands from its own table).
//
// Coverage: engine/src/gal/Shader.cpp engine/src/gal/ShaderRes.cpp engine/src/gal/Variation.cpp
// Coverage: engine/src/gal/script/VariationScript.cpp
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "NullGraphics.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/Variation.h"
#include "gal/galGID.h"
#include "gal/script/VariationScript.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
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

// Words the documents are made of: the script commands, the sections and
// entry keys of a shader document, and the constant and pixel-mode names.
const char* const kWords[] = {
    "Eq",
    "NEq",
    "GEq",
    "LEq",
    "If",
    "Else",
    "Switch",
    "And",
    "Or",
    "Get",
    "GetGlobal",
    "Seq",
    "HasTexture",
    "IsValid",
    "GetSemantics",
    "HasSemantics",
    "Return",
    "Constants",
    "Programs",
    "PixelModes",
    "Variations",
    "Passes",
    "Programable",
    "FixedFunction",
    "FS",
    "VS",
    "Float",
    "Unsigned",
    "Color",
    "Vec3",
    "Vec4",
    "Mat4x4",
    "Texture2D",
    "TextureCube",
    "OpenGLMtx",
    "StrId",
    "BakedTexture2D",
    "BakedTextureCUBE",
    "BlendMode",
    "DepthWrite",
    "DepthTest",
    "CullMode",
    "Additive",
    "Geometry",
    "Position",
    "Normal",
    "Quality",
    "None",
    // Pixel-mode keys and the values of their enumerations.
    "DepthFunc",
    "AlphaFunc",
    "AlphaRef",
    "AlphaEnabled",
    "CullFace",
    "Fog",
    "ColorMask",
    "StencilEnabled",
    "StencilMode",
    "StencilFront",
    "StencilBack",
    "Func",
    "StencilFail",
    "DepthFail",
    "DepthPass",
    "Value",
    "Mask",
    "Never",
    "Less",
    "Equal",
    "NotEqual",
    "LEqual",
    "Greater",
    "GEqual",
    "Always",
    "Keep",
    "Zero",
    "Replace",
    "Incr",
    "Incr_Wrap",
    "Decr",
    "Decr_Wrap",
    "Invert",
    "Modulate",
    "Burn",
    "Back",
    "Front",
    "FrontAndBack",
};

gal::CRenderManager* sManager = nullptr;

bool Start()
{
    if (!vyn::CHStrMgr::mHolder.Init()) return false;
    if (!CPropDef::mHolder && !CPropHolder::StartGlobal()) return false;
    qorfuzz::InstallNullGL();
    // Kept for the whole run, as the engine keeps its render API.
    static qorfuzz::CNullDisplay display;
    auto* api = vyn::mem::New<gal::CRenderAPI>(&display);
    if (!api || !api->IsValid()) return false;
    sManager = api->GetRenderManager();
    return sManager != nullptr;
}

// What a draw does with a shader that loaded: the instance of its default
// values, each pass's variation and its program through the cache segment;
// and each variation's pixel mode written out and read back unchanged.
void Draw(const gal::CShader& shader)
{
    (void)shader.GetStreams();
    const dtl::CRefPtrConst<gal::CShaderInstance> instance = shader.GetInstance(CPropTable());
    for (std::uint32_t pass = 0; instance && pass < gal::CShaderInstance::kMaxPasses; ++pass) {
        dtl::typed_buffer::const_iterator it;
        if (!instance->GetPassCache(pass, it)) continue;
        const std::int32_t v = instance->GetPassVariation(pass);
        if (v < 0 || static_cast<std::uint32_t>(v) >= shader.GetVariationCount()) std::abort();
        const gal::CVariation& variation = shader.GetVariationAt(static_cast<std::uint32_t>(v));
        (void)variation.GetParamsID(instance->GetParams(), it);
        const gal::CProgramBase* program = nullptr;
        dtl::typed_buffer::const_iterator programIt;
        (void)variation.GetProgram(instance->GetParams(), it, dtl::TBaseStrideIterator(),
                                   dtl::TStrideConstIterator<unsigned char>(), nullptr, program, programIt);
    }
    for (std::uint32_t i = 0; i < shader.GetVariationCount(); ++i) {
        const gal::TPixelMode& mode = shader.GetVariationAt(i).GetPixelMode();
        res::EditRes written;
        res::EditResRef root = written.GetRoot();
        if (!gal::SavePixelMode(mode, root)) std::abort();
        res::CUnmanagedRes binary;
        if (!written.Binarize(binary)) std::abort();
        gal::TPixelMode read;
        if (!gal::LoadPixelMode(read, res::CResLock(&binary)) || !(read == mode)) std::abort();
        // Whatever was read is a value of its enumeration: each has its name.
        for (const gal::TPixelMode::TStencilMode* s : {&mode.mFrontStencil, &mode.mBackStencil})
            if (!gal::GetFunctionName(s->mFunc) || !gal::GetOperationName(s->mStencilFail) ||
                !gal::GetOperationName(s->mDepthFail) || !gal::GetOperationName(s->mDepthPass))
                std::abort();
        if (!gal::GetFunctionName(mode.mDepthFunc) || !gal::GetFunctionName(mode.mAlphaFunc) ||
            !gal::GetBlendModeName(mode.mBlendMode) || !gal::GetCullFaceName(mode.mCullFace))
            std::abort();
    }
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
        if (sManager->mCompiler.Compile(passes.DictVal(i), script, dtl::any_ptr(&data))) {
            vyn::CContext::mExit = false;
            static_cast<void>(script.Eval());
            for (std::uint32_t s = 0; s < data.mParamSlots.size(); ++s)
                if (data.mParamSlots[s] >= shader.mConstants.GetSize()) std::abort();
        }
        vyn::CContext::mDataPtr = dtl::any_ptr();
        vyn::CContext::mReturnPtr = dtl::any_ptr();
    }
}

} // namespace

// Adds "-dict=<file>" with kWords to the command line, unless it has one.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-dict=", 6) == 0) return 0;
    static char path[] = "/tmp/qorshaderdict.XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return 0;
    std::string text;
    for (const char* word : kWords) text += std::string("\"") + word + "\"\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) return 0;
    static std::string option = std::string("-dict=") + path;
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.push_back(option.data());
    args.push_back(nullptr);
    *argv = args.data();
    *argc += 1;
    std::atexit([] { ::unlink(path); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    static const bool started = Start();
    if (!started) return 0;
    vyn::CMemInputStream in(data, static_cast<unsigned int>(size));
    res::CUnmanagedRes doc;
    if (!res::CTextParser::Load(&in, doc)) return 0;
    {
        gal::CShader shader(vyn::HashString<vyn::CHStrMgrNS>("Fuzz"), 1, sManager->GetRenderAPI());
        // The shader lives on this frame: the reference held here keeps the
        // instances of a draw from deleting it when they go.
        shader.AddRef();
        const res::CResLock root(&doc);
        // A refused document is the expected answer to most inputs: what
        // matters is that the load stays in bounds either way.
        if (shader.Init(root)) Draw(shader);
        // What the constants section leaves is what the scripts compile
        // against, whether or not all of it was accepted.
        (void)shader.Init();
        (void)shader._AddConstants(root.DictFind(gal::gid_Constants));
        RunPasses(root.DictFind(gal::gid_Passes), shader);
        shader.End();
    }
    return 0;
}
