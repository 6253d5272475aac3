#pragma once
// The graphics console commands: what a remote debug tool sends by name to
// the running game. They find files of the game's data by the beginning of
// their names and load them into the graphics debug module as groups,
// animations or state machines; find and select scene objects by the
// beginning of their names; pause, resume and step the application's
// scheduler; enable and disable the graphics debug module; and toggle the
// selected skeleton's up convention and root controller. Every answer is a
// list of lines written to the command's text writer (none when it is null).
//
//   help_gfx, MatchFile Id, CreateMesh Id, CreateAnim Id, CreateStateMachine Id,
//   Pause, Resume, Step ms, EnableGfxDebug, DisableGfxDebug, FindObject aId,
//   SelectObject aId, ToogleSkeletonConvention, ToogleRootController
//
// Names are compared without letter case. Parameters come as the first
// element of the command's parameter list: a file or object name as an
// identifier, the step as an unsigned integer; anything else falls back to
// "./", the empty name or 33 ms.
//
// Safety: a remote tool chooses the names, so files are looked for only
// inside the game's data (a name that is absolute or climbs out with ".."
// finds nothing), and a step is at most kMaxStepMs.
//
// The application makes one set and owns it as a service; the set registers
// its names with the debug command service on construction (nothing without
// that service) and removes them when destroyed. Main thread only.
#include "dtl/vector.h"
#include "gfx/api/gfxScnFrame.h"
#include "gfx/api/gfxScnObj.h"
#include "vyn/app/AppService.h"
#include "vyn/dbg/CommandService.h"
#include "vyn/io/FileId.h"

namespace qor::vyn::io {
class IFileSystem;
}

namespace qor {

class CGameApp;
class CGfxDebugMode;

class CGfxDbgCommands : public CAppService<CGfxDbgCommands>, public vyn::dbg::IDbgCommand {
public:
    using HStrNS = IAppService::HStrNS;

    // The step of "Step" without a number, and the longest step it takes.
    static constexpr unsigned int kDefaultStepMs = 33;
    static constexpr unsigned int kMaxStepMs = 1000;
    static constexpr unsigned int kCommandCount = 14;
    // The command names, in the order they are registered and matched.
    static const char* const kCommands[kCommandCount];

    // Works on `app` (null: the commands find nothing and change nothing).
    explicit CGfxDbgCommands(CGameApp* app);
    ~CGfxDbgCommands() override;
    CGfxDbgCommands(const CGfxDbgCommands&) = delete;
    CGfxDbgCommands& operator=(const CGfxDbgCommands&) = delete;

    HStrNS GetName() const override { return HStrNS("CGfxDbgCommands"); }

    // Runs the command `name` (any other name does nothing).
    void CommandExecute(const HStrNS& name, const res::CResLock& params, vyn::CTextWriter* out) override;
    // The title "> NAME Help", then that command's help lines.
    void CommandHelp(const HStrNS& name, vyn::CTextWriter* out) override;

    // True when `searched`, ignoring letter case, is the beginning of
    // `candidate` (the empty text begins every candidate).
    static bool MatchesBeginning(const char* candidate, const char* searched);

    // Appends every object below `root` (not `root` itself) whose name
    // begins with `name`, depth first, each frame before its descendants.
    static void FindObjects(const gfxScnFrame& root, const char* name, dtl::vector<gfxScnObj>& matches);
    // The one object of the scene whose name begins with `name`; an empty
    // handle otherwise, after listing the candidates when there are several.
    gfxScnObj FindObject(const HStrNS& name, vyn::CTextWriter* out) const;
    // The one file that `searched` matches in the application's file
    // systems, in `result`; false otherwise, after the error line and the
    // candidates.
    bool FindMatchFile(vyn::io::CFileId& result, const vyn::io::CFileId& searched, const char* command,
                       vyn::CTextWriter* out) const;
    // Files and sub-folders of the searched id's folder whose names begin
    // with its file name (all of them for an empty file name), appended in
    // listing order; true when any matched. `listFolder` is the folder as the
    // file system takes it.
    static bool FindMatchFileSystem(const vyn::io::IFileSystem& fileSystem, const vyn::io::CPath& listFolder,
                                    dtl::vector<vyn::io::CPath>& folders, dtl::vector<vyn::io::CFileId>& files,
                                    const vyn::io::CFileId& searched);
    // The mounted package first; the device's data folder only when the
    // package found nothing. Nothing outside the game's data is listed.
    bool FindMatchFileSystem(dtl::vector<vyn::io::CPath>& folders, dtl::vector<vyn::io::CFileId>& files,
                             const vyn::io::CFileId& searched) const;

    // The graphics debug module when it is registered and enabled, else null.
    CGfxDebugMode* GetActiveModule() const;

private:
    void Execute(unsigned int command, const res::CResLock& params, vyn::CTextWriter* out);
    void Create(unsigned int command, const res::CResLock& params, vyn::CTextWriter* out);

    CGameApp* mApp;
};

} // namespace qor
