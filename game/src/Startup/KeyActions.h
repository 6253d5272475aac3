#pragma once
// The keys of every screen: a game module, enabled from the start and named
// by no screen, so that no state change turns it off, which turns key
// presses into the game-state machine's key actions ("OK", "ESC", the
// arrows and the soft keys). A press that the current screen's table takes
// goes no further; every other key event, and every touch, goes on to the
// screens' own modules and to the GUI, whose buttons answer touches.
#include "gut/app/GameModule.h"

namespace qor {
class CGameApp;
class CGameStates;
} // namespace qor

namespace qorhockey {

class CKeyActionsModule final : public qor::CGameModule<CKeyActionsModule> {
public:
    explicit CKeyActionsModule(qor::CGameStates& states) : mStates(states) {}

    void OnEnter() override {}
    void OnLeave() override {}
    void Update(const qor::TStepRecord&) override {}
    bool OnKeyboardEvent(const qor::vyn::input::TKeyboardEvent& event) override;
    bool OnMouseEvent(const qor::vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const qor::vyn::input::TAccelerometerEvent&) override { return false; }
    HStrNS GetName() const override { return HStrNS("KeyActions"); }

private:
    // A service of the application, which ends its module manager (and so
    // this module) before its services.
    qor::CGameStates& mStates;
};

// Adds the module for `states` to the application's module manager and
// enables it. False, with a line in the log, when the application has no
// module manager or the module cannot be made.
[[nodiscard]] bool AddKeyActions(qor::CGameApp& app, qor::CGameStates& states);

} // namespace qorhockey
