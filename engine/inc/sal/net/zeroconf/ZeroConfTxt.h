#pragma once
// TXT records of service discovery: strings of one length byte and up to
// 255 bytes "key=value" ("key" alone: a key without value), at most 65535
// bytes in all; keys are compared ignoring case. And the service's user
// data carried in them: a property table written as a text document with a
// final zero byte, cut into values of kUserDataChunk bytes under the keys
// "userdata_0", "userdata_1", and so on.

#include <cstdint>

#include "dtl/vector.h"

namespace qor {
class CPropTable;
}

namespace qor::sal {

class CTxtRecord {
public:
    static constexpr std::uint32_t kMaxLength = 65535;
    static constexpr std::uint32_t kMaxString = 255;

    // Sets `key` to `size` bytes of `value` (null value: the key alone),
    // replacing a value the key had. False, the record unchanged, for an
    // empty key, a key holding '=' or a byte outside printable ASCII, a
    // string over 255 bytes, a record over kMaxLength, or no memory.
    bool SetValue(const char* key, std::uint8_t size, const void* value);
    bool RemoveValue(const char* key);
    void Clear() { mBytes.clear(); }

    std::uint16_t GetLength() const { return static_cast<std::uint16_t>(mBytes.size()); }
    const std::uint8_t* GetBytesPtr() const { return mBytes.size() ? &mBytes[0] : nullptr; }

private:
    dtl::vector<std::uint8_t> mBytes;
};

// Readers of any bytes: a string whose length runs past the record ends it.
bool TxtRecordContainsKey(std::uint16_t length, const void* record, const char* key);
// The value of `key` and its size; null for a missing key or a key without
// value.
const void* TxtRecordGetValuePtr(std::uint16_t length, const void* record, const char* key, std::uint8_t* valueSize);

inline constexpr std::uint32_t kUserDataChunk = 100;
inline constexpr std::uint32_t kUserDataMaxKeys = 100;
// The joined text a reader takes, its final zero byte included.
inline constexpr std::uint32_t kUserDataMaxBytes = 1000;

// Cuts `size` bytes into the record's user-data values (the record emptied
// first). False, the record empty, for more than kUserDataMaxBytes.
bool ZeroConfChunkUserData(CTxtRecord& record, const void* bytes, std::uint32_t size);
// Joins the user-data values of index 0 upward while present into
// `joined`; answers the bytes joined, or -1 when they add up to more than
// kUserDataMaxBytes.
std::int32_t ZeroConfJoinUserData(std::uint16_t length, const void* record, char (&joined)[kUserDataMaxBytes]);

// Writes the table into the record (emptied first). False, the record
// empty, for a table that cannot be written as a document or whose document
// a reader could not join whole (over kUserDataMaxBytes with its zero).
bool ZeroConfWriteUserData(CTxtRecord& record, CPropTable* table);
// Joins "userdata_0" upward while present (at most kUserDataMaxKeys keys),
// parses the joined text and merges it into `table`. True with the table
// unchanged when the record holds no user data; false, the table
// unchanged, for values adding up to more than kUserDataMaxBytes or a text
// that does not read as a table.
bool ZeroConfReadUserData(std::uint16_t length, const void* record, CPropTable* table);

} // namespace qor::sal
