#pragma once
// The resource system's identity of a file: its folder, name and extension as
// case-insensitive names, with the case-sensitive file id they stand for
// cached beside them.

#include "vyn/io/FileId.h"
#include "vyn/strings/HashString.h"

namespace qor {

class resFileId {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    resFileId() = default;
    // From a full path text: the text goes through CFileId::SetFullName into
    // the cache, and the three names are the case-insensitive identities of
    // the cache's path, name and extension.
    explicit resFileId(const char* fullPath) { Set(fullPath); }
    // From the three names alone (as a resource stores them); the cache is
    // built on the first conversion.
    resFileId(const HStrNS& folder, const HStrNS& name, const HStrNS& ext)
        : mFolder(folder), mName(name), mExt(ext)
    {
    }

    void Set(const char* fullPath)
    {
        mFileId.SetFullName(fullPath);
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

    const HStrNS& GetFolder() const { return mFolder; }
    const HStrNS& GetName() const { return mName; }
    const HStrNS& GetExtension() const { return mExt; }

private:
    HStrNS mFolder;
    HStrNS mName;
    HStrNS mExt;
    mutable vyn::io::CFileId mFileId; // empty until first filled
};

} // namespace qor
