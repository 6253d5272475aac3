#pragma once
// The views' demo screen's own part (state "views" and its popups, module
// "ViewsDemo"): the table provider "DemoTable" that a real screen's
// community module would be, its rows read from the text document
// "ui/views.table" when the module is entered, and the setting
// "demo_goals" that the statistics view shows. The provider is registered
// while the module is entered and unregistered when it is left.
#include "gui/TableView.h"
#include "gut/app/GameModule.h"

namespace qor {
class CGameApp;
} // namespace qor

namespace qorhockey {

class CViewsDemoModule final : public qor::CGameModule<CViewsDemoModule>, public qor::gui::ITableProvider {
public:
    static constexpr const char* kProviderName = "DemoTable";
    static constexpr const char* kTableFile = "ui/views.table";
    // A table larger than this is cut: the document is data, not trusted.
    static constexpr unsigned kMaxRows = 200;
    static constexpr unsigned kMaxColumns = 8;

    explicit CViewsDemoModule(qor::CGameApp& app) : mApp(app) {}

    void OnEnter() override;
    void OnLeave() override;
    void Update(const qor::TStepRecord&) override {}
    bool OnKeyboardEvent(const qor::vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const qor::vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const qor::vyn::input::TAccelerometerEvent&) override { return false; }
    HStrNS GetName() const override { return HStrNS("ViewsDemo"); }

private:
    // Reads the table document; false, with a line in the log and an empty
    // table, when it is missing or not a table.
    bool LoadTable();

    // The module manager's application, which outlives its modules.
    qor::CGameApp& mApp;
};

// Adds the module, not enabled: the states that name it enable it. False,
// with a line in the log, when it cannot be added.
[[nodiscard]] bool AddViewsDemo(qor::CGameApp& app);

} // namespace qorhockey
