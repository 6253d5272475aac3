// libFuzzer target: a TXT record as any publisher on the network may send
// it, read as a browser reads it. Every value found lies inside the record,
// the joined user data never pass the reader's limit, and user data that
// are read into a table can be written into a record again and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sal/net/zeroconf/ZeroConfTxt.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;

void Require(bool condition)
{
    if (!condition) std::abort();
}

void Check(const std::uint8_t* data, std::uint16_t size)
{
    // Keys the readers look up: the user-data keys and a few others.
    for (const char* key : {"userdata_0", "userdata_1", "userdata_99", "txtvers", "a", "USERDATA_2"}) {
        std::uint8_t valueSize = 0;
        const void* value = sal::TxtRecordGetValuePtr(size, data, key, &valueSize);
        const bool contained = sal::TxtRecordContainsKey(size, data, key);
        if (value) {
            Require(contained);
            const auto* v = static_cast<const std::uint8_t*>(value);
            Require(v >= data && v + valueSize <= data + size);
        }
    }
    char joined[sal::kUserDataMaxBytes];
    const std::int32_t got = sal::ZeroConfJoinUserData(size, data, joined);
    Require(got >= -1 && got <= static_cast<std::int32_t>(sal::kUserDataMaxBytes));

    CPropTable table;
    Require(table.MakeImp());
    table.Add(vyn::HashString<vyn::CHStrMgrNS>("kept"), 7u);
    if (!sal::ZeroConfReadUserData(size, data, &table)) {
        Require(table.GetSize() == 1);
        return;
    }
    // What a browser took is what a publisher can send again, unless its
    // text grew past the reader's limit.
    sal::CTxtRecord again;
    if (!sal::ZeroConfWriteUserData(again, &table)) return;
    CPropTable back;
    Require(back.MakeImp());
    Require(sal::ZeroConfReadUserData(again.GetLength(), again.GetBytesPtr(), &back));
    Require(back.GetSize() == table.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > sal::CTxtRecord::kMaxLength) return 0;
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;
    if (!CPropHolder::StartGlobal()) std::abort();
    Check(data, static_cast<std::uint16_t>(size));
    CPropHolder::EndGlobal();
    return 0;
}
