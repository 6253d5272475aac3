// The scene manager's tables: building, look-ups, registration by code,
// group flags and clearing.
#include "gut/scene/CSceneManager.h"

#include "anm/CAnimRes.h"
#include "gfx/api/CWorld.h"
#include "gut/anm/CAnimEventDispatcher.h"
#include "gut/gutGID.h"
#include "res/EditRes.h"
#include "vyn/mem/memory.h"

namespace qor {

// The position in this table is the flag's bit number. ExecuteSetFlags calls entry f for bit f, so
// the order here must agree with the flag constants that GetFlagName switches on.
const CSceneManager::TFlagSetter CSceneManager::sFlagFunctions[eFlagCount] = {
    &gfxScnGrp::SetVisible, &gfxScnGrp::SetShadowCast, &gfxScnGrp::SetShadowRecv, &gfxScnGrp::SetCullable,
    &gfxScnGrp::SetEnabled};

namespace {

// Scans from the front and returns the first match. The table's size stands for "not found", so
// callers compare the result with size() before they index with it.
template <class T> std::uint32_t FindByName(const dtl::vector<T>& table, const CSceneManager::HStr& name)
{
    const std::uint32_t n = table.size();
    for (std::uint32_t i = 0; i < n; ++i)
        if (table[i].mName == name) return i;
    return n;
}

// Takes out the first match only, so a second entry of the same name becomes the one that look-ups
// find. Entries behind the erased one move down, which makes an index held from before stale.
template <class T> void RemoveByName(dtl::vector<T>& table, const CSceneManager::HStr& name)
{
    const std::uint32_t i = FindByName(table, name);
    if (i < table.size()) table.erase(table.begin() + i);
}

} // namespace

CSceneManager::CSceneManager(ISceneHost* host) : mHost(host)
{
    // Without a host the dispatcher is built on an empty scene handle, so the pointer is set up in
    // both cases.
    mAnimEventDispatcher = vyn::mem::New<CAnimEventDispatcher>(host ? host->GetScene() : gfxScene());
}

CSceneManager::~CSceneManager()
{
    // Clear has to come first: it still uses the dispatcher, and its call to Stop takes this
    // object's update callback out of the scene before the object is gone.
    Clear();
    vyn::mem::Delete(mAnimEventDispatcher);
    mAnimEventDispatcher = nullptr;
    vyn::mem::Delete(mWriteDoc);
    mWriteDoc = nullptr;
    mDefaultCameraGroup.Reset();
}

std::uint32_t CSceneManager::AddGroup(const HStr& name, const resFileId& file, std::uint32_t layer)
{
    TGroupInfo g;
    g.mName = name;
    g.mFile = file;
    g.mLayer = layer;
    // When the table cannot grow, the result equals size(), the same value a failed look-up gives.
    // Names are not checked for duplicates; FindGroup keeps finding the earlier entry.
    return mGroups.push_back(g) ? mGroups.size() - 1 : mGroups.size();
}

std::uint32_t CSceneManager::AddAnim(const HStr& name, const resFileId& file, const res::CResRef& res,
                                     const anmSourceInfo& source, std::uint32_t types)
{
    TAnimInfo a;
    a.mName = name;
    a.mFile = file;
    a.mRes = res;
    // A resource handed in by the caller wins. Only an empty one is fetched through the host by
    // file id, and with no host the entry is stored with its resource empty.
    if (a.mRes.IsEmpty() && mHost) a.mRes = mHost->GetAnim(file);
    a.mSource = source;
    a.mTypes = types;
    return mAnims.push_back(a) ? mAnims.size() - 1 : mAnims.size();
}

std::uint32_t CSceneManager::AddTrigger(const HStr& name, const TActions& actions)
{
    TTriggerInfo t;
    t.mName = name;
    t.mActions = actions;
    return mTriggers.push_back(t) ? mTriggers.size() - 1 : mTriggers.size();
}

std::uint32_t CSceneManager::AddSequence(const HStr& name, const dtl::vector<TShotInfo>& shots, bool loop)
{
    TSequenceInfo s;
    s.mName = name;
    s.mShots = shots;
    s.mLoop = loop;
    return mSequences.push_back(s) ? mSequences.size() - 1 : mSequences.size();
}

void CSceneManager::Start()
{
    // The started flag keeps a second call from registering the update callback twice.
    if (mStarted || !mHost) return;
    mHost->GetScene().RegisterPostUpdate(dtl::bind_method<&CSceneManager::UpdateSequences>(this));
    mStarted = true;
}

void CSceneManager::Stop()
{
    if (!mStarted || !mHost) return;
    // The delegate must name the same method and object as the one Start registered, since that
    // pair identifies it.
    mHost->GetScene().UnRegisterPostUpdate(dtl::bind_method<&CSceneManager::UpdateSequences>(this));
    mStarted = false;
}

std::uint32_t CSceneManager::FindGroup(const HStr& name) const { return FindByName(mGroups, name); }
std::uint32_t CSceneManager::FindCamera(const HStr& name) const { return FindByName(mCameras, name); }
std::uint32_t CSceneManager::FindAnim(const HStr& name) const { return FindByName(mAnims, name); }
std::uint32_t CSceneManager::FindSequence(const HStr& name) const { return FindByName(mSequences, name); }
std::uint32_t CSceneManager::FindTrigger(const HStr& name) const { return FindByName(mTriggers, name); }
std::uint32_t CSceneManager::FindCustomByName(const HStr& name) const { return FindByName(mCustoms, name); }
std::uint32_t CSceneManager::FindEventListenerByName(const HStr& name) const
{
    return FindByName(mEventListeners, name);
}

// Ids handed out by NextActiveSeqId are never 0, so a search for one of them cannot match a
// sequence whose active id is 0.
std::uint32_t CSceneManager::FindSequenceFromActiveID(std::uint32_t id) const
{
    const std::uint32_t n = mSequences.size();
    for (std::uint32_t i = 0; i < n; ++i)
        if (mSequences[i].mActiveId == id) return i;
    return n;
}

// The sequence index is used as it is, so it must come from a successful look-up. The result
// equals that sequence's shot count when no shot has the name.
std::uint32_t CSceneManager::FindShot(std::uint32_t sequence, const HStr& name) const
{
    return FindByName(mSequences[sequence].mShots, name);
}

gfxScnGrp CSceneManager::GetGroupByName(const HStr& name) const
{
    const std::uint32_t i = FindGroup(name);
    // An empty handle can mean two things: the name is unknown, or the group is listed but has no
    // scene group yet. Use FindGroup to tell them apart.
    return i < mGroups.size() ? mGroups[i].mGroup : gfxScnGrp();
}

gfxScnCam CSceneManager::GetCameraByName(const HStr& name) const
{
    const std::uint32_t i = FindCamera(name);
    return i < mCameras.size() ? mCameras[i].mCamera : gfxScnCam();
}

res::CResRef CSceneManager::GetAnimByName(const HStr& name) const
{
    const std::uint32_t i = FindAnim(name);
    return i < mAnims.size() ? mAnims[i].mRes : res::CResRef();
}

anmSourceInfo CSceneManager::GetAnimInfoByName(const HStr& name) const
{
    const std::uint32_t i = FindAnim(name);
    return i < mAnims.size() ? mAnims[i].mSource : anmSourceInfo();
}

gfxScnGrp CSceneManager::CameraGroup(const HStr& group) const
{
    if (!(group == HStr())) {
        const std::uint32_t i = FindGroup(group);
        // A listed group is returned even when its handle is still empty. Only an empty or unknown
        // name falls through to the default camera group.
        if (i < mGroups.size()) return mGroups[i].mGroup;
    }
    return mDefaultCameraGroup;
}

// Searches the scene group itself and not mCameras, so the group name decides which cameras can be
// found. Use GetCameraByName for the table made by AddCamera.
gfxScnCam CSceneManager::FindCamera(const HStr& group, const HStr& camera) const
{
    const gfxScnGrp g = CameraGroup(group);
    return g.IsOk() ? g.FindCamera(camera, false) : gfxScnCam();
}

bool CSceneManager::CreateDefaultCameraGroup()
{
    // The group is made on first need and then reused; after Clear has reset it, the next call
    // makes a new one.
    if (mDefaultCameraGroup.IsOk()) return true;
    if (!mHost) return false;
    mDefaultCameraGroup = mHost->GetScene().CreateGroup(HStr("<Default Camera Group>"), res::CResRef(), true);
    return mDefaultCameraGroup.IsOk();
}

bool CSceneManager::AddCamera(const HStr& name, float fov, float aspect, float zNear, float zFar)
{
    (void)CreateDefaultCameraGroup();
    TCameraInfo c;
    c.mName = name;
    c.mFov = fov;
    c.mAspect = aspect;
    c.mNear = zNear;
    c.mFar = zFar;
    // The camera lives in the default group, which is why FindCamera with an empty group name can
    // find it.
    c.mCamera = mDefaultCameraGroup.CreateCamera(name, res::CResRef(), true);
    c.mCamera.SetProjectionFOV(fov, aspect, zNear, zFar, true);
    (void)mCameras.push_back(c);
    return true;
}

std::uint32_t CSceneManager::AddEventListener(const HStr& name, const TEventDelegate& delegate)
{
    const std::uint32_t i = FindEventListenerByName(name);
    if (i < mEventListeners.size()) {
        // Listener names stay unique: registering a name again swaps the delegate and keeps the
        // index, so an index held by a caller still fits.
        mEventListeners[i].mDelegate = delegate;
        return i;
    }
    (void)mEventListeners.push_back(TEventInfo{name, delegate});
    return mEventListeners.size() - 1;
}

// Appends without looking for the name. FindCustomByName returns the first match, so an earlier
// delegate of the same name stays in use until it is removed.
std::uint32_t CSceneManager::AddCustom(const HStr& name, const TCustomDelegate& delegate)
{
    (void)mCustoms.push_back(TCustomInfo{name, delegate});
    return mCustoms.size() - 1;
}

bool CSceneManager::SetLoadedGroup(const HStr& name, const gfxScnGrp& group)
{
    const std::uint32_t i = FindGroup(name);
    if (i >= mGroups.size()) return false;
    // A load still pending for this entry is cancelled before the given group takes its place.
    CancelLoader(mGroups[i]);
    mGroups[i].mGroup = group;
    return true;
}

// An unknown name gives an index equal to the table's size, which RemoveGroupAt ignores.
void CSceneManager::RemoveGroupByName(const HStr& name) { RemoveGroupAt(FindGroup(name)); }

void CSceneManager::RemoveGroupAt(std::uint32_t i)
{
    if (i >= mGroups.size()) return;
    // A loader left behind would load a group nobody can name any more.
    CancelLoader(mGroups[i]);
    // Only the table entry goes. Unlike Clear, this does not call RemoveFromScene on the group.
    mGroups.erase(mGroups.begin() + i);
}

void CSceneManager::RemoveCameraByName(const HStr& name) { RemoveByName(mCameras, name); }
void CSceneManager::RemoveAnimByName(const HStr& name) { RemoveByName(mAnims, name); }
void CSceneManager::RemoveTriggerByName(const HStr& name) { RemoveByName(mTriggers, name); }
void CSceneManager::RemoveSequenceByName(const HStr& name) { RemoveByName(mSequences, name); }
void CSceneManager::RemoveCustomByName(const HStr& name) { RemoveByName(mCustoms, name); }
void CSceneManager::RemoveEventListenerByName(const HStr& name) { RemoveByName(mEventListeners, name); }

CSceneManager::HStr CSceneManager::GetFlagName(std::uint32_t flag)
{
    switch (flag) {
    case eVisible: return gid_Visible;
    case eShadowCast: return gid_ShadowCast;
    case eShadowRecv: return gid_ShadowRecv;
    case eCullable: return gid_Cullable;
    case eEnabled: return gid_Enabled;
    default: return HStr("Unknown");
    }
}

// Goes through GetFlagName, so the names are written down in one place and both directions agree.
std::uint32_t CSceneManager::GetFlagIndex(const HStr& name)
{
    for (std::uint32_t i = 0; i < eFlagCount; ++i)
        if (GetFlagName(i) == name) return i;
    return 0;
}

// The mask picks the flags to touch and values gives their new state. With mask 5 and values 1,
// flag 0 is switched on, flag 2 is switched off and flag 1 keeps its state. An unknown or unloaded
// group fails.
bool CSceneManager::ExecuteSetFlags(const HStr& group, std::uint32_t mask, std::uint32_t values)
{
    const std::uint32_t i = FindGroup(group);
    if (i >= mGroups.size() || !mGroups[i].mGroup.IsOk()) return false;
    for (std::uint32_t f = 0; f < eFlagCount; ++f)
        if (mask & (1u << f)) (mGroups[i].mGroup.*sFlagFunctions[f])((values & (1u << f)) != 0);
    return true;
}

std::uint32_t CSceneManager::NextActiveSeqId()
{
    ++mLastSeqId;
    // The counter may wrap: after 0xFFFFFFFF the increment gives 0, which is skipped, so the next
    // id is 1.
    if (mLastSeqId == 0) ++mLastSeqId;
    return mLastSeqId;
}

bool CSceneManager::IsValidAnim(const TAnimInfo& anim)
{
    const anm::CAnimRes* res = anm::AnimOf(res::CResLock(anim.mRes));
    return res && res->CheckAnimation();
}

// Looks at the tables only, so a group that is listed but not yet loaded passes.
bool CSceneManager::CheckGroupAnimation(const TSetAnimItem& item) const
{
    const std::uint32_t a = FindAnim(item.mAnim);
    return FindGroup(item.mGroup) < mGroups.size() && a < mAnims.size() && IsValidAnim(mAnims[a]);
}

// Only the animation is checked; whether the camera exists is found out when the item runs.
bool CSceneManager::CheckCameraAnimation(const TSetAnimItem& item) const
{
    const std::uint32_t a = FindAnim(item.mAnim);
    return a < mAnims.size() && IsValidAnim(mAnims[a]);
}

void CSceneManager::Clear()
{
    // The update callback is taken off first, so UpdateSequences is no longer registered while the
    // tables are emptied.
    Stop();
    for (TGroupInfo& g : mGroups) {
        // Loaders still pending would go on loading into a description that
        // is gone.
        CancelLoader(g);
        // This has to happen while the table still holds the handles, before mGroups.clear() drops
        // them.
        if (g.mGroup.IsOk()) g.mGroup.RemoveFromScene();
    }
    if (mDefaultCameraGroup.IsOk()) {
        mDefaultCameraGroup.RemoveFromScene();
        mDefaultCameraGroup.Reset();
    }
    // Custom actions and event listeners are not cleared here, so delegates registered by code
    // outlive the description.
    mGroups.clear();
    mCameras.clear();
    mAnims.clear();
    mTriggers.clear();
    mSequences.clear();
    // Numbering starts over, so the next active id is 1 again and ids kept from before the clear
    // may be given out a second time.
    mLastSeqId = 0;
    if (mAnimEventDispatcher) mAnimEventDispatcher->Clear();
}

} // namespace qor
