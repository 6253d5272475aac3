/*
 * Carries out operations on one package through the engine's package file system, and does the
 * disk side with POSIX calls. OpenAt mounts a header in mFs, which listing, checking, reading and
 * changing all share, so StartFiles and a successful open must come first and Close must follow a
 * change. Walk gives List, CheckContents and Unpack the stored names, and Read gives them the
 * bytes. Create fills a package in a temporary folder through Write, closes it and then moves its
 * files into place. Unpack writes each file out relative to open folder descriptors.
 */
#include "PakTool.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "ToolIO.h"
#include "dtl/vector.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/streams/CMD5.h"

namespace qor::tools {

namespace {

using vyn::io::CFileId;
using vyn::io::CFileName;
using vyn::io::CPath;

// Compares without regard to letter case. The length test comes first because the subtraction
// would wrap around for a string shorter than the tail.
bool EndsWith(const std::string& s, const char* tail)
{
    const std::size_t n = strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Appends directly to `folder`, which must therefore be empty or end with a separator. The dot is
// written only for a non-empty extension, so a name parsed from "x." comes out as "x".
std::string FullName(const std::string& folder, const CFileName& file)
{
    std::string name = folder + file.GetName().c_str();
    const char* ext = file.GetExtension().c_str();
    if (*ext) name += std::string(".") + ext;
    return name;
}

// A digest as 32 hex digits, in the byte order MD5 tools print.
std::string Hex(const vyn::THashValue<4>& digest)
{
    unsigned char bytes[16];
    digest.ToBytes(bytes);
    std::string out;
    // Room for two digits and the terminating zero. The padding keeps leading zeros, so the byte
    // 10 gives "0a" and 16 bytes give exactly 32 characters.
    char hex[3];
    for (unsigned char b : bytes) {
        snprintf(hex, sizeof hex, "%02x", b);
        out += hex;
    }
    return out;
}

// Goes depth first and appends to `out` without clearing it. `folder` is empty for the root and
// otherwise ends with '/'. Names come in the order the package enumerates them, so callers that
// need a fixed order sort afterwards.
void Walk(vyn::io::IFileSystem* fs, const std::string& folder, std::vector<std::string>& out)
{
    dtl::vector<CFileName> files;
    dtl::vector<CPath> folders;
    // A folder the package cannot enumerate adds nothing to the walk.
    if (!fs->EnumeratePath(CPath(folder.c_str(), true), files, folders)) return;
    for (const CFileName& f : files) out.push_back(FullName(folder, f));
    for (const CPath& sub : folders) {
        std::string child = folder + sub.c_str();
        // A subfolder may come with or without its final slash: "gfx" and "gfx/" below "data/"
        // both become "data/gfx/", ready for FullName to append to.
        if (!child.empty() && child.back() != '/') child += '/';
        Walk(fs, child, out);
    }
}

// Writes `name` (one component) inside the open folder `dirFd` by way of a
// temporary beside it. renameat replaces a symbolic link of that name
// itself, never what it points to.
bool WriteInFolder(int dirFd, const std::string& name, const std::vector<unsigned char>& data, const std::string& shown)
{
    std::random_device rd;
    std::string temp;
    int fd = -1;
    // O_EXCL makes the open fail with EEXIST when the temporary name is taken, and only that error
    // is worth another random suffix. Any other one, such as a missing permission, ends the loop
    // at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[16];
        snprintf(suffix, sizeof suffix, "%08x", rd());
        temp.assign(1, '.');
        // Cutting the name at 200 bytes keeps the temporary at 214 at most (1 + 200 + 5 + 8),
        // below the usual limit of 255 bytes for one component. The final name is not cut.
        temp.append(name, 0, 200);
        temp.append(".qpak");
        temp.append(suffix);
        fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        Error("%s: cannot create: %s", shown.c_str(), strerror(errno));
        return false;
    }
    // The data is synced before the rename, so that the final name does not come to stand for
    // content that has not reached the disk.
    bool ok = WriteAll(fd, data.data(), data.size()) && fsync(fd) == 0;
    // Saved before close, which may overwrite errno, so that the message can still give the cause
    // of a failed write or sync.
    const int err = errno;
    // close stands on the left so that it runs after a failed write too. Its own failure also
    // counts, as some file systems report write errors only there.
    ok = ::close(fd) == 0 && ok;
    if (ok && renameat(dirFd, temp.c_str(), dirFd, name.c_str()) == 0) return true;
    Error("%s: cannot write: %s", shown.c_str(), strerror(ok ? errno : err));
    unlinkat(dirFd, temp.c_str(), 0);
    return false;
}

// Opens (making it when missing) the folder `part` inside `dirFd` without
// following a symbolic link.
int EnterFolder(int dirFd, const std::string& part)
{
    // EEXIST may also mean a file or a symbolic link of that name. The open below then fails
    // through O_DIRECTORY or O_NOFOLLOW. The caller owns the returned descriptor, and -1 means
    // failure.
    if (mkdirat(dirFd, part.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    return openat(dirFd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Splits at both separators and drops empty parts, so "a//b\c/" gives "a", "b" and "c". An empty
// name, or one made of separators alone, gives no parts.
std::vector<std::string> SplitName(const std::string& name)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (end > start) parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The files of package `base` in `folder`: the header and its data files.
std::vector<std::string> PackageFiles(const std::string& folder, const std::string& base)
{
    std::vector<std::string> out;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return out;
    const std::string header = base + ".pakh";
    const std::string data = base + ".pakd";
    while (const dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n == header) {
            // Exactly three digits must follow: for the base "lvl", "lvl.pakd000" is taken, but
            // "lvl.pakd0000" and "lvl.pakd00x" are not. The length is tested first, which keeps
            // the range for all_of inside the name.
            out.push_back(n);
        } else if (n.size() == data.size() + 3 && n.compare(0, data.size(), data) == 0 &&
                   std::all_of(n.begin() + data.size(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            out.push_back(n);
        }
    }
    closedir(dir);
    return out;
}

// `folder` must end with '/'. rmdir removes only an empty folder, so it stays when it holds
// something that is not in `files`.
void RemoveFolderWith(const std::string& folder, const std::vector<std::string>& files)
{
    for (const std::string& f : files) ::unlink((folder + f).c_str());
    ::rmdir(folder.c_str());
}

} // namespace

// Splits the path at its last slash: "/work/maps/lvl.pakh" gives the folder "/work/maps/" and the
// base name "lvl". A path that ends with a slash leaves the base name empty, which OpenAt refuses.
// Nothing is opened here.
CPakTool::CPakTool(const std::string& package)
{
    std::string path = package;
    if (EndsWith(path, ".pakh")) path.resize(path.size() - 5);
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) path = JoinPath(cwd, path);
    }
    const std::size_t slash = path.rfind('/');
    mFolder = path.substr(0, slash + 1);
    mBaseName = path.substr(slash + 1);
    mHeader = mFolder + mBaseName + ".pakh";
}

// Makes no Flush call and reports nothing, so a command that changed the package must call Close
// itself to learn whether the changes were written.
CPakTool::~CPakTool() { vyn::io::DestroyPackagerFilesystem(mFs); }

bool CPakTool::StartFiles()
{
    vyn::io::CFileSystem* stack = vyn::io::CFileSystem::GetInstance();
    char cwd[PATH_MAX];
    if (!stack || !getcwd(cwd, sizeof cwd)) {
        Error("cannot start the engine's file system");
        return false;
    }
    return stack->Init(CPath((std::string(cwd) + "/").c_str(), true));
}

// Parses the name into a CFileId, as Read and Write do, and joins it again with FullName, as Walk
// does. It needs no open package.
std::string CPakTool::StoredName(const std::string& name)
{
    const CFileId id(name.c_str());
    return FullName(id.mPath.c_str(), id.mFileName);
}

std::string CPakTool::StoredKey(const std::string& name)
{
    std::string key = StoredName(name);
    // Only the ASCII letters are folded, whatever the locale, so "Data/A.TXT" becomes "data/a.txt"
    // while the bytes of other characters stay as they are.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

bool CPakTool::Exists() const
{
    struct stat st;
    return stat(mHeader.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CPakTool::OpenAt(const std::string& header, unsigned int maxDataFileSize, bool mustExist)
{
    struct stat st;
    // Create passes false because its header does not exist yet. For the other commands this test
    // runs before the mount, so that a mistyped path is reported and not taken for a new package.
    if (mustExist && (stat(header.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
        Error("%s: no such package", header.c_str());
        return false;
    }
    if (mBaseName.empty()) {
        Error("%s: a package needs a name", header.c_str());
        return false;
    }
    // The tool is its own program: the stack StartFiles started is its one
    // file system.
    vyn::io::CFileSystem* stack = vyn::io::CFileSystem::GetInstance();
    mFs = stack ? vyn::io::CreatePackagerFilesystemForWritting(*stack, CFileId(header.c_str()), maxDataFileSize)
                : nullptr;
    if (!mFs) {
        Error("%s: the package is damaged (its header cannot be read, or a data file is missing or does not "
              "hold what the header lists); it is left as it is",
              header.c_str());
        return false;
    }
    return true;
}

bool CPakTool::Open() { return OpenAt(mHeader, 0, true); }

bool CPakTool::Close()
{
    // With nothing open this succeeds, which lets Create call Close even after OpenAt failed.
    // Otherwise mFs is reset after the destroy, so that the destructor does not destroy the same
    // object twice.
    if (!mFs) return true;
    const bool ok = mFs->Flush();
    vyn::io::DestroyPackagerFilesystem(mFs);
    mFs = nullptr;
    if (!ok) Error("%s: the package could not be written completely", mHeader.c_str());
    return ok;
}

bool CPakTool::List(std::vector<TEntry>& out) const
{
    std::vector<std::string> names;
    Walk(mFs, "", names);
    // The order is by byte value, so upper-case names come before lower-case ones.
    std::sort(names.begin(), names.end());
    bool ok = true;
    for (const std::string& name : names) {
        TEntry e{name, 0, "-"};
        std::vector<unsigned char> data;
        // The digest is that of the bytes as extracted, so that it can be
        // compared with any MD5 tool; the package's own key for a resource
        // document is the digest the document carries, which differs.
        if (Read(name, data)) {
            e.mSize = static_cast<unsigned int>(data.size());
            vyn::THashValue<4> digest;
            vyn::ComputeMD5(data.data(), static_cast<unsigned int>(data.size()), digest);
            e.mDigest = Hex(digest);
        } else {
            // A content that cannot be read is listed with its recorded size
            // when the package knows it, 0 otherwise.
            if (!mFs->GetFileSize(CFileId(name.c_str()), e.mSize)) e.mSize = 0;
            ok = false;
        }
        out.push_back(e);
    }
    return ok;
}

bool CPakTool::CheckContents() const
{
    std::vector<std::string> names;
    Walk(mFs, "", names);
    for (const std::string& name : names) {
        const CFileId id(name.c_str());
        vyn::THashValue<4> key;
        std::vector<unsigned char> data;
        bool ok = mFs->GetFileMD5(id, key) && Read(name, data);
        if (ok) {
            // A content is stored under its MD5, or a resource document under
            // the digest it ends with, which is the MD5 of what precedes it.
            const auto size = static_cast<unsigned int>(data.size());
            vyn::THashValue<4> digest;
            vyn::ComputeMD5(data.data(), size, digest);
            ok = digest == key;
            // The second form needs the 16 digest bytes and at least 4 before them. For a document
            // of 100 bytes, the MD5 of the first 84 must equal the key, and so must the digest
            // held in bytes 84 to 99.
            if (!ok && size >= 20) {
                vyn::ComputeMD5(data.data(), size - 16, digest);
                ok = digest == key && vyn::THashValue<4>::FromBytes(data.data() + size - 16) == key;
            }
        }
        if (!ok) {
            Error("%s: the package is damaged: '%s' does not read back as stored; it is left as it is", mHeader.c_str(),
                  name.c_str());
            return false;
        }
    }
    return true;
}

bool CPakTool::Read(const std::string& name, std::vector<unsigned char>& out) const
{
    const CFileId id(name.c_str());
    if (!mFs->FileExists(id)) {
        Error("%s: no file '%s' in the package", mHeader.c_str(), name.c_str());
        return false;
    }
    vyn::IInputStream* in = mFs->OpenInputStream(id);
    if (!in) {
        Error("%s: the data of '%s' cannot be read", mHeader.c_str(), name.c_str());
        return false;
    }
    // Cleared only once the stream is open, so an earlier failure leaves the caller's data alone.
    // The loop then appends up to 64 KiB at a time until the stream returns 0.
    out.clear();
    unsigned char buffer[65536];
    while (unsigned int got = in->Read(buffer, sizeof buffer)) out.insert(out.end(), buffer, buffer + got);
    static_cast<void>(mFs->CloseInputStream(in)); // read already; nothing to lose
    unsigned int size = 0;
    // A stream that breaks off early also ends the loop with 0, so the total is compared with the
    // recorded size. When the package gives no size, the test is left out.
    if (mFs->GetFileSize(id, size) && size != out.size()) {
        Error("%s: '%s' holds %zu of its %u bytes", mHeader.c_str(), name.c_str(), out.size(), size);
        return false;
    }
    return true;
}

bool CPakTool::Write(const std::string& name, const std::vector<unsigned char>& data)
{
    const CFileId id(name.c_str());
    vyn::IOutputStream* out = mFs->OpenOutputStream(id, vyn::io::OM_WRITE);
    if (!out) {
        Error("%s: cannot store '%s'", mHeader.c_str(), name.c_str());
        return false;
    }
    const auto size = static_cast<unsigned int>(data.size());
    // The size is tested before Write is reached, because a content of 4 GiB or more would have
    // been cut by the cast to 32 bits.
    const bool written = data.size() <= 0xFFFFFFFFu && out->Write(data.data(), size) == size;
    // The stream is closed even after a failed write, and the file counts as stored only when the
    // close succeeds too.
    const bool stored = mFs->CloseOutputStream(out);
    if (!written || !stored) {
        Error("%s: '%s' could not be stored", mHeader.c_str(), name.c_str());
        return false;
    }
    return true;
}

bool CPakTool::Remove(const std::string& name)
{
    const CFileId id(name.c_str());
    if (!mFs->FileExists(id)) {
        Error("%s: no file '%s' in the package", mHeader.c_str(), name.c_str());
        return false;
    }
    if (!mFs->RemoveFile(id)) {
        Error("%s: '%s' could not be removed", mHeader.c_str(), name.c_str());
        return false;
    }
    return true;
}

bool CPakTool::Create(const std::string& folder, const std::vector<std::string>& files, unsigned int maxDataFileSize)
{
    if (!MakeFolders(mFolder)) return false;
    // Building beside the final place keeps the later renames within one file system. mkdtemp
    // replaces the six X in the string itself, so `temp` then holds the real folder name.
    std::string temp = mFolder + "." + mBaseName + ".qpakXXXXXX";
    if (!mkdtemp(temp.data())) {
        Error("%s: cannot make a folder to build in: %s", mFolder.c_str(), strerror(errno));
        return false;
    }
    temp += "/";
    bool ok = OpenAt(temp + mBaseName + ".pakh", maxDataFileSize, false);
    for (std::size_t i = 0; ok && i < files.size(); ++i) {
        std::vector<unsigned char> data;
        ok = ReadWholeFile(JoinPath(folder, files[i]), data) && Write(files[i], data);
    }
    // Close runs whatever happened before, and it must come ahead of PackageFiles because it is
    // what flushes the package to disk.
    ok = Close() && ok;
    const std::vector<std::string> built = PackageFiles(temp, mBaseName);
    if (!ok) {
        RemoveFolderWith(temp, built);
        return false;
    }
    // The new package is complete: the old one goes, header first, so that
    // no header ever describes data files of the other package.
    std::vector<std::string> old = PackageFiles(mFolder, mBaseName);
    std::stable_partition(old.begin(), old.end(), [](const std::string& f) { return EndsWith(f, ".pakh"); });
    // Every old data file goes, not only those about to be replaced: if the old package had 000 to
    // 002 and the new one has just 000, the other two would stay behind.
    for (const std::string& f : old) ::unlink((mFolder + f).c_str());
    std::vector<std::string> order = built;
    // ... and the new header comes last, once its data files are in place.
    std::stable_partition(order.begin(), order.end(), [](const std::string& f) { return !EndsWith(f, ".pakh"); });
    for (const std::string& f : order) {
        if (::rename((temp + f).c_str(), (mFolder + f).c_str()) != 0) {
            Error("%s: cannot move the new package into place: %s", (mFolder + f).c_str(), strerror(errno));
            return false;
        }
    }
    ::rmdir(temp.c_str());
    return true;
}

bool CPakTool::Unpack(const std::string& folder) const
{
    if (!MakeFolders(folder)) return false;
    // The target folder itself may be reached through a symbolic link, since O_NOFOLLOW is not
    // given here. Below it, each folder is opened relative to the descriptor of its parent.
    const int rootFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        Error("%s: cannot open folder: %s", folder.c_str(), strerror(errno));
        return false;
    }
    std::vector<std::string> names;
    Walk(mFs, "", names);
    std::sort(names.begin(), names.end());
    bool ok = true;
    for (const std::string& name : names) {
        const std::vector<std::string> parts = SplitName(name);
        if (!IsSafeRelativeName(name) || parts.empty()) {
            Error("%s: '%s' would lead out of %s, refused", mHeader.c_str(), name.c_str(), folder.c_str());
            ok = false;
            continue;
        }
        std::vector<unsigned char> data;
        if (!Read(name, data)) {
            ok = false;
            continue;
        }
        // Works on a copy because the loop closes each folder once the next is open, and rootFd is
        // needed for the next file. For "a/b/c.txt" it enters "a", then "b", and leaves "c.txt" to
        // WriteInFolder; a name of one part skips the loop.
        int dirFd = dup(rootFd);
        for (std::size_t i = 0; dirFd >= 0 && i + 1 < parts.size(); ++i) {
            const int next = EnterFolder(dirFd, parts[i]);
            ::close(dirFd);
            dirFd = next;
        }
        if (dirFd < 0) {
            Error("%s: cannot make its folder (or a part of it is a symbolic link): %s", JoinPath(folder, name).c_str(),
                  strerror(errno));
            ok = false;
            continue;
        }
        // The call stands left of && so that this file is written even when an earlier one failed;
        // one failure still makes the whole result false.
        ok = WriteInFolder(dirFd, parts.back(), data, JoinPath(folder, name)) && ok;
        ::close(dirFd);
    }
    ::close(rootFd);
    return ok;
}

} // namespace qor::tools
