#pragma once
// Stream helpers private to the binary resource readers and writers.

#include <cstdint>
#include <cstring>

#include "vyn/io/PackageStreams.h"
#include "vyn/streams/StreamIO.h"
#include "vyn/streams/Stream.h"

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

} // namespace qor::res::detail
