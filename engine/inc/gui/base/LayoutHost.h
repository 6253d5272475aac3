#pragma once
// What a layout needs of the GUI system that owns it: the services its
// controls are built with, a canvas from the pool, the clear colour, the
// actions its widgets raise and the focus moving to a neighbouring layout.
// The GUI system implements it; tests implement it with a recorder.
//
// Main thread only.
#include "gal/base/Color.h"
#include "gfx/gui/gfxGui.h"
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {

class CCanvas;
class CContext;
class CControlFactory;
class CGameDataManager;

class ILayoutHost {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    virtual ~ILayoutHost() = default;

    virtual CContext* GetContext() const = 0;
    virtual CGameDataManager* GetGameDataManager() const = 0;
    // Null: no control can be built (every entry is skipped).
    virtual CControlFactory* GetControlFactory() const = 0;
    // Null or an empty handle: the layout draws nothing of its own.
    virtual gfxGui* GetGfxGui() const = 0;
    // A canvas on `layer` or null; given back with FreeCanvas.
    virtual CCanvas* GetNewCanvas(gfxGuiLayer layer, GVec2<float> origin, GVec2<float> clipMin,
                                  GVec2<float> clipMax) = 0;
    virtual void FreeCanvas(CCanvas*& canvas) = 0;
    virtual void SetClearActive(bool active, const gal::TColor& color) = 0;
    virtual void RaiseAction(const HStrNS& action) = 0;
    virtual void LayoutFocusNext() = 0;
    virtual void LayoutFocusBack() = 0;
};

} // namespace qor::gui
