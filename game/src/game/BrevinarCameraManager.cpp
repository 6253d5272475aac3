/*
 * Runs the camera system frame by frame: picks the current camera, directly or through a group,
 * lets it write the wanted eye, look-at point and up vector into mShared, then moves the shown
 * pose toward them and passes it to the view. Switching and per-frame work are tied by
 * mCurrentCameraName, the name last started: a switch may leave it stale, and the next Update sees
 * the difference, starts the camera and cuts the blend. The blend weight mHisteresys is shared by
 * pose and field of view. CalculateCameraOffset feeds in from the side, easing an offset that
 * Update hands to the current camera.
 */
#include "game/BrevinarCameraManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "game/CameraNames.h"
#include "game/CameraPlayerInfo.h"
#include "game/CameraViewBlend.h"
#include "game/CameraView.h"
#include "game/Playfield.h"
#include "game/Report.h"
#include "game/entities/Entity.h"

namespace qor {

// The four diagonals in radians, pi/4 to 7 pi/4. GetPlayerStatus splits the full turn at them into
// quarters centred on the axes.
const float CBrevinarCameraManager::s45 = 0.7853982f;
const float CBrevinarCameraManager::s135 = 2.3561945f;
const float CBrevinarCameraManager::s225 = 3.9269910f;
const float CBrevinarCameraManager::s315 = 5.4977875f;

namespace {

// The wanted eye, look-at point and up vector of the shared data as one
// run of nine floats.
struct TTargetBlock {
    unsigned char mBytes[9 * sizeof(float)];
};
using TShared = CBrevinarCameraManager::TSharedCameraData;
// TargetBlock and the copies in Update treat three separate members as one run of bytes. These
// checks stop the build if a member is moved or padding appears between them, which would make the
// copies save and restore the wrong data.
static_assert(std::is_standard_layout_v<TShared> && sizeof(GVec3<float>) == 3 * sizeof(float));
static_assert(offsetof(TShared, mLookAtTarget) == offsetof(TShared, mEyeTarget) + sizeof(GVec3<float>) &&
              offsetof(TShared, mUpTarget) == offsetof(TShared, mLookAtTarget) + sizeof(GVec3<float>));
// The pointer is formed from the whole object rather than from mEyeTarget, because the run goes on
// past that member into the two after it.
unsigned char* TargetBlock(TShared& shared)
{
    return reinterpret_cast<unsigned char*>(&shared) + offsetof(TShared, mEyeTarget);
}

// Bound on the steps ForceAvoiACamera takes: more than enough to visit every
// camera of a group through its hand-overs and random draws.
constexpr unsigned int kAvoidStepsPerCamera = 64;

} // namespace

// The view gets the default pose here, so it has a valid one before a camera exists; Update sends
// nothing until one is current.
CBrevinarCameraManager::CBrevinarCameraManager(ICameraView* view) : mView(view)
{
    if (mView) mView->SetToLookAt(mShared.mEye, mShared.mLookAt, mShared.mUp, 0);
}

// The maps own their cameras and groups through raw pointers. mCurrentCamera and mCurrentGroup
// only point at entries of them and must not be deleted as well.
CBrevinarCameraManager::~CBrevinarCameraManager()
{
    for (auto& entry : mCameras) delete entry.second;
    for (auto& entry : mGroups) delete entry.second;
}

void CBrevinarCameraManager::SetContext(CPlayContext* context)
{
    mContext = context;
    for (auto& entry : mCameras) entry.second->SetContext(context);
    for (auto& entry : mGroups) entry.second->SetContext(context);
}

// The camera receives the address of a manager member, so the manager must stay where it is while
// its cameras live; its deleted copy operations help to keep that so.
void CBrevinarCameraManager::Share(CBrevinarCamera& camera)
{
    camera.SetContext(mContext);
    camera.ShareReversalFlag(&mReversalChanged);
}

CBrevinarCamera* CBrevinarCameraManager::FindCamera(const HStrNS& name) const
{
    auto it = mCameras.find(name);
    return it == mCameras.end() ? nullptr : it->second;
}

CBrevinarCameraGroup* CBrevinarCameraManager::FindGroup(const HStrNS& name) const
{
    auto it = mGroups.find(name);
    return it == mGroups.end() ? nullptr : it->second;
}

// A name already defined is refused and its camera left untouched. The camera belongs to the map
// once inserted; if the insertion fails it is still owned here and has to be deleted.
bool CBrevinarCameraManager::AddCamera(const HStrNS& name)
{
    if (FindCamera(name)) return false;
    auto* camera = new CBrevinarCamera(name);
    if (!mCameras.insert({name, camera}).second) {
        delete camera;
        return false;
    }
    Share(*camera);
    return true;
}

bool CBrevinarCameraManager::AddGroup(const HStrNS& name)
{
    if (FindGroup(name)) return false;
    // A group takes the context through its constructor, so it needs no counterpart to Share.
    auto* group = new CBrevinarCameraGroup(name, mContext);
    if (!mGroups.insert({name, group}).second) {
        delete group;
        return false;
    }
    return true;
}

// Makes the named camera current, falling back to the default one. When Override refuses the
// switch, the camera that stays still gets the new targets and is started again, so false does not
// mean that nothing happened, except when neither name is found.
bool CBrevinarCameraManager::SwitchCamera(const HStrNS& name, IEntity* target, IEntity* secondTarget, bool force)
{
    mHandOverChecked = false;
    CBrevinarCamera* chosen = FindCamera(name);
    if (!chosen) chosen = FindCamera(mDefaultCamera);
    if (!chosen) return false;
    bool taken = true;
    if (force || !mCurrentCamera || !mCurrentCamera->Override) {
        // The outgoing camera gets its full vibration time back, so it can shake again when it
        // next becomes current.
        if (mCurrentCamera) mCurrentCamera->VibrationLeft = mCurrentCamera->Vibration;
        mCurrentCamera = chosen;
    } else {
        taken = false;
    }
    // The type tested is that of the camera now current, which after a refused switch is not the
    // chosen one. This type takes its two targets the other way round, and Init comes after the
    // targets are in place.
    if (mCurrentCamera->Type == CBrevinarCamera::eGoalKeeperToPlayer) {
        mCurrentCamera->Target = secondTarget;
        mCurrentCamera->SecondTarget = target;
    } else {
        mCurrentCamera->Target = target;
        mCurrentCamera->SecondTarget = secondTarget;
    }
    mCurrentCamera->Init();
    return taken;
}

bool CBrevinarCameraManager::SetCurrentCamera(const HStrNS& name, IEntity* target, IEntity* secondTarget, bool force)
{
    mHandOverChecked = false;
    // Leaving the group rewinds it and clears the pointer, so that Update stops asking the group
    // for a camera and leaves the one chosen here in place.
    if (mCurrentGroup) {
        mCurrentGroup->mElapsed = 0;
        mCurrentGroup->mCurrentIndex = -1;
        mCurrentGroup = nullptr;
        mCurrentGroupName = HStrNS("");
    }
    return SwitchCamera(name, target, secondTarget, force);
}

bool CBrevinarCameraManager::SetCurrentGroup(const HStrNS& name, IEntity* target, IEntity* secondTarget)
{
    mHandOverChecked = false;
    // Asking for the current group again does not hand it the new targets; they are taken only
    // when the group changes.
    if (mCurrentGroup && name == mCurrentGroupName) return true;
    CBrevinarCameraGroup* group = FindGroup(name);
    if (!group) return false;
    mCurrentGroupName = name;
    mCurrentGroup = group;
    group->mTargetEntity = target;
    group->mSecondTargetEntity = secondTarget;
    // The switch is forced, so an Override camera gives way to a group. mCurrentCameraName is not
    // updated here: if the name differs, the next Update goes through TakeGroupCamera, which also
    // cuts the blend and copies the group point.
    if (const CBrevinarCameraGroup::TCamera* camera = group->GetCurrentCamera())
        (void)SwitchCamera(camera->mName, group->mTargetEntity, group->mSecondTargetEntity, true);
    return true;
}

// Needs a current group. The name stored is the one the group asked for, even if SwitchCamera
// falls back to the default camera; StartIfNew then finds the difference and stores the real name.
void CBrevinarCameraManager::TakeGroupCamera()
{
    const CBrevinarCameraGroup::TCamera* camera = mCurrentGroup->GetCurrentCamera();
    mCurrentCameraName = camera ? camera->mName : HStrNS("");
    mShared.mHisteresys = 0.0f;
    (void)SwitchCamera(mCurrentCameraName, mCurrentGroup->mTargetEntity, mCurrentGroup->mSecondTargetEntity, true);
    if (mCurrentCamera) {
        mCurrentCamera->Init();
        mCurrentCamera->GroupPoint = mCurrentGroup->mGroupPoint;
    }
}

bool CBrevinarCameraManager::Update(unsigned int milliseconds, EActivationCondition condition)
{
    // Past this point mCurrentCamera is used without further checks, here and in the helpers.
    if (!mCurrentCamera) return false;
    // The group's timer and condition are weighed every frame; the group's
    // camera is compared with the current one only after a switch or until
    // a frame has found them the same (mHandOverChecked), and the current
    // camera's name then needs no second look either.
    if (!mCurrentGroup) {
        StartIfNew();
    } else if (mCurrentGroup->Update(milliseconds, condition) || !mHandOverChecked) {
        const CBrevinarCameraGroup::TCamera* camera = mCurrentGroup->GetCurrentCamera();
        // A forced change takes the camera even if the group landed on the same name, which
        // restarts it. Without a group camera the request stays waiting.
        if (camera && (!(camera->mName == mCurrentCameraName) || mForceChange)) {
            TakeGroupCamera();
            mForceChange = false;
        }
        StartIfNew();
        // Checked only when the next frame's comparison would find nothing
        // to do: a group camera that is no camera here falls back to the
        // default one, and is taken again every frame. A forced change
        // waiting has just been taken.
        mHandOverChecked = camera && camera->mName == mCurrentCameraName;
    }
    // The wanted view before the camera writes over it, kept for a view that
    // overflows. The three targets lie together, so this is one block move
    // into memory rather than nine values held across the call.
    TTargetBlock kept;
    std::memcpy(kept.mBytes, TargetBlock(mShared), sizeof kept.mBytes);
    // The flags come back in a register, the view where the camera wrote it.
    const CBrevinarCamera::TCameraFrame frame = mCurrentCamera->Update(
        true, mShared.mEyeTarget, mShared.mLookAtTarget, mShared.mUpTarget, mOffset.mSideOffset, milliseconds);
    bool hasView = frame.HasView;
    bool shaking = frame.Shaking;
    const bool restartBlend = frame.RestartBlend, smooth = frame.Smooth, changed = frame.Changed;
    // A view that overflowed is no view: the engine keeps the last good one.
    // The shake is always finite (a few tenths or nothing).
    const numeric::TLanes4 eyeTarget = CameraViewLanes(mShared.mEyeTarget),
                           lookAtTarget = CameraViewLanes(mShared.mLookAtTarget),
                           upTarget = CameraViewLanes(mShared.mUpTarget);
    const bool finite = CameraViewLanesFinite(eyeTarget, lookAtTarget, upTarget);
    if (hasView && !finite) {
        // The targets are put back because CurrentCameraHasReachedPosition and
        // ForceUpdateWithoutSmoothness read them later. With hasView cleared, the shown pose stays
        // as it was and is sent again without shaking.
        std::memcpy(TargetBlock(mShared), kept.mBytes, sizeof kept.mBytes);
        shaking = false;
        hasView = false;
    }
    // Either edge of the flag restarts the blend, its setting as well as its clearing; a flag that
    // stays the same lets the weight go on rising.
    if (changed != mHisteresysSlow) {
        mShared.mHisteresys = 0.0f;
        mHisteresysSlow = changed;
    }
    UpdateFOV();
    // Runs after the resets above and before the blend below, so a frame that cuts already uses
    // one step of weight instead of 0. At 16 ms and level 1 that is 16 x 0.02 x 0.01 = 0.0032.
    UpdateHisteresys(milliseconds, restartBlend);
    if (hasView) {
        if (smooth) {
            const float w = mShared.mHisteresys;
            // The blend starts from the pose of the last frame, not from the pose at the cut, so
            // mShared.mEye is both input and result.
            CameraStoreView(mShared.mEye, CameraBlendedLanes(CameraViewLanes(mShared.mEye), eyeTarget, w));
            CameraStoreView(mShared.mLookAt, CameraBlendedLanes(CameraViewLanes(mShared.mLookAt), lookAtTarget, w));
            CameraStoreView(mShared.mUp, CameraBlendedLanes(CameraViewLanes(mShared.mUp), upTarget, w));
        } else {
            CameraStoreView(mShared.mEye, eyeTarget);
            CameraStoreView(mShared.mLookAt, lookAtTarget);
            CameraStoreView(mShared.mUp, upTarget);
        }
    }
    // The camera, its type and the view are read once: the view's calls
    // could change none of them, and each would otherwise be read again
    // after every call.
    const CBrevinarCamera& camera = *mCurrentCamera;
    const int type = camera.Type;
    ICameraView* const view = mView;
    if (type != CBrevinarCamera::eExternalCamera && view) {
        // The shaken eye and the field of view are made before the view's
        // first call, so that nothing of them is held across that call.
        GVec3<float> vibration{0.0f, 0.0f, 0.0f};
        // The shake goes into a copy of the eye. Added to mShared.mEye it would enter the next
        // frame's blend and the distance measured by CurrentCameraHasReachedPosition.
        if (shaking) vibration = camera.ShakeOffset;
        const GVec3<float> shaken{mShared.mEye.x + vibration.x, mShared.mEye.y + vibration.y,
                                  mShared.mEye.z + vibration.z};
        // A frame of zero length, or one without smoothing, leaves the field of view alone and
        // passes 0 instead of 50 to SetToLookAt.
        const bool blended = smooth && milliseconds != 0;
        if (blended) {
            if (type == CBrevinarCamera::eIntro)
                mShared.mTargetFOV = 0.9f;
            else if (type == CBrevinarCamera::eIntroRink)
                mShared.mTargetFOV = camera.CurrentFOV * 3.14159265f / 180.0f;
            else
                mShared.mTargetFOV = 0.6f - 0.005f * static_cast<float>(mShared.mFOVCounter);
            // The same weight drives the zoom. With mFOVCounter at 20 the ordinary target is 0.6 -
            // 0.1 = 0.5; from 0.6 and a weight of 0.5 this gives 0.55.
            const float fov = (1.0f - mShared.mHisteresys) * mShared.mFOV + mShared.mHisteresys * mShared.mTargetFOV;
            // A non-finite value stored here would feed every later blend and never leave, so the
            // last good one is kept.
            if (std::isfinite(fov)) mShared.mFOV = fov;
        }
        view->MakeCurrent();
        if (blended) {
            view->SetFOV(mShared.mFOV, true);
            view->SetToLookAt(shaken, mShared.mLookAt, mShared.mUp, 50);
        } else {
            view->SetToLookAt(shaken, mShared.mLookAt, mShared.mUp, 0);
        }
    }
    return hasView;
}

[[gnu::always_inline]] void CBrevinarCameraManager::StartIfNew()
{
    if (!(mCurrentCamera->Name == mCurrentCameraName)) {
        mCurrentCamera->Init();
        mCurrentCameraName = mCurrentCamera->Name;
        // The introduction keeps the weight it finds, which is 0.95 in a new manager, so started
        // first it can come close to its target at once instead of drifting in from the default
        // pose.
        if (!(mCurrentCameraName == camnames::gid_IntroCamera)) mShared.mHisteresys = 0.0f;
    }
}

// The counter moves one step per frame, whatever the frame's length, and stays within 0 to 20. It
// is unsigned, so the test against 0 also keeps it from wrapping.
[[gnu::always_inline]] void CBrevinarCameraManager::UpdateFOV()
{
    if (mCurrentCamera->ChangeFOV) {
        if (mShared.mFOVCounter < 20) ++mShared.mFOVCounter;
    } else if (mShared.mFOVCounter > 0) {
        --mShared.mFOVCounter;
    }
}

// Inlined: a call in the middle of the frame costs about as much as the
// weight's step.
[[gnu::always_inline]] void CBrevinarCameraManager::UpdateHisteresys(unsigned int milliseconds, bool restartBlend)
{
    if (restartBlend != mLastRestartBlend) {
        mShared.mHisteresys = 0.0f;
        mLastRestartBlend = restartBlend;
    }
    // The test looks at the weight before the step, so the last step may pass 0.95. At level 0 and
    // 16 ms a step is 0.032, and the weight stops after 30 frames at 0.96.
    if (mShared.mHisteresys < 0.95f) {
        static constexpr float kPace[] = {0.1f, 0.01f, 0.001f, 0.0001f};
        // Levels 0 to 3 are each ten times slower than the one before. A level of 4 or more has no
        // pace, and the weight stays where it is.
        if (mHisteresysLevel < 4)
            mShared.mHisteresys += static_cast<float>(milliseconds) * 0.02f * kPace[mHisteresysLevel];
    }
}

CBrevinarCameraManager::HStrNS CBrevinarCameraManager::ForceAvoiACamera(unsigned int milliseconds,
                                                                        EActivationCondition condition,
                                                                        const dtl::vector<HStrNS>& names)
{
    if (!mCurrentGroup) return HStrNS("");
    const auto listed = [&](const CBrevinarCameraGroup::TCamera* camera) {
        // No camera counts as not listed, so the search below also ends when the group has none to
        // offer.
        if (!camera) return false;
        for (const HStrNS& n : names)
            if (n == camera->mName) return true;
        return false;
    };
    (void)mCurrentGroup->Update(milliseconds, condition);
    if (listed(mCurrentGroup->GetCurrentCamera())) {
        const int kept = mCurrentGroup->mCurrentIndex;
        const int keptPrevious = mCurrentGroup->mPreviousIndex;
        // Three cameras give (3 + 1) x 64 = 256 steps. The bound is what ends the loop when every
        // reachable camera is listed.
        const unsigned int bound = (mCurrentGroup->mCameraRecords.size() + 1) * kAvoidStepsPerCamera;
        bool found = false;
        for (unsigned int step = 0; step < bound && !found; ++step) {
            // The change is requested first and carried through by the group's Update, which is
            // given the frame's milliseconds again on every step.
            mCurrentGroup->ForceCameraChange();
            (void)mCurrentGroup->Update(milliseconds, condition);
            found = !listed(mCurrentGroup->GetCurrentCamera());
        }
        if (!found) {
            ReportPlayProblem("cameras: group %s reaches no camera outside the %u avoided; it keeps %s",
                              mCurrentGroup->mName.c_str(), names.size(),
                              kept >= 0 && kept < static_cast<int>(mCurrentGroup->mCameraRecords.size())
                                  ? mCurrentGroup->mCameraRecords[static_cast<unsigned int>(kept)].mName.c_str()
                                  : "none");
            // The steps moved the group's indices, so both are restored. The timer starts from 0,
            // which gives the kept camera its time afresh.
            mCurrentGroup->mCurrentIndex = kept;
            mCurrentGroup->mPreviousIndex = keptPrevious;
            mCurrentGroup->mElapsed = 0;
        }
    }
    // Runs even if no step was needed, so every call with a current group restarts its camera and
    // cuts the blend. It also clears mHandOverChecked, through SwitchCamera.
    TakeGroupCamera();
    return mCurrentCameraName;
}

// mForceChange makes the next Update take the group's camera even if its name is unchanged.
// Without a current group the flag waits until one has a camera.
void CBrevinarCameraManager::ForceCameraChangeInAGroup()
{
    mForceChange = true;
    mHandOverChecked = false;
    if (mCurrentGroup) mCurrentGroup->ForceCameraChange();
}

bool CBrevinarCameraManager::HasFinishedCamera() const { return mCurrentGroup && mCurrentGroup->HasFinishedCamera(); }

// Compares the squared distance with 1, which spares the root. Only the unshaken eye counts; the
// look-at point may still be on its way.
bool CBrevinarCameraManager::CurrentCameraHasReachedPosition() const
{
    const float dx = mShared.mEye.x - mShared.mEyeTarget.x;
    const float dy = mShared.mEye.y - mShared.mEyeTarget.y;
    const float dz = mShared.mEye.z - mShared.mEyeTarget.z;
    return dx * dx + dy * dy + dz * dz < 1.0f;
}

// Moves the stored pose only. The view receives it with the next Update, and the weight and the
// field of view keep their values.
void CBrevinarCameraManager::ForceUpdateWithoutSmoothness()
{
    mShared.mEye = mShared.mEyeTarget;
    mShared.mLookAt = mShared.mLookAtTarget;
    mShared.mUp = mShared.mUpTarget;
}

void CBrevinarCameraManager::SetCameraSmooth(const HStrNS& name, bool smooth)
{
    // The setting matters for the first frame after a start: with false, that frame jumps to its
    // target even where the camera's rule would blend.
    if (CBrevinarCamera* camera = FindCamera(name)) camera->SmoothOnStart = smooth;
}

void CBrevinarCameraManager::PauseIntroCamera()
{
    if (mCurrentCamera && mCurrentCamera->Type == CBrevinarCamera::eIntro) mCurrentCamera->PauseIntroCamera();
}

void CBrevinarCameraManager::UnpauseIntroCamera()
{
    if (mCurrentCamera && mCurrentCamera->Type == CBrevinarCamera::eIntro) mCurrentCamera->UnpauseIntroCamera();
}

bool CBrevinarCameraManager::IsPausedIntroCamera() const
{
    return mCurrentCamera && mCurrentCamera->Type == CBrevinarCamera::eIntro && mCurrentCamera->IsPausedIntroCamera();
}

// mSideOffset is 0 until the next CalculateCameraOffset derives it from mCurrent again.
void CBrevinarCameraManager::InitCameraOffset()
{
    mOffset.mSideOffset = 0.0f;
    mOffset.mStep = 0.0f;
    mOffset.mCurrent = 0.25f;
    mOffset.mTarget = 0.25f;
}

// The player must not be null. Its steering is optional: an entity without ICameraPlayerInfo
// counts as steering 0, hence NoRotation.
void CBrevinarCameraManager::GetPlayerStatus(const IEntity* player, EPlayerRotation& rotation,
                                             EPlayerPosition& position, EPlayerDirection& direction) const
{
    const auto* info = dynamic_cast<const ICameraPlayerInfo*>(player);
    const float h = info ? info->GetSteering() : 0.0f;
    // The hard limits come first, since a value such as 0.9 would also pass the soft test.
    if (h >= 0.8f)
        rotation = HardRight;
    else if (h <= -0.8f)
        rotation = HardLeft;
    else if (h > 0.0f)
        rotation = SoftRight;
    else if (h < 0.0f)
        rotation = SoftLeft;
    else
        rotation = NoRotation;
    // Half the rink's width is the centre line. Without a rink it is 0, and the sign of x decides
    // the side.
    const float half = player->mPlayfield ? player->mPlayfield->mWidth / 2.0f : 0.0f;
    position = player->mPos.x == half ? Centre : player->mPos.x < half ? BelowCentre : AboveCentre;
    const TQuatF& q = player->mRot;
    // The identity rotation gives atan2(-1, 0), about -1.571, which the next line turns into
    // 4.712. That lies between s225 and s315, so the direction is TowardsMinusY.
    float theta = std::atan2(2.0f * (q.x * q.x + q.z * q.z) - 1.0f, 2.0f * (q.z * q.w - q.x * q.y));
    if (theta < 0.0f) theta += 6.2831855f;
    // The quarter around plus X straddles the wrap at 0, so it is covered by this test and by the
    // final else.
    if (theta >= s315)
        direction = TowardsPlusX;
    else if (theta >= s225)
        direction = TowardsMinusY;
    else if (theta >= s135)
        direction = TowardsMinusX;
    else if (theta >= s45)
        direction = TowardsPlusY;
    else
        direction = TowardsPlusX;
}

void CBrevinarCameraManager::SetOffsetWhenNoRotationOrSprintOrShowboating(const IEntity* player,
                                                                          EPlayerDirection direction,
                                                                          EPlayerPosition position)
{
    if (direction == TowardsMinusX || direction == TowardsPlusX) {
        mOffset.mTarget = 0.0f;
        return;
    }
    const float w = player->mPlayfield ? player->mPlayfield->mWidth : 0.0f;
    // Without a rink width the player counts as on the centre line.
    const float across = w != 0.0f ? (2.0f * player->mPos.x - w) / w : 0.0f;
    // With x from 0 to the width, across runs from -1 to 1. At width 30 and x 22.5 it is 0.5, so
    // the target is -0.25 - 0.5 = -0.75, and facing minus Y turns it into 0.75.
    float target = (position == AboveCentre ? -0.25f : 0.25f) - across;
    if (direction == TowardsMinusY) target = -target;
    mOffset.mTarget = std::clamp(target, -1.0f, 1.0f);
}

void CBrevinarCameraManager::LimitOfThePosition(float h)
{
    float& t = mOffset.mTarget;
    // Keeps the target at least 0.25 from the middle. An exact 0, as set for a player facing along
    // X, goes to the negative side and becomes -0.25.
    if (t > 0.0f && t < 0.25f)
        t = 0.25f;
    else if (t > -0.25f && t <= 0.0f)
        t = -0.25f;
    // A target beyond 0.5 stands only while the player steers hard to that same side, at 0.8 or
    // more. The 0.75 of a player going straight is cut to 0.5.
    if (h < 0.8f && t > 0.5f)
        t = 0.5f;
    else if (h > -0.8f && t < -0.5f)
        t = -0.5f;
}

void CBrevinarCameraManager::CalculateCameraOffset(const IEntity* player)
{
    // Without a player the last offset stays in force.
    if (!player) return;
    EPlayerRotation rotation;
    EPlayerPosition position;
    EPlayerDirection direction;
    GetPlayerStatus(player, rotation, position, direction);
    const auto* info = dynamic_cast<const ICameraPlayerInfo*>(player);
    const float h = info ? info->GetSteering() : 0.0f;
    const int state = info ? info->GetCameraState() : 0;
    using P = ICameraPlayerInfo;
    // These moves fix the target at half, whatever the exact steering. They are tested before the
    // general cases, where steering of 0.9 would become a target of 0.9.
    if (h > 0.5f && (state == P::kStateSpinLeft || state == P::kStateDekeLeft))
        mOffset.mTarget = 0.5f;
    else if (h < -0.5f && (state == P::kStateSpinRight || state == P::kStateDekeRight))
        mOffset.mTarget = -0.5f;
    else if (rotation == NoRotation || state == P::kStateSprint || state == P::kStateShowboat)
        SetOffsetWhenNoRotationOrSprintOrShowboating(player, direction, position);
    else
        mOffset.mTarget = h;
    LimitOfThePosition(h);
    // Closes a tenth of the gap per call, regardless of elapsed time, so the pace depends on how
    // often this is called. From 0.25 toward 0.5 the step is 0.025, giving 0.275 and a side offset
    // of 1.1.
    mOffset.mStep = (mOffset.mTarget - mOffset.mCurrent) * 0.1f;
    mOffset.mCurrent = std::clamp(mOffset.mCurrent + mOffset.mStep, -1.0f, 1.0f);
    mOffset.mSideOffset = mOffset.mCurrent * 4.0f;
}

} // namespace qor
