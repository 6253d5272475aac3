#pragma once
// The public handles on the graphics root and its resource manager. Empty
// handles (and a manager after Done) give empty results.

#include "gal/api/galMesh.h"
#include "gal/api/galTexture.h"
#include "gfx/root/CAPI.h"
#include "gfx/api/gfxHandle.h"
#include "gfx/api/gfxVisual.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/gui/gfxGui.h"

namespace qor {

class gfxAPI;

class gfxManager : public gfxHandle<gfx::CManager> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;

    gfxManager() = default;
    explicit gfxManager(gfx::CManager* manager) : gfxHandle(manager) {}

    gfxAPI GetAPI() const;
    galTexture GetTexture(const resFileId& file);
    // All vertex streams.
    galMesh GetMesh(const resFileId& file);
    res::CResRef GetDesc(const resFileId& file);
    gfxVisual CreateVisual(const resFileId& file);
    gfxVisual CreateVisual(const res::CResRef& node, const HashString& type);
    void Garbage();
    // A texture the caller owns (not cached, not rebuilt after a context
    // loss) from width x height tightly packed RGB bytes; empty when it
    // cannot be made.
    galTexture CreateTextureFromBytes(gal::CRenderAPI* render, const HashString& name, unsigned width, unsigned height,
                                      const unsigned char* bytes);
    // Publishes the texture as the global shader parameter name.
    void SetGlobalTexture(const HashString& name, const galTexture& texture);

private:
    gfx::CManager* Ready() const { return mObject && mObject->IsInitialized() ? mObject : nullptr; }
};

class gfxAPI : public gfxHandle<gfx::CAPI> {
public:
    gfxAPI() = default;
    explicit gfxAPI(gfx::CAPI* api) : gfxHandle(api) {}

    // Holds the root CAPI::Create builds (on the keyframe animation module
    // `animation` when given); empty when it failed.
    [[nodiscard]] bool Create(gal::CRenderAPI* render, res::CResManager* resManager, vyn::io::CFileSystem* files,
                              anm::CAPI* animation = nullptr);
    gfxManager GetManager() const { return gfxManager(mObject ? mObject->GetManager() : nullptr); }
    gfxWorld GetWorld() const { return gfxWorld(mObject ? mObject->GetWorld() : nullptr); }
    gfxGui GetGui() const { return gfxGui(mObject ? mObject->GetGui() : nullptr); }
    // Whether the stock renderer draws its shadow focus volume with the
    // registered debug-draw object; nothing on an empty handle.
    void SetDrawShadowFocus(bool on) const
    {
        if (mObject) mObject->SetDrawShadowFocus(on);
    }
    bool GetDrawShadowFocus() const { return mObject && mObject->GetDrawShadowFocus(); }
};

} // namespace qor
