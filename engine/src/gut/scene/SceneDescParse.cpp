// Reading a scene description: its five sections into the manager's tables,
// then its start lists.
#include "gut/scene/CSceneManager.h"

#include "anm/api/CTimeController.h"
#include "gut/gutGID.h"

namespace qor {

namespace {

using HStr = CSceneManager::HStr;

// An entry given as a file id stands for the root of that document; a
// document that cannot be loaded gives the empty lock (an entry without keys).
res::CResLock Resolve(ISceneHost* host, const res::CResLock& value)
{
    if (value.GetType() != res::eFileId) return value;
    // Without a host nothing can be loaded, so a file id becomes the empty lock here. The section
    // parsers then judge it: ParseCamera accepts it and uses its defaults, while ParseGroup
    // refuses it because it holds no file id.
    if (!host) return res::CResLock();
    return res::CResLock(host->GetRes(value.AsFile(resFileId())));
}

// A value the format reads as a dictionary (an empty lock: no entries).
bool IsDictOrAbsent(const res::CResLock& lock) { return lock.IsEmpty() || lock.GetType() == res::eDict; }
bool IsArrayOrAbsent(const res::CResLock& lock) { return lock.IsEmpty() || lock.GetType() == res::eArray; }

// A start list: each element must be an id for which `step` succeeds.
template <class F> bool RunStartList(const res::CResLock& list, F step)
{
    // An absent list succeeds without running anything. The walk ends at the first bad element;
    // steps that have already run are not undone here, that is left to Parse, which clears the
    // manager.
    if (!IsArrayOrAbsent(list)) return false;
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const res::CResLock e = list.ArrayVal(i);
        if (e.GetType() != res::eId || !step(e.AsStrId(HStr()))) return false;
    }
    return true;
}

} // namespace

// Reading is all or nothing. The old tables go first, then each section entry is handed to its own
// Parse method, then the start lists run, and Start is reached only when everything before it
// succeeded.
bool CSceneManager::Parse(const res::CResLock& root)
{
    Clear();
    // A root that is not a dictionary fails after the clear, so the manager is left empty rather
    // than holding its former scene.
    if (root.GetType() != res::eDict) return false;
    using TEntryFn = bool (CSceneManager::*)(const HStr&, const res::CResLock&);
    struct TSection {
        const TGutGid& mKey;
        TEntryFn mFn;
    };
    // The fixed reading order: triggers and shots name groups, cameras and
    // animations, which are all known before them.
    const TSection sections[] = {
        {gid_Groups, &CSceneManager::ParseGroup},     {gid_Cameras, &CSceneManager::ParseCamera},
        {gid_Anims, &CSceneManager::ParseAnim},       {gid_Sequences, &CSceneManager::ParseSequence},
        {gid_Triggers, &CSceneManager::ParseTrigger},
    };
    bool ok = true;
    for (const TSection& section : sections) {
        const res::CResLock dict = root(section.mKey);
        if (!IsDictOrAbsent(dict)) {
            ok = false;
            break;
        }
        // The test of ok ends the entry loop at the first refused entry, and the break below it
        // then leaves the section loop.
        for (std::uint32_t i = 0; ok && i < dict.GetCount(); ++i) {
            const res::CResLock key = dict.DictKey(i);
            // The key is tested first, so an entry with a key that is not an id fails without its
            // file being loaded.
            ok =
                key.GetType() == res::eId && (this->*section.mFn)(key.AsStrId(HStr()), Resolve(mHost, dict.DictVal(i)));
        }
        if (!ok) break;
    }
    // The lists run after all sections because they look up sequences and triggers by name.
    // Preparing comes before playing and sending so that the group loaders already exist when the
    // load actions run. An unknown name passes the two prepare lists but fails the play and send
    // lists.
    ok = ok && RunStartList(root(gid_PrepareSequences), [this](const HStr& n) { return PrepareSequence(n); });
    ok = ok && RunStartList(root(gid_PrepareTriggers), [this](const HStr& n) { return PrepareTrigger(n); });
    ok = ok && RunStartList(root(gid_PlaySequences), [this](const HStr& n) { return PlaySequence(n); });
    ok = ok && RunStartList(root(gid_SendTriggers), [this](const HStr& n) { return SendTrigger(n); });
    if (!ok) {
        Clear();
        return false;
    }
    Start();
    return true;
}

bool CSceneManager::ParseGroup(const HStr& name, const res::CResLock& lock)
{
    if (!IsDictOrAbsent(lock)) return false;
    const res::CResLock file = lock(gid_File);
    // The file id is the one field a group must have; a missing layer reads as 0.
    if (file.GetType() != res::eFileId) return false;
    return AddGroup(name, file.AsFile(resFileId()), lock(gid_Layer).AsUnsigned(0)) < mGroups.size();
}

bool CSceneManager::ParseCamera(const HStr& name, const res::CResLock& lock)
{
    // No camera field is required: an absent or empty entry gives 0.5388, 1.5, 0.5 and 1000 for
    // the four values below.
    if (!IsDictOrAbsent(lock)) return false;
    const float fov = lock(gid_Fov).AsFloat(0.5388f);
    const float aspect = lock(gid_Aspect).AsFloat(1.5f);
    const float zNear = lock(gid_Near).AsFloat(0.5f);
    const float zFar = lock(gid_Far).AsFloat(1000.0f);
    return AddCamera(name, fov, aspect, zNear, zFar);
}

bool CSceneManager::ParseAnim(const HStr& name, const res::CResLock& lock)
{
    if (!IsDictOrAbsent(lock)) return false;
    const res::CResLock file = lock(gid_File);
    const res::CResLock flags = lock(gid_Flags);
    if (file.GetType() != res::eFileId || !IsDictOrAbsent(flags)) return false;
    const resFileId id = file.AsFile(resFileId());
    const res::CResRef res = mHost ? mHost->GetAnim(id) : res::CResRef();
    // The animation must be available while parsing. If AnimOf finds none in the resource, the
    // entry fails and the whole scene with it.
    if (!anm::AnimOf(res::CResLock(res))) return false;
    anmSourceInfo source;
    // These values hold for every flag the entry leaves out; the loop below overwrites only the
    // keys it knows and passes over others.
    source.mAverage = 0.0f;
    source.mSpeed = 1.0f;
    source.mLoop = true;
    source.mSmooth = true;
    for (std::uint32_t i = 0; i < flags.GetCount(); ++i) {
        const HStr key = flags.DictKey(i).AsStrId(HStr());
        const res::CResLock v = flags.DictVal(i);
        if (key == gid_Smooth)
            source.mSmooth = v.AsUnsigned(1) != 0;
        else if (key == gid_Loop)
            source.mLoop = v.AsUnsigned(1) != 0;
        else if (key == gid_Speed)
            source.mSpeed = v.AsFloat(1.0f);
        else if (key == gid_AnimTime)
            source.mAverage = v.AsFloat(0.0f);
    }
    std::uint32_t types = 0;
    if (!ParseAnimType(types, lock(gid_Types))) return false;
    // The result of AddAnim is not used; success is read from the table growing by exactly one,
    // for example from 4 entries to 5. An add that leaves the size alone is therefore a parse
    // failure.
    const std::uint32_t before = mAnims.size();
    (void)AddAnim(name, id, res, source, types);
    return mAnims.size() == before + 1;
}

// An absent list means both types, but a list that is present and empty means none. Elements that
// are not ids and unknown names are skipped without failing, so a list with only the hierarchy
// name gives kHierarchy.
bool CSceneManager::ParseAnimType(std::uint32_t& types, const res::CResLock& lock)
{
    types = 0;
    if (lock.IsEmpty()) {
        types = kHierarchy | kProperty;
        return true;
    }
    if (lock.GetType() != res::eArray) return false;
    for (std::uint32_t i = 0; i < lock.GetCount(); ++i) {
        const res::CResLock e = lock.ArrayVal(i);
        if (e.GetType() != res::eId) continue;
        const HStr n = e.AsStrId(HStr());
        if (n == gid_Hierarchy)
            types |= kHierarchy;
        else if (n == gid_Property)
            types |= kProperty;
    }
    return true;
}

bool CSceneManager::ParseSequence(const HStr& name, const res::CResLock& lock)
{
    if (!IsDictOrAbsent(lock)) return false;
    const res::CResLock shots = lock(gid_Shots);
    if (!IsDictOrAbsent(shots)) return false;
    // The sequence enters the table without shots and is filled in place. If a shot fails later,
    // the partly filled entry stays until Parse clears the tables.
    const std::uint32_t s = AddSequence(name, dtl::vector<TShotInfo>(), lock(gid_Loop).AsBool(false));
    if (s >= mSequences.size()) return false;
    for (std::uint32_t i = 0; i < shots.GetCount(); ++i) {
        const res::CResLock key = shots.DictKey(i);
        if (key.GetType() != res::eId || !mSequences[s].mShots.push_back(TShotInfo())) return false;
        // The reference is taken only after push_back, since growing the vector can move its
        // elements.
        TShotInfo& shot = mSequences[s].mShots.back();
        // Shot values do not go through Resolve as section entries do, so a shot given as a file
        // id is refused by ParseShot.
        if (!ParseShot(shot, key.AsStrId(HStr()), shots.DictVal(i))) return false;
    }
    return true;
}

bool CSceneManager::ParseShot(TShotInfo& shot, const HStr& name, const res::CResLock& lock)
{
    if (!IsDictOrAbsent(lock)) return false;
    shot.mName = name;
    if (!ParseActions(shot.mActions, lock(gid_Actions))) return false;
    const res::CResLock reference = lock(gid_ReferenceGroup);
    if (!reference.IsEmpty()) {
        if (reference.GetType() != res::eId) return false;
        shot.mReferenceGroup = reference.AsStrId(HStr());
        return true;
    }
    // Without a reference group the first animated group times the shot.
    for (TAction& a : shot.mActions) {
        // Items that name only a camera are passed over. With items for a camera, group A and
        // group B in that order, A becomes the reference.
        const TSetAnimation* set = a.get<TSetAnimation>();
        if (!set) continue;
        for (const TSetAnimItem& item : set->mItems)
            if (!(item.mGroup == HStr())) {
                shot.mReferenceGroup = item.mGroup;
                return true;
            }
    }
    // A shot without any animated group is still valid. UpdateSequences moves past it at its next
    // update when the reference is not found among the groups.
    return true;
}

// The entry's value is the action list itself, with no dictionary around it, and SerializeTo
// writes it in the same form.
bool CSceneManager::ParseTrigger(const HStr& name, const res::CResLock& lock)
{
    const std::uint32_t t = AddTrigger(name, TActions());
    return t < mTriggers.size() && ParseActions(mTriggers[t].mActions, lock);
}

} // namespace qor
