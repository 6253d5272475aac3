// The WAVE reader on well-formed and hostile files built byte by byte.
#include <gtest/gtest.h>

#include "snd_fixture.h"
#include "snd/soft/formats/Wave.h"
#include "vyn/streams/MemInputStream.h"

using namespace sndtest;
using qor::snd::CWave;

namespace {

// What one read leaves behind, copied out so that it outlives the CWave. The samples sit in a
// string, so a failed comparison prints them and embedded zero bytes count like the others.
struct TResult {
    bool mOk = false;
    unsigned int mFrames = 0;
    unsigned int mBytes = 0;
    bool mStereo = false;
    std::string mSamples;
};

// Read twice: once as a stream of unknown size, once with the size given;
// both must agree.
TResult ReadAs(const std::string& bytes, bool sized)
{
    CWave wave;
    qor::vyn::CMemInputStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()));
    TResult r;
    // Size 0 stands for "unknown". For the empty file both modes therefore pass 0 and run the same
    // read twice.
    r.mOk = wave.Load(&stream, sized ? static_cast<unsigned int>(bytes.size()) : 0u);
    r.mFrames = wave.mFrameCount;
    r.mBytes = wave.mByteSize;
    r.mStereo = wave.mStereo;
    // Copied before `wave` goes out of scope. The length is in bytes, not frames, and a null
    // pointer leaves the string empty.
    if (wave.mSamples) r.mSamples.assign(reinterpret_cast<const char*>(wave.mSamples), wave.mByteSize);
    // EXPECT rather than ASSERT: the fatal macros return without a value, which a function
    // returning TResult cannot do.
    if (!r.mOk) {
        EXPECT_EQ(wave.mSamples, nullptr) << "a refused file leaves no samples";
        EXPECT_EQ(wave.mByteSize, 0u);
    }
    return r;
}

// The two reads are compared on verdict and samples only. Frames, bytes and the stereo flag that
// callers check come from the read of unknown size.
TResult Read(const std::string& bytes)
{
    const TResult unknown = ReadAs(bytes, false);
    const TResult sized = ReadAs(bytes, true);
    EXPECT_EQ(unknown.mOk, sized.mOk);
    EXPECT_EQ(unknown.mSamples, sized.mSamples);
    return unknown;
}

// Tag 1 and the 16-byte format chunk stay at TFormat's defaults; tests change those fields on the
// returned copy.
TFormat Format(unsigned int channels, unsigned int bits, unsigned int rate = 22050)
{
    TFormat f;
    f.mChannels = channels;
    f.mBits = bits;
    f.mRate = rate;
    return f;
}

// A stream that hands out its bytes a few at a time.
class CTrickle : public qor::vyn::IInputStream {
public:
    explicit CTrickle(const std::string& bytes) : mBytes(bytes) {}
    unsigned int Read(void* buffer, unsigned int count) override
    {
        // At most three bytes a call, so even a four-byte chunk id needs two calls. A reader that
        // takes one short read for the end of the file fails here.
        unsigned int n = count < 3 ? count : 3;
        // `mAt` grows only by what was handed out, so the subtraction cannot wrap. At the end `n`
        // becomes 0, which tells the reader that nothing is left.
        if (n > mBytes.size() - mAt) n = static_cast<unsigned int>(mBytes.size() - mAt);
        std::memcpy(buffer, mBytes.data() + mAt, n);
        mAt += n;
        return n;
    }

private:
    std::string mBytes;
    std::size_t mAt = 0;
};

} // namespace

TEST(WaveReader, AcceptsTheFilesItPlays)
{
    const std::string hundred(100, 'a');
    const std::string fifty(50, 'b');
    TFormat notRiff = Format(1, 16);
    notRiff.mRiff = "JUNK";
    TFormat ext18 = Format(2, 16);
    ext18.mSize = 18;
    TFormat ext40 = Format(1, 8);
    ext40.mSize = 40;
    struct TCase {
        const char* mName;
        std::string mFile;
        unsigned int mFrames;
        unsigned int mBytes;
        bool mStereo;
    };
    // Frames are the data bytes divided by channels * bits / 8: 8 bytes of 16-bit stereo give 8 /
    // 4 = 2, 48 bytes of six 16-bit channels give 48 / 12 = 4, and 12 bytes of 24-bit stereo give
    // 12 / 6 = 2. Chunk() adds no pad byte, so the odd "cue " case appends its own.
    const TCase cases[] = {
        {"1 s of 22,050 Hz 16-bit mono", Wave(Format(1, 16), Chunk("data", Flat16(22050, 5))), 22050, 44100, false},
        {"no RIFF id but WAVE at 8", Wave(notRiff, Chunk("data", Flat16(4, 1))), 4, 8, false},
        {"format of 18 bytes", Wave(ext18, Chunk("data", Flat16(4, 1))), 2, 8, true},
        {"format of 40 bytes", Wave(ext40, Chunk("data", std::string(6, 'x'))), 6, 6, false},
        {"two data chunks around a list",
         Wave(Format(1, 8), Chunk("data", hundred) + Chunk("LIST", "abcd") + Chunk("data", fifty)), 150, 150, false},
        {"odd chunk with its pad byte",
         Wave(Format(1, 8), Chunk("cue ", "abc") + std::string(1, '\0') + Chunk("data", "xyz")), 3, 3, false},
        {"only a list chunk", Wave(Format(1, 16), Chunk("LIST", "abcd")), 0, 0, false},
        {"six channels read as mono", Wave(Format(6, 16), Chunk("data", std::string(48, 'q'))), 4, 48, false},
        {"24-bit stays whole bytes", Wave(Format(2, 24), Chunk("data", std::string(12, 'q'))), 2, 12, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        const TResult r = Read(c.mFile);
        ASSERT_TRUE(r.mOk);
        EXPECT_EQ(r.mFrames, c.mFrames);
        EXPECT_EQ(r.mBytes, c.mBytes);
        EXPECT_EQ(r.mStereo, c.mStereo);
    }
    // The table compares only counts, which would be the same with the two pieces swapped; this
    // read checks the bytes themselves.
    const TResult both =
        Read(Wave(Format(1, 8), Chunk("data", hundred) + Chunk("LIST", "abcd") + Chunk("data", fifty)));
    EXPECT_EQ(both.mSamples, hundred + fifty) << "data chunks in file order";
}

TEST(WaveReader, RefusesWhatItCannotPlayAndHostileFiles)
{
    const std::string data = Chunk("data", Flat16(8, 3));
    TFormat size20 = Format(1, 16);
    size20.mSize = 20;
    TFormat size18 = Format(1, 16);
    size18.mSize = 18;
    // Wave() never shortens the format body: this header claims 14 bytes while all 16 still follow
    // it.
    TFormat size14 = Format(1, 16);
    size14.mSize = 14;
    TFormat floating = Format(1, 32);
    floating.mTag = 3;
    TFormat extensible = Format(1, 16);
    extensible.mTag = 0xFFFE;
    // Offsets in the good file: RIFF id at 0, size at 4, "WAVE" at 8, "fmt " at 12. Changing byte
    // 8 or byte 12 thus spoils exactly one of the two ids.
    const std::string good = Wave(Format(1, 16), data);
    std::string noWave = good;
    noWave[8] = 'X';
    std::string noFmt = good;
    noFmt[12] = 'X';
    struct TCase {
        const char* mName;
        std::string mFile;
    };
    // The cuts follow the layout: 11 is one short of the 12-byte header, 30 falls ten bytes into
    // the format body, and 37 is one short of 12 + 8 + 18 = 38. In the last case 8 + 0xFFFFFFF9 is
    // 1 in 32 bits, so a wrapped total would look tiny.
    const TCase cases[] = {
        {"empty", ""},
        {"cut in the RIFF header", good.substr(0, 11)},
        {"no WAVE form", noWave},
        {"no fmt chunk first", noFmt},
        {"cut in the format", good.substr(0, 30)},
        {"format size 20", Wave(size20, data)},
        {"format size 14", Wave(size14, data)},
        {"format extension cut short", Wave(size18, "").substr(0, 37)},
        {"floating point", Wave(floating, data)},
        {"extensible", Wave(extensible, data)},
        {"0 channels", Wave(Format(0, 16), data)},
        {"0 bits", Wave(Format(1, 0), data)},
        {"4 bits", Wave(Format(1, 4), data)},
        {"12 bits", Wave(Format(1, 12), data)},
        {"rate 0", Wave(Format(1, 16, 0), data)},
        {"ends after the format", Wave(Format(1, 16), "")},
        {"only pad bytes after the format", Wave(Format(1, 16), std::string(9, '\0'))},
        {"data longer than the file", Wave(Format(1, 16), Chunk("data", Flat16(8, 3), 4000))},
        {"data claiming 4 GiB", Wave(Format(1, 16), Chunk("data", Flat16(8, 3), 0xFFFFFFFFll))},
        {"second data wrapping 32 bits",
         Wave(Format(1, 8), Chunk("data", "abcdefgh") + Chunk("data", "z", 0xFFFFFFF9ll))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        EXPECT_FALSE(Read(c.mFile).mOk);
    }

    // A chunk header cut after a good data chunk is the end of the file.
    EXPECT_TRUE(Read(good + "LI").mOk);
    // Skipped chunks that lie about their size just end the file.
    EXPECT_TRUE(Read(Wave(Format(1, 16), data + Chunk("LIST", "ab", 0x7FFFFFFF))).mOk);
}

TEST(WaveReader, ReadsAStreamThatHandsOutPieces)
{
    const std::string file = Wave(Format(2, 16), Chunk("LIST", "abc") + "\0" + Chunk("data", Flat16(10, -7)));
    // Loaded directly, since Read() always builds its own memory stream.
    CTrickle stream(file);
    CWave wave;
    ASSERT_TRUE(wave.Load(&stream));
    // Ten 16-bit values are 20 bytes, at 4 bytes per stereo frame.
    EXPECT_EQ(wave.mFrameCount, 5u);
    EXPECT_TRUE(wave.mStereo);
    EXPECT_EQ(wave.mSampleRate, 22050u);
}

TEST(WaveReader, ASoundKnowsItsDuration)
{
    // 22050 frames at Format's default rate of 22050 Hz last exactly one second.
    qor::sndSound sound = SoundOf(Wave(Format(1, 16), Chunk("data", Flat16(22050, 1))));
    ASSERT_TRUE(sound.IsOk());
    EXPECT_DOUBLE_EQ(sound.GetDuration(), 1.0);
    // With rate 0 the load is refused, so LoadSound deletes the half-made sound and returns null.
    EXPECT_EQ(LoadSound(Wave(Format(1, 16, 0), Chunk("data", Flat16(4, 1)))), nullptr);
}
