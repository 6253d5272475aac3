#pragma once
// What the scene binders share: the scene manager service of the running
// application, parameters read by position, action and sub-object entries,
// holders from static functions, and the checks that a bound record is still
// an element of the manager's tables.

#include <cstdint>

#include "dtl/type_id.h"
#include "gut/app/GameApp.h"
#include "gut/scene/CSceneManager.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/StaticHolder.h"
#include "vyn/bindings/bindings.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"

namespace qor::scenedbg {

using HStr = CSceneManager::HStr;
// Names the binders keep for the whole run: they follow the string manager
// through its restarts.
using TConstName = vyn::StaticHashString<vyn::CHStrMgrNS>;
using TGetFn = bool(dtl::TTypeId, CPropTable&, const void*);
using TDoFn = bool(dtl::TTypeId, const CPropTable&, void*, const vyn::TBindName&);

// The running application, or null.
CGameApp* App();
// The scene manager service of the running application, or null.
CSceneManager* SceneService();

// A holder whose slots are the given functions (null: the slot stays empty);
// SetProperties is never bound, so edits in an inspector never reach the
// scene manager.
template <TGetFn* Props, TGetFn* Actions, TDoFn* Do> vyn::TBindHolder Holder()
{
    return vyn::StaticBindHolder<Props, nullptr, Actions, Do>();
}

// Adds or removes `holder` under the type id of T.
template <class T> bool Register(bool add, const vyn::TBindHolder& holder)
{
    return add ? vyn::AddBind(dtl::TypeId<T>(), holder) : vyn::RemoveBind(dtl::TypeId<T>(), holder);
}

// Parameter `i` when its entry holds a T (direct or pointer form), else
// the empty value of T: the defaults an action lists are not applied.
template <class T> T Param(const CPropTable& parameters, std::uint32_t i, const T& empty)
{
    const T* v = i < parameters.GetSize() ? parameters.GetValueAs<T>(i) : nullptr;
    return v ? *v : empty;
}
inline HStr ParamName(const CPropTable& p, std::uint32_t i) { return Param<HStr>(p, i, HStr()); }
inline float ParamFloat(const CPropTable& p, std::uint32_t i) { return Param<float>(p, i, 0.0f); }
inline bool ParamBool(const CPropTable& p, std::uint32_t i) { return Param<bool>(p, i, false); }

inline bool IsEmptyName(const HStr& name) { return name.GetLength() == 0; }

// Action names more than one binder lists.
inline const TConstName kRemove("Remove");
inline const TConstName kLoad("Load");
inline const TConstName kPrepare("Prepare");

// An entry `name` whose value is a parameter table (an action).
inline void AddAction(CPropTable& out, const HStr& name, const CPropTable& parameters)
{
    (void)out.Add(name, parameters);
}
inline void AddAction(CPropTable& out, const HStr& name) { AddAction(out, name, CPropTable()); }

// A bound object of type T on `object`: mutable (both pointers) or constant.
template <class T> vynBindedObj Bound(const T* object, bool constant = false)
{
    vynBindedObj b;
    b._init(dtl::TypeId<T>(), nullptr, constant ? nullptr : const_cast<T*>(object), object);
    return b;
}

// The list properties of a table of named records: one entry per record,
// named by it, bound to the record.
template <class T> bool ListRecords(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<dtl::vector<T>>() || !object) return true;
    for (const T& record : *static_cast<const dtl::vector<T>*>(object)) (void)out.Add(record.mName, Bound(&record));
    return true;
}

// Whether `p` is the address of one element of `table`: a record that was
// removed, or that a grown table left behind, is not.
template <class T> bool IsElementOf(const dtl::vector<T>& table, const void* p)
{
    if (table.empty() || !p) return false;
    const auto* first = reinterpret_cast<const unsigned char*>(&table[0]);
    const auto* at = static_cast<const unsigned char*>(p);
    const auto* end = first + sizeof(T) * table.size();
    return at >= first && at < end && (at - first) % sizeof(T) == 0;
}

// The index of the element `p` of `table` (IsElementOf must hold).
template <class T> std::uint32_t IndexOf(const dtl::vector<T>& table, const void* p)
{
    return static_cast<std::uint32_t>(static_cast<const T*>(p) - &table[0]);
}

// The action list of the manager (a trigger's or a shot's) that is `list`,
// or null.
const CSceneManager::TActions* FindActionList(const CSceneManager& scenes, const void* list);
// The action list of the manager that holds the action at `action`, or null.
CSceneManager::TActions* FindListOfAction(CSceneManager& scenes, const void* action);
// Whether `events` is the event list of a set-animation item of the manager.
bool IsEventListOf(const CSceneManager& scenes, const void* events);

} // namespace qor::scenedbg
