// Collecting score patches: the rink's collection rule over the game's
// player, HUD, sound and settings.
#include "GIDs/GameGID.h"
#include "game/BrevinarGame.h"
#include "game/PlayHUD.h"
#include "game/PlayServices.h"
#include "game/ShotAreas.h"
#include "game/entities/Player.h"
#include "game/entities/ScorePatch.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

// Forwards each call to the patch itself, so SetTaken shows at once in mScorePatches. The pointer
// is borrowed, and a view here lives only as long as one TakeScorePatchesUnderPlayer call.
class CPatchView final : public IScorePatch {
public:
    explicit CPatchView(CScorePatch* patch) : mPatch(patch) {}
    bool IsTaken() const override { return mPatch->mTaken; }
    void SetTaken() override { mPatch->mTaken = true; }
    bool IsInsidePatch(float x, float y) const override { return mPatch->IsInsidePatch(x, y); }
    std::uint32_t GetScore() const override { return mPatch->mScore; }

private:
    CScorePatch* mPatch;
};

// The player is held by reference, so the caller checks for one first. The HUD, services and
// settings may be null: questions then answer 0, false, the origin or an empty text, and commands
// do nothing.
class CGameCollector final : public IPatchCollector {
public:
    CGameCollector(CPlayer& player, IPlayHUD* hud, IPlayServices* services, gui::CSettings* settings)
        : mPlayer(player), mHUD(hud), mServices(services), mSettings(settings)
    {}
    GVec3<float> PlayerPosition() const override { return mPlayer.mPos; }
    numeric::TQuaternion<float> PlayerOrientation() const override { return mPlayer.mRot; }
    float PlayerMultiplier() const override { return mPlayer.mMultiplier; }
    void IncreaseAchievementProgress(int achievement) override
    {
        if (mServices) mServices->IncreaseAchievement(achievement);
    }
    // The points go in as given, with no multiplier applied here. mLastPoints is what OnRender
    // prints as the latest gain.
    void AwardPoints(std::uint32_t points, int category) override
    {
        mPlayer.IncreaseScore(points, static_cast<EPlayerScoreCategories>(category));
        mPlayer.mLastPoints = points;
        mPlayer.RestartMultiplierTimeOut();
    }
    int GetHudMultiplierPhase() const override { return mHUD ? static_cast<int>(mHUD->GetMultiplierPhase()) : 0; }
    void SetHudMultiplierPhase(int phase) override
    {
        if (mHUD) mHUD->SetMultiplierPhase(static_cast<std::uint32_t>(phase));
    }
    void ClearHudMultiplierTimers() override
    {
        // The phase is set to the value it already has, so it stays the same; the call is made for
        // what setting a phase does besides.
        if (mHUD) mHUD->SetMultiplierPhase(mHUD->GetMultiplierPhase());
    }
    void PlayInGameSound(int sound, float volume) override
    {
        // A negative number means no sound; cast unchecked, -1 would become 4294967295.
        if (mServices && sound >= 0) mServices->PlayInGameSound(static_cast<std::uint32_t>(sound), volume);
    }
    const char* GetSetting(const char* key) const override
    {
        return mSettings ? mSettings->GetString(vyn::HashString<vyn::CHStrMgrNS>(key)) : "";
    }
    void SetSetting(const char* key, const char* text) override
    {
        if (mSettings) mSettings->SetString(vyn::HashString<vyn::CHStrMgrNS>(key), text);
    }
    bool IsWideHud() const override { return mHUD && mHUD->IsWideDisplay(); }
    GVec2<float> HudPoint(const char* name) const override
    {
        return mHUD ? mHUD->GetPoint(name) : GVec2<float>(0.0f, 0.0f);
    }
    void ShowHudMessage(const TPatchMessage& message) override
    {
        if (mHUD) mHUD->ShowFlyingMessage(message);
    }
    // OnRender tests this flag before RenderActionLabel, so a feedback not yet drawn is dropped.
    void ClearPlayerActionFeedback() override { mPlayer.mScoreFeedbackPending = false; }

private:
    CPlayer& mPlayer;
    IPlayHUD* mHUD;
    IPlayServices* mServices;
    gui::CSettings* mSettings;
};

} // namespace

void CBrevinarGame::TakeScorePatchesUnderPlayer()
{
    if (!mPlayer || mScorePatches.empty()) return;
    dtl::vector<CPatchView> views;
    (void)views.reserve(mScorePatches.size());
    for (CScorePatch* p : mScorePatches) (void)views.push_back(CPatchView(p));
    dtl::vector<IScorePatch*> patches;
    // Addresses are taken only after the last view is stored: a vector that grows may move its
    // elements, which would leave earlier pointers dangling. The result of reserve is ignored, so
    // the two loops must stay separate.
    for (CPatchView& v : views) (void)patches.push_back(&v);
    CGameCollector collector(*mPlayer, mHUD, mServices, mSettings);
    CheckTakeScorePatches(patches, collector);
}

} // namespace qor
