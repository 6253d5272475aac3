/*
 * Reads and writes whole files with POSIX calls, and makes folders and save paths. The reader
 * gathers everything in a local string before it hands it over, and the writer fills a temporary
 * before it renames it. Both repeat a call that a signal interrupted and report other failures as
 * a plain false.
 */
#include "SysInfoLib/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "sal/platform/Folders.h"

namespace qor::platformlibs {

bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // The size is checked before reading so that an overlong file is refused at once; one of
    // exactly maxBytes passes.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<unsigned long long>(info.st_size) > maxBytes) {
        ::close(fd);
        return false;
    }
    std::string read;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // The file may grow while it is read: the bound holds whatever it does.
        if (read.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            return false;
        }
        read.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    bytes = std::move(read);
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode)
{
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // A temporary left by an earlier run keeps its old mode: set it.
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete contents. fsync and close stand left of the && so that they run even when a write
    // has already failed.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool MakeFolders(const std::string& folder)
{
    // Starting at 1 skips the leading slash: "/a/b" makes "/a", then "/a/b". The results of mkdir
    // are ignored because a folder may already exist; the stat at the end decides.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty()) ::mkdir(part.c_str(), 0755);
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string SavePath(std::string_view relative)
{
    std::string path = qor::sal::GetAppWritePath();
    path.append(relative);
    return path;
}

} // namespace qor::platformlibs
