/*
 * Builds a shader that draws one texture as an opaque copy and hands out a private instance of it,
 * together with the slot of its texture parameter. MakeOpaqueCopy gives LoadOpaqueCopy to the
 * render manager as the shader's loader, then clones the shared instance and looks up the slot in
 * the clone. When no shader or clone can be had, the caller gets a default TOpaqueCopy, so it has
 * to test the instance and the slot before drawing.
 */
#include "gfx/renderservices/OpaqueCopy.h"

#include "dtl/any.h"
#include "dtl/delegate.h"
#include "gal/OpenGL_ES/BuiltInPrograms.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/base/TextureBase.h"
#include "gal/galGID.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gfx {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;

// Built in code, so the render manager builds it again after a loss of the
// graphics context. No fog: a finished picture is never fogged twice.
bool LoadOpaqueCopy(gal::CResource* resource, const dtl::any&)
{
    if (!resource || resource->GetKind() != gal::eResourceShader) return false;
    auto* shader = static_cast<gal::CShader*>(resource);
    bool ok = shader->Init();
    shader->AddConstant(true, HStr(gal::gid_Texture), TTextureRef(), false);
    const dtl::CRefPtrConst<gal::CProgramBase> program = gal::CreateShaderSimpleProgram(shader);
    const gal::TPixelMode mode(false, gal::TPixelMode::Always, gal::TPixelMode::None, false, gal::TPixelMode::Equal,
                               1.0f, gal::TPixelMode::CullNone, 0xFFFFFFFFu, false, gal::TPixelMode::TStencilMode(),
                               gal::TPixelMode::TStencilMode(), false);
    // The variation must get index 0, because the pass expression returns that number when a
    // texture is set and -1 when there is none.
    ok = ok && program && shader->AddVariation(gal::CVariation(program, mode)) == 0 &&
         shader->AddPass(HStr(gal::gid_DiffuseOpaque),
                         "( If ( HasTexture ( get Texture ) ) ( Return +0 ) Else ( Return -1 ) )");
    if (!ok) shader->End();
    return ok;
}

} // namespace

TOpaqueCopy MakeOpaqueCopy(gal::CRenderManager* manager)
{
    TOpaqueCopy copy;
    if (!manager) return copy;
    const dtl::CRefPtrConst<gal::CShader> shader(manager->CreateShader(
        HStr("OpaqueCopy"), dtl::static_delegate<bool(gal::CResource*, const dtl::any&), &LoadOpaqueCopy>(), dtl::any(),
        true));
    if (!shader) return copy;
    const dtl::CRefPtrConst<gal::CShaderInstance> shared = shader->GetInstance(CPropTable());
    // Users write their own texture into the instance; a write to the shared one would reach its
    // other users.
    const dtl::CRefPtrConst<gal::CShaderInstance> clone = shared ? shared->Clone() : shared;
    if (!clone) return copy;
    copy.mInstance = dtl::CRefPtr<gal::CShaderInstance>(const_cast<gal::CShaderInstance*>(clone.get()));
    copy.mTextureSlot = copy.mInstance->Find(CPropDef(HStr(gal::gid_Texture), PropTypeOf<TTextureRef>()));
    return copy;
}

} // namespace qor::gfx
