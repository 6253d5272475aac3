#include "kxSimpleBundle.h"

#include <cstring>

namespace KX::UTILS {

QVP::PrioritiesLogger g_SBLogger;

namespace {

constexpr int32_t kWalkPriority = 130;
constexpr QVP::LogColour kErrorColour = 7;
constexpr QVP::LogColour kNormalColour = 6;

uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint64_t padded(uint32_t size) { return (uint64_t(size) + 15) / 16 * 16; }

} // namespace

bool SimpleBundleReader::failCorrupt()
{
    g_SBLogger.setOutputColour(kErrorColour);
    g_SBLogger.outputWithPriority(QVP::PrioritiesLogger::kAlwaysSatisfied,
                                  "Failed reading completion: corrupt file?\n");
    g_SBLogger.setOutputColour(kNormalColour);
    m_corrupt = true;
    return false;
}

bool SimpleBundleReader::readNextObject(uint32_t& assetType, uint32_t& objectId, const uint8_t*& guid, void*& payload,
                                        uint32_t& dataSize)
{
    if (m_corrupt)
        return false;
    // The walk is traced only while the logger has a priority range: no
    // call per record otherwise.
    const bool traced = g_SBLogger.getNumPriorityRanges() != 0;
    // Up to one padding's worth of trailing bytes is the normal end.
    if (m_remaining <= kPadding) {
        if (traced)
            g_SBLogger.outputWithPriority(kWalkPriority, "Simple bundle - Normal reading completion\n");
        return false;
    }
    // 17 to 31 trailing bytes cannot hold a header: reading one would leave
    // the buffer.
    if (m_remaining < kHeaderSize)
        return failCorrupt();
    const uint8_t* header = m_cursor;
    const uint32_t id = readU32(header + 4);
    const uint32_t size = readU32(header + 24);
    if (traced)
        g_SBLogger.outputWithPriority(kWalkPriority, "  Reading object from simple bundle. AssetID: %X\n", id);
    m_cursor += kHeaderSize;
    m_remaining -= kHeaderSize;
    if (traced)
        g_SBLogger.outputWithPriority(kWalkPriority, "    Remaining bytes in buffer = %i; size of asset = %i\n",
                                      int(m_remaining), int(size));
    // The padding is part of the step to the next record, so a record whose
    // padding is missing is refused too rather than stepped past the end.
    if (m_remaining < size || m_remaining < padded(size))
        return failCorrupt();
    assetType = readU32(header);
    objectId = id;
    guid = header + 8;
    payload = const_cast<uint8_t*>(m_cursor);
    dataSize = size;
    m_cursor += padded(size);
    m_remaining -= uint32_t(padded(size));
    return true;
}

uint8_t SimpleBundleWriter::asciiHexToValue(char c)
{
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return uint8_t(c - 'A' + 10);
    return 0;
}

uint8_t SimpleBundleWriter::convertAsciiHexPair(char high, char low)
{
    return uint8_t(asciiHexToValue(high) * 16 + asciiHexToValue(low));
}

void SimpleBundleWriter::guidTextToBinary(const char* guidText, uint8_t out[16])
{
    // Where each byte's two digits start: the hyphens at 8, 13, 18 and 23
    // are stepped over.
    static constexpr uint8_t kPairAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    char text[37] = {};
    if (guidText) {
        // Only read what the text holds: a short text ends in zero digits.
        const size_t n = strnlen(guidText, 36);
        std::memcpy(text, guidText, n);
    }
    for (int i = 0; i < 16; ++i)
        out[i] = convertAsciiHexPair(text[kPairAt[i]], text[kPairAt[i] + 1]);
}

bool SimpleBundleWriter::write(uint32_t assetType, uint32_t objectId, const char* guidText, const void* payload,
                               uint32_t dataSize)
{
    if (!m_stream || (dataSize && !payload))
        return false;
    uint8_t header[SimpleBundleReader::kHeaderSize];
    putU32(header, assetType);
    putU32(header + 4, objectId);
    guidTextToBinary(guidText, header + 8);
    putU32(header + 24, dataSize);
    std::memset(header + 28, '+', 4);
    if (std::fwrite(header, sizeof(header), 1, m_stream) < 1)
        return false;
    if (dataSize && std::fwrite(payload, 1, dataSize, m_stream) < dataSize)
        return false;
    const uint8_t zero = 0;
    for (uint64_t written = dataSize; written % 16 != 0; ++written)
        if (std::fwrite(&zero, 1, 1, m_stream) < 1)
            return false;
    return true;
}

} // namespace KX::UTILS
