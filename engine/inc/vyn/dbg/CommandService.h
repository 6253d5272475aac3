#pragma once
// Debug commands: named commands that a remote tool runs inside the game.
//
// Modules implement IDbgCommand and register an object under one or more
// names with vynDebugCommand_Add (through the default debug manager's
// "Command" service; without it nothing is registered). A "RemoteCommand"
// resource { .Command <id> .Params <node> } runs every command registered
// under that name, in registration order, and each command's lines go to
// every subscriber of "Command" as one "CommandOutput" resource (a
// CTextWriter's "Lines"). The service itself is the command "help".
//
// Command objects belong to their modules: a module removes its command
// before destroying it. Main thread only.

#include "vyn/dbg/DebugService.h"

namespace qor::vyn {
class CTextWriter;
}

namespace qor::vyn::dbg {

class IDbgCommand {
public:
    virtual ~IDbgCommand() = default;
    // Runs the command registered as `name` with the parameter node `params`
    // (an empty lock when the request has none), writing into `out`.
    virtual void CommandExecute(const HashString<CHStrMgrNS>& name, const res::CResLock& params, CTextWriter* out) = 0;
    virtual void CommandHelp(const HashString<CHStrMgrNS>& name, CTextWriter* out) = 0;
};

class CDebugService_Command : public CDebugService, public IDbgCommand {
public:
    struct TListening {
        HashString<CHStrMgrNS> mName;
        dtl::svector<IDbgCommand*> mCommands; // registration order; not owned
    };

    CDebugService_Command() = default;
    ~CDebugService_Command() override;

    // Registers "Command" with `mgr`, makes its writer, answers
    // "RemoteCommand" and registers itself as "help". False, nothing left
    // registered, when the base Init fails or the writer cannot be made.
    bool Init(CDebugMgr* mgr);
    void End() override;

    // The registry behind the free functions (same results).
    IDbgCommand* AddListener(const HashString<CHStrMgrNS>& name, IDbgCommand* command);
    IDbgCommand* RemoveListener(const HashString<CHStrMgrNS>& name);
    IDbgCommand* RemoveListener(IDbgCommand* command);
    // Whether the command is registered under any name.
    bool IsRegistered(const IDbgCommand* command) const;
    const dtl::svector<TListening>& GetListeners() const { return mListeners; }

    // The response to "RemoteCommand": `message` locks the resource's root.
    void ResResponseCommand(void* client, const res::CResLock& message);
    // Runs one name as a remote command would (for code that has a name and
    // parameters in hand).
    void RunCommand(const HashString<CHStrMgrNS>& name, const res::CResLock& params);

    // "help".
    void CommandExecute(const HashString<CHStrMgrNS>& name, const res::CResLock& params, CTextWriter* out) override;
    void CommandHelp(const HashString<CHStrMgrNS>& name, CTextWriter* out) override;

    // Sends the writer's lines as "CommandOutput" to every subscriber. Output
    // too large for one message is cut: the lines that fit, then an error
    // line saying how many were left out. False when nothing could be sent.
    bool SendTextWriter(CTextWriter* writer);

    // The service of the default manager, or null.
    static CDebugService_Command* GetDefault();

private:
    TListening* Find(const HashString<CHStrMgrNS>& name);

    void* mRemoteCommandId = nullptr;
    void* mCommandOutputId = nullptr;
    dtl::svector<TListening> mListeners;
    CTextWriter* mWriter = nullptr;
};

} // namespace qor::vyn::dbg

namespace qor {

// Each goes through the default manager's "Command" service and does
// nothing (null, false) without one.
// Registers `command` under `name`; answers the command (null for null).
vyn::dbg::IDbgCommand* vynDebugCommand_Add(const vyn::HashString<vyn::CHStrMgrNS>& name,
                                           vyn::dbg::IDbgCommand* command);
// Removes the command from every name; answers it.
vyn::dbg::IDbgCommand* vynDebugCommand_Remove(vyn::dbg::IDbgCommand* command);
// Removes the first command of the name; answers it, or null.
vyn::dbg::IDbgCommand* vynDebugCommand_Remove(const vyn::HashString<vyn::CHStrMgrNS>& name);
// As the removals, then destroys the command (which must come from the
// runtime allocator). True only when a registered command was removed and
// destroyed; an unregistered command is left alone.
bool vynDebugCommand_Delete(const vyn::HashString<vyn::CHStrMgrNS>& name);
bool vynDebugCommand_Delete(vyn::dbg::IDbgCommand* command);
// The first command registered under `name`, or null.
vyn::dbg::IDbgCommand* vynDebugCommand_Find(const vyn::HashString<vyn::CHStrMgrNS>& name);

} // namespace qor
