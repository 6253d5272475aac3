// Frames: the header's wire form, frames written and read byte for byte
// against hand-written hex fixtures, the payloads a frame refuses (the wrong
// type or size, no id, too large for the header), the memory stream, raw
// messages and the temporary buffers they lock, and the net layer making and
// freeing those buffers.
#include "vyn/net/msg/NetFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FakePlatformNet.h"
#include "HexFixture.h"
#include "NetTestLoop.h"
#include "dtl/type_id.h"
#include "vyn/net/msg/CEncriptaDesEncripta.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetMsgReg.h"
#include "vyn/net/msg/NetRawMsg.h"
#include "vyn/net/msg/NetTempBuffer.h"
#include "vyn/net/msg/vynNetLayer.h"
#include "vyn/strings/CHStrMgr.h"

using qor::vynNetData;
using qor::vynNetMsgDesc;
using qor::vynNetMsgHeader;
using qor::vynNetMsgReg;
using qor::vyn::CEncriptaDesEncripta;
using qor::vyn::CMemOutputStream;
using qor::vyn::CNetRawMsg;
using Bytes = std::vector<std::uint8_t>;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace frametest {

struct TScore {
    std::int32_t value;
};

// The scrambled fixture frames match this key, so a change here also needs new fixture files.
constexpr std::uint8_t kKey = 0xa7;

// A descriptor as a registry holds it, with any id.
vynNetMsgDesc Desc(std::uint16_t id, qor::dtl::TTypeId type, std::uint16_t size)
{
    // Made directly and not through AddMsg, so a test can pick ids a registry would not hand out,
    // such as 0xfffe. The returned handle holds the object.
    auto* d = qor::dtl::NewRefCounted<qor::vyn::CNetMsgDesc>();
    d->mId = id;
    d->mTypeId = type;
    d->mTypeSize = size;
    return vynNetMsgDesc(d);
}

vynNetData Scores(std::initializer_list<std::int32_t> values)
{
    std::vector<std::int32_t> v(values);
    return vynNetData(qor::dtl::TypeId<TScore>(), 4, static_cast<int>(v.size()), v.data(),
                      static_cast<int>(v.size() * 4));
}

// The frame NetCreateMsg writes into a buffer of `room` bytes; empty when it
// fails, which must then have written nothing.
Bytes Frame(const vynNetMsgDesc& d, const vynNetData& payload, std::uint32_t flags,
            const CEncriptaDesEncripta* scrambler, int room = qor::kNetMaxFrameBytes)
{
    // The buffer starts at the full room so the stream has somewhere to write, and is cut to the
    // bytes written at the end. An accepted frame has at least its 12-byte header, so an empty
    // result can only mean a refusal.
    Bytes buffer(static_cast<std::size_t>(room));
    CMemOutputStream stream(buffer.data(), room);
    if (!qor::vyn::NetCreateMsg(&stream, d, payload, flags, scrambler)) {
        EXPECT_EQ(stream.Position(), 0) << "a refused frame wrote bytes";
        return {};
    }
    buffer.resize(static_cast<std::size_t>(stream.Position()));
    return buffer;
}

// Copies n bytes starting at from. Nothing is checked here, so from + n must not exceed the size
// of b; callers compare the size first or use a fixed one.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

class Framing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The string manager is started before the registry, because messages are registered under
        // hashed names.
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        ASSERT_TRUE(mReg.Init(qor::kNetPeerListener));
    }
    // The pool is global, so it is freed after each test. Otherwise a buffer enlarged by one test
    // would keep its size in the next.
    void TearDown() override { qor::vyn::NetEndTempBuffer(); }

    // Started as a listener, so a message added here has its id at once and can be framed straight
    // away.
    vynNetMsgReg mReg;
    const CEncriptaDesEncripta mScrambler{kKey};
};

// The id sits at offset 0, a reserved field at 2, the payload size at 4, the item count at 6 and
// the flags at 8, 12 bytes in all. In the last row the size 0x0102 therefore appears as 02 01.
TEST_F(Framing, HeaderFieldsSitLittleEndianAtTheirOffsets)
{
    struct TCase {
        std::uint16_t id, bytes, items;
        std::uint32_t flags;
        Bytes wire;
    } cases[] = {
        {7, 12, 3, 5, {0x07, 0, 0, 0, 0x0c, 0, 0x03, 0, 0x05, 0, 0, 0}},
        {0, 0, 0, 0, Bytes(12, 0)},
        {0xfffe, 0xffff, 0xffff, 0xffffffffu, {0xfe, 0xff, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {0x1234, 0x0102, 0x0a0b, 0x11223344u, {0x34, 0x12, 0, 0, 0x02, 0x01, 0x0b, 0x0a, 0x44, 0x33, 0x22, 0x11}},
    };
    for (const TCase& c : cases) {
        Bytes out(12);
        CMemOutputStream stream(out.data(), 12);
        ASSERT_TRUE(qor::vyn::NetCreateMsgHeader(&stream, Desc(c.id, 0, 0), c.bytes, c.items, c.flags));
        EXPECT_EQ(out, c.wire) << "id " << c.id;
        vynNetMsgHeader h;
        // Reads the hand-written bytes and not the output above, so writer and reader are each
        // checked against the fixture and cannot agree on a shared mistake.
        ASSERT_TRUE(vynNetMsgHeader::Read(c.wire.data(), 12, &h));
        EXPECT_EQ(h.mMsgId, c.id);
        EXPECT_EQ(h.mReserved, 0);
        EXPECT_EQ(h.mDataSize, c.bytes);
        EXPECT_EQ(h.mItemsCount, c.items);
        EXPECT_EQ(h.mFlags, c.flags);
    }
    // An unbound descriptor writes the id of no message; short room fails.
    Bytes out(12);
    CMemOutputStream stream(out.data(), 12);
    ASSERT_TRUE(qor::vyn::NetCreateMsgHeader(&stream, vynNetMsgDesc(), 0, 0, 0));
    EXPECT_EQ(Slice(out, 0, 2), (Bytes{0xff, 0xff}));
    // One byte less than a header: the stream writer, the header reader and the header's own Write
    // must each refuse it.
    CMemOutputStream shortStream(out.data(), 11);
    EXPECT_FALSE(qor::vyn::NetCreateMsgHeader(&shortStream, Desc(1, 0, 0), 0, 0, 0));
    vynNetMsgHeader h;
    EXPECT_FALSE(vynNetMsgHeader::Read(out.data(), 11, &h));
    EXPECT_FALSE(h.Write(out.data(), 11));
}

TEST_F(Framing, FramesWrittenByHandAreWrittenByteForByte)
{
    // 24 bytes are the 12 of the header and three items of 4. No scrambler is passed, so the
    // payload stands in the file as it is.
    const Bytes items = qortest::ReadHexFixture("frame_items.hex");
    ASSERT_EQ(items.size(), 24u);
    EXPECT_EQ(Frame(Desc(7, qor::dtl::TypeId<TScore>(), 4), Scores({1, 2, 0x7fffffff}), 5, nullptr), items);

    // The frames of the stream fixture that a sender can make (the others
    // are faults only a hostile or mismatched peer sends).
    const Bytes stream = qortest::ReadHexFixture("frame_stream.hex");
    // The sum lists the frames in file order, and the slices below use its running totals: the
    // third frame starts at 12 + 15 = 27, the fifth at 27 + 16 + 14 = 57 and the sixth at 57 + 13
    // = 70.
    ASSERT_EQ(stream.size(), 12u + 15 + 16 + 14 + 13 + 17 + 16);
    EXPECT_EQ(Frame(mReg.GetMsgInfo(1), qor::vynNetDataEmpty, 0, &mScrambler), Slice(stream, 0, 12));
    const std::int32_t version = 6;
    EXPECT_EQ(
        Frame(mReg.GetMsgInfo(10), vynNetData(qor::dtl::TypeId<std::int32_t>(), 4, 1, &version, 4), 0, &mScrambler),
        Slice(stream, 27, 16));
    const bool on = true;
    EXPECT_EQ(Frame(mReg.GetMsgInfo(9), vynNetData(qor::dtl::TypeId<bool>(), 1, 1, &on, 1), 4, &mScrambler),
              Slice(stream, 57, 13));
    // Raw bytes have type 0 and an item count of 0, so just the byte length is given: 12 + 5 makes
    // the 17 bytes compared.
    vynNetData hello(0, qor::vynNetMsgVariableSize);
    ASSERT_TRUE(hello.WriteItems(0, "hello", 5));
    EXPECT_EQ(Frame(mReg.GetMsgInfo(6), hello, 0, &mScrambler), Slice(stream, 70, 17));

    // Raw messages build the same bytes in a temporary buffer.
    CNetRawMsg raw(mReg.GetMsgInfo(10), vynNetData(qor::dtl::TypeId<std::int32_t>(), 4, 1, &version, 4), 0,
                   &mScrambler);
    ASSERT_TRUE(raw.IsOk());
    EXPECT_EQ(Bytes(raw.Data(), raw.Data() + raw.Size()), Slice(stream, 27, 16));
}

TEST_F(Framing, RefusesPayloadsThatDoNotSuitTheDescriptor)
{
    const vynNetMsgDesc scores = mReg.AddMsg(Name("Scores"), qor::dtl::TypeId<TScore>(), 4);
    const vynNetMsgDesc blob = mReg.AddMsg(Name("Blob"), 0, qor::vynNetMsgVariableSize);
    vynNetMsgReg talker;
    // A registry started as a talker gives no ids by itself, so the descriptor it returns is valid
    // but cannot be framed yet.
    ASSERT_TRUE(talker.Init(qor::kNetPeerTalker));
    const vynNetMsgDesc offline = talker.AddMsg(Name("Scores"), qor::dtl::TypeId<TScore>(), 4);
    vynNetMsgReg ended;
    ASSERT_TRUE(ended.Init(qor::kNetPeerListener));
    const vynNetMsgDesc orphan = ended.AddMsg(Name("Scores"), qor::dtl::TypeId<TScore>(), 4);
    // The descriptor handle is still held after its registry ends. It must notice that and refuse,
    // although its type and size still match the payload.
    ended.Get()->End();
    // Eight bytes of backing store for the rows whose items are 8 bytes wide, so these payloads
    // are sound in themselves and fail only against the descriptor.
    const std::int64_t wide = 7;

    struct TCase {
        const char* name;
        vynNetMsgDesc desc;
        vynNetData payload;
        bool built;
    } cases[] = {
        {"items of the descriptor's type", scores, Scores({1}), true},
        {"raw bytes for a type-0 message", blob, vynNetData(0, qor::vynNetMsgVariableSize), true},
        {"no payload for a message without one", mReg.GetMsgInfo(1), qor::vynNetDataEmpty, true},
        {"items of another type", scores, vynNetData(qor::dtl::TypeId<std::int64_t>(), 8, 1, &wide, 8), false},
        {"no payload for a typed message", scores, qor::vynNetDataEmpty, false},
        {"items for a message without payload", mReg.GetMsgInfo(1), Scores({1}), false},
        {"the descriptor's type in another item size", scores, vynNetData(qor::dtl::TypeId<TScore>(), 8, 1, &wide, 8),
         false},
        {"an offline message (no id yet)", offline, Scores({1}), false},
        {"a message whose registry ended", orphan, Scores({1}), false},
        {"an unbound descriptor", vynNetMsgDesc(), qor::vynNetDataEmpty, false},
    };
    // Each row goes through both ways of making a frame, into a stream and into a temporary
    // buffer, which must agree on what they refuse.
    for (const TCase& c : cases) {
        EXPECT_EQ(!Frame(c.desc, c.payload, 0, &mScrambler).empty(), c.built) << c.name;
        CNetRawMsg raw(c.desc, c.payload, 0, &mScrambler);
        // A built message is the header plus the payload, so one score gives 12 + 4 = 16. A
        // refused one answers -1.
        EXPECT_EQ(raw.Size(), c.built ? 12 + static_cast<std::int32_t>(c.payload.DataSize()) : -1) << c.name;
        EXPECT_EQ(raw.Data() == nullptr, !c.built) << c.name;
        // Released inside the loop so the count below covers this row alone; a refused message
        // must not have kept a lock either.
        raw.Release();
        EXPECT_EQ(qor::vyn::NetTempBufferLockedCount(), 0) << c.name;
    }

    // A stream without room for the whole frame takes nothing of it.
    EXPECT_TRUE(Frame(scores, Scores({1, 2}), 0, &mScrambler, 19).empty());
    // Two scores need 12 + 8 = 20 bytes. A room of 19 is one short, 11 does not even hold the
    // header, and 20 fits exactly.
    EXPECT_TRUE(Frame(scores, Scores({1, 2}), 0, nullptr, 11).empty());
    EXPECT_EQ(Frame(scores, Scores({1, 2}), 0, nullptr, 20).size(), 20u);
    EXPECT_FALSE(qor::vyn::NetCreateMsg(nullptr, scores, Scores({1}), 0, nullptr));
}

TEST_F(Framing, APayloadTooLargeForTheHeaderIsNeverFramed)
{
    // The header says payload bytes and items in 16 bits each.
    struct TCase {
        // Wider than the header's fields on purpose. Cut to 16 bits, 65536 + 12 would read as 12,
        // a believable size for three items of 4 bytes, so the check has to be made on the full
        // value.
        std::int64_t bytes, items;
        bool fits;
    } cases[] = {
        {0, 0, true},   {65535, 1, true}, {65535, 65535, true},  {65536, 1, false},      {12, 65536, false},
        {-1, 0, false}, {0, -1, false},   {1ll << 32, 1, false}, {65536 + 12, 3, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(qor::vyn::NetFrameFits(c.bytes, c.items), c.fits) << c.bytes << " bytes, " << c.items << " items";

    // The largest payload frames whole, past the buffers' usual size.
    const vynNetMsgDesc blob = mReg.AddMsg(Name("Blob"), 0, qor::vynNetMsgVariableSize);
    const vynNetMsgDesc bytes = mReg.AddMsg(Name("Bytes"), qor::dtl::TypeId<std::uint8_t>(), 1);
    vynNetData largest(0, qor::vynNetMsgVariableSize);
    // AllocSize hands back the place to write the new bytes, which are filled afterwards.
    std::uint8_t* fill = largest.AllocSize(65535);
    ASSERT_NE(fill, nullptr);
    std::memset(fill, 0x5a, 65535);
    CNetRawMsg raw(blob, largest, 0, &mScrambler);
    ASSERT_TRUE(raw.IsOk());
    EXPECT_EQ(raw.Size(), 12 + 65535);
    // Bytes 4 to 7 of the header: the size at its maximum, ff ff, and an item count of 0, since
    // raw bytes are not counted as items.
    EXPECT_EQ(Slice(Bytes(raw.Data(), raw.Data() + 12), 4, 4), (Bytes{0xff, 0xff, 0, 0}));
    raw.Release();
    // The same size reached with items: 65535 of one byte each, which puts both 16-bit fields at
    // their limit.
    vynNetData items(qor::dtl::TypeId<std::uint8_t>(), 1, 65535);
    ASSERT_TRUE(items.IsOk());
    EXPECT_EQ(Frame(bytes, items, 0, nullptr).size(), 12u + 65535);

    // One byte or one item more is refused where the payload is written, so
    // no frame can announce a cut size.
    EXPECT_EQ(largest.AllocSize(1), nullptr);
    // The refused byte has left the payload at its old size, so it can still be sent as it was.
    EXPECT_EQ(largest.DataSize(), 65535u);
    const std::uint8_t one = 1;
    EXPECT_FALSE(items.WriteItems(1, &one, 1));
    EXPECT_FALSE(vynNetData(qor::dtl::TypeId<std::uint8_t>(), 1, 65536).IsOk());
    // And a lock for more than the largest frame finds no buffer.
    EXPECT_EQ(qor::vyn::NetLockTempBuffer(qor::kNetMaxFrameBytes + 1), nullptr);
}

TEST_F(Framing, HeadersAreFoundOnlyWhereTwelveBytesRemain)
{
    std::uint8_t buffer[30] = {};
    struct TCase {
        std::int32_t offset, size;
        bool found;
    } cases[] = {
        {0, 30, true},   {18, 30, true},  {19, 30, false},  {0, 11, false},
        {-1, 30, false}, {30, 30, false}, {5, -100, false},
    };
    // With 30 bytes, offset 18 leaves exactly 12 and is found, while 19 leaves 11 and is not.
    // Negative offsets and sizes are refused as well.
    for (const TCase& c : cases) {
        std::int32_t offset = c.offset;
        std::uint8_t* h = qor::vyn::NetGetMsgHeader(buffer, &offset, c.size);
        EXPECT_EQ(h, c.found ? buffer + c.offset : nullptr) << c.offset << "/" << c.size;
        // The offset moves past the header only when one was found, so a caller can try again from
        // the same place once more bytes are there.
        EXPECT_EQ(offset, c.found ? c.offset + 12 : c.offset);
        // This form takes the offset by value and must find the same header without moving
        // anything.
        EXPECT_EQ(qor::vyn::NetGetMsgHeader(buffer, c.offset, c.size), h);
    }
    std::int32_t offset = 0;
    EXPECT_EQ(qor::vyn::NetGetMsgHeader(nullptr, &offset, 30), nullptr);
    EXPECT_EQ(qor::vyn::NetGetMsgHeader(buffer, nullptr, 30), nullptr);
}

TEST(MemOutputStream, TakesWhatFitsAndNoMore)
{
    std::uint8_t buffer[6] = {9, 9, 9, 9, 9, 9};
    // The stream is told of 5 of the 6 bytes; the sixth keeps its 9 and shows whether anything was
    // written past the end.
    CMemOutputStream stream(buffer, 5);
    EXPECT_EQ(stream.Write("abc", 3), 3u);
    // Two bytes are free, so "de" is taken and the answer is 2. A short write is not an error
    // here; the caller has to compare the count.
    EXPECT_EQ(stream.Write("defg", 4), 2u);
    EXPECT_EQ(stream.Write("h", 1), 0u);
    EXPECT_EQ(stream.Position(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), std::string("abcde\x09"));
    EXPECT_FALSE(stream.Advance(1));
    // Without a buffer the stated 100 bytes do not count: the capacity is 0 and writes take
    // nothing.
    CMemOutputStream none(nullptr, 100);
    EXPECT_EQ(none.Capacity(), 0);
    EXPECT_EQ(none.Write("a", 1), 0u);
    CMemOutputStream negative(buffer, -4);
    EXPECT_EQ(negative.FreeSize(), 0);
}

TEST_F(Framing, FourRawMessagesAtATimeAndBuffersThatGrowForGood)
{
    const vynNetMsgDesc ready = mReg.GetMsgInfo(1);
    {
        // These four hold all the buffers there are, so a fifth message finds none until one of
        // them is released.
        CNetRawMsg a(ready, qor::vynNetDataEmpty, 0, nullptr), b(ready, qor::vynNetDataEmpty, 0, nullptr),
            c(ready, qor::vynNetDataEmpty, 0, nullptr), d(ready, qor::vynNetDataEmpty, 0, nullptr);
        EXPECT_TRUE(a.IsOk() && b.IsOk() && c.IsOk() && d.IsOk());
        EXPECT_EQ(a.Size(), 12);
        CNetRawMsg fifth(ready, qor::vynNetDataEmpty, 0, nullptr);
        // A message that could not be built answers -1, while a released one answers 0 further
        // down, so the two cases can be told apart.
        EXPECT_EQ(fifth.Size(), -1);
        EXPECT_EQ(fifth.Data(), nullptr);
        b.Release();
        EXPECT_EQ(b.Size(), 0);
        CNetRawMsg again(ready, qor::vynNetDataEmpty, 0, nullptr);
        EXPECT_TRUE(again.IsOk()) << "a released buffer was not free again";
        EXPECT_EQ(qor::vyn::NetTempBufferLockedCount(), 4);
    }
    EXPECT_EQ(qor::vyn::NetTempBufferLockedCount(), 0) << "destroyed raw messages kept their locks";

    // Slots in order, each 51,200 bytes; a larger lock grows the first free
    // slot to exactly that size for good.
    for (int i = 0; i < qor::vyn::kNetTempBufferCount; ++i)
        EXPECT_EQ(qor::vyn::NetTempBufferCapacity(i), qor::vyn::kNetTempBufferSize);
    // Takes the first slot and keeps it locked, so the larger request goes to the second one. Its
    // 60000 bytes exceed the usual 51,200, which makes that slot grow while the first stays as it
    // was.
    std::uint8_t* first = qor::vyn::NetLockTempBuffer(100);
    std::uint8_t* big = qor::vyn::NetLockTempBuffer(60000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(qor::vyn::NetTempBufferCapacity(0), qor::vyn::kNetTempBufferSize);
    EXPECT_EQ(qor::vyn::NetTempBufferCapacity(1), 60000);
    big[59999] = 1; // the whole size is usable
    EXPECT_EQ(qor::vyn::NetUnlockTempBuffer(big), big);
    // The first slot is still locked, so the small request gets the enlarged one back, at the same
    // address and with its capacity unchanged.
    EXPECT_EQ(qor::vyn::NetLockTempBuffer(10), big);
    EXPECT_EQ(qor::vyn::NetTempBufferCapacity(1), 60000);

    // Unlocking a pointer that is no buffer changes nothing.
    std::uint8_t stranger = 0;
    EXPECT_EQ(qor::vyn::NetUnlockTempBuffer(&stranger), &stranger);
    // Two locks are held, the first buffer and the enlarged one taken again; the unknown pointer
    // released neither.
    EXPECT_EQ(qor::vyn::NetTempBufferLockedCount(), 2);
    EXPECT_EQ(qor::vyn::NetLockTempBuffer(-1), nullptr);
    (void)qor::vyn::NetUnlockTempBuffer(first);

    // Ending frees the pool; the next lock makes it again.
    qor::vyn::NetEndTempBuffer();
    EXPECT_FALSE(qor::vyn::NetTempBufferExists());
    CNetRawMsg after(ready, qor::vynNetDataEmpty, 0, nullptr);
    EXPECT_TRUE(after.IsOk());
    // Back at the usual size for the slot that had grown to 60000, which shows that the pool was
    // made anew and not reused.
    EXPECT_EQ(qor::vyn::NetTempBufferCapacity(1), qor::vyn::kNetTempBufferSize);
}

using NetLayerBuffers = qortest::CNetTestLoop;

TEST_F(NetLayerBuffers, TheNetLayerMakesThePoolOnStartAndFreesItOnEnd)
{
    qortest::CFakePlatformNet platform;
    // Clears a pool that may already exist, so that finding one after Init proves the layer made
    // it.
    qor::vyn::NetEndTempBuffer();
    qor::vyn::net::CNetLayer layer;
    ASSERT_TRUE(layer.Init());
    EXPECT_TRUE(qor::vyn::NetTempBufferExists());
    EXPECT_EQ(qor::vyn::NetTempBufferLockedCount(), 0);
    layer.End();
    EXPECT_FALSE(qor::vyn::NetTempBufferExists());
    // A layer that has ended can be started again and must make the pool a second time.
    ASSERT_TRUE(layer.Init());
    EXPECT_TRUE(qor::vyn::NetTempBufferExists());
    layer.End();
}

} // namespace frametest
