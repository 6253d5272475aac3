// libFuzzer target: bytes taken as the data of one socket channel, written
// into a receive buffer in chunks and cut into messages over a registry that
// holds a message of every payload kind. Every delivered payload is read as
// its kind: items checked against their count, raw bytes walked, resources
// loaded, property tables merged into a mirror, messages tables taken by a
// connecting registry; and each message is logged with its payload dumped.
//
// Input: byte 0 is the scrambler's key (0: no scrambler), byte 1 the largest
// chunk (1 + its value), and the rest the channel's bytes. Chunk sizes are
// drawn from the channel's bytes themselves.
#include <cstdint>
#include <cstdlib>

#include "dtl/type_id.h"
#include "res/CUnmanagedRes.h"
#include "vyn/Notify.h"
#include "vyn/net/msg/CEncriptaDesEncripta.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetMsgLog.h"
#include "vyn/net/msg/NetMsgReg.h"
#include "vyn/net/msg/NetPropTypes.h"
#include "vyn/net/msg/NetRecvBuffer.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

struct TShot {
    std::int32_t mSpeed;
    float mAngle;
};

using Name = vyn::HashString<vyn::CHStrMgrNS>;

void Read(const vynNetMsgDesc& desc, const vynNetData& payload)
{
    vyn::NetLogMessage(1, "<=recv=>", desc, payload);
    if (!payload.IsOk()) return;
    if (payload.DataSize() > 0xffff) std::abort();
    const std::uint16_t size = desc.DataTypeSize();
    if (size != vynNetMsgVariableSize && payload.TypeId() != 0 &&
        payload.DataSize() != std::uint32_t(payload.ItemsCount()) * size)
        std::abort();
    if (desc.DataTypeId() == dtl::TypeId<TShot>()) {
        // Items as the receiver uses them: copied out one by one.
        float sum = 0;
        for (std::int32_t i = 0; i < payload.ItemsCount(); ++i) {
            TShot shot;
            __builtin_memcpy(&shot, payload.DataPtr() + i * sizeof(TShot), sizeof shot);
            sum += shot.mAngle;
        }
        (void)sum;
    } else if (desc.DataTypeId() == dtl::TypeId<res::CRes>()) {
        res::CUnmanagedRes loaded;
        (void)payload.LoadRes(&loaded);
    } else if (desc.DataTypeId() == dtl::TypeId<CPropTable>()) {
        CPropTable mirror;
        mirror.Add(Name("score"), 3);
        (void)payload.LoadPropTable(&mirror);
        res::CUnmanagedRes loaded;
        (void)payload.LoadRes(&loaded);
    } else if (desc.DataTypeId() == dtl::TypeId<TListenerInfoMsg>()) {
        vynNetMsgReg talker;
        if (talker.Init(kNetPeerTalker)) (void)vynNetFillMessageTable(talker, payload);
    } else {
        unsigned sum = 0;
        for (std::uint32_t i = 0; i < payload.DataSize(); ++i) sum += payload.DataPtr()[i];
        (void)sum;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        vyn::SetNetLogDumpPayloads(true);
        return vyn::CHStrMgr::mHolder.Init() && CPropHolder::StartGlobal();
    }();
    if (!sReady || size < 2) return 0;
    const vyn::CEncriptaDesEncripta scrambler(data[0]);
    const vyn::CEncriptaDesEncripta* key = data[0] ? &scrambler : nullptr;
    const std::size_t maxChunk = std::size_t(data[1]) + 1;
    data += 2;
    size -= 2;

    vynNetMsgReg reg;
    if (!reg.Init(kNetPeerListener)) return 0;
    const std::uint16_t var = vynNetMsgVariableSize;
    (void)reg.AddMsg(Name("Shots"), dtl::TypeId<TShot>(), sizeof(TShot));
    (void)reg.AddMsg(Name("Blob"), 0, var);
    (void)reg.AddMsg(Name("Doc"), dtl::TypeId<res::CRes>(), var);
    (void)reg.AddMsg(Name("Table"), dtl::TypeId<CPropTable>(), var);
    (void)reg.AddMsg(Name("Nudge"), 0, 0);
    (void)reg.AddMsg(Name("Pairs"), 0, 2); // items without a type: raw bytes
    vyn::CRecvBuffer buffer;
    if (!buffer.Init(64, reg)) return 0;

    std::size_t at = 0;
    while (at < size) {
        std::size_t n = 1 + data[at] % maxChunk;
        if (n > size - at) n = size - at;
        if (!buffer.SpaceNeeded(static_cast<std::int32_t>(n))) std::abort();
        if (buffer.FreeSize() < static_cast<std::int32_t>(n)) std::abort();
        __builtin_memcpy(buffer.WriteBufferPtr(), data + at, n);
        buffer.WrittenData(static_cast<std::int32_t>(n));
        at += n;
        for (vynNetMsgDesc desc = buffer.NextMsgDesc(); desc.IsOk(); desc = buffer.NextMsgDesc()) {
            const std::int32_t before = buffer.UnreadSize();
            const vynNetMsgHeader* header = nullptr;
            vynNetData payload;
            (void)buffer.ReadNextMsg(&header, &payload, key);
            // A complete message is consumed whole, whatever it held.
            if (!header || buffer.UnreadSize() != before - 12 - header->mDataSize) std::abort();
            Read(desc, payload);
        }
        if (buffer.UnreadSize() < 0 || buffer.UnreadSize() > buffer.Capacity()) std::abort();
    }
    return 0;
}
