// Messages tables: writing this registry's records, and checking and taking
// the other end's.
#include <cstring>

#include "dtl/type_id.h"
#include "sal/libc/stringOps.h"
#include "vyn/Notify.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetMsgReg.h"

namespace qor {

namespace {

constexpr std::size_t kRecord = TListenerInfoMsg::kWireSize;

// Length of a record's name, or -1 when no terminator lies inside its field.
std::int32_t NameLength(const TListenerInfoMsg& record)
{
    const void* end = std::memchr(record.mName, 0, TListenerInfoMsg::kNameSize);
    return end ? static_cast<std::int32_t>(static_cast<const char*>(end) - record.mName) : -1;
}

} // namespace

namespace vyn {

bool CNetMsgRegImp::CreateNetDataMsgs(vynNetData* table, std::int32_t from, std::int32_t to) const
{
    if (!table || from < 0 || from > to || to > MsgsCount()) return false;
    const std::int32_t n = to - from;
    if (n == 0) return true;
    vynNetData records(dtl::TypeId<TListenerInfoMsg>(), static_cast<std::uint16_t>(kRecord), n);
    if (!records.IsOk() || records.DataSize() != static_cast<std::uint32_t>(n) * kRecord) return false;
    std::uint8_t* out = records.DataPtr();
    // Bytes after the name's terminator and the last two are not read by
    // the other end; they are written as zeros so no memory leaks out.
    std::memset(out, 0, static_cast<std::size_t>(n) * kRecord);
    for (std::int32_t i = 0; i < n; ++i, out += kRecord) {
        const vynNetMsgDesc& desc = mOnline[static_cast<std::uint32_t>(from + i)];
        const char* name = desc.Get()->mName.c_str();
        std::memcpy(out, name, sal::StrLength(name)); // at most 62 characters
        out[64] = static_cast<std::uint8_t>(desc.DataTypeSize() & 0xff);
        out[65] = static_cast<std::uint8_t>(desc.DataTypeSize() >> 8);
    }
    *table = records;
    return true;
}

bool CNetMsgRegImp::CheckMessageTable(const TListenerInfoMsg* records, std::int32_t count) const
{
    // The table may start anywhere: a full table starts with the kernel
    // messages at 0, a later one where the last one ended. Its first record
    // fixes the start; every record must then land at start + its position,
    // or the ids of the two ends would part from there on.
    if (count > kNetMsgTableMaxRecords) {
        (void)QOR_CHECK(false, "messages table refused: %d records are more than one frame holds", count);
        return false;
    }
    std::int32_t online = MsgsCount();
    std::int32_t start = online;
    dtl::vector<HashString<CHStrMgrNS>> added; // names this table places anew
    for (std::int32_t i = 0; i < count; ++i) {
        const TListenerInfoMsg& record = records[i];
        const std::int32_t length = NameLength(record);
        if (length < 1 || length > kNetMsgNameMax) {
            (void)QOR_CHECK(false, "messages table refused: record %d has no name of 1 to %d characters", i,
                            kNetMsgNameMax);
            return false;
        }
        if (record.mSize == 0xffff) {
            (void)QOR_CHECK(false, "messages table refused: record %d (%s) has no valid element size", i, record.mName);
            return false;
        }
        const HashString<CHStrMgrNS> name(record.mName, static_cast<unsigned int>(length));
        const vynNetMsgDesc placed = SearchMsgDesc(mOnline, name);
        if (i == 0 && placed.IsOk()) start = placed.MsgId();
        const std::int32_t id = start + i;
        const vynNetMsgDesc known = placed.IsOk() ? placed : SearchMsgDesc(mOffline, name);
        const bool atItsId = placed.IsOk() ? placed.MsgId() == id : id == online;
        if (!atItsId || id >= kNetMsgTableMaxRecords) {
            (void)QOR_CHECK(false, "messages table refused: record %d (%s) would not get id %d here", i, record.mName,
                            id);
            return false;
        }
        if (known.IsOk() && known.DataTypeSize() != record.mSize) {
            (void)QOR_CHECK(false, "messages table refused: record %d (%s) has element size %u, registered here as %u",
                            i, record.mName, unsigned(record.mSize), unsigned(known.DataTypeSize()));
            return false;
        }
        if (!placed.IsOk()) {
            // A name twice in one table would be placed twice.
            for (const HashString<CHStrMgrNS>& earlier : added) {
                if (earlier == name) {
                    (void)QOR_CHECK(false, "messages table refused: record %d (%s) repeats an earlier record", i,
                                    record.mName);
                    return false;
                }
            }
            if (!added.push_back(name)) return false;
            ++online;
        }
    }
    return true;
}

std::int32_t CNetMsgRegImp::FillMessageTable(const TListenerInfoMsg* records, std::int32_t count)
{
    if (!records || count <= 0) return MsgsCount();
    if (!CheckMessageTable(records, count)) return -1;
    for (std::int32_t i = 0; i < count; ++i) {
        const TListenerInfoMsg& record = records[i];
        const HashString<CHStrMgrNS> name(record.mName, static_cast<unsigned int>(NameLength(record)));
        if (SearchMsgDesc(mOnline, name).IsOk()) continue;
        if (MoveToOnline(name)) continue;
        (void)AddNewMsg_Online(name, 0, record.mSize);
    }
    return MsgsCount();
}

} // namespace vyn

bool vynNetReadMsgTable(const std::uint8_t* bytes, std::size_t size, TListenerInfoMsg* records, std::int32_t capacity,
                        std::int32_t* count)
{
    if (!count || (size > 0 && (!bytes || !records)) || size % kRecord != 0 || capacity < 0 ||
        size / kRecord > static_cast<std::size_t>(capacity))
        return false;
    const std::int32_t n = static_cast<std::int32_t>(size / kRecord);
    for (std::int32_t i = 0; i < n; ++i, bytes += kRecord) {
        std::memcpy(records[i].mName, bytes, TListenerInfoMsg::kNameSize);
        records[i].mSize = static_cast<std::uint16_t>(bytes[64] | (bytes[65] << 8));
    }
    *count = n;
    return true;
}

std::int32_t vynNetFillMessageTable(vynNetMsgReg& registry, const vynNetData& table)
{
    if (!registry.IsOk()) return -1;
    if (table.TypeSize() != kRecord || table.DataSize() % kRecord != 0 ||
        table.DataSize() > static_cast<std::uint32_t>(kNetMsgTableMaxRecords) * kRecord) {
        (void)QOR_CHECK(false, "messages table refused: %u bytes of element size %u are no table",
                        unsigned(table.DataSize()), unsigned(table.TypeSize()));
        return -1;
    }
    static TListenerInfoMsg sRecords[kNetMsgTableMaxRecords]; // main thread only
    std::int32_t count = 0;
    if (!vynNetReadMsgTable(table.DataPtr(), table.DataSize(), sRecords, kNetMsgTableMaxRecords, &count)) return -1;
    if (count == 0) return registry.MsgsCount();
    return registry.FillMessageTable(sRecords, count);
}

} // namespace qor
