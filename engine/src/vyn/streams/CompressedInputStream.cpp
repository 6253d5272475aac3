#include "vyn/streams/CompressedInputStream.h"

#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/ZlibMemory.h"

#include <cstring>

namespace qor::vyn {

namespace {

constexpr unsigned int kFirstInCapacity = 32768;

} // namespace

CCompressedInputStream::CCompressedInputStream(IInputStream* source)
{
    // A source that cannot be taken leaves the stream empty: it reads nothing.
    static_cast<void>(Reset(source));
}

CCompressedInputStream::~CCompressedInputStream()
{
    static_cast<void>(Reset(nullptr)); // letting go of the source always succeeds
    zmem::FreeStateBlock(mZStream);
    if (mInBuffer) mem::Free(mInBuffer);
}

unsigned int CCompressedInputStream::ReadSource(void* buffer, unsigned int count)
{
    // A source may hand its data out in pieces; only 0 means it has no more.
    unsigned int total = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (total < count) {
        const unsigned int got = mSource->Read(out + total, count - total);
        if (got == 0 || got > count - total) break;
        total += got;
    }
    return total;
}

void CCompressedInputStream::Detach()
{
    if (mInflating) inflateEnd(mZStream);
    mInflating = false;
    zmem::FreeStateBlock(mZStream);
    mZStream = nullptr;
    mOutBuffer = nullptr;
    mOutCapacity = 0;
    mSource = nullptr;
    mBlockSize = 0;
    mAvailable = 0;
    mPosition = 0;
}

void CCompressedInputStream::Fail()
{
    mFailed = true;
    mEnded = true;
}

bool CCompressedInputStream::Reset(IInputStream* source)
{
    mEnded = false;
    mFailed = false;
    if (mInflating) inflateEnd(mZStream);
    mInflating = false;
    mSource = source;
    mAvailable = 0;
    mPosition = 0;
    if (!source) return false;

    unsigned char header[4];
    const unsigned int blockSize = ReadSource(header, 4) == 4 ? zmem::LoadU32(header) : 0;
    if (blockSize == 0 || blockSize > kMaxBlockSize) {
        Detach();
        return false;
    }
    mBlockSize = blockSize;

    if (!mZStream || mOutCapacity < blockSize) {
        zmem::FreeStateBlock(mZStream);
        mZStream = zmem::AllocStateBlock(blockSize);
        if (!mZStream) {
            Detach();
            return false;
        }
        mOutCapacity = blockSize;
    }
    mOutBuffer = zmem::BufferOf(mZStream);

    zmem::Attach(*mZStream);
    mZStream->next_in = Z_NULL;
    mZStream->avail_in = 0;
    if (inflateInit(mZStream) != Z_OK) {
        Detach();
        return false;
    }
    mInflating = true;
    DecompressNextBlock(mOutBuffer);
    return IsOk();
}

bool CCompressedInputStream::ReserveInput(unsigned int size)
{
    if (size <= mInCapacity) return true;
    const unsigned int capacity = mInBuffer ? size : (size > kFirstInCapacity ? size : kFirstInCapacity);
    void* grown = mInBuffer ? mem::Realloc(mInBuffer, capacity, mem::kDefaultCategory)
                            : mem::Alloc(capacity, mem::kDefaultCategory);
    if (!grown) return false;
    mInBuffer = static_cast<unsigned char*>(grown);
    mInCapacity = capacity;
    return true;
}

// Decodes one block into `destination` (room for B bytes). Returns false when
// there is no further block to try.
bool CCompressedInputStream::DecodeOneBlock(void* destination)
{
    mAvailable = 0;
    mPosition = 0;
    if (mEnded || !mSource) return false;

    unsigned char prefix[4];
    const unsigned int got = ReadSource(prefix, 4);
    const unsigned int length = got == 4 ? zmem::LoadU32(prefix) : 0;
    if (length == 0) {
        // The source is done. Before the end of the zlib stream that means
        // the data was cut short.
        Fail();
        return false;
    }
    // A block longer than any writer makes is refused before it is allocated.
    if (length > zmem::MaxBlockLength(mBlockSize) || !ReserveInput(length)) {
        Fail();
        return false;
    }
    const unsigned int input = ReadSource(mInBuffer, length);

    z_stream* z = mZStream;
    z->next_in = mInBuffer;
    z->avail_in = input;
    z->next_out = static_cast<Bytef*>(destination);
    z->avail_out = mBlockSize;
    while (z->avail_in > 0) {
        const int result = inflate(z, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            // Bytes after the end of the zlib stream are ignored.
            mEnded = true;
            break;
        }
        if (result != Z_OK) {
            // Corrupt data, or more than B bytes in one block: nothing of
            // this block is handed out.
            Fail();
            return false;
        }
    }
    mAvailable = mBlockSize - z->avail_out;
    if (input < length && !mEnded) {
        // The source ended inside the block: hand out what decoded, then stop.
        Fail();
        return false;
    }
    return true;
}

void CCompressedInputStream::DecompressNextBlock(void* destination)
{
    // A block that decodes to nothing (a flush with no new input) is not the
    // end of the data: go on to the next one. Every turn consumes source bytes.
    while (DecodeOneBlock(destination) && mAvailable == 0 && !mEnded) {}
}

unsigned int CCompressedInputStream::Read(void* aData, unsigned int count)
{
    if (mAvailable == 0) return 0;
    if (!QOR_CHECK(aData, "CCompressedInputStream::::Read, null aData pointer received!!")) return 0;

    auto* out = static_cast<unsigned char*>(aData);
    const unsigned int buffered = mAvailable - mPosition;
    unsigned int total = count < buffered ? count : buffered;
    std::memcpy(out, mOutBuffer + mPosition, total);
    mPosition += total;
    unsigned int rest = count - total;

    // Whole blocks go straight into the caller's memory.
    while (rest > mBlockSize) {
        DecompressNextBlock(out + total);
        const unsigned int got = mAvailable;
        mPosition = mAvailable;
        total += got;
        rest -= got;
        if (got == 0 || mEnded) break;
    }
    if (rest == 0 || mEnded) return total;

    DecompressNextBlock(mOutBuffer);
    // Hand out what the block holds, even when it holds less than asked: a
    // caller reading until 0 must never see 0 while data is buffered.
    const unsigned int take = rest < mAvailable ? rest : mAvailable;
    std::memcpy(out + total, mOutBuffer, take);
    mPosition = take;
    return total + take;
}

} // namespace qor::vyn
