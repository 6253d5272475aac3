#pragma once
// What the parts below the graphics root need from it: the render interface,
// the resource manager and the named render presets. The root implements it
// and hands it to the manager, the world, the GUI, the renderers and the
// filters it creates, which keeps them free of the root itself.

#include "dtl/pair.h"
#include "dtl/refcount.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/TRenderParams.h"
#include "vyn/strings/HashString.h"

namespace qor::gal {
class CRenderAPI;
}

namespace qor::gfx {

class CManager;

class IGraphicsRoot {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    struct CRenderPreset {
        dtl::CRefPtr<CRenderer> Renderer;
        TRenderParams Params;
    };
    using TPresetEntry = dtl::pair<HStr, CRenderPreset>;

    virtual gal::CRenderAPI* GetRenderAPI() const = 0;
    virtual CManager* GetManager() const = 0;
    // The entry of name, or null.
    virtual const TPresetEntry* FindPreset(const HStr& name) const = 0;
    virtual const HStr& GetCurrentPreset() const = 0;

protected:
    IGraphicsRoot() = default;
    IGraphicsRoot(const IGraphicsRoot&) = default;
    IGraphicsRoot& operator=(const IGraphicsRoot&) = default;
    ~IGraphicsRoot() = default;
};

} // namespace qor::gfx
