/*
 * Answers where a point lies among the wave's rectangular shot areas, scores a goal shot by its
 * distance, pays out the score patches the player stands on, and builds or disables the area
 * markers. The area queries work on the list passed in and keep no state. CheckTakeScorePatches
 * acts through the patch and collector interfaces: it awards the points, marks the patch taken so
 * a later call passes over it, and then shows two HUD messages.
 */
#include "game/ShotAreas.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/Wall.h"

namespace qor {

int HighestShootAreaAt(const dtl::vector<TShootArea>& areas, float x, float y)
{
    // The start value of 0 and the strict comparison work together: with scores 0, 80 and 80
    // around the point, index 1 is returned.
    std::uint32_t best = 0;
    int result = -1;
    for (std::uint32_t i = 0; i < areas.size(); ++i)
        if (AreaContains(areas[i], x, y) && areas[i].mScore > best) {
            result = static_cast<int>(i);
            best = areas[i].mScore;
        }
    return result;
}

bool InsideAnyArea(const dtl::vector<TShootArea>& areas, float x, float y)
{
    for (const TShootArea& a : areas)
        if (AreaContains(a, x, y)) return true;
    return false;
}

float DistanceToFirstArea(const dtl::vector<TShootArea>& areas, float y)
{
    if (areas.empty()) return 999999.0f;
    // Truncation comes before the sign is dropped: y 3.2 against mMinY 5.0 gives -1.8, then -1,
    // then 1.
    return std::fabs(std::trunc(y - areas[0].mMinY));
}

float SqrDistanceToGoal(const GVec3<float>& goal, const GVec3<float>& player)
{
    const float dx = goal.x - player.x, dy = goal.y - player.y;
    return dx * dx + dy * dy;
}

std::uint32_t GoalShootScore(float d, const TGameConfig& radii)
{
    const float rmin = static_cast<float>(radii.mShootAreaMinRadius);
    const float rmax = static_cast<float>(radii.mShootAreaMaxRadius);
    if (d < rmin) return 1000u;
    // Equal radii must be turned away here, because the span below would be zero and is divided
    // by.
    if (d > rmax || radii.mShootAreaMaxRadius <= radii.mShootAreaMinRadius) return 0u;
    const float span = static_cast<float>(radii.mShootAreaMaxRadius - radii.mShootAreaMinRadius);
    // With radii 10 and 30, d = 15 gives (30 - 15) * (1000 / 20) = 750.
    const float score = (rmax - d) * (1000.0f / span);
    return score > 0.0f ? static_cast<std::uint32_t>(score) : 0u;
}

namespace {

// v rotated by the unit quaternion q.
GVec3<float> Rotate(const numeric::TQuaternion<float>& q, const GVec3<float>& v)
{
    // t = 2 (q.xyz x v); v' = v + w t + q.xyz x t
    const float tx = 2.0f * (q.y * v.z - q.z * v.y);
    const float ty = 2.0f * (q.z * v.x - q.x * v.z);
    const float tz = 2.0f * (q.x * v.y - q.y * v.x);
    return GVec3<float>(v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
                        v.z + q.w * tz + (q.x * ty - q.y * tx));
}

} // namespace

void CheckTakeScorePatches(dtl::vector<IScorePatch*>& patches, IPatchCollector& c)
{
    const GVec3<float> p = c.PlayerPosition();
    const numeric::TQuaternion<float> q = c.PlayerOrientation();
    // Rotating the offsets makes the probes turn with the player; only their x and y are used
    // afterwards.
    const GVec3<float> right = Rotate(q, GVec3<float>(0.2f, 0, 0));
    const GVec3<float> left = Rotate(q, GVec3<float>(-0.2f, 0, 0));
    const float ax = p.x + right.x, ay = p.y + right.y, bx = p.x + left.x, by = p.y + left.y;
    for (IScorePatch* patch : patches) {
        if (!patch || patch->IsTaken()) continue;
        // One probe inside is enough, and a patch under both still pays once.
        if (!patch->IsInsidePatch(ax, ay) && !patch->IsInsidePatch(bx, by)) continue;
        c.IncreaseAchievementProgress(11);
        const float scaled = static_cast<float>(patch->GetScore()) * c.PlayerMultiplier();
        // Converting a float beyond the 32-bit range is undefined, so the value is capped at
        // 4294967040, the largest float below 2^32. A score of 100 with multiplier 1.5 gives 150;
        // zero, negative and NaN products give 0.
        const std::uint32_t points =
            scaled > 0.0f ? (scaled >= 4294967040.0f ? 0xFFFFFF00u : static_cast<std::uint32_t>(scaled)) : 0u;
        c.AwardPoints(points, 3);
        const int phase = c.GetHudMultiplierPhase();
        // Phases 3 and 4 are left to run on; the timers are cleared in either case.
        if (phase != 3 && phase != 4) c.SetHudMultiplierPhase(0);
        c.ClearHudMultiplierTimers();
        patch->SetTaken();
        c.PlayInGameSound(30, 1.0f);
        if (std::strcmp(c.GetSetting("bonus_action_label"), "ZONE") != 0) c.SetSetting("bonus_action_label", "ZONE");
        const bool wide = c.IsWideHud();
        TPatchMessage zone;
        zone.mLabel = 4;
        zone.mText = c.GetSetting("bonus_action_label");
        zone.mPosition = c.HudPoint("patchMessagePos");
        zone.mSize = wide ? GVec2<float>(240, 50) : GVec2<float>(120, 25);
        zone.mFontSlot = wide ? 12 : 1;
        zone.mTime = 2.0f;
        c.ShowHudMessage(zone);
        // The buffer lasts for this pass of the loop, so a receiver that keeps the message longer
        // must copy the text.
        char text[20];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(points));
        c.SetSetting("wave_score_move", text);
        TPatchMessage bonus;
        bonus.mLabel = 6;
        bonus.mText = text;
        bonus.mPosition = c.HudPoint("patchBonusPos");
        bonus.mSize = wide ? GVec2<float>(120, 50) : GVec2<float>(60, 25);
        bonus.mFontSlot = wide ? 12 : 1;
        bonus.mTime = 2.0f;
        bonus.mTarget = c.HudPoint("scoreFinalPos");
        bonus.mSpeed = c.HudPoint("patchBonusSpeed");
        c.ShowHudMessage(bonus);
        c.ClearPlayerActionFeedback();
    }
}

void GenerateShootAreaVisuals(TShootArea& area, gfxScene scene, gfxManager manager)
{
    // The corners run round the rectangle, so neighbours in the array share an edge.
    const GVec3<float> ring[4] = {
        GVec3<float>(area.mMinX, area.mMinY + area.mDepth, 0),
        GVec3<float>(area.mMinX + area.mWidth, area.mMinY + area.mDepth, 0),
        GVec3<float>(area.mMinX + area.mWidth, area.mMinY, 0),
        GVec3<float>(area.mMinX, area.mMinY, 0),
    };
    area.mVisual =
        BuildWallObject(scene, manager, "ShootArea", "shoot_area", "graphics/Vrel_masterPath_Blue.grp", ring, 4, 0.5f);
    area.mVisual.SetEnabled(false, true);
}

void SetShootAreasHidden(dtl::vector<TShootArea>& areas)
{
    for (TShootArea& a : areas) a.mVisual.SetEnabled(false, false);
}

} // namespace qor
