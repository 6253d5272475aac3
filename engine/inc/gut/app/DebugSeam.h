#pragma once
// What the application framework uses of the debug services and the
// engine's debug tools, which are not built yet.
//
// Each class or function is the interface those subsystems will fill, with a
// do-nothing default: the file log sink records where it would write, the
// command registry keeps its list of commands that nothing calls yet, the
// debug console's and the graphics debug commands are services without
// commands. They move to their modules when those are built.
#include "dtl/vector.h"
#include "vyn/app/AppService.h"
#include "sal/DebugLog.h"
#include "vyn/io/FileId.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResLock;
}
namespace qor::vyn {
class CTextWriter;
}

namespace qor::vyn::dbg {

// A debug command: executed and explained by name.
class IDbgCommand {
public:
    virtual ~IDbgCommand() = default;
    virtual void CommandExecute(const HashString<CHStrMgrNS>& command, const res::CResLock& arguments,
                                CTextWriter* output) = 0;
    virtual void CommandHelp(const HashString<CHStrMgrNS>& command, CTextWriter* output) = 0;
};

// A log sink writing to one file; records where and how it writes. The
// writing itself belongs to the debug services.
class CFileLogger : public CLogger {
public:
    // `mask` may be null (no mask); it is copied.
    CFileLogger(const io::CFileId& file, const char* mask, bool forward);
    const io::CFileId& GetFile() const { return mFile; }
    const char* GetMask() const { return mHasMask ? mMask.c_str() : nullptr; }
    bool GetForward() const { return mForward; }

private:
    io::CFileId mFile;
    HashString<CHStrMgrCS> mMask;
    bool mHasMask;
    bool mForward;
};

} // namespace qor::vyn::dbg

namespace qor {

// The command registry of the debug manager's command service. Commands are
// not owned; a name already registered keeps its first command.
void vynDebugCommand_Add(const vyn::HashString<vyn::CHStrMgrNS>& name, vyn::dbg::IDbgCommand* command);
// Unregisters every name of that command object.
void vynDebugCommand_Remove(vyn::dbg::IDbgCommand* command);
// The command registered under `name`, or null.
vyn::dbg::IDbgCommand* vynDebugCommand_Find(const vyn::HashString<vyn::CHStrMgrNS>& name);

// The graphics debug commands service ("CGfxDbgCommands").
class CGfxDbgCommands : public CAppService<CGfxDbgCommands> {
public:
    HStrNS GetName() const override { return HStrNS("CGfxDbgCommands"); }
};

namespace qortest {
// The debug console's command service ("DbgCommands").
class CDbgCommands : public CAppService<CDbgCommands> {
public:
    HStrNS GetName() const override { return HStrNS("DbgCommands"); }
};
} // namespace qortest

} // namespace qor
