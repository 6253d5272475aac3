// The game application's package, debug console and file log.
#include "ConfigPath.h"
#include "AppLinks.h"
#include "gut/app/GameApp.h"
#include "res/CResLock.h"
#include "sal/libc/stringOps.h"
#include "sal/platform/Folders.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/mem/memory.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// Longest folder of the log file once the save folder is put in front.
constexpr unsigned int kLogFolderSize = 1024;

} // namespace

bool CGameApp::InitPakFileSystem()
{
    const res::CResLock pak = mConfig(HStrNS("Pak"));
    mPakFile = pak(HStrNS("File")).AsFile(resFileId());
    mPakPlatform = pak(HStrNS("Platform")).AsStrId(HStrNS());
    // The configuration may only name a package below the data folder.
    if (!app_detail::StaysBelow(mPakFile) || !MountPakFS(mPakFile, mPakPlatform)) {
        mPakFile = vyn::io::CFileId();
        mPakPlatform = HStrNS();
    }
    // Without a package the game reads from the plain file system.
    return true;
}

bool CGameApp::MountPakFS(const vyn::io::CFileId& file, const HStrNS& platform)
{
    if (file.mPath.IsEmpty() && file.mFileName.IsEmpty()) return false;
    vyn::io::CFileSystem* stack = mFileSystem;
    if (!stack) return false;
    // A relative folder is taken below the working folder, as the stack
    // resolves every relative id (the package opens its files directly).
    vyn::io::CFileId header = file;
    header.mPath = stack->FullPath(header.mPath);
    vyn::io::IFileSystem* package =
        vyn::io::CreatePackagerFilesystemForReading(*stack, header, vyn::io::CPath(platform.c_str(), true));
    // The package mounted before stays until the new one has opened.
    if (!package) return false;
    // Copies first: `file` and `platform` may be this object's own fields,
    // which UnmountPakFS clears.
    const vyn::io::CFileId newFile = file;
    const HStrNS newPlatform = platform;
    UnmountPakFS();
    mPakFS = package;
    mPakFile = newFile;
    mPakPlatform = newPlatform;
    stack->AddFileSystem(package);
    return stack->Init(package->GetWorkingFolder());
}

CGameApp::EPackage CGameApp::GetPackageState() const
{
    const vyn::io::CFileId named = mConfig(HStrNS("Pak"))(HStrNS("File")).AsFile(resFileId());
    if (named.IsEmpty()) return eNoPackage;
    if (!mPakFS) return ePackageNotOpened;
    // Only packages are mounted here (MountPakFS), so the mounted file
    // system is one.
    return static_cast<const vyn::io::CPackagerFileSystem*>(mPakFS)->HeaderWasRead() ? ePackageRead : ePackageDamaged;
}

bool CGameApp::UnmountPakFS()
{
    if (!mPakFS) return true;
    if (mFileSystem) static_cast<void>(mFileSystem->RemoveFileSystem(mPakFS)); // gone either way: it is destroyed next
    vyn::io::DestroyPackagerFilesystem(mPakFS);
    mPakFS = nullptr;
    mPakFile = vyn::io::CFileId();
    mPakPlatform = HStrNS();
    return true;
}

bool CGameApp::InitDbgConsole()
{
    // The configuration's "Console" section may ask for a console program to
    // be launched. A command line read from data is never run: the remote
    // console connects to the debug services instead, when they listen.
    // Built once: a later pass keeps the service.
    if (!GetServiceFromName(HStrNS("DbgCommands"))) RegisterService(app_detail::CreateDbgCommands(*this));
    return true;
}

bool CGameApp::InitFileLog()
{
    const res::CResLock log = mConfig(HStrNS("FileLog"));
    const res::CResLock fileNode = log(HStrNS("File"));
    if (fileNode.GetType() != res::eFileId) return true;
    vyn::io::CFileId file = fileNode.AsFile(resFileId());
    const res::CResLock maskNode = log(HStrNS("Mask"));
    const char* mask = maskNode.GetType() == res::eString ? maskNode.AsChar(nullptr) : nullptr;
    const res::CResLock forwardNode = log(HStrNS("Forward"));
    const bool forward = forwardNode.GetType() == res::eUnsigned ? forwardNode.AsUnsigned(1) != 0 : true;
    // Rotation: a bound of 0 (or none) keeps one growing file.
    const res::CResLock maxNode = log(HStrNS("MaxBytes"));
    const unsigned int maxBytes = maxNode.GetType() == res::eUnsigned ? maxNode.AsUnsigned(0) : 0u;
    const res::CResLock keepNode = log(HStrNS("Keep"));
    const unsigned int keep = keepNode.GetType() == res::eUnsigned ? keepNode.AsUnsigned(0) : 0u;

    // The log goes only below the save folder: an absolute folder or one
    // that climbs out of it writes no log at all.
    if (!app_detail::StaysBelow(file)) return true;
    char folder[kLogFolderSize];
    if (sal::SPrintf(folder, kLogFolderSize, "%s/%s", sal::GetAppWritePath(), file.mPath.c_str()) >=
        static_cast<int>(kLogFolderSize))
        return true;
    file.mPath.Set(folder, true);

    if (mFileLogger) {
        vyn::dbg::RemoveLogger(mFileLogger);
        vyn::mem::Delete(mFileLogger);
    }
    mFileLogger = vyn::mem::New<vyn::dbg::CFileLogger>(file, mask, forward, maxBytes, keep);
    if (mFileLogger && !vyn::dbg::AddLogger(mFileLogger)) {
        vyn::mem::Delete(mFileLogger);
        mFileLogger = nullptr;
    }
    return true;
}

} // namespace qor
