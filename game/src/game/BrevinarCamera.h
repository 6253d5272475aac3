#pragma once
// One named game camera of a fixed type: a calculator of the wanted view
// (eye, look-at point, up vector) from its parameters, its target entities,
// the rink and time. It never touches the scene camera; the camera manager
// owns the cameras, calls Init when one becomes current and Update every
// frame, and blends the result into the engine camera.
//
// Every field is public data: the loader fills the parameters, the manager
// and the game write the targets and the fields their rows name. Angles in
// parameters are degrees; per-frame steps are scaled by the elapsed
// milliseconds x 0.02 (one frame is 50 ms). Settings are read every frame:
// a camera made current by a load, or changed while it runs, needs no Init
// for them to take effect.
//
// Update writes nothing and reports no view when its type needs a target (or
// a second target) that is missing; otherwise it overwrites the parts of the
// view its type computes and reports a view with its flags, leaving any
// shake it draws in ShakeOffset. The rink is reached through the target's
// mPlayfield; without it the rink clamps are skipped. Random choices use
// the game's shared generator.

#include <bit>
#include <cmath>
#include <cstdint>

#include "dtl/vector.h"
#include "game/entities/Rotation.h"
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {

class IEntity;
class CPlayContext;
class CPlayfield;
class ICameraPlayerInfo;
struct TCameraPlayerReading;

// pi/180, 180/pi and 1/pi in single precision.
inline constexpr float lPiMultl180Inv = 0.017453294f;
inline constexpr float l180MultPiInv = 57.29578f;
inline constexpr float lPiInv = 0.31830987f;

// A rotation matrix kept with the angle it was made from: the orbit cameras
// tilt by one angle every frame and hold their turn once it is done, so the
// sine and cosine are taken again only when the angle's bits change.
struct TRotationMemo {
    using FMake = GMat3x3<float> (*)(float);
    const GMat3x3<float>& Get(float radians, FMake make)
    {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(radians);
        if (!mSet || bits != mBits) {
            mMatrix = make(radians);
            mBits = bits;
            mSet = true;
        }
        return mMatrix;
    }
    GMat3x3<float> mMatrix{};
    std::uint32_t mBits = 0;
    bool mSet = false;
};

// The heading of a horizontal direction in degrees, atan2(-x, y), kept with
// the direction it was taken from: the shooting camera's offset stops
// turning once it reaches its angle, and the arctangent is the dearest part
// of its frame.
struct THeadingMemo {
    float Get(float x, float y)
    {
        const std::uint32_t bx = std::bit_cast<std::uint32_t>(x), by = std::bit_cast<std::uint32_t>(y);
        if (!mSet || bx != mX || by != mY) {
            mDegrees = std::atan2(-x, y) * l180MultPiInv;
            mX = bx;
            mY = by;
            mSet = true;
        }
        return mDegrees;
    }
    float mDegrees = 0.0f;
    std::uint32_t mX = 0, mY = 0;
    bool mSet = false;
};

class CBrevinarCamera {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    enum EType : int {
        eTarget = 0,
        eTargetGoalKeeper = 1,
        eFixed = 2,
        eTargetWithMaxDistanceX = 3,
        eTopView = 4,
        eTargetPuck = 5,
        eRotateTarget = 6,
        eTargetPuckRotating = 7,
        eIntro = 8,
        eNearWalls = 9,
        eTargetPointRotating = 10,
        eTargetDefender = 11,
        eGoalKeeperToPlayer = 12,
        ePlayerToGoalKeeper = 13,
        eTravelling = 14,
        eCentered = 15,
        eKeepDistance = 16,
        eShootingCamera = 17,
        eTravellingPuck = 18,
        eGamePlay = 19,
        eIntroRink = 20,
        eExternalCamera = 21,
        eTwoSprings = 22,
    };
    static constexpr int kTypeCount = 23;
    enum ESide : int { eRight = 0, eLeft = 1, eSelect = 2 };

    // One recorded view of an IntroRink camera.
    struct TPoints {
        GVec3<float> Eye;
        GVec3<float> LookAt;
        float Time; // updates from this view to the next; the whole part counts
        float FOV;  // degrees
    };
    // One TwoSprings increment.
    struct TDistanceTimeForceSmoothIncrementData {
        float Distance;
        float Time;  // seconds; 0: instantaneous
        bool Force;  // the smooth flag reported while it runs
        bool Smooth; // true: toward the group point; false: away from it
    };

    explicit CBrevinarCamera(const HStrNS& name);
    CBrevinarCamera(const CBrevinarCamera&) = delete;
    CBrevinarCamera& operator=(const CBrevinarCamera&) = delete;

    // What a frame reports beside the view: five flags as bits of one
    // byte, so that they come back in a register, a rule sets them and the
    // manager tests them in place, with no packing of separate bytes. A
    // shake drawn this frame is left in ShakeOffset: most frames have none,
    // and a vector in the result cost more to pack than the flags.
    struct TCameraFrame {
        bool HasView : 1 = false;      // false: a target is missing, nothing was written
        bool RestartBlend : 1 = false; // the following cameras' border contact
        bool Smooth : 1 = false;       // blend toward the view (else take it at once)
        bool Changed : 1 = false;      // after a deke or a spin
        bool Shaking : 1 = false;      // ShakeOffset holds this frame's shake
    };
    static_assert(sizeof(TCameraFrame) == 1);

    // Prepares the run-time state for becoming current.
    void Init();
    // The wanted view of this frame, written over the eye, look-at point and
    // up vector given (they hold the previous one: the parts a type does not
    // compute stay); see the header comment.
    [[nodiscard]] TCameraFrame Update(bool useEntityPosition, GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up,
                                      float sideOffset, unsigned int elapsedMs);
    // Target = entity (null allowed). KeepDistance and ShootingCamera with an
    // entity also keep point - entity position as their offset.
    void ChangeTarget(const GVec3<float>& point, IEntity* entity);
    // Appends one TwoSprings increment; false without memory.
    [[nodiscard]] bool AddDistanceTimeForceSmoothIncrement(float distance, float time, bool force, bool smooth);

    void PauseIntroCamera();
    void UnpauseIntroCamera();
    [[nodiscard]] bool IsPausedIntroCamera() const;
    // Intro: the last point was reached; IntroRink: the last view is current;
    // ExternalCamera: its time has run; other types false.
    [[nodiscard]] bool HasFinishedIntroCamera() const;

    void RandomizeRotation();
    // False (out untouched) without a target.
    [[nodiscard]] bool GetTargetPosition(bool useEntityPosition, GVec3<float>& out) const;
    [[nodiscard]] bool GetTargetPositionAndRotation(bool useEntityPosition, GVec3<float>& pos, TQuatF& rot);
    // The same for a following camera, from the player's reading it took
    // this frame (null when the target is no player that gives one); the
    // target is not null.
    void TargetPlacing(const TCameraPlayerReading* reading, GVec3<float>& pos, TQuatF& rot);
    [[nodiscard]] bool GetPointingToPosition(bool useEntityPosition, GVec3<float>& out) const;
    [[nodiscard]] GVec3<float> RotateUpVectorAlongYAxis(float angle, const TQuatF& rot) const;

    int Type = 0;
    HStrNS Name;
    GVec3<float> Eye{0.0f, 10.0f, 0.0f};
    GVec3<float> LookAt{0.0f, 0.0f, 0.0f};
    GVec3<float> Up{0.0f, 0.0f, 1.0f};
    GVec3<float> AddToEyeAfterRotate{0.0f, 0.0f, 0.0f};
    bool InclineUp = false;
    bool UseDefaultUp = true;
    bool ChangeFOV = false;
    bool Override = false;
    bool Displacement = false;
    float MaxY = -1.0f;
    bool SmoothOnStart = false;
    bool JustStarted = false;
    float MaxDistanceToFollow = 0.0f;
    float FollowDistance = 999999.875f;
    IEntity* Target = nullptr;
    bool FollowPlayer = false;
    float XRotation = 0.0f;
    float InitialElevation = 10.0f;
    float FinalElevation = 10.0f;
    float IncElevationPerFrame = 0.0f;
    float CurrentElevation = 10.0f;
    float InitialDistance = 10.0f;
    float MaxDistance = 10.0f;
    float IncDistancePerFrame = 0.0f;
    float CurrentRotation = 0.0f;
    float GradesPerFrame = 1.0f;
    int Vibration = 0;
    int VibrationLeft = 0;
    GVec3<float> ShakeOffset{0.0f, 0.0f, 0.0f}; // the last shake drawn
    float GradesToRotate = 0.0f;
    float CurrentDistance = 10.0f;
    float InitialRotation = -1.0f;
    float FinalRotation = -1.0f;
    bool Randomize = false;
    dtl::svector<TPoints> RinkPoints;
    int SegmentTicks = 0;
    float CurrentFOV = 0.0f;
    dtl::svector<GVec4<float>> IntroPoints;
    int PointIndex = -1;
    bool IntroFinished = false;
    float IntroAngle = 0.0f;
    bool IntroPaused = false;
    float TimeMultiplier = 1.0f;
    GVec3<float> Point{0.0f, 0.0f, 0.0f};
    int SmoothSteps = 0;
    int SmoothStep = 0;
    float StopAngle = 0.0f;
    IEntity* SecondTarget = nullptr;
    int Side = eRight;
    float ZoomDistance = 0.0f;
    int TravelDirection = 0;
    GVec3<float> TargetOffset{0.0f, 0.0f, 0.0f};
    bool TargetOffsetSet = false;
    float ApproachMaxSqDist = 0.0f;
    float ApproachSqDist = 0.0f;
    bool ApproachActive = false;
    GVec3<float> GroupPoint{22.0f, 55.0f, 0.0f};
    bool BorderContact = false;
    int RestartBlendLeft = 0;
    bool Followed = false;
    GVec3<float> EyeWhenFast{0.0f, 10.0f, 0.0f};
    GVec3<float> LookAtWhenFast{0.0f, 0.0f, 0.0f};
    GVec3<float> AddToEyeAfterRotateWhenFast{0.0f, 0.0f, 0.0f};
    bool InclineUpWhenFast = false;
    bool ChangeFOVWhenFast = false;
    bool DisplacementWhenFast = false;
    bool Fast = false;
    int FastBlend = 10;
    float FastBlendStep = 0.0f;
    int FreezeLeft = 0;
    int NumStatesToStopWithADekeAndSpin = 20;
    bool FreezeArmed = true;
    int ChangedLeft = 0;
    float LiftHeight = 0.0f;
    float Time = 0.0f;
    float ElapsedTime = 0.0f;
    dtl::svector<TDistanceTimeForceSmoothIncrementData> Increments;
    GVec3<float> IncrementStart{22.0f, 44.0f, 0.0f};
    float IncrementTime = 0.0f;
    int IncrementIndex = 0;
    bool IncrementStarted = false;
    GVec3<float> IncrementEnd{22.0f, 88.0f, 0.0f};

    // The context of play the camera's draws come from (null: every draw
    // is 0), and the TargetPointRotating reversal's flag, which the cameras
    // of one manager share (the camera's own until its manager shares one).
    void SetContext(CPlayContext* context) { mContext = context; }
    void ShareReversalFlag(bool* changed) { mReversalChanged = changed ? changed : &mOwnReversalChanged; }

private:
    // The common end of every rule: a frame with a view (inline, in
    // BrevinarCameraInline.h, as are Rink, PlayerInfo and
    // FollowOffsets). `eyeClear`: the rule has found the eye's x and y
    // clear of the boards by 1 (CameraEyeClear), so the test by 0.5 is
    // skipped.
    TCameraFrame Finish(GVec3<float>& eye, unsigned int ms, bool ruleSmooth, bool eyeClear = false);
    // Finish's rare parts: a shake drawn into ShakeOffset and its time
    // counted down; the eye brought under MaxY and inside the boards by 0.5.
    void Shake(unsigned int ms);
    void KeepEyeInside(GVec3<float>& eye) const;
    // PlayerInfo when the target changed.
    const ICameraPlayerInfo* LookUpPlayerInfo() const;
    // The GamePlay camera's blend between its sprint and normal offsets,
    // stepped by the player's sprint state and added to `pos`.
    void AddFastBlendOffset(int playerState, GVec3<float>& pos);
    TCameraFrame UpdateFollowing(GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up, float sideOffset,
                                 unsigned int ms);
    TCameraFrame UpdateTwoSprings(GVec3<float>& eye, unsigned int ms);
    TCameraFrame UpdateRotateTarget(bool useEntityPosition, GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up,
                                    unsigned int ms);
    TCameraFrame UpdateNearWalls(bool useEntityPosition, GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up,
                                 unsigned int ms);
    TCameraFrame UpdateTargetPointRotating(GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up, unsigned int ms);
    TCameraFrame UpdateTwoEntities(bool useEntityPosition, GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up,
                                   unsigned int ms);
    TCameraFrame UpdateTravelling(bool useEntityPosition, GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up,
                                  unsigned int ms);
    TCameraFrame UpdateCentered(bool useEntityPosition, GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up,
                                unsigned int ms);
    TCameraFrame UpdateKeepDistance(bool useEntityPosition, GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up,
                                    unsigned int ms);
    TCameraFrame UpdateShooting(bool useEntityPosition, GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up,
                                unsigned int ms);
    TCameraFrame UpdateFixed(GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up, unsigned int ms);
    TCameraFrame UpdateTopView(bool useEntityPosition, GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up,
                               unsigned int ms);
    TCameraFrame UpdateTargetPuck(bool useEntityPosition, GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up,
                                  unsigned int ms);
    TCameraFrame UpdateIntro(GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up, unsigned int ms);
    TCameraFrame UpdateIntroRink(GVec3<float>& eye, GVec3<float>& lookAt, GVec3<float>& up, unsigned int ms);

    // The target's rink, or null.
    [[nodiscard]] const CPlayfield* Rink() const;
    // The player-only reading of the target, or null when the target is not
    // a "CPlayer" that implements it.
    [[nodiscard]] const ICameraPlayerInfo* PlayerInfo() const;
    [[nodiscard]] bool TargetIs(const HStrNS& type) const;
    // The type name of `entity` (not null), as the target (0) or the second
    // target (1): asked of the entity only when that target changed since
    // the last answer, and after every Init, so that a frame reads an
    // interned name instead of making a copy of it through a virtual call.
    [[nodiscard]] const HStrNS& TypeOf(int which, const IEntity* entity) const;

    // A following camera's offsets as its settings choose them for the
    // normal pace or the sprint. Taken from the settings on every frame, not
    // kept: a load makes a camera current without Init, and the settings are
    // public fields anyone may write while the camera runs.
    struct TFollowOffsets {
        const GVec3<float>& Eye;
        const GVec3<float>& LookAt;
        const GVec3<float>& Added; // the defender camera's eye shift
        bool Lead;                 // the side offset moves the offsets (incline and displacement, not a keeper camera)
    };
    [[nodiscard]] TFollowOffsets FollowOffsets(bool fast) const;

    // The player reading of mInfoFor, looked up again whenever the target
    // changes and at every Init.
    mutable const IEntity* mInfoFor = nullptr;
    mutable const ICameraPlayerInfo* mInfo = nullptr;
    // The type names of the two targets, and the entities they belong to
    // (null: not yet asked).
    mutable const IEntity* mTypeFor[2] = {nullptr, nullptr};
    mutable HStrNS mType[2];
    // The orbit's turn about z and tilt about x.
    TRotationMemo mTurn;
    TRotationMemo mTilt;
    // The shooting camera's offset heading.
    THeadingMemo mOffsetHeading;
    // The next draw of play's generator folded onto 0 .. count - 1.
    int Draw(int count) const;

    CPlayContext* mContext = nullptr;
    bool mOwnReversalChanged = false;
    bool* mReversalChanged = &mOwnReversalChanged;
};

} // namespace qor
