#pragma once
// The widgets' demo screen's own part (state "widgets", module
// "WidgetsDemo"): what a real menu does to the widgets it owns, here to
// its disabled button, which it also dims, as a locked entry is shown. The
// layout is loaded after a state's modules are entered, so the button is
// looked for in the steps that follow until it is found.
#include "gut/app/GameModule.h"

namespace qor {
class CGameApp;
} // namespace qor

namespace qorhockey {

class CWidgetsDemoModule final : public qor::CGameModule<CWidgetsDemoModule> {
public:
    // The touch button the screen dims.
    static constexpr const char* kDimmedButton = "locked";

    explicit CWidgetsDemoModule(qor::CGameApp& app) : mApp(app) {}

    void OnEnter() override { mDone = false; }
    void OnLeave() override {}
    void Update(const qor::TStepRecord& step) override;
    bool OnKeyboardEvent(const qor::vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const qor::vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const qor::vyn::input::TAccelerometerEvent&) override { return false; }
    HStrNS GetName() const override { return HStrNS("WidgetsDemo"); }

private:
    // The module manager's application, which outlives its modules.
    qor::CGameApp& mApp;
    bool mDone = false;
};

// Adds the module, not enabled: the states that name it enable it. False,
// with a line in the log, when it cannot be added.
[[nodiscard]] bool AddWidgetsDemo(qor::CGameApp& app);

} // namespace qorhockey
