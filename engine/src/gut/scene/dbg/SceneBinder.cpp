// The scene manager's inspection binder, and the registration of every
// scene binder.
#include "gut/scene/dbg/SceneBinder.h"

#include "BinderKit.h"
#include "gut/app/Engine.h"
#include "gut/scene/dbg/ActionBinder.h"
#include "gut/scene/dbg/AnimBinder.h"
#include "gut/scene/dbg/CameraBinder.h"
#include "gut/scene/dbg/GroupBinder.h"
#include "gut/scene/dbg/SequenceBinder.h"
#include "gut/scene/dbg/TriggerBinder.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "sal/DebugLog.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/IFileSystem.h"
#include "vyn/utils/Platform.h"

namespace qor {

using namespace scenedbg;

namespace {

// The same constant names an action in GetActions and recognises it in DoAction, so a label
// changed here changes on both sides at once.
const TConstName kClear("Clear");
const TConstName kSave("Save");

// Reads a loose text description of the data folder, past the packages, into
// `res`; false when there is no such file or it does not read.
bool ReadLoose(const vyn::io::CFileId& file, res::CUnmanagedRes& res, bool& exists)
{
    // `exists` is reported apart from the result because the caller must tell "no loose file" from
    // "a loose file that does not read".
    exists = false;
    vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
    vyn::io::IStdFilesystem* fs = files ? files->mStdFileSystem : nullptr;
    if (!fs) return false;
    const vyn::io::CFileId full(files->FullPath(file.mPath), file.mFileName);
    if (!fs->FileExists(full)) return false;
    // Set before the stream is opened, so a file that cannot be opened or parsed still counts as
    // present and Load does not go on to the engine's copy.
    exists = true;
    vyn::IInputStream* in = fs->OpenInputStream(full);
    if (!in) return false;
    res::EditRes doc;
    // Binarize runs only if the text parsed. The outcome is kept in `ok` so that the stream is
    // closed on both paths.
    const bool ok = res::CTextParser::Load(in, doc) && doc.Binarize(res);
    (void)fs->CloseInputStream(in);
    return ok;
}

// Tries the loose file first and asks the engine's resources only when there is none. An empty
// file parameter ends the action silently.
void Load(CSceneManager& scenes, const CPropTable& parameters)
{
    const resFileId file = Param<resFileId>(parameters, 0, resFileId());
    if (file.IsEmpty()) return;
    char name[resFileId::kFullNameSize];
    // The name is checked before either source is opened, so a refused name reaches neither the
    // file system nor the resources.
    if (!file.GetFullName(name, sizeof(name)) || !IsDataFileName(name)) {
        QOR_LOG(eLibGut, eLogWarning, "%s",
                "Scene Manager: Load refused: only a description inside the game's data is read\n");
        return;
    }
    // `loose` holds the data that the lock below points to, so it has to stay alive until Parse
    // has returned.
    res::CUnmanagedRes loose;
    bool exists = false;
    if (ReadLoose(file, loose, exists)) {
        (void)scenes.Parse(res::CResLock(&loose));
        return;
    }
    CGameApp* app = App();
    // With `exists` still true here, the loose file was found but did not read. The load stops,
    // rather than quietly showing a different description from the one on disk.
    if (exists || !app || !app->GetEngine()) return;
    const res::CResLock lock(app->GetEngine()->GetRes(file));
    if (!lock.IsEmpty()) (void)scenes.Parse(lock);
}

void Save(const CSceneManager& scenes)
{
    vyn::io::CFileId file;
    // The chosen file comes back through `file`; Serialize is reached only when the dialog reports
    // success.
    if (!vyn::utils::CreateSaveFileDlg(file, "*.*")) {
        QOR_LOG(eLibGut, eLogWarning, "%s",
                "Scene Manager: Save wrote nothing: no file was chosen in a save-file dialog\n");
        return;
    }
    if (!scenes.Serialize(file))
        QOR_LOG(eLibGut, eLogWarning, "%s", "Scene Manager: Save could not write the description\n");
}

} // namespace

bool CSceneBinder::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<CSceneManager>() || !object) return true;
    // The Edit accessors need a non-const manager. What is bound is the address of the manager's
    // own tables, and the list binders rely on that: they act only on an object whose address
    // matches such a table.
    auto& scenes = *const_cast<CSceneManager*>(static_cast<const CSceneManager*>(object));
    (void)out.Add(HStr("Groups"), Bound(&scenes.EditGroups()));
    (void)out.Add(HStr("Cameras"), Bound(&scenes.EditCameras()));
    (void)out.Add(HStr("Animations"), Bound(&scenes.EditAnims()));
    (void)out.Add(HStr("Sequences"), Bound(&scenes.EditSequences()));
    (void)out.Add(HStr("Triggers"), Bound(&scenes.EditTriggers()));
    return true;
}

bool CSceneBinder::GetActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<CSceneManager>() || !object) return true;
    AddAction(out, kClear);
    // Load has one parameter, the file at position 0, and the Load function reads it back by that
    // position, not by its label.
    CPropTable load;
    (void)load.Add(HStr("File"), resFileId());
    AddAction(out, kLoad, load);
    AddAction(out, kSave);
    return true;
}

// Returns true in each case, also for a foreign type, a null object or an unknown action; true
// does not mean that something was done.
bool CSceneBinder::DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action)
{
    if (type != dtl::TypeId<CSceneManager>() || !object || !App()) return true;
    auto& scenes = *static_cast<CSceneManager*>(object);
    if (action == kLoad)
        Load(scenes, parameters);
    else if (action == kSave)
        Save(scenes);
    else if (action == kClear)
        scenes.Clear();
    return true;
}

bool DefaultSceneManagerBindings(bool add)
{
    // Each result goes into its own variable, so every registration runs even if an earlier one
    // failed. Chaining the calls with && would stop at the first false and leave the rest undone,
    // both when adding and when removing.
    const bool ok = Register<CSceneManager>(
        add, Holder<&CSceneBinder::GetProperties, &CSceneBinder::GetActions, &CSceneBinder::DoAction>());
    const bool groups = DefaultSceneGroupBindings(add);
    const bool cameras = DefaultSceneCameraBindings(add);
    const bool anims = DefaultSceneAnimBindings(add);
    const bool triggers = DefaultSceneTriggerBindings(add);
    const bool actions = DefaultSceneActionBindings(add);
    const bool sequences = DefaultSceneSequenceBindings(add);
    return ok && groups && cameras && anims && triggers && actions && sequences;
}

} // namespace qor
