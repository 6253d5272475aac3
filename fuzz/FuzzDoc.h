#pragma once
// What the resource-document fuzz targets share: the input's bytes made into
// a whole binary file (the bytes followed by their MD5 digest, which the
// loader checks, so mutations reach the readers instead of stopping at the
// digest), a document that owns what it loads, and a failed check that the
// fuzzer reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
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
template <class TDoc> bool LoadWithDigest(const std::uint8_t* data, std::size_t size, TDoc& doc)
{
    const std::vector<unsigned char> file = WithDigest(data, size);
    qor::vyn::CMemInputStream stream(file.data(), static_cast<unsigned int>(file.size()));
    return qor::res::LoadRes(&stream, doc);
}

// Whether the input is a text document: its first byte after blanks and
// comments is '{'. Blanks and comments are what the text reader skips: any
// byte outside the printable range but the terminating zero, "//" to the
// end of the line and "/*" to "*/".
inline bool IsText(const std::uint8_t* data, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t c = data[i];
        const bool slash = c == '/' && i + 1 < size;
        if (c == 0) return false;
        if (c <= 0x20 || c > 0x7E) {
            ++i;
        } else if (slash && data[i + 1] == '/') {
            while (i < size && data[i] != '\n' && data[i] != 0) ++i;
        } else if (slash && data[i + 1] == '*') {
            i += 2;
            while (i + 1 < size && !(data[i] == '*' && data[i + 1] == '/')) ++i;
            i += 2;
        } else {
            return c == '{';
        }
    }
    return false;
}

// Reads the input as a text document when it is one (IsText), else as a
// binary document with its digest appended.
template <class TDoc> bool LoadTextOrBinary(const std::uint8_t* data, std::size_t size, TDoc& doc)
{
    if (IsText(data, size)) {
        qor::vyn::CMemInputStream stream(data, static_cast<unsigned int>(size));
        return qor::res::CTextParser::Load(&stream, doc);
    }
    return LoadWithDigest(data, size, doc);
}

// A loaded document that leaves its data to whoever takes it over (an
// animation parsed from it takes the block); nothing registers or saves it.
class CKeptDoc : public qor::res::CBinRes {
public:
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// A loaded document that frees its data; nothing registers or saves it.
class CRawDoc : public qor::res::CBinRes {
public:
    ~CRawDoc() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// Removes a scratch folder a target made with mkdtemp, and all it holds.
// Errors are let go: the folder lies under the temporary folder.
inline void RemoveScratchFolder(const std::string& folder)
{
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace qorfuzz
