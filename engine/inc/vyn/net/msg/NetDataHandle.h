#pragma once
// vynNetData: the counted handle through which message builders, send
// queues, the receive parser and response handlers share one payload record
// (vyn::CNetData). Copies share the record; the last handle to let go
// deletes it. An unbound handle answers IsOk false, TypeId 0xFFFFFFFF,
// TypeSize 0xFFFF, no items, no data and size 0; its writes fail.
//
// The constructors that build a record leave the handle unbound when the
// record cannot be made or ends in the failed state (a failed save, a
// payload past the frame's limits, a table with nothing to send). Main
// thread only: the count is not atomic.

#include <cstdint>

#include "dtl/refcount.h"
#include "vyn/net/msg/NetData.h"

namespace qor {

class vynNetData {
public:
    vynNetData() = default;
    // Shares `record` (null: unbound).
    explicit vynNetData(vyn::CNetData* record) : mRecord(record) {}
    // A new empty record.
    vynNetData(dtl::TTypeId typeId, std::uint16_t typeSize);
    // A new record pre-sized for `count` items (see CNetData). Unbound for an
    // element size of 0xFFFF, a negative count, a size past the frame's
    // limits, or a raw payload (type id 0) asked for a non-zero count, whose
    // bytes could not be told apart from a later write.
    vynNetData(dtl::TTypeId typeId, std::uint16_t typeSize, int count);
    // A new record filled by WriteItems(count, source, length); unbound
    // when that fails.
    vynNetData(dtl::TTypeId typeId, std::uint16_t typeSize, int count, const void* source, int length);
    // A resource payload; unbound when the save fails or is too large.
    explicit vynNetData(const res::CRes& resource);
    // The payload of the document a direct writer holds, as the resource it
    // would Finish into gives it; unbound when the writer failed (the caller
    // then writes the document another way) or the save fails.
    explicit vynNetData(res::CPlainDocWriter& document);
    // A property-table payload; unbound when nothing is to be sent or the
    // conversion fails. With a reference, its state and the table's flags
    // are updated even then.
    vynNetData(CPropTable* table, CPropTable* reference);

    bool IsOk() const { return bool(mRecord); }
    vyn::CNetData* Get() const { return mRecord.get(); }

    dtl::TTypeId TypeId() const { return mRecord ? mRecord->TypeId() : vyn::CNetData::kFailedTypeId; }
    std::uint16_t TypeSize() const { return mRecord ? mRecord->TypeSize() : vyn::CNetData::kFailedTypeSize; }
    std::int32_t ItemsCount() const { return mRecord ? mRecord->ItemsCount() : 0; }
    unsigned char* DataPtr() const { return mRecord ? mRecord->DataPtr() : nullptr; }
    std::uint32_t DataSize() const { return mRecord ? mRecord->DataSize() : 0u; }

    void Clear()
    {
        if (mRecord) mRecord->Clear();
    }
    [[nodiscard]] bool WriteItems(int count, const void* source, int length)
    {
        return mRecord && mRecord->WriteItems(count, source, length);
    }
    unsigned char* AllocItems(int n) { return mRecord ? mRecord->AllocItems(n) : nullptr; }
    unsigned char* AllocSize(int n) { return mRecord ? mRecord->AllocSize(n) : nullptr; }
    [[nodiscard]] bool LoadRes(res::CRes* out) const { return mRecord && mRecord->LoadRes(out); }
    [[nodiscard]] bool LoadPropTable(CPropTable* table) const { return mRecord && mRecord->LoadPropTable(table); }

private:
    // Binds a new record unless it is null or failed (then it is deleted).
    void Adopt(vyn::CNetData* record);

    dtl::CRefPtr<vyn::CNetData> mRecord;
};

// The unbound handle passed wherever a message goes without payload.
extern const vynNetData vynNetDataEmpty;

} // namespace qor
