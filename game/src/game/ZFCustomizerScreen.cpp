// The customiser's set-up screen: entering, the per-update behaviour,
// leaving, and the synchronisation of the team and skin choosers.
#include <cmath>
#include <string>

#include "game/GameDocs.h"
#include "game/Report.h"
#include "game/ZFCustomizer.h"
#include "game/entities/HumanEntity.h"
#include "gui/MultiPicture.h"
#include "gui/SliderChooser.h"
#include "gui/base/CControl.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

using HStrNS = CZFCustomizer::HStrNS;

// Pairs a control's name in the interface with its key in the position document. The two differ
// for one row, where "VrelTeamIcons" is placed by the key "TeamIcons".
struct TPlaced {
    const char* mControl;
    const char* mKey;
};

// Row i belongs to mPositions[i]: ReadPositionTable fills the array by this order and
// PlaceControls reads it back the same way, so rows may be reordered freely but the count must
// match kPlacedControls.
constexpr TPlaced kPlaced[CZFCustomizer::kPlacedControls] = {
    {"GamesetupBackground", "SetupBackground"},   {"TeamLogoBIG", "TeamLogoBIG"},
    {"PlayerNameLabel", "PlayerNameLabel"},       {"PlayerNumberLabel", "PlayerNumberLabel"},
    {"PlayerNameButton", "PlayerNameButton"},     {"PlayerNumberButton", "PlayerNumberButton"},
    {"SkinSelectionTitle", "SkinSelectionTitle"}, {"PlayerSkinIcons", "PlayerSkinIcons"},
    {"TeamSelectionTitle", "TeamSelectionTitle"}, {"VrelTeamIcons", "TeamIcons"},
    {"TeamSelectedName", "TeamSelectedName"},
};

constexpr unsigned kPropAlpha = 8;
constexpr unsigned kPropFocusable = 9;

// Reads one table of the document into `positions`; false, with the key
// in `bad`, for an entry that is not two finite numbers.
bool ReadPositionTable(const res::CResLock& table, bool on,
                       std::array<CZFCustomizer::TScreenPosition, CZFCustomizer::kPlacedControls>& positions,
                       const char*& bad)
{
    if (table.GetType() == res::eNull) return true;
    if (table.GetType() != res::eDict) {
        bad = on ? "onscreen" : "offscreen";
        return false;
    }
    for (std::uint32_t i = 0; i < CZFCustomizer::kPlacedControls; ++i) {
        const res::CResLock entry = table(HStrNS(kPlaced[i].mKey));
        if (entry.GetType() == res::eNull) continue;
        float xy[2] = {0.0f, 0.0f};
        // The type and count tests come first so that elements 0 and 1 are fetched only from an
        // array of exactly two; the finite tests then look at values that were really read.
        if (entry.GetType() != res::eArray || entry.GetCount() != 2 || !ReadNumber(entry.ArrayVal(0), xy[0]) ||
            !ReadNumber(entry.ArrayVal(1), xy[1]) || !std::isfinite(xy[0]) || !std::isfinite(xy[1])) {
            bad = kPlaced[i].mKey;
            return false;
        }
        // Writes go to the caller's scratch array, so entries stored before a later bad one never
        // reach the screen.
        CZFCustomizer::TScreenPosition& p = positions[i];
        (on ? p.mOn : p.mOff) = GVec2<float>(xy[0], xy[1]);
        (on ? p.mHasOn : p.mHasOff) = true;
    }
    return true;
}

// A whole-number setting as the screen reads it: the fraction dropped; NaN
// and values beyond the 32 bits 0 (the chooser and the model then show the
// first entry).
int SignedSetting(float value)
{
    // The test is negated so that NaN, which fails every comparison, lands here too; converting
    // such a value to int would be undefined. The bound is the largest float below 2^31 and is
    // itself excluded. 2.9 gives 2 and -1.0 gives -1.
    if (!(value > -2147483520.0f && value < 2147483520.0f)) return 0;
    return static_cast<int>(value);
}

std::uint32_t UnsignedSetting(float value)
{
    if (!(value > 0.0f)) return 0;
    // 4294967040 is the largest float below 2^32; from there up the result saturates instead of
    // overflowing the cast. Unlike SignedSetting, negative input has already become 0.
    if (value >= 4294967040.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

} // namespace

bool CZFCustomizer::SetScreenPositions(const res::CResLock& document)
{
    // Both tables are read into a local array and copied to mPositions only when both are good. A
    // null document passes too and clears every position, since no entry gets its flag set.
    std::array<TScreenPosition, kPlacedControls> read{};
    const char* bad = nullptr;
    bool fine = document.GetType() == res::eNull || document.GetType() == res::eDict;
    if (!fine) bad = "its root";
    fine = fine && ReadPositionTable(document(HStrNS("onscreen")), true, read, bad) &&
           ReadPositionTable(document(HStrNS("offscreen")), false, read, bad);
    if (!fine) {
        ReportPlayProblem("\"%s\" is refused: %s is not a position of two numbers", kScreenPositionsFile,
                          bad ? bad : "an entry");
        mPositions = {};
        return false;
    }
    mPositions = read;
    return true;
}

std::string CZFCustomizer::CutNick(const char* nick)
{
    std::string cut;
    std::uint32_t characters = 0;
    for (const char* p = nick ? nick : ""; *p; ++p) {
        // A character starts at every byte that does not continue one.
        const auto byte = static_cast<unsigned char>(*p);
        // Continuation bytes have the form 10xxxxxx, and the short-circuit keeps them from being
        // counted. In C3 A9 only C3 counts. The loop stops at the ninth character's first byte,
        // after all bytes of the eighth were copied.
        if ((byte & 0xC0u) != 0x80u && ++characters > kNickCharacters) break;
        cut.push_back(*p);
    }
    return cut;
}

void CZFCustomizer::SetTeamName(gui::CSettings& settings, std::uint32_t team) const
{
    settings.SetString(HStrNS("team_name"), GetTeamName(team).c_str());
}

// Uses mHost unchecked, so the caller must have tested it, as Update does. A control with only one
// of its two places known is moved in that direction alone.
void CZFCustomizer::PlaceControls(bool onScreen) const
{
    for (std::uint32_t i = 0; i < kPlacedControls; ++i) {
        const TScreenPosition& p = mPositions[i];
        if (!(onScreen ? p.mHasOn : p.mHasOff)) continue;
        if (gui::CControl* control = mHost->FindControl(HStrNS(kPlaced[i].mControl)))
            control->SetPosition(onScreen ? p.mOn : p.mOff, false);
    }
}

void CZFCustomizer::RefreshModel()
{
    // Counts requests, including those for which UpdatePlayerModel makes no texture.
    ++mModelRefreshes;
    (void)UpdatePlayerModel();
}

void CZFCustomizer::OnEnter()
{
    mEnterTime = 0;
    mSelectionTime = 0;
    mOnScreen = false;
    mLayerOnTop = true;
    if (!mHost) return;
    CHumanEntity* player = mHost->GetPlayer();
    // Must happen before the first Update, which detaches the controller. OnLeave restores the
    // saved one without clearing it, so a later visit keeps it while it is still valid.
    if (!mSavedCameraController.IsOk()) mSavedCameraController = gutRootInterp(mHost->GetCameraRootController());
    mHost->SetCameraFov(kCameraFov);
    if (player) {
        player->RestartStateMachine();
        player->SetPosTeleport(GVec3<float>(mSlideIn + kSkaterX, 0.0f, kSkaterZ));
        player->SetAnimRootFollow(false);
        player->SetVisible(true);
    }
    mRotationTime = 0.0f;
    mHost->TakeGuiLayer();
    mSlideIn = kSlideStart;
    mSlideOut = 0.0f;
    gui::CSettings* settings = mHost->GetSettings();
    if (settings) {
        mCurrentTeam = UnsignedSetting(settings->GetTReal(HStrNS("selected_team")));
        mCurrentSkin = UnsignedSetting(settings->GetTReal(HStrNS("selected_skin")));
        SetTeamName(*settings, mCurrentTeam);
    }
    // Makes Update call PlayerUpdate at once rather than after the settling time, so the skater is
    // dressed early in the visit.
    mModelDirty = true;
    mSkinFirstSync = true;
    mTeamFirstSync = true;
    (void)PrepareRealTimeJersey();
    // OnLeave stores 1 here after the player edits the name; this block is then skipped, so the
    // community nick does not overwrite the player's own choice. Otherwise mNick becomes the
    // baseline OnLeave compares against.
    if (settings && settings->GetInt(HStrNS("has_changed")) == 0) {
        HStrNS gameCenter;
        if (IsGCAvailable(gameCenter)) {
            // The name written is the cut text itself: the interned nick
            // may spell it with another letter case.
            const std::string cut = CutNick(gameCenter.c_str());
            mNick = HStrNS(cut.c_str());
            settings->SetString(HStrNS("player_name"), cut.c_str());
        } else {
            mNick = HStrNS(settings->GetString(HStrNS("player_name")));
        }
        if (mOutbox) mOutbox->QueueChangeUserNick(mNick);
    }
}

void CZFCustomizer::Update(const TStepRecord& step)
{
    if (!mHost) return;
    const std::uint32_t elapsed = step.mStepMs;
    if (gui::CControl* play = mHost->FindControl(HStrNS("PlayButton"))) {
        play->SetPropertyTReal(kPropAlpha, 1.0f, true);
        play->SetPropertyBool(kPropFocusable, true);
    }
    const HStrNS state = mHost->GetCurrentStateName();
    const HStrNS load("GameSetupLoad");
    const HStrNS next("NextGameSetup");
    const HStrNS back("BackGameSetup");
    const HStrNS setup("GameSetup");
    CHumanEntity* player = mHost->GetPlayer();
    // While loading, neither the slides nor the entry and selection timers advance.
    if (state == load) return;
    if (state == next || state == back) {
        PlaceControls(false);
        // The limit is tested before adding, so one update may overshoot. With 300 ms steps the
        // offset runs 1.5, 3.0, 4.5 and then settles at 4.0.
        mSlideOut =
            mSlideOut >= kSlideStart ? kSlideStart : mSlideOut + kSlideSpeed * static_cast<float>(elapsed) / 1000.0f;
        if (player) player->mRootInterp.SetPos(GVec3<float>(mSlideOut + kSkaterX, 0.0f, kSkaterZ), kSkaterGlideMs);
        return;
    }
    // Happens once per visit, as OnEnter alone clears mOnScreen. With 100 ms steps the timer reads
    // 0, 100, 200, so the controls appear on the third update.
    if (mEnterTime >= kEntryDelayMs && !mOnScreen) {
        mHost->PlaySound(HStrNS("sound/wav/Menu_Option.wav"), 1.0f);
        PlaceControls(true);
        mHost->RaiseGuiLayer();
        mOnScreen = true;
    } else {
        mEnterTime += elapsed;
    }
    // mLayerOnTop remembers the last move, so the layer is shifted once per change of state and
    // not on each update. The skater and choosers below keep running under a pop-up.
    if (!(state == setup) && mLayerOnTop) {
        mHost->LowerGuiLayer(kLayerDropPlaces);
        mLayerOnTop = false;
    } else if (state == setup && !mLayerOnTop) {
        mHost->RaiseGuiLayer();
        mLayerOnTop = true;
    }
    mRotationTime += static_cast<float>(elapsed) * 0.001f;
    // The skater turns one radian a second about the vertical axis, a full turn in about 6.28 s; a
    // rotation quaternion takes half the angle.
    const float half = mRotationTime * 0.5f;
    const TQuatF turn(0.0f, 0.0f, std::sin(half), std::cos(half));
    mSlideIn = mSlideIn <= 0.0f ? 0.0f : mSlideIn - kSlideSpeed * static_cast<float>(elapsed) / 1000.0f;
    if (player) {
        (void)player->SendStateMachineRequest("Customizer", false);
        player->mRootInterp.SetPosRot(GVec3<float>(mSlideIn + kSkaterX, 0.0f, kSkaterZ), turn, kSkaterGlideMs);
    }
    mHost->SetCameraRootController(nullptr);
    mHost->SetCameraView(GVec3<float>(0.0f, 6.0f, 1.0f), GVec3<float>(0.0f, 0.0f, 1.0f),
                         GVec3<float>(0.0f, 0.0f, 1.0f));
    // mSelectionTime counts from OnEnter, not from the latest choice. Before 2000 ms the choosers
    // are synchronised only while the model is dirty; afterwards on every update.
    if (mSelectionTime >= kSelectionSettleMs) {
        PlayerUpdate();
    } else {
        if (mModelDirty) PlayerUpdate();
        mSelectionTime += elapsed;
    }
}

void CZFCustomizer::OnLeave()
{
    if (!mHost) return;
    if (CHumanEntity* player = mHost->GetPlayer()) player->SetVisible(false);
    mHost->SetCameraRootController(mSavedCameraController.GetRootController());
    const unsigned int layers = mHost->GetGuiLayerCount();
    // Sends the layer down by all the others; the test keeps the unsigned subtraction from
    // wrapping when there are none.
    mHost->LowerGuiLayer(layers > 0 ? layers - 1 : 0);
    mModelDirty = true;
    ReleaseRealTimeJersey();
    gui::CSettings* settings = mHost->GetSettings();
    if (!settings) return;
    const HStrNS name(settings->GetString(HStrNS("player_name")));
    // Interned names compare ignoring letter case: a name whose case alone
    // changed is no change.
    const bool changed = !(name == mNick);
    settings->SetInt(HStrNS("has_changed"), changed ? 1 : 0);
    if (changed && mOutbox) mOutbox->QueueChangeUserNick(name);
}

namespace {

// The first step of a chooser's synchronisation: the chooser's centred
// option becomes the stored choice, except that the first synchronisation
// of a visit moves a chooser showing another option to the stored one (an
// ordinary property change, so it glides there) and keeps the store. The
// centred option; `stored` the stored choice as read.
int SyncChooser(gui::CSettings& settings, gui::CSliderChooser& chooser, const char* key, bool& firstSync, int& stored)
{
    const HStrNS name(key);
    const int sel = chooser.GetCurrentOption();
    stored = SignedSetting(settings.GetTReal(name));
    // With 2 stored and option 0 centred, the first call keeps 2, sends the chooser to 2.5 and
    // returns 0. Later calls store whatever is centred, including options passed while gliding.
    if (firstSync && sel != stored) {
        settings.SetTReal(name, static_cast<float>(stored));
        chooser.SetPropertyTReal(gui::CSliderChooser::ePropSelectedOption, static_cast<float>(stored) + 0.5f, false);
    } else {
        settings.SetTReal(name, static_cast<float>(sel));
    }
    firstSync = false;
    return sel;
}

} // namespace

void CZFCustomizer::TeamUpdate()
{
    gui::CSettings* settings = mHost ? mHost->GetSettings() : nullptr;
    auto* chooser = mHost ? dynamic_cast<gui::CSliderChooser*>(mHost->FindControl(HStrNS("VrelTeamIcons"))) : nullptr;
    if (!settings || !chooser) return;
    int stored = 0;
    const int sel = SyncChooser(*settings, *chooser, "selected_team", mTeamFirstSync, stored);
    // Waiting for an idle chooser avoids composing a jersey for each option gliding past. A dirty
    // model stays dirty until then, so the refresh is retried on later updates.
    if ((static_cast<std::uint32_t>(sel) == mCurrentTeam && !mModelDirty) || !chooser->IsIdle()) return;
    if (auto* logo = dynamic_cast<gui::CMultiPicture*>(mHost->FindControl(HStrNS("TeamLogoBIG")))) {
        // On a dirty refresh the chooser may still be centred on another option, so the logo takes
        // the stored team as it was read before SyncChooser wrote.
        const bool keepStored = mModelDirty && mCurrentTeam == static_cast<std::uint32_t>(stored);
        logo->SetShownSlide(static_cast<unsigned>(keepStored ? stored : sel));
        SetTeamName(*settings, static_cast<std::uint32_t>(sel));
    }
    // Has to follow SyncChooser, because UpdatePlayerModel takes team and skin from the settings,
    // not from sel.
    RefreshModel();
    mCurrentTeam = static_cast<std::uint32_t>(sel);
    mModelDirty = false;
}

void CZFCustomizer::SkinUpdate()
{
    gui::CSettings* settings = mHost ? mHost->GetSettings() : nullptr;
    auto* chooser = mHost ? dynamic_cast<gui::CSliderChooser*>(mHost->FindControl(HStrNS("PlayerSkinIcons"))) : nullptr;
    if (!settings || !chooser) return;
    int stored = 0;
    const int sel = SyncChooser(*settings, *chooser, "selected_skin", mSkinFirstSync, stored);
    // The dirty flag is not consulted: the refresh in TeamUpdate already composes team and skin
    // together, so only a changed skin needs another.
    if (static_cast<std::uint32_t>(sel) == mCurrentSkin || !chooser->IsIdle()) return;
    RefreshModel();
    mCurrentSkin = static_cast<std::uint32_t>(sel);
}

void CZFCustomizer::PlayerUpdate()
{
    TeamUpdate();
    SkinUpdate();
}

} // namespace qor
