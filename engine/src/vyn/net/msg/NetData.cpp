// Message payload records and their handles.
#include "vyn/net/msg/NetData.h"

#include <cstring>

#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/PlainDocWriter.h"
#include "res/ResFormat.h"
#include "res/util_io.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/streams/StreamIO.h"

namespace qor {

namespace vyn {

CNetData::CNetData(dtl::TTypeId typeId, std::uint16_t typeSize) : mTypeId(typeId), mTypeSize(typeSize) {}

CNetData::CNetData(dtl::TTypeId typeId, std::uint16_t typeSize, int count) : mTypeId(typeId), mTypeSize(typeSize)
{
    if (typeSize == kFailedTypeSize || typeSize == vynNetMsgVariableSize || count < 0) return;
    const std::uint64_t bytes = std::uint64_t(typeSize) * std::uint32_t(count);
    if (bytes > kMaxPayloadBytes || std::uint32_t(count) > kMaxPayloadItems || bytes == 0) return;
    mBuffer.mData = static_cast<unsigned char*>(mem::Alloc(static_cast<unsigned int>(bytes), mem::kDefaultCategory));
    if (!mBuffer.mData) return;
    mBuffer.mCapacity = static_cast<unsigned int>(bytes);
    if (typeId != 0) {
        mBuffer.mSize = mBuffer.mCapacity;
        mItemsCount = count;
    }
}

CNetData::CNetData(const res::CRes& resource) : mTypeId(dtl::TypeId<res::CRes>()), mTypeSize(vynNetMsgVariableSize)
{
    if (!StoreResource(resource, dtl::TypeId<res::CRes>())) SetFailed();
}

CNetData::CNetData(res::CPlainDocWriter& document) : mTypeId(dtl::TypeId<res::CRes>()), mTypeSize(vynNetMsgVariableSize)
{
    if (!BeginVariable() || !document.Save(mBuffer) || !EndVariable(dtl::TypeId<res::CRes>())) SetFailed();
}

CNetData::CNetData(CPropTable* table, CPropTable* reference)
    : mTypeId(dtl::TypeId<CPropTable>()), mTypeSize(vynNetMsgVariableSize)
{
    // Every table payload builds a tree of a few hundred cells and drops it
    // again: one tree per thread, emptied after each use, keeps its cell
    // pages and tables instead of taking them from the allocator each time.
    // A conversion that started inside another one (none does today) gets a
    // tree of its own.
    thread_local res::EditRes tScratch;
    thread_local bool tScratchBusy = false;
    if (tScratchBusy) {
        res::EditRes doc;
        StorePropTable(doc, table, reference);
        return;
    }
    tScratchBusy = true;
    StorePropTable(tScratch, table, reference);
    // Names held by the tree's id table are given back now, not at the next
    // payload; so is the room of an unusually large tree.
    constexpr std::uint32_t kKeptCells = 4096;
    tScratch.Clear(tScratch.GetCellCount() > kKeptCells);
    tScratchBusy = false;
}

void CNetData::StorePropTable(res::EditRes& doc, CPropTable* table, CPropTable* reference)
{
    res::EditResRef root = doc.GetRoot();
    bool changed = false;
    // A conversion that stopped at a value it cannot carry still sends the
    // entries before it: the peer's mirror was brought up to date for them.
    (void)CreateEditResFromPropTable(&root, table, reference, &changed);
    res::CUnmanagedRes binary;
    if (!changed || !doc.Binarize(binary) || !StoreResource(binary, dtl::TypeId<CPropTable>())) SetFailed();
}

CNetData::~CNetData() = default;

void CNetData::SetFailed()
{
    mBuffer.mSize = 0;
    mTypeId = kFailedTypeId;
    mTypeSize = kFailedTypeSize;
    mItemsCount = 0;
}

bool CNetData::BeginVariable()
{
    mBuffer.mSize = 0;
    // Most payloads fit a first block of this size; larger ones double it.
    // A new block is taken unfilled: only the bytes written are ever read.
    constexpr unsigned int kFirstBlock = 1024;
    if (mBuffer.mCapacity < kFirstBlock) {
        void* block = mBuffer.mData ? mem::Realloc(mBuffer.mData, kFirstBlock, mem::kDefaultCategory)
                                    : mem::AllocUnfilled(kFirstBlock, mem::kDefaultCategory);
        if (block) {
            mBuffer.mData = static_cast<unsigned char*>(block);
            mBuffer.mCapacity = kFirstBlock;
        }
    }
    const unsigned char zeros[kLengthWordBytes] = {};
    return mBuffer.Write(zeros, kLengthWordBytes) == kLengthWordBytes;
}

bool CNetData::EndVariable(dtl::TTypeId typeId)
{
    if (mBuffer.mSize > kMaxVariableBytes) return false;
    const std::uint32_t n = mBuffer.mSize - kLengthWordBytes;
    for (std::uint32_t i = 0; i < kLengthWordBytes; ++i) mBuffer.mData[i] = static_cast<unsigned char>(n >> (8 * i));
    mTypeId = typeId;
    mTypeSize = vynNetMsgVariableSize;
    mItemsCount = 1;
    return true;
}

bool CNetData::StoreResource(const res::CRes& resource, dtl::TTypeId typeId)
{
    return BeginVariable() && res::SaveResToMemory(mBuffer, resource) && EndVariable(typeId);
}

void CNetData::Clear()
{
    mBuffer.mSize = 0;
    mItemsCount = 0;
}

unsigned char* CNetData::Append(const void* source, std::uint32_t n)
{
    if (n > kMaxPayloadBytes - mBuffer.mSize) return nullptr; // the header could not say the size
    if (n == 0) return mBuffer.mData ? mBuffer.mData + mBuffer.mSize : nullptr;
    const std::uint32_t at = mBuffer.mSize;
    if (source) {
        if (mBuffer.Write(source, n) != n) return nullptr;
    } else {
        // Room without a copy: grow as a write would, then claim the bytes.
        if (n > mBuffer.mCapacity - mBuffer.mSize) {
            std::uint32_t capacity = mBuffer.mCapacity ? mBuffer.mCapacity : n;
            while (capacity - mBuffer.mSize < n) capacity *= 2;
            void* grown = mBuffer.mData ? mem::Realloc(mBuffer.mData, capacity, mem::kDefaultCategory)
                                        : mem::Alloc(capacity, mem::kDefaultCategory);
            if (!grown) return nullptr;
            mBuffer.mData = static_cast<unsigned char*>(grown);
            mBuffer.mCapacity = capacity;
        }
        mBuffer.mSize += n;
    }
    return mBuffer.mData + at;
}

bool CNetData::WriteItems(int count, const void* source, int length)
{
    if (IsFailed() || length < 0 || (length > 0 && !source)) return false;
    if (mTypeId != 0 && mTypeSize != vynNetMsgVariableSize) {
        if (mTypeSize == kFailedTypeSize || count < 0) return false;
        const std::uint64_t n = std::uint64_t(mTypeSize) * std::uint32_t(count);
        if (n > std::uint32_t(length)) return false;
        if (std::uint64_t(mItemsCount) + std::uint32_t(count) > kMaxPayloadItems) return false;
        if (n > 0 && !Append(source, static_cast<std::uint32_t>(n))) return false;
        mItemsCount += count;
        return true;
    }
    return length == 0 || Append(source, static_cast<std::uint32_t>(length)) != nullptr;
}

unsigned char* CNetData::AllocItems(int n)
{
    if (mTypeId == 0 || IsFailed() || mTypeSize == vynNetMsgVariableSize || n < 0) return nullptr;
    if (std::uint64_t(mItemsCount) + std::uint32_t(n) > kMaxPayloadItems) return nullptr;
    const std::uint64_t bytes = std::uint64_t(mTypeSize) * std::uint32_t(n);
    if (bytes > kMaxPayloadBytes) return nullptr;
    unsigned char* p = Append(nullptr, static_cast<std::uint32_t>(bytes));
    if (p) mItemsCount += n;
    return p;
}

unsigned char* CNetData::AllocSize(int n)
{
    if (mTypeId != 0 || IsFailed() || n < 0) return nullptr;
    return Append(nullptr, static_cast<std::uint32_t>(n));
}

bool CNetData::LoadRes(res::CRes* out) const { return LoadRes(out, mBuffer.mData, mBuffer.mSize); }

bool CNetData::LoadRes(res::CRes* out, const unsigned char* bytes, std::uint32_t size)
{
    if (!out || !bytes || size <= kLengthWordBytes) return false;
    // The length word says how much of what arrived is the resource: never
    // more than arrived.
    const std::uint32_t n = LoadU32(bytes);
    if (n > size - kLengthWordBytes || n < 8) return false;
    const unsigned char* file = bytes + kLengthWordBytes;
    // Payload resources are stored uncompressed: a compressed one could
    // unpack far beyond what the frame's size allowed.
    const std::uint32_t magic = LoadU32(file);
    if (magic == res::kResMagicV1) {
        if (LoadU32(file + 4) != res::eCompressionNone) return false;
    } else if (magic != res::kResMagicV0) {
        return false;
    }
    return res::LoadResFromMessage(file, n, *out);
}

bool CNetData::LoadPropTable(CPropTable* table) const
{
    if (mTypeId != dtl::TypeId<CPropTable>()) return false;
    return LoadPropTable(table, mBuffer.mData, mBuffer.mSize);
}

bool CNetData::LoadPropTable(CPropTable* table, const unsigned char* bytes, std::uint32_t size)
{
    if (!table) return false;
    res::CUnmanagedRes resource;
    if (!LoadRes(&resource, bytes, size)) return false;
    return MergeEditResIntoPropTable(table, res::CResLock(&resource));
}

} // namespace vyn

// ------------------------------------------------------------------ handle

const vynNetData vynNetDataEmpty;

void vynNetData::Adopt(vyn::CNetData* record)
{
    if (!record) return;
    if (record->IsFailed()) {
        record->DeleteMe();
        return;
    }
    mRecord = record;
}

vynNetData::vynNetData(dtl::TTypeId typeId, std::uint16_t typeSize)
{
    Adopt(dtl::NewRefCounted<vyn::CNetData>(typeId, typeSize));
}

vynNetData::vynNetData(dtl::TTypeId typeId, std::uint16_t typeSize, int count)
{
    if (typeSize == vyn::CNetData::kFailedTypeSize || count < 0) return;
    vyn::CNetData* record = dtl::NewRefCounted<vyn::CNetData>(typeId, typeSize, count);
    if (!record) return;
    if (record->DataSize() != std::uint64_t(typeSize) * std::uint32_t(count)) {
        record->DeleteMe();
        return;
    }
    Adopt(record);
}

vynNetData::vynNetData(dtl::TTypeId typeId, std::uint16_t typeSize, int count, const void* source, int length)
{
    vyn::CNetData* record = dtl::NewRefCounted<vyn::CNetData>(typeId, typeSize);
    if (!record) return;
    if (!record->WriteItems(count, source, length)) {
        record->DeleteMe();
        return;
    }
    Adopt(record);
}

vynNetData::vynNetData(const res::CRes& resource) { Adopt(dtl::NewRefCounted<vyn::CNetData>(resource)); }

vynNetData::vynNetData(res::CPlainDocWriter& document)
{
    if (!document.IsFailed()) Adopt(dtl::NewRefCounted<vyn::CNetData>(document));
}

vynNetData::vynNetData(CPropTable* table, CPropTable* reference)
{
    Adopt(dtl::NewRefCounted<vyn::CNetData>(table, reference));
}

} // namespace qor
