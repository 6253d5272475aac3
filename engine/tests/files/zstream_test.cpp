// Compressed streams: the exact block layout written, and a reader that
// decodes it in any read sizes and stops cleanly on damaged input.
#include "sal/streams/CompressedOutputStream.h"
#include "NoticeRecorder.h"
#include "vyn/Notify.h"
#include "vyn/streams/CompressedInputStream.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace qor::vyn;

namespace {

using TBytes = std::vector<unsigned char>;

// The same size and seed give the same bytes on each call, because mt19937's sequence is fixed by
// the standard. Tests rely on this when they call Data again for the expected bytes instead of
// keeping a copy.
TBytes Data(size_t size, unsigned int seed = 1)
{
    // Compressible but not trivial: words from a small alphabet with noise.
    std::mt19937 rng(seed);
    TBytes data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = (rng() % 4 == 0) ? static_cast<unsigned char>(rng()) : static_cast<unsigned char>('a' + i % 7);
    return data;
}

TBytes Compress(const TBytes& data, unsigned int blockSize, bool fast = false)
{
    CDynamicMemOutputStream out;
    {
        // The writer's last block is written when it is destroyed, so this scope has to close
        // before the bytes are copied out of the stream below.
        CCompressedOutputStream writer(&out, blockSize, fast);
        if (!data.empty()) {
            EXPECT_EQ(writer.Write(data.data(), unsigned(data.size())), data.size());
        }
    }
    return TBytes(out.mData, out.mData + out.mSize);
}

unsigned int U32(const TBytes& s, size_t at)
{
    // Lowest byte first: {3, 0, 0, 0} reads as 3. The top byte is made unsigned before the shift,
    // since a value of 0x80 or more would otherwise move into the sign bit of an int.
    return s[at] | (s[at + 1] << 8) | (s[at + 2] << 16) | (unsigned(s[at + 3]) << 24);
}

void PutU32(TBytes& s, size_t at, unsigned int v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// The blocks of a stream, each its data without the length prefix.
std::vector<TBytes> Blocks(const TBytes& s)
{
    std::vector<TBytes> blocks;
    // The first four bytes are the stream's block size, not a block. For the 16 bytes of an empty
    // stream, the length at 4 is 8, the data runs from 8 to 16, and the walk ends there.
    size_t at = 4;
    while (at + 4 <= s.size()) {
        const unsigned int n = U32(s, at);
        at += 4;
        // The length is used as it stands, so callers must pass well-formed streams; damaged ones
        // are built from the blocks of a good one.
        blocks.emplace_back(s.begin() + at, s.begin() + at + n);
        at += n;
    }
    // One to three bytes left over end the loop early and show up here.
    EXPECT_EQ(at, s.size());
    return blocks;
}

// Inflates the concatenated blocks with zlib itself.
TBytes Inflate(const std::vector<TBytes>& blocks, size_t expected)
{
    TBytes joined;
    for (const TBytes& b : blocks) joined.insert(joined.end(), b.begin(), b.end());
    // The spare byte lets output that is one byte too long show up as a wrong size instead of a
    // full buffer, and it keeps the buffer from being empty when nothing is expected.
    TBytes out(expected + 1);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, joined.data(), joined.size()), Z_OK);
    out.resize(size);
    return out;
}

bool EndsWithSyncMarker(const TBytes& block)
{
    // A zlib sync flush ends on a byte boundary with an empty stored block, whose length field and
    // its complement are these four bytes.
    const unsigned char marker[] = {0x00, 0x00, 0xFF, 0xFF};
    return block.size() >= 4 && std::memcmp(block.data() + block.size() - 4, marker, 4) == 0;
}

// Reads everything with reads of `piece` bytes until one returns 0.
TBytes ReadAll(CCompressedInputStream& reader, unsigned int piece)
{
    TBytes out;
    TBytes buffer(piece);
    // A read of 0 means either the end or a failure, so callers ask IsOk afterwards to tell them
    // apart.
    while (unsigned int n = reader.Read(buffer.data(), piece))
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    return out;
}

// Refuses writes once it has taken `limit` bytes.
class CLimitedOutput : public IOutputStream {
public:
    explicit CLimitedOutput(size_t limit) : mLimit(limit) {}
    unsigned int Write(const void* buffer, unsigned int count) override
    {
        // A write is taken whole or not at all, so mData never holds part of one. A limit of 0
        // refuses every write that is not empty.
        if (mData.size() + count > mLimit) return 0;
        auto* p = static_cast<const unsigned char*>(buffer);
        mData.insert(mData.end(), p, p + count);
        return count;
    }
    size_t mLimit;
    TBytes mData;
};

} // namespace

TEST(CompressedOutput, AnEmptyStreamIsTheHeaderAndOneBlockOfEightBytes)
{
    const TBytes s = Compress({}, 262144);
    // Four bytes of block size, four of length, and the eight bytes zlib needs for a stream
    // without data.
    ASSERT_EQ(s.size(), 4u + 4u + 8u);
    EXPECT_EQ(U32(s, 0), 262144u);
    EXPECT_EQ(U32(s, 4), 8u);
    EXPECT_TRUE(Inflate(Blocks(s), 0).empty());
}

TEST(CompressedOutput, BlocksAreCutWithASyncFlushEveryBlockSizeBytes)
{
    const TBytes abc = {'a', 'b', 'c'};
    const TBytes small = Compress(abc, 3);
    EXPECT_EQ(TBytes(small.begin(), small.begin() + 4), (TBytes{3, 0, 0, 0}));
    std::vector<TBytes> blocks = Blocks(small);
    // Three bytes fill the only block exactly, so it is cut at once; closing the writer then adds
    // a second block that carries just the end of the zlib stream.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(EndsWithSyncMarker(blocks[0]));
    EXPECT_EQ(Inflate(blocks, 3), abc);

    const unsigned int b = 4096;
    const TBytes data = Data(b);
    blocks = Blocks(Compress(data, b));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(EndsWithSyncMarker(blocks[0]));
    EXPECT_EQ(Inflate(blocks, b), data);

    // Every full block decodes on its own to exactly B bytes.
    const TBytes longer = Data(5 * b + 100, 3);
    blocks = Blocks(Compress(longer, b));
    ASSERT_EQ(blocks.size(), 6u);
    z_stream z = {};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    TBytes out(b);
    // One inflate state runs through all the blocks, as only the first has the zlib header and
    // later ones may refer back to earlier data. Reusing the output buffer is fine because inflate
    // keeps its own window.
    for (size_t i = 0; i < 5; ++i) {
        z.next_in = blocks[i].data();
        z.avail_in = unsigned(blocks[i].size());
        z.next_out = out.data();
        z.avail_out = b;
        // Z_OK and not Z_STREAM_END, because the end of the stream is in the sixth block, which is
        // not fed in.
        EXPECT_EQ(inflate(&z, Z_NO_FLUSH), Z_OK);
        EXPECT_EQ(z.avail_in, 0u);
        EXPECT_EQ(z.avail_out, 0u) << "block " << i;
    }
    inflateEnd(&z);
}

TEST(CompressedOutput, LevelFollowsTheFastFlag)
{
    const TBytes slow = Compress(Data(100), 64, false);
    const TBytes fast = Compress(Data(100), 64, true);
    // Index 9 is the second byte of the zlib header: four bytes of block size, four of length,
    // then the header's first byte at 8.
    EXPECT_EQ(slow[9], 0xDA); // zlib header of level 9
    EXPECT_EQ(fast[9], 0x01); // level 1
}

TEST(CompressedOutput, FlushWritesABlockAndKeepsTheCutPoint)
{
    CDynamicMemOutputStream out;
    const TBytes data = Data(300);
    {
        CCompressedOutputStream writer(&out, 256, false);
        EXPECT_EQ(writer.Write(data.data(), 100), 100u);
        EXPECT_TRUE(writer.Flush(Z_SYNC_FLUSH));
        // A block written here would raise the count of three checked below.
        EXPECT_TRUE(writer.Flush(Z_SYNC_FLUSH)); // nothing new: nothing written
        EXPECT_FALSE(writer.Flush(Z_NO_FLUSH));
        // The cut is counted from the start of the data, not from the flush: 156 of these bytes
        // reach 256 and close the second block, and 44 go into the last. Counted from the flush,
        // 200 bytes would not fill a block and there would be only two.
        EXPECT_EQ(writer.Write(data.data() + 100, 200), 200u);
    }
    const TBytes s(out.mData, out.mData + out.mSize);
    const std::vector<TBytes> blocks = Blocks(s);
    // The flushed 100 bytes, the cut after 256, then the rest.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(Inflate(blocks, 300), data);

    CMemInputStream source(s.data(), unsigned(s.size()));
    CCompressedInputStream reader(&source);
    EXPECT_EQ(ReadAll(reader, 1000), data);
    EXPECT_TRUE(reader.IsOk());
}

TEST(CompressedOutput, FailuresAreReportedAndNothingMoreIsWritten)
{
    const TBytes data = Data(10000);

    CLimitedOutput tight(300);
    CCompressedOutputStream writer(&tight, 1024, false);
    unsigned int taken = 0;
    // Nine writes use 9216 of the 10000 bytes. Early ones may succeed while the target has room,
    // so only the last result is checked: once the target has refused, the writer takes nothing.
    for (int i = 0; i < 9; ++i) taken = writer.Write(data.data() + 1024 * i, 1024);
    EXPECT_EQ(taken, 0u);
    EXPECT_FALSE(writer.IsOk());
    const size_t written = tight.mData.size();
    // Detaching a failed writer reports the failure and must not try to write the pending rest,
    // which the unchanged size confirms.
    EXPECT_FALSE(writer.Reset(nullptr, false));
    EXPECT_EQ(tight.mData.size(), written);

    // Block sizes the format cannot carry leave a writer that takes nothing.
    for (unsigned int bad : {0u, (1u << 20) + 1}) {
        // The target has ample room, so a refusal can only come from the block size. The largest
        // size allowed is 1 << 20.
        CLimitedOutput target(1 << 20);
        {
            // The scope ends the writer before the target is checked, so that closing it is also
            // shown to write nothing, not even a header.
            CCompressedOutputStream refused(&target, bad, false);
            EXPECT_FALSE(refused.IsOk());
            EXPECT_EQ(refused.Write(data.data(), 10), 0u);
        }
        EXPECT_TRUE(target.mData.empty());
    }

    // A target that refuses the header.
    CLimitedOutput none(0);
    CCompressedOutputStream headless(&none, 64, false);
    // The header is written on construction, so the failure is known before the first Write.
    EXPECT_FALSE(headless.IsOk());
    EXPECT_EQ(headless.Write(data.data(), 10), 0u);
}

TEST(CompressedInput, HeaderBlockSizeIsChecked)
{
    const struct {
        unsigned int blockSize;
        bool ok;
    } cases[] = {{0, false}, {1, true}, {1u << 20, true}, {(1u << 20) + 1, false}, {0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        TBytes s = Compress(Data(10), 16);
        // Raising the stated size is harmless, since blocks cut at 16 bytes also fit a larger
        // limit. Lowering it to 1 would make the ten-byte block too big, so that case is
        // compressed anew with a block size of 1.
        PutU32(s, 0, c.blockSize);
        if (c.blockSize == 1) s = Compress(Data(10), 1);
        CMemInputStream source(s.data(), unsigned(s.size()));
        CCompressedInputStream reader(&source);
        EXPECT_EQ(reader.IsOk(), c.ok) << c.blockSize;
        const TBytes expected = c.ok ? Data(10) : TBytes();
        EXPECT_EQ(ReadAll(reader, 7), expected) << c.blockSize;
    }
    const unsigned char threeBytes[] = {1, 0, 0};
    // One byte short of the four that hold the block size.
    CMemInputStream shortSource(threeBytes, 3);
    CCompressedInputStream reader(&shortSource);
    EXPECT_FALSE(reader.IsOk());
    EXPECT_FALSE(reader.Reset(nullptr));
}

TEST(CompressedInput, ReadsOfAnySizeReturnEverything)
{
    const unsigned int b = 1000;
    const TBytes data = Data(2500);
    const TBytes s = Compress(data, b);
    // With blocks of 1000, 1000 and 500 bytes, the sizes fall just below, on and just above a
    // block's end, span several blocks, and go past the whole data.
    for (unsigned int piece : {1u, 7u, 999u, 1000u, 1001u, 1500u, 2500u, 3000u, 10000u}) {
        CMemInputStream source(s.data(), unsigned(s.size()));
        CCompressedInputStream reader(&source);
        EXPECT_EQ(ReadAll(reader, piece), data) << "reads of " << piece;
        EXPECT_TRUE(reader.IsOk());
    }

    // One read of 2.5 blocks returns all of them; one of 10 blocks returns
    // the 2.5 there are, and the next read 0.
    CMemInputStream source(s.data(), unsigned(s.size()));
    CCompressedInputStream reader(&source);
    TBytes out(10 * b);
    EXPECT_EQ(reader.Read(out.data(), 2500), 2500u);
    EXPECT_EQ(TBytes(out.begin(), out.begin() + 2500), data);
    CMemInputStream again(s.data(), unsigned(s.size()));
    // Reset starts over on the new source, dropping the position reached in the old one.
    EXPECT_TRUE(reader.Reset(&again));
    EXPECT_EQ(reader.Read(out.data(), 10 * b), 2500u);
    EXPECT_EQ(TBytes(out.begin(), out.begin() + 2500), data);
    EXPECT_EQ(reader.Read(out.data(), 10 * b), 0u);
}

TEST(CompressedInput, ReattachingToALargerBlockSizeGrowsTheBuffer)
{
    // Different seeds make the two sets of data differ, so bytes left from the first stream would
    // be noticed in the second.
    const TBytes small = Compress(Data(500, 5), 64);
    const TBytes large = Compress(Data(70000, 6), 65536);
    CMemInputStream first(small.data(), unsigned(small.size()));
    CCompressedInputStream reader(&first);
    EXPECT_EQ(ReadAll(reader, 100), Data(500, 5));
    CMemInputStream second(large.data(), unsigned(large.size()));
    EXPECT_TRUE(reader.Reset(&second));
    EXPECT_EQ(reader.GetBlockSize(), 65536u);
    EXPECT_EQ(ReadAll(reader, 30000), Data(70000, 6));
}

TEST(CompressedInput, DamagedStreamsEndTheDataAndAreReported)
{
    const unsigned int b = 512;
    const TBytes data = Data(3 * b + 10);
    const TBytes good = Compress(data, b);
    const std::vector<TBytes> blocks = Blocks(good);
    ASSERT_EQ(blocks.size(), 4u);
    // Offset of the second block's length prefix: the header, the first prefix, then the first
    // block's data. The block's own data starts four bytes later.
    const size_t secondBlock = 4 + 4 + blocks[0].size();

    struct TDamage {
        const char* what;
        TBytes stream;
        size_t good;       // bytes that must come out first
        bool onlyGoodData; // everything that comes out is true data
    };
    std::vector<TDamage> cases;

    TBytes corrupt = good;
    // Only the data is changed and the length stays true, so the fault has to be found while
    // inflating. Wrong bytes may come out before that, which is why this case does not ask for
    // true data only.
    for (size_t i = secondBlock + 4; i < secondBlock + 4 + blocks[1].size(); ++i) corrupt[i] ^= 0x5A;
    cases.push_back({"corrupt second block", corrupt, b, false});

    TBytes overLong = good;
    PutU32(overLong, secondBlock, 0xFFFFFFF0u);
    cases.push_back({"length past any block", overLong, b, true});

    TBytes cut(good.begin(), good.begin() + secondBlock + 4 + blocks[1].size() / 2);
    cases.push_back({"source ends inside a block", cut, b, true});

    TBytes lengthCut(good.begin(), good.begin() + secondBlock + 2);
    cases.push_back({"source ends inside a length", lengthCut, b, true});

    // The source ends neatly between two blocks, so no read comes up short; what gives it away is
    // that the zlib stream has not reached its end.
    TBytes noEnd(good.begin(), good.begin() + secondBlock);
    cases.push_back({"no block carries the end", noEnd, b, true});

    // A block holding more than B bytes: the same data framed for a smaller B.
    TBytes tooBig = Compress(data, 2 * b);
    // The blocks were cut at 1024 bytes but the header now says 512, so the very first one decodes
    // to too much and no bytes are promised.
    PutU32(tooBig, 0, b);
    cases.push_back({"block decodes past B", tooBig, 0, true});

    for (const TDamage& c : cases) {
        CMemInputStream source(c.stream.data(), unsigned(c.stream.size()));
        CCompressedInputStream reader(&source);
        const TBytes out = ReadAll(reader, 100);
        EXPECT_FALSE(reader.IsOk()) << c.what;
        // These two are ASSERTs because the ranges compared below would run outside out or data if
        // the size were wrong.
        ASSERT_GE(out.size(), c.good) << c.what;
        ASSERT_LE(out.size(), data.size()) << c.what;
        EXPECT_EQ(TBytes(out.begin(), out.begin() + c.good), TBytes(data.begin(), data.begin() + c.good)) << c.what;
        if (c.onlyGoodData) {
            EXPECT_EQ(out, TBytes(data.begin(), data.begin() + out.size())) << c.what;
        }
        unsigned char more[10];
        // The failure sticks: a further read gives nothing instead of picking up at a later block.
        EXPECT_EQ(reader.Read(more, sizeof(more)), 0u) << c.what;
    }
}

TEST(CompressedInput, EmptyBlocksAndTrailingBytesAreHarmless)
{
    const TBytes data = Data(100);
    const TBytes good = Compress(data, 64);
    std::vector<TBytes> blocks = Blocks(good);
    ASSERT_EQ(blocks.size(), 2u);

    // An empty stored block (a flush with nothing new) between the two.
    const TBytes emptyStored = {0x00, 0x00, 0x00, 0xFF, 0xFF};
    TBytes s(good.begin(), good.begin() + 4);
    // Makes room for the prefix first, then fills it in at the new end, so each call adds a length
    // and its data.
    auto append = [&s](const TBytes& block) {
        s.resize(s.size() + 4);
        PutU32(s, s.size() - 4, unsigned(block.size()));
        s.insert(s.end(), block.begin(), block.end());
    };
    append(blocks[0]);
    // It can be slipped in because the sync flush left the first block on a byte boundary, and it
    // decodes to no bytes. The reader must not take those 0 bytes for the end.
    append(emptyStored);
    TBytes last = blocks[1];
    last.insert(last.end(), {1, 2, 3}); // bytes after the end of the zlib stream
    append(last);
    // These bytes must stay undecoded: the end of the zlib stream ends the data, whatever the
    // source still holds.
    append({9, 9}); // and a block after it

    CMemInputStream source(s.data(), unsigned(s.size()));
    CCompressedInputStream reader(&source);
    EXPECT_EQ(ReadAll(reader, 10), data);
    EXPECT_TRUE(reader.IsOk());
}

namespace {} // namespace

TEST(CompressedInput, ANullBufferIsANoticeAndNoRead)
{
    const TBytes s = Compress(Data(10), 16);
    CMemInputStream source(s.data(), unsigned(s.size()));
    CCompressedInputStream reader(&source);
    {
        qortest::CNoticeRecorder notices;
        EXPECT_EQ(reader.Read(nullptr, 5), 0u);
    }
    // The recorder itself is gone by now; what it caught stays in its static fields.
    EXPECT_EQ(qortest::CNoticeRecorder::sExpression, "aData");
    EXPECT_EQ(qortest::CNoticeRecorder::sMessage, "CCompressedInputStream::::Read, null aData pointer received!!");
    // The refused read used up nothing and did not put the reader into its failed state.
    EXPECT_EQ(ReadAll(reader, 3), Data(10));
}

TEST(MemoryStreams, DynamicOutputGrowsByDoubling)
{
    CDynamicMemOutputStream out;
    const char bytes[100] = {};
    // An empty stream takes just what is asked, 10. Then 15 bytes need 20, 20 still fit, 21 need
    // 40, and 121 double 40 twice more to 160. A write of nothing changes neither value.
    const struct {
        unsigned int count;
        unsigned int capacity;
    } steps[] = {{10, 10}, {5, 20}, {5, 20}, {1, 40}, {100, 160}, {0, 160}};
    unsigned int size = 0;
    for (const auto& step : steps) {
        const unsigned int n = std::min(step.count, 100u);
        EXPECT_EQ(out.Write(bytes, n), n);
        size += n;
        EXPECT_EQ(out.mSize, size);
        EXPECT_EQ(out.mCapacity, step.capacity);
    }
    // Reuse: the size goes back to 0, the block stays.
    out.mSize = 0;
    EXPECT_EQ(out.Write("xy", 2), 2u);
    EXPECT_EQ(out.mCapacity, 160u);
    EXPECT_EQ(std::memcmp(out.mData, "xy", 2), 0);

    CDynamicMemOutputStream preset(0x40000);
    EXPECT_EQ(preset.mCapacity, 0x40000u);
    EXPECT_EQ(preset.mSize, 0u);
}

TEST(MemoryStreams, DynamicOutputRefusesToGrowPastFourGigabytes)
{
    CDynamicMemOutputStream out;
    ASSERT_EQ(out.Write("abcd", 4), 4u);
    unsigned char* block = out.mData;
    out.mCapacity = 0xFFFFFFF0u; // as if nearly full: never touched below
    out.mSize = 0xFFFFFFF0u;
    // In 32 bits the new size 0xFFFFFFF0 + 17 wraps round to 1, which would seem to fit, so the
    // wrap itself has to be caught before anything is copied.
    EXPECT_EQ(out.Write("0123456789abcdefg", 17), 0u);
    EXPECT_EQ(out.mData, block);
    EXPECT_EQ(out.mSize, 0xFFFFFFF0u);
    // Puts back values that match the four bytes really held before the stream is destroyed.
    out.mCapacity = 4;
    out.mSize = 4;
}

TEST(MemoryStreams, MemInputReadsToTheEnd)
{
    CMemInputStream in("abcdef", 6);
    char buffer[4];
    EXPECT_EQ(in.Read(buffer, 4), 4u);
    EXPECT_EQ(in.Read(buffer, 4), 2u);
    EXPECT_EQ(std::memcmp(buffer, "ef", 2), 0);
    EXPECT_EQ(in.Read(buffer, 4), 0u);
    // A position beyond the six bytes must count as the end, not give a remainder that is negative
    // or wraps round.
    in.mPosition = 100;
    EXPECT_EQ(in.Read(buffer, 4), 0u);
    CMemInputStream empty;
    EXPECT_EQ(empty.Read(buffer, 4), 0u);
}
