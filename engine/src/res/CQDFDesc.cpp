#include "res/CQDFDesc.h"

#include "res/util_io.h"

namespace qor::res {

CQDFDesc::CQDFDesc(vyn::io::CFileSystem* files, const resFileId& file)
{
    if (file.GetFolder().IsEmpty() && file.GetName().IsEmpty() && file.GetExtension().IsEmpty()) return;
    // The name as requested: what saving writes and what the source info
    // shows.
    const vyn::io::CFileId requested = file;
    mFiles = files;
    if (mFiles && ResolveRes(*mFiles, file, mSource)) {
        vyn::io::IFileSystem* fs = mSource.mFileSystem;
        mResolved = fs->GetUniqueId(mSource.mServed, &mId);
        mPackaged = mResolved && mId.mContainer != mId.mFile;
        if (mPackaged && !fs->GetFileMD5(mSource.mServed, mContent)) mContent.Clear();
    }
    // The file system names the file as it served it (its path rewritten for
    // that file system); the descriptor keeps the name it was asked for.
    mId.mFile = requested;
}

const char* CQDFDesc::GetSourceInfo() const
{
    if (mSourceInfo.length() == 0) {
        // The longest full text a file id names a file by.
        char name[2048];
        if (mId.mFile.GetFullName(name, sizeof name)) mSourceInfo = dtl::string(name);
    }
    return mSourceInfo.c_str();
}

namespace {

// Names are compared without letter case, as the loader opens them: two
// spellings of one file are one document.
int CompareNoCase(const vyn::HashString<vyn::CHStrMgrCS>& a, const vyn::HashString<vyn::CHStrMgrCS>& b)
{
    if (a == b) return 0;
    const vyn::HashString<vyn::CHStrMgrNS> na = a.GetNS();
    const vyn::HashString<vyn::CHStrMgrNS> nb = b.GetNS();
    if (na == nb) return 0;
    return na < nb ? -1 : 1;
}

int CompareNoCase(const vyn::io::CFileId& a, const vyn::io::CFileId& b)
{
    if (const int c = CompareNoCase(a.mPath.GetText(), b.mPath.GetText())) return c;
    if (const int c = CompareNoCase(a.mFileName.mName, b.mFileName.mName)) return c;
    return CompareNoCase(a.mFileName.mExt, b.mFileName.mExt);
}

} // namespace

bool operator<(const CQDFDesc& a, const CQDFDesc& b)
{
    if (a.mId.mOffset != b.mId.mOffset) return a.mId.mOffset < b.mId.mOffset;
    if (const int c = CompareNoCase(a.mId.mContainer, b.mId.mContainer)) return c < 0;
    if (a.mContent != b.mContent) return a.mContent < b.mContent;
    if (a.mResolved != b.mResolved) return !a.mResolved;
    if (a.mResolved) return false;
    return CompareNoCase(a.mId.mFile, b.mId.mFile) < 0;
}

} // namespace qor::res
