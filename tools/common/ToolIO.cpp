/*
 * Prints a tool's messages, prepares the engine, moves whole files between disk and memory, and
 * checks and builds paths. Message lines take their prefix from one shared tool name, so
 * SetToolName comes before anything that may print. The file functions report a failure themselves
 * through Error and return false, so a caller only has to pass it on. WriteAll is the exception:
 * it stays silent and leaves errno for WriteWholeFile to report.
 */
#include "ToolIO.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vyn/Notify.h"
#include "vyn/strings/CHStrMgr.h"

namespace qor::tools {

namespace {

// Only the pointer is kept, so the string given to SetToolName must outlive the last message.
const char* gToolName = "tool";

void Message(const char* kind, const char* format, va_list args)
{
    fprintf(stderr, "%s: %s: ", gToolName, kind);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
}

// Engine notices are warnings for a tool: the failing call still answers
// false, and the tool reports that as its error.
void NotifyToStderr(bool*, int, int, unsigned int, const char* file, int line, const char*, const char* message)
{
    const char* base = file ? strrchr(file, '/') : nullptr;
    fprintf(stderr, "%s: warning: %s (%s:%d)\n", gToolName, message ? message : "", base ? base + 1 : file, line);
}

} // namespace

void SetToolName(const char* name) { gToolName = name; }

const char* ToolName() { return gToolName; }

void Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Message("error", format, args);
    va_end(args);
}

void Warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Message("warning", format, args);
    va_end(args);
}

int UsageError(const char* format, ...)
{
    // Message would end the line, and the help hint has to follow on the same one.
    fprintf(stderr, "%s: error: ", gToolName);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fprintf(stderr, " (try '%s --help')\n", gToolName);
    return kExitUsage;
}

bool StartEngine()
{
    // Set before Init so that notices raised during start-up already reach standard error.
    vyn::dbg::SetNotifyCallback(&NotifyToStderr);
    if (!vyn::CHStrMgr::mHolder.Init()) {
        Error("cannot start the engine's string manager");
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out, std::size_t maxSize)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Error("%s: cannot open: %s", path.c_str(), strerror(errno));
        return false;
    }
    struct stat st;
    // Opening a folder for reading succeeds, so it is turned away here; asking the descriptor
    // rather than the path checks the very file that will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Error("%s: not a regular file", path.c_str());
        ::close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxSize) {
        Error("%s: too large (%lld bytes, at most %zu)", path.c_str(), static_cast<long long>(st.st_size), maxSize);
        ::close(fd);
        return false;
    }
    // A refusal above leaves `out` untouched, while a failure from here on leaves it empty or
    // partly filled.
    out.clear();
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            Error("%s: cannot read: %s", path.c_str(), strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // Checked again because a file can grow after fstat, and some report a size of 0 yet have
        // content.
        if (out.size() + static_cast<std::size_t>(n) > maxSize) {
            Error("%s: too large (more than %zu bytes)", path.c_str(), maxSize);
            ::close(fd);
            return false;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    return true;
}

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (path == "-") {
        if (!WriteAll(STDOUT_FILENO, bytes, size)) {
            Error("standard output: cannot write: %s", strerror(errno));
            return false;
        }
        return true;
    }
    // Staying in the same folder keeps the rename within one file system; mkstemp writes the real
    // name over the X's.
    std::string temp = path + ".tmpXXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        Error("%s: cannot create a file beside it: %s", path.c_str(), strerror(errno));
        return false;
    }
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once; 022 yields mode 0644.
    umask(mask);
    // The data must be on disk before the rename, or a crash could leave `path` naming an
    // incomplete file.
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, bytes, size) && fsync(fd) == 0;
    // close may overwrite errno, so the reason is saved first.
    const int writeErrno = errno;
    // close stands first so the descriptor is released even when writing failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        Error("%s: cannot write: %s", path.c_str(), strerror(writeErrno));
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        Error("%s: cannot replace: %s", path.c_str(), strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool IsSafeRelativeName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "." || part == "..") return false;
        if (part.find('\0') != std::string::npos) return false;
        start = end + 1;
    }
    return true;
}

bool MakeFolders(const std::string& path)
{
    // "a/b/c" makes "a", "a/b", then "a/b/c"; starting at 1 keeps a leading '/' from giving an
    // empty first part.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            Error("%s: cannot make folder: %s", part.c_str(), strerror(errno));
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace qor::tools
