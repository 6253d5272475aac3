// libFuzzer target: the console command sets of a headless application,
// with the graphics debug module enabled, given arbitrary bytes. An input is
// a whole "RemoteCommand" resource (a binary document, or with a leading 'T'
// a text one) handed to the command service as a remote tool's request; or,
// after a leading 'C', a byte that picks one of the sets' command names and
// the command's parameter document (binary, or text after a 'T'), so that
// every command is reached whatever the fuzzer spells. Nothing may crash, no
// file or folder outside the game's data may be asked of the standard file
// system, and no input may move the scheduler's time by more than one
// step's bound.
//
// Coverage: engine/src/gut/dbg/ engine/src/gut/anm/dbg/
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gut/anm/StateMachineCommands.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "sal/platform/Folders.h"
#include "vyn/dbg/CommandService.h"
#include "vyn/dbg/DebugMgr.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
namespace io = vyn::io;

// The command sets under test, by the name of the application service each
// is. Another set is one more name here.
const char* const kCommandSets[] = {"DbgCommands", "CGfxDbgCommands"};

// The most one input may advance the scheduler: one "Step" at its bound.
constexpr unsigned int kMaxStepMs = 1000;

void Require(bool condition)
{
    if (!condition) std::abort();
}

// Whether `path` lies below `folder` (both full paths) without a ".." step.
bool Below(const char* path, const std::string& folder)
{
    if (std::strncmp(path, folder.c_str(), folder.size()) != 0) return false;
    for (const char* step = path; *step;) {
        const char* end = step + std::strcspn(step, "/\\");
        if (end - step == 2 && step[0] == '.' && step[1] == '.') return false;
        step = *end ? end + 1 : end;
    }
    return true;
}

// The standard file system, checking every name it is asked for.
class CWatchingFs final : public io::IStdFilesystem {
public:
    CWatchingFs(io::IStdFilesystem& inner, std::string data, std::string save)
        : mInner(inner), mData(std::move(data)), mSave(std::move(save))
    {}
    void Check(const char* path) const { Require(Below(path, mData) || Below(path, mSave)); }
    void Check(const io::CFileId& id) const
    {
        char name[2048];
        Require(id.GetFullName(name, sizeof(name)));
        Check(name);
    }
    void Check(const io::CPath& path) const { Check(path.c_str()); }

    vyn::IInputStream* OpenInputStream(const io::CFileId& id) override
    {
        Check(id);
        return mInner.OpenInputStream(id);
    }
    bool CloseInputStream(vyn::IInputStream* s) override { return mInner.CloseInputStream(s); }
    vyn::IOutputStream* OpenOutputStream(const io::CFileId& id, io::EOpenMode mode) override
    {
        Check(id);
        return mInner.OpenOutputStream(id, mode);
    }
    bool CloseOutputStream(vyn::IOutputStream* s) override { return mInner.CloseOutputStream(s); }
    bool RemoveFile(const io::CFileId& id) override
    {
        Check(id);
        return mInner.RemoveFile(id);
    }
    bool FileExists(const io::CFileId& id) override
    {
        Check(id);
        return mInner.FileExists(id);
    }
    bool GetUniqueId(const io::CFileId& id, io::TFileUniqueId* out) override
    {
        Check(id);
        return mInner.GetUniqueId(id, out);
    }
    bool GetFileMD5(const io::CFileId& id, vyn::THashValue<4>& out) override
    {
        Check(id);
        return mInner.GetFileMD5(id, out);
    }
    bool GetFileModifiedTime(const io::CFileId& id, vyn::TDateTime& out) override
    {
        Check(id);
        return mInner.GetFileModifiedTime(id, out);
    }
    bool GetFileSize(const io::CFileId& id, unsigned int& out) override
    {
        Check(id);
        return mInner.GetFileSize(id, out);
    }
    bool EnumeratePath(const io::CPath& folder, dtl::vector<io::CFileName>& files,
                       dtl::vector<io::CPath>& folders) const override
    {
        Check(folder);
        return mInner.EnumeratePath(folder, files, folders);
    }
    io::CPath GetWorkingFolder() const override { return mInner.GetWorkingFolder(); }
    bool Flush() override { return mInner.Flush(); }
    bool CreateFolder(const io::CPath& folder) override
    {
        Check(folder);
        return mInner.CreateFolder(folder);
    }
    bool DeleteFolder(const io::CPath& folder, bool recursive) override
    {
        Check(folder);
        return mInner.DeleteFolder(folder, recursive);
    }
    int GetDriveCount() override { return mInner.GetDriveCount(); }
    io::CPath GetDrivePath(int index) override { return mInner.GetDrivePath(index); }
    io::CFile* OpenFile(const io::CFileId& id, io::EOpenMode mode) override
    {
        Check(id);
        return mInner.OpenFile(id, mode);
    }
    bool CloseFile(io::CFile* file) override { return mInner.CloseFile(file); }

private:
    io::IStdFilesystem& mInner;
    std::string mData, mSave;
};

struct TWorld {
    CGameApp* mApp = nullptr;
    vyn::dbg::CDebugService_Command* mService = nullptr;
    std::vector<HStr> mNames; // every name the sets answer
    CSettings* mSettings = nullptr;
    CWatchingFs* mWatch = nullptr;
    // The command service runs on a manager without transport: the program
    // makes none unless remote debugging is asked for.
    vyn::dbg::CDebugMgr mMgr;
};
TWorld* gWorld = nullptr;

// A scratch folder with a few files, removed when the process ends.
std::string MakeFolder(const char* pattern)
{
    std::string name = pattern;
    Require(::mkdtemp(name.data()) != nullptr);
    return name + "/";
}

bool Load(const std::uint8_t* data, std::size_t size, res::CUnmanagedRes& doc)
{
    if (size > 0 && data[0] == 'T') {
        vyn::CMemInputStream in(data + 1, static_cast<unsigned int>(size - 1));
        return res::CTextParser::Load(&in, doc);
    }
    vyn::CMemInputStream in(data, static_cast<unsigned int>(size));
    return res::LoadRes(&in, doc);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gWorld = new TWorld();
    const std::string data = MakeFolder("/tmp/qordbgcmd_data.XXXXXX");
    const std::string save = MakeFolder("/tmp/qordbgcmd_save.XXXXXX");
    Require(sal::SetAppReadPath(data.c_str()) && sal::SetAppWritePath(save.c_str()));
    gWorld->mApp = vyn::mem::New<CGameApp>(io::CFileId());
    Require(gWorld->mApp != nullptr);
    gWorld->mApp->GetDebugServices().SetMgrFactory(
        [](void* mgr) -> vyn::dbg::CDebugMgr* { return static_cast<vyn::dbg::CDebugMgr*>(mgr); }, &gWorld->mMgr);
    Require(gWorld->mApp->Init());
    CGameApp& app = *gWorld->mApp;

    // The game's services the commands drive.
    auto* states = vyn::mem::New<CGameStates>(nullptr, app.GetModuleManager());
    const char* const tableText = "{ .Menu { .Actions { .OK Play } } .Play { } }";
    vyn::CMemInputStream table(tableText, static_cast<unsigned int>(std::strlen(tableText)));
    res::CUnmanagedRes tableDoc;
    Require(states && res::CTextParser::Load(&table, tableDoc));
    states->Load(res::CResLock(static_cast<const res::CRes*>(&tableDoc)));
    Require(states->SetState(HStr("Menu")));
    app.RegisterService(states);
    gWorld->mSettings = vyn::mem::New<CSettings>(nullptr, HStr("Option"));
    Require(gWorld->mSettings != nullptr);
    app.RegisterService(gWorld->mSettings);
    app.ShowGfxDebugModule();

    gWorld->mService = vyn::dbg::CDebugService_Command::GetDefault();
    Require(gWorld->mService != nullptr);
    std::vector<vyn::dbg::IDbgCommand*> sets;
    for (const char* name : kCommandSets) {
        auto* set = dynamic_cast<vyn::dbg::IDbgCommand*>(app.GetServiceFromName(HStr(name)));
        Require(set != nullptr);
        sets.push_back(set);
    }
    // The character state machines' set, kept by their manager.
    Require(!app.GetStateMachines().IsEmpty() && app.GetStateMachines().Get()->GetCommands());
    sets.push_back(app.GetStateMachines().Get()->GetCommands());
    // Set by set, so that a seed's name byte keeps its name as sets are added.
    for (vyn::dbg::IDbgCommand* set : sets)
        for (const auto& listening : gWorld->mService->GetListeners())
            for (std::uint32_t i = 0; i < listening.mCommands.size(); ++i)
                if (listening.mCommands[i] == set) gWorld->mNames.push_back(listening.mName);
    Require(!gWorld->mNames.empty());

    // From here every name the standard file system is asked for is checked.
    io::CFileSystem* files = io::CFileSystem::GetInstance();
    Require(files && files->mStdFileSystem);
    gWorld->mWatch = new CWatchingFs(*files->mStdFileSystem, data, save);
    files->mStdFileSystem = gWorld->mWatch;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0xFFFF) return 0;
    vyn::time::CScheduler& scheduler = gWorld->mApp->GetScheduler();
    const unsigned int before = scheduler.GetLastUpdateTime();
    res::CUnmanagedRes doc;
    if (size >= 2 && data[0] == 'C') {
        const HStr& name = gWorld->mNames[data[1] % gWorld->mNames.size()];
        // No parameter document is a request without parameters.
        const bool loaded = size > 2 && Load(data + 2, size - 2, doc);
        gWorld->mService->RunCommand(name,
                                     loaded ? res::CResLock(static_cast<const res::CRes*>(&doc)) : res::CResLock());
    } else if (Load(data, size, doc)) {
        gWorld->mService->ResResponseCommand(nullptr, res::CResLock(static_cast<const res::CRes*>(&doc)));
    }
    Require(scheduler.GetLastUpdateTime() - before <= kMaxStepMs);
    // Merged settings pile up from input to input: a long run starts over
    // with empty settings now and then.
    const res::TEditCell* root = gWorld->mSettings->GetStore().GetCell(0);
    if (root && root->mCount > 256) {
        gWorld->mApp->UnregisterService(gWorld->mSettings);
        vyn::mem::Delete(gWorld->mSettings);
        gWorld->mSettings = vyn::mem::New<CSettings>(nullptr, HStr("Option"));
        Require(gWorld->mSettings != nullptr);
        gWorld->mApp->RegisterService(gWorld->mSettings);
    }
    return 0;
}
