/*
 * Implements the handle classes that callers use in place of the engine objects. Each call checks
 * that its handle is usable, forwards to the object behind it and wraps the result in another
 * handle. An unusable handle yields an empty result or does nothing, so calls can be chained and
 * tested at the end.
 */
#include "gfx/root/gfxAPI.h"

#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"

namespace qor {

namespace {
// The parts below the root know it only through its interface; the root
// they were handed is always this one.
gfx::CAPI* AsRoot(gfx::IGraphicsRoot* root) { return static_cast<gfx::CAPI*>(root); }
} // namespace

bool gfxAPI::Create(gal::CRenderAPI* render, res::CResManager* resManager, vyn::io::CFileSystem* files,
                    anm::CAPI* animation)
{
    // The local reference keeps the new root alive until this handle has taken it. On failure the
    // handle becomes empty, even if it held a root before.
    const dtl::CRefPtr<gfx::CAPI> api = gfx::CAPI::Create(render, resManager, files, animation);
    *this = gfxAPI(api.get());
    return IsOk();
}

gfxAPI gfxManager::GetAPI() const { return gfxAPI(Ready() ? AsRoot(mObject->GetAPI()) : nullptr); }

gfxAPI gfxGui::GetAPI() const { return gfxAPI(mObject ? AsRoot(mObject->GetAPI()) : nullptr); }

galTexture gfxManager::GetTexture(const resFileId& file)
{
    return Ready() ? galTexture(mObject->GetTexture(file).get()) : galTexture();
}

galMesh gfxManager::GetMesh(const resFileId& file)
{
    return Ready() ? galMesh(mObject->GetMesh(file, 0xFFFFFFFFu).get()) : galMesh();
}

res::CResRef gfxManager::GetDesc(const resFileId& file) { return Ready() ? mObject->GetDesc(file) : res::CResRef(); }

gfxVisual gfxManager::CreateVisual(const resFileId& file)
{
    return gfxVisual(Ready() ? mObject->CreateVisual(file).get() : nullptr);
}

gfxVisual gfxManager::CreateVisual(const res::CResRef& node, const HashString& type)
{
    return gfxVisual(Ready() ? mObject->CreateVisual(node, type).get() : nullptr);
}

galTexture gfxManager::CreateTextureFromBytes(gal::CRenderAPI* render, const HashString& name, unsigned width,
                                              unsigned height, const unsigned char* bytes)
{
    gal::CRenderManager* rm = render ? render->GetRenderManager() : nullptr;
    if (!Ready() || !rm || !bytes || width == 0 || height == 0) return {};
    // The reference is held locally, so each early return below lets go of the texture.
    const dtl::CRefPtr<gal::CTextureBase> texture(rm->CreateTexture(name, gal::TResourceLoader(), dtl::any(), false));
    if (!texture) return {};
    // The product is taken in 64 bits because 65536 by 65536 would wrap to 0 in 32 and pass the
    // limit below.
    const std::uint64_t size = std::uint64_t(width) * height * 3;
    if (size > 0xFFFFFFFFu) return {};
    // The bytes are read as tightly packed three-byte pixels with no row padding: a 4 by 2 image
    // needs 24 bytes from the caller.
    const dtl::TBaseStrideIterator level(dtl::TypeId<unsigned char>(), bytes, bytes + size, 3, 3);
    if (!texture->Init2D(width, height, 1, HashString("R8G8B8"), gal::EFilterType(1), gal::EFilterType(1),
                         gal::EWrapType(0), gal::EWrapType(0), &level))
        return {};
    return galTexture(texture.get());
}

void gfxManager::SetGlobalTexture(const HashString& name, const galTexture& texture)
{
    gal::CRenderAPI* render = Ready() && mObject->GetAPI() ? mObject->GetAPI()->GetRenderAPI() : nullptr;
    gal::CRenderManager* rm = render ? render->GetRenderManager() : nullptr;
    if (!rm) return;
    using TTexRef = dtl::CRefPtrConst<gal::CTextureBase>;
    const galGlobal global = rm->AddGlobal(CPropDef(name, PropTypeOf<TTexRef>()));
    if (!global.IsValid()) return;
    // The slot stores a counted reference, so the global keeps its texture alive after the
    // caller's handle goes. An empty handle clears the slot.
    if (TTexRef* slot = rm->mGlobals.GetValueAs<TTexRef>(static_cast<std::uint32_t>(global.mSlot)))
        *slot = TTexRef(texture.Get());
}

void gfxManager::Garbage()
{
    if (Ready()) mObject->Garbage();
}

} // namespace qor
