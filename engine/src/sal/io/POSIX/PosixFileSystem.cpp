/*
 * Puts the engine's file system on POSIX calls: opening and closing files and streams, asking
 * about files, and listing, creating and removing folders. posix::FullText turns ids and folders
 * into path texts, letter case resolved, before a system call gets them. Every opened object is a
 * CPOSIXFile in a mem::Alloc block, recorded in the list of the method that opened it. The
 * matching Close method must be used, because it searches that list alone. Objects still listed at
 * destruction are abandoned.
 */
#include "sal/io/POSIX/PosixFileSystem.h"

#include "PosixPath.h"
#include "sal/io/POSIX/PosixFile.h"
#include "vyn/mem/memory.h"

#include <cstdio>
#include <dirent.h>
#include <limits.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::vyn::io {

namespace {

// The constructor opens the file and can report failure only through IsOpen. A file that did not
// open is destroyed and freed here, so callers get an open file or null.
CPOSIXFile* NewFile(const CFileId& id, EOpenMode mode)
{
    void* block = mem::Alloc(sizeof(CPOSIXFile), mem::kDefaultCategory);
    if (!block) return nullptr;
    auto* file = new (block) CPOSIXFile(id, mode);
    if (file->IsOpen()) return file;
    file->~CPOSIXFile();
    mem::Free(block);
    return nullptr;
}

// Closes and frees a file; the result is whether everything written was stored.
bool DeleteFile(CPOSIXFile* file)
{
    // Close comes first because the destructor cannot return whether the data was stored. The
    // memory is released even when Close fails.
    const bool ok = file->Close();
    file->~CPOSIXFile();
    mem::Free(file);
    return ok;
}

// Takes `item` out of `list` (the last entry moves into its place).
template <class T> bool TakeOut(dtl::vector<T*>& list, T* item)
{
    for (unsigned int i = 0; i < list.size(); ++i) {
        if (list[i] != item) continue;
        list[i] = list.back();
        list.pop_back();
        return true;
    }
    return false;
}

// Only CPOSIXFile objects enter the lists, so the casts below are exact.
inline CPOSIXFile* AsFile(IInputStream* stream) { return static_cast<CPOSIXFile*>(stream); }
inline CPOSIXFile* AsFile(IOutputStream* stream) { return static_cast<CPOSIXFile*>(stream); }
inline CPOSIXFile* AsFile(CFile* file) { return static_cast<CPOSIXFile*>(file); }

// Drops an abandoned file without storing a replacement it was writing.
template <class T> void Abandon(dtl::vector<T*>& list)
{
    for (T* item : list) {
        CPOSIXFile* file = AsFile(item);
        file->~CPOSIXFile();
        // The block starts at the CPOSIXFile address; item may point to a base part further
        // inside, so it must not be freed itself.
        mem::Free(file);
    }
    list.clear();
}

} // namespace

IStdFilesystem* IStdFilesystem::Create()
{
    // Built on the first call and destroyed at program exit. Later calls return the same object,
    // so Destroy has nothing to do.
    static CPOSIXFilesystem sFS;
    return &sFS;
}

void IStdFilesystem::Destroy(IStdFilesystem*) {}

CPOSIXFilesystem::~CPOSIXFilesystem()
{
    Abandon(mFiles);
    Abandon(mInputStreams);
    Abandon(mOutputStreams);
}

IInputStream* CPOSIXFilesystem::OpenInputStream(const CFileId& id)
{
    CPOSIXFile* file = NewFile(id, OM_READ);
    if (!file) return nullptr;
    IInputStream* stream = file;
    // The caller could never close an unlisted file, so a failed insertion gives it up at once.
    if (!mInputStreams.push_back(stream)) {
        DeleteFile(file);
        return nullptr;
    }
    return stream;
}

IOutputStream* CPOSIXFilesystem::OpenOutputStream(const CFileId& id, EOpenMode mode)
{
    // A text too long to open must not leave the folders that fit behind.
    if (id.GetFullNameLength() > kMaxPathText) return nullptr;
    CPOSIXFile* file = NewFile(id, mode);
    if (!file) {
        if (id.mPath.IsEmpty()) return nullptr;
        // The first open may have failed for lack of a folder. This result is ignored because it
        // is also false when the folder already exists; the second open decides.
        CreateFolder(id.mPath);
        file = NewFile(id, mode);
        if (!file) return nullptr;
    }
    IOutputStream* stream = file;
    if (!mOutputStreams.push_back(stream)) {
        DeleteFile(file);
        return nullptr;
    }
    return stream;
}

CFile* CPOSIXFilesystem::OpenFile(const CFileId& id, EOpenMode mode)
{
    CPOSIXFile* file = NewFile(id, mode);
    if (!file) return nullptr;
    CFile* result = file;
    if (!mFiles.push_back(result)) {
        DeleteFile(file);
        return nullptr;
    }
    return result;
}

bool CPOSIXFilesystem::CloseInputStream(IInputStream* stream)
{
    return stream && TakeOut(mInputStreams, stream) && DeleteFile(AsFile(stream));
}

bool CPOSIXFilesystem::CloseOutputStream(IOutputStream* stream)
{
    // The list is checked before the object is touched, so a second close just returns false. When
    // DeleteFile returns false, the stream is gone all the same.
    return stream && TakeOut(mOutputStreams, stream) && DeleteFile(AsFile(stream));
}

bool CPOSIXFilesystem::CloseFile(CFile* file) { return file && TakeOut(mFiles, file) && DeleteFile(AsFile(file)); }

bool CPOSIXFilesystem::RemoveFile(const CFileId& id)
{
    char path[posix::kPathBuffer];
    return posix::FullText(id, path) && path[0] && ::unlink(path) == 0;
}

bool CPOSIXFilesystem::FileExists(const CFileId& id)
{
    char path[posix::kPathBuffer];
    struct stat info;
    return posix::FullText(id, path) && path[0] && ::lstat(path, &info) == 0;
}

bool CPOSIXFilesystem::GetUniqueId(const CFileId& id, TFileUniqueId* out)
{
    if (!out) return false;
    out->mFile = id;
    out->mContainer = id;
    out->mOffset = 0;
    return true;
}

bool CPOSIXFilesystem::GetFileMD5(const CFileId&, THashValue<4>&) { return false; }

bool CPOSIXFilesystem::GetFileModifiedTime(const CFileId& id, TDateTime& out)
{
    char path[posix::kPathBuffer];
    struct stat info;
    if (!posix::FullText(id, path) || !path[0] || ::lstat(path, &info) != 0) return false;
    out = TDateTime::FromLocalTime(info.st_mtime);
    return true;
}

bool CPOSIXFilesystem::GetFileSize(const CFileId& id, unsigned int& out)
{
    char path[posix::kPathBuffer];
    if (!posix::FullText(id, path) || !path[0]) return false;
    std::FILE* handle = std::fopen(path, "rb");
    if (!handle) return false;
    struct stat info;
    // Folders are refused, and so are sizes that do not fit: 4294967296 bytes would be cast to 0.
    const bool ok = ::fstat(::fileno(handle), &info) == 0 && S_ISREG(info.st_mode) &&
                    static_cast<unsigned long long>(info.st_size) <= 0xFFFFFFFFull;
    std::fclose(handle);
    if (!ok) return false;
    out = static_cast<unsigned int>(info.st_size);
    return true;
}

bool CPOSIXFilesystem::EnumeratePath(const CPath& folder, dtl::vector<CFileName>& files,
                                     dtl::vector<CPath>& folders) const
{
    files.clear();
    folders.clear();
    char path[posix::kPathBuffer];
    // A folder that cannot be read gives empty lists and true. False is kept for an entry that
    // could not be stored, which leaves the lists partly filled.
    if (!posix::FullText(folder, path) || !path[0]) return true;
    DIR* dir = ::opendir(path);
    if (!dir) return true;
    const int dirFd = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if ((name[0] == '.' && name[1] == 0) || (name[0] == '.' && name[1] == '.' && name[2] == 0)) continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Links count as what they point to, and some file systems do not
            // say what an entry is.
            struct stat info;
            // The name is looked up relative to the open folder, so no path is joined; flag 0
            // follows links.
            regular = ::fstatat(dirFd, name, &info, 0) == 0 && S_ISREG(info.st_mode);
        }
        const bool listed =
            regular ? files.push_back(CFileName(name)) != nullptr : folders.push_back(CPath(name, true)) != nullptr;
        if (!listed) {
            ::closedir(dir);
            return false;
        }
    }
    ::closedir(dir);
    return true;
}

CPath CPOSIXFilesystem::GetWorkingFolder() const
{
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof(buffer))) return CPath();
    return CPath(buffer, true);
}

bool CPOSIXFilesystem::CreateFolder(const CPath& folder)
{
    // The walk up a relative path ends on the empty path, which stands for
    // the current folder and so exists.
    if (folder.IsEmpty() || folder.IsRoot()) return true;
    if (folder.GetLength() > kMaxPathText) return false;
    // Parents come first: a/b/c reaches mkdir as a, a/b, a/b/c. Their results are ignored because
    // mkdir fails on a folder that exists; for the same reason the call returns false when the
    // whole path is already there.
    CreateFolder(folder.GetParent());
    char path[posix::kPathBuffer];
    return posix::FullText(folder, path) && ::mkdir(path, 0777) == 0;
}

bool CPOSIXFilesystem::DeleteFolder(const CPath& folder, bool)
{
    char path[posix::kPathBuffer];
    // rmdir refuses a folder that still has entries, and the result is then false.
    return posix::FullText(folder, path) && path[0] && ::rmdir(path) == 0;
}

} // namespace qor::vyn::io
