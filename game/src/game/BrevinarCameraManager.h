#pragma once
// Owns every game camera and camera group of "cameras.config", keeps one
// camera current, and every frame turns the view that camera wants into the
// engine camera's view: it blends from the old view toward the new one with
// a weight that drops to 0 at every cut and rises at the pace of
// mHisteresysLevel, adds the camera's shaking, animates the field of view,
// and hands the result to its ICameraView. It also turns the player's
// steering and position into the side offset the following cameras use to
// lead the player.
//
// Load must succeed before any other operation but the destructor. The
// manager does not own its view sink. Main thread only.

#include "dtl/map.h"
#include "dtl/vector.h"
#include "game/BrevinarCamera.h"
#include "game/BrevinarCameraGroup.h"
#include "numeric/vector.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResManager;
}

namespace qor {

class ICameraView;
class IEntity;
class CPlayContext;

class CBrevinarCameraManager {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    using EActivationCondition = CBrevinarCameraGroup::EActivationCondition;

    struct TSharedCameraData {
        GVec3<float> mEye{6.5f, 58.0f, 2.0f};
        GVec3<float> mLookAt{0.5f, 58.3f, 1.3f};
        GVec3<float> mUp{0.0f, 0.0f, 1.0f};
        GVec3<float> mEyeTarget{6.5f, 58.0f, 2.0f};
        GVec3<float> mLookAtTarget{0.5f, 58.3f, 1.3f};
        GVec3<float> mUpTarget{0.0f, 0.0f, 1.0f};
        float mHisteresys = 0.95f;
        unsigned int mFOVCounter = 0;
        float mFOV = 0.6f; // radians, vertical
        float mTargetFOV = 0.6f;
    };
    struct TCameraOffsetData {
        float mSideOffset = 0.0f; // mCurrent x 4
        float mCurrent = 0.25f;
        float mTarget = 0.25f;
        float mStep = 0.0f;
    };

    enum EPlayerRotation : int { HardRight = 0, HardLeft = 1, SoftRight = 2, SoftLeft = 3, NoRotation = 4 };
    enum EPlayerPosition : int { Centre = 0, BelowCentre = 1, AboveCentre = 2 };
    enum EPlayerDirection : int { TowardsPlusY = 0, TowardsMinusY = 1, TowardsMinusX = 2, TowardsPlusX = 3 };

    static const float s45;
    static const float s135;
    static const float s225;
    static const float s315;
    // `view` (not owned) receives the view; null sends it nowhere. The view
    // is set to the initial pose at once.
    explicit CBrevinarCameraManager(ICameraView* view);
    ~CBrevinarCameraManager();
    CBrevinarCameraManager(const CBrevinarCameraManager&) = delete;
    CBrevinarCameraManager& operator=(const CBrevinarCameraManager&) = delete;

    // Reads "cameras.config" through `manager`. False, with a message naming
    // the file and the key, when it cannot be read or is refused.
    [[nodiscard]] bool Load(res::CResManager* manager);
    // Reads a "cameras.config" document. The document is checked whole
    // first: a required key missing or of the wrong kind, an Intro or
    // IntroRink without points, a non-finite number, or "defaults" naming no
    // camera refuses it (reported with the key's name) and nothing changes.
    // Otherwise only names not yet defined are added; the groups' start
    // cameras and the default camera are applied again.
    [[nodiscard]] bool LoadDocument(const res::CResLock& root);

    // One frame; returns what the current camera's Update returned.
    bool Update(unsigned int milliseconds, EActivationCondition condition);
    // Leaves group mode (resetting the group left) and makes the named
    // camera, or the default one, current. False when neither exists, and
    // when the current camera's Override keeps it (force false): the
    // request was not taken, though the kept camera gets the new targets
    // and starts again.
    [[nodiscard]] bool SetCurrentCamera(const HStrNS& name, IEntity* target, IEntity* secondTarget, bool force);
    // The camera current now, or null.
    [[nodiscard]] CBrevinarCamera* GetCurrentCamera() const { return mCurrentCamera; }
    // Makes the named group current (true and nothing changed when it
    // already is); false for an unknown name.
    [[nodiscard]] bool SetCurrentGroup(const HStrNS& name, IEntity* target, IEntity* secondTarget);
    // Updates the current group and steps it past every listed camera. When
    // no camera outside the list can be reached the group keeps the camera
    // it had before the steps, which is reported. Returns the current
    // camera's name (the empty name without a current group).
    HStrNS ForceAvoiACamera(unsigned int milliseconds, EActivationCondition condition,
                            const dtl::vector<HStrNS>& names);
    void ForceCameraChangeInAGroup();
    [[nodiscard]] bool HasFinishedCamera() const;
    [[nodiscard]] bool CurrentCameraHasReachedPosition() const;
    void ForceUpdateWithoutSmoothness();
    // An unknown name changes nothing.
    void SetCameraSmooth(const HStrNS& name, bool smooth);
    void InitCameraOffset();
    // Updates the side offset from the player entity (its steering and
    // state through ICameraPlayerInfo when it has them, else none).
    void CalculateCameraOffset(const IEntity* player);
    void PauseIntroCamera();
    void UnpauseIntroCamera();
    [[nodiscard]] bool IsPausedIntroCamera() const;

    // The camera or group of that name, or null.
    [[nodiscard]] CBrevinarCamera* FindCamera(const HStrNS& name) const;
    [[nodiscard]] CBrevinarCameraGroup* FindGroup(const HStrNS& name) const;

    TSharedCameraData mShared;
    TCameraOffsetData mOffset;
    dtl::map<HStrNS, CBrevinarCamera*> mCameras;
    dtl::map<HStrNS, CBrevinarCameraGroup*> mGroups;
    CBrevinarCamera* mCurrentCamera = nullptr;
    CBrevinarCameraGroup* mCurrentGroup = nullptr;
    HStrNS mCurrentCameraName;
    ICameraView* mView;
    HStrNS mCurrentGroupName{""};
    HStrNS mDefaultCamera;
    unsigned int mHisteresysLevel = 1;
    bool mLastRestartBlend = false;
    bool mForceChange = false;
    // The last frame's hand-over found the group's current camera current
    // here with no forced change waiting: while the group keeps its camera
    // the next frames have nothing to compare. Every call that can change
    // the outcome (setting a group or camera, forced changes, loading)
    // clears it; the group's condition and timer are weighed by the group's
    // own update, whose switch also brings the comparison back.
    bool mHandOverChecked = false;

    // The changed flag of the previous frame.
    bool mHisteresysSlow = false;
    // The TargetPointRotating reversal's flag, shared by the manager's
    // cameras.
    bool mReversalChanged = false;

    // The context of play the cameras and groups draw from (not owned;
    // null: every draw is 0); handed on to those made before and after.
    void SetContext(CPlayContext* context);

    void GetPlayerStatus(const IEntity* player, EPlayerRotation& rotation, EPlayerPosition& position,
                         EPlayerDirection& direction) const;

private:
    bool SwitchCamera(const HStrNS& name, IEntity* target, IEntity* secondTarget, bool force);
    void UpdateHisteresys(unsigned int milliseconds, bool restartBlend);
    // A current camera not yet seen under its name starts, and cuts the
    // blend unless it is the introduction.
    void StartIfNew();
    void UpdateFOV();
    void SetOffsetWhenNoRotationOrSprintOrShowboating(const IEntity* player, EPlayerDirection direction,
                                                      EPlayerPosition position);
    void LimitOfThePosition(float steering);
    // The group's current camera made current again after the group moved.
    void TakeGroupCamera();
    [[nodiscard]] bool AddCamera(const HStrNS& name);
    [[nodiscard]] bool AddGroup(const HStrNS& name);
    // Hands a camera the manager makes the context and the shared flag.
    void Share(CBrevinarCamera& camera);

    CPlayContext* mContext = nullptr;
};

} // namespace qor
