// The built-in shaders "Simple", "Flat" and "Gui", built in code.
#include "gal/shaders/BuiltinShaders.h"

#include "gal/OpenGL_ES/BuiltInPrograms.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/base/TextureBase.h"
#include "gal/galGID.h"

namespace qor::gal {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TLoader = dtl::delegate<bool(CResource*, const dtl::any&)>;

// Returns a variation's index in the order AddVariations adds them: BlendMode 1 gives 1, the
// modulated one. Any value but 0, 1 and 2 gives -1, which is no variation's index. Flat and Gui
// use this script, and their BlendMode is an unsigned number.
const char* const kSwitchPassScript =
    "(   Switch ( get BlendMode )        0   ( Return +0 )           1   ( Return +1 )           2   ( Return +2 )  "
    "         ( Return -1 )        )";

// Picks variation 0 only when there is a Texture, no Opacity and BlendMode is None. With an
// Opacity or another BlendMode it returns -1 and leaves the choice to kSimpleBlendPassScript,
// which tests the same condition with the outcomes exchanged, so the two conditions must change
// together.
const char* const kSimpleOpaquePassScript =
    "(   If( HasTexture ( get Texture ) )   (       If ( Or ( HasTexture ( get Opacity ) ) ( NEq ( Get BlendMode ) "
    "None ) )           ( Return -1 )       Else           ( Return +0 )   )   Else       ( Return -1 ))";

// BlendType decides between the blended variations: Additive gives 2 and any other id gives 1.
// Without a Texture both Simple scripts return -1.
const char* const kSimpleBlendPassScript =
    "(   If( HasTexture ( get Texture ) )   (       If ( Or ( HasTexture ( get Opacity ) ) ( NEq ( Get BlendMode ) "
    "None ) )       (           Switch ( get BlendType )               Additive ( Return +2 )                        "
    "( Return +1 )       )       Else           ( Return -1 )   )   Else       ( Return -1 ))";

namespace {

// The pixel mode every built-in variation starts from, with its depth and
// blend settings: no alpha test, back faces culled, all colour channels,
// no stencil, fog on.
TPixelMode BuiltinMode(bool depthWrite, TPixelMode::EFunction depthFunc, TPixelMode::EBlendMode blend)
{
    return TPixelMode(depthWrite, depthFunc, blend, false, TPixelMode::Equal, 1.0f, TPixelMode::Back, 0xFFFFFFFFu,
                      false, TPixelMode::TStencilMode(), TPixelMode::TStencilMode(), true);
}

CShader* ShaderOf(CResource* resource)
{
    // The kind is checked before the cast because a loader receives a plain CResource. For null or
    // another kind the loaders return false and leave the resource untouched.
    return resource && resource->GetKind() == eResourceShader ? static_cast<CShader*>(resource) : nullptr;
}

// Variations 0, 1 and 2: opaque, modulated and additive, all on `program`.
bool AddVariations(CShader* shader, const dtl::CRefPtrConst<CProgramBase>& program, bool depthTest)
{
    // The pass scripts return positions in this array, so its order cannot change without them.
    // Only the opaque mode with depth test writes depth; without depth test all three modes use
    // Always and none writes it.
    const TPixelMode modes[3] = {
        depthTest ? BuiltinMode(true, TPixelMode::Less, TPixelMode::None)
                  : BuiltinMode(false, TPixelMode::Always, TPixelMode::None),
        BuiltinMode(false, depthTest ? TPixelMode::Less : TPixelMode::Always, TPixelMode::Modulate),
        BuiltinMode(false, depthTest ? TPixelMode::Less : TPixelMode::Always, TPixelMode::Additive),
    };
    // A negative index is a refusal. The positions match the scripts only while these are the
    // first variations the shader receives.
    for (const TPixelMode& mode : modes)
        if (shader->AddVariation(CVariation(program, mode)) < 0) return false;
    return true;
}

// A loader that failed leaves its shader empty and not loaded, so that
// nothing draws with half of it.
bool Finish(CShader* shader, bool ok)
{
    if (!ok) shader->End();
    return ok;
}

} // namespace

bool ReloadShaderSimple(CResource* resource, const dtl::any&)
{
    CShader* shader = ShaderOf(resource);
    if (!shader) return false;
    const bool ok = shader->Init();
    // Null references, but of the texture type, so that HasTexture gets the type it demands and is
    // false until a texture is set. The constants come before AddPass because Get refuses a name
    // its table does not hold.
    shader->AddConstant(true, gid_Texture, dtl::CRefPtrConst<CTextureBase>(), false);
    shader->AddConstant(true, gid_Opacity, dtl::CRefPtrConst<CTextureBase>(), false);
    // An id, since the scripts of Simple compare BlendMode with None; in Flat and Gui the constant
    // of the same name holds a number.
    shader->AddConstant(true, gid_BlendMode, HStr(gid_None), false);
    shader->AddConstant(true, gid_BlendType, HStr(gid_Modulate), false);
    const dtl::CRefPtrConst<CProgramBase> program = CreateShaderSimpleProgram(shader);
    // The result of Init is tested only here, together with the program, so both failures go
    // through Finish.
    if (!program || !ok) return Finish(shader, false);
    if (!AddVariations(shader, program, true)) return Finish(shader, false);
    const bool passes = shader->AddPass(gid_DiffuseOpaque, kSimpleOpaquePassScript) &&
                        shader->AddPass(gid_DiffuseBlend, kSimpleBlendPassScript);
    return Finish(shader, passes);
}

bool ReloadShaderFlat(CResource* resource, const dtl::any&)
{
    CShader* shader = ShaderOf(resource);
    if (!shader) return false;
    const bool ok = shader->Init();
    const dtl::CRefPtrConst<CProgramBase> program = CreateShaderFlatProgram(shader);
    if (!program || !ok) return Finish(shader, false);
    shader->AddConstant(true, gid_BlendMode, 0u, false);
    if (!AddVariations(shader, program, true)) return Finish(shader, false);
    return Finish(shader, shader->AddPass(gid_DiffuseOpaque, kSwitchPassScript));
}

bool ReloadShaderGui(CResource* resource, const dtl::any&)
{
    CShader* shader = ShaderOf(resource);
    if (!shader) return false;
    const bool ok = shader->Init();
    shader->AddConstant(true, gid_BlendMode, 0u, false);
    // The pass script reads none of these three, and bool is not among the types Get can read, so
    // they have no part in choosing the variation.
    shader->AddConstant(true, gid_Modulate, false, false);
    shader->AddConstant(true, gid_FastPath, false, false);
    shader->AddConstant(true, gid_Filter, false, false);
    const dtl::CRefPtrConst<CProgramBase> program = CreateShaderGuiProgram(shader);
    if (!program || !ok) return Finish(shader, false);
    // Without depth test, a later draw covers an earlier one whatever their depths.
    if (!AddVariations(shader, program, false)) return Finish(shader, false);
    return Finish(shader, shader->AddPass(gid_DiffuseOpaque, kSwitchPassScript));
}

// Shared by the three functions below, which differ only in name and loader. A null manager gives
// a null reference.
dtl::CRefPtrConst<CShader> CreateShader(const HStr& name, CRenderManager* manager, const TLoader& loader)
{
    if (!manager) return dtl::CRefPtrConst<CShader>();
    return dtl::CRefPtrConst<CShader>(manager->CreateShader(name, loader, dtl::any(), true));
}

dtl::CRefPtrConst<CShader> CreateShaderSimple(CRenderManager* manager)
{
    return CreateShader(gid_Simple, manager,
                        dtl::static_delegate<bool(CResource*, const dtl::any&), &ReloadShaderSimple>());
}

dtl::CRefPtrConst<CShader> CreateShaderFlat(CRenderManager* manager)
{
    return CreateShader(gid_Flat, manager,
                        dtl::static_delegate<bool(CResource*, const dtl::any&), &ReloadShaderFlat>());
}

dtl::CRefPtrConst<CShader> CreateShaderGui(CRenderManager* manager)
{
    return CreateShader(gid_Gui, manager, dtl::static_delegate<bool(CResource*, const dtl::any&), &ReloadShaderGui>());
}

} // namespace qor::gal
