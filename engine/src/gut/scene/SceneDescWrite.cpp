// Writing the manager's tables back as a text scene description.
#include "gut/scene/CSceneManager.h"

#include "gut/gutGID.h"
#include "gut/scene/SceneNames.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/IFileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace qor {

namespace {

using HStr = CSceneManager::HStr;
using res::EditResRef;

// An animation item reads back only when it names a group or a camera.
template <class TItem> bool ItemReadsBack(const TItem& item)
{
    return !scenenames::IsEmptyName(item.mGroup) || !scenenames::IsEmptyName(item.mCamera);
}

// One usable item is enough to keep an action. When none is left, IsWritable drops the whole
// action instead of writing it with an empty list.
template <class TAct> bool AnyItemReadsBack(const TAct& action)
{
    for (const auto& item : action.mItems)
        if (ItemReadsBack(item)) return true;
    return false;
}

// Every container is filled while it hangs nowhere and attached to its
// parent once complete: attaching checks the new parent's chain up to the
// root, which is short for a detached container.
EditResRef NewDict(const EditResRef& near) { return near.GetBase()->Create(res::Dict()); }
// The near argument only supplies the document in which the new cell is created; the container is
// not linked to it.
EditResRef NewArray(const EditResRef& near) { return near.GetBase()->Create(res::Array()); }

void Attach(EditResRef& parent, const HStr& key, const EditResRef& child) { (void)parent.AddPair(key, child); }

// A missing name is left out instead of being written as an empty one, so the item carries just
// the targets it really has.
void AddTarget(EditResRef& dict, const HStr& group, const HStr& camera)
{
    if (!scenenames::IsEmptyName(group)) (void)dict.AddPair(HStr(gid_Group), group);
    if (!scenenames::IsEmptyName(camera)) (void)dict.AddPair(HStr(gid_Camera), camera);
}

EditResRef Names(const EditResRef& near, const dtl::vector<HStr>& names)
{
    EditResRef list = NewArray(near);
    for (const HStr& n : names) (void)list.Add(n);
    return list;
}

// The list is written even when the mask is 0. For animations ParseAnimType reads an empty list as
// no types, whereas a missing list would come back as both.
EditResRef Types(const EditResRef& near, std::uint32_t types)
{
    EditResRef list = NewArray(near);
    CSceneManager::SerializeAnimTypes(list, types);
    return list;
}

// Each action becomes one dictionary in the list, in the order of the actions, since a shot or
// trigger is read back as an ordered list.
EditResRef WriteActions(const EditResRef& near, const CSceneManager::TActions& actions)
{
    EditResRef list = NewArray(near);
    for (const CSceneManager::TAction& a : actions) {
        // Skipped before an entry is created, so an action that would not read back leaves no
        // empty dictionary in the list.
        if (!CSceneManager::IsWritable(a)) continue;
        const EditResRef entry = NewDict(near);
        // The visit picks the TSerializeAction overload for the action's type, which fills the
        // entry. Only then is the entry added to the list, in keeping with the rule of attaching
        // finished containers.
        if (!entry.IsEmpty() && a.visit(CSceneManager::TSerializeAction{entry})) (void)list.Add(entry);
    }
    return list;
}

} // namespace

bool CSceneManager::IsWritable(const TAction& action)
{
    // The cast only serves the calls to get below; the action is read and not changed.
    TAction& a = const_cast<TAction&>(action);
    if (const TSetAnimation* s = a.get<TSetAnimation>()) return AnyItemReadsBack(*s);
    if (const TStopAnimation* s = a.get<TStopAnimation>()) return AnyItemReadsBack(*s);
    if (const TSetAnimSpeed* s = a.get<TSetAnimSpeed>()) return AnyItemReadsBack(*s);
    // The remaining kinds have no item list to filter, so they are written whenever the action
    // holds anything at all.
    return !action.empty();
}

void CSceneManager::SerializeAnimTypes(res::EditResRef& array, std::uint32_t types)
{
    if (types & kHierarchy) (void)array.Add(HStr(gid_Hierarchy));
    if (types & kProperty) (void)array.Add(HStr(gid_Property));
}

bool CSceneManager::TSerializeAction::operator()(const TSetAnimation& a) const
{
    // The operator is const, so pairs are added through a copy of the reference. The copy names
    // the same cell, which is how the result reaches the entry made in WriteActions.
    EditResRef dict = mDict;
    EditResRef items = NewArray(dict);
    for (const TSetAnimItem& item : a.mItems) {
        // Items are filtered one by one as well: with items for group A, for nothing, and for
        // camera C, two are written.
        if (!ItemReadsBack(item)) continue;
        EditResRef d = NewDict(dict);
        AddTarget(d, item.mGroup, item.mCamera);
        (void)d.AddPair(HStr(gid_Anim), item.mAnim);
        // The event list is attached even when the item has no events, so each written item has
        // the same shape.
        EditResRef events = NewArray(dict);
        for (const TAnimEvent& e : item.mEvents) {
            EditResRef on = NewDict(dict);
            (void)on.AddPair(HStr(gid_Name), e.mName);
            (void)on.AddPair(HStr(gid_Time), static_cast<unsigned int>(e.mTime));
            Attach(on, gid_Types, Types(dict, e.mTypes));
            // Every event is wrapped in a dictionary of its own whose single key tells the kind of
            // event; name, time and types sit one level below.
            EditResRef entry = NewDict(dict);
            Attach(entry, gid_OnAnimTime, on);
            (void)events.Add(entry);
        }
        Attach(d, gid_Events, events);
        (void)items.Add(d);
    }
    // The entry's single key names the kind of action and its value holds the data. The other
    // overloads follow the same form.
    Attach(dict, gid_SetAnimation, items);
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TStopAnimation& a) const
{
    EditResRef dict = mDict;
    EditResRef items = NewArray(dict);
    for (const TStopAnimItem& item : a.mItems) {
        if (!ItemReadsBack(item)) continue;
        EditResRef d = NewDict(dict);
        AddTarget(d, item.mGroup, item.mCamera);
        // The types tell which of the target's animations the item is about, so they are written
        // next to the target in each item.
        Attach(d, gid_Types, Types(dict, item.mTypes));
        (void)items.Add(d);
    }
    Attach(dict, gid_StopAnimation, items);
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TSetAnimSpeed& a) const
{
    EditResRef dict = mDict;
    EditResRef items = NewArray(dict);
    for (const TSetAnimSpeedItem& item : a.mItems) {
        if (!ItemReadsBack(item)) continue;
        EditResRef d = NewDict(dict);
        AddTarget(d, item.mGroup, item.mCamera);
        // A speed item has the layout of a stop item with the speed added.
        Attach(d, gid_Types, Types(dict, item.mTypes));
        (void)d.AddPair(HStr(gid_Speed), item.mSpeed);
        (void)items.Add(d);
    }
    Attach(dict, gid_SetAnimSpeed, items);
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TLoadGroup& a) const
{
    EditResRef dict = mDict;
    // Group names need no further fields, so the list is the action's value directly, here and for
    // unloading.
    Attach(dict, gid_LoadGroup, Names(dict, a.mGroups));
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TUnloadGroup& a) const
{
    EditResRef dict = mDict;
    Attach(dict, gid_UnloadGroup, Names(dict, a.mGroups));
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TSetFlags& a) const
{
    EditResRef dict = mDict;
    EditResRef value = NewDict(dict);
    Attach(value, gid_Group, Names(dict, a.mGroups));
    EditResRef flags = NewDict(dict);
    // Only flags in the mask are written, because a flag outside it is one the action leaves
    // alone. With mask 101 and values 001 in binary, flag 0 is written as 1, flag 2 as 0, and flag
    // 1 is absent.
    for (std::uint32_t f = 0; f < eFlagCount; ++f)
        if (a.mMask & (1u << f)) (void)flags.AddPair(GetFlagName(f), (a.mValues & (1u << f)) ? 1u : 0u);
    Attach(value, gid_Flags, flags);
    Attach(dict, gid_SetFlags, value);
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TSetActiveCamera& a) const
{
    EditResRef dict = mDict;
    EditResRef value = NewDict(dict);
    // The group is optional here and left out when empty, while the camera name is always written.
    if (!scenenames::IsEmptyName(a.mGroup)) (void)value.AddPair(HStr(gid_Group), a.mGroup);
    (void)value.AddPair(HStr(gid_Camera), a.mCamera);
    Attach(dict, gid_SetActiveCamera, value);
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TSetTransform& a) const
{
    EditResRef dict = mDict;
    EditResRef value = NewDict(dict);
    (void)value.AddPair(HStr(gid_Group), a.mGroup);
    // Position and rotation are plain arrays without keys, so the order of the Add calls is the
    // format: x, y, z, and for the rotation w last.
    EditResRef position = NewArray(dict);
    (void)position.Add(a.mPosition.x);
    (void)position.Add(a.mPosition.y);
    (void)position.Add(a.mPosition.z);
    Attach(value, gid_Position, position);
    EditResRef rotation = NewArray(dict);
    (void)rotation.Add(a.mRotation.x);
    (void)rotation.Add(a.mRotation.y);
    (void)rotation.Add(a.mRotation.z);
    (void)rotation.Add(a.mRotation.w);
    Attach(value, gid_Rotation, rotation);
    Attach(dict, gid_SetTransform, value);
    return true;
}

bool CSceneManager::TSerializeAction::operator()(const TCustomAction& a) const
{
    EditResRef dict = mDict;
    EditResRef value = NewDict(dict);
    (void)value.AddPair(HStr(gid_Name), a.mName);
    Attach(dict, gid_CustomAction, value);
    return true;
}

// Writes the version and the five sections that Parse reads; the four start lists are not part of
// the output. The root is passed by value, but pairs added through it land in the caller's
// document.
bool CSceneManager::SerializeTo(res::EditResRef root) const
{
    // The version pair is the one add in this method whose result is checked, so a root that takes
    // no pairs is refused before any table is walked.
    if (root.IsEmpty() || !root.AddPair(HStr("Version"), 0.1f)) return false;
    EditResRef groups = NewDict(root);
    for (const TGroupInfo& g : mGroups) {
        EditResRef d = NewDict(root);
        (void)d.AddPair(HStr(gid_File), g.mFile);
        (void)d.AddPair(HStr(gid_Layer), g.mLayer);
        // An entry's name is its key in the section and is not repeated inside the entry. The same
        // holds for cameras, animations, sequences, shots and triggers.
        Attach(groups, g.mName, d);
    }
    Attach(root, gid_Groups, groups);
    EditResRef cameras = NewDict(root);
    for (const TCameraInfo& c : mCameras) {
        EditResRef d = NewDict(root);
        (void)d.AddPair(HStr(gid_Fov), c.mFov);
        (void)d.AddPair(HStr(gid_Aspect), c.mAspect);
        (void)d.AddPair(HStr(gid_Near), c.mNear);
        (void)d.AddPair(HStr(gid_Far), c.mFar);
        Attach(cameras, c.mName, d);
    }
    Attach(root, gid_Cameras, cameras);
    EditResRef anims = NewDict(root);
    for (const TAnimInfo& a : mAnims) {
        EditResRef d = NewDict(root);
        (void)d.AddPair(HStr(gid_File), a.mFile);
        // All four flags are written even when they equal the defaults in ParseAnim, so a later
        // change of those defaults does not alter saved scenes. Loop and Smooth go out as 1 or 0
        // because they are read as unsigned numbers.
        EditResRef flags = NewDict(root);
        (void)flags.AddPair(HStr(gid_AnimTime), a.mSource.mAverage);
        (void)flags.AddPair(HStr(gid_Speed), a.mSource.mSpeed);
        (void)flags.AddPair(HStr(gid_Loop), a.mSource.mLoop ? 1 : 0);
        (void)flags.AddPair(HStr(gid_Smooth), a.mSource.mSmooth ? 1 : 0);
        Attach(d, gid_Flags, flags);
        Attach(d, gid_Types, Types(root, a.mTypes));
        Attach(anims, a.mName, d);
    }
    Attach(root, gid_Anims, anims);
    EditResRef sequences = NewDict(root);
    for (const TSequenceInfo& s : mSequences) {
        EditResRef d = NewDict(root);
        (void)d.AddPair(HStr(gid_Loop), s.mLoop ? 1 : 0);
        EditResRef shots = NewDict(root);
        for (const TShotInfo& shot : s.mShots) {
            // The reference group is written out even if ParseShot had found it by searching the
            // actions, so reading it back does not depend on that search.
            EditResRef sd = NewDict(root);
            Attach(sd, gid_Actions, WriteActions(root, shot.mActions));
            (void)sd.AddPair(HStr(gid_ReferenceGroup), shot.mReferenceGroup);
            Attach(shots, shot.mName, sd);
        }
        Attach(d, gid_Shots, shots);
        Attach(sequences, s.mName, d);
    }
    Attach(root, gid_Sequences, sequences);
    EditResRef triggers = NewDict(root);
    for (const TTriggerInfo& t : mTriggers) Attach(triggers, t.mName, WriteActions(root, t.mActions));
    Attach(root, gid_Triggers, triggers);
    return true;
}

bool CSceneManager::WriteText(vyn::IOutputStream* out) const
{
    // The document is created at the first write and kept for later ones, even though the method
    // is const. Writes on one manager share it and must not overlap.
    if (!mWriteDoc) mWriteDoc = vyn::mem::New<res::EditRes>();
    if (!mWriteDoc) return false;
    // The last write's cells go now, their storage stays for this one.
    mWriteDoc->Clear(false);
    return SerializeTo(mWriteDoc->GetRoot()) && res::CTextParser::Save(out, mWriteDoc->GetRoot());
}

bool CSceneManager::Serialize(const vyn::io::CFileId& file) const
{
    // The text is made whole before the file is touched, so a tree the
    // writer refuses leaves the file as it was.
    vyn::CDynamicMemOutputStream text;
    if (!WriteText(&text)) return false;
    vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
    vyn::io::IStdFilesystem* fs = files ? files->mStdFileSystem : nullptr;
    if (!fs) return false;
    // Only the path part is expanded to a full path; the file name is used as given.
    const vyn::io::CFileId target(files->FullPath(file.mPath), file.mFileName);
    // The standard file system writes a replacement beside the file and
    // renames it over the file when the stream closes cleanly.
    vyn::IOutputStream* out = fs->OpenOutputStream(target, vyn::io::OM_WRITE);
    if (!out) return false;
    // An empty text needs no write call, and a short write is a failure: if 300 of 500 bytes are
    // taken, written is false.
    const bool written = text.mSize == 0 || out->Write(text.mData, text.mSize) == text.mSize;
    // The stream is closed even after a failed write, because it was opened here. Both results
    // count, since the replacement takes effect only at the close.
    const bool closed = fs->CloseOutputStream(out);
    return written && closed;
}

} // namespace qor
