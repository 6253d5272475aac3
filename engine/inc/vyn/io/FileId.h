#pragma once
// File ids: the name by which every loader and writer of the engine names a
// file, a folder path plus a file name. Ids are values copied by handle;
// equality is case-sensitive (three item comparisons).

#include "vyn/io/FileName.h"
#include "vyn/io/Path.h"

namespace qor::vyn::io {

class CFileId {
public:
    using HStr = HashString<CHStrMgrCS>;

    CFileId() = default;
    // Starts empty and calls SetFullName.
    explicit CFileId(const char* fullName) { SetFullName(fullName); }
    CFileId(const CPath& path, const CFileName& fileName) : mPath(path), mFileName(fileName) {}

    // Splits at the last separator ('/' or '\'): the text before it becomes
    // the normalised path, the text after it the file name (split at its last
    // '.'). Without a separator the path is empty; a text whose only
    // separator is its first character (/f.txt) also gets the empty path.
    void SetFullName(const char* fullName);

    // The path text, the name, then '.' and the extension when that is not
    // empty, in a static 2048-byte buffer that the next call overwrites. A
    // text that does not fit comes back empty (open nothing rather than a
    // stale or cut name).
    const char* GetFullNameNoCopy() const;

    // The same text written into `out`; false, with `out` set to the empty
    // text when `size` allows, when it does not fit in `size` bytes.
    [[nodiscard]] bool GetFullName(char* out, unsigned int size) const;
    // The full text as an interned case-sensitive string (any length).
    HStr GetFullName() const;
    // Characters of the full text, terminator excluded.
    unsigned int GetFullNameLength() const;

    bool IsEmpty() const { return mPath.IsEmpty() && mFileName.IsEmpty(); }

    friend bool operator==(const CFileId& a, const CFileId& b)
    {
        return a.mPath == b.mPath && a.mFileName == b.mFileName;
    }
    friend bool operator!=(const CFileId& a, const CFileId& b) { return !(a == b); }

    CPath mPath;
    CFileName mFileName;
};

// The case-insensitive form of a file id: the key under which package
// catalogues find files. Equality and order use only the three
// case-insensitive handles; the text of such a handle keeps the letter case in
// which the text was first interned.
class CFileIdNS {
public:
    using HStr = HashString<CHStrMgrNS>;

    CFileIdNS() = default;
    explicit CFileIdNS(const CFileId& id) { _SetFileId(id); }

    // Keeps `id` and derives the three case-insensitive handles from it.
    void _SetFileId(const CFileId& id);

    // Path, name, then '.' and the extension when not empty, in a static
    // 1024-byte buffer that the next call overwrites; empty when it does not fit.
    const char* GetFullNameNoCopy() const;
    // The case-insensitive string of the name, '.' and the extension when
    // that is not empty.
    HStr GetFileName() const;

    friend bool operator==(const CFileIdNS& a, const CFileIdNS& b)
    {
        return a.mPath == b.mPath && a.mName == b.mName && a.mExt == b.mExt;
    }
    friend bool operator!=(const CFileIdNS& a, const CFileIdNS& b) { return !(a == b); }
    // Over (path, name, extension), each by the identity of its item.
    friend bool operator<(const CFileIdNS& a, const CFileIdNS& b)
    {
        if (a.mPath != b.mPath) return a.mPath < b.mPath;
        if (a.mName != b.mName) return a.mName < b.mName;
        return a.mExt < b.mExt;
    }

    HStr mPath;
    HStr mName;
    HStr mExt;
    CFileId mFileId;
};

} // namespace qor::vyn::io
