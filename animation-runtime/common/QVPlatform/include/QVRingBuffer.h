// A fixed ring of pointers laid out in caller memory, taken last in, first
// out: pop returns the item pushed most recently. A full ring refuses a push.
#pragma once

#include "QVMemory.h"

#include <cstdint>

namespace QVP {

template <typename T> class RingBuffer {
public:
    static Memory::Format getMemoryRequirements(uint32_t capacity)
    {
        return Memory::Format(uint32_t(sizeof(RingBuffer) + sizeof(T*) * capacity), alignof(RingBuffer));
    }
    // Null when the resource has no room; the slots follow the object.
    [[nodiscard]] static RingBuffer* init(Memory::Resource& resource, uint32_t capacity)
    {
        void* at = resource.alignAndIncrease(getMemoryRequirements(capacity));
        if (!at || capacity == 0)
            return nullptr;
        RingBuffer* r = static_cast<RingBuffer*>(at);
        r->m_capacity = capacity;
        r->m_slots = reinterpret_cast<T**>(r + 1);
        r->m_head = r->m_slots;
        r->m_tail = nullptr;
        return r;
    }

    // False, nothing stored, when full.
    [[nodiscard]] bool push(T* item)
    {
        if (m_head == m_tail)
            return false;
        if (!m_tail)
            m_tail = m_head;
        *m_head = item;
        m_head = (m_head + 1 == m_slots + m_capacity) ? m_slots : m_head + 1;
        return true;
    }
    // Null when empty.
    T* pop()
    {
        if (!m_tail)
            return nullptr;
        m_head = (m_head == m_slots) ? m_slots + m_capacity - 1 : m_head - 1;
        T* item = *m_head;
        if (m_head == m_tail)
            m_tail = nullptr;
        return item;
    }
    [[nodiscard]] bool empty() const { return m_tail == nullptr; }
    void clear()
    {
        m_head = m_slots;
        m_tail = nullptr;
    }
    uint32_t capacity() const { return m_capacity; }

private:
    uint32_t m_capacity;
    T** m_slots;
    T** m_head;
    T** m_tail;
};

} // namespace QVP
