#pragma once
// The rink of a wave: its size and goal from the configuration, the boards
// (a rectangle whose corners are quarter circles of radius 10), collisions
// of points with the ice and the boards, clamping of bodies into the rink,
// the inward normal of the nearest board, the goal volume and the boxes that
// make the goal frame solid, and the particle effects (owned).
//
// Rink coordinates: x across the rink from 0 to mWidth, y along it from 0 to
// mLength with the goal at high y, z up; the ice is z = 0.
//
// The geometry is plain float arithmetic on values passed by value: no
// allocation, no scene access, at most one square root per corner test, and
// never a NaN for finite input.
//
// The rink's scenery and light (scene description "scenery.seq") are loaded
// by the game's loading stages; this class leaves mLightsGroup and mLight
// empty until then.

#include "dtl/vector.h"
#include "game/Box3D.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnLight.h"
#include "gfx/api/gfxScnReflector.h"
#include "gfx/root/gfxAPI.h"
#include "res/resFileId.h"
#include "numeric/vector.h"
#include "res/CResLock.h"

namespace qor::res {
class CResManager;
}

namespace qor {

class CParticleManager;
class IParticleStage;

// Section "playfield" of "brevinar.config".
struct TPlayfieldConfig {
    float mWidth = 20.0f;                   // "width", real
    float mLength = 100.0f;                 // "length", real
    float mHumansLength = 90.0f;            // "humans_length", real
    GVec3<float> mGoalPos{0, 0, 0};         // "goal" [x y z]
    GVec3<float> mLightDirection{0, 0, -1}; // "light_direction" [x y z]
    GVec3<float> mLightDiffuse{1, 1, 1};    // "light_diffuse" [r g b]
};

// Reads `section` into `out`. "width", "length" and "humans_length" take
// their defaults when absent or not real (an integer counts as not real).
// The three arrays are required with at least three numbers each: when one
// is missing or short it keeps a neutral value (the goal: the centre of the
// goal line; the light straight down, white), it is reported naming the key,
// and the result is false. Nothing outside the document is read.
[[nodiscard]] bool ReadPlayfieldConfig(const res::CResLock& section, TPlayfieldConfig& out);

class CPlayfield {
public:
    static constexpr float kCornerRadius = 10.0f;
    // Where the goal line lies beyond the middle of the rink.
    static constexpr float kGoalLineOffset = 53.91f;

    // Regions of the rink (GetRegion).
    enum ERegion : int {
        eLeft = 0,
        eRight = 1,
        eNearEnd = 2,
        eFarEnd = 3,
        eNearLeft = 4,
        eFarLeft = 5,
        eNearRight = 6,
        eFarRight = 7,
        eMiddle = 8,
    };

    // Reads section "playfield" of "brevinar.config" through `manager`
    // (a missing file or section gives the defaults and is reported), makes
    // the particle manager over `stage` (not owned; null: no effects), then
    // builds the goal box and colliders.
    CPlayfield(res::CResManager* manager, IParticleStage* stage);
    // The same from a configuration already read; `particles` (owned, may be
    // null) becomes mParticles.
    CPlayfield(const TPlayfieldConfig& config, CParticleManager* particles);
    ~CPlayfield();
    CPlayfield(const CPlayfield&) = delete;
    CPlayfield& operator=(const CPlayfield&) = delete;

    // Adds nothing; true.
    bool AddLensFlares() { return true; }
    // Dresses the rink for the teams of a wave (PlayfieldTeams.cpp): the
    // texture `logo` on the "diffuse" of the material "default" of every
    // visual of the object "plane02" (at any depth) of `rink`, which then
    // draws in transparent layer 2; `playerFlag` and `opponentFlag` on
    // "texture0" of "default" of the objects "teama" and "teamb" directly
    // under `rink2`. A missing group, object, material or parameter is
    // passed over, and so is an empty file id or a texture that does not
    // load: that part keeps its own picture. The number of materials
    // changed.
    unsigned CustomizeByTeams(gfxManager manager, const gfxScnGrp& rink, const gfxScnGrp& rink2, const resFileId& logo,
                              const resFileId& playerFlag, const resFileId& opponentFlag);
    // The ice's mirror: the reflector "ice_reflector" directly under `rink`;
    // empty without one.
    static gfxScnReflector GetReflector(const gfxScnGrp& rink);
    // The direction of mLight (nothing while it is empty).
    void SetLightDirection(const GVec3<float>& dir);

    // Whether p is outside the playing volume; on true, the unit normal back
    // into it and the restitution (ice 0.3, boards 0.7). Below the ice wins
    // over every board. Outputs untouched on false.
    bool Collision(GVec3<float> p, GVec3<float>& normal, float& factor) const;
    // The nearest position at which a body of `radius` lies inside the
    // boards; the height becomes 0 where a corner moved it. A radius at or
    // beyond the corner radius pulls a corner point onto the corner centre.
    GVec3<float> ClampPositionToLimits(GVec3<float> p, float radius) const;
    // The same, always keeping the height.
    GVec3<float> ClampPositionToLimitsKeepingHeight(GVec3<float> p, float radius) const;
    // Whether ClampPositionToLimits would change x or y.
    bool NeedClampPositionToLimits(GVec3<float> p, float radius) const;
    // The inward unit normal of the board nearest to p. At a corner centre,
    // where no direction points to it, the diagonal into the rink.
    GVec3<float> GetNearestWallNormal(GVec3<float> p) const;
    // mGoalBox contains p, bounds included.
    bool InsideGoal(GVec3<float> p) const { return mGoalBox.Inside(p); }
    // The region of p with `margin` (strict tests): near end 4/6/2, far end
    // 5/7/3, else sides 0/1 or the middle 8.
    int GetRegion(const GVec3<float>& p, float margin) const;

    float mWidth;
    float mLength;
    float mHumansLength;
    GVec3<float> mGoalPos;
    gfxScnGrp mLightsGroup;
    gfxScnLight mLight;
    TBox3D mGoalBox;
    dtl::svector<TBox3D> mGoalColliders;
    CParticleManager* mParticles;

private:
    void BuildGoal();
    // The clamp; a corner step sets the height to 0 when `dropHeight`.
    GVec3<float> Clamp(GVec3<float> p, float radius, bool dropHeight) const;
    // Index 0..3 of the corner square of p (far left, far right, near left,
    // near right, strict tests) with its centre; -1 when in none.
    int CornerSquare(const GVec3<float>& p, float& cx, float& cy) const;
};

} // namespace qor

#include "game/PlayfieldGeometry.h"
