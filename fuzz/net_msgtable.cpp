// libFuzzer target: bytes taken as the messages table a connecting registry
// receives. The registry holds two offline messages of its own, so records
// may move them, conflict with their sizes or add placeholders. A table that
// is taken must give a registry that writes a table a fresh registry takes
// back to the same count; a refused one must leave the registry unchanged.
#include <cstdint>
#include <cstdlib>

#include "dtl/type_id.h"
#include "vyn/Notify.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetMsgReg.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;

namespace {
void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}
struct TScore {
    std::int32_t value;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::CHStrMgr::mHolder.Init();
    }();
    if (!sReady) return 0;
    using Name = vyn::HashString<vyn::CHStrMgrNS>;

    vynNetMsgReg talker;
    if (!talker.Init(kNetPeerTalker)) return 0;
    const vynNetMsgDesc ask = talker.AddMsg(Name("AskScore"), dtl::TypeId<TScore>(), 4);
    (void)talker.AddMsg(Name("ResScore"), 0, 0xfffe);

    // The payload path: whatever the size, as the receiver gets it.
    vynNetData raw(dtl::TypeId<TListenerInfoMsg>(), static_cast<std::uint16_t>(TListenerInfoMsg::kWireSize));
    if (size > 0 && !raw.WriteItems(1, data, static_cast<int>(size))) return 0;
    const std::int32_t before = talker.MsgsCount();
    const std::int32_t taken = vynNetFillMessageTable(talker, raw);
    if (taken < 0) {
        if (talker.MsgsCount() != before || ask.MsgId() != kNetMsgIdNone) std::abort();
        return 0;
    }
    if (taken != talker.MsgsCount() || taken > kNetMsgTableMaxRecords) std::abort();

    vynNetData written;
    if (!talker.CreateNetDataMsgs(&written, 0, taken)) std::abort();
    vynNetMsgReg fresh;
    if (!fresh.Init(kNetPeerTalker) || vynNetFillMessageTable(fresh, written) != taken) std::abort();
    return 0;
}
