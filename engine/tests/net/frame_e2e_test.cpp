// End to end without sockets: an accepting and a connecting peer, each with
// its registry, scrambler and receive buffer, greet each other and exchange
// the messages table as frames until both give every message the same id;
// then every payload kind (fixed items, raw bytes up to the largest frame, a
// resource, a property table in full and as changes, no payload) goes both
// ways, framed with scrambling and fed through the other side's receive
// buffer in seeded random chunks down to one byte, and is read back equal.
// A time-out on the driven clock watches the line for silence meanwhile.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NetTestLoop.h"
#include "dtl/type_id.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/net/msg/CEncriptaDesEncripta.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetMsgReg.h"
#include "vyn/net/msg/NetPropTypes.h"
#include "vyn/net/msg/NetRawMsg.h"
#include "vyn/net/msg/NetRecvBuffer.h"
#include "vyn/net/msg/NetTempBuffer.h"
#include "vyn/net/msg/vynNetGIDs.h"
#include "vyn/net/msg/vynNetTimeOut.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

using qor::CPropTable;
using qor::vynNetData;
using qor::vynNetMsgDesc;
using qor::vynNetMsgReg;
using Bytes = std::vector<std::uint8_t>;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace frame_e2e {

// Sent as its raw memory, with sizeof(TShot) as the item size. Both peers must therefore register
// the same type and size, and the fields must stay plain values without pointers.
struct TShot {
    std::int32_t mSpeed;
    float mAngle;
};

// One side of the line.
struct TPeer {
    vynNetMsgReg mReg;
    qor::vyn::CRecvBuffer mRecv;
    // Both peers are built with the same key, since what one side scrambles the other has to undo
    // with its own object.
    qor::vyn::CEncriptaDesEncripta mScrambler{0x3c};
    Bytes mOut; // frames sent and not yet carried to the other side
    // A message as it came out of the receive buffer. The name is copied into a string because the
    // descriptor lives only for one pass of the loop, and the read result is stored so the test
    // can name the message that failed.
    struct TGot {
        std::string mName;
        vynNetData mPayload;
        bool mRead;
    };
    std::vector<TGot> mGot;

    // Searches the ids in ascending order for the name, so a message that has no id yet cannot be
    // sent and fails the assertion. The finished frame is appended to mOut, and nothing reaches
    // the other peer before Carry.
    void Send(const char* name, const vynNetData& payload, std::uint32_t flags = 0)
    {
        vynNetMsgDesc desc;
        for (std::int32_t id = 0; id < mReg.MsgsCount() && !desc.IsOk(); ++id)
            if (mReg.GetMsgInfo(static_cast<std::uint16_t>(id)).MsgStrId() == Name(name))
                desc = mReg.GetMsgInfo(static_cast<std::uint16_t>(id));
        ASSERT_TRUE(desc.IsOk()) << name << " has no id";
        // Holds a lock on a temporary buffer until Send returns. The bytes are copied to mOut
        // before that, which is why frames may wait there in number without using up the buffers.
        qor::vyn::CNetRawMsg raw(desc, payload, flags, &mScrambler);
        ASSERT_TRUE(raw.IsOk()) << name;
        mOut.insert(mOut.end(), raw.Data(), raw.Data() + raw.Size());
    }
};

class FrameEndToEnd : public qortest::CNetTestLoop {
protected:
    void SetUp() override
    {
        qortest::CNetTestLoop::SetUp();
        // The property holder is a global. The one in place is set aside and the pointer cleared,
        // so StartGlobal makes a holder for this test alone; TearDown ends that one before putting
        // the first back.
        mOuterHolder = qor::CPropDef::mHolder;
        qor::CPropDef::mHolder = nullptr;
        ASSERT_TRUE(qor::CPropHolder::StartGlobal());
        qor::vyn::NetPrepareTempBuffer();
        mQuiet.Set(500, 3);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the buffers first, then the test's holder, then the saved
        // pointer, and the base fixture last.
        qor::vyn::NetEndTempBuffer();
        qor::CPropHolder::EndGlobal();
        qor::CPropDef::mHolder = mOuterHolder;
        qortest::CNetTestLoop::TearDown();
    }

    // Carries what `from` sent to `to` in chunks of 1 to maxChunk bytes, one
    // millisecond apart, as the dispatcher reads a channel: room, bytes,
    // then every complete message.
    void Carry(TPeer& from, TPeer& to, std::size_t maxChunk)
    {
        // Both bounds are included, so maxChunk has to be at least 1. The generator is the
        // fixture's, which makes the chunk sizes repeat for the same seed.
        std::uniform_int_distribution<std::size_t> size(1, maxChunk);
        std::size_t at = 0;
        while (at < from.mOut.size()) {
            // The draw is cut to what is left: with 5 bytes remaining and a draw of 300, just 5
            // are copied and the loop ends exactly at the end of mOut.
            const std::size_t n = std::min(size(mRandom), from.mOut.size() - at);
            // Room is requested before the write pointer is fetched, and the pointer is fetched
            // anew for each chunk. WrittenData afterwards makes the bytes count; without it they
            // would not be seen by NextMsgDesc.
            ASSERT_TRUE(to.mRecv.SpaceNeeded(static_cast<std::int32_t>(n)));
            std::memcpy(to.mRecv.WriteBufferPtr(), from.mOut.data() + at, n);
            to.mRecv.WrittenData(static_cast<std::int32_t>(n));
            at += n;
            mClock.AdvanceMili(1);
            ASSERT_FALSE(mQuiet.IsReached()) << "the line went quiet while bytes arrived";
            // Restarting the time-out after each chunk keeps the measured silence at about one
            // millisecond, however many chunks a large frame is cut into.
            mQuiet.Reset();
            // An unbound descriptor means no complete frame is waiting. With small chunks many
            // rounds end here at once; with large ones a single chunk can complete several
            // messages, hence the loop.
            for (vynNetMsgDesc d = to.mRecv.NextMsgDesc(); d.IsOk(); d = to.mRecv.NextMsgDesc()) {
                const qor::vynNetMsgHeader* header = nullptr;
                vynNetData payload;
                const bool read = to.mRecv.ReadNextMsg(&header, &payload, &to.mScrambler);
                to.mGot.push_back({d.MsgStrId().c_str(), payload, read});
            }
        }
        from.mOut.clear();
        // mOut held whole frames, so once all of it is carried no part of a message may remain in
        // the buffer.
        EXPECT_EQ(to.mRecv.UnreadSize(), 0);
    }

    static bool Text(const char* text, qor::res::CUnmanagedRes& out)
    {
        qor::res::EditRes edit;
        qor::vyn::CMemInputStream in(text, static_cast<unsigned int>(std::strlen(text)));
        return qor::res::CTextParser::Load(&in, edit) && edit.Binarize(out);
    }
    // Turns a resource into its uncompressed saved form, so that two resources can be compared as
    // plain bytes.
    static Bytes Saved(const qor::res::CRes& res)
    {
        qor::vyn::CDynamicMemOutputStream out;
        EXPECT_TRUE(qor::res::SaveRes(&out, res, qor::res::eCompressionNone, false));
        return Bytes(out.mData, out.mData + out.mSize);
    }
    static Bytes BytesOf(const vynNetData& d) { return Bytes(d.DataPtr(), d.DataPtr() + d.DataSize()); }

    qor::CPropHolder* mOuterHolder = nullptr;
    std::mt19937 mRandom;
    qor::vynNetTimeOut mQuiet;
};

TEST_F(FrameEndToEnd, PeersAgreeOnIdsAndReadBackEveryPayloadKind)
{
    // With 1 every byte arrives alone; with 7 no chunk can hold the 12-byte header, so each header
    // arrives split; 70000 is above the largest frame, 12 + 65535 = 65547, so several frames may
    // arrive together.
    const std::size_t chunkLimits[] = {1, 7, 300, 70000};
    for (std::size_t maxChunk : chunkLimits) {
        SCOPED_TRACE("chunks of 1 to " + std::to_string(maxChunk) + " bytes");
        // Seeding with the limit makes each round repeatable by itself, whatever the rounds before
        // it drew.
        mRandom.seed(static_cast<unsigned>(maxChunk));
        TPeer accepting, connecting;
        const auto shot = qor::dtl::TypeId<TShot>();
        const auto doc = qor::dtl::TypeId<qor::res::CRes>();
        const auto table = qor::dtl::TypeId<CPropTable>();
        const std::uint16_t var = qor::vynNetMsgVariableSize;
        // The accepting side gives ids in its order; the connecting side
        // registers the same messages in another order, offline.
        ASSERT_TRUE(accepting.mReg.Init(qor::kNetPeerListener));
        ASSERT_TRUE(accepting.mReg.AddMsg(Name("Shots"), shot, sizeof(TShot)).IsOk());
        ASSERT_TRUE(accepting.mReg.AddMsg(Name("Blob"), 0, var).IsOk());
        ASSERT_TRUE(accepting.mReg.AddMsg(Name("Doc"), doc, var).IsOk());
        ASSERT_TRUE(accepting.mReg.AddMsg(Name("Table"), table, var).IsOk());
        ASSERT_TRUE(accepting.mReg.AddMsg(Name("Nudge"), 0, 0).IsOk());
        // Nothing added on this side has an id until the table arrives. The greeting works
        // regardless, because its messages are already known to both registries after Init.
        ASSERT_TRUE(connecting.mReg.Init(qor::kNetPeerTalker));
        ASSERT_TRUE(connecting.mReg.AddMsg(Name("Nudge"), 0, 0).IsOk());
        ASSERT_TRUE(connecting.mReg.AddMsg(Name("Table"), table, var).IsOk());
        ASSERT_TRUE(connecting.mReg.AddMsg(Name("Doc"), doc, var).IsOk());
        ASSERT_TRUE(connecting.mReg.AddMsg(Name("Blob"), 0, var).IsOk());
        ASSERT_TRUE(connecting.mReg.AddMsg(Name("Shots"), shot, sizeof(TShot)).IsOk());
        // The 50000 given here is less than the 65547 bytes of the blob's frame, which later has
        // to collect in this same buffer before it can be read.
        ASSERT_TRUE(accepting.mRecv.Init(50000, accepting.mReg));
        ASSERT_TRUE(connecting.mRecv.Init(50000, connecting.mReg));

        // The greeting and the messages table, as frames.
        accepting.Send("InfMasterReady", qor::vynNetDataEmpty);
        Carry(accepting, connecting, maxChunk);
        connecting.Send("AskMessagesTable", qor::vynNetDataEmpty);
        Carry(connecting, accepting, maxChunk);
        ASSERT_EQ(accepting.mGot.size(), 1u);
        EXPECT_EQ(accepting.mGot[0].mName, "AskMessagesTable");
        vynNetData records;
        // Covers the table from id 0 to the end, built-in messages included, so the other side can
        // rebuild the complete numbering.
        ASSERT_TRUE(accepting.mReg.CreateNetDataMsgs(&records, 0, accepting.mReg.MsgsCount()));
        accepting.Send("ResMessagesTable", records);
        Carry(accepting, connecting, maxChunk);
        ASSERT_EQ(connecting.mGot.size(), 2u);
        ASSERT_EQ(connecting.mGot[1].mName, "ResMessagesTable");
        ASSERT_TRUE(connecting.mGot[1].mRead);
        // The payload is applied to the registry here by the test itself. Of the 19 messages it
        // reports, five are those added above and the rest came with Init.
        EXPECT_EQ(qor::vynNetFillMessageTable(connecting.mReg, connecting.mGot[1].mPayload), 19);
        ASSERT_EQ(connecting.mReg.MsgsCount(), accepting.mReg.MsgsCount());
        // The connecting side added its five in the opposite order, so equal names and types at
        // each id show that it took over the accepting side's numbering.
        for (std::uint16_t id = 0; id < 19; ++id) {
            EXPECT_EQ(connecting.mReg.GetMsgInfo(id).MsgStrId(), accepting.mReg.GetMsgInfo(id).MsgStrId()) << id;
            EXPECT_EQ(connecting.mReg.GetMsgInfo(id).DataTypeId(), accepting.mReg.GetMsgInfo(id).DataTypeId()) << id;
        }
        connecting.mGot.clear();
        accepting.mGot.clear();

        // What each side sends.
        const TShot shots[3] = {{12, 0.5f}, {-3, 1.25f}, {0x7fffffff, -2.0f}};
        // The largest payload the header's 16-bit size can state. Its random content comes from
        // the seeded generator, so it too is the same on each run.
        Bytes blob(65535);
        for (std::uint8_t& b : blob) b = static_cast<std::uint8_t>(mRandom());
        vynNetData blobData(0, var);
        ASSERT_TRUE(blobData.WriteItems(0, blob.data(), static_cast<int>(blob.size())));
        qor::res::CUnmanagedRes resource;
        ASSERT_TRUE(Text("{ .Name 'puck' .Speed 12.5 .Sizes [ 1 2 3 ] .Inner { .Ok true } }", resource));
        CPropTable sent;
        sent.Add(Name("score"), 10);
        sent.Add(Name("team"), Name("red"));
        sent.Add(Name("speed"), 3.5f);
        CPropTable inner;
        inner.Add(Name("goals"), 2);
        sent.Add(Name("period"), inner);

        // The connecting side sends first, then the roles swap. The same expected values serve
        // both passes, so anything changed during a pass has to be put back at its end.
        for (TPeer* side : {&connecting, &accepting}) {
            TPeer& from = *side;
            TPeer& to = side == &connecting ? accepting : connecting;
            from.Send("Shots", vynNetData(shot, sizeof(TShot), 3, shots, sizeof shots), 4);
            from.Send("Blob", blobData);
            from.Send("Doc", vynNetData(resource));
            // A null reference asks for the whole table; further down, a reference table is passed
            // to get the differences.
            from.Send("Table", vynNetData(&sent, nullptr));
            from.Send("Nudge", qor::vynNetDataEmpty);
            // All five frames are carried in one go, so they lie back to back and the receiver
            // must find each boundary from the headers.
            Carry(from, to, maxChunk);

            ASSERT_EQ(to.mGot.size(), 5u);
            for (const TPeer::TGot& got : to.mGot) EXPECT_TRUE(got.mRead) << got.mName;
            EXPECT_EQ(to.mGot[0].mName, "Shots");
            EXPECT_EQ(to.mGot[0].mPayload.ItemsCount(), 3);
            EXPECT_EQ(BytesOf(to.mGot[0].mPayload), Bytes(reinterpret_cast<const std::uint8_t*>(shots),
                                                          reinterpret_cast<const std::uint8_t*>(shots) + sizeof shots));
            EXPECT_EQ(BytesOf(to.mGot[1].mPayload), blob);
            qor::res::CUnmanagedRes loaded;
            ASSERT_TRUE(to.mGot[2].mPayload.LoadRes(&loaded));
            EXPECT_EQ(Saved(loaded), Saved(resource));
            CPropTable mirror;
            ASSERT_TRUE(to.mGot[3].mPayload.LoadPropTable(&mirror));
            // Every default passed to GetValue differs from the value sent, so an entry missing
            // from the mirror fails the comparison: score would read 0, not 10.
            EXPECT_EQ(mirror.GetValue(Name("score"), 0), 10);
            EXPECT_EQ(mirror.GetValue(Name("team"), Name()), Name("red"));
            EXPECT_EQ(mirror.GetValue(Name("speed"), 0.0f), 3.5f);
            EXPECT_EQ(mirror.GetValue(Name("period"), CPropTable()).GetValue(Name("goals"), 0), 2);
            EXPECT_EQ(to.mGot[4].mName, "Nudge");
            EXPECT_FALSE(to.mGot[4].mPayload.IsOk());

            // Then only what changed: the sender keeps the peer's mirror as
            // its reference.
            CPropTable reference;
            // Building a payload against the reference also brings the reference up to date. It is
            // repeated, at most four times, until the payload comes back not ok, which means the
            // two tables no longer differ.
            for (int i = 0; i < 4 && vynNetData(&sent, &reference).IsOk(); ++i) {}
            ASSERT_FALSE(vynNetData(&sent, &reference).IsOk()) << "nothing left to send";
            const std::uint32_t at = sent.Find(Name("score"), qor::PropTypeOf<int>());
            *sent.GetValueAs<int>(at) = 11;
            const vynNetData change(&sent, &reference);
            ASSERT_TRUE(change.IsOk());
            to.mGot.clear();
            from.Send("Table", change);
            Carry(from, to, maxChunk);
            ASSERT_EQ(to.mGot.size(), 1u);
            // Loaded on top of the mirror filled earlier, not into a new table: the message holds
            // just the changed score, and the other entries must survive.
            ASSERT_TRUE(to.mGot[0].mPayload.LoadPropTable(&mirror));
            EXPECT_EQ(mirror.GetValue(Name("score"), 0), 11);
            EXPECT_EQ(mirror.GetValue(Name("team"), Name()), Name("red")) << "an unchanged entry was lost";
            EXPECT_LT(to.mGot[0].mPayload.DataSize(), vynNetData(&sent, nullptr).DataSize());
            *sent.GetValueAs<int>(at) = 10;
            to.mGot.clear();
        }
        // Each raw message lived only inside Send, so by now every temporary buffer must have been
        // given back.
        EXPECT_EQ(qor::vyn::NetTempBufferLockedCount(), 0);
    }

    // The line is quiet now: the time-out is reached on the driven clock
    // after its duration and its checks, not before.
    int frames = 0;
    // The last Carry restarted the time-out, so the count begins at zero silence. The limit of 100
    // frames ends the loop if the time-out is not reached.
    while (!mQuiet.IsReached() && frames < 100) {
        Frame(16);
        ++frames;
    }
    // After 31 frames the clock has moved 31 * 16 = 496 ms, still short of 500; the 32nd brings it
    // to 512.
    EXPECT_EQ(frames, 32) << "500 ms of silence are 32 frames of 16 ms";
}

} // namespace frame_e2e
