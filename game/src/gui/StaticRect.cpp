// The static rectangle: three properties and four strips around a fill.
#include "gui/StaticRect.h"

#include <new>

#include "gui/base/CCanvas.h"
#include "gui/guiGID.h"

namespace qor::gui {

// Paints a bordered rectangle from three properties registered after the base ones. Redraw reads
// their visible values afresh, so a changed colour or border width shows at the next drawing. The
// factory function returns null when memory runs out.
CControl* CreateStaticRect(void*) { return new (std::nothrow) CStaticRect; }

void CStaticRect::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
}

void CStaticRect::RegisterProperties()
{
    CControl::RegisterProperties();
    RegisterProperty(ePropBgColor, StrId("bgcolor"), gal::TColor(0, 0, 0, 0.25f));
    RegisterProperty(ePropBorder, StrId(gid_border), 1.0f);
    RegisterProperty(ePropBorderColor, StrId("bordercolor"), gal::TColor(0, 0, 0, 0.75f));
}

void CStaticRect::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    canvas->Clear();
    const GVec2<float> size = GetVisibleSize();
    const float w = size.x;
    const float h = size.y;
    const float b = GetVisiblePropertyTReal(ePropBorder);
    if (b > 0.0f) {
        const gal::TColor border = GetVisiblePropertyTColor(ePropBorderColor);
        canvas->DrawRect(0, 0, w, b, border);
        // The side strips stop short of the top and bottom ones, so no corner is painted twice,
        // which would darken a translucent border: w 100, h 40, b 1 gives sides 38 high.
        canvas->DrawRect(0, b, b, h - 2 * b, border);
        canvas->DrawRect(w - b, b, b, h - 2 * b, border);
        canvas->DrawRect(0, h - b, w, b, border);
    }
    canvas->DrawRect(b, b, w - 2 * b, h - 2 * b, GetVisiblePropertyTColor(ePropBgColor));
}

} // namespace qor::gui
