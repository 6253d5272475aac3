#pragma once
// The layouts a GUI system opens its UI files as: CLayouts over the system,
// whose controls the given factory builds.
//
//   gui::CLayoutCreator layouts(&controlFactory);
//   gui::CGuiSystem system(layouts, reference);
//
// Main thread only.
#include "gui/base/ILayout.h"

namespace qor::gui {

class CControlFactory;

class CLayoutCreator final : public ILayoutCreator {
public:
    // `factory` (may be null: layouts without controls) is kept, not owned,
    // and must outlive every layout made.
    explicit CLayoutCreator(CControlFactory* factory) : mFactory(factory) {}

    // A loaded layout, or null when its description is refused.
    [[nodiscard]] ILayout* CreateLayout(const res::CResLock& root, gfxGui* gui, gfxGuiLayer layer,
                                        CGuiSystem* system) override;

private:
    CControlFactory* mFactory;
};

} // namespace qor::gui
