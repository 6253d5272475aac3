// The device identifier and the installation secret: random tokens kept in
// the save folder. They identify this installation, never the hardware.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sal/platform/ShellLog.h"
#include "sal/libc/stringOps.h"
#include "sal/platform/DeviceQueries.h"
#include "sal/platform/Folders.h"

namespace qor::sal {

namespace {

constexpr unsigned int kBufferSize = 1024;
constexpr int kIdDigits = 32;

char sDeviceId[kBufferSize];
char sKept[kIdDigits + 1];   // the id of this run, once known
char sSecret[kIdDigits + 1]; // the secret of this run, once known

bool IsId(const char* text, int length)
{
    if (length != kIdDigits) return false;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The id stored in `path`, when the file holds exactly one (a trailing
// newline allowed). With `ownerOnly`, a file that others may read or that
// belongs to someone else is not taken: a secret that leaked is replaced.
bool ReadId(const char* path, char (&out)[kIdDigits + 1], bool ownerOnly)
{
    // Only a regular file is read: a pipe or device put in its place must
    // not block or feed the program.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (ownerOnly && ((info.st_mode & 077) != 0 || info.st_uid != geteuid()))) {
        close(fd);
        return false;
    }
    char text[kIdDigits + 2];
    ssize_t length = read(fd, text, sizeof(text));
    close(fd);
    if (length > 0 && text[length - 1] == '\n') --length;
    if (length <= 0 || !IsId(text, static_cast<int>(length))) return false;
    std::memcpy(out, text, kIdDigits);
    out[kIdDigits] = 0;
    return true;
}

bool MakeId(char (&out)[kIdDigits + 1])
{
    unsigned char bytes[kIdDigits / 2];
    std::size_t got = 0;
    while (got < sizeof(bytes)) {
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < kIdDigits / 2; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 15];
    }
    out[kIdDigits] = 0;
    return true;
}

// Makes `folder` and the folders above it (only the user may enter new ones).
bool MakeFolders(const char* folder)
{
    char path[kBufferSize];
    if (!StrCopy(path, kBufferSize, folder, -1)) return false;
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = 0;
        if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
        *p = '/';
    }
    return true;
}

// Replaces `path` with the id: written beside it, then renamed over it.
bool WriteId(const char* folder, const char* path, const char* id)
{
    char temp[kBufferSize];
    if (!MakeFolders(folder) || !StrCopy(temp, kBufferSize, path, -1) || !StrCat(temp, kBufferSize, ".tmp", -1))
        return false;
    const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char line[kIdDigits + 1];
    std::memcpy(line, id, kIdDigits);
    line[kIdDigits] = '\n';
    const bool written = write(fd, line, sizeof(line)) == static_cast<ssize_t>(sizeof(line)) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temp, path) != 0) {
        unlink(temp);
        return false;
    }
    return true;
}

// The token of `fileName` for this run in `kept`: read from the save folder,
// or made and written there. `what` names it in the log, which never shows
// the token itself.
void KeepToken(char (&kept)[kIdDigits + 1], const char* fileName, bool ownerOnly, const char* what)
{
    if (kept[0]) return;
    const char* folder = GetAppWritePath();
    char path[kBufferSize];
    const bool named = StrCopy(path, kBufferSize, folder, -1) && StrCat(path, kBufferSize, fileName, -1);
    if (named && ReadId(path, kept, ownerOnly)) return;
    char fresh[kIdDigits + 1];
    if (!MakeId(fresh)) {
        app::ShellLog("no random source for the %s", what);
        return;
    }
    static_assert(sizeof(kept) == sizeof(fresh), "the kept token holds a fresh one");
    (void)StrCopy(kept, sizeof(kept), fresh, -1);
    if (!named || !WriteId(folder, path, fresh))
        app::ShellLog("the %s could not be kept in %s; it holds for this run only", what, folder);
}

} // namespace

const char* GetDeviceId()
{
    KeepToken(sKept, "device.id", false, "device id");
    // The kept id always fits the answer's buffer.
    static_assert(sizeof(sKept) <= kBufferSize, "the answer holds the kept id");
    if (sKept[0]) (void)StrCopy(sDeviceId, kBufferSize, sKept, -1);
    return sDeviceId;
}

const char* GetInstallSecret()
{
    KeepToken(sSecret, "install.secret", true, "installation secret");
    return sSecret;
}

void ResetInstallSecret() { std::memset(sSecret, 0, sizeof(sSecret)); }

void ResetDeviceId()
{
    sKept[0] = 0;
    sDeviceId[0] = 0;
}

} // namespace qor::sal
