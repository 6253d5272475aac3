// The data and save folders on a desktop system.
#include "sal/platform/Folders.h"

#include <unistd.h>

#include <cstdlib>

#include "sal/libc/stringOps.h"

namespace qor::sal {

namespace {

constexpr unsigned int kFolderSize = 1024;

char sAppFolder[kFolderSize];
char sDocumentsFolder[kFolderSize];
char sReadOverride[kFolderSize];
char sWriteOverride[kFolderSize];

// `folder` (plus `tail`) with a '/' at the end into `out`, only when all of
// it fits (true); otherwise `out` keeps what it held.
bool Store(char* out, const char* folder, const char* tail)
{
    if (!folder || !*folder) return false;
    char work[kFolderSize];
    if (!StrCopy(work, kFolderSize, folder, -1)) return false;
    if (tail && *tail) {
        const unsigned int length = StrLength(work);
        if (length == 0 || work[length - 1] != '/')
            if (!StrCat(work, kFolderSize, "/", -1)) return false;
        if (!StrCat(work, kFolderSize, tail, -1)) return false;
    }
    const unsigned int length = StrLength(work);
    if (length == 0 || work[length - 1] != '/')
        if (!StrCat(work, kFolderSize, "/", -1)) return false;
    // `work` and `out` are both kFolderSize bytes: what fit in one fits in the other.
    (void)StrCopy(out, kFolderSize, work, -1);
    return true;
}

bool SetOverride(char* out, const char* folder)
{
    if (!folder || !*folder) {
        out[0] = 0;
        return true;
    }
    return Store(out, folder, nullptr);
}

// The folder holding the running program.
bool ExecutableFolder(char (&out)[kFolderSize])
{
    const ssize_t length = readlink("/proc/self/exe", out, kFolderSize - 1);
    if (length <= 0) return false;
    out[length] = 0;
    for (ssize_t i = length - 1; i >= 0; --i) {
        if (out[i] == '/') {
            out[i + 1] = 0;
            return true;
        }
    }
    return false;
}

} // namespace

const char* GetAppReadPath()
{
    if (sReadOverride[0]) {
        Store(sAppFolder, sReadOverride, nullptr);
    } else if (const char* env = std::getenv("QOR_DATA_DIR"); env && *env) {
        Store(sAppFolder, env, nullptr);
    } else {
        char exe[kFolderSize];
        if (ExecutableFolder(exe)) Store(sAppFolder, exe, "data");
    }
    return sAppFolder;
}

const char* GetAppWritePath()
{
    if (sWriteOverride[0]) {
        Store(sDocumentsFolder, sWriteOverride, nullptr);
    } else if (const char* env = std::getenv("QOR_SAVE_DIR"); env && *env) {
        Store(sDocumentsFolder, env, nullptr);
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        Store(sDocumentsFolder, xdg, "qorhockey");
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        Store(sDocumentsFolder, home, ".local/share/qorhockey");
    } else {
        Store(sDocumentsFolder, "/tmp/qorhockey", nullptr);
    }
    return sDocumentsFolder;
}

bool SetAppReadPath(const char* folder) { return SetOverride(sReadOverride, folder); }

bool SetAppWritePath(const char* folder) { return SetOverride(sWriteOverride, folder); }

} // namespace qor::sal
