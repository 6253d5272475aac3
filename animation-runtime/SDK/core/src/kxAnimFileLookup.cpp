/*
 * Packs four string tables, all keyed by the same ids, behind one fixed header in a single block.
 * The size functions add the header and then the tables in index order, and init places them in
 * that same order, so the two must change together. The header keeps each table as an offset,
 * which locate checks before handing each table its share of a loaded block.
 */
#include "kxAnimFileLookup.h"

namespace KX::UTILS {

using QVP::Memory;
using QVP::StringTable;

// The ids are ignored because only their count and the texts affect the size.
QVP::Memory::Format SimpleAnimRuntimeIDtoFilenameLookup::getMemoryRequirements(uint32_t numIds, const uint32_t*,
                                                                               const char* const* filenames,
                                                                               const char* const* formatTypes,
                                                                               const char* const* table3,
                                                                               const char* const* table4)
{
    const char* const* texts[kNumTables] = {filenames, formatTypes, table3, table4};
    Memory::Format result(kHeaderSize, 4);
    for (const char* const* t : texts)
        result.add(StringTable::getMemoryRequirements(numIds, t));
    return result;
}

QVP::Memory::Format SimpleAnimRuntimeIDtoFilenameLookup::getInstanceMemoryRequirements() const
{
    Memory::Format result(kHeaderSize, 4);
    for (uint32_t i = 0; i < kNumTables; ++i)
        result.add(getTable(i)->getInstanceMemoryRequirements());
    return result;
}

SimpleAnimRuntimeIDtoFilenameLookup*
SimpleAnimRuntimeIDtoFilenameLookup::init(QVP::Memory::Resource& resource, uint32_t numIds, const uint32_t* ids,
                                          const char* const* filenames, const char* const* formatTypes,
                                          const char* const* table3, const char* const* table4)
{
    // The starting position is kept so that a table that fails to fit can hand back the space
    // already taken.
    const Memory::Resource start = resource;
    auto* table =
        static_cast<SimpleAnimRuntimeIDtoFilenameLookup*>(resource.alignAndIncrease(Memory::Format(kHeaderSize, 4)));
    if (!table)
        return nullptr;
    const char* const* texts[kNumTables] = {filenames, formatTypes, table3, table4};
    for (uint32_t i = 0; i < kNumTables; ++i) {
        StringTable* t = StringTable::init(resource, numIds, ids, texts[i]);
        if (!t) {
            resource = start;
            return nullptr;
        }
        // The position is stored relative to this header, not as an address.
        table->m_tables[i].set(table, t);
    }
    return table;
}

bool SimpleAnimRuntimeIDtoFilenameLookup::locate(uint32_t size)
{
    if (size < kHeaderSize || !QVP::isAligned(this, 4))
        return false;
    // Check every table before locating any, so a refused record is left
    // as it was.
    for (uint32_t i = 0; i < kNumTables; ++i) {
        const uint32_t at = m_tables[i].m_offset;
        // An offset inside the header would overlap the offsets themselves. This range check
        // covers just the string table's own header.
        if (at < kHeaderSize || !QVP::rangeFits(this, size, at, 1, StringTable::kHeaderSize, 4))
            return false;
    }
    for (uint32_t i = 0; i < kNumTables; ++i) {
        const uint32_t at = m_tables[i].m_offset;
        // A table may use only the bytes from its offset to the end: with size 400 and offset 120
        // it is given 280.
        if (!m_tables[i].get(this)->locate(size - at))
            return false;
    }
    return true;
}

} // namespace KX::UTILS
