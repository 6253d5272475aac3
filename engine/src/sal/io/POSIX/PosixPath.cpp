#include "PosixPath.h"

#include "sal/libc.h"

#include <dirent.h>
#include <sys/stat.h>

namespace qor::vyn::io::posix {

namespace {

inline char FoldLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

bool SameNoCase(const char* a, const char* b, unsigned int length)
{
    for (unsigned int i = 0; i < length; ++i)
        if (FoldLower(a[i]) != FoldLower(b[i])) return false;
    return b[length] == 0;
}

bool Exists(const char* path)
{
    struct stat info;
    return ::lstat(path, &info) == 0;
}

// Looks in `folder` for an entry named like [name, name + length) ignoring
// case and copies its spelling over the name. The smallest matching entry in
// byte order wins, so the choice does not depend on the directory's order.
bool MatchInFolder(const char* folder, char* name, unsigned int length)
{
    DIR* dir = ::opendir(folder);
    if (!dir) return false;
    char best[256];
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        if (!SameNoCase(name, entry->d_name, length)) continue;
        if (!found || sal::StrCompare(entry->d_name, best) < 0) {
            sal::MemoryCopy(best, entry->d_name, length + 1);
            found = true;
        }
    }
    ::closedir(dir);
    if (found) sal::MemoryCopy(name, best, length);
    return found;
}

} // namespace

bool ResolveNoCase(char* path)
{
    if (!path || !*path) return false;
    if (Exists(path)) return true;

    unsigned int begin = 0;
    while (path[begin]) {
        while (path[begin] == '/') ++begin;
        if (!path[begin]) break;
        unsigned int end = begin;
        while (path[end] && path[end] != '/') ++end;
        const unsigned int length = end - begin;

        const char saved = path[end];
        path[end] = 0;
        bool present = Exists(path);
        path[end] = saved;
        const bool dots =
            (length == 1 && path[begin] == '.') || (length == 2 && path[begin] == '.' && path[begin + 1] == '.');
        if (!present && !dots && length < 256 && begin < kPathBuffer) {
            char folder[kPathBuffer];
            sal::MemoryCopy(folder, path, begin);
            folder[begin] = 0;
            // The folder text keeps its trailing separator, which opendir accepts.
            present = MatchInFolder(begin ? folder : ".", path + begin, length);
        }
        if (!present) return false;
        begin = end;
    }
    return true;
}

bool FullText(const CFileId& id, char* out)
{
    if (!id.GetFullName(out, kPathBuffer)) return false;
    ResolveNoCase(out);
    return true;
}

bool FullText(const CPath& folder, char* out)
{
    if (!sal::StrCopy(out, kPathBuffer, folder.c_str(), -1)) {
        out[0] = 0;
        return false;
    }
    ResolveNoCase(out);
    return true;
}

} // namespace qor::vyn::io::posix
