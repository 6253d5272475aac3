// TXT records and the user data carried in them.
#include "sal/net/zeroconf/ZeroConfTxt.h"

#include <cstdio>
#include <cstring>

#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

namespace qor::sal {

namespace {

// Builds, searches and edits TXT records, which are runs of strings that each start with a length
// byte and hold a key, or a key, '=' and a value. FindKey does the searching for all reads and
// edits, and its offsets point at length bytes. User data travels from a property table to text,
// which is cut into numbered values; reading joins those values in index order, parses the text
// and merges it into a table. Both directions must agree on the key names and on the
// kUserDataMaxBytes limit.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the key that starts string `s` of `size` bytes.
std::uint32_t KeyLength(const std::uint8_t* s, std::uint32_t size)
{
    // The first '=' ends the key, so a value may itself contain '='. Without one the whole string
    // is the key.
    const void* equals = std::memchr(s, '=', size);
    return equals ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(equals) - s) : size;
}

// Whether string `s` of `size` bytes holds exactly `key` (keyLength bytes,
// any letter case) as its key.
bool HoldsKey(const std::uint8_t* s, std::uint32_t size, const char* key, std::uint32_t keyLength)
{
    // The byte after the key must be '=' or the string's end: "userdata_1" does not match
    // "userdata_10=x", whose byte 10 is '0'. The key must not be empty, or the last-byte test
    // below would read before the string.
    if (size < keyLength || (size > keyLength && s[keyLength] != '=')) return false;
    // Keys of a record tend to differ at their ends ("userdata_1", "userdata_2").
    if (Lower(static_cast<char>(s[keyLength - 1])) != Lower(key[keyLength - 1])) return false;
    if (std::memcmp(s, key, keyLength) == 0) return true;
    for (std::uint32_t i = 0; i < keyLength; ++i)
        if (Lower(static_cast<char>(s[i])) != Lower(key[i])) return false;
    return true;
}

// The offset of the string holding `key`, or -1.
std::int32_t FindKey(std::uint32_t length, const std::uint8_t* bytes, const char* key)
{
    // HoldsKey relies on a key of at least one byte, so an empty key stops here.
    if (!bytes || !key || !*key) return -1;
    const auto keyLength = static_cast<std::uint32_t>(std::strlen(key));
    for (std::uint32_t at = 0; at < length;) {
        const std::uint32_t size = bytes[at];
        // A string that claims more bytes than remain ends the search: with 5 bytes in all, a
        // first length byte of 9 exceeds the 4 left. As `at` is below `length`, the subtraction
        // cannot wrap.
        if (size > length - at - 1) return -1;
        if (HoldsKey(bytes + at + 1, size, key, keyLength)) return static_cast<std::int32_t>(at);
        at += 1 + size;
    }
    return -1;
}

bool IsKey(const char* key)
{
    if (!key || !*key) return false;
    // Printable ASCII only. Bytes from 0x80 up fail whether char is signed (negative, below 0x20)
    // or unsigned (above 0x7E).
    for (const char* c = key; *c; ++c)
        if (*c == '=' || *c < 0x20 || *c > 0x7E) return false;
    return true;
}

// Sixteen bytes hold the nine of "userdata_", up to six digits and the ending zero; a longer index
// would be cut by snprintf.
void UserDataKey(char (&key)[16], std::uint32_t index) { std::snprintf(key, sizeof key, "userdata_%u", index); }

} // namespace

// Removes the first string with this key, length byte included. FindKey returns only strings that
// lie wholly inside the record, so the erased range does too.
bool CTxtRecord::RemoveValue(const char* key)
{
    const std::int32_t at = FindKey(mBytes.size(), GetBytesPtr(), key);
    if (at < 0) return false;
    std::uint8_t* first = &mBytes[static_cast<std::uint32_t>(at)];
    (void)mBytes.erase(first, first + 1 + *first);
    return true;
}

// A null `value` stores the key alone, while a non-null one of size 0 stores "key=". A replaced
// key moves to the end of the record, so nothing may depend on the order of strings.
bool CTxtRecord::SetValue(const char* key, std::uint8_t size, const void* value)
{
    if (!IsKey(key)) return false;
    const std::uint32_t keyLength = static_cast<std::uint32_t>(std::strlen(key));
    // Excludes the length byte: "userdata_0" with a 5-byte value gives 10 + 1 + 5 = 16, and takes
    // 17 bytes in the record.
    const std::uint32_t string = keyLength + (value ? 1u + size : 0u);
    if (string > kMaxString) return false;
    const std::int32_t at = FindKey(mBytes.size(), GetBytesPtr(), key);
    const std::uint32_t old = at < 0 ? 0 : 1u + mBytes[static_cast<std::uint32_t>(at)];
    // The string being replaced is discounted, so a full record can still swap a value for one no
    // longer than it.
    if (mBytes.size() - old + 1 + string > kMaxLength) return false;
    // Records are built a value at a time: grow by halves, not by value.
    const std::uint32_t needed = mBytes.size() + 1 + string;
    if (needed > mBytes.capacity() && !mBytes.reserve(needed + needed / 2 > 256 ? needed + needed / 2 : 256))
        return false;
    // Removed only after the limits and the reservation have passed, so those failures leave the
    // old value in place.
    if (at >= 0) (void)RemoveValue(key);
    std::uint8_t* s = mBytes.extend(1 + string);
    if (!s) return false;
    s[0] = static_cast<std::uint8_t>(string);
    std::memcpy(s + 1, key, keyLength);
    if (value) {
        s[1 + keyLength] = '=';
        if (size) std::memcpy(s + 2 + keyLength, value, size);
    }
    return true;
}

bool TxtRecordContainsKey(std::uint16_t length, const void* record, const char* key)
{
    return FindKey(length, static_cast<const std::uint8_t*>(record), key) >= 0;
}

// The result points into `record` and lives no longer than it. Null means no such key or a key
// without '=', and then `valueSize` is left alone; an empty value gives a non-null pointer and
// size 0.
const void* TxtRecordGetValuePtr(std::uint16_t length, const void* record, const char* key, std::uint8_t* valueSize)
{
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    const std::int32_t at = FindKey(length, bytes, key);
    if (at < 0) return nullptr;
    const std::uint8_t* s = bytes + at;
    const std::uint32_t keyLength = KeyLength(s + 1, s[0]);
    if (keyLength == s[0]) return nullptr; // a key alone
    if (valueSize) *valueSize = static_cast<std::uint8_t>(s[0] - keyLength - 1);
    // Skips the length byte, the key and '=': for a 16-byte string with a 10-byte key, the value
    // is the 5 bytes from s + 12.
    return s + 2 + keyLength;
}

bool ZeroConfWriteUserData(CTxtRecord& record, CPropTable* table)
{
    record.Clear();
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    bool changed = false;
    if (!vyn::CNetData::CreateEditResFromPropTable(&root, table, nullptr, &changed)) return false;
    vyn::CDynamicMemOutputStream out(1000);
    const char zero = 0;
    // The ending zero is stored with the text and counts towards the size limit;
    // ZeroConfReadUserData cuts the text there.
    if (!res::CTextParser::Save(&out, root) || out.Write(&zero, 1) != 1) return false;
    return ZeroConfChunkUserData(record, out.mData, out.mSize);
}

bool ZeroConfChunkUserData(CTxtRecord& record, const void* bytes, std::uint32_t size)
{
    record.Clear();
    // A reader joins at most kUserDataMaxBytes: more would reach it cut.
    if (size > kUserDataMaxBytes) return false;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    char key[16];
    std::uint32_t index = 0;
    // A size of two chunks and 3 bytes gives full values under userdata_0 and userdata_1, then 3
    // bytes under userdata_2. Size 0 leaves an empty record and succeeds.
    for (std::uint32_t at = 0; at < size; at += kUserDataChunk, ++index) {
        const std::uint32_t chunk = size - at < kUserDataChunk ? size - at : kUserDataChunk;
        UserDataKey(key, index);
        if (!record.SetValue(key, static_cast<std::uint8_t>(chunk), data + at)) {
            record.Clear();
            return false;
        }
    }
    return true;
}

// Returns the joined size, 0 when there is no user data, or -1 when the values exceed the buffer.
// No zero is appended.
std::int32_t ZeroConfJoinUserData(std::uint16_t length, const void* record, char (&joined)[kUserDataMaxBytes])
{
    std::uint32_t size = 0;
    char key[16];
    for (std::uint32_t index = 0; index < kUserDataMaxKeys; ++index) {
        UserDataKey(key, index);
        std::uint8_t valueSize = 0;
        const void* value = TxtRecordGetValuePtr(length, record, key, &valueSize);
        // The first index that is missing, or has a key alone, ends the data; values after a gap
        // are ignored.
        if (!value) break;
        if (valueSize > kUserDataMaxBytes - size) return -1;
        std::memcpy(joined + size, value, valueSize);
        size += valueSize;
    }
    return static_cast<std::int32_t>(size);
}

bool ZeroConfReadUserData(std::uint16_t length, const void* record, CPropTable* table)
{
    char joined[kUserDataMaxBytes];
    const std::int32_t joinedSize = ZeroConfJoinUserData(length, record, joined);
    if (joinedSize < 0) return false;
    const auto size = static_cast<std::uint32_t>(joinedSize);
    // A record without user data is no error, and the table stays as it is.
    if (size == 0) return true;
    // The text ends at its zero byte, or with the joined bytes.
    const void* end = std::memchr(joined, 0, size);
    const std::uint32_t text = end ? static_cast<std::uint32_t>(static_cast<const char*>(end) - joined) : size;
    vyn::CMemInputStream in(joined, text);
    res::EditRes edit;
    if (!res::CTextParser::Load(&in, edit)) return false;
    res::CUnmanagedRes doc;
    if (!edit.Binarize(doc)) return false;
    // The table is touched only here, after parsing and binarizing have succeeded. The temporary
    // lock lasts until the merge returns.
    return vyn::CNetData::MergeEditResIntoPropTable(table, res::CResLock(&doc));
}

} // namespace qor::sal
