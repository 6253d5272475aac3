#pragma once
// Where the player and the defenders stand with respect to the wave's shot
// areas and the goal, the goal-shot score by distance, and the collection of
// score patches. These are the game module's operations; they read the
// module's lists and reach the player, the patches, the HUD, the sound and
// the settings through the narrow views below.

#include <cstdint>

#include "dtl/vector.h"
#include "game/GameConfig.h"
#include "game/WaveRecords.h"
#include "gfx/api/gfxScene.h"
#include "gfx/root/gfxAPI.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"

namespace qor {

// The area rectangle contains (x, y), all four edges included.
inline bool AreaContains(const TShootArea& a, float x, float y)
{
    return a.mMinX <= x && x <= a.mMinX + a.mWidth && a.mMinY <= y && y <= a.mMinY + a.mDepth;
}

// Index of the area with the highest score that contains (x, y); ties keep
// the earlier area, and an area of score 0 is never chosen; -1 when none.
int HighestShootAreaAt(const dtl::vector<TShootArea>& areas, float x, float y);
// Some area contains (x, y).
bool InsideAnyArea(const dtl::vector<TShootArea>& areas, float x, float y);
// The whole part of y - mMinY of the first area, without its sign, as a
// real; 999999.0 without areas.
float DistanceToFirstArea(const dtl::vector<TShootArea>& areas, float y);
// Squared distance in the ice plane from the player to the goal.
float SqrDistanceToGoal(const GVec3<float>& goal, const GVec3<float>& player);
// The goal-shot score at distance d: 1000 below the minimum radius, 0 beyond
// the maximum, linear between (fraction dropped). The radii come from a
// TGameConfig, whose reader keeps the maximum above the minimum; radii that
// are not (a hand-made config) score 1000 inside the minimum, else 0.
std::uint32_t GoalShootScore(float d, const TGameConfig& radii);

// A score patch as the collection sees it.
class IScorePatch {
public:
    virtual ~IScorePatch() = default;
    virtual bool IsTaken() const = 0;
    virtual void SetTaken() = 0;
    virtual bool IsInsidePatch(float x, float y) const = 0;
    virtual std::uint32_t GetScore() const = 0;
};

// A HUD message as CheckTakeScorePatches shows it.
struct TPatchMessage {
    int mLabel = 0;
    const char* mText = "";
    GVec2<float> mPosition{0, 0};
    GVec2<float> mSize{0, 0};
    int mFontSlot = 0;
    float mTime = 0.0f;
    GVec2<float> mTarget{0, 0};
    GVec2<float> mSpeed{0, 0};
};

// What collecting a patch reaches: the player, the achievements, the HUD,
// the sound service and the settings.
class IPatchCollector {
public:
    virtual ~IPatchCollector() = default;
    virtual GVec3<float> PlayerPosition() const = 0;
    virtual numeric::TQuaternion<float> PlayerOrientation() const = 0;
    virtual float PlayerMultiplier() const = 0;
    virtual void IncreaseAchievementProgress(int achievement) = 0;
    // The player's IncreaseScore(points, category), its last points and its
    // multiplier time-out restarted.
    virtual void AwardPoints(std::uint32_t points, int category) = 0;
    virtual int GetHudMultiplierPhase() const = 0;
    virtual void SetHudMultiplierPhase(int phase) = 0;
    virtual void ClearHudMultiplierTimers() = 0;
    virtual void PlayInGameSound(int sound, float volume) = 0;
    // A setting's text ("" when unset) and its new text.
    virtual const char* GetSetting(const char* key) const = 0;
    virtual void SetSetting(const char* key, const char* text) = 0;
    // The HUD's layout points.
    virtual bool IsWideHud() const = 0;
    virtual GVec2<float> HudPoint(const char* name) const = 0;
    virtual void ShowHudMessage(const TPatchMessage& message) = 0;
    // The player's own pending action text is dropped.
    virtual void ClearPlayerActionFeedback() = 0;
};

// Collects every untaken patch under one of the two probes 0.2 to either
// side of the player (its local x axis): points = score x multiplier,
// fraction dropped, in score category 3, with sound 30, the "ZONE" label and
// the points message.
void CheckTakeScorePatches(dtl::vector<IScorePatch*>& patches, IPatchCollector& collector);

// Builds the area's marker (`mVisual`): the wall of its four corners, 0.5
// high, in scene group "ShootArea", from "graphics/Vrel_masterPath_Blue.grp";
// built hidden.
void GenerateShootAreaVisuals(TShootArea& area, gfxScene scene, gfxManager manager);
// Disables (not recursively) every area's marker.
void SetShootAreasHidden(dtl::vector<TShootArea>& areas);

} // namespace qor
