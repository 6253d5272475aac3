/*
 * Keeps one block of offsets to init data entries and readies those entries for use after loading.
 * Offsets count from the array itself, so setEntry and getEntry convert between them and pointers,
 * with 0 for an empty entry. locate checks the block, calls the locate function of each entry's
 * type and rewinds the cursor that takeNext advances; dislocate calls the reverse functions.
 */
#include "kxNodeInitData.h"

#include "kxManager.h"

namespace KX {

QVP::Memory::Format NodeInitDataArray::getMemoryRequirements(uint32_t numEntries)
{
    return QVP::Memory::Format(8 + 4 * numEntries, 8);
}

NodeInitDataArray* NodeInitDataArray::init(QVP::Memory::Resource& resource, uint32_t numEntries)
{
    if (numEntries > 0xFFFF)
        return nullptr;
    void* at = resource.alignAndIncrease(getMemoryRequirements(numEntries));
    if (!at)
        return nullptr;
    auto* a = static_cast<NodeInitDataArray*>(at);
    a->m_entries.m_offset = sizeof(NodeInitDataArray);
    a->m_numEntries = static_cast<uint16_t>(numEntries);
    a->m_cursor = 0;
    for (uint32_t i = 0; i < numEntries; ++i)
        a->m_entries.get(a)[i] = 0;
    return a;
}

NodeInitData* NodeInitDataArray::getEntry(uint32_t index) const
{
    if (index >= m_numEntries)
        return nullptr;
    const uint32_t off = m_entries.get(this)[index];
    return off ? QVP::Offset32<NodeInitData>{off}.get(this) : nullptr;
}

void NodeInitDataArray::setEntry(uint32_t index, NodeInitData* data)
{
    if (index < m_numEntries)
        m_entries.get(this)[index] =
            data ? uint32_t(reinterpret_cast<uint8_t*>(data) - reinterpret_cast<uint8_t*>(this)) : 0;
}

NodeInitData* NodeInitDataArray::takeNext()
{
    if (m_cursor >= m_numEntries)
        return nullptr;
    // An empty entry also gives null but still moves the cursor, so null alone does not mean the
    // end.
    return getEntry(m_cursor++);
}

bool NodeInitDataArray::locate(uint32_t size)
{
    if (size < sizeof(NodeInitDataArray) || !QVP::isAligned(this, 4) ||
        !QVP::rangeFits(this, size, m_entries.m_offset, m_numEntries, 4, 4))
        return false;
    // This pass tests every entry before the next one changes any, and lets that pass call the
    // locate functions without testing them again.
    for (uint32_t i = 0; i < m_numEntries; ++i) {
        const uint32_t off = m_entries.get(this)[i];
        if (off == 0)
            continue;
        if (!QVP::rangeFits(this, size, off, 1, sizeof(NodeInitData), 2) ||
            !Manager::getNodeInitDataLocateFn(getEntry(i)->m_typeID))
            return false;
    }
    for (uint32_t i = 0; i < m_numEntries; ++i) {
        NodeInitData* e = getEntry(i);
        // Each entry is given the bytes left from its own start: size 100 and offset 40 give 60.
        if (e && !Manager::getNodeInitDataLocateFn(e->m_typeID)(e, size - m_entries.get(this)[i])) {
            // Undoes the entries located before i; the one that failed is not dislocated.
            for (uint32_t k = 0; k < i; ++k)
                if (NodeInitData* d = getEntry(k))
                    if (NodeInitDataDislocateFn fn = Manager::getNodeInitDataDislocateFn(d->m_typeID))
                        fn(d);
            return false;
        }
    }
    m_cursor = 0;
    return true;
}

bool NodeInitDataArray::dislocate()
{
    bool ok = true;
    for (uint32_t i = 0; i < m_numEntries; ++i) {
        NodeInitData* e = getEntry(i);
        if (!e)
            continue;
        NodeInitDataDislocateFn fn = Manager::getNodeInitDataDislocateFn(e->m_typeID);
        // The call stands before ok, so a failure does not keep later entries from being
        // dislocated.
        ok = fn && fn(e) && ok;
    }
    return ok;
}

} // namespace KX
