#include "kxAttribDataTransformBuffer.h"

#include <algorithm>

namespace KX {

namespace {
QVP::Memory::Format combine(const QVP::Memory::Format& buffer)
{
    if (buffer.size == 0)
        return QVP::Memory::Format(0, AttribDataTransformBuffer::kAlignment);
    const uint32_t align = std::max(AttribDataTransformBuffer::kAlignment, buffer.alignment);
    const uint64_t size = QVP::alignUp(QVP::alignUp(AttribDataTransformBuffer::kFixedSize, buffer.alignment) +
                                           uint64_t(buffer.size),
                                       AttribDataTransformBuffer::kAlignment);
    return QVP::Memory::Format(size > UINT32_MAX ? 0 : static_cast<uint32_t>(size), align);
}
} // namespace

QVP::Memory::Format AttribDataTransformBuffer::getMemoryRequirements(
    uint32_t numElements, const QVP::DataBuffer::ElementDescriptor* descriptors, uint32_t length)
{
    return combine(QVP::DataBuffer::getMemoryRequirements(numElements, descriptors, length));
}

QVP::Memory::Format AttribDataTransformBuffer::getInstanceMemoryRequirements() const
{
    return combine(getTransformBuffer()->getInstanceMemoryRequirements());
}

AttribDataTransformBuffer* AttribDataTransformBuffer::init(QVP::Memory::Resource& resource, uint32_t numElements,
                                                           const QVP::DataBuffer::ElementDescriptor* descriptors,
                                                           uint32_t length, uint16_t refCount)
{
    return init(resource, QVP::DataBuffer::getMemoryRequirements(numElements, descriptors, length), numElements,
                descriptors, length, refCount);
}

AttribDataTransformBuffer* AttribDataTransformBuffer::init(QVP::Memory::Resource& resource,
                                                           const QVP::Memory::Format& bufferFormat,
                                                           uint32_t numElements,
                                                           const QVP::DataBuffer::ElementDescriptor* descriptors,
                                                           uint32_t length, uint16_t refCount)
{
    const QVP::Memory::Format whole = combine(bufferFormat);
    if (whole.size == 0)
        return nullptr;
    QVP::Memory::Resource probe = resource;
    if (!probe.alignAndIncrease(whole))
        return nullptr;

    auto* a = static_cast<AttribDataTransformBuffer*>(
        placeHeader(resource, QVP::Memory::Format(kFixedSize, kAlignment), sm_type, refCount));
    a->m_pad[0] = a->m_pad[1] = a->m_pad[2] = 0;
    void* at = resource.alignAndIncrease(QVP::Memory::Format(0, bufferFormat.alignment));
    QVP::Memory::Resource bufferResource{static_cast<uint8_t*>(at), bufferFormat};
    QVP::DataBuffer* buffer = QVP::DataBuffer::init(bufferResource, numElements, descriptors, length);
    resource.alignAndIncrease(QVP::Memory::Format(bufferFormat.size, 1));
    resource.alignAndIncrease(QVP::Memory::Format(0, kAlignment));
    a->m_transformBuffer.set(a, buffer);
    return a;
}

AttribDataTransformBuffer* AttribDataTransformBuffer::create(QVP::MemoryAllocator* allocator, uint32_t numElements,
                                                             const QVP::DataBuffer::ElementDescriptor* descriptors,
                                                             uint32_t length, uint16_t refCount)
{
    const QVP::Memory::Format bufferFormat = QVP::DataBuffer::getMemoryRequirements(numElements, descriptors, length);
    const QVP::Memory::Format f = combine(bufferFormat);
    if (f.size == 0)
        return nullptr;
    return createWith<AttribDataTransformBuffer>(allocator, f, [&](QVP::Memory::Resource& r) {
        return init(r, bufferFormat, numElements, descriptors, length, refCount);
    });
}

bool AttribDataTransformBuffer::locate(AttribData* data, uint32_t size)
{
    if (size < kFixedSize || !AttribData::locate(data, size) || data->m_type != sm_type)
        return false;
    auto* a = static_cast<AttribDataTransformBuffer*>(data);
    const uint32_t offset = a->m_transformBuffer.m_offset;
    if (offset < kFixedSize || offset > size || !QVP::isAligned(data->bytes() + offset, 16))
        return false;
    return a->getTransformBuffer()->locate(size - offset);
}

bool AttribDataTransformBuffer::dislocate(AttribData* data)
{
    return static_cast<AttribDataTransformBuffer*>(data)->getTransformBuffer()->dislocate();
}

bool AttribDataTransformBuffer::relocate(AttribData*) { return true; }

} // namespace KX
