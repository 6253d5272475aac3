#pragma once
// Binary resource files of editable resources: the file forms of
// res/util_io.h for an editable tree, by way of a temporary loaded resource.
//
//   EditRes report;                       // built through handles
//   SaveRes(&stream, report, eCompressionZlib, true);
//   EditRes back;
//   LoadRes(&stream2, back);              // back's root holds the same tree

#include "res/EditRes.h"
#include "res/ResFormat.h"
#include "res/resFileId.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/Stream.h"

namespace qor::res {

// Reads one binary resource file and replaces the content of `res`'s root
// cell (made an empty dictionary first when `res` has no cells) with a copy
// of the file's tree. False when the file cannot be read (every check of
// the binary loader applies; `res` is then unchanged) or the copy fails.
[[nodiscard]] bool LoadRes(vyn::IInputStream* stream, EditRes& res);
// Opens the lower-cased full name of `file` through the file-system stack.
[[nodiscard]] bool LoadRes(vyn::io::CFileSystem& files, const resFileId& file, EditRes& res);

// Binarizes the whole tree of `res` and writes it as the binary writers of
// res/util_io.h do (same compression choices and failures). False when the
// tree cannot be binarized or the write falls short.
[[nodiscard]] bool SaveRes(vyn::IOutputStream* stream, const EditRes& res, ECompressionType compression, bool fast);
// Writes the file `file` names through the file-system stack; the old file
// is kept unless the new one is complete.
[[nodiscard]] bool SaveRes(vyn::io::CFileSystem& files, const resFileId& file, const EditRes& res,
                           ECompressionType compression, bool fast);

} // namespace qor::res
