// Layouts opened by the GUI system: the host adapter over CGuiSystem and the
// creator the GUI system calls for every UI file it opens.
#include "gui/base/CLayout.h"
#include "gui/base/CLayoutCreator.h"
#include "gui/base/GuiSystem.h"
#include "vyn/mem/memory.h"

namespace qor::gui {

namespace {

// Passes each host call on to the GUI system, so that CLayout depends only on ILayoutHost. Neither
// pointer is owned. The system has to outlive the layout, whose destructor still frees its canvas
// through this host.
class CSystemHost final : public ILayoutHost {
public:
    CSystemHost(CGuiSystem* system, CControlFactory* factory) : mSystem(system), mFactory(factory) {}

    CContext* GetContext() const override { return mSystem->GetContext(); }
    CGameDataManager* GetGameDataManager() const override { return mSystem->GetGameDataManager(); }
    CControlFactory* GetControlFactory() const override { return mFactory; }
    gfxGui* GetGfxGui() const override { return mSystem->GetGfxGui(); }
    CCanvas* GetNewCanvas(gfxGuiLayer layer, GVec2<float> origin, GVec2<float> clipMin, GVec2<float> clipMax) override
    {
        return mSystem->GetNewCanvas(layer, origin, clipMin, clipMax);
    }
    void FreeCanvas(CCanvas*& canvas) override { mSystem->FreeCanvas(canvas); }
    void SetClearActive(bool active, const gal::TColor& color) override { mSystem->SetClearActive(active, color); }
    void RaiseAction(const HStrNS& action) override { mSystem->RaiseAction(action); }
    void LayoutFocusNext() override { mSystem->LayoutFocusNext(); }
    void LayoutFocusBack() override { mSystem->LayoutFocusBack(); }

private:
    CGuiSystem* mSystem;
    CControlFactory* mFactory;
};

} // namespace

// The other constructor runs first with no host and so makes no canvas; it is made here once the
// host exists. The host belongs to this layout, and the destructor deletes it. Without a system
// the layout has neither host nor canvas.
CLayout::CLayout(const res::CResLock& root, gfxGuiLayer layer, CGuiSystem* system, CControlFactory* factory)
    : CLayout(root, layer, static_cast<ILayoutHost*>(nullptr))
{
    if (!system) return;
    mOwnedHost = new CSystemHost(system, factory);
    mHost = mOwnedHost;
    mCanvas = mHost->GetNewCanvas(mLayer, GVec2<float>(0.0f, 0.0f), GVec2<float>(0.0f, 0.0f),
                                  GVec2<float>(static_cast<float>(mSolvedWidth), static_cast<float>(mSolvedHeight)));
}

// Null means either no memory or a resource that did not load. A layout with a list of
// configurations comes back without controls, because Load only checks the list; they appear when
// Reconfigure chooses one.
ILayout* CLayoutCreator::CreateLayout(const res::CResLock& root, gfxGui*, gfxGuiLayer layer, CGuiSystem* system)
{
    CLayout* layout = vyn::mem::New<CLayout>(root, layer, system, mFactory);
    if (!layout) return nullptr;
    if (!layout->Load()) {
        layout->Done();
        vyn::mem::Delete(layout);
        return nullptr;
    }
    return layout;
}

} // namespace qor::gui
