// Initialisation data handed to the update-connections functions: an array
// of typed records (the type keys the manager's node-init-data registry).
// Entries are byte offsets from the array object (0 for none), in the
// stored and the located form alike.
#pragma once

#include "QVMemory.h"
#include "QVRelocatable.h"

#include <cstdint>

namespace KX {

struct NodeInitData {
    uint16_t m_typeID;
    uint16_t m_padding;

    // The defaults for types with nothing to convert.
    [[nodiscard]] static bool locate(NodeInitData* data, uint32_t size) { return data && size >= sizeof(NodeInitData); }
    [[nodiscard]] static bool dislocate(NodeInitData* data) { return data != nullptr; }
};

class NodeInitDataArray {
public:
    // 8 + 4 n bytes, alignment 8.
    static QVP::Memory::Format getMemoryRequirements(uint32_t numEntries);
    // An array of n empty entries; null when the resource has no room or n
    // does not fit 16 bits.
    [[nodiscard]] static NodeInitDataArray* init(QVP::Memory::Resource& resource, uint32_t numEntries);

    // Checks the entry array and every record against the size bytes after
    // the array and locates each record through its type's registered
    // function. False, with the records located so far dislocated again,
    // when anything does not hold or a type is not registered.
    [[nodiscard]] bool locate(uint32_t size);
    [[nodiscard]] bool dislocate();

    uint16_t getNumEntries() const { return m_numEntries; }
    // Null for an empty entry or an index past the count.
    NodeInitData* getEntry(uint32_t index) const;
    void setEntry(uint32_t index, NodeInitData* data);
    // The next entry for an update-connections function, advancing the
    // cursor; null once every entry was taken.
    NodeInitData* takeNext();

    QVP::Offset32<uint32_t> m_entries;
    uint16_t m_numEntries;
    uint16_t m_cursor;
};
static_assert(sizeof(NodeInitDataArray) == 8);

} // namespace KX
