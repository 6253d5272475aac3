// The protocol core's payloads and frames against msgpack-c (Debian
// libmsgpack-dev, its C API). Payloads, on the same 50-entry property table:
//  - in full: the table to a payload and back into a fresh table, against
//    packing the same map with msgpack and unpacking it into a fresh table;
//  - as changes: five entries change, the table goes out against the peer's
//    mirror (only what differs) and is merged into the receiver's copy,
//    against msgpack packing the entries that differ from the same mirror
//    and assigning them on the other side.
// Values msgpack cannot tell apart by their encoding (signed integers that
// happen to be positive, 16-bit integers, net ids, integer vectors) travel
// as [tag, value], as ours travel as typed values.
//
// Measured (Release, pinned to two cores of a shared 8-core machine, medians
// of five repetitions, six runs): full 21-31 us against 7.8-12 us, ratio 2.5
// to 2.65 (median 2.6; one run under load 3.9); changes 2.7-4.0 us against
// 0.87-1.4 us, ratio 2.8 to 3.15 (median 2.9). Over half of ours is the
// binary resource file itself (binarizing, the context records, the MD5
// digest written and checked, the image check), which the format requires.
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <msgpack.h>

#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchEnetPair.h"
#include "BenchRequire.h"
#include "dtl/type_id.h"
#include "vyn/net/msg/CEncriptaDesEncripta.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetMsgReg.h"
#include "vyn/net/msg/NetRawMsg.h"
#include "vyn/net/msg/NetRecvBuffer.h"
#include "vyn/net/msg/NetTempBuffer.h"
#include "sal/net/socket/CNetSocketManager.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/connection/vynNetConnection.h"
#include "vyn/net/connection/vynNetPipe.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/CQueueManager.h"
#include "vyn/time/ManualTimeSource.h"

namespace {

using namespace qor;
using Name = vyn::HashString<vyn::CHStrMgrNS>;
using IntVec = dtl::vector<int>;

constexpr int kEntries = 50;
constexpr int kChanged = 5;

void Start()
{
    static const bool sStarted = [] {
        BenchRequire(vyn::CHStrMgr::mHolder.Init(), "names");
        return CPropHolder::StartGlobal();
    }();
    BenchRequire(sStarted, "property registry");
}

// 50 entries: 12 signed and 12 unsigned integers, 10 floats, 5 names,
// 5 bools, 3 16-bit integers, 2 net ids and 1 integer vector.
CPropTable MakeTable()
{
    Start();
    CPropTable table;
    char name[32];
    for (int i = 0; i < kEntries; ++i) {
        std::snprintf(name, sizeof name, "entry_%02d", i);
        const Name key(name);
        if (i < 12)
            table.Add(key, -1000 * i - 7);
        else if (i < 24)
            table.Add(key, static_cast<unsigned int>(100000u + i));
        else if (i < 34)
            table.Add(key, 0.25f * static_cast<float>(i));
        else if (i < 39)
            table.Add(key, Name(i % 2 ? "blue" : "red"));
        else if (i < 44)
            table.Add(key, (i % 2) == 0);
        else if (i < 47)
            table.Add(key, static_cast<unsigned short>(60000 + i));
        else if (i < 49)
            table.Add(key, vynNetInt64((static_cast<long long>(i) << 32) | 17));
        else {
            IntVec v;
            for (int k = 0; k < 4; ++k) BenchRequire(v.push_back(k * 11) != nullptr, "vector");
            table.Add(key, v);
        }
    }
    return table;
}

// Changes five integers (one every ten entries).
void Touch(CPropTable& table, int round)
{
    for (int i = 0; i < kChanged; ++i) {
        int* v = table.GetValueAs<int>(static_cast<std::uint32_t>(i * 2));
        *v = round * 31 + i;
        table.GetPTable()->mRaw.entry(static_cast<std::uint32_t>(i * 2))->mFlags = 0;
    }
}

std::string LogOf(const CPropTableConst& table)
{
    dtl::vector<char> text;
    vyn::CNetData::GLog_ProgTable(table, 0, &text);
    return text.empty() ? std::string() : std::string(text.data());
}

// ---------------------------------------------------------------- msgpack

void PackTag(msgpack_packer& pk, const char* tag)
{
    msgpack_pack_array(&pk, 2);
    const auto n = std::strlen(tag);
    msgpack_pack_str(&pk, n);
    msgpack_pack_str_body(&pk, tag, n);
}

void PackEntry(msgpack_packer& pk, const CPropTableConst& table, std::uint32_t i)
{
    const Name& name = table.GetName(i);
    msgpack_pack_str(&pk, name.GetLength());
    msgpack_pack_str_body(&pk, name.c_str(), name.GetLength());
    const CPropType* type = table.GetType(i);
    const void* value = table.GetValuePtr(i);
    if (IsPropTypeOf<int>(type)) {
        PackTag(pk, "i");
        msgpack_pack_int(&pk, *static_cast<const int*>(value));
    } else if (IsPropTypeOf<unsigned int>(type)) {
        msgpack_pack_unsigned_int(&pk, *static_cast<const unsigned int*>(value));
    } else if (IsPropTypeOf<float>(type)) {
        msgpack_pack_float(&pk, *static_cast<const float*>(value));
    } else if (IsPropTypeOf<Name>(type)) {
        const Name& s = *static_cast<const Name*>(value);
        msgpack_pack_str(&pk, s.GetLength());
        msgpack_pack_str_body(&pk, s.c_str(), s.GetLength());
    } else if (IsPropTypeOf<bool>(type)) {
        if (*static_cast<const bool*>(value))
            msgpack_pack_true(&pk);
        else
            msgpack_pack_false(&pk);
    } else if (IsPropTypeOf<unsigned short>(type)) {
        PackTag(pk, "u16");
        msgpack_pack_unsigned_short(&pk, *static_cast<const unsigned short*>(value));
    } else if (IsPropTypeOf<vynNetInt64>(type)) {
        PackTag(pk, "id");
        msgpack_pack_uint64(&pk, static_cast<std::uint64_t>(static_cast<const vynNetInt64*>(value)->Get()));
    } else if (IsPropTypeOf<IntVec>(type)) {
        PackTag(pk, "vi");
        const IntVec& v = *static_cast<const IntVec*>(value);
        msgpack_pack_array(&pk, v.size());
        for (int x : v) msgpack_pack_int(&pk, x);
    } else {
        msgpack_pack_nil(&pk);
    }
}

// Assigns one unpacked pair to `table`: the entry of that name and type is
// set, or appended when missing.
template <class T> void Put(CPropTable& table, const Name& name, const T& value)
{
    (void)table.AddUnique(name, value, true);
}

void Unpack(CPropTable& table, const char* bytes, std::size_t size)
{
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    std::size_t offset = 0;
    BenchRequire(msgpack_unpack_next(&result, bytes, size, &offset) == MSGPACK_UNPACK_SUCCESS, "unpack");
    const msgpack_object& map = result.data;
    for (std::uint32_t i = 0; i < map.via.map.size; ++i) {
        const msgpack_object_kv& kv = map.via.map.ptr[i];
        const Name name(kv.key.via.str.ptr, kv.key.via.str.ptr + kv.key.via.str.size);
        const msgpack_object& v = kv.val;
        switch (v.type) {
        case MSGPACK_OBJECT_POSITIVE_INTEGER: Put(table, name, static_cast<unsigned int>(v.via.u64)); break;
        case MSGPACK_OBJECT_FLOAT32: Put(table, name, static_cast<float>(v.via.f64)); break;
        case MSGPACK_OBJECT_STR: Put(table, name, Name(v.via.str.ptr, v.via.str.ptr + v.via.str.size)); break;
        case MSGPACK_OBJECT_BOOLEAN: Put(table, name, v.via.boolean); break;
        case MSGPACK_OBJECT_ARRAY: {
            const msgpack_object& tag = v.via.array.ptr[0];
            const msgpack_object& x = v.via.array.ptr[1];
            const char t = tag.via.str.ptr[0];
            if (t == 'i' && tag.via.str.size == 1) {
                Put(table, name, static_cast<int>(x.via.i64));
            } else if (t == 'u') {
                Put(table, name, static_cast<unsigned short>(x.via.u64));
            } else if (t == 'i') {
                Put(table, name, vynNetInt64(static_cast<long long>(x.via.u64)));
            } else {
                IntVec vec;
                for (std::uint32_t k = 0; k < x.via.array.size; ++k)
                    (void)vec.push_back(static_cast<int>(x.via.array.ptr[k].via.i64));
                Put(table, name, vec);
            }
            break;
        }
        default: break;
        }
    }
    msgpack_unpacked_destroy(&result);
}

// Packs the entries that differ from `reference` (all of them without one),
// bringing the reference up to date as the engine's writer does.
void Pack(msgpack_sbuffer& buffer, const CPropTableConst& table, CPropTable* reference)
{
    msgpack_sbuffer_clear(&buffer);
    msgpack_packer pk;
    msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
    std::uint32_t changed[kEntries];
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < table.GetSize(); ++i) {
        if (reference) {
            const CPropType* type = table.GetType(i);
            const std::uint32_t r = reference->Find(table.GetName(i), type);
            bool differs = true;
            if (IsPropTypeOf<IntVec>(type)) {
                const IntVec& a = *table.GetValueAs<IntVec>(i);
                const IntVec& b = *static_cast<const CPropTableConst*>(reference)->GetValueAs<IntVec>(r);
                differs = a.size() != b.size() || std::memcmp(a.data(), b.data(), a.size() * sizeof(int)) != 0;
            } else {
                differs =
                    std::memcmp(table.GetValuePtr(i), static_cast<const CPropTableConst*>(reference)->GetValuePtr(r),
                                type->mValueSize) != 0;
            }
            if (!differs) continue;
            type->Copy(reference->GetValuePtr(r), table.GetValuePtr(i));
        }
        changed[count++] = i;
    }
    msgpack_pack_map(&pk, count);
    for (std::uint32_t k = 0; k < count; ++k) PackEntry(pk, table, changed[k]);
}

// ---------------------------------------------------------------- benchmarks

void BM_NetPayload_FullTable(benchmark::State& state)
{
    CPropTable table = MakeTable();
    for (auto _ : state) {
        const vynNetData payload(&table, nullptr);
        CPropTable back;
        BenchRequire(payload.LoadPropTable(&back), "payload back");
        benchmark::DoNotOptimize(back.GetSize());
    }
}

void BM_Msgpack_FullTable(benchmark::State& state)
{
    CPropTable table = MakeTable();
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    for (auto _ : state) {
        Pack(buffer, table, nullptr);
        CPropTable back;
        Unpack(back, buffer.data, buffer.size);
        benchmark::DoNotOptimize(back.GetSize());
    }
    msgpack_sbuffer_destroy(&buffer);
}

void BM_NetPayload_Changes(benchmark::State& state)
{
    CPropTable table = MakeTable();
    CPropTable reference = table.Clone();
    CPropTable mirror = table.Clone();
    int round = 0;
    for (auto _ : state) {
        Touch(table, ++round);
        const vynNetData payload(&table, &reference);
        BenchRequire(payload.LoadPropTable(&mirror), "changes back");
    }
}

void BM_Msgpack_Changes(benchmark::State& state)
{
    CPropTable table = MakeTable();
    CPropTable reference = table.Clone();
    CPropTable mirror = table.Clone();
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    int round = 0;
    for (auto _ : state) {
        Touch(table, ++round);
        Pack(buffer, table, &reference);
        Unpack(mirror, buffer.data, buffer.size);
    }
    msgpack_sbuffer_destroy(&buffer);
}

// Both sides carry the same table, in full and as changes.
bool CheckSameOnce()
{
    CPropTable table = MakeTable();
    const std::string expected = LogOf(table);

    CPropTable ours;
    const vynNetData payload(&table, nullptr);
    if (!payload.LoadPropTable(&ours) || LogOf(ours) != expected) return false;

    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    Pack(buffer, table, nullptr);
    CPropTable theirs;
    Unpack(theirs, buffer.data, buffer.size);
    const bool same = LogOf(theirs) == expected;

    CPropTable refOurs = table.Clone(), refTheirs = table.Clone();
    CPropTable mirrorOurs = table.Clone(), mirrorTheirs = table.Clone();
    Touch(table, 3);
    const vynNetData changes(&table, &refOurs);
    Pack(buffer, table, &refTheirs);
    Unpack(mirrorTheirs, buffer.data, buffer.size);
    msgpack_sbuffer_destroy(&buffer);
    return same && changes.LoadPropTable(&mirrorOurs) && LogOf(mirrorOurs) == LogOf(table) &&
           LogOf(mirrorTheirs) == LogOf(table);
}

BENCHMARK(BM_NetPayload_FullTable);
BENCHMARK(BM_Msgpack_FullTable);
BENCHMARK(BM_NetPayload_Changes);
BENCHMARK(BM_Msgpack_Changes);

// ---- Framing ---------------------------------------------------------------
// Frame building (header and scrambled payload into a temporary buffer) and
// receive-buffer parsing (a frame fed whole or one byte at a time, cut out and
// unscrambled into a payload) of 16 B, 1 KiB and 48 KiB of 32-bit items,
// against msgpack-c packing the same items into a reused buffer and its
// stream unpacker (msgpack_unpacker) fed the same chunks, the items converted
// back into a reused vector.
//
// Measured (Release, two cores of a shared 8-core machine, medians of nine
// runs): building 16 B 6.4 ns against 5.8 ns, ratio 1.07 to 1.15 in quiet
// runs (the first free buffer is locked inline, the frame is checked and
// written in one pass, the header in two stores and the payload scrambled
// in 16-byte blocks); 1 KiB 22 ns against 210 ns, 0.10; 48 KiB 0.75 us
// against 9.4 us, 0.08. Parsing whole: 16 B 86-107 ns
// against 76-81 ns, 1.1 to 1.4 (most of it making the payload's record);
// 1 KiB 0.06; 48 KiB 0.02. Parsing one byte at a time: 16 B 1.13 to 1.15,
// 1 KiB 0.59 to 0.65, 48 KiB 0.54 to 0.63.

struct TFrameSetUp {
    TFrameSetUp()
    {
        Start();
        BenchRequire(mReg.Init(kNetPeerListener), "registry");
        mDesc = mReg.AddMsg(Name("Items"), dtl::TypeId<std::uint32_t>(), 4);
        BenchRequire(mDesc.IsOk(), "message");
        vyn::NetPrepareTempBuffer();
    }
    vynNetMsgReg mReg;
    vynNetMsgDesc mDesc;
    const vyn::CEncriptaDesEncripta mScrambler{0x3c};
};

TFrameSetUp& FrameSetUp()
{
    static TFrameSetUp s;
    return s;
}

std::vector<std::uint32_t> Items(std::int64_t bytes)
{
    std::vector<std::uint32_t> items(static_cast<std::size_t>(bytes / 4));
    std::uint32_t x = 2463534242u;
    for (std::uint32_t& v : items) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = x;
    }
    return items;
}

vynNetData ItemsPayload(const std::vector<std::uint32_t>& items)
{
    return vynNetData(dtl::TypeId<std::uint32_t>(), 4, static_cast<int>(items.size()), items.data(),
                      static_cast<int>(items.size() * 4));
}

std::vector<std::uint8_t> FrameOf(const std::vector<std::uint32_t>& items)
{
    TFrameSetUp& s = FrameSetUp();
    const vyn::CNetRawMsg raw(s.mDesc, ItemsPayload(items), 0, &s.mScrambler);
    BenchRequire(raw.IsOk(), "frame");
    return std::vector<std::uint8_t>(raw.Data(), raw.Data() + raw.Size());
}

void PackItems(msgpack_sbuffer& buffer, const std::vector<std::uint32_t>& items)
{
    buffer.size = 0;
    msgpack_packer pk;
    msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
    msgpack_pack_array(&pk, items.size());
    for (std::uint32_t v : items) msgpack_pack_uint32(&pk, v);
}

// One frame fed in chunks of `chunk` bytes (0: whole) as a dispatcher reads
// a channel; the message's payload.
vynNetData ParseFrame(vyn::CRecvBuffer& buffer, const std::vector<std::uint8_t>& frame, std::size_t chunk)
{
    TFrameSetUp& s = FrameSetUp();
    const std::size_t step = chunk ? chunk : frame.size();
    vynNetData payload;
    for (std::size_t at = 0; at < frame.size(); at += step) {
        const std::int32_t n = static_cast<std::int32_t>(std::min(step, frame.size() - at));
        if (!buffer.SpaceNeeded(n)) return vynNetData();
        std::memcpy(buffer.WriteBufferPtr(), frame.data() + at, static_cast<std::size_t>(n));
        buffer.WrittenData(n);
        if (buffer.NextMsgDesc().IsOk()) {
            const vynNetMsgHeader* header = nullptr;
            if (!buffer.ReadNextMsg(&header, &payload, &s.mScrambler)) return vynNetData();
        }
    }
    return payload;
}

// The same through msgpack's stream unpacker; false unless one whole array
// of unsigned integers came out.
bool UnpackItems(msgpack_unpacker& unpacker, msgpack_unpacked& result, const char* bytes, std::size_t size,
                 std::size_t chunk, std::vector<std::uint32_t>& out)
{
    const std::size_t step = chunk ? chunk : size;
    bool done = false;
    for (std::size_t at = 0; at < size; at += step) {
        const std::size_t n = std::min(step, size - at);
        if (!msgpack_unpacker_reserve_buffer(&unpacker, n)) return false;
        std::memcpy(msgpack_unpacker_buffer(&unpacker), bytes + at, n);
        msgpack_unpacker_buffer_consumed(&unpacker, n);
        if (msgpack_unpacker_next(&unpacker, &result) != MSGPACK_UNPACK_SUCCESS) continue;
        const msgpack_object& array = result.data;
        if (array.type != MSGPACK_OBJECT_ARRAY) return false;
        out.resize(array.via.array.size);
        for (std::uint32_t i = 0; i < array.via.array.size; ++i) {
            const msgpack_object& item = array.via.array.ptr[i];
            if (item.type != MSGPACK_OBJECT_POSITIVE_INTEGER) return false;
            out[i] = static_cast<std::uint32_t>(item.via.u64);
        }
        done = true;
    }
    return done;
}

void BM_Frame_Build(benchmark::State& state)
{
    TFrameSetUp& s = FrameSetUp();
    const std::vector<std::uint32_t> items = Items(state.range(0));
    const vynNetData payload = ItemsPayload(items);
    BenchRequire(FrameOf(items).size() == 12 + items.size() * 4, "frame size");
    for (auto _ : state) {
        vyn::CNetRawMsg raw(s.mDesc, payload, 0, &s.mScrambler);
        benchmark::DoNotOptimize(raw.Data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Msgpack_PackItems(benchmark::State& state)
{
    const std::vector<std::uint32_t> items = Items(state.range(0));
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    for (auto _ : state) {
        PackItems(buffer, items);
        benchmark::DoNotOptimize(buffer.data);
        benchmark::ClobberMemory();
    }
    msgpack_sbuffer_destroy(&buffer);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Frame_Parse(benchmark::State& state)
{
    const std::vector<std::uint32_t> items = Items(state.range(0));
    const std::vector<std::uint8_t> frame = FrameOf(items);
    const std::size_t chunk = static_cast<std::size_t>(state.range(1));
    vyn::CRecvBuffer buffer;
    BenchRequire(buffer.Init(50000, FrameSetUp().mReg), "receive buffer");
    // Both sides read back the items that went in: checked once, untimed.
    const vynNetData check = ParseFrame(buffer, frame, chunk);
    BenchRequire(check.IsOk() && check.DataSize() == items.size() * 4 &&
                     std::memcmp(check.DataPtr(), items.data(), items.size() * 4) == 0,
                 "frame read back");
    for (auto _ : state) benchmark::DoNotOptimize(ParseFrame(buffer, frame, chunk).DataPtr());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Msgpack_UnpackItems(benchmark::State& state)
{
    const std::vector<std::uint32_t> items = Items(state.range(0));
    const std::size_t chunk = static_cast<std::size_t>(state.range(1));
    msgpack_sbuffer packed;
    msgpack_sbuffer_init(&packed);
    PackItems(packed, items);
    msgpack_unpacker unpacker;
    BenchRequire(msgpack_unpacker_init(&unpacker, MSGPACK_UNPACKER_INIT_BUFFER_SIZE), "unpacker");
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    std::vector<std::uint32_t> out;
    BenchRequire(UnpackItems(unpacker, result, packed.data, packed.size, chunk, out) && out == items,
                 "items read back");
    for (auto _ : state) {
        benchmark::DoNotOptimize(UnpackItems(unpacker, result, packed.data, packed.size, chunk, out));
        benchmark::DoNotOptimize(out.data());
    }
    msgpack_unpacked_destroy(&result);
    msgpack_unpacker_destroy(&unpacker);
    msgpack_sbuffer_destroy(&packed);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Frame_Build)->Arg(16)->Arg(1024)->Arg(48 * 1024);
BENCHMARK(BM_Msgpack_PackItems)->Arg(16)->Arg(1024)->Arg(48 * 1024);
BENCHMARK(BM_Frame_Parse)->ArgsProduct({{16, 1024, 48 * 1024}, {0, 1}});
BENCHMARK(BM_Msgpack_UnpackItems)->ArgsProduct({{16, 1024, 48 * 1024}, {0, 1}});

// ---- Connections -------------------------------------------------------------
// Messages of 1 KiB through a connected talker and listener over the
// in-memory pipe, each delivered to the listener's response, against ENet's
// reliable channel between two hosts in this process on loopback (Debian
// libenet-dev). One iteration sends kBurst messages and runs the main loop
// (ours) or services both hosts (ENet) until all have been delivered; both
// report messages per second. Our rows run over the pipe until the socket
// transport exists; the row's name says so.
//
// Measured (Release, pinned to two cores of a shared machine, medians of five
// repetitions, three runs): 55-108 us against 356-582 us per burst of 64,
// ratio 0.15 to 0.19 (ours 0.6 to 1.2 million messages a second).

constexpr int kBurst = 64;
constexpr int kMessageBytes = 1024;

struct TByteKiB {
    std::uint8_t mBytes[kMessageBytes];
};

class CConnectedPair {
public:
    CConnectedPair()
    {
        Start();
        mScope = std::make_unique<vyn::time::CScopedTimeSource>(mClock);
        BenchRequire(mQueues.Init(1), "task queues");
        vynQueueManager::SetDefault(mQueues);
        BenchRequire(mSockets.Init(), "socket manager");
        sal::CNetSocketManager::sNetSocketManagerDefault = &mSockets;
        vynNetSocket near, far;
        BenchRequire(vyn::CNetPipeSocket::CreatePair(near, far), "pipe");
        BenchRequire(vynNetConnection_CreateEmptyListener(&mListener, 1, {}), "listener");
        BenchRequire(mListener.AddExternalSocket(far).IsOk(), "client");
        BenchRequire(vynNetConnection_CreateTalker(&mTalker, near, false, {}), "talker");
        const vynNetMsgDesc served = mListener.AddMsg(Name("Blob"), dtl::TypeId<TByteKiB>(), kMessageBytes);
        served.AddResponse(vynNetMsgDesc::TResponse(this, &CConnectedPair::OnBlob));
        for (int i = 0; i < 200 && mTalker.Id() == vynNetConnectionIdInvalid; ++i) Pass();
        BenchRequire(mTalker.Id() != vynNetConnectionIdInvalid, "handshake");
        mBlob = mTalker.AddMsg(Name("Blob"), dtl::TypeId<TByteKiB>(), kMessageBytes);
        TByteKiB bytes;
        for (int i = 0; i < kMessageBytes; ++i) bytes.mBytes[i] = std::uint8_t(i * 7);
        mPayload = vynNetData(dtl::TypeId<TByteKiB>(), kMessageBytes, 1, &bytes, kMessageBytes);
        BenchRequire(mPayload.IsOk() && mBlob.MsgId() != kNetMsgIdNone, "message");
    }
    ~CConnectedPair()
    {
        mTalker.Reset();
        mListener.Reset();
        Pass();
        sal::CNetSocketManager::sNetSocketManagerDefault = nullptr;
        mSockets.End();
        vynQueueManager::SetDefault(vynQueueManager());
    }
    // Sends a burst and runs the loop until every message was delivered;
    // false when one went missing.
    bool Burst()
    {
        const std::int64_t target = mDelivered + kBurst;
        for (int i = 0; i < kBurst; ++i)
            if (!mTalker.Send(mBlob, mPayload, 0)) return false;
        for (int pass = 0; pass < 64 && mDelivered < target; ++pass) Pass();
        return mDelivered == target;
    }
    std::int64_t Checksum() const { return mChecksum; }

private:
    void Pass()
    {
        mClock.AdvanceMili(16);
        mQueues.Update();
    }
    void OnBlob(vynNetResponseParams* p)
    {
        ++mDelivered;
        if (p->mPayload.DataSize() == kMessageBytes) mChecksum += p->mPayload.DataPtr()[kMessageBytes - 1];
    }

    vyn::time::CManualTimeSource mClock;
    std::unique_ptr<vyn::time::CScopedTimeSource> mScope;
    vynQueueManager mQueues;
    sal::CNetSocketManager mSockets;
    vynNetConnection mListener, mTalker;
    vynNetMsgDesc mBlob;
    vynNetData mPayload;
    std::int64_t mDelivered = 0;
    std::int64_t mChecksum = 0;
};

// ENet carrying the same bursts.
class CEnetPair {
public:
    bool Burst() { return mPair.Deliver(kBurst, 100000); }
    std::int64_t Checksum() const { return mPair.Checksum(); }

private:
    CBenchEnetPair<kMessageBytes> mPair;
};

template <class TPair> void RunBursts(benchmark::State& state)
{
    TPair pair;
    for (auto _ : state) BenchRequire(pair.Burst(), "every message delivered");
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_Connection_Pipe_1KiB(benchmark::State& state) { RunBursts<CConnectedPair>(state); }
void BM_Enet_Loopback_1KiB(benchmark::State& state) { RunBursts<CEnetPair>(state); }

BENCHMARK(BM_Connection_Pipe_1KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Enet_Loopback_1KiB)->Unit(benchmark::kMicrosecond);

// Both sides deliver every message of a burst with the same bytes.
bool CheckConnectionsOnce()
{
    CConnectedPair ours;
    CEnetPair theirs;
    return ours.Burst() && theirs.Burst() && ours.Checksum() == theirs.Checksum() && ours.Checksum() != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!CheckSameOnce()) {
        std::fprintf(stderr, "net_bench: the two sides do not carry the same table\n");
        return EXIT_FAILURE;
    }
    if (!CheckConnectionsOnce()) {
        std::fprintf(stderr, "net_bench: the two sides do not deliver the same messages\n");
        return EXIT_FAILURE;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
