#pragma once
// The frame's pointer and key events as a GUI state machine reads them
// through the GUI system: the input devices' current lists (what their last
// promotion made current). A taken key is marked in the keyboard's own
// list, so every later reader of the frame sees it. Stateless; main thread
// only.
#include "gui/game/StateManagerHost.h"

namespace qor {

class CGameStatesInput final : public gui::IFrameInput {
public:
    // The one reader the application hands to its GUI system.
    static CGameStatesInput& Devices();

    std::uint32_t GetPointerEventCount() override;
    const vyn::input::TMouseEvent* GetPointerEvent(std::uint32_t index, std::uint32_t& action) override;
    std::uint32_t GetKeyEventCount() override;
    const vyn::input::TKeyboardEvent* GetKeyEvent(std::uint32_t index, gui::TStateKey& key) override;
    void SetKeyHandled(std::uint32_t index) override;
};

} // namespace qor
