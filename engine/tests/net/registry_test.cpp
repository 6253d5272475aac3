// Message descriptors and registries: the kernel messages, placement by peer
// type, messages tables written and taken byte for byte (hex fixtures written
// from the protocol's record layout), placeholders, name limits, size
// conflicts, tables that must be refused whole, and the master and slave
// family with its responses.
#include "vyn/net/msg/NetMsgReg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HexFixture.h"
#include "NoticeRecorder.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetInt64.h"
#include "vyn/net/msg/vynNetGIDs.h"
#include "vyn/strings/CHStrMgr.h"

using qor::TListenerInfoMsg;
using qor::vynNetData;
using qor::vynNetMsgDesc;
using qor::vynNetMsgReg;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The id of a message that is not online. An unbound or refused descriptor reports it, and so does
// a talker's own registration until a table places it, or any descriptor whose registry has ended.
constexpr std::uint16_t kNone = qor::kNetMsgIdNone;

// Payload types of 4 and 8 bytes, so that a case can clash on element size and on type id
// independently of each other.
struct TScore {
    std::int32_t value;
};
struct TBig {
    std::int64_t value;
};

// The fixture object is itself the target of the response and registration delegates, which is why
// their methods and the list they fill live here.
class Registry : public ::testing::Test {
public:
    // Message names are hashed strings held by this manager, so it has to be ready before a
    // registry adds its kernel names. A failed assertion here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init()); }

    static vynNetMsgReg Make(qor::vynNetPeerType type)
    {
        vynNetMsgReg r;
        EXPECT_TRUE(r.Init(type));
        return r;
    }
    // Decodes raw table bytes into records. The kernel table is 14 * 68 = 952 bytes, so 952 / 68 +
    // 1 gives 15 slots, of which the reader fills 14 and the resize drops the last.
    static std::vector<TListenerInfoMsg> Records(const Bytes& bytes)
    {
        // The spare slot keeps data() pointing at real storage even when the input is empty.
        std::vector<TListenerInfoMsg> records(bytes.size() / 68 + 1);
        // Starts at -1 so that a reader which fails to set it is noticed: the resize below would
        // throw rather than return an empty list.
        std::int32_t count = -1;
        EXPECT_TRUE(qor::vynNetReadMsgTable(bytes.data(), bytes.size(), records.data(),
                                            static_cast<std::int32_t>(records.size()), &count));
        records.resize(static_cast<std::size_t>(count));
        return records;
    }
    // Returns the number of online messages after the table was taken, not the number of records
    // in it: two new records on top of 14 kernel messages give 16. A refused table gives -1.
    static std::int32_t Take(vynNetMsgReg& r, const std::vector<TListenerInfoMsg>& records)
    {
        return r.FillMessageTable(records.data(), static_cast<std::int32_t>(records.size()));
    }
    // The range is half open, so 14..15 writes the single message 14. An empty result means that
    // no payload was produced.
    static Bytes Written(const vynNetMsgReg& r, std::int32_t from, std::int32_t to)
    {
        vynNetData table;
        EXPECT_TRUE(r.CreateNetDataMsgs(&table, from, to));
        return table.IsOk() ? Bytes(table.DataPtr(), table.DataPtr() + table.DataSize()) : Bytes();
    }
    // Builds a record by hand. strncpy fills the rest of the name field with zeros but adds no
    // terminator to a name that fills it, so names passed here must be shorter than the field.
    static TListenerInfoMsg Record(const char* name, std::uint16_t size)
    {
        TListenerInfoMsg r;
        std::strncpy(r.mName, name, sizeof r.mName);
        r.mSize = size;
        return r;
    }

    // Both bodies are empty: the tests only compare delegates by their target and method. Two
    // methods are needed so that R1 and R2 differ.
    void Respond(qor::vynNetResponseParams*) {}
    void Respond2(qor::vynNetResponseParams*) {}
    // Keeps the names in the order in which the registry announces them, so a test can check order
    // as well as content.
    void Registered(const vynNetMsgDesc& d) { registered.emplace_back(d.MsgStrId().c_str()); }
    vynNetMsgDesc::TResponse R1() { return vynNetMsgDesc::TResponse(this, &Registry::Respond); }
    vynNetMsgDesc::TResponse R2() { return vynNetMsgDesc::TResponse(this, &Registry::Respond2); }
    // Counts instead of searching because the same response can be listed several times on one
    // message.
    static std::size_t Count(const vynNetMsgDesc& d, const vynNetMsgDesc::TResponse& r)
    {
        std::size_t n = 0;
        for (const auto& x : *d.Responses()) n += x == r;
        return n;
    }

    std::vector<std::string> registered;
};

TEST_F(Registry, BeginsWithTheFourteenKernelMessages)
{
    vynNetMsgReg r = Make(qor::kNetPeerListener);
    // Kernel messages hold ids 0 to 13, so the first user message on a listener gets 14. The ids
    // in the later tests rest on this.
    EXPECT_EQ(r.MsgsCount(), 14);
    const vynNetMsgDesc ask = r.GetMsgInfo(10);
    EXPECT_EQ(std::string(ask.MsgStrId().c_str()), "AskVersionOk");
    EXPECT_EQ(ask.DataTypeSize(), 4);
    EXPECT_EQ(ask.DataTypeId(), qor::dtl::TypeId<std::int32_t>());
    EXPECT_EQ(r.GetMsgInfo(12).DataTypeId(), qor::dtl::TypeId<qor::vynNetInt64>());
    EXPECT_EQ(r.GetMsgInfo(6).DataTypeSize(), 0xfffe);
    EXPECT_EQ(r.GetMsgInfo(0).MsgStrId(), Name("__dummy_error_msg__"));
    // 13 is the last kernel id and 14 the first beyond it. As no user message exists yet, 14 also
    // has no descriptor.
    EXPECT_TRUE(r.IsKernelMsg(13));
    EXPECT_FALSE(r.IsKernelMsg(14));
    EXPECT_FALSE(r.GetMsgInfo(14).IsOk());
    EXPECT_FALSE(r.GetMsgInfo(kNone).IsOk());
    EXPECT_FALSE(r.IsValidMsgId(kNone));

    // The table it writes is the hand-written one, byte for byte.
    EXPECT_EQ(Written(r, 0, 14), qortest::ReadHexFixture("kernel_table.hex"));

    // A registry without an implementation, and a descriptor without a message, must still answer
    // queries with neutral values.
    const vynNetMsgReg none;
    EXPECT_EQ(none.MsgsCount(), 0);
    EXPECT_FALSE(none.GetMsgInfo(0).IsOk());
    const vynNetMsgDesc unbound;
    EXPECT_EQ(unbound.MsgId(), kNone);
    EXPECT_EQ(unbound.DataTypeId(), 0u);
    EXPECT_EQ(unbound.DataTypeSize(), 0);
}

TEST_F(Registry, PlacesUserMessagesByPeerTypeAndRefusesConflicts)
{
    // A listener gives a user message its id at once. A talker accepts the same registration but
    // keeps it offline, since its ids come from the peer's table.
    vynNetMsgReg listener = Make(qor::kNetPeerListener), talker = Make(qor::kNetPeerTalker);
    struct TCase {
        const char* name;
        qor::dtl::TTypeId type;
        std::uint16_t size;
        bool ok;
        // The id expected on the listener; kNone where the registration is refused.
        std::uint16_t listenerId;
    } cases[] = {
        {"AskScore", qor::dtl::TypeId<TScore>(), 4, true, 14},
        {"ResScore", qor::dtl::TypeId<TBig>(), 8, true, 15},
        {"ResScore", qor::dtl::TypeId<TBig>(), 4, false, kNone}, // another size
        {"resscore", qor::dtl::TypeId<TBig>(), 8, true, 15},     // the same name, any case
        {"ResScore", qor::dtl::TypeId<TScore>(), 8, true, 15},   // another type: the first stays
        {"AskVersionOk", qor::dtl::TypeId<std::int32_t>(), 4, true, 10},
        {"AskVersionOk", 0, 8, false, kNone},
        {"", 0, 0, false, kNone},
    };
    // The rows build on each other and must keep their order: the size conflict in the third row
    // exists only because the second registered ResScore with 8 bytes.
    for (const TCase& c : cases) {
        const vynNetMsgDesc l = listener.AddMsg(Name(c.name), c.type, c.size);
        const vynNetMsgDesc t = talker.AddMsg(Name(c.name), c.type, c.size);
        EXPECT_EQ(l.IsOk(), c.ok) << c.name;
        EXPECT_EQ(t.IsOk(), c.ok) << c.name;
        EXPECT_EQ(l.MsgId(), c.listenerId) << c.name;
        // Only ids from 14 up are checked: AskVersionOk is a kernel message and so is online at 10
        // on the talker too.
        if (c.ok && c.listenerId >= 14) EXPECT_EQ(t.MsgId(), kNone) << c.name << " went online on a talker";
    }
    // The row that offered TScore under this name got a valid descriptor, yet the type registered
    // first is kept.
    EXPECT_EQ(listener.GetMsgInfo(15).DataTypeId(), qor::dtl::TypeId<TBig>());
    // 14 kernel messages plus AskScore and ResScore; repeated names add nothing. The talker stays
    // at 14 because the count covers online messages only.
    EXPECT_EQ(listener.MsgsCount(), 16);
    EXPECT_EQ(talker.MsgsCount(), 14);

    // Tests both sides of the limit: a name of exactly kNetMsgNameMax characters passes, and one
    // more is refused.
    const std::string longest(qor::kNetMsgNameMax, 'n'), tooLong(qor::kNetMsgNameMax + 1, 'n');
    EXPECT_TRUE(listener.AddMsg(Name(longest.c_str()), 0, 0).IsOk());
    EXPECT_FALSE(listener.AddMsg(Name(tooLong.c_str()), 0, 0).IsOk());
}

TEST_F(Registry, HoldsNoMoreMessagesThanOneFramesTableCarries)
{
    vynNetMsgReg r = Make(qor::kNetPeerListener);
    // Starts at the current count so that the kernel messages use up part of the limit.
    for (int i = r.MsgsCount(); i < qor::kNetMsgTableMaxRecords; ++i)
        ASSERT_TRUE(r.AddMsg(Name(("m" + std::to_string(i)).c_str()), 0, 0).IsOk()) << i;
    EXPECT_FALSE(r.AddMsg(Name("one too many"), 0, 0).IsOk());
    EXPECT_EQ(r.MsgsCount(), qor::kNetMsgTableMaxRecords);
    vynNetData table;
    ASSERT_TRUE(r.CreateNetDataMsgs(&table, 0, r.MsgsCount()));
    // At 68 bytes a record, 963 records make 65484 bytes and 964 would make 65552, so the record
    // limit cannot exceed 963 without breaking this bound.
    EXPECT_LE(table.DataSize(), 65535u);
    EXPECT_EQ(table.ItemsCount(), qor::kNetMsgTableMaxRecords);

    // The other end must accept a full table as well, or a listener at its limit could not bring
    // its peer online.
    vynNetMsgReg talker = Make(qor::kNetPeerTalker);
    EXPECT_EQ(Take(talker, Records(Bytes(table.DataPtr(), table.DataPtr() + table.DataSize()))),
              qor::kNetMsgTableMaxRecords);
}

TEST_F(Registry, WritesTableRangesOnlyWithinTheOnlineList)
{
    vynNetMsgReg r = Make(qor::kNetPeerListener);
    ASSERT_TRUE(r.AddMsg(Name("AskScore"), qor::dtl::TypeId<TScore>(), 4).IsOk());
    // Filled beforehand with a recognisable type, so that a call which should leave the payload
    // alone can be caught replacing it.
    vynNetData table(qor::dtl::TypeId<TScore>(), 4);
    EXPECT_TRUE(r.CreateNetDataMsgs(&table, 14, 14));
    EXPECT_EQ(table.TypeId(), qor::dtl::TypeId<TScore>()) << "an empty range replaced the payload";
    // A negative start, a reversed range, and an end past the list: 15 messages are online, so 15
    // is the highest end allowed and 16 is refused.
    for (auto [from, to] : {std::pair{-1, 3}, std::pair{5, 4}, std::pair{0, 16}}) {
        EXPECT_FALSE(r.CreateNetDataMsgs(&table, from, to)) << from << ".." << to;
        EXPECT_EQ(table.TypeId(), qor::dtl::TypeId<TScore>());
    }
    const Bytes tail = Written(r, 14, 15);
    // One record is 68 bytes: a 64-byte name field, the element size at offset 64 with its low
    // byte first, then two more bytes.
    ASSERT_EQ(tail.size(), 68u);
    EXPECT_STREQ(reinterpret_cast<const char*>(tail.data()), "AskScore");
    EXPECT_EQ(tail[64], 4);
    EXPECT_EQ(tail[65], 0);
}

TEST_F(Registry, ATalkerTakesThePeersIdsFromItsTable)
{
    const Bytes peer = qortest::ReadHexFixture("peer_table.hex");
    ASSERT_EQ(peer.size(), 16u * 68u);
    vynNetMsgReg t = Make(qor::kNetPeerTalker);
    // Added after the kernel messages were set up, so only the user messages below are announced
    // to it.
    t.AddRegisteredMsgDelegate(vynNetMsgReg::TRegistered(this, &Registry::Registered));
    // Registered in the opposite order to the peer's table. ResScore comes first here but ends at
    // 15, which shows that ids follow the table and not the local order.
    const vynNetMsgDesc res = t.AddMsg(Name("ResScore"), qor::dtl::TypeId<TBig>(), 0xfffe);
    const vynNetMsgDesc ask = t.AddMsg(Name("AskScore"), qor::dtl::TypeId<TScore>(), 4);
    EXPECT_EQ(res.MsgId(), kNone);
    EXPECT_EQ(Take(t, Records(peer)), 16);
    // Descriptors handed out before the table arrived pick up their ids; callers need not fetch
    // them again.
    EXPECT_EQ(ask.MsgId(), 14);
    EXPECT_EQ(res.MsgId(), 15);
    EXPECT_EQ(t.GetMsgInfo(15), res);
    // Announced in registration order, although the ids run the other way, and with no entry for
    // the other records of the table.
    EXPECT_EQ(registered, (std::vector<std::string>{"ResScore", "AskScore"}));

    // Taken again, the same table changes nothing; written back it is the
    // peer's table with the junk it need not have sent left out.
    EXPECT_EQ(Take(t, Records(peer)), 16);
    Bytes expected = peer;
    // Clears what follows the name and the last two bytes of each record. For AskScore, 8
    // characters long, that is 56 bytes from offset 8, then offsets 66 and 67.
    for (std::size_t r = 0; r < 16; ++r) {
        std::uint8_t* record = expected.data() + r * 68;
        const std::size_t length = std::strlen(reinterpret_cast<const char*>(record));
        std::memset(record + length, 0, 64 - length);
        record[66] = record[67] = 0;
    }
    EXPECT_EQ(Written(t, 0, 16), expected);
}

TEST_F(Registry, UnknownNamesBecomePlaceholdersThatALaterRegistrationTypes)
{
    vynNetMsgReg t = Make(qor::kNetPeerTalker);
    EXPECT_EQ(Take(t, Records(qortest::ReadHexFixture("peer_table.hex"))), 16);
    // Nothing was registered under this name, so the placeholder has no type but keeps the element
    // size from the record. That size already binds: the attempt with 8 bytes below is refused.
    EXPECT_EQ(t.GetMsgInfo(14).DataTypeId(), 0u);
    EXPECT_EQ(t.GetMsgInfo(14).DataTypeSize(), 4);
    EXPECT_FALSE(t.AddMsg(Name("AskScore"), qor::dtl::TypeId<TScore>(), 8).IsOk());
    const vynNetMsgDesc ask = t.AddMsg(Name("AskScore"), qor::dtl::TypeId<TScore>(), 4);
    // The registration fills in the placeholder instead of adding a message, so it is online at
    // the peer's id straight away, even on a talker.
    EXPECT_EQ(ask.MsgId(), 14);
    EXPECT_EQ(ask.DataTypeId(), qor::dtl::TypeId<TScore>());
}

TEST_F(Registry, RefusesABadTableWholeAndShiftsNoId)
{
    std::vector<TListenerInfoMsg> kernel = Records(qortest::ReadHexFixture("kernel_table.hex"));
    TListenerInfoMsg unterminated = Record("", 4);
    // Overwrites the whole field, leaving no zero byte to end the name.
    std::memset(unterminated.mName, 'x', sizeof unterminated.mName);
    // Each bad table is the kernel records and a tail, or, for a registry
    // that already took a later table placing "Mine" at 14 and "AskScore" at
    // 15, the tail alone.
    struct TCase {
        const char* name;
        bool afterLaterTable;
        std::vector<TListenerInfoMsg> tail;
    } cases[] = {
        {"no terminator in the name field", false, {Record("AskScore", 4), unterminated}},
        {"empty name", false, {Record("", 4)}},
        {"name already placed at another id", false, {Record("Mine", 0), Record("AskVersionOk", 4)}},
        {"name twice", false, {Record("New", 0), Record("new", 0)}},
        {"size against an offline registration", false, {Record("AskScore", 8)}},
        {"element size none", false, {Record("Odd", 0xffff)}},
        {"size against an online registration", true, {Record("AskScore", 8)}},
        {"kernel message out of place", true, {Record("Mine", 0), Record("InfMasterReady", 0)}},
    };
    // Each row gets a fresh registry and recorder, so neither ids nor notices carry over from the
    // row before.
    for (const TCase& c : cases) {
        qortest::CNoticeRecorder notices;
        vynNetMsgReg t = Make(qor::kNetPeerTalker);
        // An offline registration of 4 bytes, which the rows giving AskScore 8 bytes run into.
        const vynNetMsgDesc ask = t.AddMsg(Name("AskScore"), qor::dtl::TypeId<TScore>(), 4);
        std::vector<TListenerInfoMsg> table;
        // A table without the kernel records continues after the messages already online: the two
        // records take 14 and 15, and the count becomes 16.
        if (c.afterLaterTable)
            ASSERT_EQ(Take(t, {Record("Mine", 0), Record("AskScore", 4)}), 16) << c.name;
        else
            table = kernel;
        table.insert(table.end(), c.tail.begin(), c.tail.end());
        const std::int32_t before = t.MsgsCount();
        EXPECT_EQ(Take(t, table), -1) << c.name;
        // Records ahead of the bad one must not stay behind. In the first row AskScore is valid
        // and comes before the unterminated name, yet it must not go online at 14.
        EXPECT_EQ(t.MsgsCount(), before) << c.name;
        EXPECT_EQ(ask.MsgId(), c.afterLaterTable ? 15 : kNone) << c.name;
        // One refused table gives exactly one notice, however many records it holds.
        EXPECT_EQ(notices.sCount, 1) << c.name;
        EXPECT_NE(notices.sMessage.find("messages table refused"), std::string::npos) << c.name;
    }

    // Too many records for one frame, and payloads that are no table.
    qortest::CNoticeRecorder notices;
    vynNetMsgReg t = Make(qor::kNetPeerTalker);
    std::vector<TListenerInfoMsg> many = kernel;
    // The upper bound is inclusive: with the 14 kernel records this makes one record more than the
    // limit.
    for (int i = 14; i <= qor::kNetMsgTableMaxRecords; ++i)
        many.push_back(Record(("m" + std::to_string(i)).c_str(), 0));
    EXPECT_EQ(Take(t, many), -1);
    EXPECT_EQ(t.MsgsCount(), 14);
    // 203 bytes, one short of three records, so the length is no multiple of 68.
    const Bytes bytes(68 * 3 - 1, 0x41);
    vynNetData odd(0, 0, 0, bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(qor::vynNetFillMessageTable(t, odd), -1);
    // The type id is right but the element size is 4 instead of 68; a matching type alone must not
    // be enough.
    vynNetData wrongSize(qor::dtl::TypeId<TListenerInfoMsg>(), 4, 1, bytes.data(), 4);
    EXPECT_EQ(qor::vynNetFillMessageTable(t, wrongSize), -1);
    TListenerInfoMsg out[2];
    std::int32_t count = 0;
    EXPECT_FALSE(qor::vynNetReadMsgTable(bytes.data(), 68 * 3, out, 2, &count)) << "read past its records";
}

TEST_F(Registry, MastersAndSlavesShareMessagesAndResponses)
{
    vynNetMsgReg master = Make(qor::kNetPeerListener);
    const vynNetMsgDesc early = master.AddMsg(Name("Early"), 0, 0);
    // Added before any slave exists, to show that a slave starts with the responses its master
    // already has.
    early.AddResponse(R1());
    vynNetMsgReg s1, s2;
    for (vynNetMsgReg* s : {&s1, &s2}) {
        *s = vynNetMsgReg(qor::dtl::NewRefCounted<qor::vyn::CNetMsgRegImp>());
        // Init with a registry instead of a peer type links this one as a slave. It takes over the
        // master's peer type, online messages and responses.
        ASSERT_TRUE(s->Get()->Init(master.Get()));
    }
    EXPECT_EQ(s1.GetMsgInfo(14).MsgStrId(), Name("Early"));
    EXPECT_EQ(Count(s1.GetMsgInfo(14), R1()), 1u) << "a new client lacks the master's responses";
    EXPECT_EQ(s1.PeerType(), qor::kNetPeerListener);

    // Registering on the master reaches each slave, under the same id.
    const vynNetMsgDesc onMaster = master.AddMsg(Name("FromMaster"), 0, 0);
    EXPECT_EQ(s1.GetMsgInfo(15).MsgStrId(), Name("FromMaster"));
    EXPECT_EQ(s2.GetMsgInfo(15).MsgStrId(), Name("FromMaster"));
    (void)s1.AddMsg(Name("FromSlave"), 0, 0);
    // Registering on a slave goes up to the master but not across to its sibling, so s2 has
    // nothing at 16.
    EXPECT_EQ(master.GetMsgInfo(16).MsgStrId(), Name("FromSlave"));
    EXPECT_FALSE(s2.GetMsgInfo(16).IsOk());

    onMaster.AddResponse(R2());
    onMaster.AddResponse(R2());
    // Adding the same response twice lists it twice, on the slaves too; one removal then takes out
    // both.
    EXPECT_EQ(Count(s1.GetMsgInfo(15), R2()), 2u);
    EXPECT_EQ(Count(s2.GetMsgInfo(15), R2()), 2u);
    s1.GetMsgInfo(15).RemoveResponse(R2()); // master and s1, not s2
    EXPECT_EQ(Count(onMaster, R2()), 0u);
    EXPECT_EQ(Count(s2.GetMsgInfo(15), R2()), 2u);
    // The master no longer lists R2 itself, but the removal must still be passed on to s2, which
    // does.
    onMaster.RemoveResponse(R2());
    EXPECT_EQ(Count(s2.GetMsgInfo(15), R2()), 0u);

    // A registry recognises descriptors of its master or its slaves as its own, but not those of a
    // sibling slave.
    EXPECT_TRUE(master.GetItsYours(s1.GetMsgInfo(3)));
    EXPECT_TRUE(s1.GetItsYours(onMaster));
    EXPECT_FALSE(s1.GetItsYours(s2.GetMsgInfo(3)));
    EXPECT_FALSE(master.GetItsYours(vynNetMsgDesc()));

    // Responses for all messages reach later ones too; removal takes all.
    master.AddResponseAllMsgs(R1());
    const vynNetMsgDesc later = master.AddMsg(Name("Later"), 0, 0);
    EXPECT_EQ(Count(later, R1()), 1u);
    EXPECT_EQ(Count(s2.GetMsgInfo(0), R1()), 1u);
    master.RemoveResponseAllMsgs(R1());
    EXPECT_EQ(Count(later, R1()), 0u);
    // Early held R1 twice, once from the start and once from the call for all messages; both are
    // gone.
    EXPECT_EQ(Count(early, R1()), 0u);

    // A slave's end unlinks it; the master's end leaves descriptors dead.
    s2 = vynNetMsgReg();
    EXPECT_EQ(master.Get()->GetSlaves().size(), 1u);
    // Taken from the slave, not the master, so it should outlive the master's end and die only
    // with s1.
    const vynNetMsgDesc held = s1.GetMsgInfo(15);
    master.Get()->End();
    EXPECT_EQ(s1.Get()->GetMaster(), nullptr);
    EXPECT_EQ(onMaster.MsgId(), kNone);
    EXPECT_FALSE(master.GetItsYours(onMaster));
    EXPECT_EQ(held.MsgId(), 15) << "a slave's descriptor died with the master";
    s1.Get()->End();
    EXPECT_EQ(held.MsgId(), kNone);

    qor::vyn::CNetMsgRegImp* chained = qor::dtl::NewRefCounted<qor::vyn::CNetMsgRegImp>();
    // Owns the registry behind the raw pointer, which is used directly below to call Init.
    vynNetMsgReg hold(chained);
    vynNetMsgReg m2 = Make(qor::kNetPeerListener), mid(qor::dtl::NewRefCounted<qor::vyn::CNetMsgRegImp>());
    ASSERT_TRUE(mid.Get()->Init(m2.Get()));
    // The family is one level deep: mid is already a slave of m2, so it cannot take slaves. A
    // registry cannot be its own master either.
    EXPECT_FALSE(chained->Init(mid.Get())) << "a slave became a master";
    EXPECT_FALSE(chained->Init(chained));
}

} // namespace
