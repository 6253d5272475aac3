#pragma once
// The file-system stack: the one object through which the engine opens every
// file. It holds the platform's standard file system and the mounted file
// systems (packages), picks for every id the one that serves it, rewrites the
// id's path for it and forwards the request; it remembers who opened each
// stream so that closing goes back to the same file system.
//
// Choosing: a relative id is first put under the working folder. With file
// systems mounted, the one whose working folder is the longest prefix of that
// path (ignoring letter case; the earlier one on a tie) serves it with the
// rest of the path. No mounted folder matches: the standard file system
// serves it. A failure of the chosen file system is the result: no other file
// system is tried, so a file a mounted package lacks is not looked for on
// disk.
//
// A loader that asks several things about one file resolves its name once
// (Resolve), keeps the answer and asks the chosen file system directly, or
// opens the answer (OpenInputStream(TResolvedFile)): nothing is chosen again.

#include "dtl/sortered_vector.h"
#include "dtl/vector.h"
#include "vyn/io/IFileSystem.h"

namespace qor::vyn::io {

// A name as the stack resolved it: the file system that serves it and the
// id that file system takes (its path rewritten for it). Valid while that
// file system stays mounted: the stack refuses to open an answer whose file
// system was unmounted since, even if another one took its address.
struct TResolvedFile {
    IFileSystem* mFileSystem = nullptr; // null: nothing resolved
    CFileId mServed;                    // the id as mFileSystem takes it
    unsigned int mMount = 0;            // the mount it was found under (0: the standard file system)

    bool IsEmpty() const { return mFileSystem == nullptr; }
};

class CFileSystem {
public:
    using TUniqueId = TFileUniqueId;

    // The singleton, built on first call from the runtime allocator. Null
    // only when that allocation fails.
    static CFileSystem* GetInstance();
    // Destroys the singleton. Streams still open stay open and are forgotten;
    // mounted file systems are not touched (they belong to who mounted them).
    static void End();

    // The working folder for relative ids: `workingFolder`, or the standard
    // file system's own when it is empty. Always true.
    [[nodiscard]] bool Init(const CPath& workingFolder);
    const CPath& GetWorkingFolder() const { return mWorkingFolder; }

    // Mounts `fs` at the end of the list (null or already mounted: nothing).
    // When the list cannot grow, `fs` is not mounted and the failure logged.
    void AddFileSystem(IFileSystem* fs);
    // Unmounts `fs`: the last mounted takes its place in the list. False when
    // it was not mounted.
    [[nodiscard]] bool RemoveFileSystem(IFileSystem* fs);

    // `path` itself when it is absolute; otherwise the working folder
    // followed by `path` (the working folder alone for the empty path). Code
    // that opens files past the stack (on the standard file system, or a
    // package opening its own files) places relative names with it.
    CPath FullPath(const CPath& path) const;

    // The file system that serves `path`, and the path to give it. Null only
    // when there is neither a mounted file system that matches nor a
    // standard one.
    IFileSystem* SearchFileSystem(const CPath& path, CPath& servedPath) const;
    IFileSystem* SearchFileSystem(const CPath& path) const;

    // Chooses the file system that serves `id` once and fills `out` (cleared
    // first). False, `out` empty, when no file system serves it. Asks the
    // chosen file system nothing: whether the file exists is its answer to
    // the caller's next question.
    [[nodiscard]] bool Resolve(const CFileId& id, TResolvedFile& out) const;
    // Opens what Resolve answered, through the file system it chose. Null
    // for an empty answer, when that file system has been unmounted since,
    // or when it cannot open the file. The stream goes back to Close.
    [[nodiscard]] IInputStream* OpenInputStream(const TResolvedFile& file);
    // True when `file` names a file system still mounted under the same
    // mount (or the current standard file system).
    bool IsCurrent(const TResolvedFile& file) const;

    // Null when the chosen file system cannot open the file. The stream must
    // be handed back to Close.
    [[nodiscard]] IInputStream* OpenInputStream(const CFileId& id);
    [[nodiscard]] IOutputStream* OpenOutputStream(const CFileId& id, EOpenMode mode);
    // Null: true. A stream the stack did not open: false, nothing touched.
    // Otherwise the result of the owner's close (for output streams, whether
    // everything written was stored).
    [[nodiscard]] bool Close(IInputStream* stream);
    [[nodiscard]] bool Close(IOutputStream* stream);

    bool FileExists(const CFileId& id);
    [[nodiscard]] bool RemoveFile(const CFileId& id);
    [[nodiscard]] bool GetFileSize(const CFileId& id, unsigned int& out);
    [[nodiscard]] bool GetFileMD5(const CFileId& id, THashValue<4>& out);
    [[nodiscard]] bool GetFileModifiedTime(const CFileId& id, TDateTime& out);
    [[nodiscard]] bool GetUniqueId(const CFileId& id, TUniqueId* out);
    // The neutral value on failure: size 0, an all-zero digest, MIN_DATE.
    unsigned int GetFileSize(const CFileId& id);
    THashValue<4> GetFileMD5(const CFileId& id);
    TDateTime GetFileModifiedTime(const CFileId& id);

    // Flushes every mounted file system (not the standard one); true when all
    // succeeded or none is mounted.
    [[nodiscard]] bool Flush();

    // Creates a folder and its missing parents on the standard file system.
    // False only for the empty path.
    [[nodiscard]] bool CreatePath(const CPath& folder);

    // The standard file system. The package code opens its own files through
    // it directly, past the stack.
    IStdFilesystem* mStdFileSystem = nullptr;

private:
    CFileSystem();
    ~CFileSystem();
    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    struct TMount {
        IFileSystem* mFileSystem;
        unsigned int mSerial; // never 0; a new one for every mount
    };

    void CreateFullPath(const CPath& full);
    IFileSystem* Route(CFileId& id) const;
    const TMount* Choose(const CPath& full, CPath& servedPath) const;

    dtl::vector<TMount> mFileSystems;
    unsigned int mMountSerial = 0;
    dtl::sortered_vector<IInputStream*, IFileSystem*> mInputStreams;
    dtl::sortered_vector<IOutputStream*, IFileSystem*> mOutputStreams;
    CPath mWorkingFolder;

    static CFileSystem* sInstance;
};

} // namespace qor::vyn::io
