// Character bundles: a plain run of records, each a 32-byte header (asset
// type, object id, 16 GUID bytes, data size, four marker bytes) followed by
// its payload padded with zeros to a multiple of 16. The reader walks a
// bundle held in memory; the writer appends records to a stream.
#pragma once

#include "QVPrioritiesLogger.h"

#include <cstdint>
#include <cstdio>

namespace KX::UTILS {

// Reports the walk of every bundle reader; its priority ranges decide what
// reaches the console.
extern QVP::PrioritiesLogger g_SBLogger;

class SimpleBundleReader {
public:
    static constexpr uint32_t kHeaderSize = 32;
    static constexpr uint32_t kGuidSize = 16;
    static constexpr uint32_t kPadding = 16;

    SimpleBundleReader(const void* buffer, uint32_t size)
        : m_cursor(static_cast<const uint8_t*>(buffer)), m_remaining(buffer ? size : 0)
    {}

    // Hands out the next record; false at the end of the bundle or on a
    // record that does not fit in what is left of the buffer. The payload
    // pointer points into the buffer.
    [[nodiscard]] bool readNextObject(uint32_t& assetType, uint32_t& objectId, const uint8_t*& guid, void*& payload,
                                      uint32_t& dataSize);

    // Whether the walk ended on a record that does not fit (rather than at
    // the normal end); the records handed out before it stay valid.
    [[nodiscard]] bool isCorrupt() const { return m_corrupt; }
    uint32_t getRemaining() const { return m_remaining; }

private:
    bool failCorrupt();

    const uint8_t* m_cursor;
    uint32_t m_remaining;
    bool m_corrupt = false;
};

class SimpleBundleWriter {
public:
    explicit SimpleBundleWriter(std::FILE* stream) : m_stream(stream) {}

    // Appends one record; false when the stream takes less than all of it,
    // the stream left as far as it was written.
    [[nodiscard]] bool write(uint32_t assetType, uint32_t objectId, const char* guidText, const void* payload,
                             uint32_t dataSize);

    // The 16 bytes of a GUID in its text form (8-4-4-4-12 hexadecimal digits
    // with hyphens), in text order. A text shorter than 36 characters counts
    // as ending in zero digits.
    static void guidTextToBinary(const char* guidText, uint8_t out[16]);
    // A hexadecimal digit's value; 0 for anything else.
    static uint8_t asciiHexToValue(char c);
    static uint8_t convertAsciiHexPair(char high, char low);

private:
    std::FILE* m_stream;
};

} // namespace KX::UTILS
