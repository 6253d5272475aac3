#pragma once
// A growable output stream over one block of the runtime allocator.

#include "vyn/streams/Stream.h"

namespace qor::vyn {

// Collects everything written into one growing block. Its users read and
// reset the three fields directly: a writer that builds many contents in turn
// starts it with a large block and sets `mSize` back to 0 to reuse it.
//
// Ownership: `mData` belongs to the stream and is freed by its destructor with
// `qor::vyn::mem::Free`, so a block handed over through `mData` must come from
// the runtime allocator. `mSize` never exceeds `mCapacity`.
class CDynamicMemOutputStream : public IOutputStream {
public:
    CDynamicMemOutputStream() = default;
    // Starts with an empty block of `capacity` bytes (none for 0). When that
    // block cannot be had the stream starts empty and grows on first write.
    explicit CDynamicMemOutputStream(unsigned int capacity);
    ~CDynamicMemOutputStream() override;

    CDynamicMemOutputStream(const CDynamicMemOutputStream&) = delete;
    CDynamicMemOutputStream& operator=(const CDynamicMemOutputStream&) = delete;

    // Appends `count` bytes. When they do not fit, the capacity is set to
    // `count` if it was 0 and doubled until they do, and the block is
    // reallocated. Returns `count`, or 0 with nothing changed when the grown
    // size would pass 4 GiB or the allocator fails.
    unsigned int Write(const void* buffer, unsigned int count) override;

    // Frees the block; the stream is empty afterwards.
    void Clear();

    unsigned char* mData = nullptr; // owned
    unsigned int mCapacity = 0;     // bytes in mData
    unsigned int mSize = 0;         // bytes written
};

} // namespace qor::vyn
