// The receive buffer: the hand-written stream of frames read whole and byte
// by byte, incomplete messages left in place, unknown ids dropped, sizes
// that disagree with the descriptor, announced lengths past the bytes held,
// and making room (compaction, growth, the bound on growth).
#include "vyn/net/msg/NetRecvBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "HexFixture.h"
#include "dtl/type_id.h"
#include "vyn/net/msg/CEncriptaDesEncripta.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/strings/CHStrMgr.h"

using qor::vynNetData;
using qor::vynNetMsgDesc;
using qor::vynNetMsgHeader;
using qor::vynNetMsgReg;
using qor::vyn::CEncriptaDesEncripta;
using qor::vyn::CRecvBuffer;
using Bytes = std::vector<std::uint8_t>;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace recvbuffertest {

// One message as the dispatcher hands it on.
struct TDelivered {
    std::uint16_t id;
    bool read; // ReadNextMsg's answer
    bool bound;
    Bytes payload;
    std::int32_t items;
    bool operator==(const TDelivered&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TDelivered& d)
{
    os << "{id " << d.id << (d.read ? " read" : " failed") << (d.bound ? " bound" : " unbound") << " [";
    for (std::uint8_t b : d.payload) os << ' ' << int(b);
    return os << " ] items " << d.items << "}";
}

Bytes Header(std::uint16_t id, std::uint16_t bytes, std::uint16_t items, std::uint32_t flags = 0)
{
    vynNetMsgHeader h;
    h.mMsgId = id;
    h.mDataSize = bytes;
    h.mItemsCount = items;
    h.mFlags = flags;
    Bytes out(12);
    EXPECT_TRUE(h.Write(out.data(), 12));
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class RecvBuffer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        ASSERT_TRUE(mReg.Init(qor::kNetPeerListener));
    }

    // Writes bytes as a socket does, `chunk` at a time (0: all at once),
    // handing on every complete message after each write.
    std::vector<TDelivered> Feed(CRecvBuffer& buffer, const Bytes& bytes, std::size_t chunk = 0,
                                 const CEncriptaDesEncripta* scrambler = nullptr)
    {
        std::vector<TDelivered> out;
        const std::size_t step = chunk ? chunk : bytes.size();
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            const std::size_t n = std::min(step, bytes.size() - at);
            EXPECT_TRUE(buffer.SpaceNeeded(static_cast<std::int32_t>(n)));
            std::memcpy(buffer.WriteBufferPtr(), bytes.data() + at, n);
            buffer.WrittenData(static_cast<std::int32_t>(n));
            Drain(buffer, scrambler, out);
        }
        return out;
    }
    // Writes bytes as a socket does and reads nothing.
    static void Put(CRecvBuffer& buffer, const Bytes& bytes)
    {
        ASSERT_TRUE(buffer.SpaceNeeded(static_cast<std::int32_t>(bytes.size())));
        std::memcpy(buffer.WriteBufferPtr(), bytes.data(), bytes.size());
        buffer.WrittenData(static_cast<std::int32_t>(bytes.size()));
    }
    static void Drain(CRecvBuffer& buffer, const CEncriptaDesEncripta* scrambler, std::vector<TDelivered>& out)
    {
        for (vynNetMsgDesc desc = buffer.NextMsgDesc(); desc.IsOk(); desc = buffer.NextMsgDesc()) {
            const vynNetMsgHeader* header = nullptr;
            vynNetData payload;
            const bool read = buffer.ReadNextMsg(&header, &payload, scrambler);
            EXPECT_NE(header, nullptr);
            EXPECT_EQ(header ? header->mMsgId : 0xffff, desc.MsgId());
            out.push_back({desc.MsgId(), read, payload.IsOk(),
                           payload.IsOk() ? Bytes(payload.DataPtr(), payload.DataPtr() + payload.DataSize()) : Bytes(),
                           payload.ItemsCount()});
            if (payload.IsOk()) EXPECT_EQ(payload.TypeId(), desc.DataTypeId());
        }
    }

    vynNetMsgReg mReg;
};

TEST_F(RecvBuffer, ReadsTheHandWrittenStreamWholeAndByteByByte)
{
    const Bytes stream = qortest::ReadHexFixture("frame_stream.hex");
    const CEncriptaDesEncripta scrambler(0xa7);
    const std::vector<TDelivered> expected = {
        {1, true, false, {}, 0},   {10, true, true, {6, 0, 0, 0}, 1},
        {13, false, false, {}, 0}, // sizes disagree: no payload
        {9, true, true, {1}, 1},   {6, true, true, {'h', 'e', 'l', 'l', 'o'}, 0},
        {2, true, false, {}, 0}, // announced bytes skipped
    };
    for (std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(5), std::size_t(13)}) {
        CRecvBuffer buffer;
        ASSERT_TRUE(buffer.Init(64, mReg));
        EXPECT_EQ(Feed(buffer, stream, chunk, &scrambler), expected) << "chunks of " << chunk;
        EXPECT_EQ(buffer.UnreadSize(), 0);
    }
}

TEST_F(RecvBuffer, CasesOfIncompleteUnknownAndMismatchedMessages)
{
    const Bytes ready = Header(1, 0, 0);
    const Bytes version = Cat({Header(10, 4, 1), {6, 0, 0, 0}});
    const TDelivered readyOut{1, true, false, {}, 0};
    const TDelivered versionOut{10, true, true, {6, 0, 0, 0}, 1};
    struct TCase {
        const char* name;
        Bytes bytes;
        std::vector<TDelivered> delivered;
        std::int32_t unread; // left for later
    } cases[] = {
        {"11 bytes of a header", Bytes(ready.begin(), ready.end() - 1), {}, 11},
        {"a header announcing 20 bytes with 10 present", Cat({Header(10, 20, 5), Bytes(10, 1)}), {}, 22},
        {"an unknown id is dropped whole, the next read", Cat({Header(14, 3, 1), {1, 2, 3}, version}), {versionOut}, 0},
        {"the id of no message is dropped", Cat({Header(0xffff, 0, 0), ready}), {readyOut}, 0},
        {"an unknown id not yet complete waits", Cat({ready, Header(300, 8, 1), {1, 2}}), {readyOut}, 14},
        {"bytes not a multiple of the items",
         Cat({Header(10, 6, 4), Bytes(6, 0), ready}),
         {{10, false, false, {}, 0}, readyOut},
         0},
        {"another item size than the descriptor's",
         Cat({Header(10, 8, 1), Bytes(8, 0), ready}),
         {{10, false, false, {}, 0}, readyOut},
         0},
        {"items of the right size but zero items",
         Cat({Header(10, 4, 0), Bytes(4, 0), version}),
         {{10, false, false, {}, 0}, versionOut},
         0},
        {"two items where one was meant",
         Cat({Header(10, 8, 2), {1, 0, 0, 0, 2, 0, 0, 0}}),
         {{10, true, true, {1, 0, 0, 0, 2, 0, 0, 0}, 2}},
         0},
        {"no-payload message announcing bytes", Cat({Header(1, 3, 3), {7, 7, 7}, version}), {readyOut, versionOut}, 0},
        {"an empty variable block", Cat({Header(6, 0, 0), ready}), {{6, true, true, {}, 0}, readyOut}, 0},
    };
    for (const TCase& c : cases) {
        for (std::size_t chunk : {std::size_t(0), std::size_t(1)}) {
            CRecvBuffer buffer;
            ASSERT_TRUE(buffer.Init(16, mReg));
            EXPECT_EQ(Feed(buffer, c.bytes, chunk), c.delivered) << c.name << ", chunks of " << chunk;
            EXPECT_EQ(buffer.UnreadSize(), c.unread) << c.name;
        }
    }

    // 11 bytes, then the twelfth: one message.
    CRecvBuffer buffer;
    ASSERT_TRUE(buffer.Init(16, mReg));
    EXPECT_TRUE(Feed(buffer, Bytes(ready.begin(), ready.end() - 1)).empty());
    EXPECT_EQ(Feed(buffer, Bytes(1, 0)), std::vector<TDelivered>{readyOut});
}

TEST_F(RecvBuffer, ReadingAMessageThatHasNotArrivedConsumesOnlyItsHeader)
{
    CRecvBuffer buffer;
    ASSERT_TRUE(buffer.Init(64, mReg));
    const vynNetMsgHeader stale;
    const vynNetMsgHeader* header = &stale;
    vynNetData payload(0, 1);
    // Fewer than 12 bytes: nothing consumed, no header, payload unbound.
    Put(buffer, Bytes(5, 0));
    EXPECT_FALSE(buffer.ReadNextMsg(&header, &payload, nullptr));
    EXPECT_EQ(header, nullptr);
    EXPECT_FALSE(payload.IsOk());
    EXPECT_EQ(buffer.UnreadSize(), 5);

    CRecvBuffer partial;
    ASSERT_TRUE(partial.Init(64, mReg));
    Put(partial, Cat({Header(10, 4, 1, 0x01020304u), {6, 0}}));
    EXPECT_FALSE(partial.ReadNextMsg(&header, &payload, nullptr));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->mFlags, 0x01020304u);
    EXPECT_EQ(partial.UnreadSize(), 2) << "the header stays consumed, the bytes present stay";

    // An id the registry does not know, read without asking first.
    CRecvBuffer unknown;
    ASSERT_TRUE(unknown.Init(64, mReg));
    Put(unknown, Cat({Header(99, 2, 1), {1, 2}}));
    EXPECT_FALSE(unknown.ReadNextMsg(&header, &payload, nullptr));
    EXPECT_EQ(unknown.UnreadSize(), 2);

    // Skipping: the header, and the payload only when it is all there.
    CRecvBuffer skip;
    ASSERT_TRUE(skip.Init(64, mReg));
    Put(skip, Cat({Header(99, 2, 1), {1, 2}, Header(98, 9, 1), {1}}));
    skip.SkipNextMsg();
    EXPECT_EQ(skip.UnreadSize(), 13);
    skip.SkipNextMsg();
    EXPECT_EQ(skip.UnreadSize(), 1);
    skip.SkipNextMsg();
    EXPECT_EQ(skip.UnreadSize(), 1);
}

TEST_F(RecvBuffer, AMessageOfAPlaceholderKeepsItsItemsAsRawBytes)
{
    // A name the other end's table placed before this side typed it.
    qor::TListenerInfoMsg record;
    std::strncpy(record.mName, "Later", sizeof record.mName);
    record.mSize = 2;
    vynNetMsgReg talker;
    ASSERT_TRUE(talker.Init(qor::kNetPeerTalker));
    vynNetData table;
    ASSERT_TRUE(mReg.CreateNetDataMsgs(&table, 0, 14));
    ASSERT_EQ(qor::vynNetFillMessageTable(talker, table), 14);
    ASSERT_EQ(talker.FillMessageTable(&record, 1), 15);
    CRecvBuffer buffer;
    ASSERT_TRUE(buffer.Init(64, talker));
    const std::vector<TDelivered> got = Feed(buffer, Cat({Header(14, 4, 2), {1, 2, 3, 4}}));
    EXPECT_EQ(got, (std::vector<TDelivered>{{14, true, true, {1, 2, 3, 4}, 0}}));
}

TEST_F(RecvBuffer, MakesRoomByCompactingBeforeGrowing)
{
    // 40 bytes holding two 12-byte messages, the first one read: 16 bytes
    // free at the end, 12 read at the front, 12 unread.
    struct TCase {
        std::int32_t n;
        bool ok;
        std::int32_t capacity, free;
    } cases[] = {
        {15, true, 40, 16}, // more than n free: unchanged
        {16, true, 40, 28}, // exactly n free is not enough: compacted
        {28, true, 40, 28}, // compaction frees exactly n
        {29, true, 80, 68}, // grown: n + unread is 41, but at least doubled
        {70, true, 82, 70}, // grown to n + unread
        {0, true, 40, 16},  {-1, false, 40, 16},
    };
    for (const TCase& c : cases) {
        CRecvBuffer buffer;
        ASSERT_TRUE(buffer.Init(40, mReg));
        const Bytes two = Cat({Header(1, 0, 0), Header(2, 0, 0)});
        std::memcpy(buffer.WriteBufferPtr(), two.data(), two.size());
        buffer.WrittenData(24);
        vynNetData payload;
        ASSERT_TRUE(buffer.ReadNextMsg(nullptr, &payload, nullptr));
        EXPECT_EQ(buffer.SpaceNeeded(c.n), c.ok) << c.n;
        EXPECT_EQ(buffer.Capacity(), c.capacity) << c.n;
        EXPECT_EQ(buffer.FreeSize(), c.free) << c.n;
        // The unread message survives the move.
        EXPECT_EQ(buffer.NextMsgDesc().MsgId(), 2) << c.n;
        EXPECT_EQ(buffer.UnreadSize(), 12) << c.n;
    }
}

TEST_F(RecvBuffer, RecordsOnlyWritesThatFitAndGrowsNoFurtherThanItsBound)
{
    CRecvBuffer buffer;
    ASSERT_TRUE(buffer.Init(8, mReg));
    buffer.WrittenData(-1);
    buffer.WrittenData(9);
    EXPECT_EQ(buffer.FreeSize(), 8);
    buffer.WrittenData(8);
    EXPECT_EQ(buffer.FreeSize(), 0);
    EXPECT_EQ(buffer.WriteBufferPtr(), nullptr);

    // A socket that reports more waiting bytes than the bound delivers what
    // fits; the area stops at the bound with the unread bytes at its front.
    EXPECT_FALSE(buffer.SpaceNeeded(CRecvBuffer::kMaxCapacity));
    EXPECT_EQ(buffer.Capacity(), CRecvBuffer::kMaxCapacity);
    EXPECT_EQ(buffer.UnreadSize(), 8);
    EXPECT_EQ(buffer.FreeSize(), CRecvBuffer::kMaxCapacity - 8);
    EXPECT_FALSE(buffer.SpaceNeeded(0x7fffffff));

    struct TCase {
        const char* name;
        std::int32_t capacity;
        bool bound;
    } refused[] = {
        {"no capacity", 0, true},
        {"past the bound", CRecvBuffer::kMaxCapacity + 1, true},
        {"no registry", 16, false},
    };
    for (const TCase& c : refused) {
        CRecvBuffer b;
        EXPECT_FALSE(b.Init(c.capacity, c.bound ? mReg : vynNetMsgReg())) << c.name;
        EXPECT_FALSE(b.NextMsgDesc().IsOk()) << c.name;
        EXPECT_FALSE(b.SpaceNeeded(4)) << c.name;
        EXPECT_EQ(b.WriteBufferPtr(), nullptr) << c.name;
    }
}

} // namespace recvbuffertest
