// The message labels frame by frame: the multiplier's time-out, the fades
// towards each label's target, the flights of the points and multiplier
// just gained, the hold timers of the dynamic labels, and the refill of
// the in-game text batch on the frames that need it.
#include <cmath>

#include "game/BrevinarHUD.h"
#include "game/BrevinarHUDParts.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
using hudparts::Item;
using hudparts::kEpsilon;
using hudparts::White;

bool HasFirst(const dtl::vector<CBrevinarHUD::TSpriteEntry>& slots) { return !slots.empty() && slots[0].first.IsOk(); }

// A label's alpha goes this much a second towards its target.
constexpr float kFadeRate = 2.0f;

// One frame of the multiplier gained's flight on one axis, towards a target
// left of or above it (one the other way is not followed). It goes at its
// speed or, if that is too slow to get there before the label's fade ends
// in `left` seconds, fast enough to: it lands on the target as it vanishes
// and never passes it.
float FlightStep(float at, float target, float speed, float dt, float left)
{
    if (!(at > target)) return at;
    const float rest = at - target;
    const float needed = left > dt ? rest * dt / left : rest;
    const float step = std::fmax(std::fabs(speed) * dt, needed);
    return step >= rest ? target : at - step;
}

} // namespace

void CBrevinarHUD::HoldTimer(unsigned k, float dt)
{
    const float a = mSprites[kLabelEntry + k].second.first;
    if (a != 1.0f || !(mLabelDuration[k] > 0.0f)) return;
    if (mLabelElapsed[k] >= mLabelDuration[k]) {
        HideMessage(static_cast<EHUDLabel>(k));
        mLabelDuration[k] = 0.0f;
        mLabelElapsed[k] = 0.0f;
    } else {
        mLabelElapsed[k] += dt;
    }
}

void CBrevinarHUD::HoldTimers(float dt)
{
    for (unsigned k = HUD_LABEL_ACTION; k < kLabels; ++k) HoldTimer(k, dt);
}

void CBrevinarHUD::ShowInGameMessages(float dt)
{
    // Step 1: the multiplier's time-out, at most one step a frame.
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sTimeOut("multiplier_time_out");
    if (mMultFadeStep > MULT_STEADY) {
        mMultFadeStep = MULT_EXPIRING;
    } else if (mMultFadeStep == MULT_COUNTING || mMultFadeStep == MULT_WARNING || mMultFadeStep == MULT_LAST_SECOND) {
        if (mMultFadeStep == MULT_COUNTING) mTimeOutSoundPlayed = false;
        if (!mMultCountdownHeld && mServices.mSettings) {
            const int left = mServices.mSettings->GetInt(sTimeOut);
            if (mMultFadeStep == MULT_COUNTING && left <= 3000)
                mMultFadeStep = MULT_WARNING;
            else if (mMultFadeStep == MULT_WARNING && left <= 1000)
                mMultFadeStep = MULT_LAST_SECOND;
            else if (mMultFadeStep == MULT_LAST_SECOND && left == 0)
                mMultFadeStep = MULT_EXPIRING;
        }
    }

    // Step 2: rebuild only when something drawn in the batch changes. The
    // number labels count too, so a number changes on the frame it changes
    // rather than whenever something else rebuilds, and each label asks only
    // while it moves, so a frame where nothing changed rebuilds nothing.
    bool rebuild = mShootingPhase;
    for (unsigned k : {HUD_LABEL_CENTERED, HUD_LABEL_ACTION, HUD_LABEL_RHYTHM_BONUS}) {
        const TSpriteEntry& e = mSprites[kLabelEntry + k];
        rebuild = rebuild || (e.first.IsOk() && e.second.second);
    }
    for (unsigned k : {HUD_LABEL_SCORE, HUD_LABEL_MULTIPLIER, HUD_LABEL_SCORE_GAINED, HUD_LABEL_MULT_GAINED})
        rebuild = rebuild || (HasFirst(mNumberSprites[Display(k)]) && mSprites[kLabelEntry + k].second.second);
    // The multiplier blinks and swells by its time-out state.
    const bool timing =
        mMultFadeStep == MULT_WARNING || mMultFadeStep == MULT_LAST_SECOND || mMultFadeStep == MULT_EXPIRING;
    rebuild = rebuild || (timing && HasFirst(mNumberSprites[3]));
    // The shot score while it fades or slides.
    if (HasFirst(mNumberSprites[4]) && mSprites[kLabelEntry + HUD_LABEL_SHOT_SCORE].second.second) {
        const float a = mSprites[kLabelEntry + HUD_LABEL_SHOT_SCORE].second.first;
        rebuild = rebuild || mShowboatMoving || (mShotScoreShown ? a < 1.0f : a > 0.0f);
    }

    if (!rebuild) {
        HoldTimers(dt);
        return;
    }
    mTextBatch.Clear();
    mTextBatch.SetMode(kBlend, true);
    for (unsigned k = 0; k < kLabels; ++k) LabelFrame(k, dt);
    // A label's time grows while it is drawn; one whose hold has run out
    // is hidden here as on a quiet frame. Without this, a number that keeps
    // the batch rebuilding would hold every dynamic label on screen.
    for (unsigned k = HUD_LABEL_ACTION; k < kLabels; ++k) {
        if (mSprites[kLabelEntry + k].second.first != 1.0f || !(mLabelDuration[k] > 0.0f)) continue;
        if (mLabelElapsed[k] < mLabelDuration[k]) continue;
        HideMessage(static_cast<EHUDLabel>(k));
        mLabelDuration[k] = 0.0f;
        mLabelElapsed[k] = 0.0f;
    }
}

void CBrevinarHUD::LabelFrame(unsigned k, float dt)
{
    if (mShootingPhase && (k == HUD_LABEL_CENTERED || k == HUD_LABEL_RHYTHM_BONUS || k == HUD_LABEL_MULT_GAINED))
        return;
    TSpriteEntry& own = mSprites[kLabelEntry + k];
    if (k == HUD_LABEL_SHOT_SCORE) {
        if (HasFirst(mNumberSprites[4]) && own.second.second) {
            ShowboatIn(dt, HUD_LABEL_SHOT_SCORE);
            HoldTimers(dt);
        }
        return;
    }
    const bool taken =
        k == HUD_LABEL_MULTIPLIER ||
        ((k == HUD_LABEL_CENTERED || k == HUD_LABEL_ACTION || k == HUD_LABEL_RHYTHM_BONUS) && own.first.IsOk()) ||
        (k == HUD_LABEL_SCORE && HasFirst(mNumberSprites[1])) ||
        ((k == HUD_LABEL_SCORE_GAINED || k == HUD_LABEL_MULT_GAINED) && HasFirst(mNumberSprites[0]));
    if (!taken) return;

    const float target = mLabels[k].mAlpha;
    float& a = own.second.first;
    const float glyphWidth = Item(mDigitDescs[1], 0).mWidth;
    const bool flying = k == HUD_LABEL_SCORE_GAINED || k == HUD_LABEL_MULT_GAINED;
    TMove& move = k == HUD_LABEL_SCORE_GAINED ? mScoreGainedMove : mMultGainedMove;
    const int display = Display(k);
    auto place = [&](const GVec2<float>& at) {
        dtl::vector<TSpriteEntry>& slots = mNumberSprites[display];
        const std::uint32_t n = SlotCount(k);
        for (std::uint32_t i = 0; i < n; ++i) slots[i].first.SetPosition(at.x + float(i) * glyphWidth, at.y);
    };

    if (k == HUD_LABEL_MULTIPLIER) {
        FadeMultipliers(dt, HUD_LABEL_MULTIPLIER, target >= a);
    } else {
        if (flying && target < a) {
            GVec2<float>& c = move.mCurrent;
            if (k == HUD_LABEL_SCORE_GAINED) {
                if (c.x < move.mTarget.x) c.x += move.mSpeed.x * dt;
                if (c.y > move.mTarget.y) c.y -= move.mSpeed.y * dt;
            } else {
                // The fade ends when the alpha comes within the tolerance of 0.
                const float left = std::fmax(a - kEpsilon, 0.0f) / kFadeRate;
                c.x = FlightStep(c.x, move.mTarget.x, move.mSpeed.x, dt, left);
                c.y = FlightStep(c.y, move.mTarget.y, move.mSpeed.y, dt, left);
            }
            place(c);
        }
        const float step = target > a ? kFadeRate * dt : target < a ? -kFadeRate * dt : 0.0f;
        a += step;
        if (k == HUD_LABEL_ACTION) mSprites[kActionCompanion].second.first += step;
    }
    const float top = k == HUD_LABEL_CENTERED ? 0.9f : 1.0f;
    a = a < 0.0f ? 0.0f : a > top ? top : a;

    // Drawing, in the label's own order.
    if (k == HUD_LABEL_CENTERED || k == HUD_LABEL_ACTION || k == HUD_LABEL_RHYTHM_BONUS) {
        if (k == HUD_LABEL_ACTION) {
            TSpriteEntry& companion = mSprites[kActionCompanion];
            float& c = companion.second.first;
            c = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
            if (std::fabs(a) <= kEpsilon) c = 0.0f;
            companion.first.SetColor(White(c));
            mTextBatch.Add(companion.first, false);
        }
        own.first.SetColor(White(a));
        mTextBatch.Add(own.first, false);
    } else if (k == HUD_LABEL_MULTIPLIER) {
        dtl::vector<TSpriteEntry>& slots = mNumberSprites[3];
        const std::uint32_t n = SlotCount(k);
        for (std::uint32_t i = 0; i < n; ++i) {
            const gfxGuiSprite& sprite = slots[i].first;
            if (mMultFadeStep == MULT_EXPIRING) {
                gfxGuiSpriteDesc glyph = i == 0 ? mTextDescs[7] : Item(mDigitDescs[1], mNumberDigits[3][i - 1]);
                if (a > kEpsilon && i < mDigitSizes.size()) {
                    // The expiring multiplier swells as it fades.
                    mDigitSizes[i].x += 50.0f * dt;
                    mDigitSizes[i].y += 50.0f * dt;
                    glyph.mWidth = mDigitSizes[i].x;
                    glyph.mHeight = mDigitSizes[i].y;
                } else {
                    a = 0.0f;
                    mMultFadeStep = MULT_HIDDEN;
                }
                sprite.SetSpriteDesc(glyph);
            }
            sprite.SetColor(White(mMultFadeStep == MULT_HIDDEN ? 0.0f : a));
            mTextBatch.Add(sprite, false);
        }
    } else {
        dtl::vector<TSpriteEntry>& slots = mNumberSprites[display];
        const std::uint32_t n = SlotCount(k);
        for (std::uint32_t i = 0; i < n; ++i) {
            slots[i].first.SetColor(White(a));
            mTextBatch.Add(slots[i].first, false);
        }
    }

    // Settled labels stop asking for rebuilds; the hidden multiplier moves
    // no more whatever its alpha.
    const bool settled =
        std::fabs(a - target) <= kEpsilon || (k == HUD_LABEL_MULTIPLIER && mMultFadeStep == MULT_HIDDEN);
    own.second.second = !settled;
    // Within the tolerance the label is where it was going: a fade that ends
    // a rounding step short of 0 is 0, so nothing goes on asking for it.
    if (std::fabs(a - target) <= kEpsilon) a = target;
    mLabelElapsed[k] += dt;
}

} // namespace qor
