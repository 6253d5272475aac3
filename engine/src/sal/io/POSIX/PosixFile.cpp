/*
 * Wraps a stdio FILE with two ways of writing. Read-write and append work on the file itself; the
 * other write modes go through OpenReplacement, which fills a temporary beside the target, and
 * only a Close that succeeds renames it over the old file. Failed writes are remembered in
 * mWriteFailed so that Close can refuse the rename. A writer must therefore call Close and check
 * its result.
 */
#include "sal/io/POSIX/PosixFile.h"

#include "PosixPath.h"
#include "sal/libc.h"
#include "vyn/mem/memory.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::vyn::io {

namespace {

// OM_READWRITE needs an existing file, since "r+b" does not create one. A mode outside the list
// gives an empty text, on which the constructor opens nothing.
const char* StdioMode(EOpenMode mode)
{
    switch (mode) {
    case OM_READ: return "rb";
    case OM_READWRITE: return "r+b";
    case OM_WRITE:
    case OM_WRITE_CACHE:
    case OM_WRITE_PRIVATE: return "wb";
    case OM_APPEND: return "ab";
    }
    return "";
}

// Characters added to a target's text to name its temporary.
constexpr unsigned int kTempSuffix = 40;
constexpr int kTempAttempts = 32;

// Each attempt takes a new number, so files open at once in this process get different names; the
// pid keeps processes apart.
unsigned int sTempCounter = 0;

TDateTime StatDate(std::FILE* handle, int which)
{
    if (!handle) return TDateTime::MIN_DATE;
    struct stat info;
    if (::fstat(::fileno(handle), &info) != 0) return TDateTime::MIN_DATE;
    return TDateTime::FromLocalTime(which == 0 ? info.st_atime : which == 1 ? info.st_mtime : info.st_ctime);
}

} // namespace

CPOSIXFile::CPOSIXFile(const CFileId& id, EOpenMode mode) : mFileId(id)
{
    const char* stdioMode = StdioMode(mode);
    if (!*stdioMode) return;
    char path[posix::kPathBuffer];
    if (!posix::FullText(id, path) || !path[0]) return;
    mWrites = mode != OM_READ;
    mSync = mode == OM_WRITE || mode == OM_WRITE_PRIVATE;
    if (mode == OM_WRITE || mode == OM_WRITE_CACHE || mode == OM_WRITE_PRIVATE)
        (void)OpenReplacement(path, mode == OM_WRITE_PRIVATE); // a failure leaves the file closed: IsOpen says so
    else
        mHandle = std::fopen(path, stdioMode);
}

CPOSIXFile::~CPOSIXFile()
{
    // Without Close a replacement is dropped: half-written data never takes
    // the place of a complete file.
    if (mHandle) {
        std::fclose(mHandle);
        mHandle = nullptr;
        if (mTemp) ::unlink(mTemp);
    }
    Discard();
}

bool CPOSIXFile::OpenReplacement(const char* target, bool ownerOnly)
{
    // Replacing a link replaces the file it points to, as writing through it would.
    struct stat info;
    char linked[PATH_MAX];
    if (::lstat(target, &info) == 0 && S_ISLNK(info.st_mode) && ::realpath(target, linked)) target = linked;
    const bool exists = ::stat(target, &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) return false;

    const unsigned int length = sal::StrLength(target);
    const unsigned int textSize = length + 1;
    // One block holds both texts. For "a/b" (length 3) textSize is 4: mTarget takes the first 4 of
    // 48 bytes and mTemp the other 44. The target is copied because it may point at linked, which
    // ends with this function.
    auto* block = static_cast<char*>(mem::Alloc(2 * textSize + kTempSuffix, mem::kDefaultCategory));
    if (!block) return false;
    mTarget = block;
    mTemp = block + textSize;
    sal::MemoryCopy(mTarget, target, textSize);

    // A new file beside the target, so that the rename that replaces the
    // target stays on one file system and is atomic.
    for (int attempt = 0; attempt < kTempAttempts && !mHandle; ++attempt) {
        sal::SPrintf(mTemp, textSize + kTempSuffix, "%s.~%ld.%u", target, static_cast<long>(::getpid()),
                     sTempCounter++);
        const int fd = ::open(mTemp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
        if (fd < 0) {
            // The name is taken, perhaps left by an earlier process with the same pid, so the next
            // number is tried. Other errors would likely repeat.
            if (errno == EEXIST) continue;
            break;
        }
        // The umask cuts the mode given to open but not the one given to fchmod: a target of 0664
        // stays 0664 even under umask 022.
        if (ownerOnly)
            ::fchmod(fd, 0600); // whatever the old file allowed
        else if (exists)
            ::fchmod(fd, info.st_mode & 07777);
        mHandle = ::fdopen(fd, "wb");
        if (!mHandle) {
            ::close(fd);
            ::unlink(mTemp);
            break;
        }
    }
    if (!mHandle) {
        mem::Free(block);
        mTarget = mTemp = nullptr;
        return false;
    }
    return true;
}

// mTemp points into the block that mTarget owns, so there is one Free. The temporary file itself
// is not touched: it must be renamed or unlinked before its name is lost here.
void CPOSIXFile::Discard()
{
    if (mTarget) mem::Free(mTarget);
    mTarget = mTemp = nullptr;
}

// The order matters: fflush hands stdio's buffer to the system, fsync (where mSync is set) puts it
// on disk, and the rename comes last. A failure before the rename skips it, and the temporary is
// removed while the old file stays as it was.
bool CPOSIXFile::Close()
{
    if (!mHandle) {
        Discard();
        return true;
    }
    bool ok = true;
    // ferror also catches an error that an earlier Flush met.
    if (mWrites) ok = !mWriteFailed && std::fflush(mHandle) == 0 && !std::ferror(mHandle);
    if (mTemp && mSync && ok) ok = ::fsync(::fileno(mHandle)) == 0;
    if (std::fclose(mHandle) != 0) ok = false;
    mHandle = nullptr;
    if (mTemp) {
        if (ok) ok = std::rename(mTemp, mTarget) == 0;
        if (!ok) ::unlink(mTemp);
    }
    Discard();
    return ok;
}

unsigned int CPOSIXFile::Read(void* buffer, unsigned int count)
{
    if (!mHandle || !buffer || count == 0) return 0;
    return static_cast<unsigned int>(std::fread(buffer, 1, count, mHandle));
}

unsigned int CPOSIXFile::Write(const void* buffer, unsigned int count)
{
    if (!mHandle || !buffer) {
        mWriteFailed = mWriteFailed || count != 0;
        return 0;
    }
    const auto written = static_cast<unsigned int>(std::fwrite(buffer, 1, count, mHandle));
    // The mark stays: if 60 of 100 bytes go in, a later Close returns false even when the writes
    // after it succeed.
    if (written != count) mWriteFailed = true;
    return written;
}

int CPOSIXFile::Flush() { return mHandle ? std::fflush(mHandle) : EOF; }

int CPOSIXFile::Seek(long long offset, ESeekMode mode)
{
    int origin;
    switch (mode) {
    case SM_CURRENT: origin = SEEK_CUR; break;
    case SM_BEGIN: origin = SEEK_SET; break;
    case SM_END: origin = SEEK_END; break;
    default: return 0;
    }
    if (!mHandle) return -1;
    return ::fseeko(mHandle, static_cast<off_t>(offset), origin);
}

long long CPOSIXFile::Tell() const { return mHandle ? static_cast<long long>(::ftello(mHandle)) : -1; }

// Turns true once a Read has run into the end, not merely when the position reaches it.
bool CPOSIXFile::Eof() const { return mHandle && std::feof(mHandle) != 0; }

// Measures by seeking to the end and back, which also flushes buffered writes, so they count. The
// seek clears the end-of-file mark that Eof reads. A handle that cannot seek, such as a pipe,
// gives 0.
long long CPOSIXFile::GetSize() const
{
    if (!mHandle) return 0;
    const off_t position = ::ftello(mHandle);
    if (position < 0 || ::fseeko(mHandle, 0, SEEK_END) != 0) return 0;
    const off_t size = ::ftello(mHandle);
    ::fseeko(mHandle, position, SEEK_SET);
    return size < 0 ? 0 : static_cast<long long>(size);
}

TDateTime CPOSIXFile::GetDateAccessed() const { return StatDate(mHandle, 0); }
TDateTime CPOSIXFile::GetDateModified() const { return StatDate(mHandle, 1); }
TDateTime CPOSIXFile::GetDateCreated() const { return StatDate(mHandle, 2); }

} // namespace qor::vyn::io
