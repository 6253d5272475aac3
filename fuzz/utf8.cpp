// Arbitrary bytes through the UTF-8 conversions. Every destination is sized
// exactly to the worst case its function promises, and every buffer lives on
// its own heap block, so a read or write one element too far is caught.
#include "vyn/strings/UTF8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The conversions take zero-terminated texts: the text is the input up to
    // its first zero byte.
    const std::uint8_t* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t len = zero ? static_cast<std::size_t>(zero - data) : size;
    std::vector<unsigned char> src(data, data + len);
    src.push_back(0);

    std::vector<unsigned short> units(len + 1);
    const unsigned int nUnits = qor::vyn::ConvertUTF8ToUnicode(units.data(), src.data());
    if (nUnits > len || units[nUnits] != 0) std::abort();

    std::vector<unsigned char> back(3 * static_cast<std::size_t>(nUnits) + 1);
    const unsigned int nBack = qor::vyn::ConvertUnicodeToUTF8(back.data(), units.data());
    if (nBack > 3 * static_cast<std::size_t>(nUnits) || back[nBack] != 0) std::abort();

    std::vector<unsigned char> upper(len + 1);
    const unsigned int nUpper = qor::vyn::UTF8ToUpper(src.data(), upper.data(), upper.size());
    if (nUpper > len || upper[nUpper] != 0) std::abort();
    // A buffer smaller than the text: the output is a prefix of the whole
    // upper-cased text, and nothing is written past the buffer (ASan checks).
    const std::size_t small = len / 2 + 1;
    std::vector<unsigned char> cut(small);
    const unsigned int nCut = qor::vyn::UTF8ToUpper(src.data(), cut.data(), cut.size());
    if (nCut >= small || cut[nCut] != 0 || nCut > nUpper || std::memcmp(cut.data(), upper.data(), nCut) != 0)
        std::abort();

    // Raw 16-bit units (odd input length drops the last byte) to UTF-8.
    std::vector<unsigned short> raw(size / 2 + 1, 0);
    if (size >= 2) std::memcpy(raw.data(), data, (size / 2) * 2);
    std::size_t nRaw = 0;
    while (raw[nRaw]) ++nRaw;
    std::vector<unsigned char> enc(3 * nRaw + 1);
    const unsigned int nEnc = qor::vyn::ConvertUnicodeToUTF8(enc.data(), raw.data());
    if (nEnc > 3 * nRaw || enc[nEnc] != 0) std::abort();

    // Well-formed UTF-8 of BMP units decodes back to the same units, except
    // that a zero unit ends the text.
    std::vector<unsigned short> again(nEnc + 1);
    const unsigned int nAgain = qor::vyn::ConvertUTF8ToUnicode(again.data(), enc.data());
    if (nAgain != nRaw || std::memcmp(again.data(), raw.data(), nRaw * sizeof(unsigned short)) != 0) std::abort();
    return 0;
}
