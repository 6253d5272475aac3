#pragma once
// The game's input manager: turns touches on screen buttons, keys and the
// tilt of the device into the game's virtual key events ("Press" and
// "Release" of keys such as "sprint" or "showboat") for the registered
// listeners, and keeps which virtual buttons are enabled.
//
// Everything is read once, by the constructor, from "input.config" (a
// resource document whose root is a dictionary):
//   "hudatlas"               file reference of the HUD atlas (optional)
//   "hud_static"             13 sprites (+1 extra) of the atlas: a grid cell
//                            ("index_x" "index_y" "init_x" "init_y" "width"
//                            "height") or a rectangle ("subrect_x" ...);
//                            read only when the atlas has a texture
//   "pausebutton"            { "x" "y" "width" "height" }, with "hud_static"
//   "screenbuttons"          the six HUD buttons (first six entries)
//   "screenbuttons_noimage"  at most two buttons without images
//   "keybuttons"             { "keycode" "vkey" }
//   "accelerometerbuttons"   { "axis" 0-2 "vkey" "factor" real, optional
//                            "positive" / "square" identifiers true }
// The file is untrusted: a short list, a missing "pausebutton", more than
// two image-less buttons, an "axis" above 2 or an entry without a required
// key is reported (naming "input.config" and the key) and never read past;
// the entries concerned stay empty or are left out.
//
// Main thread only. Listeners are not owned and outlive the manager.

#include <cstdint>

#include "dtl/map.h"
#include "dtl/vector.h"
#include "GIDs/GameGID.h"
#include "game/InputListener.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "res/CResLock.h"
#include "vyn/GuiDebug.h"
#include "vyn/InputEvents.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResManager;
}
namespace qor {

class CPlayContext;

// One on-screen button; pixels of the reference resolution.
struct TScreenVButton {
    std::uint32_t mX = 0;
    std::uint32_t mY = 0;
    std::uint32_t mVisualX = 0;
    std::uint32_t mVisualY = 0;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    vyn::HashString<vyn::CHStrMgrNS> mKey; // empty when the record was not filled
    bool mPressed = false;
    bool mActiveWhenDisabled = false; // read on HUD_SCREEN_BUTTON_1 only
    std::uintptr_t mTouchId = 0;      // meaningful while mPressed
    gfxGuiSpriteDesc mSprite;
    gfxGuiSpriteDesc mSwapSprite;
};

struct TVirtualButton {
    vyn::HashString<vyn::CHStrMgrNS> mKey;
    float mValue = 0.0f; // 1 on press, 0 on release; never read here
    bool mEnabled = true;
    bool mReportedEnabled = true; // what "showboat" reports while it stays active
};

struct TKeyVButton {
    std::uint32_t mKeyCode = 0;
    vyn::HashString<vyn::CHStrMgrNS> mKey;
    bool mPressed = false;
};

struct TAccelerometerVButton {
    std::uint32_t mAxis = 0; // 0 x, 1 y, 2 z
    vyn::HashString<vyn::CHStrMgrNS> mKey;
    bool mPositive = false;
    float mFactor = 0.0f;
    bool mPressed = false;
    bool mSquare = false;
};

class CInputManager {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    enum EHUDControls : int {
        HUD_PAUSE_BUTTON = 0,
        HUD_SCREEN_BUTTON_1,
        HUD_SCREEN_BUTTON_2,
        HUD_SCREEN_BUTTON_3,
        HUD_SCREEN_BUTTON_4,
        HUD_SCREEN_BUTTON_5,
        HUD_SCREEN_BUTTON_6,
    };
    static constexpr std::uint32_t kScreenButtons = 7;
    static constexpr std::uint32_t kNoImageButtons = 2;
    static constexpr std::uint32_t kHUDSprites = 13;

    // Reads "input.config" through `manager`; the atlas comes from the asset
    // manager of the context's services (none: no atlas, so no HUD sprites
    // and no pause button).
    CInputManager(res::CResManager* manager, const CPlayContext& context);
    // The same from a document root already locked and an atlas sprite
    // already made (tests, fuzzing).
    CInputManager(const res::CResLock& root, const gfxGuiSpriteDesc& atlas);
    virtual ~CInputManager();
    // On a layout `layoutWidth` reference units wide, past the reference's
    // 960 (a screen wider than 3:2), the buttons of the right half (their
    // middle past 480) move by the extra width, to the right edge, where
    // they are drawn and touched; the others keep to the left edge. Nothing
    // for a layout no wider than the reference. Call once, before the HUD
    // reads the buttons.
    void AnchorToLayoutWidth(float layoutWidth);
    CInputManager(const CInputManager&) = delete;
    CInputManager& operator=(const CInputManager&) = delete;

    // The three event operations; always true (the event counts as handled).
    virtual bool OnKeyboardEvent(const vyn::input::TKeyboardEvent& event);
    virtual bool OnMouseEvent(const vyn::input::TMouseEvent& event);
    virtual bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent& event);

    // Appends a listener (duplicates receive every event twice). A null
    // listener is refused: false, nothing added.
    [[nodiscard]] bool RegisterListener(IInputListener* listener);
    // The enabled state the game and the HUD see: false for an unknown key;
    // for "showboat" while the showboat button stays active, the reported
    // state; otherwise the button's own flag.
    bool IsButtonEnabled(const HStrNS& key) const
    {
        const TVirtualButton* b = Find(key);
        return b && (ShowboatStaysActive(key) ? b->mReportedEnabled : b->mEnabled);
    }
    // The button's own flag (false for an unknown key).
    bool IsReallyEnabled(const HStrNS& key) const
    {
        const TVirtualButton* b = Find(key);
        return b && b->mEnabled;
    }
    void SetButtonEnabled(const HStrNS& key, bool on);
    // The display orientation the tilt mapping reads: 1 at start, 0 or 1 as
    // the interface turns between its two landscape orientations.
    void SetDisplayOrientation(int orientation) { mDisplayOrientation = orientation; }
    [[nodiscard]] int GetDisplayOrientation() const { return mDisplayOrientation; }
    // Debug boxes of the enabled screen buttons 1-6 and the image-less ones.
    void RenderControls(vyn::dbg::IGuiDebugObj& debug) const;
    // Adds the key (enabled, value 0) unless it is there.
    void RegisterVirtualButton(HStrNS key);
    // The record at `control`; a value outside 0..6 gives an empty record.
    const TScreenVButton& GetScreenButton(const EHUDControls& control) const;

    TScreenVButton mScreenButtons[kScreenButtons];
    TScreenVButton mNoImageButtons[kNoImageButtons];
    dtl::svector<TKeyVButton> mKeyButtons;
    dtl::svector<TAccelerometerVButton> mAccelerometerButtons;
    dtl::svector<IInputListener*> mListeners;
    dtl::map<HStrNS, TVirtualButton> mVirtualButtons;
    dtl::svector<gfxGuiSpriteDesc> mHUDSprites;
    gfxGuiSpriteDesc mHUDExtraSprite;
    float mFilteredAcceleration[3] = {0, 0, 0};
    int mDisplayOrientation = 1;

private:
    void Read(const res::CResLock& root, const gfxGuiSpriteDesc& atlas);
    void ReadButtons(const res::CResLock& root, const gfxGuiSpriteDesc& atlas);
    // Sends the event to every listener; whether one accepted it.
    bool Send(const HStrNS& key, const HStrNS& event, float value);
    bool ShowboatStaysActive(const HStrNS& key) const
    {
        return key == gid_showboat && mScreenButtons[HUD_SCREEN_BUTTON_1].mActiveWhenDisabled;
    }
    // The table entry of `key`, or null. Every event and every HUD draw asks,
    // so the sorted table has an open-addressed index by interned item: one
    // multiply and, as a rule, one probe. The index holds at least twice as
    // many slots as keys, so a probe run always ends at an empty slot.
    const TVirtualButton* Find(const HStrNS& key) const
    {
        if (mSlotMask == 0) return nullptr;
        for (std::uint32_t s = Slot(key.GetItem(), mSlotMask);; s = (s + 1) & mSlotMask) {
            const std::uint32_t v = mButtonSlots[s];
            if (v == 0) return nullptr;
            const auto& entry = mVirtualButtons.begin()[v - 1];
            if (entry.first == key) return &entry.second;
        }
    }
    TVirtualButton* Mutable(const HStrNS& key) { return const_cast<TVirtualButton*>(Find(key)); }
    static std::uint32_t Slot(const void* item, std::uint32_t mask)
    {
        return static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(item) * 0x9E3779B97F4A7C15ull) >> 40) &
               mask;
    }
    // Rebuilds the index over the table (after keys were added).
    void Reindex();

    dtl::svector<std::uint32_t> mButtonSlots; // table position + 1; 0 empty
    std::uint32_t mSlotMask = 0;              // slots - 1; 0 while there is no index
    bool mReading = false;                    // the constructor indexes once at its end
};

} // namespace qor
