// Reading and writing the package header: the catalogue of folders and file
// records around the data-files block.

#include <cstring>

#include "vyn/Notify.h"
#include "vyn/io/File.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/io/PakCommon.h"
#include "vyn/io/PakSortedTable.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/streams/StreamIO.h"
#include "vyn/strings/crc32.h"

namespace qor::vyn::io {

namespace {

using HStrNS = CPackagerFileSystem::HStrNS;
using HStrCS = CPackagerFileSystem::HStrCS;

// First size of the buffer a header is built in; it grows as needed.
constexpr unsigned int kHeaderStartSize = 0x1000;
// Largest header file read into memory.
constexpr long long kMaxHeaderSize = 0x7FFFFFFFll;

// A count: a stream that has ended reads as 0 (an empty package written
// without a root has its folder count where a reader expects the top-level
// count, and nothing after it). A count cut short is damage.
bool ReadCount(IInputStream* stream, unsigned int& value)
{
    unsigned char b[4];
    const unsigned int got = ReadSome(stream, b, 4);
    value = got == 4 ? LoadU32(b) : 0;
    return got == 0 || got == 4;
}

unsigned int Padding(unsigned int length) { return (4 - (length + 1) % 4) % 4; }

// The case-insensitive string of `text` after its first `count` characters.
HStrNS DropPrefix(const HStrNS& text, unsigned int count)
{
    if (text.GetLength() <= count) return HStrNS();
    return HStrNS(text.c_str() + count, text.GetLength() - count);
}

// An id as the reader takes it: a text the reader would refuse is not
// written, so a header that was written can always be read back.
bool WriteID(IOutputStream& out, const char* text, unsigned int length)
{
    if (length > CPackagerFileSystem::kMaxIdLength || std::memchr(text, 0, length)) return false;
    static const unsigned char kZeros[4] = {0, 0, 0, 0};
    return WriteU32(&out, length) && out.Write(text, length) == length && out.Write(kZeros, 1) == 1 &&
           out.Write(kZeros, Padding(length)) == Padding(length);
}

template <class TStr> bool WriteID(IOutputStream& out, const TStr& id)
{
    return WriteID(out, id.c_str(), id.GetLength());
}

// The text of one id, as stored. It is bounded by kMaxIdLength and may not
// hold a zero byte.
struct TIdText {
    char mText[CPackagerFileSystem::kMaxIdLength + 1];
    unsigned int mLength = 0;

    [[nodiscard]] bool Read(IInputStream* stream)
    {
        mLength = 0;
        unsigned char lengthBytes[4];
        if (!ReadExact(stream, lengthBytes, 4)) return false;
        const unsigned int length = LoadU32(lengthBytes);
        if (length > CPackagerFileSystem::kMaxIdLength || !ReadExact(stream, mText, length + 1)) return false;
        const unsigned int padding = Padding(length);
        unsigned char scratch[4];
        if (padding && !ReadExact(stream, scratch, padding)) return false;
        if (std::memchr(mText, 0, length)) return false;
        mText[length] = 0;
        mLength = length;
        return true;
    }
    // The text after its first `count` characters.
    const char* After(unsigned int count) const { return count < mLength ? mText + count : ""; }
    // True when the text holds a folder separator (the engine reads '\\' as
    // one too): it cannot be one name.
    bool HoldsSeparator() const
    {
        return std::memchr(mText, '/', mLength) != nullptr || std::memchr(mText, '\\', mLength) != nullptr;
    }
};

// Reads one id into `out`, the empty string whenever the id is refused.
template <class TStr> bool ReadID(TStr& out, IInputStream* stream)
{
    TIdText text;
    const bool ok = text.Read(stream);
    out = ok ? TStr(text.mText, text.mLength) : TStr();
    return ok;
}

} // namespace

bool CPackagerFileSystem::CFolder::Read(IInputStream* stream, CPakDFilesManager& dataFiles, unsigned int baseLength)
{
    if (!ReadID(mParent, stream)) return false;
    if (baseLength) mParent = DropPrefix(mParent, baseLength);

    unsigned int files = 0;
    if (!ReadCount(stream, files)) return false;
    // Hints, capped so that a forged count reserves little: the tables grow
    // on demand and check it.
    (void)mFiles.reserve(files < pak::kReserveCap ? files : pak::kReserveCap);
    struct {
        TIdText mPath, mName, mExt;
    } texts;
    for (unsigned int i = 0; i < files; ++i) {
        unsigned char modified[8];
        CFileInfo info;
        unsigned char digest[16];
        if (!ReadExact(stream, modified, 8) || !texts.mPath.Read(stream) || !texts.mName.Read(stream) ||
            !texts.mExt.Read(stream) || !ReadExact(stream, digest, 16))
            return false;
        // A name or an extension holding a separator names no file of this
        // folder: no look-up could find it, and a listing would hand out a
        // path as a file name.
        if (texts.mName.HoldsSeparator() || texts.mExt.HoldsSeparator()) return false;
        // The key finds and sorts the record whatever the letter case; the
        // id keeps the texts exactly as stored (the path too is taken as it
        // stands, for the folder check below), which listings hand out.
        const CFileIdNS key(
            CFileId(CPath(texts.mPath.After(baseLength), false), CFileName(texts.mName.mText, texts.mExt.mText)));
        info.mModified.mLow = LoadU32(modified);
        info.mModified.mHigh = LoadU32(modified + 4);
        const THashValue<4> hash = THashValue<4>::FromBytes(digest);
        info.mEntry = hash.IsZero() ? nullptr : dataFiles.FindEntry(hash);
        if (!mFiles.mVector.push_back(TFileRecord(key, info))) return false;
    }
    mFiles.sort();
    // One record per file: a second record under the same key could never
    // be found, and its content reference would never be given back.
    for (unsigned int i = 1; i < mFiles.size(); ++i)
        if (mFiles[i].first == mFiles[i - 1].first) return false;

    unsigned int children = 0;
    if (!ReadCount(stream, children)) return false;
    (void)mSubFolders.reserve(children < pak::kReserveCap ? children : pak::kReserveCap); // a hint, as above
    for (unsigned int i = 0; i < children; ++i) {
        HStrCS name;
        if (!ReadID(name, stream) || !mSubFolders.push_back(name)) return false;
    }
    return true;
}

bool CPackagerFileSystem::_ReadHeader()
{
    IStdFilesystem* fs = pak::StdFs(mStack);
    CFile* file = fs ? fs->OpenFile(mFileId, OM_READ) : nullptr;
    if (!file) return false;
    const long long size = file->GetSize();
    unsigned char* image = nullptr;
    bool read = false;
    if (size >= 4 && size <= kMaxHeaderSize) {
        image = static_cast<unsigned char*>(mem::Alloc(static_cast<unsigned int>(size), mem::kDefaultCategory));
        read = image && ReadExact(file, image, static_cast<unsigned int>(size));
    }
    // The header was only read: closing it stores nothing.
    (void)fs->CloseFile(file);
    const bool ok = read && ParseHeader(image, static_cast<unsigned int>(size));
    mem::Free(image);
    if (!ok) QOR_CHECK(false, "package header %s cannot be used", mFileId.GetFullNameNoCopy());
    return ok;
}

bool CPackagerFileSystem::ParseHeader(const unsigned char* image, unsigned int size)
{
    if (!image || size < 4 || !mFolders.empty() || mDataFiles.GetDataFileCount() || mDataFiles.GetEntryCount())
        return false;
    if (ComputeCRC32(image, size - 4) != LoadU32(image + size - 4)) return false;

    const HStrNS givenBase = mBaseFolder;
    CMemInputStream stream(image, size - 4);
    unsigned char magic[4];
    if (!ReadExact(&stream, magic, 4) || LoadU32(magic) != kMagic) return false;
    if (!mDataFiles.Load(&stream, mReadOnly)) return false;

    bool ok = true;
    unsigned int topLevel = 0;
    ok = ReadCount(&stream, topLevel);
    HStrNS onlyTopLevel;
    for (unsigned int i = 0; ok && i < topLevel; ++i) {
        HStrNS name;
        ok = ReadID(name, &stream);
        if (i == 0) onlyTopLevel = name;
    }
    // A package with one top-level folder (one platform's data) shows that
    // folder as its root.
    if (ok && mReadOnly && mBaseFolder.IsEmpty() && topLevel == 1)
        mBaseFolder = CPath(onlyTopLevel.c_str(), true).GetText().GetNS();

    unsigned int folders = 0;
    if (ok) ok = ReadCount(&stream, folders);
    if (ok) (void)mFolders.reserve(folders < pak::kReserveCap ? folders : pak::kReserveCap); // a hint, as above
    const unsigned int base = mReadOnly ? mBaseFolder.GetLength() : 0;
    for (unsigned int i = 0; ok && i < folders; ++i) {
        CFolder* folder = _NewFolder();
        HStrNS key;
        if (!folder || !ReadID(key, &stream)) {
            _DeleteFolder(folder);
            ok = false;
            break;
        }
        bool keep = true;
        if (base) {
            const HStrNS prefix = base < key.GetLength() ? HStrNS(key.c_str(), base) : key;
            keep = prefix == mBaseFolder;
        }
        // A folder outside the base is read only to be passed over.
        ok = folder->Read(&stream, mDataFiles, keep ? base : 0);
        if (ok && keep) {
            if (base) key = DropPrefix(key, base);
            // A file is looked up by its path in the folder of that path: a
            // record whose path is another folder's could never be found.
            for (unsigned int f = 0; ok && f < folder->mFiles.size(); ++f) ok = folder->mFiles[f].first.mPath == key;
            if (ok) ok = pak::Insert(mFolders, key, folder) != nullptr;
            if (ok) continue;
        }
        _DeleteFolder(folder);
    }
    if (ok) {
        mFolders.sort();
        for (unsigned int i = 1; ok && i < mFolders.size(); ++i) ok = !(mFolders[i].first == mFolders[i - 1].first);
    }
    if (!ok) {
        // Nothing of a rejected header is used.
        _ClearCatalogue();
        mDataFiles.Clear();
        mBaseFolder = givenBase;
        return false;
    }
    if (!mReadOnly) _RecountReferences();
    mHeaderDirty = false;
    return true;
}

void CPackagerFileSystem::_RecountReferences()
{
    mDataFiles.ResetRefCounts();
    for (auto& folder : mFolders)
        for (auto& record : folder.second->mFiles)
            if (record.second.mEntry) mDataFiles.AddRef(record.second.mEntry);
}

bool CPackagerFileSystem::_BuildHeader(IOutputStream& out)
{
    if (!WriteU32(&out, kMagic) || !mDataFiles.Save(&out)) return false;
    if (const CFolder* root = _FindFolder(HStrNS())) {
        if (!WriteU32(&out, root->mSubFolders.size())) return false;
        for (const HStrCS& name : root->mSubFolders)
            if (!WriteID(out, name)) return false;
    }
    if (!WriteU32(&out, mFolders.size())) return false;
    for (const auto& pair : mFolders) {
        const CFolder* folder = pair.second;
        if (!WriteID(out, pair.first) || !WriteID(out, folder->mParent) || !WriteU32(&out, folder->mFiles.size()))
            return false;
        for (const auto& record : folder->mFiles) {
            unsigned char digest[16] = {};
            if (record.second.mEntry) mDataFiles.GetHash(record.second.mEntry).ToBytes(digest);
            // The texts as stored; the key's spelling may be another name's.
            const CFileId& id = record.first.mFileId;
            if (!WriteU32(&out, record.second.mModified.mLow) || !WriteU32(&out, record.second.mModified.mHigh) ||
                !WriteID(out, id.mPath.GetText()) || !WriteID(out, id.mFileName.mName) ||
                !WriteID(out, id.mFileName.mExt) || out.Write(digest, 16) != 16)
                return false;
        }
        if (!WriteU32(&out, folder->mSubFolders.size())) return false;
        for (const HStrCS& name : folder->mSubFolders)
            if (!WriteID(out, name)) return false;
    }
    return true;
}

bool CPackagerFileSystem::_WriteHeaderFile(const unsigned char* data, unsigned int size)
{
    IStdFilesystem* fs = pak::StdFs(mStack);
    // Write mode of the standard file system writes a temporary file beside
    // the header and renames it over the old one at close, once every byte is
    // stored: a failed write never leaves the package without its header.
    CFile* file = fs ? fs->OpenFile(mFileId, OM_WRITE) : nullptr;
    if (!file) return false;
    const bool written = file->Write(data, size) == size;
    const bool closed = fs->CloseFile(file);
    return written && closed;
}

bool CPackagerFileSystem::_FlushHeader(bool force)
{
    if (mReadOnly) return false;
    if (!(mHeaderDirty && force) && !mDataFiles.NeedFlush()) return true;
    // A header must never list contents that are not in the data files.
    if (!QOR_CHECK(mDataFiles.Flush(), "package %s: data files could not be written", mFileId.GetFullNameNoCopy()))
        return false;

    // Sized to what is written: most headers are a few kilobytes.
    CDynamicMemOutputStream out(kHeaderStartSize);
    bool ok = _BuildHeader(out);
    if (ok) {
        const unsigned int crc = ComputeCRC32(out.mData, out.mSize);
        ok = WriteU32(&out, crc) && _WriteHeaderFile(out.mData, out.mSize);
    }
    if (!QOR_CHECK(ok, "package header %s could not be written", mFileId.GetFullNameNoCopy())) return false;
    mHeaderDirty = false;
    return true;
}

} // namespace qor::vyn::io
