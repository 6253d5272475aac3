// The animation-file table of a character bundle: for each animation id the
// clip file's name and its format ("zna", "znb" or "znc"), plus two further
// tables kept for the tools. A 16-byte header of four offsets from the
// table's start, then the four string tables, each at its own alignment.
// The offsets stay offsets when located: the table can move as a block.
#pragma once

#include "QVMemory.h"
#include "QVRelocatable.h"
#include "QVStringTable.h"

#include <cstdint>

namespace KX::UTILS {

class SimpleAnimRuntimeIDtoFilenameLookup {
public:
    static constexpr uint32_t kNumTables = 4;
    static constexpr uint32_t kHeaderSize = 16;

    static QVP::Memory::Format getMemoryRequirements(uint32_t numIds, const uint32_t* ids, const char* const* filenames,
                                                     const char* const* formatTypes, const char* const* table3,
                                                     const char* const* table4);
    QVP::Memory::Format getInstanceMemoryRequirements() const;

    // Lays a table out in the resource; null when it is too small.
    [[nodiscard]] static SimpleAnimRuntimeIDtoFilenameLookup*
    init(QVP::Memory::Resource& resource, uint32_t numIds, const uint32_t* ids, const char* const* filenames,
         const char* const* formatTypes, const char* const* table3, const char* const* table4);

    // Checks a stored table against the size bytes it may use: header and
    // every string table inside, each table holding. False, nothing
    // changed, for one that does not.
    [[nodiscard]] bool locate(uint32_t size);
    bool dislocate() { return true; }

    const char* getFilename(uint32_t animId) const { return getTable(0)->getStringForID(animId); }
    const char* getFormatType(uint32_t animId) const { return getTable(1)->getStringForID(animId); }
    const QVP::StringTable* getTable(uint32_t i) const { return m_tables[i].get(this); }

private:
    QVP::Offset32<QVP::StringTable> m_tables[kNumTables];
};
static_assert(sizeof(SimpleAnimRuntimeIDtoFilenameLookup) == SimpleAnimRuntimeIDtoFilenameLookup::kHeaderSize);

} // namespace KX::UTILS
