/*
 * Packs written bytes into a single zlib stream and hands it to the target as length-prefixed
 * chunks. Reset ends any stream still open, starts a new one and sends a 4-byte header with the
 * block size. Write feeds deflate block by block, and each full block is flushed into a chunk of
 * its own through WritePending. A failure sets a flag that only the next Reset clears, and the
 * destructor goes through Reset too, so the last chunk goes out there.
 */
#include "sal/streams/CompressedOutputStream.h"

#include "vyn/streams/ZlibMemory.h"

namespace qor::vyn {

CCompressedOutputStream::CCompressedOutputStream(IOutputStream* target, unsigned int blockSize, bool fast)
{
    if (blockSize >= 1 && blockSize <= kMaxBlockSize) {
        mBufferSize = static_cast<unsigned int>(zmem::MaxBlockLength(blockSize));
        mZStream = zmem::AllocStateBlock(mBufferSize);
        if (mZStream)
            mBlockSize = blockSize;
        else
            mBufferSize = 0;
    }
    Reset(target, fast);
}

CCompressedOutputStream::~CCompressedOutputStream()
{
    Reset(nullptr, false);
    zmem::FreeStateBlock(mZStream);
}

bool CCompressedOutputStream::Fail()
{
    mFailed = true;
    return false;
}

bool CCompressedOutputStream::WritePending()
{
    unsigned char* buffer = zmem::BufferOf(mZStream);
    const unsigned int pending = static_cast<unsigned int>(mZStream->next_out - buffer);
    if (pending == 0) return true;
    unsigned char length[4];
    zmem::StoreU32(length, pending);
    // The length goes first, so a reader knows how much to take: 300 pending bytes become 4 + 300
    // on the target. mWritten grows by 300 only, as prefixes and header are not counted.
    if (mTarget->Write(length, 4) != 4 || mTarget->Write(buffer, pending) != pending) return Fail();
    mWritten += pending;
    mZStream->next_out = buffer;
    mZStream->avail_out = mBufferSize;
    return true;
}

bool CCompressedOutputStream::Finish()
{
    bool ok = !mFailed;
    if (ok) {
        mZStream->next_in = Z_NULL;
        mZStream->avail_in = 0;
        ok = deflate(mZStream, Z_FINISH) == Z_STREAM_END && WritePending();
    }
    // Runs after a failure as well, since zlib's own memory has to be released either way.
    deflateEnd(mZStream);
    mTarget = nullptr;
    return ok;
}

bool CCompressedOutputStream::Reset(IOutputStream* target, bool fast)
{
    bool ok = true;
    // A failed finish of the old stream does not stop the new one from opening; it only makes the
    // result false.
    if (mTarget) ok = Finish();
    mBlockFill = 0;
    mWritten = 0;
    mFailed = false;
    if (!target) return ok;
    if (!mZStream) return false;

    z_stream* z = mZStream;
    zmem::Attach(*z);
    z->next_in = Z_NULL;
    z->avail_in = 0;
    if (deflateInit(z, mStored ? 0 : fast ? 1 : 9) != Z_OK) {
        // Without a zlib stream the writer must never write again.
        zmem::FreeStateBlock(mZStream);
        mZStream = nullptr;
        mBlockSize = 0;
        mBufferSize = 0;
        return false;
    }
    z->next_out = zmem::BufferOf(z);
    z->avail_out = mBufferSize;
    mTarget = target;

    unsigned char header[4];
    zmem::StoreU32(header, mBlockSize);
    if (target->Write(header, 4) != 4) return Fail();
    return ok;
}

unsigned int CCompressedOutputStream::Write(const void* data, unsigned int count)
{
    if (!IsOk() || (!data && count)) return 0;
    z_stream* z = mZStream;
    z->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    unsigned int remaining = count;
    // With blocks of 1000, 600 already filled and 1500 to write, the passes take 400, 1000 and
    // 100: two chunks go out and mBlockFill ends at 100.
    while (remaining) {
        const unsigned int room = mBlockSize - mBlockFill;
        const unsigned int take = remaining < room ? remaining : room;
        z->avail_in = take;
        // The buffer holds a whole block's output, so deflate must take all
        // of its input; anything else would silently drop data.
        if (deflate(z, Z_NO_FLUSH) != Z_OK || z->avail_in != 0 || z->avail_out == 0) return Fail(), 0;
        mBlockFill += take;
        remaining -= take;
        if (mBlockFill == mBlockSize) {
            if (deflate(z, Z_SYNC_FLUSH) != Z_OK || z->avail_out == 0 || !WritePending()) return Fail(), 0;
            mBlockFill = 0;
        }
    }
    return count;
}

bool CCompressedOutputStream::Flush(unsigned int flushMode)
{
    if (flushMode != Z_SYNC_FLUSH && flushMode != Z_FINISH) return false;
    if (!IsOk()) return false;
    z_stream* z = mZStream;
    z->next_in = Z_NULL;
    z->avail_in = 0;
    const int result = deflate(z, static_cast<int>(flushMode));
    if (flushMode == Z_FINISH) {
        if (result != Z_STREAM_END) return Fail();
    } else if (result == Z_BUF_ERROR) {
        // zlib refuses a second flush with no input in between: nothing is
        // pending, so there is nothing to write.
        return true;
    } else if (result != Z_OK || z->avail_out == 0) {
        return Fail();
    }
    // A sync flush leaves mBlockFill alone, so the block's remaining input still fits: flushed at
    // 600 of 1000, the next chunk is due after 400 more bytes.
    return WritePending();
}

} // namespace qor::vyn
