#pragma once
// Binary resource files: the stored form of a loaded resource.
//
// Layout, all words little-endian:
//   magic            'Q' 'D' 'F' '0' (version 0), or "QDF1" stored as '1' 'F' 'D' 'Q' (version 1)
//   compression tag  version 1 only: "NONE" or "ZLIB" (res/ResFormat.h)
//   payload          as it is ("NONE", version 0) or as a compressed stream ("ZLIB"):
//     context block  res/IOContext.h
//     data header    'D' 'A' 'T' 'A', N, A, S, D, T
//     block image    4 x (A + S + 2N) + D + T bytes, exactly the data block of
//                    res/CRes.h: pointer tables as offsets into their areas
//   digest           16 bytes: MD5 of every byte before it, as stored
//
// The same bytes travel as files, save games, offline reports and network
// message payloads (through memory streams).

#include "res/CRes.h"
#include "res/ResFormat.h"
#include "res/resFileId.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/Stream.h"

namespace qor::res {

// Largest block image a loader accepts. The image is read in growing steps,
// so a header that claims more than the stream holds costs no more memory
// than the bytes that actually arrive.
constexpr std::uint32_t kMaxResImageSize = 1u << 30;

// Reads one file from `stream` into `res`. Checks everything before `res`
// changes: the magic and tag, the context block, the "DATA" header, the
// whole block image (ValidateResImage: offsets, indices, counts, texts,
// cycles, depth) and the trailing digest, which must match the bytes read.
// On success `res` holds a new context and block (its old ones are given
// back); its counts, owner factory and type id are untouched. On any failure
// `res` is unchanged and false is answered. Refused while locks on `res`
// are live. Bytes after the digest are not read. The digest is checked
// through CVerifiedDocs::OfThisRun(): a document byte for byte the same as
// one verified before in this run is not digested again.
[[nodiscard]] bool LoadRes(vyn::IInputStream* stream, CRes& res);
// LoadRes of a file held whole in memory (`size` bytes from `bytes`, which
// must stay put during the call): the same checks and the same answer as
// LoadRes on a stream over those bytes. An uncompressed file is read in
// place and its digest checked over the bytes where they lie; a
// compressed one goes through the stream reader.
[[nodiscard]] bool LoadResFromMemory(const unsigned char* bytes, std::uint32_t size, CRes& res);
// LoadResFromMemory for a network message: every check the same, but its
// digest and image are always checked and the bytes are never kept among
// the run's verified documents (res/VerifiedDocs.h). A message carries its
// own request id and is never met twice, so keeping it would only push out
// the documents that are read again.
[[nodiscard]] bool LoadResFromMessage(const unsigned char* bytes, std::uint32_t size, CRes& res);
// Where a document named `file` is read from: its lower-cased full name
// (data files are stored under lower-case names; the file systems find other
// spellings too), resolved once by the file-system stack. False, `out`
// empty, for an id whose three names are all empty, a name longer than
// resFileId::kFullNameSize, or a file-system stack that cannot be made.
[[nodiscard]] bool ResolveRes(vyn::io::CFileSystem& files, const resFileId& file, vyn::io::TResolvedFile& out);
// Opens what ResolveRes answered (through the stack that answered it) and
// reads it. False when it cannot be
// opened (its file system lacks the file or was unmounted since) or read.
[[nodiscard]] bool LoadRes(vyn::io::CFileSystem& files, const vyn::io::TResolvedFile& file, CRes& res);
// ResolveRes, then LoadRes of the answer.
[[nodiscard]] bool LoadRes(vyn::io::CFileSystem& files, const resFileId& file, CRes& res);

// Writes `res` as a version-1 file with `compression` ("NONE" or "ZLIB";
// `fast` picks the fastest zlib level over the best). False for a resource
// without context or nodes, any other compression (after the 8 header bytes),
// or any write that falls short, the digest and the end of the compressed
// stream included. A failed save may have written part of the stream.
[[nodiscard]] bool SaveRes(vyn::IOutputStream* stream, const CRes& res, ECompressionType compression, bool fast);
// SaveRes(stream, res, eCompressionNone, ...) appended to `out`: the same
// bytes, laid straight into the buffer and digested in one pass afterwards
// instead of write by write. On failure `out` may hold part of the file.
[[nodiscard]] bool SaveResToMemory(vyn::CDynamicMemOutputStream& out, const CRes& res);
// Writes the file that `file` converts to (in its own letter case) through
// the file-system stack `files` with one write; the file system replaces the old file only
// once the new one is complete. A payload of 32 MiB or more is written
// straight to the file, uncompressed whatever `compression` asks.
[[nodiscard]] bool SaveRes(vyn::io::CFileSystem& files, const resFileId& file, const CRes& res,
                           ECompressionType compression, bool fast);

} // namespace qor::res
