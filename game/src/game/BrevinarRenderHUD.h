#pragma once
// The HUD of the running game behind the face OnRender draws through: the
// layout's points come from the HUD's "hud.config" by key (where the HUD
// placed them for the screen's width), the message
// phase is its multiplier fade step, and the four switches are its top
// bar, controls, timer and warning flags.
#include "game/RenderHUD.h"

namespace qor {

class CBrevinarHUD;

class CBrevinarRenderHUD final : public IRenderHUD {
public:
    // `hud` is not owned and must outlive this.
    explicit CBrevinarRenderHUD(CBrevinarHUD& hud) : mHUD(hud) {}

    void ShowMessage(std::uint32_t label, const char* text, const char* place, GVec2<float> box, std::uint32_t font,
                     float value, const char* target, const char* speed) override;
    void HideMessage(std::uint32_t label) override;
    void HideInGameMessages() override;
    void SetHUDAlpha(std::uint32_t part, float alpha) override;
    [[nodiscard]] float GetHUDAlpha(std::uint32_t part) const override;
    void SetGlowState(std::uint32_t state) override;
    void SetMessagePhase(std::uint32_t phase) override;
    [[nodiscard]] std::uint32_t GetMessagePhase() const override;
    void SetTimerText(const char* text) override;
    void SetShown(const TShown& shown) override;
    [[nodiscard]] TShown GetShown() const override;
    [[nodiscard]] bool IsHighRes() const override;
    [[nodiscard]] bool IsWideDisplay() const override;
    void Render(float seconds) override;
    void AddTimerSprites(float seconds) override;

    // The layout's point `key` as the HUD holds it, its middle places moved
    // on a screen wider than the reference ((0, 0) when missing or not a
    // pair; null key: (0, 0)).
    [[nodiscard]] GVec2<float> Point(const char* key) const;

private:
    CBrevinarHUD& mHUD;
};

} // namespace qor
