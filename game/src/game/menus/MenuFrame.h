#pragma once
// What every front-end screen shares: the module's shape (keys and touches
// pass on to the screen's controls, tilt stops at the first screen), the
// menu sound played once per visit a little after entering, the blink of a
// prompt, and the looks of available and unavailable entries. A screen
// draws nothing and owns no control: the game states open its layouts, and
// its update finds the controls by name and changes their properties.
#include <cstdint>

#include "game/menus/MenuHost.h"
#include "gut/app/GameModule.h"

namespace qor::gui {
class CControl;
}

namespace qor {

// Property indices the screens write, fixed by the controls' registration:
// the base control's thirteen first, then each widget's own.
inline constexpr unsigned kMenuPropAlpha = 8;
inline constexpr unsigned kMenuPropFocusable = 9;
inline constexpr unsigned kMenuPropEnabled = 44; // touch buttons only

inline constexpr std::uint32_t kEntrySoundDelayMs = 200;
inline constexpr const char* kMenuSound = "sound/wav/Menu_Option.wav";
inline constexpr float kAvailableAlpha = 1.0f;
inline constexpr float kUnavailableAlpha = 0.2f;

// The menu sound of one visit: it plays once the visit's update time
// reaches 200 ms, in the update that finds it there (which does not add its
// own time), and not again until the next Reset.
class CEntrySound {
public:
    void Reset()
    {
        mTimeSinceEnter = 0;
        mPlayed = false;
    }
    // The first step of an update: true in the update that plays the
    // sound. The visit counts as sounded even when the host has no sound
    // service, so a service that appears later never plays a late sound.
    bool Step(IMenuHost& host, std::uint32_t elapsedMs);
    [[nodiscard]] std::uint32_t GetTimeSinceEnter() const { return mTimeSinceEnter; }
    [[nodiscard]] bool HasPlayed() const { return mPlayed; }

private:
    std::uint32_t mTimeSinceEnter = 0;
    bool mPlayed = false;
};

// One update of a blinking control: at full alpha it holds while `timer`
// (ms) is at most `holdMs`, then fades by elapsed / 1000 per update to 0,
// shows 0 for one update and is set back to full alpha. Only an alpha of
// exactly 1 holds; any other fades first.
void BlinkControl(gui::CControl& control, std::uint32_t& timer, std::uint32_t holdMs, std::uint32_t elapsedMs);

// Writes on a control that may be missing (null: nothing).
// Alpha as a value, so an animated alpha glides to it.
void SetMenuAlpha(gui::CControl* control, float alpha);
// Alpha shown at once; the stored value of an animated alpha stays.
void ShowMenuAlpha(gui::CControl* control, float alpha);
void SetMenuFocusable(gui::CControl* control, bool focusable);
// A touch button's enabled property and flag; a disabled button ignores
// presses. Nothing for any other control.
void EnableMenuButton(gui::CControl* control, bool enabled);
// A touch button's locked look (its text dimmed). Nothing for any other
// control.
void LockMenuButton(gui::CControl* control, bool locked);
// The picture a multi-picture shows. Nothing for any other control.
void ShowMenuSlide(gui::CControl* control, unsigned int slide);

// The shape of a front-end screen: keys and touches pass on, so the
// screen's controls receive them; the device's tilt is taken, so it
// reaches neither later modules nor the GUI.
template <class T> class CZFMenuModule : public CGameModule<T> {
public:
    using HStrNS = IGameModule::HStrNS;

    explicit CZFMenuModule(IMenuHost& host) : mHost(host) {}

    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouseEvent(const vyn::input::TMouseEvent&) override { return false; }
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return true; }
    // The screens take no virtual keys.
    void OnVirtualKeyEvent(HStrNS, HStrNS, float) {}

protected:
    gui::CControl* Find(const char* name) const { return mHost.FindControl(HStrNS(name)); }
    [[nodiscard]] bool InState(const char* state) const { return mHost.GetCurrentStateName() == HStrNS(state); }

    // The start-up's host, which outlives the module manager's modules.
    IMenuHost& mHost;
};

} // namespace qor
