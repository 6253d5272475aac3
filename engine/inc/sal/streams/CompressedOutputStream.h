#pragma once
// Writes one zlib stream into another stream as length-prefixed blocks.
//
// Format (all integers u32 little-endian): the block size B (1 to 2^20), then
// blocks, each its length n and n bytes. The blocks' data concatenated is one
// zlib stream. A block is cut after every B bytes of input with a sync flush,
// so each full block decodes to exactly B bytes once the blocks before it were
// decoded; no block decodes to more than B. No terminating length is written.

#include "vyn/streams/Stream.h"

struct z_stream_s;

namespace qor::vyn {

class CCompressedOutputStream : public IOutputStream {
public:
    static constexpr unsigned int kMaxBlockSize = 1u << 20;

    // Allocates the deflate state and its output buffer for `blockSize`, then
    // Reset(target, fast). A block size of 0 or above kMaxBlockSize, or a
    // failed allocation, leaves a writer that takes nothing (IsOk false).
    CCompressedOutputStream(IOutputStream* target, unsigned int blockSize, bool fast);
    // Finishes the stream (Reset(null)) and frees the state.
    ~CCompressedOutputStream() override;

    CCompressedOutputStream(const CCompressedOutputStream&) = delete;
    CCompressedOutputStream& operator=(const CCompressedOutputStream&) = delete;

    // Finishes the current target, when there is one (the end of the zlib
    // stream goes out as the last block), then attaches `target`: a new zlib
    // stream at level 1 when `fast`, else 9, and the header B is written to
    // it. A null target only detaches. Returns false when finishing the old
    // stream or starting the new one failed (a failed writer finishes nothing
    // more: its output was already incomplete).
    bool Reset(IOutputStream* target, bool fast);

    // Returns `count` when all was taken; 0 on any failure, after which the
    // writer takes nothing until the next Reset.
    unsigned int Write(const void* data, unsigned int count) override;

    // Runs deflate with Z_SYNC_FLUSH or Z_FINISH and writes what it produced
    // as one block. The next cut still comes B input bytes after the last
    // one. A sync flush with nothing new to flush writes nothing and succeeds.
    // Other modes are refused. False on failure.
    [[nodiscard]] bool Flush(unsigned int flushMode);

    // A target is attached and nothing has failed since it was.
    bool IsOk() const { return mTarget && !mFailed; }

    // From the next Reset on, the zlib streams hold their bytes as stored
    // (level 0) blocks whatever `fast` says: the same format, no compression work.
    void SetStored(bool stored) { mStored = stored; }

    unsigned int GetBlockSize() const { return mBlockSize; }

private:
    [[nodiscard]] bool WritePending();
    [[nodiscard]] bool Finish();
    bool Fail();

    IOutputStream* mTarget = nullptr; // not owned
    z_stream_s* mZStream = nullptr;   // deflate state, then the output buffer
    unsigned int mBlockSize = 0;
    unsigned int mBlockFill = 0; // input bytes taken into the current block
    unsigned int mWritten = 0;   // compressed bytes written out as blocks
    unsigned int mBufferSize = 0;
    bool mFailed = false;
    bool mStored = false;
};

} // namespace qor::vyn
