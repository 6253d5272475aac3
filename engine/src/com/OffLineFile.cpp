// The files of the offline stores (com/OffLineFile.h).
#include "com/OffLineFile.h"

#include <cstring>
#include <utility>

#include "res/util_io.h"
#include "sal/libc/stringOps.h"
#include "vyn/io/FileSystem.h"

namespace qor::com {

namespace {

vyn::io::IStdFilesystem* StdFiles()
{
    vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
    return files ? files->mStdFileSystem : nullptr;
}

} // namespace

bool TOffLineFile::SetPath(const char* folder, const char* format, const vyn::HashString<vyn::CHStrMgrNS>& name,
                           int index)
{
    mPath[0] = '\0';
    mKnownMissing = false;
    const char* text = name.c_str();
    // The name comes from the configuration: it names a file, never a folder.
    if (std::strpbrk(text, "/\\") || std::strstr(text, "..") || !folder) return false;
    char file[kNameSize];
    const int nameLength = sal::SPrintf(file, sizeof(file), format, text, index);
    if (nameLength < 0 || static_cast<unsigned>(nameLength) >= sizeof(file)) return false;
    const unsigned folderLength = sal::StrLength(folder);
    const bool slash = folderLength > 0 && folder[folderLength - 1] != '/';
    const int length = sal::SPrintf(mPath, sizeof(mPath), slash ? "%s/%s" : "%s%s", folder, file);
    if (length < 0 || static_cast<unsigned>(length) >= sizeof(mPath)) {
        mPath[0] = '\0';
        return false;
    }
    return true;
}

bool TOffLineFile::Load(res::CUnmanagedRes& out)
{
    out = res::CUnmanagedRes();
    vyn::io::IStdFilesystem* files = StdFiles();
    if (!files || !IsSet() || mKnownMissing) return false;
    const vyn::io::CFileId id(mPath);
    if (!files->FileExists(id)) {
        mKnownMissing = true;
        return false;
    }
    vyn::IInputStream* in = files->OpenInputStream(id);
    if (!in) return false;
    res::CUnmanagedRes document;
    const bool loaded = res::LoadRes(in, document);
    (void)files->CloseInputStream(in);
    if (!loaded || !document.HasData()) return false;
    out = std::move(document);
    return true;
}

bool TOffLineFile::Save(const res::EditRes& document, EWrite write)
{
    vyn::io::IStdFilesystem* files = StdFiles();
    if (!files || !IsSet()) return false;
    // Whatever the write comes to, the file is looked for again.
    mKnownMissing = false;
    // Built before the file is opened: a document that cannot be built
    // leaves the file untouched.
    res::CUnmanagedRes binary;
    if (!document.Binarize(binary)) return false;
    // The standard file system writes a new file beside the old one and
    // renames it over the old one when the stream closes completely.
    const vyn::io::EOpenMode mode = write == EWrite::eDurable ? vyn::io::OM_WRITE : vyn::io::OM_WRITE_CACHE;
    vyn::IOutputStream* out = files->OpenOutputStream(vyn::io::CFileId(mPath), mode);
    if (!out) return false;
    const bool saved = res::SaveRes(out, static_cast<const res::CRes&>(binary), res::eCompressionNone, true);
    const bool closed = files->CloseOutputStream(out);
    return saved && closed;
}

} // namespace qor::com
