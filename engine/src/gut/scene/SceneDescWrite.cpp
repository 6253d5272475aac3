// Writing the manager's tables back as a text scene description.
#include "gut/scene/CSceneManager.h"

#include "gut/gutGID.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/IFileSystem.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace qor {

namespace {

using HStr = CSceneManager::HStr;
using res::EditResRef;

bool IsEmptyName(const HStr& name) { return name == HStr(); }

// An animation item reads back only when it names a group or a camera.
template <class TItem>
bool ItemReadsBack(const TItem& item)
{
    return !IsEmptyName(item.mGroup) || !IsEmptyName(item.mCamera);
}

template <class TAct>
bool AnyItemReadsBack(const TAct& action)
{
    for (const auto& item : action.mItems)
        if (ItemReadsBack(item))
            return true;
    return false;
}

EditResRef AddDict(EditResRef& parent, const HStr& key)
{
    return parent.AddPair(key, res::Dict()).mVal;
}

EditResRef AddArray(EditResRef& parent, const HStr& key)
{
    return parent.AddPair(key, res::Array()).mVal;
}

void AddTarget(EditResRef& dict, const HStr& group, const HStr& camera)
{
    if (!IsEmptyName(group))
        (void)dict.AddPair(HStr(gid_Group), group);
    if (!IsEmptyName(camera))
        (void)dict.AddPair(HStr(gid_Camera), camera);
}

bool AddGroupNames(EditResRef dict, const HStr& key, const dtl::vector<HStr>& groups)
{
    EditResRef list = AddArray(dict, key);
    for (const HStr& g : groups)
        (void)list.Add(g);
    return true;
}

void WriteActions(EditResRef list, const CSceneManager::TActions& actions)
{
    for (const CSceneManager::TAction& a : actions) {
        if (!CSceneManager::IsWritable(a))
            continue;
        const EditResRef::CAddResult added = list.Add(res::Dict());
        if (added)
            (void)a.visit(CSceneManager::TSerializeAction{added.mRef});
    }
}

} // namespace

bool CSceneManager::IsWritable(const TAction& action)
{
    TAction& a = const_cast<TAction&>(action);
    if (const TSetAnimation* s = a.get<TSetAnimation>())
        return AnyItemReadsBack(*s);
    if (const TStopAnimation* s = a.get<TStopAnimation>())
        return AnyItemReadsBack(*s);
    if (const TSetAnimSpeed* s = a.get<TSetAnimSpeed>())
        return AnyItemReadsBack(*s);
    return !action.empty();
}

void CSceneManager::SerializeAnimTypes(res::EditResRef& array, std::uint32_t types)
{
    if (types & kHierarchy)
        (void)array.Add(HStr(gid_Hierarchy));
    if (types & kProperty)
        (void)array.Add(HStr(gid_Property));
}

bool CSceneManager::TSerializeAction::operator()(const TSetAnimation& a) const
{
    EditResRef dict = mDict;
    EditResRef items = AddArray(dict, gid_SetAnimation);
    for (const TSetAnimItem& item : a.mItems) {
        if (!ItemReadsBack(item))
            continue;
        EditResRef d = items.Add(res::Dict()).mRef;
        AddTarget(d, item.mGroup, item.mCamera);
        (void)d.AddPair(HStr(gid_Anim), item.mAnim);
        EditResRef events = AddArray(d, gid_Events);
        for (const TAnimEvent& e : item.mEvents) {
            EditResRef entry = events.Add(res::Dict()).mRef;
            EditResRef on = AddDict(entry, gid_OnAnimTime);
            (void)on.AddPair(HStr(gid_Name), e.mName);
            (void)on.AddPair(HStr(gid_Time), static_cast<unsigned int>(e.mTime));
            EditResRef types = AddArray(on, gid_Types);
            SerializeAnimTypes(types, e.mTypes);
        }
    }
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TStopAnimation& a) const
{
    EditResRef dict = mDict;
    EditResRef items = AddArray(dict, gid_StopAnimation);
    for (const TStopAnimItem& item : a.mItems) {
        if (!ItemReadsBack(item))
            continue;
        EditResRef d = items.Add(res::Dict()).mRef;
        AddTarget(d, item.mGroup, item.mCamera);
        EditResRef types = AddArray(d, gid_Types);
        SerializeAnimTypes(types, item.mTypes);
    }
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TSetAnimSpeed& a) const
{
    EditResRef dict = mDict;
    EditResRef items = AddArray(dict, gid_SetAnimSpeed);
    for (const TSetAnimSpeedItem& item : a.mItems) {
        if (!ItemReadsBack(item))
            continue;
        EditResRef d = items.Add(res::Dict()).mRef;
        AddTarget(d, item.mGroup, item.mCamera);
        EditResRef types = AddArray(d, gid_Types);
        SerializeAnimTypes(types, item.mTypes);
        (void)d.AddPair(HStr(gid_Speed), item.mSpeed);
    }
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TLoadGroup& a) const
{
    return AddGroupNames(mDict, gid_LoadGroup, a.mGroups);
}

bool CSceneManager::TSerializeAction::operator()(const TUnloadGroup& a) const
{
    return AddGroupNames(mDict, gid_UnloadGroup, a.mGroups);
}

bool CSceneManager::TSerializeAction::operator()(const TSetFlags& a) const
{
    EditResRef dict = mDict;
    EditResRef value = AddDict(dict, gid_SetFlags);
    (void)AddGroupNames(value, gid_Group, a.mGroups);
    EditResRef flags = AddDict(value, gid_Flags);
    for (std::uint32_t f = 0; f < eFlagCount; ++f)
        if (a.mMask & (1u << f))
            (void)flags.AddPair(GetFlagName(f), (a.mValues & (1u << f)) ? 1u : 0u);
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TSetActiveCamera& a) const
{
    EditResRef dict = mDict;
    EditResRef value = AddDict(dict, gid_SetActiveCamera);
    if (!IsEmptyName(a.mGroup))
        (void)value.AddPair(HStr(gid_Group), a.mGroup);
    (void)value.AddPair(HStr(gid_Camera), a.mCamera);
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TSetTransform& a) const
{
    EditResRef dict = mDict;
    EditResRef value = AddDict(dict, gid_SetTransform);
    (void)value.AddPair(HStr(gid_Group), a.mGroup);
    EditResRef position = AddArray(value, gid_Position);
    (void)position.Add(a.mPosition.x);
    (void)position.Add(a.mPosition.y);
    (void)position.Add(a.mPosition.z);
    EditResRef rotation = AddArray(value, gid_Rotation);
    (void)rotation.Add(a.mRotation.x);
    (void)rotation.Add(a.mRotation.y);
    (void)rotation.Add(a.mRotation.z);
    (void)rotation.Add(a.mRotation.w);
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TCustomAction& a) const
{
    EditResRef dict = mDict;
    EditResRef value = AddDict(dict, gid_CustomAction);
    (void)value.AddPair(HStr(gid_Name), a.mName);
    return true;
}

bool CSceneManager::SerializeTo(res::EditResRef root) const
{
    if (!root.AddPair(HStr("Version"), 0.1f))
        return false;
    EditResRef groups = AddDict(root, gid_Groups);
    for (const TGroupInfo& g : mGroups) {
        EditResRef d = AddDict(groups, g.mName);
        (void)d.AddPair(HStr(gid_File), g.mFile);
        (void)d.AddPair(HStr(gid_Layer), g.mLayer);
    }
    EditResRef cameras = AddDict(root, gid_Cameras);
    for (const TCameraInfo& c : mCameras) {
        EditResRef d = AddDict(cameras, c.mName);
        (void)d.AddPair(HStr(gid_Fov), c.mFov);
        (void)d.AddPair(HStr(gid_Aspect), c.mAspect);
        (void)d.AddPair(HStr(gid_Near), c.mNear);
        (void)d.AddPair(HStr(gid_Far), c.mFar);
    }
    EditResRef anims = AddDict(root, gid_Anims);
    for (const TAnimInfo& a : mAnims) {
        EditResRef d = AddDict(anims, a.mName);
        (void)d.AddPair(HStr(gid_File), a.mFile);
        EditResRef flags = AddDict(d, gid_Flags);
        EditResRef types = AddArray(d, gid_Types);
        (void)flags.AddPair(HStr(gid_AnimTime), a.mSource.mAverage);
        (void)flags.AddPair(HStr(gid_Speed), a.mSource.mSpeed);
        (void)flags.AddPair(HStr(gid_Loop), a.mSource.mLoop ? 1 : 0);
        (void)flags.AddPair(HStr(gid_Smooth), a.mSource.mSmooth ? 1 : 0);
        SerializeAnimTypes(types, a.mTypes);
    }
    EditResRef sequences = AddDict(root, gid_Sequences);
    for (const TSequenceInfo& s : mSequences) {
        EditResRef d = AddDict(sequences, s.mName);
        (void)d.AddPair(HStr(gid_Loop), s.mLoop ? 1 : 0);
        EditResRef shots = AddDict(d, gid_Shots);
        for (const TShotInfo& shot : s.mShots) {
            EditResRef sd = AddDict(shots, shot.mName);
            WriteActions(AddArray(sd, gid_Actions), shot.mActions);
            (void)sd.AddPair(HStr(gid_ReferenceGroup), shot.mReferenceGroup);
        }
    }
    EditResRef triggers = AddDict(root, gid_Triggers);
    for (const TTriggerInfo& t : mTriggers)
        WriteActions(AddArray(triggers, t.mName), t.mActions);
    return true;
}

bool CSceneManager::Serialize(const vyn::io::CFileId& file) const
{
    res::EditRes doc;
    if (!SerializeTo(doc.GetRoot()))
        return false;
    // The text is made whole before the file is touched, so a tree the
    // writer refuses leaves the file as it was.
    vyn::CDynamicMemOutputStream text;
    if (!res::CTextParser::Save(&text, doc.GetRoot()))
        return false;
    vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
    vyn::io::IStdFilesystem* fs = files ? files->mStdFileSystem : nullptr;
    if (!fs)
        return false;
    const vyn::io::CFileId target(files->FullPath(file.mPath), file.mFileName);
    // The standard file system writes a replacement beside the file and
    // renames it over the file when the stream closes cleanly.
    vyn::IOutputStream* out = fs->OpenOutputStream(target, vyn::io::OM_WRITE);
    if (!out)
        return false;
    const bool written = text.mSize == 0 || out->Write(text.mData, text.mSize) == text.mSize;
    const bool closed = fs->CloseOutputStream(out);
    return written && closed;
}

} // namespace qor
