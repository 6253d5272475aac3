#pragma once
// What the resource-document fuzz targets share: the input's bytes made into
// a whole binary file (the bytes followed by their MD5 digest, which the
// loader checks, so mutations reach the readers instead of stopping at the
// digest), a document that owns what it loads, and a failed check that the
// fuzzer reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "res/CRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/streams/CMD5.h"

namespace qorfuzz {

inline void Check(bool condition)
{
    if (!condition) std::abort();
}

// The input followed by its digest.
inline std::vector<unsigned char> WithDigest(const std::uint8_t* data, std::size_t size)
{
    std::vector<unsigned char> file(data, data + size);
    unsigned char digest[16];
    qor::vyn::CMD5 md5;
    md5.AddData(file.data(), static_cast<unsigned int>(file.size()));
    md5.GetHash(digest);
    file.insert(file.end(), digest, digest + sizeof digest);
    return file;
}

// Loads the input, with its digest appended, as a binary document into
// `doc`; false when the loader refuses it.
template <class TDoc>
bool LoadWithDigest(const std::uint8_t* data, std::size_t size, TDoc& doc)
{
    const std::vector<unsigned char> file = WithDigest(data, size);
    qor::vyn::CMemInputStream stream(file.data(), static_cast<unsigned int>(file.size()));
    return qor::res::LoadRes(&stream, doc);
}

// Reads the input as a text document when it starts with '{', else as a
// binary document with its digest appended.
template <class TDoc>
bool LoadTextOrBinary(const std::uint8_t* data, std::size_t size, TDoc& doc)
{
    if (size > 0 && data[0] == '{') {
        qor::vyn::CMemInputStream stream(data, static_cast<unsigned int>(size));
        return qor::res::CTextParser::Load(&stream, doc);
    }
    return LoadWithDigest(data, size, doc);
}

// A loaded document that frees its data; nothing registers or saves it.
class CRawDoc : public qor::res::CBinRes {
public:
    ~CRawDoc() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

} // namespace qorfuzz
