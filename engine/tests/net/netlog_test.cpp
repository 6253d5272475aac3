// The message log (its line, the filter, the payload dump that stays off
// unless the configuration turns it on), the printable dump's edges and
// bounds, and the send queue.
#include "vyn/net/msg/NetMsgLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dtl/type_id.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetMsgReg.h"
#include "vyn/net/msg/NetMsgHeader.h"
#include "vyn/net/msg/NetSendBuffer.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/streams/MemInputStream.h"

using qor::vynNetData;
using qor::vynNetMsgReg;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace netlogtest {

// Calls the dump on a buffer with one guard byte after the size it is told, then returns the text
// written. A changed guard means the dump ran past its room, and the returned pointer must be the
// buffer itself.
std::string Dump(std::int32_t dstSize, const std::vector<std::uint8_t>& data, std::int32_t items, std::int32_t size)
{
    // At dstSize 0 the vector still holds the guard, so the call gets a real address and any write
    // at all is caught.
    std::vector<char> dst(static_cast<std::size_t>(dstSize > 0 ? dstSize : 0) + 1, '!');
    const char* out = qor::vynNetGetPrintableBytes(dst.data(), dstSize, data.data(), items, size);
    EXPECT_EQ(out, dst.data());
    EXPECT_EQ(dst.back(), '!') << "wrote past " << dstSize << " bytes";
    // Without room there is no terminator to stop at, so the buffer must not be read as a string;
    // a fixed word stands for that case.
    return dstSize > 0 ? std::string(dst.data()) : std::string("<untouched>");
}

// A printable byte gives its character and any other byte two lower-case hex digits, each followed
// by a dot, with one bracket pair and a space per item. The rows for 12 and 14 bytes pin the cut:
// an item may lose bytes but still closes, and an item that does not fit is dropped whole. At 14,
// "(a.) (b.) " takes 10 characters and a third item would bring it to 15.
TEST(PrintableDump, CasesAndEdges)
{
    struct TCase {
        const char* name;
        std::int32_t dstSize;
        std::vector<std::uint8_t> data;
        std::int32_t items, size;
        const char* text;
    } cases[] = {
        {"printable and not", 64, {0x41, 0x01}, 1, 2, "(A.01.) "},
        {"two items", 64, {'A', 'B', 0x0a, 0xff}, 2, 2, "(A.B.) (0a.ff.) "},
        {"edges of printable", 64, {0x1f, 0x20, 0x7e, 0x7f}, 1, 4, "(1f. .~.7f.) "},
        {"destination of 5", 5, {0x41}, 1, 1, ""},
        {"no items", 64, {0x41}, 0, 1, ""},
        {"negative items", 64, {0x41}, -1, 1, ""},
        {"a full destination stops early", 12, {'A', 'B', 'C', 'D'}, 1, 4, "(A.B.) "},
        {"items past the room are left out", 14, {'a', 'b', 'c'}, 3, 1, "(a.) (b.) "},
        {"empty items", 64, {0x41}, 2, 0, "() () "},
        {"no destination room", 0, {0x41}, 1, 1, "<untouched>"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Dump(c.dstSize, c.data, c.items, c.size), c.text) << c.name;
    // Null data gives an empty text even with an item count of 1. The temporary vector lives until
    // the end of the full expression, so the string is built before the buffer goes.
    EXPECT_EQ(std::string(qor::vynNetGetPrintableBytes(std::vector<char>(8).data(), 8, nullptr, 1, 1)), "");

    // Every destination size, with bytes that take one or two characters:
    // nothing is written past the destination and the text always ends.
    std::mt19937 random(7);
    // 64 bytes cover every item size tried below: 64 / 3 gives 21 items, which read 63 bytes. The
    // fixed seed repeats the same bytes on every run, so a failure can be reproduced.
    std::vector<std::uint8_t> bytes(64);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    for (std::int32_t dstSize = 1; dstSize < 80; ++dstSize)
        for (std::int32_t size : {1, 3, 8})
            EXPECT_LT(Dump(dstSize, bytes, 64 / size, size).size(), static_cast<std::size_t>(dstSize));
}

// Printable means 0x20 to 0x7e inclusive; GetAlpha passes those through and gives '#' for the
// rest. The rows sit on both sides of each bound, and the casts to int make a failure print a
// number instead of a raw character.
TEST(PrintableDump, Alpha)
{
    struct TCase {
        std::uint8_t c;
        bool printable;
        char alpha;
    } cases[] = {{0x00, false, '#'}, {0x1f, false, '#'}, {0x20, true, ' '}, {'z', true, 'z'},
                 {0x7e, true, '~'},  {0x7f, false, '#'}, {0xff, false, '#'}};
    for (const TCase& c : cases) {
        EXPECT_EQ(qor::IsPrintable(c.c), c.printable) << int(c.c);
        EXPECT_EQ(qor::GetAlpha(c.c), c.alpha) << int(c.c);
    }
}

// The sink lambda captures nothing, so the lines it receives have to land in a variable at
// namespace scope.
std::vector<std::string> sLines;

// The sink, the dump setting and the name filter are set through free functions and outlive a
// single test, so TearDown puts back all three. A test that changes another such setting must
// restore it here as well.
class MessageLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        ASSERT_TRUE(mReg.Init(qor::kNetPeerListener));
        sLines.clear();
        mOldSink = qor::vyn::SetNetLogSink([](const char* line) { sLines.emplace_back(line); });
    }
    void TearDown() override
    {
        qor::vyn::SetNetLogSink(mOldSink);
        qor::vyn::SetNetLogDumpPayloads(false);
        qor::vyn::NetLogClearMsgIdFilter();
    }

    std::string Line(std::uint16_t id, const vynNetData& payload, const char* text = "<=send=> [CNetDispatcherTalker]")
    {
        sLines.clear();
        qor::vyn::NetLogMessage(0xabcd, text, mReg.GetMsgInfo(id), payload);
        return sLines.empty() ? std::string("<none>") : sLines.back();
    }

    vynNetMsgReg mReg;
    qor::vyn::TNetLogSink mOldSink = nullptr;
};

// Builds a payload of 4-byte items, passing both the item count and the total byte count. Two
// values give 2 items and 8 bytes, the numbers the line shows as ItemsCount and DataSize.
vynNetData Int32s(std::vector<std::int32_t> v)
{
    return vynNetData(qor::dtl::TypeId<std::int32_t>(), 4, static_cast<int>(v.size()), v.data(),
                      static_cast<int>(v.size() * 4));
}

TEST_F(MessageLog, LinesShowPayloadBytesOnlyWhenTheSettingSaysSo)
{
    // Off by default: sizes yes, bytes (which may be credentials) no.
    vynNetData secret(0, qor::vynNetMsgVariableSize);
    // 16 is the length of the text without its terminator.
    ASSERT_TRUE(secret.WriteItems(0, "password=hunter2", 16));
    EXPECT_FALSE(qor::vyn::GetNetLogDumpPayloads());
    EXPECT_EQ(Line(10, Int32s({6})), "[0x0000abcd] <=send=> [CNetDispatcherTalker] [MsgId:AskVersionOk (10)] "
                                     "[DataSize:4] [ItemsCount:1] [Data:(not dumped)]");
    EXPECT_EQ(Line(6, secret).find("hunter2"), std::string::npos);

    qor::vyn::SetNetLogDumpPayloads(true);
    // Bytes appear in memory order, lowest first on a little-endian machine: 6 becomes
    // 06.00.00.00. and 0x41424344 becomes D.C.B.A., its bytes being printable.
    EXPECT_EQ(Line(10, Int32s({6, 0x41424344})),
              "[0x0000abcd] <=send=> [CNetDispatcherTalker] [MsgId:AskVersionOk (10)] "
              "[DataSize:8] [ItemsCount:2] [Data:(06.00.00.00.) (D.C.B.A.) ]");
    EXPECT_EQ(Line(1, qor::vynNetDataEmpty, "<=send=> ***ERROR*** [CNetDispatcherAccepted]"),
              "[0x0000abcd] <=send=> ***ERROR*** [CNetDispatcherAccepted] [MsgId:InfMasterReady (1)] "
              "[DataSize:0] [ItemsCount:0] [Data:]");
    // A payload without bytes dumps nothing and counts nothing.
    EXPECT_EQ(Line(10, vynNetData(qor::dtl::TypeId<std::int32_t>(), 4)),
              "[0x0000abcd] <=send=> [CNetDispatcherTalker] [MsgId:AskVersionOk (10)] "
              "[DataSize:0] [ItemsCount:0] [Data:]");

    // A long dump is cut with the line, which always ends.
    std::vector<std::int32_t> many(2000, 0x01010101);
    // Each item takes 15 characters as "(01.01.01.01.) ", so 2000 of them need 30000. The line
    // stops one character below its size, which leaves room for the terminator.
    const std::string cut = Line(10, Int32s(many));
    EXPECT_EQ(cut.size(), static_cast<std::size_t>(qor::vyn::kNetLogLineSize - 1));
    char small[20];
    ASSERT_TRUE(qor::vyn::NetFormatLogMessage(small, 20, 1, "x", mReg.GetMsgInfo(1), qor::vynNetDataEmpty));
    // A buffer of 20 holds 19 characters and the terminator. Cutting still counts as success; only
    // the null buffer below makes the call fail.
    EXPECT_EQ(std::string(small), "[0x00000001] x [Msg");
    EXPECT_FALSE(qor::vyn::NetFormatLogMessage(nullptr, 20, 1, "x", mReg.GetMsgInfo(1), qor::vynNetDataEmpty));
}

// An empty filter lets every message through; once it holds a name, messages with other names are
// dropped. Adding the same name twice changes nothing, and a second name widens the filter instead
// of replacing the first.
TEST_F(MessageLog, TheFilterKeepsOnlyTheNamesItHolds)
{
    EXPECT_NE(Line(11, Int32s({6})), "<none>");
    qor::vyn::NetLogAddMsgIdFilter(Name("AskVersionOk"));
    qor::vyn::NetLogAddMsgIdFilter(Name("AskVersionOk"));
    EXPECT_NE(Line(10, Int32s({6})), "<none>");
    EXPECT_EQ(Line(11, Int32s({6})), "<none>");
    EXPECT_EQ(Line(1, qor::vynNetDataEmpty), "<none>");
    qor::vyn::NetLogAddMsgIdFilter(Name("InfMasterReady"));
    EXPECT_NE(Line(1, qor::vynNetDataEmpty), "<none>");
    EXPECT_NE(Line(10, Int32s({6})), "<none>");
}

class DumpSetting : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }
    void TearDown() override { qor::vyn::SetNetLogDumpPayloads(false); }

    // Takes the text through the whole configuration path: parsed into an editable resource, made
    // binary in mDoc, then locked so that its Net section can be handed to the settings reader.
    // Returns the reader's own verdict, while a text that does not parse fails the test.
    bool Read(const std::string& text)
    {
        qor::res::EditRes edit;
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        EXPECT_TRUE(qor::res::CTextParser::Load(&in, edit)) << text;
        EXPECT_TRUE(edit.Binarize(mDoc)) << text;
        const qor::res::CResLock root(&mDoc);
        return qor::vyn::ReadNetLogSettings(root(qor::res::CResLock::HStrNS("Net")));
    }

    qor::res::CUnmanagedRes mDoc;
};

TEST_F(DumpSetting, OnlyAnExplicitTrueTurnsDumpsOn)
{
    struct TCase {
        const char* text;
        bool ok, on;
    } cases[] = {
        {"{ .Net { .DumpPayloads true } }", true, true},
        {"{ .Net { .DumpPayloads 1 } }", true, true},
        {"{ .Net { .DumpPayloads false } }", true, false},
        {"{ .Net { .ScrambleKey 7 } }", true, false},
        {"{ .Other 1 }", true, false},
        {"{ .Net { .DumpPayloads \"yes\" } }", false, false},
        {"{ .Net { .DumpPayloads 'maybe' } }", false, false},
    };
    for (const TCase& c : cases) {
        // Dumps start switched on for every row, so a missing setting or one of the wrong type
        // must actively turn them off. Starting from off would pass even if the reader left the
        // setting alone.
        qor::vyn::SetNetLogDumpPayloads(true);
        EXPECT_EQ(Read(c.text), c.ok) << c.text;
        EXPECT_EQ(qor::vyn::GetNetLogDumpPayloads(), c.on) << c.text;
    }
}

TEST(SendQueue, KeepsCopiesInOrderUntilCut)
{
    qor::vyn::CSendBufferWithFlags queue;
    EXPECT_EQ(queue.GetMsgWithFlag(), nullptr);
    std::uint8_t frame[3] = {1, 2, 3};
    ASSERT_TRUE(queue.Save(frame, 3, 4));
    frame[0] = 9; // the queue holds its own copy
    // The second message is {9, 2}: it sees the new first byte, while the first message must still
    // read {1, 2, 3}.
    ASSERT_TRUE(queue.Save(frame, 2, 5));
    ASSERT_TRUE(queue.Save(frame + 2, 1, 0));
    EXPECT_EQ(queue.Count(), 3);

    // Looking at the front message does not remove it; Cut does. This pointer is therefore not
    // used after the first Cut.
    const qor::vyn::CNetMsgWithFlags* first = queue.GetMsgWithFlag();
    ASSERT_NE(first, nullptr);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(std::vector<std::uint8_t>(first->mData, first->mData + first->mSize),
              (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(first->mFlags, 4u);
    queue.Cut();
    EXPECT_EQ(queue.GetMsgWithFlag()->mFlags, 5u);
    EXPECT_EQ(queue.GetMsgWithFlag()->mData[0], 9);
    queue.Cut();
    EXPECT_EQ(queue.GetMsgWithFlag()->mSize, 1);
    queue.Cut();
    EXPECT_EQ(queue.GetMsgWithFlag(), nullptr);
    queue.Cut(); // nothing to cut

    struct TCase {
        const char* name;
        const std::uint8_t* data;
        std::int32_t size;
    } refused[] = {{"null data", nullptr, 3},
                   {"no bytes", frame, 0},
                   {"negative size", frame, -1},
                   {"larger than a frame", frame, qor::kNetMaxFrameBytes + 1}};
    // The frame has only 3 bytes, so the oversized row also needs the size to be refused before
    // any byte is copied. A refused Save must leave the queue empty.
    for (const TCase& c : refused) EXPECT_FALSE(queue.Save(c.data, c.size, 0)) << c.name;
    EXPECT_EQ(queue.Count(), 0);

    // End frees every copy (the sanitizer checks); a queue left full frees
    // them when destroyed.
    ASSERT_TRUE(queue.Save(frame, 3, 0));
    ASSERT_TRUE(queue.Save(frame, 3, 0));
    queue.End();
    EXPECT_EQ(queue.GetMsgWithFlag(), nullptr);
    qor::vyn::CSendBufferWithFlags left;
    ASSERT_TRUE(left.Save(frame, 3, 0));
}

} // namespace netlogtest
