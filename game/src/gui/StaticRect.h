#pragma once
// A filled rectangle with an optional border of its own colour: the
// backdrop and frame behind other controls. It takes no input.
#include "gui/base/CControl.h"

namespace qor::gui {

class CStaticRect : public CControl {
public:
    enum EProperty : unsigned {
        ePropBgColor = eBasePropertyCount, // 13
        ePropBorder,
        ePropBorderColor,
        eStaticRectPropertyCount,
    };

    const char* GetClassName() const override { return "CStaticRect"; }
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    // Four border strips of width "border" when it is above 0, then the
    // inside, always placed by the border (a negative one makes the fill
    // larger than the control).
    void Redraw(CCanvas* canvas) override;
};

// The factory's creator of "staticrect" (the services are not used).
CControl* CreateStaticRect(void* services);

} // namespace qor::gui
