#pragma once
// What the reader and the writer of the text notation agree on: the limits
// of element sizes and file references, the bytes of plain ids, and which
// cells are written with brackets around their contents.

#include "res/TEditCell.h"

namespace qor::res::text {

// The longest file reference; full names of file ids are composed in
// buffers of 1,024 bytes.
inline constexpr unsigned int kMaxFileName = 1023;
// The element size of a binary array lives in a 7-bit field of the node.
inline constexpr unsigned int kMaxElementSize = 127;

inline bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The bytes that may continue a plain id, by table: the test runs once per
// byte of every id and key the reader reads.
inline constexpr auto kIdChars = [] {
    struct TTable {
        bool mIs[256];
    } table{};
    for (int c = 0; c < 256; ++c)
        table.mIs[c] =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
    return table;
}();
inline bool IsIdChar(unsigned char c) { return kIdChars.mIs[c]; }

inline unsigned char Lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20u) : c;
}

// Dictionaries, arrays and function calls: their contents go between brackets.
inline bool IsContainer(const TEditCell* cell)
{
    return cell && (cell->mType == TEditCell::kTypeDict || cell->mType == TEditCell::kTypeArray ||
                    cell->mType == TEditCell::kTypeFunction);
}

} // namespace qor::res::text
