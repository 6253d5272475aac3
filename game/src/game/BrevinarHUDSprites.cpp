// The HUD's pictures, built once per loaded wave: the top bar, the
// controls and their glow, the timer digits, and every glyph and word the
// labels pick from during play, rendered here so that play renders no text
// but the centred message and the wave and lives numbers.
#include <cstdio>
#include <cstring>

#include "game/BrevinarHUD.h"
#include "game/BrevinarHUDParts.h"
#include "gui/base/CContext.h"
#include "gui/base/CTextProvider.h"
#include "gui/game/Translate.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
using hudparts::Add;
using hudparts::kActionWords;

// The translation lookup builds its key from this text, asking the tables for RYTHM_BONUS!!, so a
// change of spelling here also changes the key.
constexpr const char* kRhythmBonus = "RYTHM BONUS!!";
const gal::TColor kWhite{1, 1, 1, 1};
const gal::TColor kRed{1, 0, 0, 1};
const gal::TColor kGrey{0.196f, 0.196f, 0.196f, 1};
constexpr float kDigitMargin = 5.0f;
constexpr float kWordMargin = 6.0f;

} // namespace

// Null without a context. RenderText then returns an empty description, and LoadSprites skips its
// font and colour settings.
gui::CTextProvider* CBrevinarHUD::Provider() const
{
    return mServices.mContext ? mServices.mContext->mTextProvider : nullptr;
}

// The sprite comes out at scale 1, unrotated and white at the given alpha. LoadSprites passes 0,
// so what it builds starts transparent.
gfxGuiSprite CBrevinarHUD::NewSprite(const gfxGuiSpriteBatchObj& batch, const GVec2<float>& position,
                                     const gfxGuiSpriteDesc& desc, float alpha)
{
    gfxGuiSprite sprite = batch.CreateSprite();
    if (!sprite.Init(position, desc, 0.0f, GVec4<float>(1, 1, 1, alpha), GVec2<float>(1, 1))) {
        // A picture without texture is refused by Init, and a recycled
        // sprite would go on showing its last picture: it is blanked here.
        sprite.SetSpriteDesc(desc);
        sprite.SetPosition(position.x, position.y);
        sprite.SetSize(1.0f);
        sprite.SetAngle(0.0f);
        sprite.SetColor(GVec4<float>(1, 1, 1, alpha));
    }
    return sprite;
}

void CBrevinarHUD::Tint(const gfxGuiSprite& sprite, float alpha)
{
    const gfx::CGuiSprite* s = sprite.Get();
    if (!s) return;
    const GVec4<float>& c = s->GetColor();
    // The alpha is compared exactly, so even a tiny step of a fade is written; only a colour that
    // is already the wanted one is skipped.
    if (c.x == 1.0f && c.y == 1.0f && c.z == 1.0f && c.w == alpha) return;
    sprite.SetColor(GVec4<float>(1, 1, 1, alpha));
}

// The alpha is recorded beside the sprite and does not colour it; callers pass the value the
// sprite was created with, so that both agree.
void CBrevinarHUD::SetEntry(TSpriteEntry& entry, const gfxGuiSprite& sprite, float alpha)
{
    entry.first = sprite;
    entry.second = {alpha, true};
}

// The font, colour and stroke are whatever the provider was last given, so set them before the
// call. A negative margin leaves the generator's extra space alone. With half set only the
// reported size shrinks: a picture 64 wide is described as 32 wide with the same texture.
gfxGuiSpriteDesc CBrevinarHUD::RenderText(const char* text, GVec2<int> box, gui::ETextEffect effect, float margin,
                                          bool half) const
{
    gui::CTextProvider* provider = Provider();
    if (!provider) return gfxGuiSpriteDesc();
    gui::CTextGen gen =
        provider->CreateTextGen(reinterpret_cast<const unsigned char*>(text), box, gui::eTextAlignCenter, effect,
                                nullptr, gui::DoubleResolutionSprites(mServices.mContext));
    if (margin >= 0.0f) gen.SetSpriteExtra(margin, margin);
    gfxGuiSpriteDesc desc = gen.CreateSprite(mServices.mContext, false);
    if (half) {
        desc.mWidth *= 0.5f;
        desc.mHeight *= 0.5f;
    }
    return desc;
}

// Text settings live in the provider and carry over from one block to the next, so moving a block
// can change the look of its pictures. Without a provider the text pictures are empty, but the
// lists still get their entries.
void CBrevinarHUD::LoadSprites()
{
    mTimerTextShown = HStrNS();
    const GVec2<float> top = mHudTopPos;
    const GVec2<int> number = TextBox(mHudNumberSize, 1.0f, mHighRes);
    // High resolution renders from another font, and RenderText is then told to halve the
    // described size.
    const std::uint32_t textFont = mHighRes ? 12u : 1u;
    gui::CTextProvider* provider = Provider();
    // An atlas short of its twelve pictures, or a missing control, skips
    // the entries it would give.
    const dtl::svector<gfxGuiSpriteDesc>* atlas = mInputManager ? &mInputManager->mHUDSprites : nullptr;
    const std::uint32_t atlasCount = atlas ? atlas->size() : 0u;

    // Pictures 10 and 11 follow the ten digits in the atlas. With only 11 pictures, entry 0 is set
    // and entry 1 is left as it was.
    for (std::uint32_t p = 0; p < 2; ++p)
        if (10 + p < atlasCount) SetEntry(mSprites[p], NewSprite(mMarkBatch, top, (*atlas)[10 + p], 0.0f), 0.0f);

    if (provider) provider->mColor = kWhite;
    const gui::CTextGen scratch;
    CreateLabelSprites(scratch, mServices.mContext, HStrNS("current_wave"), HUD_PART_WAVE, Add(top, mHudWaveOffset),
                       0.0f);
    CreateLabelSprites(scratch, mServices.mContext, HStrNS("life_count"), HUD_PART_LIVES, Add(top, mHudLifeOffset),
                       0.0f);

    if (provider) provider->SetFont(textFont);
    SetEntry(mSprites[HUD_PART_SEPARATOR],
             NewSprite(mMarkBatch, Add(top, mHudSeparatorOffset),
                       RenderText(":", number, gui::eTextEffectNone, -1.0f, mHighRes), 0.0f),
             0.0f);

    const TScreenVButton* buttons[CInputManager::kScreenButtons] = {};
    for (int c = 0; c < int(CInputManager::kScreenButtons); ++c) {
        const TScreenVButton* b = nullptr;
        if (!Control(c, b)) continue;
        // Remembered before the texture test, so a control without a main picture can still lend
        // its swap picture to the glow below.
        buttons[c] = b;
        if (b->mSprite.mTexture.IsEmpty()) continue;
        const GVec2<float> at(float(b->mVisualX), float(b->mVisualY));
        SetEntry(mSprites[HUD_PART_CONTROL_0 + c], NewSprite(mMarkBatch, at, b->mSprite, 0.0f), 0.0f);
        // The swap picture shares the main one's place. Its texture is not tested here, as
        // NewSprite blanks a sprite whose picture has none.
        SetEntry(mSprites[17 + c], NewSprite(mMarkBatch, at, b->mSwapSprite, 0.0f), 0.0f);
    }
    const int glowControls[2] = {CInputManager::HUD_SCREEN_BUTTON_1, CInputManager::HUD_SCREEN_BUTTON_6};
    for (int g = 0; g < 2; ++g) {
        const TScreenVButton* b = buttons[glowControls[g]];
        if (!b || b->mSwapSprite.mTexture.IsEmpty()) continue;
        // The glow sits at mX and mY, while the control's own pictures above use mVisualX and
        // mVisualY.
        SetEntry(mSprites[kGlowEntry + g],
                 NewSprite(mMarkBatch, GVec2<float>(float(b->mX), float(b->mY)), b->mSwapSprite, 0.0f), 0.0f);
    }
    mGlowState = GLOW_OFF;

    mDigitDescs[0].clear();
    // Digits the atlas lacks get empty descriptions, so entry 0 can be read below for the width
    // even without an atlas.
    for (std::uint32_t k = 0; k < 10; ++k)
        (void)mDigitDescs[0].push_back(k < atlasCount ? (*atlas)[k] : gfxGuiSpriteDesc());
    const float w = mDigitDescs[0][0].mWidth;
    const float step = w - mHudTimerNumberGap;
    const float y = top.y + mHudTimerOffset.y;
    const float x0 = top.x + mHudTimerOffset.x - 2.0f * w;
    // The last two digits move right by a further w minus the separator stride, to make room for
    // the separator. With w 20, gap 2, stride 12 and the offset point at x 100, step is 18 and x0
    // is 60, giving 60, 78, 104 and 122.
    const float xs[4] = {x0, x0 + step, x0 + 2.0f * step + (w - mHudSeparatorStride),
                         x0 + 3.0f * step + (w - mHudSeparatorStride)};
    // The four places start on digit 0 at alpha 0, which agrees with the "00:00" set at the end.
    for (std::uint32_t k = 0; k < 4; ++k) {
        SetEntry(mSprites[kTimerEntry + k], NewSprite(mTimerBatch, GVec2<float>(xs[k], y), mDigitDescs[0][0], 0.0f),
                 0.0f);
        mTimerBatch.Add(mSprites[kTimerEntry + k].first, false);
    }

    for (std::uint32_t l = 1; l <= 3; ++l) {
        // Cleared before resizing, so that pictures from an earlier load do not survive in the
        // list.
        mDigitDescs[l].clear();
        (void)mDigitDescs[l].resize(10, gfxGuiSpriteDesc());
    }
    for (auto& list : mNumberSprites) (void)list.resize(kSlots, TSpriteEntry());
    (void)mNumberDigits[4].resize(kSlots, 0u);
    (void)mDigitSizes.resize(kSlots, GVec2<float>(0.0f, 0.0f));

    for (std::uint32_t k = 0; k < 10; ++k) {
        char text[128];
        std::snprintf(text, sizeof text, "%u", k);
        if (provider) {
            provider->SetFont(textFont);
            provider->mColor = kWhite;
            // Needed on each pass, because the previous digit left the stroke grey.
            provider->SetStrokeColor(kRed);
        }
        // Lists 1 and 2 take the digit with a red stroke, list 3 with a grey one.
        mDigitDescs[1][k] = RenderText(text, number, gui::eTextEffectGlow, kDigitMargin, mHighRes);
        mDigitDescs[2][k] = RenderText(text, number, gui::eTextEffectGlow, kDigitMargin, mHighRes);
        if (provider) provider->SetStrokeColor(kGrey);
        mDigitDescs[3][k] = RenderText(text, number, gui::eTextEffectGlow, kDigitMargin, mHighRes);
    }

    // The digit loop ends with a grey stroke; the "x" needs red again.
    if (provider) {
        provider->mColor = kWhite;
        provider->SetStrokeColor(kRed);
        provider->SetFont(textFont);
    }
    mTextDescs[7] = RenderText("x", number, gui::eTextEffectGlow, kWordMargin, mHighRes);

    // Both lists follow the order of kActionWords, list 4 plain and list 5 with glow, so one index
    // picks the same word in either.
    for (std::uint32_t l = 4; l <= 5; ++l) {
        mDigitDescs[l].clear();
        (void)mDigitDescs[l].resize(5, gfxGuiSpriteDesc());
    }
    if (provider) provider->SetFont(textFont);
    auto box = [&](float width) { return TextBox(GVec2<float>(width, 25.0f), mMessagesScale, mHighRes); };
    // The language tables key the words by their English text, a space
    // written as '_'; a word without a translation shows in English.
    auto translated = [&](const char* word) {
        if (!mServices.mTranslate) return word;
        // Holds 31 characters and the terminator; a longer word would be cut and looked up by its
        // shortened key. The longest word used here has 13.
        char key[32];
        std::snprintf(key, sizeof key, "%s", word);
        for (char* c = key; *c; ++c)
            if (*c == ' ') *c = '_';
        // Null, empty text or the key itself counts as untranslated. Without the last test
        // "NEAR_MISS!" could appear with its underscore instead of the English word.
        const char* t = mServices.mTranslate->Translate(key);
        return t && *t && std::strcmp(t, key) != 0 ? t : word;
    };
    // The first word gets a wider box, 130 against 120; the glowing set below must use the same
    // widths to match.
    for (std::uint32_t i = 0; i < 5; ++i)
        mDigitDescs[4][i] = RenderText(translated(kActionWords[i]), box(i == 0 ? 130.0f : 120.0f), gui::eTextEffectNone,
                                       -1.0f, mHighRes);
    // The rhythm bonus keeps its rendered size in both modes.
    mTextDescs[0] = RenderText(translated(kRhythmBonus), box(123.0f), gui::eTextEffectGlow, kWordMargin, false);
    for (std::uint32_t i = 0; i < 5; ++i)
        mDigitDescs[5][i] = RenderText(translated(kActionWords[i]), box(i == 0 ? 130.0f : 120.0f), gui::eTextEffectGlow,
                                       kWordMargin, mHighRes);

    // Leaves the provider white with a red stroke and font 0, rather than with the settings of the
    // last word.
    if (provider) {
        provider->mColor = kWhite;
        provider->SetStrokeColor(kRed);
        provider->SetFont(7);
        provider->SetFont(0);
    }

    // Label timers, moves and fades start afresh, so nothing still running from an earlier load
    // carries on over the new sprites.
    for (std::uint32_t l = 0; l < kLabels; ++l) {
        mLabelDuration[l] = 0.0f;
        mLabelElapsed[l] = 0.0f;
        mLabels[l] = TLabel{};
    }
    for (TMove* m : {&mScoreGainedMove, &mMultGainedMove}) {
        m->mTarget = GVec2<float>(0, 0);
        m->mCurrent = GVec2<float>(0, 0);
        m->mSpeed = GVec2<float>(0, 0);
    }
    mMultFadeStep = MULT_HIDDEN;
    mLastWaveText = HStrNS();
    mLastLivesText = HStrNS();
    mTimerText = HStrNS("00:00");
    mControlsShown = mTimeOutSoundPlayed = mTimerShown = mTimerWarning = false;
    mShowboatMoving = mMultCountdownHeld = mShootingPhase = mShotScoreShown = mMultFadingIn = false;
    mShowboatIndex = 0;
    mMultFadingOut = true;
    mGlowRising = true;
}

} // namespace qor
