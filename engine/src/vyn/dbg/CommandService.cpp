// The command service, its "help" and the command registry functions.
#include "vyn/dbg/CommandService.h"

#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "vyn/mem/memory.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/writer/CTextWriter.h"

namespace qor::vyn::dbg {

namespace {

// Runs named debug commands received as resources and sends back the text they write.
// ResResponseCommand reads the name and parameters, RunCommand calls each command listed under
// that name with the shared writer mWriter, and SendTextWriter sends the lines, shortened if they
// do not fit. The service is itself the "help" command. The vynDebugCommand functions work on the
// service found through the default debug manager and return null or false when there is none.
HashString<CHStrMgrNS> CommandServiceName() { return HashString<CHStrMgrNS>("Command"); }
HashString<CHStrMgrNS> HelpName() { return HashString<CHStrMgrNS>("help"); }

// Whether the lines make a resource that fits one message.
bool SavesInOneMessage(const CTextWriter& writer, res::CUnmanagedRes& out)
{
    if (!writer.Save(&out)) return false;
    // Built only to test the size; the caller sends the resource itself.
    CNetData payload(out);
    return !payload.IsFailed();
}

void CopyLine(CTextWriter& to, const CTextWriter::TLineInfo& line)
{
    // Text goes through "%s" so that percent signs in a line are copied and not read as formats.
    const char* text = line.mText ? line.mText : "";
    switch (line.mType) {
    case CTextWriter::TLineInfo::eTittle: to.WriteTitle("%s", text); break;
    case CTextWriter::TLineInfo::eError: to.WriteError("%s", text); break;
    default: to.WriteNormal("%s", text); break;
    }
}

} // namespace

// End returns at once when the service is not initialized, so an earlier explicit End does no
// harm.
CDebugService_Command::~CDebugService_Command() { End(); }

CDebugService_Command* CDebugService_Command::GetDefault()
{
    CDebugMgr* mgr = CDebugMgr::s_pDefaultInstance;
    // The cast relies on the name "Command" being used by this service type alone.
    return mgr ? static_cast<CDebugService_Command*>(mgr->FindService(CommandServiceName())) : nullptr;
}

bool CDebugService_Command::Init(CDebugMgr* mgr)
{
    // A second Init starts from a closed service, so the writer and the registrations are not
    // doubled.
    End();
    if (!CDebugService::Init(mgr, CommandServiceName(), true)) {
        End();
        return false;
    }
    mWriter = mem::New<CTextWriter>();
    if (!mWriter) {
        // The base is already initialized here, so End has to undo it.
        End();
        return false;
    }
    (void)mWriter->Init();
    mRemoteCommandId =
        AddResResponse("RemoteCommand", CDebugMgr::TResResponse(this, &CDebugService_Command::ResResponseCommand));
    mCommandOutputId = CreateMsgId("CommandOutput", true);
    (void)AddListener(HelpName(), this);
    return true;
}

void CDebugService_Command::End()
{
    // Removes only the service's own registrations; commands added by others stay in mListeners.
    if (!IsInitialized()) return;
    (void)RemoveListener(static_cast<IDbgCommand*>(this));
    // The delegate must equal the one given in Init to be found. It goes before the writer it
    // depends on is deleted.
    RemoveResResponse(mRemoteCommandId, CDebugMgr::TResResponse(this, &CDebugService_Command::ResResponseCommand));
    mRemoteCommandId = nullptr;
    if (mWriter) {
        mWriter->End();
        mem::Delete(mWriter);
        mWriter = nullptr;
    }
    CDebugService::End();
}

// The result points into mListeners and must not be kept across a change of that list.
CDebugService_Command::TListening* CDebugService_Command::Find(const HashString<CHStrMgrNS>& name)
{
    for (std::uint32_t i = 0; i < mListeners.size(); ++i)
        if (mListeners[i].mName == name) return &mListeners[i];
    return nullptr;
}

// Returns the command on success and null on failure. The list stores the bare pointer, so the
// command must outlive its registration. Adding it twice under one name makes it run twice.
IDbgCommand* CDebugService_Command::AddListener(const HashString<CHStrMgrNS>& name, IDbgCommand* command)
{
    if (!command) return nullptr;
    TListening* entry = Find(name);
    if (!entry) {
        TListening fresh;
        fresh.mName = name;
        entry = mListeners.push_back(fresh);
        if (!entry) return nullptr;
    }
    if (!entry->mCommands.push_back(command)) {
        // Drops the entry created just above when its first command could not be stored, so no
        // name stays listed without commands.
        if (entry->mCommands.empty()) mListeners.erase(entry);
        return nullptr;
    }
    return command;
}

IDbgCommand* CDebugService_Command::RemoveListener(const HashString<CHStrMgrNS>& name)
{
    TListening* entry = Find(name);
    if (!entry) return nullptr;
    if (entry->mCommands.empty()) {
        mListeners.erase(entry);
        return nullptr;
    }
    // The oldest command goes first. With A and then B registered, the calls return A, then B
    // along with the entry, then null.
    IDbgCommand* removed = entry->mCommands[0];
    entry->mCommands.erase(entry->mCommands.begin());
    if (entry->mCommands.empty()) mListeners.erase(entry);
    return removed;
}

IDbgCommand* CDebugService_Command::RemoveListener(IDbgCommand* command)
{
    // Searches the lists of all names, since one command may be registered under several.
    for (std::uint32_t i = 0; i < mListeners.size();) {
        dtl::svector<IDbgCommand*>& list = mListeners[i].mCommands;
        for (std::uint32_t j = 0; j < list.size();) {
            if (list[j] == command)
                list.erase(list.begin() + j);
            else
                ++j;
        }
        if (list.empty())
            mListeners.erase(mListeners.begin() + i);
        else
            ++i;
    }
    // Returned even if it was not found; IsRegistered tells the difference.
    return command;
}

bool CDebugService_Command::IsRegistered(const IDbgCommand* command) const
{
    for (std::uint32_t i = 0; i < mListeners.size(); ++i)
        for (std::uint32_t j = 0; j < mListeners[i].mCommands.size(); ++j)
            if (mListeners[i].mCommands[j] == command) return true;
    return false;
}

void CDebugService_Command::ResResponseCommand(void*, const res::CResLock& message)
{
    // The name comes as an id, or as a string for names an id cannot spell.
    const res::CResLock command = message(HashString<CHStrMgrNS>("Command"));
    if (command.GetType() != res::eId && command.GetType() != res::eString) return;
    // If no id can be read the name is empty, and RunCommand ignores it.
    const HashString<CHStrMgrNS> name = command.AsStrId(HashString<CHStrMgrNS>());
    RunCommand(name, message(HashString<CHStrMgrNS>("Params")));
}

void CDebugService_Command::RunCommand(const HashString<CHStrMgrNS>& name, const res::CResLock& params)
{
    if (name.IsEmpty() || !mWriter) return;
    TListening* entry = Find(name);
    // An unknown name ends here without any reply.
    if (!entry) return;
    // A command may register or remove commands while it runs; work on a
    // copy of the list so the walk never reads moved storage.
    dtl::svector<IDbgCommand*> commands;
    // If the copy cannot be completed, none of the commands run.
    for (std::uint32_t i = 0; i < entry->mCommands.size(); ++i)
        if (!commands.push_back(entry->mCommands[i])) return;
    for (std::uint32_t i = 0; i < commands.size(); ++i) {
        commands[i]->CommandExecute(name, params, mWriter);
        (void)SendTextWriter(mWriter);
        // Emptied after each command, so each one's output is sent separately.
        mWriter->Reset();
    }
}

bool CDebugService_Command::SendTextWriter(CTextWriter* writer)
{
    if (!writer) return false;
    res::CUnmanagedRes output;
    if (SavesInOneMessage(*writer, output)) {
        // True means the output was handed to Send, not that it arrived.
        Send(mCommandOutputId, output);
        return true;
    }
    // Too large for one message: keep the most leading lines that fit with
    // the closing error line.
    const int total = writer->GetLineCount();
    // Binary search for the largest line count that fits: low is the best known so far, high the
    // upper limit. With 10 lines of which 6 fit, mid is 5, 8, 6, 7 and low ends at 6, so the
    // closing line reports 4 of 10.
    int low = 0;
    int high = total;
    while (low < high) {
        // Rounded up so that low = mid makes progress. With low 3 and high 4, rounding down would
        // give 3 again and never end.
        const int mid = (low + high + 1) / 2;
        CTextWriter cut;
        (void)cut.Init();
        for (int i = 0; i < mid; ++i) CopyLine(cut, writer->GetLine(i));
        cut.WriteError("output cut: %d of %d lines did not fit in one message", total - mid, total);
        res::CUnmanagedRes attempt;
        if (SavesInOneMessage(cut, attempt))
            low = mid;
        else
            high = mid - 1;
    }
    // Built again because the last attempt in the loop may have been one that did not fit.
    CTextWriter cut;
    (void)cut.Init();
    for (int i = 0; i < low; ++i) CopyLine(cut, writer->GetLine(i));
    cut.WriteError("output cut: %d of %d lines did not fit in one message", total - low, total);
    res::CUnmanagedRes attempt;
    // Zero lines is never tried in the loop, so even the error line alone may fail here.
    if (!SavesInOneMessage(cut, attempt)) return false;
    Send(mCommandOutputId, attempt);
    return true;
}

void CDebugService_Command::CommandExecute(const HashString<CHStrMgrNS>& name, const res::CResLock& params,
                                           CTextWriter* out)
{
    if (!out || name != HelpName()) return;
    if (!params.IsEmpty() && params.GetCount() > 0) {
        // The command name may be given bare or as the first element of an array.
        const res::CResLock first = params.GetType() == res::eArray ? params.ArrayVal(0) : params;
        // Only an id is accepted here; a string leads to the error below.
        const HashString<CHStrMgrNS> asked =
            first.GetType() == res::eId ? first.AsStrId(HashString<CHStrMgrNS>()) : HashString<CHStrMgrNS>();
        if (asked.IsEmpty()) {
            out->WriteError("Error retrieving command name");
            return;
        }
        TListening* entry = Find(asked);
        if (!entry) {
            out->WriteError("Command '%s' not found", asked.c_str());
            return;
        }
        for (std::uint32_t i = 0; i < entry->mCommands.size(); ++i) {
            out->WriteTitle("> Help for command '%s'.", asked.c_str());
            // The name is passed on because one command may serve several names.
            entry->mCommands[i]->CommandHelp(asked, out);
        }
        return;
    }
    out->WriteTitle("Available Commands:");
    for (std::uint32_t i = 0; i < mListeners.size(); ++i) out->WriteNormal("    %s", mListeners[i].mName.c_str());
}

// Asking for help on "help" therefore prints only the title.
void CDebugService_Command::CommandHelp(const HashString<CHStrMgrNS>&, CTextWriter*) {}

} // namespace qor::vyn::dbg

namespace qor {

using vyn::dbg::CDebugService_Command;
using vyn::dbg::IDbgCommand;

IDbgCommand* vynDebugCommand_Add(const vyn::HashString<vyn::CHStrMgrNS>& name, IDbgCommand* command)
{
    CDebugService_Command* service = CDebugService_Command::GetDefault();
    return service ? service->AddListener(name, command) : nullptr;
}

IDbgCommand* vynDebugCommand_Remove(IDbgCommand* command)
{
    CDebugService_Command* service = CDebugService_Command::GetDefault();
    return service ? service->RemoveListener(command) : nullptr;
}

IDbgCommand* vynDebugCommand_Remove(const vyn::HashString<vyn::CHStrMgrNS>& name)
{
    CDebugService_Command* service = CDebugService_Command::GetDefault();
    return service ? service->RemoveListener(name) : nullptr;
}

bool vynDebugCommand_Delete(const vyn::HashString<vyn::CHStrMgrNS>& name)
{
    // Takes only the oldest command under the name; others stay registered.
    IDbgCommand* removed = vynDebugCommand_Remove(name);
    if (!removed) return false;
    // The command must come from the vyn::mem allocator, as it is destroyed there.
    vyn::mem::Delete(removed);
    return true;
}

bool vynDebugCommand_Delete(IDbgCommand* command)
{
    CDebugService_Command* service = CDebugService_Command::GetDefault();
    // Only a command this registry held is destroyed: anything else may
    // belong to a module that still uses it.
    if (!service || !command || !service->IsRegistered(command)) return false;
    (void)service->RemoveListener(command);
    // RemoveListener took it off every name, so no list still points to it.
    vyn::mem::Delete(command);
    return true;
}

IDbgCommand* vynDebugCommand_Find(const vyn::HashString<vyn::CHStrMgrNS>& name)
{
    CDebugService_Command* service = CDebugService_Command::GetDefault();
    if (!service) return nullptr;
    const auto& listeners = service->GetListeners();
    for (std::uint32_t i = 0; i < listeners.size(); ++i)
        if (listeners[i].mName == name && !listeners[i].mCommands.empty()) return listeners[i].mCommands[0];
    return nullptr;
}

} // namespace qor
