// A relocatable id-to-name table in one block: a 20-byte header, the id
// array, the offset array, then the zero-terminated strings. The header's
// three references are byte offsets from the table's start, in the stored
// and the located form alike.
#pragma once

#include "QVMemory.h"
#include "QVRelocatable.h"

#include <cstdint>

namespace QVP {

class StringTable {
public:
    static constexpr uint32_t kHeaderSize = 20;
    static constexpr uint32_t kNotFound = 0xFFFFFFFF;

    static Memory::Format getMemoryRequirements(uint32_t numEntries, uint32_t dataLength);
    static Memory::Format getMemoryRequirements(uint32_t numEntries, const char* const* strings);
    Memory::Format getInstanceMemoryRequirements() const;

    // Lay a table out at the resource's next 4-aligned address and advance
    // it; null when the resource is too small.
    [[nodiscard]] static StringTable* init(Memory::Resource& resource, uint32_t numEntries, const uint32_t* ids,
                                           const char* const* strings);
    [[nodiscard]] static StringTable* init(Memory::Resource& resource, uint32_t numEntries, const uint32_t* ids,
                                           const uint32_t* offsets, const char* data, uint32_t dataLength);

    // The first entry's string for id: "Unknown" when there is none,
    // "ErrorInStringTableLookup" when its offset lies outside the data.
    const char* getStringForID(uint32_t id) const;
    // The id of the first entry spelled exactly like name; kNotFound when none.
    uint32_t getIDForString(const char* name) const;

    // Checks a stored table against the size bytes it may use: header and
    // arrays inside, the data ending in a zero byte (so every string a
    // lookup returns ends inside the table). False, and nothing is changed,
    // for a table that does not hold.
    [[nodiscard]] bool locate(uint32_t size);
    bool dislocate() { return true; }
    // The references are relative: a table moved as a block needs nothing.
    void relocate() {}

    uint32_t getNumEntries() const { return m_numEntries; }
    // Bytes from the table's start to the end of the last of its header,
    // arrays and data (they may lie apart in a stored table).
    uint64_t getExtent() const
    {
        uint64_t end = kHeaderSize;
        end = end > m_ids.m_offset + 4ull * m_numEntries ? end : m_ids.m_offset + 4ull * m_numEntries;
        end = end > m_offsets.m_offset + 4ull * m_numEntries ? end : m_offsets.m_offset + 4ull * m_numEntries;
        end = end > uint64_t(m_data.m_offset) + m_dataLength ? end : uint64_t(m_data.m_offset) + m_dataLength;
        return end;
    }
    uint32_t getDataLength() const { return m_dataLength; }
    uint32_t getID(uint32_t index) const { return m_ids.get(this)[index]; }
    uint32_t getOffset(uint32_t index) const { return m_offsets.get(this)[index]; }
    const char* getData() const { return m_data.get(this); }

private:
    static StringTable* layOut(Memory::Resource& resource, uint32_t numEntries, uint32_t dataLength);

    uint32_t m_numEntries;
    uint32_t m_dataLength;
    Offset32<uint32_t> m_ids;
    Offset32<uint32_t> m_offsets;
    Offset32<char> m_data;
};
static_assert(sizeof(StringTable) == StringTable::kHeaderSize);

class QVString {
public:
    static uint32_t getWCharStringLength(const wchar_t* s);
    // Each byte becomes one character, sign-extended (0xE9 gives -23).
    // dst must hold the source's length plus one.
    static wchar_t* charToWChar(wchar_t* dst, const char* src);
    // Each character becomes its low 8 bits. dst must hold the length plus one.
    static char* wCharToChar(char* dst, const wchar_t* src);
};

} // namespace QVP
