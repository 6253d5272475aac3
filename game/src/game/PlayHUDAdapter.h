#pragma once
// Play's face of the HUD over the drawn HUD: the places play names become
// the positions and boxes of "hud.config", the switches play sets become
// the HUD's own flags, and the labels and flying messages go to the HUD's
// message labels. Owns the HUD: its sprites are loaded on construction and
// unloaded before it goes.
#include "game/PlayHUD.h"

namespace qor {

class CBrevinarHUD;

class CPlayHUDAdapter final : public IPlayHUD {
public:
    // `hud` (owned, not null) gets its sprites loaded.
    explicit CPlayHUDAdapter(CBrevinarHUD* hud);
    ~CPlayHUDAdapter() override;
    CPlayHUDAdapter(const CPlayHUDAdapter&) = delete;
    CPlayHUDAdapter& operator=(const CPlayHUDAdapter&) = delete;

    // A label beyond the HUD's eight is passed over.
    void ShowMessage(std::uint32_t label, const char* text, EPlace place, GVec2<float> box,
                     std::uint32_t font) override;
    void HideMessage(std::uint32_t label) override;
    // Glow states beyond "on" count as "on".
    void SetGlowState(std::uint32_t state) override;
    void SetMultiplierPhase(std::uint32_t phase) override;
    std::uint32_t GetMultiplierPhase() const override;
    void SetMultiplierHold(bool hold) override;
    void SetShowboatPanel(bool show, bool slideOut) override;
    void SetShooting(bool shooting) override;
    // The HUD's 960-wide layout.
    [[nodiscard]] bool IsLargeScreen() const override;
    [[nodiscard]] GVec2<float> GetBox(EPlace place) const override;
    [[nodiscard]] bool IsWideDisplay() const override;
    // (0, 0) for a name the layout does not have.
    [[nodiscard]] GVec2<float> GetPoint(const char* name) const override;
    void ShowFlyingMessage(const TPatchMessage& message) override;
    CBrevinarHUD* GetHUD() override { return mHUD; }

    // Where a place's label goes: its position of the layout, doubled on the
    // large layout for the time-out and out-of-bounds messages (their boxes
    // are doubled by play), the move of the middle places on a wider screen
    // not doubled with it.
    [[nodiscard]] GVec2<float> PlacePosition(EPlace place) const;

private:
    CBrevinarHUD* mHUD;
};

} // namespace qor
