#pragma once
// An input stream over a memory block that it does not own.

#include "vyn/streams/Stream.h"

namespace qor::vyn {

// Reads a block of `mSize` bytes from `mData`, front to back. The block must
// outlive the stream; the stream never writes to it or frees it. Users may
// set the fields directly to point the stream at another block. Final:
// readers over memory (res::IOReader) take the bytes where they lie instead
// of calling Read, which a derived stream could not then change.
class CMemInputStream final : public IInputStream {
public:
    CMemInputStream() = default;
    CMemInputStream(const void* data, unsigned int size) : mData(data), mSize(size) {}

    // Copies min(count, mSize - mPosition) bytes and advances; 0 at the end,
    // for a null block, or when the position was set past the end.
    unsigned int Read(void* buffer, unsigned int count) override;

    const void* mData = nullptr;
    unsigned int mSize = 0;
    unsigned int mPosition = 0;
};

} // namespace qor::vyn
