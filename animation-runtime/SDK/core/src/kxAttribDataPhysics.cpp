#include "kxAttribDataPhysics.h"

#include <cstring>

namespace KX {

namespace {
struct EmbeddedArray {
    AttribData header;
};
uint32_t readU32(const AttribData* a, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, a->bytes() + at, 4);
    return v;
}
void writeU32(AttribData* a, uint32_t at, uint32_t v) { std::memcpy(a->bytes() + at, &v, 4); }
} // namespace

QVP::Memory::Format AttribDataPhysicsSetup::getMemoryRequirements(uint32_t n)
{
    const uint64_t size = QVP::alignUp(kArrayHeaderSize + 4ull * n, kAlignment) + kFixedSize;
    return QVP::Memory::Format(size > UINT32_MAX ? 0 : uint32_t(size), kAlignment);
}

AttribDataPhysicsSetup* AttribDataPhysicsSetup::init(QVP::Memory::Resource& resource, uint32_t n, uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(n);
    AttribData* a = f.size ? placeHeader(resource, f, sm_type, refCount) : nullptr;
    if (!a)
        return nullptr;
    std::memset(a->bytes() + kHeaderSize, 0, f.size - kHeaderSize);
    auto* s = static_cast<AttribDataPhysicsSetup*>(a);
    s->m_rootControlMethod = 0;
    s->m_partIndices.m_offset = kFixedSize;
    AttribData* arr = s->m_partIndices.get(s);
    arr->m_type = kEmbeddedArrayType;
    arr->m_refCount = 0;
    arr->m_allocator = nullptr;
    writeU32(arr, 16, n);
    writeU32(arr, 20, kArrayHeaderSize);
    return s;
}

AttribDataPhysicsSetup* AttribDataPhysicsSetup::create(QVP::MemoryAllocator* allocator, uint32_t n, uint16_t refCount)
{
    const QVP::Memory::Format f = getMemoryRequirements(n);
    if (!f.size)
        return nullptr;
    return createWith<AttribDataPhysicsSetup>(allocator, f,
                                              [&](QVP::Memory::Resource& r) { return init(r, n, refCount); });
}

uint32_t AttribDataPhysicsSetup::getNumPartIndices() const { return readU32(m_partIndices.get(this), 16); }

const uint32_t* AttribDataPhysicsSetup::getPartIndices() const
{
    const AttribData* arr = m_partIndices.get(this);
    return reinterpret_cast<const uint32_t*>(arr->bytes() + readU32(arr, 20));
}

bool AttribDataPhysicsSetup::locate(AttribData* data, uint32_t size)
{
    if (size < kFixedSize || !AttribData::locate(data, size) || data->m_type != sm_type)
        return false;
    auto* s = static_cast<AttribDataPhysicsSetup*>(data);
    const uint32_t at = s->m_partIndices.m_offset;
    // The embedded array lies after the fixed part, whole, on a 16-byte boundary.
    if (at < kFixedSize || !QVP::rangeFits(data, size, at, 1, kArrayHeaderSize, 16))
        return false;
    AttribData* arr = s->m_partIndices.get(s);
    const uint64_t values = uint64_t(at) + readU32(arr, 20);
    if (readU32(arr, 20) < kArrayHeaderSize || !QVP::rangeFits(data, size, values, readU32(arr, 16), 4, 4))
        return false;
    arr->m_allocator = nullptr;
    return true;
}

bool AttribDataPhysicsSetup::relocate(AttribData* data)
{
    auto* s = static_cast<AttribDataPhysicsSetup*>(data);
    s->m_partIndices.m_offset = kFixedSize;
    writeU32(s->m_partIndices.get(s), 20, kArrayHeaderSize);
    return true;
}

} // namespace KX
