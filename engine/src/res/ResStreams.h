#pragma once
// Stream helpers private to the binary resource readers and writers.

#include <cstdint>
#include <cstring>

#include "vyn/io/PackageStreams.h"
#include "vyn/streams/StreamIO.h"
#include "vyn/streams/Stream.h"

namespace qor::vyn {
class CDynamicMemOutputStream;
}

namespace qor::res {
struct TResCounts;
}

namespace qor::res::detail {

using vyn::ReadExact;
using vyn::ReadU32;
using vyn::WriteExact;
using vyn::WriteU32;

// Adds up what would be written and stores nothing: measures a write.
class CDummyStream : public vyn::IOutputStream {
public:
    unsigned int Write(const void*, unsigned int count) override
    {
        mSize += count;
        return count;
    }
    std::uint64_t mSize = 0;
};

using vyn::CMD5InputStream;
using vyn::CMD5OutputStream;

// Largest block a compressed stream is written in: smaller payloads use a
// block just larger than themselves.
inline constexpr std::uint32_t kMaxCompressedBlock = 0x100000;

// The pieces of an uncompressed saved resource that a writer laying out its
// own payload shares with SaveResToMemory (res/util_io.cpp): the file header
// (magic and compression tag), the data header (its tag and the counts) in
// one write, and the digest of the bytes from `start` on, appended.
[[nodiscard]] bool WriteUncompressedHeader(vyn::IOutputStream* out);
[[nodiscard]] bool WriteDataHeader(vyn::IOutputStream* out, const TResCounts& counts);
[[nodiscard]] bool AppendDigest(vyn::CDynamicMemOutputStream& out, std::uint32_t start);

} // namespace qor::res::detail
