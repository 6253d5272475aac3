// The frame's presentation of play, before the engine draws a frame: the
// player's scores, multiplier, score feedback and the wave clock become
// settings and HUD labels, the HUD's parts and timer are switched, the HUD
// is drawn and the big centred messages are written. The scene itself is
// drawn by the engine.
//
//   setting                 written
//   score_feedback_alpha    1 for 2 s of wave clock after a feedback, else 0
//   wave_multiplier(_move)  "x%d" of the multiplier, truncated
//   wave_score_move         the last score gain (while the total is not 0)
//   wave_current_score      the total once a total was shown in play
//   bonus_action_label      the latest feedback text (states 2 to 4)
//   wave_clock              "%02d:%02d" seconds and hundredths left
//   in_game_messages        GOAL!! / EXCELLENT (5), MISS!! (6), GAME OVER (12)
#include <cstdio>
#include <cstring>
#include <string>

#include "game/BrevinarGame.h"
#include "game/CameraView.h"
#include "game/PlayServices.h"
#include "game/RenderHUD.h"
#include "game/SlideShootMeter.h"
#include "game/entities/Player.h"
#include "gui/game/Settings.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// Inclusive: a feedback at clock 5000 still shows at 7000 and is gone at 7001.
constexpr std::uint32_t kFeedbackShowMs = 2000;
constexpr std::uint32_t kTimerWarningMs = 8000;
constexpr hud::EPhase kPhaseShown = hud::PhaseSteady;
constexpr hud::EPhase kPhaseLeft = hud::PhaseHidden;
constexpr hud::ELabel kLabelCentred = hud::LabelCentred, kLabelScore = hud::LabelScore,
                      kLabelMultiplier = hud::LabelMultiplier, kLabelShotScore = hud::LabelShotScore,
                      kLabelAction = hud::LabelAction, kLabelGained = hud::LabelScoreGained,
                      kLabelMultGained = hud::LabelMultGained;
// The phase a label keeps when play resets the multiplier's timing.
bool PhaseEnded(std::uint32_t phase) { return phase == hud::PhaseExpiring || phase == hud::PhaseHidden; }

// Interned texts compare without regard to case.
bool Same(const char* a, const char* b) { return HStrNS(a ? a : "") == HStrNS(b ? b : ""); }

} // namespace

// Minutes are never split off: 65430 ms gives "65:43", and 100 seconds or more simply take a third
// digit. Hundredths are cut, not rounded, so the last 9 ms already read "00:00".
std::string WaveClockText(std::uint32_t remainingMs)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u", remainingMs / 1000u, (remainingMs % 1000u) / 10u);
    return text;
}

// The settings double as the record of what was last shown: most labels go to the HUD only when
// their text differs from the stored one, so a label's movement is not restarted every frame. The
// order matters, since the action label and RenderHUDState read multiplier settings written
// earlier in the same frame.
void CBrevinarGame::OnRender(unsigned int elapsed)
{
    if (!mSettings || !mPlayer) return;
    DrawDebugLayers();
    gui::CSettings& settings = *mSettings;
    const bool high = mRenderHUD && mRenderHUD->IsHighRes();
    const GVec2<float> smallBox = high ? GVec2<float>(80.0f, 50.0f) : GVec2<float>(40.0f, 25.0f);
    const GVec2<float> labelBox = high ? GVec2<float>(120.0f, 50.0f) : GVec2<float>(60.0f, 25.0f);
    const std::uint32_t font = high ? 12u : 1u;

    // 1. How long the score feedback shows.
    const bool feedbackUp = mScoreFeedbackTime != 0 && mWaveClock <= mScoreFeedbackTime + kFeedbackShowMs;
    // A feedback time of 0 stands for no feedback at all, so one stamped at clock 0 would not
    // show.
    settings.SetTReal(HStrNS("score_feedback_alpha"), feedbackUp ? 1.0f : 0.0f);

    // 2. The multiplier.
    char m[21];
    // A multiplier of 2.75 reads "x2", so nothing is redrawn until the next whole number is
    // reached.
    std::snprintf(m, sizeof m, "x%d", static_cast<int>(mPlayer->mMultiplier));
    const HStrNS multMove("wave_multiplier_move"), mult("wave_multiplier");
    // Must be written before the score labels, because RenderActionLabel shows this setting as the
    // multiplier gained.
    if (!Same(m, settings.GetString(multMove))) settings.SetString(multMove, m);
    if (!Same(m, settings.GetString(mult))) {
        settings.SetString(mult, m);
        if (mRenderHUD) {
            mRenderHUD->ShowMessage(kLabelMultiplier, m, "multiplierFinalPos", smallBox, font, 0.0f, nullptr, nullptr);
            mRenderHUD->SetMessagePhase(hud::PhaseCounting);
        }
    }

    // 3. The score labels.
    const std::uint32_t total = mPlayer->GetTotalScore();
    // While the total is 0 the old labels stay, and a pending feedback is kept waiting rather than
    // consumed.
    if (total != 0) {
        char g[24];
        std::snprintf(g, sizeof g, "%u", mPlayer->mLastPoints);
        bool gainMoved = false;
        const HStrNS scoreMove("wave_score_move");
        // Two equal gains in a row give the same text, so the second does not count as moved;
        // RenderActionLabel then shows the gain itself.
        if (!Same(g, settings.GetString(scoreMove))) {
            settings.SetString(scoreMove, g);
            if (mRenderHUD)
                mRenderHUD->ShowMessage(kLabelGained, g, "scoreGainedPos", labelBox, font, 2.0f, "scoreFinalPos",
                                        "scoreGainedSpeed");
            gainMoved = true;
        }
        char t[24];
        std::snprintf(t, sizeof t, "%u", total);
        const HStrNS current("wave_current_score");
        // mShownTotalScore is set further down, in a live frame only. From 0, a first total of 500
        // is thus noted in one frame and written in the next.
        if (mShownTotalScore != 0 && !Same(t, settings.GetString(current))) {
            settings.SetString(current, t);
            if (mRenderHUD)
                mRenderHUD->ShowMessage(kLabelScore, t, "scoreFinalPos", GVec2<float>(60.0f, 25.0f), font, 0.0f,
                                        nullptr, nullptr);
        }
        if (StateIs(TPlayStateInfo::kLive)) {
            if (mPlayer->mScoreFeedbackPending) RenderActionLabel(g, gainMoved);
            mShownTotalScore = total;
        }
    }

    // 4. The clock.
    const std::uint32_t used = mWaveClock - mShootClock;
    // The time in mShootClock is not charged to the wave: with a wave time of 60000, a wave clock
    // of 25000 and a shoot clock of 5000, 20000 is used and 40000 is left. Past the limit the
    // unsigned subtraction would wrap to a huge time, hence the 0.
    const std::uint32_t left = used > mWaveTime ? 0u : mWaveTime - used;
    const std::string c = WaveClockText(left);
    const HStrNS clock("wave_clock");
    if (!Same(c.c_str(), settings.GetString(clock))) {
        settings.SetString(clock, c.c_str());
        if (mRenderHUD) mRenderHUD->SetTimerText(c.c_str());
    }

    // 5. The shot's score while shooting.
    if (mState == EPlayState::Shooting && mRenderHUD) {
        const int v = static_cast<int>(mPlayer->GetScore(PSC_ShowboatBonus)) + mShotBonus;
        char s[24];
        std::snprintf(s, sizeof s, "%d", v);
        if (v != 0 && !Same(s, settings.GetString(HStrNS("shooting_score"))))
            mRenderHUD->ShowMessage(kLabelShotScore, s, "showboatBonusPos", GVec2<float>(55.0f, 25.0f), 0, 0.0f,
                                    nullptr, nullptr);
    }

    // 6. What the HUD shows, and drawing it.
    if (mRenderHUD) RenderHUDState(m, left, elapsed);

    // 7. The centred message of the play state.
    const char* message = nullptr;
    // In any other state the message stays null and the setting keeps its last text.
    if (mState == EPlayState::Goal)
        message = mShootMeter && mShootMeter->IsTrickShootTime() ? "EXCELLENT" : "GOAL!!";
    else if (mState == EPlayState::Miss)
        message = "MISS!!";
    else if (mState == EPlayState::Defeat)
        message = "GAME OVER";
    const HStrNS messages("in_game_messages");
    if (message && !Same(message, settings.GetString(messages))) {
        settings.SetString(messages, message);
        if (mState == EPlayState::Defeat && mRenderHUD) {
            // The box of the goal's and the miss's words, so the layout's
            // one centred place centres it as it does them.
            const GVec2<float> box =
                mRenderHUD->IsWideDisplay() ? GVec2<float>(460.0f, 100.0f) : GVec2<float>(230.0f, 50.0f);
            // Only the defeat is drawn from here; the other words just reach the setting. The
            // setting holds the untranslated text, so the comparison above does not depend on the
            // language.
            mRenderHUD->ShowMessage(kLabelCentred, Tr("GAME OVER"), "gameOverPos", box, 7, 0.0f, nullptr, nullptr);
        }
    }
}

// Runs once per feedback, as it clears the pending flag and plays the sound even without a HUD.
// The caller has checked the player and the settings; gainMoved tells that this frame already sent
// the gain label on its way.
void CBrevinarGame::RenderActionLabel(const char* gain, bool gainMoved)
{
    gui::CSettings& settings = *mSettings;
    const bool high = mRenderHUD && mRenderHUD->IsHighRes();
    const GVec2<float> labelBox = high ? GVec2<float>(120.0f, 50.0f) : GVec2<float>(60.0f, 25.0f);
    const HStrNS action("bonus_action_label");
    const char* f = mPlayer->GetScoreFeedback();
    if (!Same(f, settings.GetString(action))) settings.SetString(action, f);
    // Read back rather than taken from the feedback: when the two differ only in case, the stored
    // spelling is the one drawn.
    const std::string label = settings.GetString(action);
    const bool nearMiss = Same(label.c_str(), "NEAR MISS!");
    if (mRenderHUD) {
        if (nearMiss) {
            mRenderHUD->HideMessage(kLabelMultGained);
            const std::uint32_t phase = mRenderHUD->GetMessagePhase();
            // A near miss restarts the multiplier's counting, but must not revive one that is
            // already expiring or hidden.
            if (!PhaseEnded(phase)) mRenderHUD->SetMessagePhase(hud::PhaseCounting);
        }
        mRenderHUD->ShowMessage(kLabelAction, label.c_str(), nearMiss ? "nearMissLabelSize" : "actionLabelSize",
                                high ? GVec2<float>(240.0f, 50.0f) : GVec2<float>(120.0f, 25.0f), 0, 2.0f, nullptr,
                                nullptr);
        // A near miss and "ZONE" show no multiplier gain, so a label left from an earlier action
        // is hidden instead.
        if (!nearMiss && !Same(label.c_str(), "ZONE"))
            mRenderHUD->ShowMessage(kLabelMultGained, Tr(settings.GetString(HStrNS("wave_multiplier_move"))),
                                    "multGainedPos", labelBox, high ? 12u : 1u, 2.0f, "multGainedFinalPos",
                                    "multGainedSpeed");
        else
            mRenderHUD->HideMessage(kLabelMultGained);
        // Showing the label again would replace the movement OnRender has just begun from
        // "scoreGainedPos".
        if (!gainMoved)
            mRenderHUD->ShowMessage(kLabelGained, gain, "miscScorePos", labelBox, 1, 2.0f, "scoreFinalPos",
                                    "miscScoreSpeed");
    }
    mPlayer->mScoreFeedbackPending = false;
    const std::uint32_t kind = mPlayer->mScoreFeedbackKind;
    if (mServices) mServices->PlayInGameSound(kind == 0 ? 57u : kind == 3 ? 58u : 33u, 1.0f);
}

// Needs a HUD, which the caller checks. The shown flags are read into a copy, changed and put back
// whole, so the fields not touched here keep their values.
void CBrevinarGame::RenderHUDState(const char* multiplier, std::uint32_t remainingMs, unsigned int elapsed)
{
    IRenderHUD& hud = *mRenderHUD;
    const bool high = hud.IsHighRes();
    const GVec2<float> smallBox = high ? GVec2<float>(80.0f, 50.0f) : GVec2<float>(40.0f, 25.0f);
    const std::uint32_t font = high ? 12u : 1u;
    // Without services the screen counts as "Game", so play is still drawn.
    const HStrNS screen = mServices ? mServices->GetCurrentStateName() : HStrNS("Game");
    const bool inGame = screen == HStrNS("Game") || screen == HStrNS("GamePopUp");
    const bool paused = screen == HStrNS("GamePaused");
    IRenderHUD::TShown shown = hud.GetShown();
    if (inGame) {
        if (mState == EPlayState::Skating) {
            // Reads the setting OnRender has just written. At "x1" the label is sent only when the
            // phase is not yet steady, so a reset multiplier is shown once and then rests; any
            // higher one is kept counting.
            if (Same(mSettings->GetString(HStrNS("wave_multiplier")), "x1")) {
                if (hud.GetMessagePhase() != kPhaseShown) {
                    hud.ShowMessage(kLabelMultiplier, multiplier, "multiplierFinalPos", smallBox, font, 0.0f, nullptr,
                                    nullptr);
                    hud.SetMessagePhase(kPhaseShown);
                }
            } else {
                hud.SetMessagePhase(hud::PhaseCounting);
            }
        }
        hud.SetHUDAlpha(0, 1.0f);
        shown.mPlayParts = StateIs(TPlayStateInfo::kLive);
        shown.mTimerWanted = mSettings->GetInt(HStrNS("mode_id")) == 1;
        // The last 8 seconds, 8000 ms included, bring up the timer in every mode. mTimerAllowed is
        // set apart from this, so a state without a timer still withholds it.
        if (remainingMs <= kTimerWarningMs) {
            shown.mTimerWanted = true;
            shown.mTimerWarning = true;
        } else {
            shown.mTimerWarning = false;
        }
        shown.mTimerAllowed = !StateIs(TPlayStateInfo::kNoTimer);
        hud.SetShown(shown);
    } else {
        bool anyShown = false;
        for (std::uint32_t part = 0; part < IRenderHUD::kParts; ++part)
            anyShown = anyShown || hud.GetHUDAlpha(part) != 0.0f;
        // Once every part has an alpha of 0 there is nothing left to switch off, and the flags,
        // glow and phase are left alone.
        if (anyShown) {
            shown.mPlayParts = false;
            shown.mTimerAllowed = false;
            hud.SetShown(shown);
            hud.SetGlowState(hud::GlowOff);
            hud.SetMessagePhase(kPhaseLeft);
        }
    }
    if (StateIs(TPlayStateInfo::kHidesMessages) || paused) hud.HideInGameMessages();
    // Pausing hides the labels while their settings stay unchanged, so OnRender would see no
    // difference and not send them again. The flag makes the first frame back in play show the
    // score and multiplier once more.
    if (paused) mShowScoresAfterPause = true;
    if (inGame && mShowScoresAfterPause) {
        char t2[65];
        std::snprintf(t2, sizeof t2, "%u", mPlayer->GetTotalScore());
        hud.ShowMessage(kLabelScore, t2, "miscScorePos", GVec2<float>(60.0f, 25.0f), font, 0.0f, nullptr, nullptr);
        hud.ShowMessage(kLabelMultiplier, multiplier, "multiplierFinalPos", smallBox, font, 0.0f, nullptr, nullptr);
        const std::uint32_t phase = hud.GetMessagePhase();
        if (!PhaseEnded(phase)) hud.SetMessagePhase(hud::PhaseCounting);
        mShowScoresAfterPause = false;
    }
    const float seconds = static_cast<float>(elapsed) / 1000.0f;
    // On other screens the HUD is not rendered as a whole; only its timer sprites are added.
    if (inGame || paused || StateIs(TPlayStateInfo::kAfterPlay))
        hud.Render(seconds);
    else
        hud.AddTimerSprites(seconds);
}

// Takes ownership and deletes the previous HUD first, so the HUD already held must not be passed
// in again; null just drops it. mRenderHUDOverHUD is cleared here, so a caller that wants it set
// must do so afterwards.
void CBrevinarGame::AdoptRenderHUD(IRenderHUD* hud)
{
    delete mRenderHUD;
    mRenderHUD = hud;
    mRenderHUDOverHUD = false;
}

// Called at every load: an existing view is kept, and without an engine or a camera the manager's
// view is left as it is, so a later load can try again.
void CBrevinarGame::AttachCameraView()
{
    if (mCameraView) return;
    CEngine* engine = mContext->mEngine;
    if (!engine || !engine->GetCamera().IsOk()) return;
    mCameraView = new CEngineCameraView(engine);
    mCameraManager.mView = mCameraView;
}

void CBrevinarGame::DetachCameraView()
{
    // The manager lets go of the view before it is deleted, so it is never left with a dangling
    // pointer. A second call does no harm.
    mCameraManager.mView = nullptr;
    delete mCameraView;
    mCameraView = nullptr;
}

void CBrevinarGame::RegisterRender()
{
    // Loading can happen many times, and a second registration would have OnRender run twice a
    // frame.
    if (mRenderRegistered) return;
    CEngine* engine = mContext->mEngine;
    if (!engine) return;
    engine->RegisterOnPreRenderCallback(dtl::bind_method<&CBrevinarGame::OnRender>(this));
    mRenderRegistered = true;
}

// The callback is bound to this object, so it has to be removed before the object goes. The same
// method and object are bound again to name the registration; the flag is dropped even when there
// is no engine to tell.
void CBrevinarGame::UnregisterRender()
{
    if (!mRenderRegistered) return;
    mRenderRegistered = false;
    if (CEngine* engine = mContext->mEngine)
        engine->UnRegisterOnPreRenderCallback(dtl::bind_method<&CBrevinarGame::OnRender>(this));
}

} // namespace qor
