#pragma once
// The record of GUI services every control, canvas and text generator is
// handed: it owns none of what it points to.

#include "dtl/any.h"
#include "dtl/delegate.h"
#include "gal/base/Resource.h"
#include "gal/api/galTexture.h"

namespace qor {
class gfxGui;
namespace sal {
class CReferenceResolution;
}
namespace gal {
class CRenderAPI;
}
namespace res {
class CResManager;
}
} // namespace qor

namespace qor::gui {

class CAssetManager;
class CTextProvider;
class CGuiSystem;
class CCanvasPool;

class CContext {
public:
    CContext() = default;
    ~CContext() = default;

    // A texture filled by `loader` with `userData`, loaded at once; the
    // render manager keeps both and runs the loader again whenever it
    // rebuilds the texture. Empty without a render API, or when the loader
    // fails.
    galTexture CreateTexture(const gal::TResourceLoader& loader, const dtl::any& userData) const;

    CAssetManager* mAssetManager = nullptr;
    CTextProvider* mTextProvider = nullptr;
    CGuiSystem* mGuiSystem = nullptr;
    // The GUI system's pool of canvases; without one, canvases make and
    // delete their sections themselves.
    CCanvasPool* mCanvasPool = nullptr;
    res::CResManager* mResManager = nullptr;
    gal::CRenderAPI* mRenderAPI = nullptr;
    gfxGui* mGfxGui = nullptr;
    // The reference resolution the GUI lays out at; null: none (layouts at
    // the size of no display, single-resolution sprites).
    const sal::CReferenceResolution* mReference = nullptr;
};

// Whether sprites are drawn from twice-as-large pictures and text: the
// context's reference resolution says so; false without context or
// reference.
bool DoubleResolutionSprites(const CContext* context);

} // namespace qor::gui
