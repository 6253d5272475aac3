// Inspection bindings of sequences and shots.
#include "gut/scene/dbg/SequenceBinder.h"

#include "BinderKit.h"

namespace qor {

using namespace scenedbg;
using SM = CSceneManager;
using TSequences = dtl::vector<SM::TSequenceInfo>;
using TShots = dtl::vector<SM::TShotInfo>;

namespace {

// These labels share the list's action names with the sequences' own names, so DoListAction
// compares against kAddSequence first and reads anything else as a sequence name.
const TConstName kAddSequence("Add sequence");
const TConstName kAddShot("Add shot");
const TConstName kPlay("Play");
const TConstName kStop("Stop");

// The sequence of the manager whose shot table is `shots`, or null.
const SM::TSequenceInfo* OwnerOfShots(const SM& scenes, const void* shots)
{
    // Tables are matched by address. `shots` is only compared, not read, so a pointer that belongs
    // to no sequence just gives null.
    for (const SM::TSequenceInfo& s : scenes.GetSequences())
        if (&s.mShots == shots) return &s;
    return nullptr;
}

} // namespace

bool CSequenceBinder::GetListProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    return ListRecords<SM::TSequenceInfo>(type, out, object);
}

bool CSequenceBinder::GetListActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<TSequences>() || !object) return true;
    // The order of the parameters is the contract with DoListAction: name at position 0, loop flag
    // at position 1.
    CPropTable add;
    (void)add.Add(HStr("Name"), HStr());
    (void)add.Add(HStr("Loop"), false);
    AddAction(out, kAddSequence, add);
    // Besides "Add sequence", each sequence of the running manager becomes an action under its own
    // name; choosing it starts or stops that sequence.
    if (const SM* scenes = SceneService())
        for (const SM::TSequenceInfo& s : scenes->GetSequences()) AddAction(out, s.mName);
    return true;
}

bool CSequenceBinder::DoListAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                                   const vyn::TBindName& action)
{
    SM* scenes = SceneService();
    // Only the running manager's own table is accepted, because the edits below go through the
    // manager and not through `object`.
    if (type != dtl::TypeId<TSequences>() || !scenes || object != &scenes->EditSequences()) return true;
    if (action == kAddSequence) {
        const HStr name = ParamName(parameters, 0);
        // FindSequence answers with an index, and one at or past the size means "not found". With
        // three sequences, 0 to 2 mean the name is taken and 3 or more that it is free. Empty and
        // taken names add nothing.
        if (!IsEmptyName(name) && scenes->FindSequence(name) >= scenes->GetSequences().size())
            (void)scenes->AddSequence(name, TShots(), ParamBool(parameters, 1));
        return true;
    }
    // Any other action is looked up as a sequence name; one that has gone since the list was built
    // is ignored.
    const std::uint32_t s = scenes->FindSequence(action);
    if (s >= scenes->GetSequences().size()) return true;
    // A non-zero mActiveId is taken as playing, so the same entry stops a running sequence and
    // starts an idle one.
    if (scenes->GetSequences()[s].mActiveId != 0)
        (void)scenes->StopSequence(action);
    else
        (void)scenes->PlaySequence(action);
    return true;
}

bool CSequenceBinder::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<SM::TSequenceInfo>() || !object) return true;
    // Loop is handed over as a value, while the shots are bound by address, which lets CShotBinder
    // find the owning sequence again from the table alone.
    const auto& s = *static_cast<const SM::TSequenceInfo*>(object);
    (void)out.Add(HStr("Loop"), s.mLoop);
    (void)out.Add(HStr("Shots"), Bound(&s.mShots));
    return true;
}

bool CSequenceBinder::GetActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<SM::TSequenceInfo>() || !object) return true;
    for (const HStr* name : {&kPlay, &kStop, &kPrepare, &kRemove}) AddAction(out, *name);
    return true;
}

bool CSequenceBinder::DoAction(dtl::TTypeId type, const CPropTable&, void* object, const vyn::TBindName& action)
{
    SM* scenes = SceneService();
    // `object` must be an element of the manager's table before the cast below reads it; a record
    // that is no longer there is ignored.
    if (type != dtl::TypeId<SM::TSequenceInfo>() || !scenes || !IsElementOf(scenes->GetSequences(), object))
        return true;
    TSequences& sequences = scenes->EditSequences();
    // Held as a value of its own, since removing the sequence takes away the record the name came
    // from.
    const HStr name = static_cast<const SM::TSequenceInfo*>(object)->mName;
    // Remove returns at once, because `object` may no longer be used after it. The other actions
    // work by name.
    if (action == kRemove) {
        scenes->RemoveSequenceByName(name);
        return true;
    }
    // The index must lie inside the table before the name is passed on to play, stop or prepare.
    if (scenes->FindSequence(name) >= sequences.size()) return true;
    if (action == kPlay)
        (void)scenes->PlaySequence(name);
    else if (action == kStop)
        (void)scenes->StopSequence(name);
    else if (action == kPrepare)
        (void)scenes->PrepareSequence(name);
    return true;
}

bool CShotBinder::GetListProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    return ListRecords<SM::TShotInfo>(type, out, object);
}

bool CShotBinder::GetListActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<TShots>() || !object) return true;
    // DoListAction reads these by position: the name at 0, the reference group at 1.
    CPropTable add;
    (void)add.Add(HStr("Name"), HStr());
    (void)add.Add(HStr("Reference group"), HStr());
    AddAction(out, kAddShot, add);
    return true;
}

bool CShotBinder::DoListAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                               const vyn::TBindName& action)
{
    SM* scenes = SceneService();
    // The shot table must belong to a sequence of the running manager. That check comes before the
    // cast and push_back, which write straight into the table without going through a manager
    // method.
    if (type != dtl::TypeId<TShots>() || !(action == kAddShot) || !scenes || !OwnerOfShots(*scenes, object))
        return true;
    // Only the name and the reference group are set here; the other fields keep their defaults,
    // and actions are added afterwards through the shot's bound action list.
    SM::TShotInfo shot;
    shot.mName = ParamName(parameters, 0);
    shot.mReferenceGroup = ParamName(parameters, 1);
    (void)static_cast<TShots*>(object)->push_back(shot);
    return true;
}

bool CShotBinder::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<SM::TShotInfo>() || !object) return true;
    (void)out.Add(HStr("Actions"), Bound(&static_cast<const SM::TShotInfo*>(object)->mActions));
    return true;
}

bool CShotBinder::GetActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<SM::TShotInfo>() || !object) return true;
    AddAction(out, kPlay);
    return true;
}

bool CShotBinder::DoAction(dtl::TTypeId type, const CPropTable&, void* object, const vyn::TBindName& action)
{
    SM* scenes = SceneService();
    if (type != dtl::TypeId<SM::TShotInfo>() || !(action == kPlay) || !scenes) return true;
    // A shot record does not say which sequence it belongs to, so the owner is found by testing
    // whose shot table contains the record's address.
    for (const SM::TSequenceInfo& s : scenes->GetSequences())
        if (IsElementOf(s.mShots, object)) {
            // PlayShot needs both names. They are taken as values first, so the call does not
            // depend on references into the tables.
            const HStr sequence = s.mName;
            const HStr shot = static_cast<const SM::TShotInfo*>(object)->mName;
            (void)scenes->PlayShot(sequence, shot);
            // A record lies in one table only, so the search ends with the first match.
            return true;
        }
    return true;
}

bool DefaultSceneSequenceBindings(bool add)
{
    using S = CSequenceBinder;
    using H = CShotBinder;
    // Sequences and shots each need two registrations, one for the table and one for the single
    // record. All four run before the results are combined, so one failure does not skip the
    // others.
    const bool a = Register<TSequences>(add, Holder<&S::GetListProperties, &S::GetListActions, &S::DoListAction>());
    const bool b = Register<SM::TSequenceInfo>(add, Holder<&S::GetProperties, &S::GetActions, &S::DoAction>());
    const bool c = Register<TShots>(add, Holder<&H::GetListProperties, &H::GetListActions, &H::DoListAction>());
    const bool d = Register<SM::TShotInfo>(add, Holder<&H::GetProperties, &H::GetActions, &H::DoAction>());
    return a && b && c && d;
}

} // namespace qor
