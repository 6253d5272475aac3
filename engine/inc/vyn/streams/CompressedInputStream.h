#pragma once
// Reads back what CCompressedOutputStream wrote: a u32 block size B, then
// length-prefixed blocks of one zlib stream (see sal/streams/CompressedOutputStream.h).
//
// The source is untrusted. The reader holds at most one block of decoded data
// (B bytes, B at most 2^20) and one compressed block, whose length is capped
// by what a writer can produce for B bytes. A bad header leaves the reader
// detached; a corrupt, over-long or truncated block ends the data and IsOk()
// turns false.

#include "vyn/streams/Stream.h"

struct z_stream_s;

namespace qor::vyn {

class CCompressedInputStream : public IInputStream {
public:
    static constexpr unsigned int kMaxBlockSize = 1u << 20;

    explicit CCompressedInputStream(IInputStream* source);
    ~CCompressedInputStream() override;

    CCompressedInputStream(const CCompressedInputStream&) = delete;
    CCompressedInputStream& operator=(const CCompressedInputStream&) = delete;

    // Ends the current decompression and attaches `source` (null detaches):
    // reads the block size (0 or above 2^20, or fewer than 4 bytes: the
    // reader stays detached) and decodes the first block. Returns IsOk().
    [[nodiscard]] bool Reset(IInputStream* source);

    // A source is attached and no block has failed to decode: no corrupt
    // data, no block longer than a writer can make or decoding to more than
    // B bytes, and the source did not end inside a block or before the end
    // of the zlib stream.
    bool IsOk() const { return mSource && !mFailed; }

    // Places up to `count` decoded bytes in `buffer`. It may return fewer
    // while more follows (a block ends early after a writer's flush); callers
    // read again until they get 0. After a failure it returns 0. Reads of
    // more than B bytes decode whole blocks straight into `buffer`.
    unsigned int Read(void* buffer, unsigned int count) override;

    unsigned int GetBlockSize() const { return mBlockSize; }

private:
    void DecompressNextBlock(void* destination);
    [[nodiscard]] bool DecodeOneBlock(void* destination);
    unsigned int ReadSource(void* buffer, unsigned int count);
    [[nodiscard]] bool ReserveInput(unsigned int size);
    void Detach();
    void Fail();

    IInputStream* mSource = nullptr; // not owned
    unsigned int mInCapacity = 0;
    unsigned char* mInBuffer = nullptr; // one compressed block
    unsigned int mBlockSize = 0;
    unsigned int mAvailable = 0;         // decoded bytes of the current block
    unsigned char* mOutBuffer = nullptr; // the decoded block, after the state
    z_stream_s* mZStream = nullptr;      // inflate state, start of that block
    unsigned int mPosition = 0;          // bytes of the block already handed out
    bool mEnded = false;
    bool mFailed = false;
    bool mInflating = false;       // inflateInit succeeded on mZStream
    unsigned int mOutCapacity = 0; // decoded bytes the state block holds
};

} // namespace qor::vyn
