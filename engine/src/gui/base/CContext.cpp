// Textures the GUI fills itself.
#include "gui/base/CContext.h"

#include "gal/RenderAPI.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderManager.h"
#include "sal/display/CReferenceResolution.h"

namespace qor::gui {

// Without a render API or manager the result is an empty texture, so callers can ask before
// rendering is set up. The loader and its user data are passed on to the manager, and every
// texture made here carries the same name.
galTexture CContext::CreateTexture(const gal::TResourceLoader& loader, const dtl::any& userData) const
{
    gal::CRenderManager* manager = mRenderAPI ? mRenderAPI->GetRenderManager() : nullptr;
    if (!manager) return galTexture();
    gal::CTextureBase* texture =
        manager->CreateTexture(vyn::HashString<vyn::CHStrMgrNS>("gui::CContext::Callback"), loader, userData, true);
    return galTexture(texture);
}

bool DoubleResolutionSprites(const CContext* context)
{
    // A missing context or reference counts as normal resolution.
    return context && context->mReference && context->mReference->mDoubleResolutionSprites;
}

} // namespace qor::gui
