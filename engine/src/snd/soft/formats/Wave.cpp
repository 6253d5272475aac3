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

// A chunk header, skipping zero bytes before it. False at the end of the
// stream (no byte, or fewer than the 7 after the first).
bool ReadChunkHeader(vyn::IInputStream* stream, unsigned char header[8])
{
    unsigned char first = 0;
    if (vyn::ReadSome(stream, &first, 1) != 1)
        return false;
    while (first == 0) {
        if (vyn::ReadSome(stream, &first, 1) != 1)
            return false;
    }
    header[0] = first;
    return vyn::ReadExact(stream, header + 1, 7);
}

// Reads and drops up to `size` bytes; stops early at the end of the stream.
void SkipBytes(vyn::IInputStream* stream, unsigned int size)
{
    unsigned char scratch[4096];
    while (size > 0) {
        const unsigned int want = size < sizeof scratch ? size : static_cast<unsigned int>(sizeof scratch);
        const unsigned int got = vyn::ReadSome(stream, scratch, want);
        if (got == 0)
            return;
        size -= got;
    }
}

} // namespace

CWave::~CWave()
{
    End();
}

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

bool CWave::AppendData(vyn::IInputStream* stream, unsigned int size)
{
    if (size > kMaxSampleBytes - mByteSize)
        return false;
    unsigned int remaining = size;
    while (remaining > 0) {
        // Grows with what arrives: a chunk that claims gigabytes in a small
        // file costs one small piece before the read comes up short.
        unsigned int piece = mByteSize > kFirstPiece ? mByteSize : kFirstPiece;
        if (piece > remaining)
            piece = remaining;
        void* grown = vyn::mem::Realloc(mSamples, mByteSize + piece, vyn::mem::kDefaultCategory);
        if (!grown)
            return false;
        mSamples = static_cast<unsigned char*>(grown);
        const unsigned int got = vyn::ReadSome(stream, mSamples + mByteSize, piece);
        mByteSize += got;
        if (got != piece)
            return false;
        remaining -= piece;
    }
    return true;
}

bool CWave::Load(vyn::IInputStream* stream)
{
    End();
    if (!stream)
        return false;
    unsigned char riff[12];
    if (!vyn::ReadExact(stream, riff, 12) || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    unsigned char format[24];
    if (!vyn::ReadExact(stream, format, 24) || std::memcmp(format, "fmt", 3) != 0)
        return false;
    const unsigned int formatSize = vyn::LoadU32(format + 4);
    const unsigned int tag = LoadU16(format + 8);
    const unsigned int channels = LoadU16(format + 10);
    const unsigned int rate = vyn::LoadU32(format + 12);
    const unsigned int bits = LoadU16(format + 22);
    if (tag != 1)
        return false;
    if (formatSize == 18 || formatSize == 40) {
        unsigned char extension[24];
        if (!vyn::ReadExact(stream, extension, formatSize - 16))
            return false;
    } else if (formatSize != 16) {
        return false;
    }
    // The frame count divides by channels x bits, the duration by the rate,
    // and the mixer reads whole bytes per sample.
    if (channels == 0 || rate == 0 || bits < 8 || bits % 8 != 0)
        return false;

    unsigned char header[8];
    if (!ReadChunkHeader(stream, header))
        return false;
    for (;;) {
        const unsigned int size = vyn::LoadU32(header + 4);
        if (std::memcmp(header, "data", 4) == 0) {
            if (!AppendData(stream, size)) {
                End();
                return false;
            }
        } else {
            SkipBytes(stream, size);
        }
        if (!ReadChunkHeader(stream, header))
            break;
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
