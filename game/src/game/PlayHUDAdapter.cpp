/*
 * Translates play's calls into the drawn HUD's labels, flags and layout fields. The HUD is the
 * only state: setters write straight into it and getters read it back, so nothing is cached here.
 * Numbers from play are cast to the HUD's enumerations, which the assertions below make valid, and
 * labels are range-checked before the cast.
 */
#include "game/PlayHUDAdapter.h"

#include "game/BrevinarHUD.h"

namespace qor {

// Play's numbers are the drawn HUD's.
namespace {

// Taking the HUD's side as a long lets enumerators of different types be compared without a cast
// at each assertion.
constexpr bool SameNumber(std::uint32_t a, long b) { return static_cast<long>(a) == b; }

} // namespace

// The methods below cast play's numbers without a table, so both sides must stay equal.
// Renumbering one of them stops the build here instead of showing the wrong label or phase.
static_assert(SameNumber(hud::LabelCentred, CBrevinarHUD::HUD_LABEL_CENTERED));
static_assert(SameNumber(hud::LabelScore, CBrevinarHUD::HUD_LABEL_SCORE));
static_assert(SameNumber(hud::LabelMultiplier, CBrevinarHUD::HUD_LABEL_MULTIPLIER));
static_assert(SameNumber(hud::LabelShotScore, CBrevinarHUD::HUD_LABEL_SHOT_SCORE));
static_assert(SameNumber(hud::LabelAction, CBrevinarHUD::HUD_LABEL_ACTION));
static_assert(SameNumber(hud::LabelRhythmBonus, CBrevinarHUD::HUD_LABEL_RHYTHM_BONUS));
static_assert(SameNumber(hud::LabelScoreGained, CBrevinarHUD::HUD_LABEL_SCORE_GAINED));
static_assert(SameNumber(hud::LabelMultGained, CBrevinarHUD::HUD_LABEL_MULT_GAINED));
static_assert(SameNumber(hud::kLabelCount, CBrevinarHUD::kLabels));
static_assert(SameNumber(hud::GlowOff, CBrevinarHUD::GLOW_OFF));
static_assert(SameNumber(hud::GlowPulse, CBrevinarHUD::GLOW_PULSE));
static_assert(SameNumber(hud::GlowOn, CBrevinarHUD::GLOW_ON));
static_assert(SameNumber(hud::PhaseCounting, CBrevinarHUD::MULT_COUNTING));
static_assert(SameNumber(hud::PhaseLastSecond, CBrevinarHUD::MULT_LAST_SECOND));
static_assert(SameNumber(hud::PhaseWarning, CBrevinarHUD::MULT_WARNING));
static_assert(SameNumber(hud::PhaseExpiring, CBrevinarHUD::MULT_EXPIRING));
static_assert(SameNumber(hud::PhaseHidden, CBrevinarHUD::MULT_HIDDEN));
static_assert(SameNumber(hud::PhaseSteady, CBrevinarHUD::MULT_STEADY));

namespace {

using HStrNS = CBrevinarHUD::HStrNS;

} // namespace

CPlayHUDAdapter::CPlayHUDAdapter(CBrevinarHUD* hud) : mHUD(hud) { mHUD->LoadSprites(); }

CPlayHUDAdapter::~CPlayHUDAdapter()
{
    mHUD->UnloadSprites();
    delete mHUD;
}

GVec2<float> CPlayHUDAdapter::PlacePosition(EPlace place) const
{
    const THUDConfig& c = *mHUD;
    switch (place) {
    case WaveTitle: return c.mWaveTitlePos;
    case Score: return c.mScorePos;
    case Bonus: return c.mShowboatBonusPos;
    case Result: return c.mCenteredMessagePos;
    case TimeExpired:
    case OutOfBounds: {
        const GVec2<float> p = place == TimeExpired ? c.mTimeExpiredPos : c.mOutOfBoundsPos;
        // Only these two places are scaled; the others return their layout position on either
        // screen size.
        if (!IsLargeScreen()) return p;
        // The layout's place is doubled; its move to the middle stays the
        // move, or the message would go as far again to the right.
        const float by = mHUD->mMiddleShift;
        // With p.x = 140 and a shift of 40, the unshifted 100 doubles to 200 and the shift brings
        // it to 240; doubling p.x whole would give 280.
        return GVec2<float>((p.x - by) * 2.0f + by, p.y * 2.0f);
    }
    }
    // Reached only by a value that is none of the named places.
    return GVec2<float>(0.0f, 0.0f);
}

void CPlayHUDAdapter::ShowMessage(std::uint32_t label, const char* text, EPlace place, GVec2<float> box,
                                  std::uint32_t font)
{
    if (label >= CBrevinarHUD::kLabels) return;
    const GVec2<float> still(0.0f, 0.0f);
    // The three last arguments are the hold time, target and speed that a flying message fills in;
    // a fixed label passes zeros. Null text becomes an empty string.
    mHUD->ShowMessage(static_cast<CBrevinarHUD::EHUDLabel>(label), HStrNS(text ? text : ""), PlacePosition(place), box,
                      font, 0.0f, still, still);
}

void CPlayHUDAdapter::HideMessage(std::uint32_t label)
{
    if (label < CBrevinarHUD::kLabels) mHUD->HideMessage(static_cast<CBrevinarHUD::EHUDLabel>(label));
}

void CPlayHUDAdapter::SetGlowState(std::uint32_t state)
{
    mHUD->SetGlowState(
        static_cast<CBrevinarHUD::EGlowStates>(state < CBrevinarHUD::GLOW_ON ? state : CBrevinarHUD::GLOW_ON));
}

void CPlayHUDAdapter::SetMultiplierPhase(std::uint32_t phase)
{
    // The phase is stored as given, without a range check, and the hold flag is left as it was.
    mHUD->mMultFadeStep = phase;
    // A new phase starts its countdown afresh: the multiplier labels' hold
    // timers start again (their hold times stay).
    for (unsigned k : {CBrevinarHUD::HUD_LABEL_MULTIPLIER, CBrevinarHUD::HUD_LABEL_MULT_GAINED})
        mHUD->mLabelElapsed[k] = 0.0f;
}

std::uint32_t CPlayHUDAdapter::GetMultiplierPhase() const { return mHUD->mMultFadeStep; }

void CPlayHUDAdapter::SetMultiplierHold(bool hold) { mHUD->mMultCountdownHeld = hold; }

void CPlayHUDAdapter::SetShowboatPanel(bool show, bool slideOut)
{
    mHUD->mShotScoreShown = show;
    mHUD->mShowboatMoving = slideOut;
}

void CPlayHUDAdapter::SetShooting(bool shooting) { mHUD->mShootingPhase = shooting; }

bool CPlayHUDAdapter::IsLargeScreen() const { return mHUD->mHighRes; }

GVec2<float> CPlayHUDAdapter::GetBox(EPlace place) const
{
    // Sizes come back as the layout has them, not doubled on the large screen as PlacePosition
    // doubles its positions. A place without a box gives a zero size.
    switch (place) {
    case WaveTitle: return mHUD->mWaveTitleSize;
    case TimeExpired: return mHUD->mTimeExpiredSize;
    case OutOfBounds: return mHUD->mOutOfBoundsSize;
    default: return GVec2<float>(0.0f, 0.0f);
    }
}

// Exactly 480 does not count as wide. This is independent of IsLargeScreen, which reads the HUD's
// own flag.
bool CPlayHUDAdapter::IsWideDisplay() const { return mHUD->mServices.mDisplayWidth > 480.0f; }

GVec2<float> CPlayHUDAdapter::GetPoint(const char* name) const
{
    const GVec2<float>* point = HUDConfigPair(*mHUD, name);
    // A caller cannot tell an unknown name from a point that really lies at the origin.
    return point ? *point : GVec2<float>(0.0f, 0.0f);
}

void CPlayHUDAdapter::ShowFlyingMessage(const TPatchMessage& m)
{
    // The label is signed in this structure, so negative values are dropped along with those past
    // the last label.
    if (m.mLabel < 0 || static_cast<unsigned>(m.mLabel) >= CBrevinarHUD::kLabels) return;
    // A negative font slot falls back to 0, while the upper end is not checked here. Position and
    // size are used as given, without the large-screen doubling.
    mHUD->ShowMessage(static_cast<CBrevinarHUD::EHUDLabel>(m.mLabel), HStrNS(m.mText ? m.mText : ""), m.mPosition,
                      m.mSize, static_cast<unsigned>(m.mFontSlot < 0 ? 0 : m.mFontSlot), m.mTime, m.mTarget, m.mSpeed);
}

} // namespace qor
