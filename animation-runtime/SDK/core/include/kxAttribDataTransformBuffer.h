// Attribute type 13: one data buffer (a pose, usually positions and
// rotations, one channel per rig bone) behind a 32-byte fixed part.
#pragma once

#include "QVBuffer.h"
#include "QVVector3.h"
#include "kxAttribData.h"

namespace KX {

struct AttribDataTransformBuffer : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_TRANSFORM_BUFFER;
    static constexpr uint32_t kFixedSize = 32;
    static constexpr uint32_t kAlignment = 128;

    QVP::Offset32<QVP::DataBuffer> m_transformBuffer; // from the attribute
    uint32_t m_pad[3];

    QVP::DataBuffer* getTransformBuffer() { return m_transformBuffer.get(this); }
    const QVP::DataBuffer* getTransformBuffer() const { return m_transformBuffer.get(this); }

    static QVP::Memory::Format
    getMemoryRequirements(uint32_t numElements, const QVP::DataBuffer::ElementDescriptor* descriptors, uint32_t length);
    static QVP::Memory::Format getPosQuatMemoryRequirements(uint32_t length);
    QVP::Memory::Format getInstanceMemoryRequirements() const;

    // Null when the resource is too small or the descriptors are unusable.
    [[nodiscard]] static AttribDataTransformBuffer* init(QVP::Memory::Resource& resource, uint32_t numElements,
                                                         const QVP::DataBuffer::ElementDescriptor* descriptors,
                                                         uint32_t length, uint16_t refCount);
    // Null when the allocator has no memory.
    [[nodiscard]] static AttribDataTransformBuffer* create(QVP::MemoryAllocator* allocator, uint32_t numElements,
                                                           const QVP::DataBuffer::ElementDescriptor* descriptors,
                                                           uint32_t length, uint16_t refCount);
    // The same, also giving the format the attribute takes (what
    // getMemoryRequirements answers for the layout), null or not.
    [[nodiscard]] static AttribDataTransformBuffer* create(QVP::MemoryAllocator* allocator, uint32_t numElements,
                                                           const QVP::DataBuffer::ElementDescriptor* descriptors,
                                                           uint32_t length, uint16_t refCount,
                                                           QVP::Memory::Format& format);
    static AttribDataTransformBuffer* createPosQuat(QVP::MemoryAllocator* allocator, uint32_t length,
                                                    uint16_t refCount = 0)
    {
        return create(allocator, 2, QVP::DataBuffer::m_PosQuatDescriptor, length, refCount);
    }
    // A pose of the length with the format it takes (as
    // getPosQuatMemoryRequirements gives it), for the task that files it.
    static AttribDataTransformBuffer* createPosQuat(QVP::MemoryAllocator* allocator, uint32_t length,
                                                    QVP::Memory::Format& format)
    {
        return create(allocator, 2, QVP::DataBuffer::m_PosQuatDescriptor, length, 0, format);
    }

    // Checks the buffer reference and the buffer against size bytes.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    static bool dislocate(AttribData* data);
    static bool relocate(AttribData* data);

private:
    // init with the buffer's requirements already worked out: create has
    // them from sizing the block, and laying out a buffer is not free.
    [[nodiscard]] static AttribDataTransformBuffer* init(QVP::Memory::Resource& resource,
                                                         const QVP::Memory::Format& bufferFormat, uint32_t numElements,
                                                         const QVP::DataBuffer::ElementDescriptor* descriptors,
                                                         uint32_t length, uint16_t refCount);
};
static_assert(sizeof(AttribDataTransformBuffer) == AttribDataTransformBuffer::kFixedSize);

} // namespace KX
