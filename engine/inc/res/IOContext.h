#pragma once
// Context blocks: how a resource's context (res/CResContext.h) is stored in
// a binary resource file, ahead of its nodes, and as a stand-alone context
// file (a file header and one block).
//
// Block versions, all words little-endian:
//   "CNTX"  id count, file count, then the id texts and the file full paths,
//           each up to and including a zero byte.
//   "CTX1"  K, F, L, L id records, F file triples (path, name, extension).
//   "CTX2"  K, F, N, L, L id records, F file triples, N function indices.
//   "CTX3"  as "CTX2", with (sum of record sizes) AND 3 zero bytes after the
//           records.
// An id record is hash (CRC-32 of the lower-cased text plus its length; not
// checked on reading), length n (0 to 1023), n bytes of lower-case text and
// a zero byte. The list's first K entries are the id table; the names after
// them only serve file ids and functions. Indices into the list are 1, 2 or
// 4 bytes wide by L: "CTX1"/"CTX2" 1 up to L = 256, 2 up to 65,536;
// "CTX3" 1 up to L = 255, 2 up to 65,535; 4 beyond.
//
// Reading is untrusted: every read is checked, and a block fails on a short
// read, an unknown tag, an id or version-0 text longer than 1023 bytes, an
// index not below L, a table size that does not match its count, or K
// greater than L. A failed read may leave entries appended to the context;
// the binary loaders always read into a new one.

#include <cstdint>

#include "dtl/vector.h"
#include "res/CResContext.h"
#include "res/ResFormat.h"
#include "res/resFileId.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/streams/Stream.h"

namespace qor::vyn::io {
class CFileSystem;
}

namespace qor::res {

class IOReader {
public:
    explicit IOReader(vyn::IInputStream* stream) : mStream(stream) {}
    // Over a memory block the id records are read where they lie, with the
    // same checks and the same result; the stream's position ends where the
    // stream reader's would.
    explicit IOReader(vyn::CMemInputStream* memory) : mStream(memory), mMemory(memory) {}

    // Reads one block of any version into `ctx`, which should be empty.
    [[nodiscard]] bool LoadContext(CResContext& ctx);
    // Reads `count` file triples of TIndex-wide indices into `list` and
    // appends the files to `ctx`'s file table.
    template <class TIndex>
    [[nodiscard]] bool ReadFileIDs(CResContext& ctx, std::uint32_t count, const dtl::vector<HStrNS>& list);

    vyn::IInputStream* mStream;

private:
    [[nodiscard]] bool LoadVersion0(CResContext& ctx);
    [[nodiscard]] bool LoadListed(CResContext& ctx, std::uint32_t version);
    // `listed` id records appended to `list`, their bytes added to `total`.
    [[nodiscard]] bool ReadRecords(dtl::vector<HStrNS>& list, std::uint32_t listed, std::uint64_t& total);
    [[nodiscard]] bool ReadRecordsInPlace(dtl::vector<HStrNS>& list, std::uint32_t listed, std::uint64_t& total);
    [[nodiscard]] bool ReadText(char* buffer, std::uint32_t& length);
    template <class TIndex> [[nodiscard]] bool ReadIndex(std::uint32_t listSize, std::uint32_t& index);
    template <class TIndex>
    [[nodiscard]] bool ReadFunctions(CResContext& ctx, std::uint32_t count, const dtl::vector<HStrNS>& list);

    vyn::CMemInputStream* mMemory = nullptr;
};

class IOWriter {
public:
    explicit IOWriter(vyn::IOutputStream* stream) : mStream(stream) {}

    // Writes `ctx` as a "CTX3" block; false for a null context, a short
    // write, or an id longer than 1023 bytes (a reader would refuse it).
    [[nodiscard]] bool SaveContext(const CResContext* ctx);
    // Writes the "CTX3" block of a context whose id table is the `count`
    // names at `ids` and that holds no files or functions: what SaveContext
    // writes for it. False as SaveContext.
    [[nodiscard]] bool SaveIdList(const HStrNS* ids, std::uint32_t count);
    // Writes one id record in lower case; its size, or 0 when a write fell
    // short or the text is too long.
    std::uint32_t SaveID(const HStrNS& id);

    vyn::IOutputStream* mStream;

private:
    // The `count` id records at `ids` and the padding after them.
    [[nodiscard]] bool SaveRecords(const HStrNS* ids, std::uint32_t count);
};

// A context file: the version-1 file magic, the compression tag, then one
// block, compressed as the tag says ("NONE" or "ZLIB"). Writing any other
// compression fails after the magic and the tag. `fast` picks the fastest
// zlib level over the best.
[[nodiscard]] bool SaveContext(vyn::IOutputStream* stream, const CResContext& ctx, ECompressionType compression,
                               bool fast);
// Reads a context file. A first word other than the version-1 magic is taken
// as a version-0 header, uncompressed.
[[nodiscard]] bool LoadContext(vyn::IInputStream* stream, CResContext& ctx);
// Opens the file that `file` converts to through `files` and reads it.
[[nodiscard]] bool LoadContext(vyn::io::CFileSystem& files, const resFileId& file, CResContext& ctx);

} // namespace qor::res
