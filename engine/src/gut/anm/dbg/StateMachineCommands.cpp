// The character state machines' console commands.
#include "gut/anm/StateMachineCommands.h"

#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnObj.h"
#include "gut/anm/CStateMachineMgr.h"
#include "gut/anm/CStateMachineRes.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "res/CResLock.h"
#include "vyn/writer/CTextWriter.h"

namespace qor {

namespace {

using vyn::CTextWriter;
using HStrNS = CStateMachineCommands::HStrNS;

// The values double as indices into kHelp and kCommands, so all three must keep the same order.
// "LogStateMachineState", for example, sits at index 3 in kCommands, and CommandExecute compares
// that 3 with eLogState.
enum ECommand : unsigned {
    eLogEvent,
    eCancelLogEvent,
    eLogRequests,
    eLogState,
    eLogControlParams,
    eSendRequest,
    eTakeSnapshots,
    ePlaySnapshots,
    eStopSnapshots,
};

// The help line of each command; none for the three listings.
const char* const kHelp[CStateMachineCommands::kCommandCount] = {
    "Logs current selected state machine events",
    "Cancels Logs current selected state machine events",
    nullptr,
    nullptr,
    nullptr,
    "Sends a request to selected state machine",
    "Begins taking snapshots from selected statemachine",
    "Ends taking snapshots from selected statemachine and begins playing snapshots previously recorded",
    "Stops snapshots. stops taking snapshots and stops playing them",
};

constexpr const char* kInactive = "GfxDebugMode must be active for this command";
constexpr const char* kNoMachine = "No state machine selected";

// Like the two helpers after it, this drops the line when there is no writer, so the commands can
// run without an output and need not test for one.
template <class... T> void NormalLine(CTextWriter* out, const char* format, T... args)
{
    if (out) out->WriteNormal(format, args...);
}
template <class... T> void TitleLine(CTextWriter* out, const char* format, T... args)
{
    if (out) out->WriteTitle(format, args...);
}
template <class... T> void ErrorLine(CTextWriter* out, const char* format, T... args)
{
    if (out) out->WriteError(format, args...);
}

// The first element of the parameter list (followed); a lone node counts as
// a list of one; an empty lock without parameters.
res::CResLock FirstParam(const res::CResLock& params)
{
    // The count is tested before element 0 is read, so an empty array ends up the same as no
    // parameters at all.
    if (params.IsEmpty() || (params.GetType() == res::eArray && params.GetCount() == 0)) return res::CResLock();
    return params.GetType() == res::eArray ? params.ArrayVal(0) : params;
}

// A missing parameter or one that is not an id yields a default name instead of an error, and the
// event command still runs with it.
HStrNS EventParam(const res::CResLock& params)
{
    const res::CResLock first = FirstParam(params);
    return first.GetType() == res::eId ? first.AsStrId(HStrNS()) : HStrNS();
}

// The request's name, or null when the first parameter is not a string.
const char* RequestParam(const res::CResLock& params)
{
    const res::CResLock first = FirstParam(params);
    return first.GetType() == res::eString ? first.AsChar(nullptr) : nullptr;
}

// The full file name of the machine's bundle, for the listings' titles.
vyn::io::CFileId BundleFile(const gutStateMachine& machine) { return machine.GetRes().GetFileId(); }

} // namespace

// The constructor registers these names and CommandExecute turns a name back into its index here.
// Adding a command means extending this table, ECommand and kHelp at the same position, and
// kCommandCount with them.
const char* const CStateMachineCommands::kCommands[kCommandCount] = {
    "LogStateMachineEvent",
    "CancelLogStateMachineEvent",
    "LogStateMachineRequests",
    "LogStateMachineState",
    "LogStateMachineControlParams",
    "SendRequest",
    "TakeSnapshots",
    "PlaySnapshots",
    "StopSnapshots",
};

CStateMachineCommands::CStateMachineCommands(const CStateMachineMgr& owner) : mOwner(owner)
{
    // Every name is bound to this one object, which is why CommandExecute and CommandHelp have to
    // look the name up again.
    for (const char* name : kCommands) (void)vynDebugCommand_Add(HStrNS(name), this);
}

// Removal goes by object, not by name, so one call stands against the whole registration loop.
CStateMachineCommands::~CStateMachineCommands() { (void)vynDebugCommand_Remove(this); }

// Tells two cases apart: with no selection source the result is an empty frame and no message,
// while a source that refuses to answer gets the error line. Whatever a refusing source left in
// the frame is thrown away.
gfxScnFrame CStateMachineCommands::GetSelection(CTextWriter* out) const
{
    const IDbgSelection* source = mOwner.GetDbgSelection();
    gfxScnFrame selection;
    if (source && !source->GetDbgSelection(selection)) {
        ErrorLine(out, "%s", kInactive);
        return gfxScnFrame();
    }
    return selection;
}

gutStateMachine CStateMachineCommands::GetSelectionStateMachine(CTextWriter* out) const
{
    const gfxScnFrame selection = GetSelection(out);
    gfx::CScnFrame* frame = selection.Get();
    // The frame type is what makes the cast below valid. No selection, or a selected frame that is
    // not an object, gives an empty machine, and the caller decides whether to report it.
    if (!frame || frame->GetType() != gfx::eFrameType_Object) return gutStateMachine();
    return gutStateMachine(static_cast<gfx::CScnObj*>(frame)->GetAnimController());
}

void CStateMachineCommands::LogControlParam(const CPropDef& definition, const CPropType* type, const void* value,
                                            CTextWriter* out)
{
    const char* name = definition.GetName().c_str();
    if (!value) {
        NormalLine(out, "%s : ???", name);
    } else if (IsPropTypeOf<float>(type)) {
        NormalLine(out, "%s : %f", name, static_cast<double>(*static_cast<const float*>(value)));
    } else if (IsPropTypeOf<unsigned int>(type)) {
        NormalLine(out, "%s : %u", name, *static_cast<const unsigned int*>(value));
    } else if (IsPropTypeOf<bool>(type)) {
        // The byte decides, whatever a writer left in it.
        NormalLine(out, "%s : %s", name, *static_cast<const unsigned char*>(value) != 0 ? "true" : "false");
    } else if (IsPropTypeOf<GVec3<float>>(type)) {
        const auto& v = *static_cast<const GVec3<float>*>(value);
        NormalLine(out, "%s : TVec3( %f, %f, %f)", name, static_cast<double>(v.x), static_cast<double>(v.y),
                   static_cast<double>(v.z));
    } else if (IsPropTypeOf<numeric::TQuaternion<float>>(type)) {
        const auto& q = *static_cast<const numeric::TQuaternion<float>*>(value);
        NormalLine(out, "%s : TQuat(%fi + %fj + %fk +%f)", name, static_cast<double>(q.x), static_cast<double>(q.y),
                   static_cast<double>(q.z), static_cast<double>(q.w));
    } else {
        NormalLine(out, "%s : ???", name);
    }
}

// Runs in stages: the name becomes an index, the parameters are checked, the selected machine is
// fetched, and two switches act on it. The first switch serves the commands that do not report a
// missing machine, the second those that do.
void CStateMachineCommands::CommandExecute(const HStrNS& name, const res::CResLock& params, CTextWriter* out)
{
    unsigned command = 0;
    while (command < kCommandCount && !(name == HStrNS(kCommands[command]))) ++command;
    // The search stops at kCommandCount when no name matches, and an unknown command is ignored
    // without a message.
    if (command == kCommandCount) return;

    // The request is checked before the selection is looked for, so a bad
    // name is reported even without a machine.
    const char* request = nullptr;
    if (command == eSendRequest) {
        request = RequestParam(params);
        if (!request) {
            ErrorLine(out, "%s", "Request name must be specified");
            return;
        }
    }
    // The event commands act only where something answers for the
    // selection (an application with its debug module).
    if ((command == eLogEvent || command == eCancelLogEvent) && !mOwner.GetDbgSelection()) return;

    // This may already write the error about the debug mode. For a command of the second switch
    // the line about the missing selection then follows it.
    gutStateMachine machine = GetSelectionStateMachine(out);
    switch (command) {
    case eLogEvent:
    // Both commands share one call; the flag is true for logging and false for cancelling.
    case eCancelLogEvent: machine.ShowDbgEventLogs(EventParam(params), command == eLogEvent); return;
    case eLogRequests: {
        if (machine.IsEmpty()) return;
        const gutStateMachineRes res = machine.GetRes();
        TitleLine(out, "Requests for state machine %s", res.GetFileId().GetFullName().c_str());
        const std::uint32_t count = res.GetNumRequests();
        for (std::uint32_t i = 0; i < count; ++i) {
            const char* listed = res.GetRequestByIndex(i);
            // A null name must not reach %s, so it prints as an empty line and the listing keeps
            // one line per request.
            NormalLine(out, "%s", listed ? listed : "");
        }
        return;
    }
    case eLogState: {
        if (machine.IsEmpty()) return;
        TitleLine(out, "State for state machine %s", BundleFile(machine).GetFullName().c_str());
        const unsigned depth = machine.GetActiveStateDepth();
        const gutStateInfo* states = machine.GetActiveStateList();
        // The deepest active state is the last in the list: at depth 3 it is states[2]. Depth 0
        // has to be ruled out first, since the unsigned subtraction would wrap to a huge index.
        if (depth > 0 && states && !states[depth - 1].IsEmpty()) {
            const char* state = states[depth - 1].GetName();
            NormalLine(out, "%s", state ? state : "");
        }
        return;
    }
    case eLogControlParams: {
        if (machine.IsEmpty()) return;
        TitleLine(out, "Control Params for state machine %s", BundleFile(machine).GetFullName().c_str());
        // Held in a local so that the table lasts for the whole loop, which reads it through the
        // const interface only.
        const CPropTable table = machine.GetControlParams();
        const CPropTableConst& values = table;
        for (std::uint32_t i = 0; i < values.GetSize(); ++i)
            LogControlParam(values.GetDef(i), values.GetType(i), values.GetValuePtr(i), out);
        return;
    }
    default: break;
    }

    // From here on a machine is required. Unlike the listings above, which end silently, these
    // commands say that none is selected.
    if (machine.IsEmpty()) {
        ErrorLine(out, "%s", kNoMachine);
        return;
    }
    switch (command) {
    case eSendRequest:
        // A request the network does not know is a failure, and reads as one.
        if (machine.SendRequest(request))
            NormalLine(out, "Request %s sent successfully", request);
        else
            ErrorLine(out, "Request %s sent failed", request);
        return;
    case eTakeSnapshots: machine.RecordSnapshots(kSnapshotCount, kSnapshotIntervalMs); return;
    case ePlaySnapshots:
        // From the oldest recorded frame, smoothed between frames: the
        // recording plays whole however long it ran.
        machine.PlaySnapshots(1.0f, 0, true);
        return;
    case eStopSnapshots: machine.StopSnapshots(); return;
    default: return;
    }
}

void CStateMachineCommands::CommandHelp(const HStrNS& name, CTextWriter* out)
{
    for (unsigned i = 0; i < kCommandCount; ++i)
        if (name == HStrNS(kCommands[i])) {
            // The listings have a null entry and print nothing, though their name still counts as
            // found.
            if (kHelp[i]) NormalLine(out, "%s", kHelp[i]);
            return;
        }
}

} // namespace qor
