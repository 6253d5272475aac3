#pragma once
// The scene scripting service: one scene description at a time — named
// scene groups (group files loaded into the engine's scene), cameras,
// animations with their play parameters, triggers (lists of actions) and
// sequences (lists of shots, each a list of actions and the reference group
// whose animation times it). Code fills it through the builders (or a
// description reader), sends triggers and plays sequences; groups can be
// loaded ahead on task queues; playing sequences advance after every scene
// update, and the animation events that actions registered reach the
// listeners registered under their names.
//
//   CSceneManager scenes(&host);
//   scenes.AddGroup(name, file, 0);
//   scenes.AddTrigger(HStr("Show"), actions);
//   scenes.Start();                      // advance with the scene
//   scenes.PrepareTrigger(HStr("Show")); // load ahead
//   scenes.SendTrigger(HStr("Show"));
//
// Every operation answers absence with false, a table size, an empty handle
// or default values; nothing is logged. Main thread only.

#include <cstdint>

#include "anm/api/CTimeController.h"
#include "dtl/any.h"
#include "dtl/delegate.h"
#include "dtl/variant.h"
#include "dtl/vector.h"
#include "gfx/api/gfxAnimation.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnCam.h"
#include "gfx/api/gfxScnGrp.h"
#include "vyn/app/AppService.h"
#include "gut/scene/ISceneHost.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/EditResRef.h"
#include "res/resFileId.h"
#include "vyn/time/CQueueTask.h"

namespace qor {

namespace gfx {
class CGroupLoader;
}
namespace vyn {
class IOutputStream;
}
namespace vyn::io {
class CFileId;
}
namespace res {
class EditRes;
}

class CAnimEventDispatcher;

class CSceneManager : public CAppService<CSceneManager> {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    enum EGroupFlags : std::uint32_t {
        eVisible = 0,
        eShadowCast = 1,
        eShadowRecv = 2,
        eCullable = 3,
        eEnabled = 4,
        eFlagCount = 5,
    };
    // Animation types: which scene animations an animation drives.
    static constexpr std::uint32_t kHierarchy = 1;
    static constexpr std::uint32_t kProperty = 2;

    struct TGroupInfo {
        HStr mName;
        resFileId mFile;
        gfxScnGrp mGroup;
        std::uint32_t mLayer = 0;
        // The world's pending loader; the world owns it.
        gfx::CGroupLoader* mLoader = nullptr;
    };
    struct TCameraInfo {
        HStr mName;
        float mFov = 0.0f;
        float mAspect = 0.0f;
        float mNear = 0.0f;
        float mFar = 0.0f;
        gfxScnCam mCamera;
    };
    struct TAnimInfo {
        HStr mName;
        resFileId mFile;
        res::CResRef mRes;
        anmSourceInfo mSource;
        std::uint32_t mTypes = kHierarchy | kProperty;
    };
    // An event of a set-animation item: its listener's name, its time in the
    // animation and the animations (types) that report it.
    struct TAnimEvent {
        HStr mName;
        std::uint32_t mTime = 0;
        std::uint32_t mTypes = kHierarchy;
    };
    struct TSetAnimItem {
        HStr mGroup;
        HStr mCamera; // empty: the group's animations
        HStr mAnim;
        dtl::vector<TAnimEvent> mEvents;
    };
    struct TStopAnimItem {
        HStr mGroup;
        HStr mCamera;
        std::uint32_t mTypes = kHierarchy | kProperty;
    };
    struct TSetAnimSpeedItem {
        HStr mGroup;
        HStr mCamera;
        float mSpeed = 1.0f;
        std::uint32_t mTypes = kHierarchy | kProperty;
    };
    struct TSetAnimation {
        dtl::vector<TSetAnimItem> mItems;
    };
    struct TStopAnimation {
        dtl::vector<TStopAnimItem> mItems;
    };
    struct TSetAnimSpeed {
        dtl::vector<TSetAnimSpeedItem> mItems;
    };
    struct TLoadGroup {
        dtl::vector<HStr> mGroups;
    };
    struct TUnloadGroup {
        dtl::vector<HStr> mGroups;
    };
    struct TSetFlags {
        dtl::vector<HStr> mGroups;
        std::uint32_t mMask = 0;
        std::uint32_t mValues = 0;
    };
    struct TSetActiveCamera {
        HStr mGroup;
        HStr mCamera;
    };
    struct TSetTransform {
        HStr mGroup;
        GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
        numeric::TQuaternion<float> mRotation{0.0f, 0.0f, 0.0f, 1.0f};
    };
    struct TCustomAction {
        HStr mName;
    };
    // Alternative index 0 to 8 in this order.
    using TAction = dtl::variant<dtl::type_list<
        TSetAnimation,
        dtl::type_list<
            TStopAnimation,
            dtl::type_list<
                TSetAnimSpeed,
                dtl::type_list<
                    TLoadGroup,
                    dtl::type_list<
                        TUnloadGroup,
                        dtl::type_list<TSetFlags, dtl::type_list<TSetActiveCamera,
                                                                 dtl::type_list<TSetTransform,
                                                                                dtl::type_list<TCustomAction>>>>>>>>>>;
    using TActions = dtl::vector<TAction>;

    struct TTriggerInfo {
        HStr mName;
        TActions mActions;
        vynTaskQueue mQueue;
    };
    struct TShotInfo {
        HStr mName;
        TActions mActions;
        HStr mReferenceGroup;
    };
    struct TSequenceInfo {
        HStr mName;
        dtl::vector<TShotInfo> mShots;
        std::int32_t mCurrentShot = 0;
        std::uint32_t mActiveId = 0;
        bool mLoop = false;
        vynTaskQueue mQueue;
    };
    using TCustomDelegate = dtl::delegate<bool(CSceneManager*)>;
    using TEventDelegate = dtl::delegate<void(const HStr&)>;
    struct TCustomInfo {
        HStr mName;
        TCustomDelegate mDelegate;
    };
    struct TEventInfo {
        HStr mName;
        TEventDelegate mDelegate;
    };

    // `host` (may be null: no engine) must outlive the service.
    explicit CSceneManager(ISceneHost* host);
    ~CSceneManager() override;
    CSceneManager(const CSceneManager&) = delete;
    CSceneManager& operator=(const CSceneManager&) = delete;

    HStrNS GetName() const override { return HStrNS("SceneManager"); }

    // ---- Builders: what a description reader fills in ----
    // Appends a group record (not loaded).
    std::uint32_t AddGroup(const HStr& name, const resFileId& file, std::uint32_t layer);
    // Appends an animation record with its resource (loaded through the host
    // when `res` is empty).
    std::uint32_t AddAnim(const HStr& name, const resFileId& file, const res::CResRef& res, const anmSourceInfo& source,
                          std::uint32_t types);
    std::uint32_t AddTrigger(const HStr& name, const TActions& actions);
    std::uint32_t AddSequence(const HStr& name, const dtl::vector<TShotInfo>& shots, bool loop);
    // Registers UpdateSequences with the host's scene (once).
    void Start();
    [[nodiscard]] bool CreateDefaultCameraGroup();

    // ---- Lookups: index, or the table's size ----
    std::uint32_t FindGroup(const HStr& name) const;
    std::uint32_t FindCamera(const HStr& name) const;
    std::uint32_t FindAnim(const HStr& name) const;
    std::uint32_t FindSequence(const HStr& name) const;
    std::uint32_t FindTrigger(const HStr& name) const;
    std::uint32_t FindCustomByName(const HStr& name) const;
    std::uint32_t FindEventListenerByName(const HStr& name) const;
    std::uint32_t FindSequenceFromActiveID(std::uint32_t id) const;
    std::uint32_t FindShot(std::uint32_t sequence, const HStr& name) const;
    gfxScnGrp GetGroupByName(const HStr& name) const;
    gfxScnCam GetCameraByName(const HStr& name) const;
    res::CResRef GetAnimByName(const HStr& name) const;
    anmSourceInfo GetAnimInfoByName(const HStr& name) const;
    // The camera named `camera` directly under the named group (a name that
    // is not a group of the description: the default camera group).
    gfxScnCam FindCamera(const HStr& group, const HStr& camera) const;

    // ---- Registration by code ----
    bool AddCamera(const HStr& name, float fov, float aspect, float zNear, float zFar);
    std::uint32_t AddEventListener(const HStr& name, const TEventDelegate& delegate);
    std::uint32_t AddCustom(const HStr& name, const TCustomDelegate& delegate);
    // A group that other code loaded becomes the named record's group, so
    // that actions act on it and loading it again does nothing. False
    // without such a record.
    bool SetLoadedGroup(const HStr& name, const gfxScnGrp& group);
    // Removing a group also cancels its pending loader.
    void RemoveGroupByName(const HStr& name);
    void RemoveGroupAt(std::uint32_t index);
    void RemoveCameraByName(const HStr& name);
    void RemoveAnimByName(const HStr& name);
    void RemoveTriggerByName(const HStr& name);
    void RemoveSequenceByName(const HStr& name);
    void RemoveCustomByName(const HStr& name);
    void RemoveEventListenerByName(const HStr& name);

    // ---- Flags ----
    static HStr GetFlagName(std::uint32_t flag);
    static std::uint32_t GetFlagIndex(const HStr& name);
    bool ExecuteSetFlags(const HStr& group, std::uint32_t mask, std::uint32_t values);

    std::uint32_t NextActiveSeqId();
    bool CheckGroupAnimation(const TSetAnimItem& item) const;
    bool CheckCameraAnimation(const TSetAnimItem& item) const;
    // Empties the description; pending loaders are cancelled. Customs and
    // event listeners stay.
    void Clear();

    // ---- Actions ----
    bool ExecuteAction(const TAction& action);
    bool ExecuteActions(const TActions& actions);
    bool ExecuteSetAnimation(const TSetAnimation& action);
    bool ExecuteStopAnimation(const TStopAnimation& action);
    bool ExecuteSetAnimSpeed(const TSetAnimSpeed& action);
    bool ExecuteLoadGroup(const TLoadGroup& action);
    bool ExecuteUnloadGroup(const TUnloadGroup& action);
    bool ExecuteSetFlags(const TSetFlags& action);
    bool ExecuteSetActiveCamera(const TSetActiveCamera& action);
    bool ExecuteSetTransform(const TSetTransform& action);
    bool ExecuteCustom(const TCustomAction& action);
    bool ExecuteSetAnimationItem(const TSetAnimItem& item);
    bool ExecuteStopAnimationItem(const TStopAnimItem& item);
    bool ExecuteSetAnimSpeedItem(const TSetAnimSpeedItem& item);
    bool ExecuteSetGroupAnimation(const TSetAnimItem& item);
    bool ExecuteSetCameraAnimation(const TSetAnimItem& item);
    bool ExecuteStopGroupAnimation(const TStopAnimItem& item);
    bool ExecuteStopCameraAnimation(const TStopAnimItem& item);
    bool ExecuteSetAnimSpeedGroup(const TSetAnimSpeedItem& item);
    bool ExecuteSetAnimSpeedCamera(const TSetAnimSpeedItem& item);
    void StopGroupAnimation(const TSetAnimItem& item);
    void StopCameraAnimation(const TSetAnimItem& item);
    void StopAnimation(const TSetAnimItem& item);
    void StopAnimation(const TSetAnimation& action);
    void StopAllAnimations(const TActions& actions);

    // ---- Loading ----
    bool PrepareTrigger(const HStr& name);
    bool PrepareSequence(const HStr& name);
    bool PrepareActions(vynTaskQueue& queue, const TActions& actions);
    bool PrepareLoadGroup(vynTaskQueue& queue, const TLoadGroup& action);
    bool IsLoadGroupReady(const TLoadGroup& action) const;
    bool AreActionsReady(const TActions& actions) const;
    bool IsTriggerReady(const HStr& name) const;
    bool IsSequenceReady(const HStr& name) const;
    // False for a name without a record, and when no group could be made.
    bool ExecuteLoadGroup(const HStr& name);
    bool ExecuteUnloadGroup(const HStr& name);

    // ---- Triggers and sequences ----
    bool SendTrigger(const HStr& name);
    bool PlaySequence(const HStr& name);
    bool PlayNextShot(std::int32_t sequence);
    bool PlayShot(const HStr& sequence, const HStr& shot);
    bool StopSequence(const HStr& name);
    void StopSequence(std::int32_t sequence);
    void UpdateSequences(gfxScene scene, int ms);
    void OnAnimEvent(gfxAnimation anim, const qor::TAnimEvent& event, const dtl::any& payload);

    // ---- Scene descriptions (SceneDescParse.cpp, SceneActionParse.cpp) ----
    // Empties the manager, reads a description document (its root a
    // dictionary), runs its start lists and starts advancing sequences.
    // False, with the manager emptied again, as soon as anything fails.
    [[nodiscard]] bool Parse(const res::CResLock& root);
    [[nodiscard]] bool ParseGroup(const HStr& name, const res::CResLock& lock);
    [[nodiscard]] bool ParseCamera(const HStr& name, const res::CResLock& lock);
    [[nodiscard]] bool ParseAnim(const HStr& name, const res::CResLock& lock);
    // Types from a types array; a missing array gives both. False for a
    // value that is not an array.
    [[nodiscard]] static bool ParseAnimType(std::uint32_t& types, const res::CResLock& lock);
    [[nodiscard]] bool ParseSequence(const HStr& name, const res::CResLock& lock);
    [[nodiscard]] bool ParseShot(TShotInfo& shot, const HStr& name, const res::CResLock& lock);
    [[nodiscard]] bool ParseTrigger(const HStr& name, const res::CResLock& lock);

    // Action lists: read into `actions` (appended, merged by the builders).
    [[nodiscard]] static bool ParseActions(TActions& actions, const res::CResLock& list);
    [[nodiscard]] static bool ParseSetAnimation(TActions& actions, const res::CResLock& value);
    [[nodiscard]] static bool ParseStopAnimation(TActions& actions, const res::CResLock& value);
    [[nodiscard]] static bool ParseSetAnimSpeed(TActions& actions, const res::CResLock& value);
    [[nodiscard]] static bool ParseSetAnimationItem(TActions& actions, const res::CResLock& item);
    [[nodiscard]] static bool ParseStopAnimationItem(TActions& actions, const res::CResLock& item);
    [[nodiscard]] static bool ParseSetAnimSpeedItem(TActions& actions, const res::CResLock& item);
    [[nodiscard]] static bool ParseAnimEventList(dtl::vector<TAnimEvent>& events, const res::CResLock& list);
    [[nodiscard]] static bool ParseAnimEvent(dtl::vector<TAnimEvent>& events, const res::CResLock& entry);
    [[nodiscard]] static bool ParseLoadGroup(TActions& actions, const res::CResLock& value);
    [[nodiscard]] static bool ParseUnloadGroup(TActions& actions, const res::CResLock& value);
    [[nodiscard]] static bool ParseSetFlags(TActions& actions, const res::CResLock& value);
    [[nodiscard]] static bool ParseSetActiveCamera(TActions& actions, const res::CResLock& value);
    [[nodiscard]] static bool ParseSetTransform(TActions& actions, const res::CResLock& value);
    [[nodiscard]] static bool ParseCustomAction(TActions& actions, const res::CResLock& value);

    // Builders: append to the last action when it is of the same kind (for
    // set-flags: with the same mask and values), else begin a new one.
    static void AddSetAnimation(TActions& actions, const HStr& anim, const HStr& group, const HStr& camera);
    static void AddStopAnimation(TActions& actions, const HStr& group, const HStr& camera, std::uint32_t types);
    static void AddSetAnimSpeed(TActions& actions, const HStr& group, const HStr& camera, std::uint32_t types,
                                float speed);
    static void AddLoadGroup(TActions& actions, const HStr& group);
    static void AddUnloadGroup(TActions& actions, const HStr& group);
    static bool AddSetFlags(TActions& actions, const HStr& group, std::uint32_t mask, std::uint32_t values);

    // ---- Writing a description (SceneDescWrite.cpp) ----
    // Writes the tables as a text description to `file` on the platform's
    // own file system: into a temporary file beside it, renamed over `file`
    // once complete, so a failed write leaves `file` as it was. Items that
    // would not read back (an animation item naming neither group nor
    // camera) are left out. False when nothing could be written.
    [[nodiscard]] bool Serialize(const vyn::io::CFileId& file) const;
    // The same document into an editable tree (its root the description).
    [[nodiscard]] bool SerializeTo(res::EditResRef root) const;
    // The description as text into `out`. The tree it is built in is kept
    // for the next write, its storage reused.
    [[nodiscard]] bool WriteText(vyn::IOutputStream* out) const;
    static void SerializeAnimTypes(res::EditResRef& array, std::uint32_t types);
    // Writes one action as the single pair of `mDict`.
    struct TSerializeAction {
        res::EditResRef mDict;
        bool operator()(const TSetAnimation& a) const;
        bool operator()(const TStopAnimation& a) const;
        bool operator()(const TSetAnimSpeed& a) const;
        bool operator()(const TLoadGroup& a) const;
        bool operator()(const TUnloadGroup& a) const;
        bool operator()(const TSetFlags& a) const;
        bool operator()(const TSetActiveCamera& a) const;
        bool operator()(const TSetTransform& a) const;
        bool operator()(const TCustomAction& a) const;
    };
    // Whether an action has something to write that reads back.
    static bool IsWritable(const TAction& action);

    // ---- Tables ----
    const dtl::vector<TGroupInfo>& GetGroups() const { return mGroups; }
    const dtl::vector<TCameraInfo>& GetCameras() const { return mCameras; }
    const dtl::vector<TAnimInfo>& GetAnims() const { return mAnims; }
    const dtl::vector<TTriggerInfo>& GetTriggers() const { return mTriggers; }
    const dtl::vector<TSequenceInfo>& GetSequences() const { return mSequences; }
    // Editable tables, for the inspection binders.
    dtl::vector<TGroupInfo>& EditGroups() { return mGroups; }
    dtl::vector<TCameraInfo>& EditCameras() { return mCameras; }
    dtl::vector<TAnimInfo>& EditAnims() { return mAnims; }
    dtl::vector<TTriggerInfo>& EditTriggers() { return mTriggers; }
    dtl::vector<TSequenceInfo>& EditSequences() { return mSequences; }
    ISceneHost* GetHost() const { return mHost; }
    CAnimEventDispatcher* GetDispatcher() const { return mAnimEventDispatcher; }
    const gfxScnGrp& GetDefaultCameraGroup() const { return mDefaultCameraGroup; }
    void SetLastSeqId(std::uint32_t id) { mLastSeqId = id; }

private:
    using TFlagSetter = void (gfxScnGrp::*)(bool);
    static const TFlagSetter sFlagFunctions[eFlagCount];

    // The validity check of an animation record.
    static bool IsValidAnim(const TAnimInfo& anim);
    // Steps 4 to 7 of starting an animation on a group's or a camera's
    // scene animations.
    void StartAnim(gfxAnimation hier, gfxAnimation prop, const TAnimInfo& anim, const TSetAnimItem& item);
    // The group the camera rule searches in.
    gfxScnGrp CameraGroup(const HStr& group) const;
    // Cancels the group's pending loader, if any.
    void CancelLoader(TGroupInfo& group);
    void StopSequenceAt(std::uint32_t index);
    vynTaskQueue MakeQueue(const HStr& name);
    void Stop();

    ISceneHost* mHost;
    dtl::vector<TGroupInfo> mGroups;
    dtl::vector<TCameraInfo> mCameras;
    dtl::vector<TAnimInfo> mAnims;
    dtl::vector<TTriggerInfo> mTriggers;
    dtl::vector<TSequenceInfo> mSequences;
    std::uint32_t mLastSeqId = 0;
    dtl::vector<TCustomInfo> mCustoms;
    dtl::vector<TEventInfo> mEventListeners;
    CAnimEventDispatcher* mAnimEventDispatcher = nullptr;
    gfxScnGrp mDefaultCameraGroup;
    bool mStarted = false;
    // The tree WriteText builds the text from; made on first use.
    mutable res::EditRes* mWriteDoc = nullptr;
};

} // namespace qor
