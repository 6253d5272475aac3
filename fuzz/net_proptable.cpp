// libFuzzer target: bytes received as a property-table payload. Each input
// is read as it is, and again with its length word and closing digest made
// to fit, so that mutations reach the dictionary reader behind the file's
// checks. A payload that loads is merged into a mirror, logged, and written
// back as the changes against a reference and in full; what is written must
// load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/streams/CMD5.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;

// Frames carry at most 65535 payload bytes.
constexpr std::size_t kMaxInput = 0xFFFF;

void Require(bool condition)
{
    if (!condition) std::abort();
}

void Check(const unsigned char* bytes, std::size_t size)
{
    vynNetData received(dtl::TypeId<CPropTable>(), vynNetMsgVariableSize);
    if (size && !received.WriteItems(1, bytes, static_cast<int>(size))) return;

    CPropTable mirror;
    mirror.Add(vyn::HashString<vyn::CHStrMgrNS>("kept"), 7u);
    if (!received.LoadPropTable(&mirror)) {
        // A refused payload leaves the mirror as it was.
        Require(mirror.GetSize() == 1);
        return;
    }
    dtl::vector<char> log;
    vyn::CNetData::GLog_ProgTable(mirror, 0, &log);

    // The changes against an empty reference, then against the reference
    // those brought up to date, then the whole table.
    CPropTable reference;
    for (int round = 0; round < 2; ++round) {
        const vynNetData changes(&mirror, &reference);
        if (!changes.IsOk()) continue;
        CPropTable back;
        Require(changes.LoadPropTable(&back));
    }
    const vynNetData full(&mirror, nullptr);
    if (full.IsOk()) {
        CPropTable back;
        Require(full.LoadPropTable(&back));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;
    // A fresh definition registry per input: what one input registers must
    // not change what the next one does.
    if (!CPropHolder::StartGlobal()) std::abort();

    Check(data, size);
    if (size > 4 + 16) {
        std::vector<unsigned char> fixed(data, data + size);
        const auto n = static_cast<std::uint32_t>(size - 4);
        for (int i = 0; i < 4; ++i) fixed[i] = static_cast<unsigned char>(n >> (8 * i));
        vyn::CMD5 md5;
        md5.AddData(fixed.data() + 4, static_cast<unsigned int>(size - 4 - 16));
        md5.GetHash(fixed.data() + size - 16);
        Check(fixed.data(), fixed.size());
    }
    CPropHolder::EndGlobal();
    return 0;
}
