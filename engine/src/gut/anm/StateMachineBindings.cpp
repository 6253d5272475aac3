/*
 * Lets a property inspector show and drive state machines, their resources and their network nodes
 * through property tables. RegisterAll ties handler methods to type ids; a call then arrives as a
 * type id with an untyped pointer, and the handler checks the type and, where it matters, the
 * owning manager before it reads the object. Scene objects lead to their machine, a machine to its
 * resource, a resource to its top node, and a node to its children, each step handing out a bound
 * object that the next handler receives. The handlers share the manager behind mMgr, whose
 * resource list also serves to confirm raw pointers. Load must come before any of this works, and
 * Unload takes the same registrations away.
 */
#include "gut/anm/StateMachineBindings.h"

#include <cstring>

#include "QVStringTable.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnObj.h"
#include "gut/anm/CStateMachine.h"
#include "gut/anm/CStateMachineMgr.h"
#include "gut/anm/CStateMachineRes.h"
#include "vyn/io/DataFileName.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "res/resFileId.h"
#include "sal/DebugLog.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"
#include "vyn/utils/Platform.h"

namespace qor {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
// Names kept for the whole run: they follow the string manager through its
// restarts.
using TConstName = vyn::StaticHashString<vyn::CHStrMgrNS>;

const TConstName kCategory("Category");
const TConstName kAnimations("Animations");
// Serves as the category value that GetMachineActions puts ahead of the requests, not as an action
// of its own.
const TConstName kSendRequest("Send Request");
// Both the label offered by GetCreateActions and the key DoCreateAction compares against, so the
// two must keep sharing this constant.
const TConstName kCreate("Create state machine");
const TConstName kCopyName("Copy state name");
const TConstName kUnknown("Unknown");

// Requests listed as actions at most; a network waits for far fewer.
constexpr unsigned kMaxListedRequests = 64;

// The bundle's own spelling of an inspector name. Inspector names are
// case-insensitive interned names, which read in the spelling first met
// anywhere in the program (a clip file "move" made first makes every later
// "Move" read "move"), while the bundle's name tables compare exactly. So:
// the name's text when the table spells it so, else the first entry that is
// the same name ignoring case, else the name's text (found nowhere). The
// manager decides sameness, so letter case folds exactly as for the names.
const char* BundleSpelling(const QVP::StringTable* table, const HStr& name)
{
    // The result is borrowed from either the name or the table, so use it while both still exist.
    const char* text = name.GetStr();
    if (!table || !name.GetItem() || table->getIDForString(text) != QVP::StringTable::kNotFound) return text;
    // With entries "Move" and "MOVE" and a name reading "move", the exact lookup fails and the
    // entry with the lower index wins, here "Move". A name reading "MOVE" would have returned
    // above with its own spelling.
    for (std::uint32_t i = 0; i < table->getNumEntries(); ++i) {
        const char* entry = table->getStringForID(table->getID(i));
        if (entry && vyn::CHStrMgr::mHolder.FindItem(entry, false) == name.GetItem()) return entry;
    }
    return text;
}

// The type id comes from the static type T, so pass a pointer of exactly the type a binder is
// registered for. The object goes in both as mutable and as const, which lets const handlers bind
// what they find.
template <class T> vynBindedObj Bound(dtl::CRefCount* owner, const T* object)
{
    vynBindedObj b;
    b._init(dtl::TypeId<T>(), owner, const_cast<T*>(object), object);
    return b;
}

void AddAction(CPropTable& out, const HStr& name, const CPropTable& parameters = CPropTable())
{
    (void)out.Add(name, parameters);
}

// The scene object a create binder call is about: a scene object, or a
// scene frame of the object kind; null otherwise.
const gfx::CScnObj* ObjectOf(dtl::TTypeId type, const void* object)
{
    if (!object) return nullptr;
    if (type == dtl::TypeId<gfx::CScnObj>()) return static_cast<const gfx::CScnObj*>(object);
    if (type != dtl::TypeId<gfx::CScnFrame>()) return nullptr;
    // An untyped pointer has to be cast back to the type it was passed as. The step down to the
    // scene object comes afterwards, once the frame's own kind confirms it.
    const auto* frame = static_cast<const gfx::CScnFrame*>(object);
    return frame->GetType() == gfx::eFrameType_Object ? static_cast<const gfx::CScnObj*>(frame) : nullptr;
}

// A node's name after its last '|': the name of a state inside its parent.
const char* ShortName(const char* name)
{
    // "Root|Walk|Start" gives "Start", a name without a bar comes back whole, and null stays null.
    const char* bar = name ? std::strrchr(name, '|') : nullptr;
    return bar ? bar + 1 : name;
}

// Whether the bindings of `mgr` answer for `machine`: one of its own, or
// one without a bundle, which belongs to no manager.
bool Answers(const CStateMachineMgr& mgr, const CStateMachine* machine)
{
    return machine && (!machine->GetMgr() || machine->GetMgr() == &mgr);
}

} // namespace

// Compares addresses without reading through the pointer, so it can be asked about a resource that
// may already be gone.
bool CStateMachineBindings::IsLiveRes(const void* res) const
{
    if (!res) return false;
    for (std::uint32_t i = 0; i < mMgr.GetResCount(); ++i)
        if (mMgr.GetResAt(i) == res) return true;
    return false;
}

// A node is tied to its network here because child ids and names can be resolved only through the
// network definition. The search compares addresses across every node of every loaded resource, so
// the node itself is not read until it has been found.
const KX::NetworkDef* CStateMachineBindings::NetworkOfNode(const void* node) const
{
    if (!node) return nullptr;
    for (std::uint32_t i = 0; i < mMgr.GetResCount(); ++i) {
        const CStateMachineRes* res = mMgr.GetResAt(i);
        const KX::NetworkDef* net = res ? res->GetNetworkDef() : nullptr;
        if (!net) continue;
        for (std::uint32_t id = 0; id < net->getNumNodeDefs(); ++id)
            if (net->getNodeDef(id) == node) return net;
    }
    return nullptr;
}

bool CStateMachineBindings::GetCreateProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    const gfx::CScnObj* obj = ObjectOf(type, object);
    gfx::IAnimController* controller = obj ? obj->GetAnimController() : nullptr;
    // The controller's class is tested before the downcast; other kinds of controller simply add
    // no entry.
    if (controller && controller->GetType() == CStateMachine::GetClassType() &&
        Answers(mMgr, static_cast<const CStateMachine*>(controller))) {
        const auto* machine = static_cast<const CStateMachine*>(controller);
        (void)out.Add(HStr("State Machine"), Bound(controller, machine));
    }
    return true;
}

bool CStateMachineBindings::GetCreateActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (!ObjectOf(type, object)) return true;
    (void)out.Add(HStr(kCategory), HStr(kAnimations));
    // The file is the sole parameter, and DoCreateAction fetches it by position 0 rather than by
    // name, so an entry added ahead of it would break that read.
    CPropTable create;
    (void)create.Add(HStr("File"), resFileId());
    AddAction(out, kCreate, create);
    return true;
}

bool CStateMachineBindings::DoCreateAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                                           const vyn::TBindName& action)
{
    auto* obj = const_cast<gfx::CScnObj*>(ObjectOf(type, object));
    if (!obj || action != kCreate) return true;
    const resFileId* given = parameters.GetSize() > 0 ? parameters.GetValueAs<resFileId>(0) : nullptr;
    const resFileId file = given ? *given : resFileId();
    char name[resFileId::kFullNameSize];
    // The name check runs before the manager is asked to load anything. A refused file leaves the
    // object's present controller in place.
    if (!file.GetFullName(name, sizeof(name)) || !IsDataFileName(name)) {
        QOR_LOG(eLibGut, eLogWarning, "%s",
                "Create state machine refused: only a bundle inside the game's data is read\n");
        return true;
    }
    CStateMachineRes* res = mMgr.CreateRes(vyn::io::CFileId(file));
    // When the resource can't be created, no machine is made and the object keeps the controller
    // it had.
    CStateMachine* machine = res ? dtl::NewRefCounted<CStateMachine>(res) : nullptr;
    if (machine) obj->SetAnimController(machine);
    return true;
}

// Folds a wrong type and a null object into one null result, so callers need a single test before
// casting.
const void* CStateMachineBindings::GetMachineImp(dtl::TTypeId type, const void* object) const
{
    return type == dtl::TypeId<CStateMachine>() ? object : nullptr;
}

bool CStateMachineBindings::GetMachineProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    const auto* machine = static_cast<const CStateMachine*>(GetMachineImp(type, object));
    // False means the object is not a machine at all. A machine without a resource, or one
    // belonging to another manager, returns true with nothing added.
    if (!machine) return false;
    CStateMachineRes* res = machine->GetRes();
    // Another manager's machine is that manager's bindings' to read.
    if (!res || !Answers(mMgr, machine)) return true;
    (void)out.Add(HStr("Resource"), Bound(res, res));
    // The last active state is the one shown, and SetMachineProperties compares against that same
    // entry.
    const auto& active = machine->GetActiveStates();
    (void)out.Add(HStr("State"), active.empty() ? HStr(kUnknown) : HStr(active.back().GetName()));
    // The table is a local copy that ends with this call, so its implementation object is bound as
    // its own owner.
    const CPropTable params = machine->GetControlParams();
    TPropTableImp* imp = params.GetImp();
    (void)out.Add(HStr("Control Params"), Bound(imp, imp));
    return true;
}

bool CStateMachineBindings::SetMachineProperties(dtl::TTypeId type, const CPropTable& in, void* object)
{
    auto* machine = static_cast<CStateMachine*>(const_cast<void*>(GetMachineImp(type, object)));
    CStateMachineRes* res = machine && Answers(mMgr, machine) ? machine->GetRes() : nullptr;
    // Has to precede the back() below, which is undefined on an empty list. It also means a
    // machine displayed as "Unknown" ignores writes.
    if (!res || machine->GetActiveStates().empty()) return true;
    const HStr* name = in.GetSize() > 0 ? in.GetValueAs<HStr>(0) : nullptr;
    const KX::NetworkDef* network = res->GetNetworkDef();
    // The inspector's spelling may differ in case from the bundle's, so it is mapped to the
    // table's entry before the exact lookup.
    const gutStateInfo state =
        res->GetStateInfo(name ? BundleSpelling(network ? network->getNodeNameTable() : nullptr, *name) : "");
    // Writing back the state already shown does nothing, so SetActiveState is called only for a
    // known state with a different id.
    if (!state.IsEmpty() && state.GetID() != machine->GetActiveStates().back().GetID())
        (void)machine->SetActiveState(state);
    return true;
}

bool CStateMachineBindings::GetMachineActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    const auto* machine = static_cast<const CStateMachine*>(GetMachineImp(type, object));
    if (!machine || !Answers(mMgr, machine)) return true;
    (void)out.Add(HStr(kCategory), HStr(kSendRequest));
    const CStateMachineRes* res = machine->GetRes();
    if (!res) return true;
    unsigned requests[kMaxListedRequests];
    const int count = machine->GetActiveRequests(requests, kMaxListedRequests);
    // Bounded by both the count and the buffer: should the count come back as 70, only the 64
    // slots that exist are read. Zero or a negative count lists nothing.
    for (int i = 0; i < count && i < static_cast<int>(kMaxListedRequests); ++i)
        if (const char* request = res->GetRequestByIndex(requests[i])) AddAction(out, HStr(request));
    return true;
}

bool CStateMachineBindings::DoMachineAction(dtl::TTypeId type, const CPropTable&, void* object,
                                            const vyn::TBindName& action)
{
    auto* machine = static_cast<CStateMachine*>(const_cast<void*>(GetMachineImp(type, object)));
    const CStateMachineRes* res = machine && Answers(mMgr, machine) ? machine->GetRes() : nullptr;
    if (!res) return true;
    const KX::NetworkDef* network = res->GetNetworkDef();
    // The action's name is the request itself, as listed by GetMachineActions, so it needs the
    // bundle's spelling before it can be found. A name that is no request of this resource is
    // dropped by the check below.
    const char* request = BundleSpelling(network ? network->getRequestNameTable() : nullptr, action);
    if (res->ExistsRequest(request)) (void)machine->SendRequest(request);
    return true;
}

const void* CStateMachineBindings::GetResImp(dtl::TTypeId type, const void* object) const
{
    return type == dtl::TypeId<CStateMachineRes>() ? object : nullptr;
}

bool CStateMachineBindings::GetResProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    const void* imp = GetResImp(type, object);
    if (!imp) return false;
    // Must stay ahead of the cast and the reads: the pointer is trusted as a resource only while
    // the manager still lists it.
    if (!IsLiveRes(imp)) return true;
    const auto* res = static_cast<const CStateMachineRes*>(imp);
    resFileId file;
    file.SetFileId(res->GetFileId());
    (void)out.Add(HStr("File"), file);
    const std::uint32_t requests = res->GetNumRequests();
    (void)out.Add(HStr("RequestCount"), static_cast<int>(requests));
    // The entries all use the key "Request" and follow index order. A missing name is added as
    // empty text, so their number still matches RequestCount.
    for (std::uint32_t i = 0; i < requests; ++i) {
        const char* request = res->GetRequestByIndex(i);
        (void)out.Add(HStr("Request"), HStr(request ? request : ""));
    }
    const KX::NetworkDef* net = res->GetNetworkDef();
    // Starts at node 0 and shows its first child as the top of the tree. Without a network, a node
    // 0 or a child, the entry is left out.
    const KX::NodeDef* network = net ? net->getNodeDef(0) : nullptr;
    const KX::NodeDef* top =
        network && network->getNumChildNodes() > 0 ? net->getNodeDef(network->getChildNodeID(0)) : nullptr;
    // Bound with no owner, since a node definition is part of its network's data. That is why the
    // state handlers look the node up again before reading it.
    if (top) (void)out.Add(HStr("Network States"), Bound<KX::NodeDef>(nullptr, top));
    return true;
}

bool CStateMachineBindings::GetStateProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<KX::NodeDef>() || !object) return true;
    const KX::NetworkDef* net = NetworkOfNode(object);
    if (!net) return true;
    const auto* node = static_cast<const KX::NodeDef*>(object);
    (void)out.Add(HStr("ID"), static_cast<unsigned short>(node->getNodeID()));
    (void)out.Add(HStr("Transition"), (node->getFlags() & KX::NodeDef::kTransitionNode) != 0);
    // Only state machine nodes list children; others stop after the ID and the transition flag.
    if (!(node->getFlags() & KX::NodeDef::kStateMachineNode)) return true;
    for (std::uint32_t i = 0; i < node->getNumChildNodes(); ++i) {
        const std::uint16_t id = node->getChildNodeID(i);
        const KX::NodeDef* child = net->getNodeDef(id);
        // Children are labelled by the last part of their name, since the parents are already
        // visible in the tree: "Root|Walk" appears as "Walk".
        const char* name = ShortName(net->getNodeNameFromNodeID(id));
        if (child && name) (void)out.Add(HStr(name), Bound<KX::NodeDef>(nullptr, child));
    }
    return true;
}

// Accepts any write and changes nothing, so node definitions are read-only here.
bool CStateMachineBindings::SetStateProperties(dtl::TTypeId, const CPropTable&, void*) { return true; }

bool CStateMachineBindings::GetStateActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    // Offered without looking the node up, because nothing is read from it; DoStateAction does the
    // lookup.
    if (type == dtl::TypeId<KX::NodeDef>() && object) AddAction(out, kCopyName);
    return true;
}

bool CStateMachineBindings::DoStateAction(dtl::TTypeId type, const CPropTable&, void* object,
                                          const vyn::TBindName& action)
{
    if (type != dtl::TypeId<KX::NodeDef>() || !object || action != kCopyName) return true;
    const KX::NetworkDef* net = NetworkOfNode(object);
    // Copies the full name with its parents, unlike the short labels in the tree. A node found in
    // no loaded network copies nothing.
    const char* name = net ? net->getNodeNameFromNodeID(static_cast<const KX::NodeDef*>(object)->getNodeID()) : nullptr;
    if (name) vyn::utils::SetClipboardText(HStr(name));
    return true;
}

bool CStateMachineBindings::RegisterAll(bool add)
{
    using B = CStateMachineBindings;
    // The holders bind methods to this object, so it must stay alive at the same address until
    // Unload has run.
    vyn::TBindHolder create;
    create.mGetProperties = dtl::bind_method<&B::GetCreateProperties>(this);
    create.mGetActions = dtl::bind_method<&B::GetCreateActions>(this);
    create.mDoAction = dtl::bind_method<&B::DoCreateAction>(this);
    vyn::TBindHolder machine;
    machine.mGetProperties = dtl::bind_method<&B::GetMachineProperties>(this);
    machine.mSetProperties = dtl::bind_method<&B::SetMachineProperties>(this);
    machine.mGetActions = dtl::bind_method<&B::GetMachineActions>(this);
    machine.mDoAction = dtl::bind_method<&B::DoMachineAction>(this);
    vyn::TBindHolder res;
    res.mGetProperties = dtl::bind_method<&B::GetResProperties>(this);
    vyn::TBindHolder state;
    state.mGetProperties = dtl::bind_method<&B::GetStateProperties>(this);
    state.mSetProperties = dtl::bind_method<&B::SetStateProperties>(this);
    state.mGetActions = dtl::bind_method<&B::GetStateActions>(this);
    state.mDoAction = dtl::bind_method<&B::DoStateAction>(this);
    // The entries refer to the local holders above rather than copying them, so the array must not
    // outlive this call. The create holder is listed twice because ObjectOf accepts both scene
    // objects and scene frames.
    const struct {
        dtl::TTypeId mType;
        const vyn::TBindHolder& mHolder;
    } holders[] = {
        {dtl::TypeId<gfx::CScnObj>(), create},   {dtl::TypeId<gfx::CScnFrame>(), create},
        {dtl::TypeId<CStateMachine>(), machine}, {dtl::TypeId<CStateMachineRes>(), res},
        {dtl::TypeId<KX::NodeDef>(), state},
    };
    // Without a registry (not started yet, or ended) there is nothing to do.
    for (const auto& h : holders) (void)(add ? vyn::AddBind(h.mType, h.mHolder) : vyn::RemoveBind(h.mType, h.mHolder));
    // Results of the individual registrations are dropped, so true doesn't tell whether a registry
    // took them.
    return true;
}

bool CStateMachineBindings::Load() { return RegisterAll(true); }

// Rebuilds the same holders from this object to name what is removed, so call it on the instance
// that was loaded.
bool CStateMachineBindings::Unload() { return RegisterAll(false); }

} // namespace qor
