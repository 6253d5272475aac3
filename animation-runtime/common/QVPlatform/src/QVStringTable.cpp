/*
 * Builds and searches a relocatable table that maps numeric ids to strings, and converts between
 * narrow and wide strings. A table is one block: header, ids, string offsets, then the characters,
 * with positions stored relative to the block so it can be moved as a whole. Both init overloads
 * reserve the block through layOut and then fill it, while locate checks a table that is already
 * in memory before the lookups are used.
 */
#include "QVStringTable.h"

#include <cstring>

namespace QVP {

namespace {
const char kUnknown[] = "Unknown";
const char kError[] = "ErrorInStringTableLookup";

uint64_t tableSize(uint32_t numEntries, uint32_t dataLength)
{
    // Each entry costs 8 bytes, 4 for its id and 4 for its offset. The 8ull makes the sum 64-bit,
    // so a huge entry count is seen as too large instead of wrapping to a small size.
    return StringTable::kHeaderSize + 8ull * numEntries + dataLength;
}

Memory::Format formatOf(uint64_t size)
{
    // Sizes past 4 GiB cannot be laid out; the zero size makes init refuse.
    return Memory::Format(size > UINT32_MAX ? 0 : static_cast<uint32_t>(size), 4);
}
} // namespace

Memory::Format StringTable::getMemoryRequirements(uint32_t numEntries, uint32_t dataLength)
{
    return formatOf(tableSize(numEntries, dataLength));
}

Memory::Format StringTable::getMemoryRequirements(uint32_t numEntries, const char* const* strings)
{
    uint64_t dataLength = 0;
    for (uint32_t i = 0; i < numEntries; ++i)
        dataLength += std::strlen(strings[i]) + 1;
    if (dataLength > UINT32_MAX)
        return Memory::Format(0, 4);
    return getMemoryRequirements(numEntries, static_cast<uint32_t>(dataLength));
}

Memory::Format StringTable::getInstanceMemoryRequirements() const
{
    return getMemoryRequirements(m_numEntries, m_dataLength);
}

StringTable* StringTable::layOut(Memory::Resource& resource, uint32_t numEntries, uint32_t dataLength)
{
    const uint64_t size = tableSize(numEntries, dataLength);
    // This check also guarantees that the 32-bit section offsets computed below cannot wrap.
    if (size > UINT32_MAX)
        return nullptr;
    void* at = resource.alignAndIncrease(Memory::Format(static_cast<uint32_t>(size), 4));
    if (!at)
        return nullptr;
    StringTable* t = static_cast<StringTable*>(at);
    t->m_numEntries = numEntries;
    t->m_dataLength = dataLength;
    t->m_ids.m_offset = kHeaderSize;
    t->m_offsets.m_offset = kHeaderSize + 4 * numEntries;
    t->m_data.m_offset = kHeaderSize + 8 * numEntries;
    return t;
}

StringTable* StringTable::init(Memory::Resource& resource, uint32_t numEntries, const uint32_t* ids,
                               const char* const* strings)
{
    // Must count exactly as getMemoryRequirements does, terminators included, or the caller's
    // reservation would not match.
    uint64_t dataLength = 0;
    for (uint32_t i = 0; i < numEntries; ++i)
        dataLength += std::strlen(strings[i]) + 1;
    if (dataLength > UINT32_MAX)
        return nullptr;
    StringTable* t = layOut(resource, numEntries, static_cast<uint32_t>(dataLength));
    if (!t)
        return nullptr;
    uint32_t* outIds = t->m_ids.get(t);
    uint32_t* outOffsets = t->m_offsets.get(t);
    char* data = t->m_data.get(t);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < numEntries; ++i) {
        const uint32_t len = static_cast<uint32_t>(std::strlen(strings[i]));
        outIds[i] = ids[i];
        // Offsets count from the start of the character data: "ab" and "c" get 0 and 3, and the
        // data is 5 bytes long.
        outOffsets[i] = offset;
        std::memcpy(data + offset, strings[i], len + 1);
        offset += len + 1;
    }
    return t;
}

StringTable* StringTable::init(Memory::Resource& resource, uint32_t numEntries, const uint32_t* ids,
                               const uint32_t* offsets, const char* data, uint32_t dataLength)
{
    StringTable* t = layOut(resource, numEntries, dataLength);
    if (!t)
        return nullptr;
    // Empty sections are skipped, so their source pointers are not used.
    if (numEntries) {
        Memory::memcpy(t->m_ids.get(t), ids, 4ull * numEntries);
        Memory::memcpy(t->m_offsets.get(t), offsets, 4ull * numEntries);
    }
    if (dataLength)
        Memory::memcpy(t->m_data.get(t), data, dataLength);
    return t;
}

// Linear search in which the first of several equal ids wins. The result is never null: an unknown
// id and an entry whose offset lies outside the data each give their own fixed text.
const char* StringTable::getStringForID(uint32_t id) const
{
    const uint32_t* ids = m_ids.get(this);
    const uint32_t* offsets = m_offsets.get(this);
    for (uint32_t i = 0; i < m_numEntries; ++i) {
        if (ids[i] == id)
            return offsets[i] < m_dataLength ? m_data.get(this) + offsets[i] : kError;
    }
    return kUnknown;
}

uint32_t StringTable::getIDForString(const char* name) const
{
    const uint32_t* ids = m_ids.get(this);
    const uint32_t* offsets = m_offsets.get(this);
    const char* data = m_data.get(this);
    for (uint32_t i = 0; i < m_numEntries; ++i) {
        // The offset is tested before strcmp so that a bad entry is passed over rather than read.
        if (offsets[i] < m_dataLength && std::strcmp(data + offsets[i], name) == 0)
            return ids[i];
    }
    return kNotFound;
}

bool StringTable::locate(uint32_t size)
{
    if (size < kHeaderSize || !isAligned(this, 4))
        return false;
    if (!rangeFits(this, size, m_ids.m_offset, m_numEntries, 4, 4) ||
        !rangeFits(this, size, m_offsets.m_offset, m_numEntries, 4, 4) ||
        !rangeFits(this, size, m_data.m_offset, m_dataLength, 1))
        return false;
    // With a terminator as the last byte, a string starting at any offset inside the data ends
    // inside it too. The offsets themselves are tested by the lookups.
    if (m_dataLength != 0 && m_data.get(this)[m_dataLength - 1] != '\0')
        return false;
    return true;
}

uint32_t QVString::getWCharStringLength(const wchar_t* s)
{
    uint32_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

wchar_t* QVString::charToWChar(wchar_t* dst, const char* src)
{
    uint32_t i = 0;
    // Going through signed char gives the same result whether plain char is signed or not: byte
    // 0xE9 becomes -23 before widening. dst needs room for the terminator as well.
    for (; src[i] != 0; ++i)
        dst[i] = static_cast<wchar_t>(static_cast<signed char>(src[i]));
    dst[i] = 0;
    return dst;
}

char* QVString::wCharToChar(char* dst, const wchar_t* src)
{
    uint32_t i = 0;
    // Only the low 8 bits survive, which undoes charToWChar, but 0x141 turns into 0x41.
    for (; src[i] != 0; ++i)
        dst[i] = static_cast<char>(static_cast<uint32_t>(src[i]) & 0xFF);
    dst[i] = 0;
    return dst;
}

} // namespace QVP
