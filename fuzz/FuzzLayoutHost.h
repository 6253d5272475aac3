#pragma once
// For the widget targets: a layout host (the stock widget types registered
// on a control factory, a settings provider ("Option") for widgets to bind
// to, no graphics: no canvases handed out, actions dropped) and a canvas
// recorder that counts what is drawn.
#include "gui/base/CCanvas.h"
#include "gui/base/CLayout.h"
#include "gui/base/ControlFactory.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Settings.h"
#include "gui/widgets/StockWidgets.h"

namespace qorfuzz {

// A canvas recorder that counts the rectangles and sprites drawn.
class CDrawCounter final : public qor::gui::ICanvasRecorder {
public:
    void OnClear() override {}
    void OnBlendMode(qor::gui::EBlendMode) override {}
    void OnRect(qor::GVec2<float>, qor::GVec2<float>, qor::gal::TColor) override { ++mDraws; }
    void OnSprite(qor::GVec2<float>, const qor::gfxGuiSpriteDesc&, qor::GVec2<float>, qor::gal::TColor, float) override
    {
        ++mDraws;
    }
    unsigned mDraws = 0;
};

class CLayoutHost : public qor::gui::ILayoutHost {
public:
    using HStrNS = qor::gui::ILayoutHost::HStrNS;

    CLayoutHost()
    {
        (void)qor::gui::RegisterStockWidgets(mFactory);
        (void)mData.AddProvider(&mSettings);
    }
    qor::gui::CContext* GetContext() const override { return nullptr; }
    qor::gui::CGameDataManager* GetGameDataManager() const override
    {
        return const_cast<qor::gui::CGameDataManager*>(&mData);
    }
    qor::gui::CControlFactory* GetControlFactory() const override
    {
        return const_cast<qor::gui::CControlFactory*>(&mFactory);
    }
    qor::gfxGui* GetGfxGui() const override { return nullptr; }
    qor::gui::CCanvas* GetNewCanvas(qor::gfxGuiLayer, qor::GVec2<float>, qor::GVec2<float>, qor::GVec2<float>) override
    {
        return nullptr;
    }
    void FreeCanvas(qor::gui::CCanvas*& canvas) override { canvas = nullptr; }
    void SetClearActive(bool, const qor::gal::TColor&) override {}
    void RaiseAction(const HStrNS&) override {}
    void LayoutFocusNext() override {}
    void LayoutFocusBack() override {}
    qor::gui::CSettings& Settings() { return mSettings; }

protected:
    qor::gui::CControlFactory mFactory;
    qor::gui::CGameDataManager mData;
    qor::gui::CSettings mSettings{HStrNS("Option")};
};

} // namespace qorfuzz
