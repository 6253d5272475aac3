#pragma once
// The in-game heads-up display: the top bar (two panels, wave, lives, the
// timer and its ':'), the seven screen controls with the glow of two of
// them, and eight message labels (the centred message, the score, the
// multiplier, the shot score, the action words, the rhythm bonus, and the
// points and multiplier just gained flying to their places).
//
// The game creates it when play loads, calls LoadSprites, writes its
// display flags, timer text and multiplier state, calls Render every frame
// and UnloadSprites before destroying it. Everything is drawn through three
// sprite batches on the GUI layer "HUD"; a batch is refilled only on frames
// where one of its entries changed. Positions are reference-screen units
// (see "hud.config", HUDConfig.h). Main thread only.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/vector.h"
#include "game/HUDConfig.h"
#include "game/HUDServices.h"
#include "game/InputManager.h"
#include "gfx/gui/gfxGui.h"
#include "gfx/gui/gfxGuiSprite.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/base/CTextGen.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResManager;
}
namespace qor::gui {
class CContext;
class CTextProvider;
} // namespace qor::gui

namespace qor {

class CBrevinarHUD : public THUDConfig {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    // {sprite; {alpha; changed}}: "changed" asks the drawing to add the
    // sprite to its batch again.
    using TSpriteEntry = dtl::pair<gfxGuiSprite, dtl::pair<float, bool>>;

    enum EHUDLabel : int {
        HUD_LABEL_CENTERED = 0,
        HUD_LABEL_SCORE,
        HUD_LABEL_MULTIPLIER,
        HUD_LABEL_SHOT_SCORE,
        HUD_LABEL_ACTION,
        HUD_LABEL_RHYTHM_BONUS,
        HUD_LABEL_SCORE_GAINED,
        HUD_LABEL_MULT_GAINED,
    };
    enum EHUDPart : int {
        HUD_PART_PANEL_0 = 0,
        HUD_PART_PANEL_1,
        HUD_PART_LIVES,
        HUD_PART_WAVE,
        HUD_PART_SEPARATOR,
        HUD_PART_CONTROL_0,
        HUD_PART_CONTROL_1,
        HUD_PART_CONTROL_2,
        HUD_PART_CONTROL_3,
        HUD_PART_CONTROL_4,
        HUD_PART_CONTROL_5,
        HUD_PART_CONTROL_6,
        HUD_PART_TIMER,
    };
    enum EGlowStates : int { GLOW_OFF = 0, GLOW_PULSE, GLOW_ON };
    enum EMultFadeStep : std::uint32_t {
        MULT_COUNTING = 0,
        MULT_LAST_SECOND,
        MULT_WARNING,
        MULT_EXPIRING,
        MULT_HIDDEN,
        MULT_STEADY,
    };

    static constexpr std::uint32_t kEntries = 34;
    static constexpr std::uint32_t kLabels = 8;
    static constexpr std::uint32_t kDisplays = 5;
    static constexpr std::uint32_t kSlots = 10;
    static constexpr std::uint32_t kTimerEntry = 18;
    static constexpr std::uint32_t kGlowEntry = 22;
    static constexpr std::uint32_t kActionCompanion = 25;
    static constexpr std::uint32_t kLabelEntry = 26;
    static constexpr std::uint32_t kTimeOutSound = 50;
    using EBlendMode = gfxGuiSpriteBatchObj::EBlendMode;
    static constexpr EBlendMode kBlend = 1; // blended, as the GUI shader draws mode 1

    struct TLabel {
        HStrNS mText;
        float mAlpha = 0.0f; // target: 1 shown, 0 hidden
    };
    struct TMove {
        GVec2<float> mStart;
        GVec2<float> mTarget;
        GVec2<float> mCurrent;
        GVec2<float> mSpeed;
    };

    // Reads "hud.config" through `manager` (a missing file is reported and
    // leaves every value 0).
    CBrevinarHUD(CInputManager* input, const THUDServices& services, res::CResManager* manager);
    // The same from a document root already at hand (tests, fuzzing).
    CBrevinarHUD(CInputManager* input, const THUDServices& services, const res::CResLock& config);
    ~CBrevinarHUD();
    CBrevinarHUD(const CBrevinarHUD&) = delete;
    CBrevinarHUD& operator=(const CBrevinarHUD&) = delete;

    // ---- Sprites (BrevinarHUDSprites.cpp) ------------------------------------
    void LoadSprites();
    void UnloadSprites();

    // ---- Messages (BrevinarHUDMessages.cpp) ----------------------------------
    void ShowMessage(const EHUDLabel& label, const HStrNS& text, const GVec2<float>& position,
                     const GVec2<float>& boxSize, unsigned int font, float holdTime, const GVec2<float>& targetPosition,
                     const GVec2<float>& speed);
    void HideMessage(const EHUDLabel& label);
    void HideInGameMessages();
    void HideDynamicMessages();
    void CreateLabelSprites(gui::CTextGen textGen, gui::CContext* context, const HStrNS& settingKey,
                            const EHUDPart& part, const GVec2<float>& position, float alpha);

    // ---- Drawing (BrevinarHUDDraw.cpp) ---------------------------------------
    void Render(float dt);
    void AddHUDSprites(float dt);
    void AddTimerSprites(float dt);
    void SetHUDAlpha(const EHUDPart& part, float alpha);
    [[nodiscard]] float GetHUDAlpha(const EHUDPart& part) const;
    void SetGlowState(const EGlowStates& state);
    [[nodiscard]] EGlowStates GetGlowState() const { return mGlowState; }
    void FadeMultipliers(float dt, unsigned int label, bool rising);
    void ShowboatIn(float dt, unsigned int label);
    // The box a text is rendered into: `box` scaled, doubled in high
    // resolution, each coordinate then truncated to a whole number.
    [[nodiscard]] static GVec2<int> TextBox(GVec2<float> box, float scale, bool highRes)
    {
        const float k = scale * (highRes ? 2.0f : 1.0f);
        return GVec2<int>(static_cast<int>(box.x * k), static_cast<int>(box.y * k));
    }
    [[nodiscard]] static unsigned GetNumber(char c) { return c >= '1' && c <= '9' ? unsigned(c - '0') : 0u; }
    void OnTick() {}

    // ---- Message animation (BrevinarHUDAnim.cpp) -----------------------------
    void ShowInGameMessages(float dt);

    // ---- Number texts (BrevinarHUD.cpp) --------------------------------------
    // Digits of `text` from `first` on into `digits`, marking their slots
    // changed. At most as many characters as `sprites` has slots are taken:
    // a longer text is cut, never written past the slots.
    static void ConvertToIndices(const HStrNS& text, dtl::vector<TSpriteEntry>& sprites,
                                 dtl::vector<unsigned int>& digits, unsigned int first);
    // mTimerText into mTimerDigits when it changed.
    void ConvertToIndices();

    res::CResLock mConfig;
    // How far the layout's middle places were moved right: half the width
    // the layout has past the reference's (0 on a screen of 3:2 or
    // narrower).
    float mMiddleShift = 0.0f;
    bool mHighRes = false;
    THUDServices mServices;
    gfxGui mGui;
    gfxGuiLayer mLayer;
    gfxGuiSpriteBatchObj mMarkBatch;
    gfxGuiSpriteBatchObj mTimerBatch;
    gfxGuiSpriteBatchObj mTextBatch;
    TSpriteEntry mSprites[kEntries];
    dtl::vector<TSpriteEntry> mNumberSprites[kDisplays];
    dtl::vector<unsigned int> mNumberDigits[kDisplays];
    unsigned int mTimerDigits[4] = {0, 0, 0, 0};
    float mLabelDuration[kLabels] = {};
    float mLabelElapsed[kLabels] = {};
    HStrNS mTimerTextShown;
    HStrNS mLastWaveText;
    HStrNS mLastLivesText;
    HStrNS mTimerText;
    dtl::vector<GVec2<float>> mDigitSizes;
    TLabel mLabels[kLabels];
    TMove mScoreGainedMove;
    TMove mMultGainedMove;
    dtl::vector<gfxGuiSpriteDesc> mDigitDescs[6];
    gfxGuiSpriteDesc mTextDescs[8];
    CInputManager* mInputManager = nullptr;
    EGlowStates mGlowState = GLOW_OFF;
    std::uint32_t mMultFadeStep = MULT_HIDDEN;
    bool mControlsShown = false;
    bool mTimeOutSoundPlayed = false;
    bool mTopBarShown = false;
    bool mGlowRising = true;
    bool mTimerShown = false;
    bool mTimerWarning = false;
    bool mShowboatMoving = false;
    bool mMultCountdownHeld = false;
    bool mShootingPhase = false;
    std::uint8_t mShowboatIndex = 0;
    bool mShotScoreShown = false;
    bool mMultFadingOut = true;
    bool mMultFadingIn = false;

private:
    void Build();
    // On a screen wider than the reference, the layout's middle places keep
    // to the layout's middle (MoveHUDPlacesToMiddle).
    void AnchorToLayout();
    // Number display of a digit label, or -1.
    static int Display(unsigned label);
    // Slots of a digit label's display that hold its pictures.
    std::uint32_t SlotCount(unsigned label) const;
    void ColorSlots(unsigned display, std::uint32_t n, float alpha);
    // A fresh sprite of `batch` at `position` showing `desc`, white at `alpha`.
    static gfxGuiSprite NewSprite(const gfxGuiSpriteBatchObj& batch, const GVec2<float>& position,
                                  const gfxGuiSpriteDesc& desc, float alpha);
    static void SetEntry(TSpriteEntry& entry, const gfxGuiSprite& sprite, float alpha);
    // White at `alpha`; a sprite already of that colour is left alone (a
    // colour write rewrites its four vertices).
    static void Tint(const gfxGuiSprite& sprite, float alpha);
    gui::CTextProvider* Provider() const;
    // Renders `text` with the current provider style; margins added to the
    // descriptor; halved when `half`.
    gfxGuiSpriteDesc RenderText(const char* text, GVec2<int> box, gui::ETextEffect effect, float margin,
                                bool half) const;
    void Pulse(TSpriteEntry& glow, float rate, float dt);
    void GlowStep(float dt);
    bool Control(int control, const TScreenVButton*& out) const;
    bool Enabled(const TScreenVButton& button) const;
    void LabelFrame(unsigned k, float dt);
    void HoldTimer(unsigned k, float dt);
    void HoldTimers(float dt);
};

} // namespace qor
