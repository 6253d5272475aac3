// libFuzzer target: the fixed-function program reader over untrusted
// documents, and the GLSL generation from what it reads.
//
// An input that opens with '{' past any comments is a text document; any other input is a
// binary resource file without its trailing digest, which is appended here
// so that mutations reach the reader instead of stopping at the digest
// check. The root and every value of a root dictionary are read as a
// description; each is keyed and turned into GLSL (no GL context: nothing is
// compiled), and one that loads and saves is read back, which must give the
// same samplers. A description that loads, and the programmable one made
// from it, each become a variation of a shader on a render API whose
// display and GL calls are stand-ins (NullGraphics.h), as a fixed-function
// shader is built from one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzDoc.h"
#include "NullGraphics.h"
#include "gal/FPProgramDesc.h"
#include "gal/PPProgramDesc.h"
#include "gal/PixelMode.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/Variation.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/util_io.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using qor::gal::CFPProgramDesc;
using qor::res::CResLock;

// Inputs above this size only slow the run down.
constexpr std::size_t kMaxInput = 1u << 20;
// Entries of a root dictionary read as descriptions.
constexpr std::uint32_t kMaxEntries = 64;

void Check(bool condition)
{
    if (!condition) std::abort();
}

qor::gal::CRenderAPI* sAPI = nullptr;

bool Start()
{
    if (!qor::vyn::CHStrMgr::mHolder.Init()) return false;
    if (!qor::CPropDef::mHolder && !qor::CPropHolder::StartGlobal()) return false;
    qorfuzz::InstallNullGL();
    // Kept for the whole run, as the engine keeps its render API.
    static qorfuzz::CNullDisplay display;
    sAPI = qor::vyn::mem::New<qor::gal::CRenderAPI>(&display);
    return sAPI && sAPI->IsValid() && sAPI->GetRenderManager();
}

// Each description as a variation of its own shader, which takes the
// description's constants.
void Build(const CFPProgramDesc& fixed, const qor::gal::CPPProgramDesc* programmable)
{
    qor::gal::CShader shader(qor::vyn::HashString<qor::vyn::CHStrMgrNS>("Fixed"), 1, sAPI);
    // The shader lives on this frame: the reference held here keeps it.
    shader.AddRef();
    if (!shader.Init()) return;
    const qor::gal::TPixelMode mode;
    (void)shader.AddVariation(qor::gal::CVariation(&shader, fixed, mode));
    if (programmable) (void)shader.AddVariation(qor::gal::CVariation(&shader, *programmable, mode));
    (void)shader.GetStreams();
    shader.End();
}

void Exercise(const CResLock& node)
{
    CFPProgramDesc desc;
    const bool loaded = desc.Load(node);
    (void)desc.ComputeID(nullptr);
    qor::gal::CPPProgramDesc generated;
    const bool made = generated.LoadFromFixedProgram(desc);
    Check(!made || generated.FindVariation(0) != nullptr);
    if (!loaded) return;
    Build(desc, made ? &generated : nullptr);

    qor::res::EditRes er;
    qor::res::EditResRef root = er.GetRoot();
    // Values read but not valid to write (an unset operation of a sampler
    // that failed) make Save refuse; that is not a fault.
    if (!desc.Save(root)) return;
    qor::res::CUnmanagedRes res;
    Check(er.Binarize(res));
    CFPProgramDesc back;
    Check(back.Load(CResLock(&res)));
    Check(back.GetSamplers().size() == desc.GetSamplers().size());
    for (std::uint32_t i = 0; i < desc.GetSamplers().size(); ++i) {
        const CFPProgramDesc::CSampler& a = desc.GetSamplers()[i];
        const CFPProgramDesc::CSampler& b = back.GetSamplers()[i];
        Check(a.mCombiner == b.mCombiner);
        Check(a.mTexture.mName == b.mTexture.mName);
        Check(a.mRGBScale.mName == b.mRGBScale.mName);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = Start();
    if (!sStarted) return 0;

    qor::res::CUnmanagedRes res;
    if (!qorfuzz::LoadTextOrBinary(data, size, res)) return 0;

    const CResLock root(&res);
    Exercise(root);
    const std::uint32_t count = root.GetType() == qor::res::eDict ? root.GetCount() : 0u;
    for (std::uint32_t i = 0; i < count && i < kMaxEntries; ++i) Exercise(root.DictVal(i));
    return 0;
}
