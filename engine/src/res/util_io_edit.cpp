/*
 * Loads and saves editable resources by way of a temporary binary resource, leaving the file
 * format to the CRes reader and writer. Loading copies the finished tree into the editable root,
 * while saving binarizes the cells first.
 */
#include "res/util_io_edit.h"

#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/util_io.h"

namespace qor::res {

namespace {

// The loaded tree becomes the root cell's content; the lock goes before the
// temporary resource it reads.
bool CopyInto(const CUnmanagedRes& loaded, EditRes& res)
{
    const EditResRef root = res.GetRoot();
    const CResLock lock(&loaded);
    return !root.IsEmpty() && res.SetVal(root.mOffset, lock);
}

} // namespace

bool LoadRes(vyn::IInputStream* stream, EditRes& res)
{
    CUnmanagedRes loaded;
    // The copy runs only after the digest has matched, so a failed read leaves res as it was.
    return LoadRes(stream, static_cast<CRes&>(loaded)) && CopyInto(loaded, res);
}

bool LoadRes(vyn::io::CFileSystem& files, const resFileId& file, EditRes& res)
{
    CUnmanagedRes loaded;
    return LoadRes(files, file, static_cast<CRes&>(loaded)) && CopyInto(loaded, res);
}

bool SaveRes(vyn::IOutputStream* stream, const EditRes& res, ECompressionType compression, bool fast)
{
    CUnmanagedRes binary;
    return res.Binarize(binary) && SaveRes(stream, static_cast<const CRes&>(binary), compression, fast);
}

bool SaveRes(vyn::io::CFileSystem& files, const resFileId& file, const EditRes& res, ECompressionType compression,
             bool fast)
{
    CUnmanagedRes binary;
    // A failed Binarize returns before the file is opened, so an existing file stays untouched.
    return res.Binarize(binary) && SaveRes(files, file, static_cast<const CRes&>(binary), compression, fast);
}

} // namespace qor::res
