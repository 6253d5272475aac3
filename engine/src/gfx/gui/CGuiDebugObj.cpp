/*
 * Sets up and tears down the debug-draw object of a GUI: its shape cache, two blended shader
 * instances, text set-up and the list of textures it shows. The render manager is reached through
 * the GUI's graphics root. Construction ends by registering the object for GUI debugging and
 * destruction begins by undoing that, so the other steps run while it is unregistered. The handle
 * classes at the end forward to the object and do nothing when they hold none.
 */
#include "gfx/gui/CGuiDebugObj.h"

#include "gfx/gui/CGuiDebugObjCache.h"

#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/base/TextureBase.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/gfxScnCam.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/gui/CGui.h"
#include "gfx/gui/gfxGui.h"
#include "sal/display/IDisplay.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"

namespace qor::gfx {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TTexRef = dtl::CRefPtrConst<gal::CTextureBase>;

// A private instance of the named shader with "BlendMode" 1 (blended).
dtl::CRefPtr<gal::CShaderInstance> BlendedInstance(gal::CRenderManager* manager, const HStr& name)
{
    if (!manager) return {};
    const dtl::CRefPtrConst<gal::CShader>& shader = manager->GetShader(name);
    if (!shader) return {};
    // The instance got with an empty property table is shared, so the blend mode is set on a clone
    // and other users of the shader are left untouched.
    const dtl::CRefPtrConst<gal::CShaderInstance> shared = shader->GetInstance(CPropTable());
    if (!shared) return {};
    const dtl::CRefPtrConst<gal::CShaderInstance> clone = shared->Clone();
    // The clone is on no shader's shared list, so it may be written.
    dtl::CRefPtr<gal::CShaderInstance> instance(const_cast<gal::CShaderInstance*>(clone.get()));
    if (!instance) return {};
    const int slot = instance->Find(CPropDef(HStr(gid_BlendMode), PropTypeOf<unsigned int>()));
    // A shader without this parameter still gives its clone, with the blend mode unchanged.
    if (slot >= 0 && instance->SetParam<unsigned int>(static_cast<std::uint32_t>(slot), 1u))
        instance->_Update(false, true);
    return instance;
}

} // namespace

CGuiDebugObj::CGuiDebugObj(CGui* gui, const HStr& name) : CGuiObj(name, eDebugObj), mGui(gui)
{
    mCache = vyn::mem::New<CObjectCache>();
    // Works here because the initialiser list has already set mGui. With a null manager both
    // shader references below come out empty.
    gal::CRenderManager* manager = _RenderManager();
    mFlatShader = BlendedInstance(manager, HStr(gid_Flat));
    mGuiShader = BlendedInstance(manager, HStr(gid_GuiShader));
    if (mGuiShader) mGuiTextureSlot = mGuiShader->Find(CPropDef(HStr(gid_Texture), PropTypeOf<TTexRef>()));
    if (const sal::IDisplay* display = sal::IDisplay::GetMainDisplay())
        mOrientation = static_cast<std::uint32_t>(display->GetOrientation());
    // Registered last, once the fields above are set, so code that reaches the object through the
    // debug slot finds it built.
    vyn::dbg::AddGuiDebug(this);
}

CGuiDebugObj::~CGuiDebugObj()
{
    // Only empties the slot when it still holds this object.
    vyn::dbg::RemoveGuiDebug(this);
    Reset();
    // Geometries the render manager keeps alive must not call back into a
    // dead object.
    for (std::uint32_t k = 0; k < mGeometries.size(); ++k)
        if (mGeometries[k]) mGeometries[k]->SetLoader(gal::TResourceLoader(), dtl::any());
    mRenderList.clear();
    // The loaders had to be cut before this: once the list is empty, geometries kept alive
    // elsewhere can't be reached from here.
    mGeometries.clear();
    mCamera.reset();
    if (mCache) mCache->Clear();
    vyn::mem::Delete(mCache);
}

gal::CRenderManager* CGuiDebugObj::_RenderManager() const
{
    const IGraphicsRoot* api = mGui ? mGui->GetAPI() : nullptr;
    const gal::CRenderAPI* render = api ? api->GetRenderAPI() : nullptr;
    return render ? render->mRenderManager : nullptr;
}

void CGuiDebugObj::Reset()
{
    mHasContent = false;
    m3DTexts.clear();
    mProjectedTexts.clear();
    // Textures shown with keep survive a reset. Going down, an erase shifts only entries already
    // checked: with keep flags 1, 0, 0, index 2 goes, then index 1, and entry 0 stays.
    for (std::uint32_t i = mTextures.size(); i-- > 0;)
        if (!mTextures[i].mKeep) mTextures.erase(mTextures.begin() + i);
}

void CGuiDebugObj::ShowTexture(const galTexture& texture, const Vec2& position, const Vec2& size, bool keep)
{
    // The texture's address is the key, so a texture has one entry at most. Showing it again
    // overwrites that entry, and passing keep as false then lets the next Reset drop it.
    for (std::uint32_t i = 0; i < mTextures.size(); ++i) {
        if (mTextures[i].mTexture.Get() != texture.Get()) continue;
        mTextures[i].mPos = position;
        mTextures[i].mSize = size;
        mTextures[i].mKeep = keep;
        return;
    }
    Texture shown;
    shown.mTexture = texture;
    shown.mPos = position;
    shown.mSize = size;
    shown.mKeep = keep;
    (void)mTextures.push_back(shown);
}

void CGuiDebugObj::HideTexture(const galTexture& texture)
{
    for (std::uint32_t i = 0; i < mTextures.size(); ++i) {
        if (mTextures[i].mTexture.Get() != texture.Get()) continue;
        // One erase is enough, since ShowTexture doesn't add a texture twice. Kept textures go
        // too.
        mTextures.erase(mTextures.begin() + i);
        return;
    }
}

const gal::CTextureBase* CGuiDebugObj::_GlyphPage(std::uint32_t k) const { return mTextHandler.GetPage(k); }

void CGuiDebugObj::_NextFrame()
{
    if (mCache) mCache->NextFrame();
}

int CGuiDebugObj::InitText(gal::CRenderManager* manager, CGuiTextHandler::EFont font, const GVec4<float>& strokeColour,
                           CGuiTextHandler::EStroke stroke)
{
    return mTextHandler.Init(font, strokeColour, stroke, manager) ? 1 : 0;
}

int CGuiDebugObj::InitText(gal::CRenderManager* manager, const dtl::CRefPtrConst<IGuiTextFont>& font,
                           const GVec4<float>& strokeColour, CGuiTextHandler::EStroke stroke)
{
    return mTextHandler.Init(font, strokeColour, stroke, manager) ? 1 : 0;
}

} // namespace qor::gfx

namespace qor {

int gfxGuiDebugObj::InitText(const gfxManager& manager, unsigned int font, const GVec4<float>& strokeColour,
                             const unsigned int& stroke) const
{
    // The graphics manager and the GUI the object was made for share one
    // render manager; the GUI's is the one at hand from here.
    (void)manager;
    // An empty handle answers 0, the same as a failed font set-up.
    if (!mObject) return 0;
    return mObject->InitText(mObject->GetRenderManager(), static_cast<gfx::CGuiTextHandler::EFont>(font), strokeColour,
                             static_cast<gfx::CGuiTextHandler::EStroke>(stroke));
}

void gfxGuiDebugObj::SetCamera(const gfxScnCam& camera) const
{
    if (mObject) mObject->SetCamera(camera.Get());
}

gfxGuiDebugObj gfxGui::CreateDebugObj(const HashString& name) const
{
    if (!mObject) return {};
    // The constructor asks this GUI for the render manager, so CGui::Init must have set the
    // graphics root before this call for the shaders to be found.
    return gfxGuiDebugObj(vyn::mem::New<gfx::CGuiDebugObj>(mObject, name));
}

} // namespace qor
