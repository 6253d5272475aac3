#pragma once
// Words of the binary resource formats. All words are stored little-endian;
// a tag named by four characters "ABCD" is the word whose characters read
// from the most significant byte down, unless said otherwise.

#include <cstdint>

namespace qor::res {

// The compression of a binary resource file or context file; the value is the
// tag word stored in the file.
enum ECompressionType : std::uint32_t {
    eCompressionNone = 0x4E4F4E45, // "NONE"
    eCompressionZlib = 0x5A4C4942, // "ZLIB"
    eCompressionLzma = 0x4C5A4D41, // "LZMA": known, never read or written
};

// File magic: version 0 is the bytes 'Q' 'D' 'F' '0' (no compression tag
// follows), version 1 the word "QDF1" (stored as '1' 'F' 'D' 'Q').
constexpr std::uint32_t kResMagicV0 = 0x30464451;
constexpr std::uint32_t kResMagicV1 = 0x51444631;
// The data header's tag: the bytes 'D' 'A' 'T' 'A'.
constexpr std::uint32_t kResTagData = 0x41544144;
// Context block versions, by their bytes: "CNTX", "CTX1", "CTX2", "CTX3".
constexpr std::uint32_t kCtxTagV0 = 0x58544E43;
constexpr std::uint32_t kCtxTagV1 = 0x31585443;
constexpr std::uint32_t kCtxTagV2 = 0x32585443;
constexpr std::uint32_t kCtxTagV3 = 0x33585443;

// Longest id text in a context block (its length word is below 1024); also
// the bound on the texts of version-0 blocks.
constexpr std::uint32_t kMaxIdLength = 1023;
// The bytes of the MD5 digest that ends a binary resource file.
constexpr std::uint32_t kResDigestSize = 16;

} // namespace qor::res
