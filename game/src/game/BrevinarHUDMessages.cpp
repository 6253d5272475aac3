// Showing and hiding the HUD's eight message labels, and the wave and
// lives numbers of the top bar.
#include <cctype>
#include <cmath>
#include <cstring>

#include "game/BrevinarHUD.h"
#include "game/BrevinarHUDParts.h"
#include "gui/base/CContext.h"
#include "gui/base/CTextProvider.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
using hudparts::Item;
using hudparts::kActionWords;
using hudparts::kEpsilon;
using hudparts::White;

constexpr std::uint32_t kTextChars = 127;

} // namespace

// Gives a label's row in mNumberSprites and mNumberDigits. A label drawn as one picture has no row
// and gives -1, so test the result before indexing. Other methods write some rows as plain
// numbers, such as 3 and 4, which must agree with these.
int CBrevinarHUD::Display(unsigned label)
{
    switch (label) {
    case HUD_LABEL_SCORE_GAINED: return 0;
    case HUD_LABEL_SCORE: return 1;
    case HUD_LABEL_MULT_GAINED: return 2;
    case HUD_LABEL_MULTIPLIER: return 3;
    case HUD_LABEL_SHOT_SCORE: return 4;
    default: return -1;
    }
}

// A multiplier of two digits gives 3. The limit to the existing slots lets a loop up to this count
// index the row without a further test.
std::uint32_t CBrevinarHUD::SlotCount(unsigned label) const
{
    const int d = Display(label);
    if (d < 0) return 0;
    std::uint32_t n = mNumberDigits[d].size();
    if (label == HUD_LABEL_MULTIPLIER || label == HUD_LABEL_MULT_GAINED) ++n; // the "x"
    return n < mNumberSprites[d].size() ? n : mNumberSprites[d].size();
}

// Colours the pictures alone; the alpha in the label's entry, from which the fades go on, is left
// to the caller.
void CBrevinarHUD::ColorSlots(unsigned display, std::uint32_t n, float alpha)
{
    dtl::vector<TSpriteEntry>& slots = mNumberSprites[display];
    for (std::uint32_t i = 0; i < n && i < slots.size(); ++i) slots[i].first.SetColor(White(alpha));
}

// Sets a label up to fade in: new pictures start at alpha 0, the target becomes 1, and LabelFrame
// moves the one towards the other. A repeated text keeps its pictures, and both paths meet at the
// end for the target, flag and hold time.
void CBrevinarHUD::ShowMessage(const EHUDLabel& label, const HStrNS& text, const GVec2<float>& position,
                               const GVec2<float>& boxSize, unsigned int font, float holdTime,
                               const GVec2<float>& targetPosition, const GVec2<float>& speed)
{
    const unsigned k = static_cast<unsigned>(label);
    if (k >= kLabels) return;
    TSpriteEntry& own = mSprites[kLabelEntry + k];
    TLabel& stored = mLabels[k];
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sMultReset("x1");
    // A gain of "x1" is stored and nothing more: this returns before the target and hold time are
    // set, so no flight starts.
    if (k == HUD_LABEL_MULT_GAINED && text == sMultReset) {
        stored.mText = text;
        return;
    }
    const int display = Display(k);
    // The score gained is left out, so a second gain of the same amount is built and flown again.
    if (text == stored.mText && k != HUD_LABEL_SCORE_GAINED) {
        // The same text again: nothing is built. The pictures take the
        // label's own alpha, so a label already shown stays visible.
        if (k == HUD_LABEL_SHOT_SCORE) {
            if (!mNumberSprites[4].empty() && mNumberSprites[4][0].first.IsOk()) {
                if (!mShotScoreShown) {
                    own.second = {0.0f, true};
                    mShotScoreShown = true;
                }
                ColorSlots(4, SlotCount(k), own.second.first);
            }
        } else if (display >= 0) {
            if (k == HUD_LABEL_MULT_GAINED) {
                // Its last flight left it on the multiplier: shown again,
                // it flies afresh from where it starts.
                dtl::vector<TSpriteEntry>& slots = mNumberSprites[display];
                const float w = Item(mDigitDescs[1], 0).mWidth;
                for (std::uint32_t i = 0; i < SlotCount(k) && i < slots.size(); ++i)
                    slots[i].first.SetPosition(position.x + float(i) * w, position.y);
            }
            ColorSlots(static_cast<unsigned>(display), SlotCount(k), own.second.first);
        } else {
            own.first.SetColor(White(own.second.first));
        }
    } else {
        // The text, cut to what is stored and, for digits, to the slots.
        char upper[kTextChars + 1];
        // Limited before the copy, so the text and its terminator fit in upper. In a multiplier
        // the "x" counts towards kSlots.
        std::uint32_t length = text.GetLength() < kTextChars ? text.GetLength() : kTextChars;
        if (display >= 0 && length > kSlots) length = kSlots;
        std::memcpy(upper, text.c_str(), length);
        upper[length] = '\0';
        const HStrNS cut(upper);
        // toupper takes unsigned char values or EOF, so a negative char has to be cast first.
        for (std::uint32_t i = 0; i < length; ++i)
            upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));

        if (k == HUD_LABEL_SCORE_GAINED || k == HUD_LABEL_MULT_GAINED) {
            TMove& m = k == HUD_LABEL_SCORE_GAINED ? mScoreGainedMove : mMultGainedMove;
            m.mStart = m.mCurrent = position;
            m.mTarget = targetPosition;
            m.mSpeed = speed;
        }
        gui::CTextProvider* provider = Provider();
        if (provider) {
            provider->mColor = gal::TColor(1, 1, 1, 1);
            provider->SetFont(font);
        }
        gfxGuiSpriteDesc ownDesc, companionDesc;
        if (display >= 0) {
            const bool multiplier = k == HUD_LABEL_MULTIPLIER || k == HUD_LABEL_MULT_GAINED;
            const unsigned d = static_cast<unsigned>(display);
            ConvertToIndices(cut, mNumberSprites[d], mNumberDigits[d], multiplier ? 1u : 0u);
            const dtl::vector<gfxGuiSpriteDesc>& glyphs = mDigitDescs[k == HUD_LABEL_SHOT_SCORE ? 2 : 1];
            // Off the high-resolution layout the digits stand 5 units closer than their width:
            // with a glyph 40 wide, the slots lie 0, 35 and 70 from the position.
            const float advance = Item(glyphs, 0).mWidth - (mHighRes ? 0.0f : 5.0f);
            const std::uint32_t slots = SlotCount(k);
            for (std::uint32_t i = 0; i < slots; ++i) {
                // Slot 0 of a multiplier is the "x", so slot i shows digit i - 1; in a plain
                // number slot i shows digit i.
                const gfxGuiSpriteDesc& glyph = multiplier
                                                    ? (i == 0 ? mTextDescs[7] : Item(glyphs, mNumberDigits[d][i - 1]))
                                                    : Item(glyphs, mNumberDigits[d][i]);
                // LabelFrame enlarges these sizes while the multiplier expires, so building one
                // puts them back to the glyph's own size.
                if (multiplier && i < mDigitSizes.size()) mDigitSizes[i] = GVec2<float>(glyph.mWidth, glyph.mHeight);
                const GVec2<float> at(position.x + float(i) * advance, position.y);
                mNumberSprites[d][i].first = NewSprite(mTextBatch, at, glyph, 0.0f);
            }
            if (k == HUD_LABEL_SHOT_SCORE)
                for (THUDShowboatMovement& m : mShowboatMovement) m.mCurrentPos = mShowboatBonusPos;
        } else if (k == HUD_LABEL_CENTERED) {
            if (provider) {
                provider->SetStrokeColor(gal::TColor(1, 0, 0, 1));
                const GVec2<int> box(static_cast<int>(boxSize.x), static_cast<int>(boxSize.y));
                const gui::CTextGen gen = provider->CreateTextGen(
                    reinterpret_cast<const unsigned char*>(upper), box, gui::eTextAlignCenter, gui::eTextEffectStroke,
                    nullptr, gui::DoubleResolutionSprites(mServices.mContext));
                ownDesc = gen.CreateSprite(mServices.mContext, false);
            }
            if (mHighRes) {
                ownDesc.mWidth *= 0.5f;
                ownDesc.mHeight *= 0.5f;
            }
        } else if (k == HUD_LABEL_ACTION) {
            const HStrNS word(upper);
            // One index picks both the word and its companion, so kActionWords and tables 4 and 5
            // have to keep the same order. A word not found leaves both descriptors empty.
            for (std::uint32_t i = 0; i < 5; ++i)
                if (word == HStrNS(kActionWords[i])) {
                    ownDesc = Item(mDigitDescs[4], i);
                    companionDesc = Item(mDigitDescs[5], i);
                    break;
                }
        } else if (k == HUD_LABEL_RHYTHM_BONUS) {
            if (HStrNS(upper) == HStrNS("RYTHM BONUS!!")) ownDesc = mTextDescs[0];
        }

        if (k == HUD_LABEL_SHOT_SCORE) {
            // A score already on screen keeps its alpha, so its digits change without a new fade.
            // The entry's own sprite is empty because the digits are in the slots.
            if (!mShotScoreShown) {
                SetEntry(own, gfxGuiSprite(), 0.0f);
                mShotScoreShown = true;
            }
        } else if (display >= 0) {
            own.second = {0.0f, true};
        } else {
            SetEntry(own, NewSprite(mTextBatch, position, ownDesc, 0.0f), 0.0f);
            if (k == HUD_LABEL_ACTION)
                SetEntry(mSprites[kActionCompanion], NewSprite(mTextBatch, position, companionDesc, 0.0f), 0.0f);
        }
        // The next comparison is made with this form, cut and in capitals.
        stored.mText = HStrNS(upper);
    }

    stored.mAlpha = 1.0f;
    const float a = own.second.first;
    // A label already at full alpha has nothing to fade and asks for no rebuild, except the three
    // named here.
    own.second.second = k == HUD_LABEL_SHOT_SCORE || k == HUD_LABEL_SCORE_GAINED || k == HUD_LABEL_CENTERED ||
                        std::fabs(a - 1.0f) > kEpsilon;
    // The timers skip a hold of 0 or less, so such a label has no time limit.
    mLabelDuration[k] = holdTime;
    // The repeat path went past the block above, so the flight is set up here for it too; mStart
    // changes only on a build.
    if (k == HUD_LABEL_SCORE_GAINED || k == HUD_LABEL_MULT_GAINED) {
        TMove& m = k == HUD_LABEL_SCORE_GAINED ? mScoreGainedMove : mMultGainedMove;
        m.mCurrent = position;
        m.mTarget = targetPosition;
        m.mSpeed = speed;
    }
}

// Starts a fade rather than clearing the label: the target becomes 0, and a label caught halfway
// goes on from the alpha it has.
void CBrevinarHUD::HideMessage(const EHUDLabel& label)
{
    const unsigned k = static_cast<unsigned>(label);
    if (k >= kLabels) return;
    TSpriteEntry& own = mSprites[kLabelEntry + k];
    if (own.second.first == 1.0f) {
        const int display = Display(k);
        if (k == HUD_LABEL_SHOT_SCORE) mShotScoreShown = false;
        if (display >= 0) {
            ColorSlots(static_cast<unsigned>(display), SlotCount(k), 1.0f);
        } else {
            own.first.SetColor(White(1.0f));
            // The companion gets the same alpha, as LabelFrame then moves both by the same step.
            if (k == HUD_LABEL_ACTION) {
                mSprites[kActionCompanion].first.SetColor(White(1.0f));
                mSprites[kActionCompanion].second = {1.0f, true};
            }
        }
        own.second = {1.0f, true};
    }
    mLabels[k].mAlpha = 0.0f;
    own.second.second = k == HUD_LABEL_SHOT_SCORE ? std::fabs(own.second.first) > kEpsilon : true;
}

// Hides without a fade: with the alpha already 0, HideMessage skips its branch for fully shown
// labels and sets just the target and the flag.
void CBrevinarHUD::HideInGameMessages()
{
    for (unsigned k = 0; k < kLabels; ++k) {
        mTextBatch.Clear();
        mSprites[kLabelEntry + k].second = {0.0f, true};
        HideMessage(static_cast<EHUDLabel>(k));
    }
}

void CBrevinarHUD::HideDynamicMessages()
{
    for (unsigned k = HUD_LABEL_ACTION; k < kLabels; ++k) {
        // This empties the whole batch, so the labels before HUD_LABEL_ACTION return to it with
        // the next rebuild.
        mTextBatch.Clear();
        mSprites[kLabelEntry + k].second = {0.0f, true};
        HideMessage(static_cast<EHUDLabel>(k));
    }
}

// SetHUDAlpha may call this every frame, so text is generated only when the setting differs from
// the last one drawn: going from "3" to "2" builds one picture, and later calls just tint it.
void CBrevinarHUD::CreateLabelSprites(gui::CTextGen textGen, gui::CContext* context, const HStrNS& settingKey,
                                      const EHUDPart& part, const GVec2<float>& position, float alpha)
{
    const std::uint32_t p = static_cast<std::uint32_t>(part);
    if (p >= kEntries) return;
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sLives("life_count"), sWave("current_wave");
    const HStrNS text(mServices.mSettings ? mServices.mSettings->GetString(settingKey) : "");
    HStrNS* last = settingKey == sLives ? &mLastLivesText : settingKey == sWave ? &mLastWaveText : nullptr;
    if (last && !(text == *last)) {
        *last = text;
        gui::CTextProvider* provider = context ? context->mTextProvider : nullptr;
        // Slot 6 of a phone's font set is a face for a screen half as wide as
        // the reference: on the high-resolution layout the top bar is drawn
        // as the HUD's other texts are there, in the large face (12) into a
        // box twice the size and halved, so it keeps its size in reference
        // units on every device.
        const float scale = mHighRes ? 2.0f : 1.0f;
        // Without a provider the textGen passed in is used as it came.
        if (provider) {
            provider->SetFont(mHighRes ? 12 : 6);
            const GVec2<int> box(static_cast<int>(mHudLabelsSize.x * scale),
                                 static_cast<int>(mHudLabelsSize.y * scale));
            textGen = provider->CreateTextGen(reinterpret_cast<const unsigned char*>(text.c_str()), box,
                                              gui::eTextAlignCenter, gui::eTextEffectNone, nullptr,
                                              gui::DoubleResolutionSprites(mServices.mContext));
        }
        gfxGuiSpriteDesc desc = textGen.CreateSprite(context, false);
        desc.mWidth /= scale;
        desc.mHeight /= scale;
        mSprites[p].first = NewSprite(mMarkBatch, position, desc, alpha);
    }
    Tint(mSprites[p].first, alpha);
    mSprites[p].second = {alpha, true};
}

} // namespace qor
