// The WAVE reader (see Wave.h).
#include "snd/soft/formats/Wave.h"

#include <cstring>

#include "vyn/mem/memory.h"
#include "vyn/streams/StreamIO.h"

namespace qor::snd {

namespace {

// The first piece of a "data" chunk; later pieces double what is held.
constexpr unsigned int kFirstPiece = 64u * 1024u;

unsigned int LoadU16(const unsigned char* p)
{
    return static_cast<unsigned int>(p[0]) | static_cast<unsigned int>(p[1]) << 8;
}

// The stream and how many of its bytes were read.
struct TReader {
    vyn::IInputStream* mStream;
    unsigned int mSize; // bytes the stream holds; 0 when not known
    unsigned long long mRead = 0;

    unsigned int Some(void* buffer, unsigned int count)
    {
        const unsigned int got = vyn::ReadSome(mStream, buffer, count);
        mRead += got;
        return got;
    }
    bool Exact(void* buffer, unsigned int count) { return Some(buffer, count) == count; }
    // Bytes left when the size is known, else the largest count.
    unsigned int Left() const
    {
        if (mSize == 0) return 0xFFFFFFFFu;
        return mRead < mSize ? static_cast<unsigned int>(mSize - mRead) : 0u;
    }
};

// A chunk header, skipping zero bytes before it. False at the end of the
// stream (no byte, or fewer than the 7 after the first).
bool ReadChunkHeader(TReader& in, unsigned char header[8])
{
    unsigned char first = 0;
    if (in.Some(&first, 1) != 1) return false;
    while (first == 0) {
        if (in.Some(&first, 1) != 1) return false;
    }
    header[0] = first;
    return in.Exact(header + 1, 7);
}

// Reads and drops up to `size` bytes; stops early at the end of the stream.
void SkipBytes(TReader& in, unsigned int size)
{
    unsigned char scratch[4096];
    while (size > 0) {
        const unsigned int want = size < sizeof scratch ? size : static_cast<unsigned int>(sizeof scratch);
        const unsigned int got = in.Some(scratch, want);
        if (got == 0) return;
        size -= got;
    }
}

} // namespace

CWave::~CWave() { End(); }

void CWave::End()
{
    vyn::mem::Free(mSamples);
    mSamples = nullptr;
    mBitsPerSample = 0;
    mSampleRate = 0;
    mStereo = false;
    mByteSize = 0;
    mLoop = 0;
}

bool CWave::AppendData(vyn::IInputStream* stream, unsigned int size, unsigned int left)
{
    if (size > kMaxSampleBytes - mByteSize || size > left) return false;
    // A stream of known size was checked above: one piece. Otherwise the
    // block grows with what arrives: a chunk that claims gigabytes in a small
    // file costs one small piece before the read comes up short.
    const bool known = left != 0xFFFFFFFFu;
    unsigned int remaining = size;
    while (remaining > 0) {
        unsigned int piece = known ? remaining : (mByteSize > kFirstPiece ? mByteSize : kFirstPiece);
        if (piece > remaining) piece = remaining;
        void* grown = vyn::mem::Realloc(mSamples, mByteSize + piece, vyn::mem::kDefaultCategory);
        if (!grown) return false;
        mSamples = static_cast<unsigned char*>(grown);
        const unsigned int got = vyn::ReadSome(stream, mSamples + mByteSize, piece);
        mByteSize += got;
        if (got != piece) return false;
        remaining -= piece;
    }
    return true;
}

bool CWave::Load(vyn::IInputStream* stream, unsigned int streamSize)
{
    End();
    if (!stream) return false;
    TReader in{stream, streamSize};
    unsigned char riff[12];
    if (!in.Exact(riff, 12) || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
    unsigned char format[24];
    if (!in.Exact(format, 24) || std::memcmp(format, "fmt", 3) != 0) return false;
    const unsigned int formatSize = vyn::LoadU32(format + 4);
    const unsigned int tag = LoadU16(format + 8);
    const unsigned int channels = LoadU16(format + 10);
    const unsigned int rate = vyn::LoadU32(format + 12);
    const unsigned int bits = LoadU16(format + 22);
    if (tag != 1) return false;
    if (formatSize == 18 || formatSize == 40) {
        unsigned char extension[24];
        if (!in.Exact(extension, formatSize - 16)) return false;
    } else if (formatSize != 16) {
        return false;
    }
    // The frame count divides by channels x bits, the duration by the rate,
    // and the mixer reads whole bytes per sample.
    if (channels == 0 || rate == 0 || bits < 8 || bits % 8 != 0) return false;

    unsigned char header[8];
    if (!ReadChunkHeader(in, header)) return false;
    for (;;) {
        const unsigned int size = vyn::LoadU32(header + 4);
        if (std::memcmp(header, "data", 4) == 0) {
            const unsigned int left = in.Left();
            const unsigned int before = mByteSize;
            const bool ok = AppendData(stream, size, left);
            in.mRead += mByteSize - before;
            if (!ok) {
                End();
                return false;
            }
        } else {
            SkipBytes(in, size);
        }
        if (!ReadChunkHeader(in, header)) break;
    }

    mBitsPerSample = bits;
    mSampleRate = rate;
    mStereo = channels == 2;
    const unsigned long long frames = static_cast<unsigned long long>(mByteSize) * 8ull / (channels * bits);
    mFrameCount = static_cast<unsigned int>(frames);
    mLoop = 0;
    return true;
}

} // namespace qor::snd
