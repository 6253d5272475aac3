#pragma once
// The resource system's identity of a file: its folder, name and extension as
// case-insensitive names, with the case-sensitive file id they stand for
// cached beside them.
//
// Identity: two resource file ids name the same file when their three names
// are the same items, whatever their caches hold. The cache only remembers
// the letter case in which the id was made, for opening the file.

#include "vyn/io/FileId.h"
#include "vyn/strings/HashString.h"

namespace qor {

class resFileId {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    using HStrCS = vyn::HashString<vyn::CHStrMgrCS>;

    // Longest full name (terminator included) that GetFullText keeps.
    static constexpr unsigned int kFullNameSize = 1024;

    resFileId() = default;
    // From a full path text: the text goes through CFileId::SetFullName into
    // the cache, and the three names are the case-insensitive identities of
    // the cache's path, name and extension.
    explicit resFileId(const char* fullPath) { Set(fullPath); }
    // From a folder, a name and an extension text (null reads as empty): the
    // folder is normalised as a path, name and extension are taken as they
    // are. The cache keeps their letter case.
    resFileId(const char* path, const char* name, const char* extension)
    {
        vyn::io::CFileId id;
        id.mPath.Set(path, true);
        id.mFileName = vyn::io::CFileName(name, extension);
        SetFileId(id);
    }
    // From the three names alone (as a resource stores them); the caches
    // are built on first need.
    resFileId(const HStrNS& folder, const HStrNS& name, const HStrNS& ext) : mFolder(folder), mName(name), mExt(ext) {}

    // A copy takes the three names only: its caches start empty and are
    // rebuilt from the case-insensitive texts when first needed.
    resFileId(const resFileId& other) : mFolder(other.mFolder), mName(other.mName), mExt(other.mExt) {}
    resFileId& operator=(const resFileId& other)
    {
        if (this != &other) {
            mFolder = other.mFolder;
            mName = other.mName;
            mExt = other.mExt;
            mFileId = vyn::io::CFileId();
            mFullText = HStrCS();
        }
        return *this;
    }

    void Set(const char* fullPath)
    {
        vyn::io::CFileId id;
        id.SetFullName(fullPath);
        SetFileId(id);
    }

    // The cache becomes a copy of `fileId`; the three names become the
    // case-insensitive forms of its folder, name and extension.
    void SetFileId(const vyn::io::CFileId& fileId)
    {
        mFileId = fileId;
        mFullText = HStrCS();
        mFolder = mFileId.mPath.GetText().GetNS();
        mName = mFileId.mFileName.mName.GetNS();
        mExt = mFileId.mFileName.mExt.GetNS();
    }

    // A copy of the cached file id. An empty cache (empty path and empty file
    // name) is first rebuilt from the three names: the folder normalised as a
    // path, the name and extension taken as they are.
    operator vyn::io::CFileId() const
    {
        if (mFileId.mPath.IsEmpty() && mFileId.mFileName.IsEmpty()) {
            mFileId.mPath.Set(mFolder.c_str(), true);
            mFileId.mFileName = vyn::io::CFileName(mName.c_str(), mExt.c_str());
        }
        return mFileId;
    }

    // Folder text, name text and, when the extension is not empty, '.' and
    // the extension, written into the caller's `out` of `size` bytes. False,
    // with `out` the empty text when `size` allows, when the name does not
    // fit: opening nothing is safer than opening a cut name.
    [[nodiscard]] bool GetFullName(char* out, unsigned int size) const
    {
        if (!out || size == 0) return false;
        const unsigned int folder = mFolder.GetLength();
        const unsigned int name = mName.GetLength();
        const unsigned int ext = mExt.GetLength();
        const unsigned long long total = static_cast<unsigned long long>(folder) + name + (ext ? ext + 1ull : 0ull);
        if (total >= size) {
            out[0] = 0;
            return false;
        }
        out = Append(out, mFolder.c_str(), folder);
        out = Append(out, mName.c_str(), name);
        if (ext) {
            *out++ = '.';
            out = Append(out, mExt.c_str(), ext);
        }
        *out = 0;
        return true;
    }

    // The file name: the name text and, when the extension is not empty, '.'
    // and the extension (no folder), built in the caller's `out` of `size`
    // bytes. False, with `out` the empty text when `size` allows, when it
    // does not fit.
    [[nodiscard]] bool GetFileName(char* out, unsigned int size) const
    {
        if (!out || size == 0) return false;
        const unsigned int name = mName.GetLength();
        const unsigned int ext = mExt.GetLength();
        if (static_cast<unsigned long long>(name) + (ext ? ext + 1ull : 0ull) >= size) {
            out[0] = 0;
            return false;
        }
        out = Append(out, mName.c_str(), name);
        if (ext) {
            *out++ = '.';
            out = Append(out, mExt.c_str(), ext);
        }
        *out = 0;
        return true;
    }
    // The file name as a case-insensitive name; the empty name when it is
    // longer than kFullNameSize - 1 characters.
    HStrNS GetFileName() const
    {
        char text[kFullNameSize];
        return GetFileName(text, sizeof text) ? HStrNS(text) : HStrNS();
    }

    // The same full name kept by this id: built on first call and valid
    // while the id lives and keeps its names (an assignment replaces it). The
    // empty text when the names are empty or the name does not fit
    // kFullNameSize bytes.
    const char* GetFullText() const
    {
        if (mFullText.IsEmpty() && !IsEmpty()) {
            char text[kFullNameSize];
            if (GetFullName(text, sizeof text)) mFullText = HStrCS(text);
        }
        return mFullText.c_str();
    }

    const HStrNS& GetFolder() const { return mFolder; }
    const HStrNS& GetPath() const { return mFolder; }
    const HStrNS& GetName() const { return mName; }
    const HStrNS& GetExtension() const { return mExt; }

    bool IsEmpty() const { return mFolder.IsEmpty() && mName.IsEmpty() && mExt.IsEmpty(); }

    friend bool operator==(const resFileId& a, const resFileId& b)
    {
        return a.mFolder == b.mFolder && a.mName == b.mName && a.mExt == b.mExt;
    }
    friend bool operator!=(const resFileId& a, const resFileId& b) { return !(a == b); }

private:
    static char* Append(char* out, const char* text, unsigned int length)
    {
        for (unsigned int i = 0; i < length; ++i) out[i] = text[i];
        return out + length;
    }

    HStrNS mFolder;
    HStrNS mName;
    HStrNS mExt;
    mutable vyn::io::CFileId mFileId; // empty until first filled
    mutable HStrCS mFullText;         // empty until GetFullText
};

} // namespace qor
