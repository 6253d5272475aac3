// The HUD's per-frame drawing: the opacity of every part, the controls'
// pictures and their glow, the timer digits, and the refill of the mark
// and timer batches on the frames where something in them changed.
#include "game/BrevinarHUD.h"
#include "game/BrevinarHUDParts.h"
#include "gut/app/services/GameStates.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
using hudparts::Add;
using hudparts::Item;
using hudparts::White;

float Clamp01(float a) { return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a; }

} // namespace

void CBrevinarHUD::Render(float dt)
{
    AddHUDSprites(dt);
    AddTimerSprites(dt);
    ShowInGameMessages(dt);
}

// Without an input manager this returns false and leaves out as it was, so callers start from
// nullptr and follow the pointer only after a true result.
bool CBrevinarHUD::Control(int control, const TScreenVButton*& out) const
{
    if (!mInputManager) return false;
    out = &mInputManager->GetScreenButton(static_cast<CInputManager::EHUDControls>(control));
    return true;
}

bool CBrevinarHUD::Enabled(const TScreenVButton& button) const
{
    return mInputManager && mInputManager->IsButtonEnabled(button.mKey);
}

// The alpha is clamped first, so a fade may pass value + rate * dt without minding the end: 0.99 +
// 0.04 is stored as 1. The flag stored beside it marks the part as changed until the draw code
// lowers it.
void CBrevinarHUD::SetHUDAlpha(const EHUDPart& part, float alpha)
{
    const int p = static_cast<int>(part);
    alpha = Clamp01(alpha);
    if (p < 0 || p > HUD_PART_TIMER) return;
    // The four digits share one opacity and one flag, so the first can stand for the whole timer
    // in GetHUDAlpha and AddTimerSprites. The batch is emptied here, and the raised flags get it
    // filled again.
    if (p == HUD_PART_TIMER) {
        mTimerBatch.Clear();
        for (std::uint32_t k = 0; k < 4; ++k) {
            TSpriteEntry& e = mSprites[kTimerEntry + k];
            e.first.SetColor(White(alpha));
            e.second = {alpha, true};
        }
        return;
    }
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sLives("life_count"), sWave("current_wave");
    // CreateLabelSprites also compares the setting with the text last drawn, so setting the
    // opacity is what brings in a new number, even at an unchanged alpha.
    if (p == HUD_PART_LIVES) {
        CreateLabelSprites(gui::CTextGen(), mServices.mContext, sLives, HUD_PART_LIVES, Add(mHudTopPos, mHudLifeOffset),
                           alpha);
        return;
    }
    if (p == HUD_PART_WAVE) {
        CreateLabelSprites(gui::CTextGen(), mServices.mContext, sWave, HUD_PART_WAVE, Add(mHudTopPos, mHudWaveOffset),
                           alpha);
        return;
    }
    Tint(mSprites[p].first, alpha);
    mSprites[p].second = {alpha, true};
}

float CBrevinarHUD::GetHUDAlpha(const EHUDPart& part) const
{
    const int p = static_cast<int>(part);
    if (p >= 0 && p < HUD_PART_TIMER) return mSprites[p].second.first;
    return p == HUD_PART_TIMER ? mSprites[kTimerEntry].second.first : 0.0f;
}

void CBrevinarHUD::SetGlowState(const EGlowStates& state)
{
    mGlowState = state;
    mSprites[kGlowEntry].second.second = state != GLOW_OFF;
    mSprites[kGlowEntry + 1].second.second = state != GLOW_OFF;
}

// Both glow entries share the direction in mGlowRising. The turn is decided before the clamp: from
// 0.99, at rate 2.5 and a dt of 0.016, the alpha reaches 1.03, the direction flips and 1 is
// stored.
void CBrevinarHUD::Pulse(TSpriteEntry& glow, float rate, float dt)
{
    float a = glow.second.first;
    if (mGlowRising) {
        a += rate * dt;
        mGlowRising = a < 1.0f;
    } else {
        a -= rate * dt;
        mGlowRising = a < 0.0f;
    }
    glow.second.first = Clamp01(a);
}

// Adds to the mark batch without clearing it, so it has to be called inside a refill, at the place
// in the order where the glow belongs.
void CBrevinarHUD::GlowStep(float dt)
{
    TSpriteEntry& g0 = mSprites[kGlowEntry];
    TSpriteEntry& g1 = mSprites[kGlowEntry + 1];
    if (mGlowState != GLOW_OFF && mGlowState != GLOW_PULSE && mGlowState != GLOW_ON) return;
    if (mShootingPhase) {
        const TScreenVButton* six = nullptr;
        const bool sixPressed = Control(CInputManager::HUD_SCREEN_BUTTON_6, six) && six->mPressed;
        if (mGlowState == GLOW_OFF) {
            g0.second = {0.0f, false};
            g1.second = {0.0f, false};
        } else if (mGlowState == GLOW_PULSE) {
            // The second glow copies the first, since a Pulse of its own would step the shared
            // direction twice. In the shooting phase a refill calls GlowStep twice, after controls
            // 1 and 6, so 1.2 amounts to 2.4 a second.
            Pulse(g0, 1.2f, dt);
            g0.second.second = true;
            g1.second = {g0.second.first, true};
        } else {
            g0.second = {1.0f, false};
            if (sixPressed) {
                g1.second = {1.0f, false};
            } else {
                Pulse(g1, 1.2f, dt);
                g1.second.second = true;
            }
        }
        for (TSpriteEntry* g : {&g0, &g1}) {
            g->first.SetColor(White(g->second.first));
            mMarkBatch.Add(g->first, false);
        }
        return;
    }
    if (mGlowState == GLOW_OFF) {
        g0.second = {0.0f, false};
    } else if (mGlowState == GLOW_PULSE) {
        Pulse(g0, 2.5f, dt);
        g0.second.second = true;
    } else {
        g0.second = {1.0f, false};
    }
    g0.first.SetColor(White(g0.second.first));
    mMarkBatch.Add(g0.first, false);
}

void CBrevinarHUD::AddHUDSprites(float dt)
{
    // Step 1: the controls 1 to 6, their pictures and opacity.
    const TScreenVButton *one = nullptr, *six = nullptr;
    if (Control(CInputManager::HUD_SCREEN_BUTTON_1, one) && Control(CInputManager::HUD_SCREEN_BUTTON_6, six)) {
        static const vyn::StaticHashString<vyn::CHStrMgrNS> sShowboat("showboat");
        const bool showboat = mInputManager->IsButtonEnabled(sShowboat);
        for (int c = 1; c <= 6; ++c) {
            // Control fails only without an input manager, which the test above has ruled out, so
            // b is set.
            const TScreenVButton* b = nullptr;
            (void)Control(c, b);
            // Of the parts' flags, step 3 tests panel 0's, so a held button raises it to get its
            // picture redrawn.
            if (b->mPressed) {
                mSprites[HUD_PART_PANEL_0].second.second = true;
                mSprites[HUD_PART_PANEL_1].second.second = true;
            }
            bool pressedImage = false;
            if (c >= 2 && c <= 5) pressedImage = b->mPressed && !six->mPressed;
            // Button 6 keeps its normal picture while 1 is held and enabled, or while 1 is
            // disabled in the shooting phase.
            if (c == 6)
                pressedImage =
                    b->mPressed && ((Enabled(*one) && !one->mPressed) || (!Enabled(*one) && !mShootingPhase));
            const gfxGuiSprite& sprite = mSprites[HUD_PART_CONTROL_0 + c].first;
            sprite.SetSpriteDesc(pressedImage ? b->mSwapSprite : b->mSprite);
            const EHUDPart part = static_cast<EHUDPart>(HUD_PART_CONTROL_0 + c);
            // The first case that fits wins. With 6 held alone, 6 is at 1 and the others at 0.3,
            // if enabled or not. If 1 is held without showboat and 6 is not held, no case fits an
            // enabled control and its opacity stays as it was.
            if (!mControlsShown)
                SetHUDAlpha(part, 0.0f);
            else if (!Enabled(*b))
                SetHUDAlpha(part, 0.3f);
            else if (!one->mPressed && !six->mPressed)
                SetHUDAlpha(part, 1.0f);
            else if (six->mPressed && !(one->mPressed && showboat))
                SetHUDAlpha(part, c == 6 ? 1.0f : 0.3f);
            else if (one->mPressed && showboat)
                SetHUDAlpha(part, c == 1 ? 1.0f : 0.3f);
        }
    }

    // Step 2: the top bar.
    const float panel = mSprites[HUD_PART_PANEL_0].second.first;
    const float separator = mSprites[HUD_PART_SEPARATOR].second.first;
    if (!mTopBarShown) {
        for (int p = HUD_PART_PANEL_0; p <= HUD_PART_CONTROL_0; ++p) SetHUDAlpha(static_cast<EHUDPart>(p), 0.0f);
    } else if (!mTimerShown) {
        // Indexed by the part's own value, so the parts from panel 0 to control 0 have to stay
        // within 0 to 5.
        const float alphas[6] = {0, 1, 1, 1, 0, 1};
        for (int p = HUD_PART_PANEL_0; p <= HUD_PART_CONTROL_0; ++p) SetHUDAlpha(static_cast<EHUDPart>(p), alphas[p]);
    } else {
        if (panel < 1.0f) SetHUDAlpha(HUD_PART_PANEL_0, panel + 1.1f * dt);
        SetHUDAlpha(HUD_PART_PANEL_1, 0.0f);
        const GVec2<float> lives = Add(mHudTopPos, mHudLifeOffset), wave = Add(mHudTopPos, mHudWaveOffset);
        mSprites[HUD_PART_LIVES].first.SetPosition(lives.x, lives.y);
        // Called even at full opacity, where the clamp holds it at 1, because this call also picks
        // up a changed number; the wave does the same.
        SetHUDAlpha(HUD_PART_LIVES, mSprites[HUD_PART_LIVES].second.first + 2.0f * dt);
        mSprites[HUD_PART_WAVE].first.SetPosition(wave.x, wave.y);
        SetHUDAlpha(HUD_PART_WAVE, mSprites[HUD_PART_WAVE].second.first + 2.0f * dt);
        if (separator < 1.0f) SetHUDAlpha(HUD_PART_SEPARATOR, separator + 2.0f * dt);
        SetHUDAlpha(HUD_PART_CONTROL_0, 1.0f);
    }

    // Step 3: the mark batch, only when the panel or the glow changed.
    const bool refill = (mSprites[HUD_PART_PANEL_0].first.IsOk() && mSprites[HUD_PART_PANEL_0].second.second) ||
                        mSprites[kGlowEntry].second.second;
    if (!refill) return;
    mMarkBatch.Clear();
    mMarkBatch.SetMode(kBlend, true);
    // In the preview states the batch stays empty. This returns before the loop that lowers the
    // flags, so the request is still there next frame and the marks come back once the state
    // changes.
    if (mServices.mStates) {
        static const vyn::StaticHashString<vyn::CHStrMgrNS> sPreview("GamePreview"), sPreviewDummy("GamePreviewDummy");
        const HStrNS state = mServices.mStates->GetCurrentStateName();
        if (state == sPreview || state == sPreviewDummy) return;
    }
    for (std::uint32_t i = 0; i <= HUD_PART_CONTROL_6; ++i) {
        TSpriteEntry& e = mSprites[i];
        if (i == HUD_PART_SEPARATOR)
            e.first.SetColor(mTimerWarning ? GVec4<float>(1, 0, 0, e.second.first) : White(e.second.first));
        mMarkBatch.Add(e.first, false);
        e.second.second = false;
        if (i == HUD_PART_CONTROL_1 || (i == HUD_PART_CONTROL_6 && mShootingPhase)) GlowStep(dt);
    }
}

void CBrevinarHUD::AddTimerSprites(float dt)
{
    ConvertToIndices();
    const float a = mSprites[kTimerEntry].second.first;
    if (mTopBarShown && mTimerShown) {
        if (a < 1.0f) SetHUDAlpha(HUD_PART_TIMER, a + 2.0f * dt);
    } else {
        SetHUDAlpha(HUD_PART_TIMER, 0.0f);
    }
    // Tested after the fade step, which raises the flag, so a new opacity is drawn in the same
    // frame.
    if (!mSprites[kTimerEntry].second.second) return;
    mTimerBatch.Clear();
    mTimerBatch.SetMode(kBlend, true);
    for (std::uint32_t k = 0; k < 4; ++k) {
        TSpriteEntry& e = mSprites[kTimerEntry + k];
        e.first.SetSpriteDesc(Item(mDigitDescs[0], mTimerDigits[k]));
        // SetHUDAlpha colours the digits white, so the red of the warning has to be put on after
        // it.
        e.first.SetColor(mTimerWarning ? GVec4<float>(1, 0, 0, e.second.first) : White(e.second.first));
        mTimerBatch.Add(e.first, false);
        e.second.second = false;
    }
}

void CBrevinarHUD::FadeMultipliers(float dt, unsigned int label, bool rising)
{
    if (label != HUD_LABEL_MULTIPLIER) return;
    float& a = mSprites[kLabelEntry + HUD_LABEL_MULTIPLIER].second.first;
    // The two flags keep the direction between frames; with neither set the alpha stands still. At
    // 30.4 and 60 frames a second a step is about 0.51: 1, 0.49, then below 0, which is clamped
    // and turns the blink.
    auto blink = [&](float rate) {
        if (mMultFadingOut) {
            a -= rate * dt;
            mMultFadingOut = a > 0.0f;
            mMultFadingIn = a <= 0.0f;
        } else if (mMultFadingIn) {
            a += rate * dt;
            mMultFadingOut = a >= 1.0f;
            mMultFadingIn = a < 1.0f;
        }
        a = Clamp01(a);
    };
    switch (mMultFadeStep) {
    case MULT_COUNTING: a = Clamp01(rising ? a + 5.0f * dt : a - 5.0f * dt); break;
    case MULT_LAST_SECOND: blink(30.4f); break;
    case MULT_WARNING: blink(10.4f); break;
    case MULT_EXPIRING:
        a = Clamp01(a - 4.0f * dt);
        // With the stored texts emptied, ShowMessage does not take the same multiplier for a
        // repeat and builds it afresh.
        mLabels[HUD_LABEL_MULTIPLIER].mText = HStrNS();
        mLabels[HUD_LABEL_MULT_GAINED].mText = HStrNS();
        // Expiring can last several frames, so this mark keeps the sound to one;
        // ShowInGameMessages clears it while the multiplier is counting.
        if (!mTimeOutSoundPlayed) {
            if (mServices.mSound) mServices.mSound->PlayInGameSound(kTimeOutSound, 1.0f);
            mTimeOutSoundPlayed = true;
        }
        break;
    case MULT_STEADY: a = 1.0f; break;
    default: break;
    }
}

void CBrevinarHUD::ShowboatIn(float dt, unsigned int label)
{
    if (label >= kLabels) return;
    float& a = mSprites[kLabelEntry + label].second.first;
    // Fading out from 1 takes 0.5 s at rest; while moving, about 0.4 s for the first movement and
    // 0.14 s for the second.
    const float rate = mShowboatMoving ? (mShowboatIndex ? 7.0f : 2.5f) : 2.0f;
    if (mShotScoreShown && a < 1.0f)
        a += 6.0f * dt;
    else if (!mShotScoreShown && a > 0.0f)
        a -= rate * dt;
    a = Clamp01(a);
    const dtl::vector<unsigned int>& digits = mNumberDigits[4];
    dtl::vector<TSpriteEntry>& slots = mNumberSprites[4];
    const std::uint32_t index = mShowboatIndex ? 1u : 0u;
    THUDShowboatMovement& m = mShowboatMovement[index];
    float x = 0.0f;
    for (std::uint32_t i = 0; i < digits.size() && i < slots.size(); ++i) {
        const gfxGuiSprite& sprite = slots[i].first;
        sprite.SetSpriteDesc(Item(mDigitDescs[index == 1 ? 3 : 2], digits[i]));
        if (mShowboatMoving) {
            // x grows in both movements, while y falls in the first and grows in the second; an
            // end lying the other way is not followed.
            if (m.mCurrentPos.x < m.mEndPos.x) m.mCurrentPos.x += m.mSpeed.x * dt;
            if (index == 0 && m.mCurrentPos.y > m.mEndPos.y) m.mCurrentPos.y -= m.mSpeed.y * dt;
            if (index == 1 && m.mCurrentPos.y < m.mEndPos.y) m.mCurrentPos.y += m.mSpeed.y * dt;
            x = i == 0 ? m.mCurrentPos.x : x + Item(mDigitDescs[2], digits[i]).mWidth;
            sprite.SetPosition(x, m.mCurrentPos.y);
        }
        sprite.SetColor(White(a));
        mTextBatch.Add(sprite, false);
    }
}

} // namespace qor
