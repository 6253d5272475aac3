/*
 * Splits a full path at its last separator into a folder and a file name, and joins the parts back
 * into one text. All joins go through one helper that puts no separator between folder and name,
 * so the path text has to end with its own.
 */
#include "vyn/io/FileId.h"

#include "sal/libc.h"
#include "vyn/io/TextScratch.h"

namespace qor::vyn::io {

namespace {

// Joins path, name and ".ext" (when the extension is not empty) into `out`
// when the whole fits in `size` bytes with its terminator.
bool JoinFullName(const char* path, unsigned int pathLength, const char* name, unsigned int nameLength, const char* ext,
                  unsigned int extLength, char* out, unsigned int size)
{
    // Summed in 64 bits so that large path and name lengths cannot wrap around and pass the fit
    // test. With "a/", "b" and "txt" this gives 2 + 1 + 4 = 7, so `size` must be at least 8.
    const unsigned long long length =
        static_cast<unsigned long long>(pathLength) + nameLength + (extLength ? extLength + 1 : 0);
    if (!out || size == 0) return false;
    if (length + 1 > size) {
        // Callers that ignore the result still read a terminated, empty text.
        out[0] = 0;
        return false;
    }
    char* p = out;
    sal::MemoryCopy(p, path, pathLength);
    p += pathLength;
    sal::MemoryCopy(p, name, nameLength);
    p += nameLength;
    if (extLength) {
        *p++ = '.';
        sal::MemoryCopy(p, ext, extLength);
        p += extLength;
    }
    *p = 0;
    return true;
}

} // namespace

void CFileId::SetFullName(const char* fullName)
{
    if (!fullName) {
        mPath = CPath();
        mFileName = CFileName();
        return;
    }
    const char* slash = sal::StrRChr(fullName, '/');
    const char* backslash = sal::StrRChr(fullName, '\\');
    // The later separator wins when both kinds occur: "a/b\c.txt" splits at the backslash into
    // "a/b" and "c.txt".
    const char* sep = !backslash || (slash && slash > backslash) ? slash : backslash;
    if (!sep) {
        mPath = CPath();
        mFileName.Set(fullName);
        return;
    }
    const unsigned int pathLength = static_cast<unsigned int>(sep - fullName);
    CTextScratch path(static_cast<unsigned long long>(pathLength) + 1);
    // Without memory for the path the id becomes empty instead of keeping its former value.
    if (!path.Ok()) {
        mPath = CPath();
        mFileName = CFileName();
        return;
    }
    sal::MemoryCopy(path.Data(), fullName, pathLength);
    path.Data()[pathLength] = 0;
    mPath.Set(path.Data(), true);
    mFileName.Set(sep + 1);
}

unsigned int CFileId::GetFullNameLength() const
{
    const unsigned int extLength = mFileName.mExt.GetLength();
    return mPath.GetLength() + mFileName.mName.GetLength() + (extLength ? extLength + 1 : 0);
}

bool CFileId::GetFullName(char* out, unsigned int size) const
{
    return JoinFullName(mPath.c_str(), mPath.GetLength(), mFileName.mName.c_str(), mFileName.mName.GetLength(),
                        mFileName.mExt.c_str(), mFileName.mExt.GetLength(), out, size);
}

const char* CFileId::GetFullNameNoCopy() const
{
    // Shared by all calls: the next one overwrites the text, so two results cannot be used side by
    // side.
    static char sFullName[2048];
    // A text that does not fit is written as the empty text.
    (void)GetFullName(sFullName, sizeof(sFullName));
    return sFullName;
}

CFileId::HStr CFileId::GetFullName() const
{
    CTextScratch text(static_cast<unsigned long long>(GetFullNameLength()) + 1);
    if (!text.Ok() || !GetFullName(text.Data(), GetFullNameLength() + 1)) return HStr();
    return HStr(text.Data());
}

void CFileIdNS::_SetFileId(const CFileId& id)
{
    // The texts below are taken once from `id`; a later change to it shows only after another
    // call.
    mFileId = id;
    mPath = id.mPath.GetText().GetNS();
    mName = id.mFileName.mName.GetNS();
    mExt = id.mFileName.mExt.GetNS();
}

const char* CFileIdNS::GetFullNameNoCopy() const
{
    // Also overwritten by each call; a text over 1023 characters comes back empty.
    static char lStr[1024];
    JoinFullName(mPath.c_str(), mPath.GetLength(), mName.c_str(), mName.GetLength(), mExt.c_str(), mExt.GetLength(),
                 lStr, sizeof(lStr));
    return lStr;
}

CFileIdNS::HStr CFileIdNS::GetFileName() const
{
    const unsigned int nameLength = mName.GetLength();
    const unsigned int extLength = mExt.GetLength();
    if (extLength == 0) return mName;
    // The 2 covers the dot and the terminator: "ab" and "txt" need 7 bytes.
    CTextScratch text(static_cast<unsigned long long>(nameLength) + extLength + 2);
    if (!text.Ok() || !JoinFullName("", 0, mName.c_str(), nameLength, mExt.c_str(), extLength, text.Data(),
                                    nameLength + extLength + 2))
        return HStr();
    return HStr(text.Data());
}

} // namespace qor::vyn::io
