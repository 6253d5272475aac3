/*
 * Loads and saves resources as text files named by a file id. Loading parses straight from the
 * opened stream into a raw block. Saving goes the other way in two stages, first the whole text
 * into memory, then one write to the file system.
 */
#include "res/CQDFTextFactory.h"

#include "res/CResLock.h"
#include "res/parser.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace qor::res {

// ---- Descriptor ---------------------------------------------------------------------

const char* CQDFTextDesc::GetSourceInfo() const
{
    if (mSourceInfo.length() == 0) mSourceInfo = dtl::string(mId.GetFullText());
    return mSourceInfo.c_str();
}

bool operator<(const CQDFTextDesc& a, const CQDFTextDesc& b)
{
    // Interned case-insensitive names: equal exactly when their texts match
    // without regard to case.
    if (a.mId.GetFolder() != b.mId.GetFolder()) return a.mId.GetFolder() < b.mId.GetFolder();
    if (a.mId.GetName() != b.mId.GetName()) return a.mId.GetName() < b.mId.GetName();
    if (a.mId.GetExtension() != b.mId.GetExtension()) return a.mId.GetExtension() < b.mId.GetExtension();
    return false;
}

// ---- Factory --------------------------------------------------------------------------

CQDFTextFactory::CQDFTextFactory(vyn::io::CFileSystem* files) : CResFactory("CQDFTextFactory"), mFiles(files) {}

bool CQDFTextFactory::LoadRaw(const CQDFTextDesc& desc, CRawRes& raw)
{
    if (desc.mId.IsEmpty()) return false;
    vyn::io::CFileSystem* fs = mFiles;
    if (!fs) return false;
    vyn::IInputStream* stream = fs->OpenInputStream(vyn::io::CFileId(desc.mId));
    // From here on the stream is open, so the parse result is kept in a variable and returned only
    // after the close.
    if (!stream) return false;
    const bool ok = CTextParser::Load(stream, raw);
    static_cast<void>(fs->Close(stream)); // read already; nothing to lose
    return ok;
}

bool CQDFTextFactory::Save(const TKey* key, CRes& res)
{
    if (!key || key->second.mId.IsEmpty() || !res.HasData()) return false;
    vyn::CDynamicMemOutputStream text(4096);
    {
        // The text is finished before the output file is opened, so a resource that cannot be
        // written as text leaves the file untouched. The inner scope ends the lock before the file
        // work starts.
        const CResLock root(&res);
        if (!CTextParser::Save(&text, root)) return false;
    }
    vyn::io::CFileSystem* fs = mFiles;
    if (!fs) return false;
    vyn::IOutputStream* out = fs->OpenOutputStream(vyn::io::CFileId(key->second.mId), vyn::io::OM_WRITE);
    if (!out) return false;
    // A short write does not return early, because the stream still has to be closed.
    const bool written = text.mSize == 0 || out->Write(text.mData, text.mSize) == text.mSize;
    // The file system keeps the old file unless the close stored everything.
    const bool closed = fs->Close(out);
    return written && closed;
}

} // namespace qor::res
