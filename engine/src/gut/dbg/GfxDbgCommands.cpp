// The graphics console commands.
#include "gut/dbg/GfxDbgCommands.h"

#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gut/app/AppLinks.h"
#include "gut/app/ConfigPath.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "gut/dbg/NameBeginning.h"
#include "NameParam.h"
#include "res/CResLock.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/IFileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/writer/CTextWriter.h"

#include <cstring>

namespace qor {

namespace {

using vyn::CTextWriter;
using vyn::io::CFileId;
using vyn::io::CPath;

// The values are indexes: kCommands and kHelp are read with them, so a command added or moved here
// must be added or moved at the same place in both tables.
enum ECommand : unsigned int {
    eHelp,
    eMatchFile,
    eCreateMesh,
    eCreateAnim,
    eCreateStateMachine,
    ePause,
    eResume,
    eStep,
    eEnable,
    eDisable,
    eFindObject,
    eSelectObject,
    eSkeletonConvention,
    eRootController,
};

// The overview "help_gfx" writes, and each command's own help lines.
const char* const kOverview[] = {
    "EnableGfxDebug        :  Enables gfx debugging module",
    "DisableGfxDebug       :  Disables gfx debugging module",
    "MatchFile Id          :  Searches filesystem for a matching file",
    "CreateMesh Id         :  Creates a new CScnGrp",
    "CreateAnim Id         :  Creates a new Animation and assigns it to selection",
    "CreateStateMachine Id :  Creates a new State Machine and assigns it to selection",
    "Pause                 :  Pauses game execution",
    "Resume                :  Resumes game execution",
    "Step millisecons      :  Does an step of execution if game is paused",
    "FindObject aId        :  Searches the scene for an object that matches with Id",
    "SelectObject aId      :  Selects the object aId",
    "ToogleSkeletonConvention :  Changes Up convention for selected skeleton",
    "ToogleRootController     :  Changes root controller (animable/intepolate) for selected object",
};

// A null line is skipped by CommandHelp, so a command may have one line, two or none.
struct THelp {
    const char* mLines[2];
};
// The array size only catches too many entries. One entry too few still compiles and leaves the
// last command with null lines, which print nothing.
const THelp kHelp[CGfxDbgCommands::kCommandCount] = {
    {{nullptr, nullptr}}, // help_gfx: the overview
    {{"Shows file matches for a given path inside current FileSystem",
      "Sample: MatchFile MyFil could show MyFile.obj for example"}},
    {{"Creates a new CScnGrp with all the meshes.", "Sample: CreateMesh MyFile.obj"}},
    {{"Creates a new Animation and assigns it to selection. If no selection generates a debug Object and selects it.",
      "Sample: CreateAnim AnimFile.anm"}},
    {{"Creates a new State Machine animation and assigns it to selection. If no selection generates a debug Object "
      "and selects it.",
      "Sample: CreateStateMachine StateMachineFile"}},
    {{"Pauses application", nullptr}},
    {{"Resumes application", nullptr}},
    {{"Steps application a number of millisecons. If not specified 33 millisecods will be used", "Sample: Step 10"}},
    {{"Enables GfxDebug Module", nullptr}},
    {{"Disables GfxDebug Module", nullptr}},
    {{"Finds an Object inside scene", nullptr}},
    {{"Selects an Object inside scene", nullptr}},
    {{"Changes skeleton up convention between (X, Y, Z) conventions", nullptr}},
    {{"Changes root controller between animated and interpolation controllers", nullptr}},
};

// What each creation command says.
struct TCreate {
    // Used as a format with one argument, the file name.
    const char* mDone;
    // Used as a format with two arguments in this order: the command, then the file name.
    const char* mFailed;
    // Printed through "%s", so it is plain text and takes no arguments.
    const char* mInactive;
};
// In the order of the three creation commands in ECommand, which must stay next to each other:
// Create reads the entry at command - eCreateMesh, so eCreateAnim finds entry 1.
const TCreate kCreate[] = {
    {"Mesh %s created.", "%s: Mesh %s could not be loaded", "GfxDebugMode must be active for mesh creation"},
    {"Animation %s created.", "%s: Animation %s could not be loaded",
     "GfxDebugMode must be active for animation creation"},
    {"Animation State Machine %s created.", "%s: State Machine %s could not be loaded",
     "GfxDebugMode must be active for state machine creation"},
};

// ---- Parameters -------------------------------------------------------------------

// The first element of the parameter list (followed); a lone node counts as
// a list of one. Empty without parameters.
res::CResLock FirstParam(const res::CResLock& params, bool& none)
{
    // none lets a caller tell a missing parameter from one of an unusable type: FileParam treats
    // the two differently.
    none = params.IsEmpty() || (params.GetType() == res::eArray && params.GetCount() == 0);
    if (none) return res::CResLock();
    return params.GetType() == res::eArray ? params.ArrayVal(0) : params;
}

CFileId FileParam(const res::CResLock& params)
{
    bool none = false;
    const res::CResLock first = FirstParam(params, none);
    CFileId file;
    // A missing parameter stands for the folder "./", while a first parameter that is not a name
    // gives an empty text.
    file.SetFullName(none ? "./" : dbgcommands::IsNameParam(first) ? first.AsChar("") : "");
    return file;
}

// A missing parameter and one that is not a name both end as the empty name, so none is not looked
// at here.
CGfxDbgCommands::HStrNS NameParam(const res::CResLock& params)
{
    bool none = false;
    const res::CResLock first = FirstParam(params, none);
    return dbgcommands::IsNameParam(first) ? first.AsStrId(CGfxDbgCommands::HStrNS()) : CGfxDbgCommands::HStrNS();
}

// The milliseconds to step: a number, or a text of decimal digits only (a
// remote tool sends numbers as text); anything else steps the default.
// False when it names more than the longest step.
bool StepParam(const res::CResLock& params, unsigned int& ms)
{
    bool none = false;
    const res::CResLock first = FirstParam(params, none);
    // Set before any test, so each early return of true below leaves the default in place.
    ms = CGfxDbgCommands::kDefaultStepMs;
    if (first.GetType() == res::eString) {
        const char* text = first.AsChar("");
        if (!*text) return true;
        unsigned int value = 0;
        for (const char* c = text; *c; ++c) {
            // One character that is not a digit drops the whole text, so "-5" and "1.5" both step
            // the default and are not read in part.
            if (*c < '0' || *c > '9') return true;
            // Held just past the bound: a longer number is as refused.
            value = value * 10u + static_cast<unsigned int>(*c - '0');
            // Holding the value also keeps the multiplication from overflowing on long texts. With
            // a bound of 1000, "12345" reaches 1234, is held at 1001, then becomes 10015 and is
            // held at 1001 again, which is refused.
            if (value > CGfxDbgCommands::kMaxStepMs) value = CGfxDbgCommands::kMaxStepMs + 1u;
        }
        ms = value;
        return ms <= CGfxDbgCommands::kMaxStepMs;
    }
    // Only an unsigned node with a count of 0 is read as the number; other nodes, and a missing
    // parameter, leave the default.
    if (first.GetType() != res::eUnsigned || first.GetCount() != 0) return true;
    ms = first.AsUnsigned(CGfxDbgCommands::kDefaultStepMs);
    return ms <= CGfxDbgCommands::kMaxStepMs;
}

// ---- Writing ----------------------------------------------------------------------

template <class... T> void Normal(CTextWriter* out, const char* format, T... args)
{
    // A null writer makes the message vanish, so Execute and its helpers run the same with or
    // without output. The arguments go to a printf-style format, so strings are passed as c_str().
    if (out) out->WriteNormal(format, args...);
}
template <class... T> void Error(CTextWriter* out, const char* format, T... args)
{
    if (out) out->WriteError(format, args...);
}

void DumpPaths(const dtl::vector<CPath>& paths, CTextWriter* out)
{
    for (const CPath& p : paths) Normal(out, "%s", p.c_str());
}

void DumpFiles(const dtl::vector<CFileId>& files, CTextWriter* out)
{
    for (const CFileId& f : files) Normal(out, "%s", f.GetFullName().c_str());
}

void DumpObjects(const dtl::vector<gfxScnObj>& objects, CTextWriter* out)
{
    for (const gfxScnObj& o : objects) Normal(out, "%s", o.GetName().c_str());
}

// The text a folder of a listing is matched by: its last step.
const char* LastStep(const CPath& path)
{
    // The result points into the path's own text, so it may be used only while the path lives. For
    // "data/mesh/" the closing slash is left out of the search, the last slash found is at index
    // 4, and the result is "mesh/". The closing slash stays in it, which does no harm as only the
    // beginning is compared.
    const char* text = path.c_str();
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == '/') --length;
    const char* step = text;
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] == '/') step = text + i + 1;
    return step;
}

} // namespace

// These texts are what is registered, typed and compared, so a changed spelling changes the
// command itself. The order is that of ECommand.
const char* const CGfxDbgCommands::kCommands[kCommandCount] = {
    "help_gfx",
    "MatchFile",
    "CreateMesh",
    "CreateAnim",
    "CreateStateMachine",
    "Pause",
    "Resume",
    "Step",
    "EnableGfxDebug",
    "DisableGfxDebug",
    "FindObject",
    "SelectObject",
    "ToogleSkeletonConvention",
    "ToogleRootController",
};

// Each name is registered with this same object, and CommandExecute tells them apart again by
// name. app may be null; the commands that need it then do nothing or report nothing found.
CGfxDbgCommands::CGfxDbgCommands(CGameApp* app) : mApp(app)
{
    for (const char* name : kCommands) (void)vynDebugCommand_Add(HStrNS(name), this);
}

// The registration holds a pointer to this object, so it has to be withdrawn before the object
// goes.
CGfxDbgCommands::~CGfxDbgCommands() { (void)vynDebugCommand_Remove(this); }

// ---- Dispatch -------------------------------------------------------------------------

void CGfxDbgCommands::CommandExecute(const HStrNS& name, const res::CResLock& params, CTextWriter* out)
{
    // The position in kCommands is the ECommand value handed to Execute. A name that is not in the
    // table does nothing and writes nothing.
    for (unsigned int i = 0; i < kCommandCount; ++i)
        if (name == HStrNS(kCommands[i])) return Execute(i, params, out);
}

void CGfxDbgCommands::CommandHelp(const HStrNS& name, CTextWriter* out)
{
    if (!out) return;
    out->WriteTitle("> %s Help", name.c_str());
    for (unsigned int i = 0; i < kCommandCount; ++i) {
        if (name != HStrNS(kCommands[i])) continue;
        // The overview is the whole help of help_gfx, because its entry in kHelp holds two null
        // lines.
        if (i == eHelp)
            for (const char* line : kOverview) out->WriteNormal("%s", line);
        for (const char* line : kHelp[i].mLines)
            if (line) out->WriteNormal("%s", line);
        return;
    }
}

// Null covers several cases alike: no application, no module manager, no module of this type, or a
// module that is not enabled. Callers therefore need one test only, and ask again for each command
// since the module can be switched off in between.
CGfxDebugMode* CGfxDbgCommands::GetActiveModule() const
{
    CGameModuleManager* manager = mApp ? mApp->GetModuleManager() : nullptr;
    if (!manager) return nullptr;
    const int id = manager->GetGameModuleIDFromType(CGfxDebugMode::GetClassType());
    if (id == CGameModuleManager::kInvalidId || manager->GetModuleState(id) != CGameModuleManager::eEnabled)
        return nullptr;
    // The cast fits because the id was looked up by CGfxDebugMode's own type.
    return static_cast<CGfxDebugMode*>(manager->GetGameModule(id));
}

void CGfxDbgCommands::Execute(unsigned int command, const res::CResLock& params, CTextWriter* out)
{
    // Null exactly when mApp is null, so a command that has tested scheduler may use mApp without
    // a test of its own.
    vyn::time::CScheduler* scheduler = mApp ? &mApp->GetScheduler() : nullptr;
    switch (command) {
    case eHelp:
        for (const char* line : kOverview) Normal(out, "%s", line);
        return;
    case eMatchFile: {
        const CFileId searched = FileParam(params);
        dtl::vector<CPath> folders;
        dtl::vector<CFileId> files;
        if (!FindMatchFileSystem(folders, files, searched)) {
            Normal(out, "No files found for %s", searched.GetFullName().c_str());
            return;
        }
        Normal(out, "MatchFile List for %s:", searched.GetFullName().c_str());
        DumpPaths(folders, out);
        DumpFiles(files, out);
        return;
    }
    case eCreateMesh:
    case eCreateAnim:
    case eCreateStateMachine: Create(command, params, out); return;
    case ePause:
        if (!scheduler) return;
        scheduler->SetTimePaused(true);
        Normal(out, "Application Paused");
        return;
    case eResume:
        if (!scheduler) return;
        scheduler->SetTimePaused(false);
        Normal(out, "Application Resumed");
        return;
    case eStep: {
        if (!scheduler) return;
        // Stepping is accepted only while time is paused, so Pause has to come first.
        if (!scheduler->IsTimePaused()) {
            Error(out, "Application must be paused before Step");
            return;
        }
        unsigned int ms = kDefaultStepMs;
        // StepParam fails only for a number above the bound; an unreadable parameter steps the
        // default.
        if (!StepParam(params, ms)) {
            Error(out, "Step: at most %u milliseconds", kMaxStepMs);
            return;
        }
        mApp->UpdateStep(ms);
        Normal(out, "Application Updated %u", ms);
        return;
    }
    case eEnable:
    case eDisable: {
        if (!mApp) return;
        app_detail::EnableGfxDebugModule(mApp->GetModuleManager(), command == eEnable);
        // The answer to enabling is taken from the module's state afterwards and not from the
        // request, so a module that did not come up is reported as an error.
        if (command == eDisable)
            Normal(out, "GfxDebug Module Disabled");
        else if (GetActiveModule())
            Normal(out, "GfxDebug Module Enabled");
        else
            Error(out, "GfxDebug Module could not be enabled");
        return;
    }
    case eFindObject:
    case eSelectObject: {
        if (!mApp) return;
        const HStrNS name = NameParam(params);
        // When several objects match, FindObject has already listed them and returns none, so "not
        // found" follows the list of candidates.
        const gfxScnObj object = FindObject(name, out);
        if (!object.IsOk()) {
            Normal(out, "Object %s not found", name.c_str());
            return;
        }
        // Finding needs only the scene and ends here; selecting goes on and needs the active debug
        // module.
        if (command == eFindObject) {
            Normal(out, "Object %s found", object.GetName().c_str());
            return;
        }
        CGfxDebugMode* module = GetActiveModule();
        if (!module) {
            Error(out, "GfxDebugMode must be active for object selection");
            return;
        }
        module->SelectObject(object.GetFrame(), true);
        Normal(out, "Object %s selected", object.GetName().c_str());
        return;
    }
    case eSkeletonConvention:
    case eRootController: {
        if (!mApp) return;
        CGfxDebugMode* module = GetActiveModule();
        if (!module) {
            Error(out, "GfxDebugMode must be active for this command");
            return;
        }
        if (command == eSkeletonConvention)
            module->ToogleSkeletonConvention();
        else
            module->ToogleRootController();
        return;
    }
    default: return;
    }
}

void CGfxDbgCommands::Create(unsigned int command, const res::CResLock& params, CTextWriter* out)
{
    // command must be one of the three creation commands, as the subtraction is not checked
    // against the table's size.
    const TCreate& says = kCreate[command - eCreateMesh];
    const CFileId searched = FileParam(params);
    CFileId file;
    // The file is looked up before the module is asked for, so a wrong name is reported even while
    // the module is off. FindMatchFile writes its own error, so nothing is added here.
    if (!FindMatchFile(file, searched, kCommands[command], out) || !mApp) return;
    CGfxDebugMode* module = GetActiveModule();
    if (!module) {
        Error(out, "%s", says.mInactive);
        return;
    }
    bool created = false;
    if (command == eCreateMesh)
        created = module->CreateGrp(file).IsOk();
    else if (command == eCreateAnim)
        created = module->CreateAnim(file);
    else
        created = module->CreateStateMachine(file);
    // The messages repeat the name that was searched, not the file it matched: a beginning that
    // matched MyFile.obj is reported as that beginning. The local keeps the text alive for the
    // calls below.
    const HStrNS full(searched.GetFullName().c_str());
    if (created)
        Normal(out, says.mDone, full.c_str());
    else
        Error(out, says.mFailed, kCommands[command], full.c_str());
}

// ---- Matching ---------------------------------------------------------------------------

bool CGfxDbgCommands::MatchesBeginning(const char* candidate, const char* searched)
{
    // Builds the matcher for a single comparison; FindObjects makes one and keeps it for its whole
    // walk.
    if (!candidate || !searched) return false;
    return CNameBeginning(searched).Matches(candidate);
}

// Matches are appended, and the result says whether the two lists hold anything at all, including
// entries they came with. Callers that want to know about this search alone pass empty lists.
bool CGfxDbgCommands::FindMatchFileSystem(const vyn::io::IFileSystem& fileSystem, const CPath& listFolder,
                                          dtl::vector<CPath>& folders, dtl::vector<CFileId>& files,
                                          const CFileId& searched)
{
    dtl::vector<vyn::io::CFileName> listedFiles;
    dtl::vector<CPath> listedFolders;
    if (!fileSystem.EnumeratePath(listFolder, listedFiles, listedFolders)) return !folders.empty() || !files.empty();
    // Without a file name, everything in the folder is a match.
    const bool all = searched.mFileName.IsEmpty();
    const vyn::io::CFileName::HStr text = searched.mFileName.GetFullName();
    // A match is joined with searched.mPath and not with listFolder, which may be the full path on
    // disk: the caller gets back a file id in the same terms as it asked.
    for (const vyn::io::CFileName& name : listedFiles) {
        if (!all && !MatchesBeginning(name.GetFullName().c_str(), text.c_str())) continue;
        (void)files.push_back(CFileId(searched.mPath, name));
    }
    for (const CPath& folder : listedFolders) {
        if (!all && !MatchesBeginning(LastStep(folder), text.c_str())) continue;
        (void)folders.push_back(folder);
    }
    return !folders.empty() || !files.empty();
}

bool CGfxDbgCommands::FindMatchFileSystem(dtl::vector<CPath>& folders, dtl::vector<CFileId>& files,
                                          const CFileId& searched) const
{
    // A remote tool names the folder: nothing outside the game's data is listed.
    if (!mApp || !app_detail::StaysBelow(searched.mPath)) return false;
    // The package comes first, and a match there ends the search, so files on disk are not added
    // to it. When it has none, both lists are still empty for the second search.
    if (const vyn::io::IFileSystem* package = mApp->GetPakFS();
        package && FindMatchFileSystem(*package, searched.mPath, folders, files, searched))
        return true;
    // The standard file system is listed directly, without the stack in between, so it needs the
    // full path that the stack works out.
    vyn::io::CFileSystem* stack = mApp->GetFileSystem();
    if (!stack || !stack->mStdFileSystem) return false;
    return FindMatchFileSystem(*stack->mStdFileSystem, stack->FullPath(searched.mPath), folders, files, searched);
}

bool CGfxDbgCommands::FindMatchFile(CFileId& result, const CFileId& searched, const char* command,
                                    CTextWriter* out) const
{
    dtl::vector<CPath> folders;
    dtl::vector<CFileId> files;
    const bool found = FindMatchFileSystem(folders, files, searched);
    // The name may be just a beginning, as long as it leads to one file. Folders that match as
    // well do not stand in the way. Two or more files count as not found and are listed, so the
    // user can type more of the name.
    if (found && files.size() == 1) {
        result = files[0];
        return true;
    }
    Error(out, "%s: File %s not found", command, searched.GetFullName().c_str());
    if (!files.empty()) {
        Normal(out, "Posible Files:");
        DumpFiles(files, out);
    }
    if (!folders.empty()) {
        Normal(out, "Posible Folders:");
        DumpPaths(folders, out);
    }
    return false;
}

// Appends to matches, so one list can collect the results of several roots. The walk starts after
// the root's node, so the root itself is not compared.
void CGfxDbgCommands::FindObjects(const gfxScnFrame& root, const char* name, dtl::vector<gfxScnObj>& matches)
{
    const gfx::CScnFrame* frame = root.Get();
    const gfx::CHierarchyNode* top = frame ? frame->GetNode() : nullptr;
    if (!top) return;
    const CNameBeginning searched(name);
    // The hierarchy's pre-order walk: depth first, each node before its
    // descendants, without the wrapper frames that asking bones for their
    // frame would make. The name is compared first, where the interned item
    // holds it: most names fail on their first byte, and the frame's type
    // shares the line its name pointer was read from.
    const gfx::CHierarchyNode* end = top->End();
    for (const gfx::CHierarchyNode* n = gfx::CHierarchyNode::Next(top); n && n != end;
         n = gfx::CHierarchyNode::Next(n)) {
        const gfx::CScnFrame* f = n->GetFrame();
        if (!f) continue; // a bone: no frame, no object
        const auto* item = f->GetName().GetItem();
        // The type test must pass before the cast to CScnObj below, since other kinds of frame can
        // carry a matching name.
        if (!searched.Matches(item ? item->mText : nullptr) || f->GetType() != gfx::eFrameType_Object) continue;
        (void)matches.push_back(gfxScnObj(static_cast<gfx::CScnObj*>(const_cast<gfx::CScnFrame*>(f))));
    }
}

gfxScnObj CGfxDbgCommands::FindObject(const HStrNS& name, CTextWriter* out) const
{
    CEngine* engine = mApp ? mApp->GetEngine() : nullptr;
    if (!engine) return gfxScnObj();
    const gfxScene& scene = engine->GetScene();
    dtl::vector<gfxScnObj> matches;
    // The groups share one list, so a name has to be unique in the whole scene: one match in each
    // of two groups makes two candidates and no result.
    for (unsigned int i = 0; i < scene.GetGroupCount(); ++i)
        FindObjects(scene.GetGroup(i).GetFrame(), name.c_str(), matches);
    if (matches.size() == 1) return matches[0];
    // Without any match nothing is written here; the caller reports that.
    if (matches.size() > 1) {
        Normal(out, "Posible Objects:");
        DumpObjects(matches, out);
    }
    return gfxScnObj();
}

namespace app_detail {

// The constructor registers the commands, so they can be called from here on. The new object is
// handed to the caller.
IAppService* CreateGfxDbgCommands(CGameApp* app) { return vyn::mem::New<CGfxDbgCommands>(app); }

} // namespace app_detail

} // namespace qor
