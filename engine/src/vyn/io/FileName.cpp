/*
 * Splits a file name at its last dot into name and extension, and joins the two again with one
 * dot.
 */
#include "vyn/io/FileName.h"

#include "sal/libc.h"
#include "vyn/io/TextScratch.h"

namespace qor::vyn::io {

void CFileName::SplitNameExt(const char* text, HStr& name, HStr& ext)
{
    const char* dot = text ? sal::StrRChr(text, '.') : nullptr;
    if (!dot) {
        name = HStr(text);
        ext = HStr();
        return;
    }
    name = HStr(text, dot);
    ext = HStr(dot + 1);
}

CFileName::HStr CFileName::GetFullName() const
{
    const unsigned int nameLength = mName.GetLength();
    const unsigned int extLength = mExt.GetLength();
    if (extLength == 0) return mName;
    // The two extra bytes hold the dot and the terminator, and widening first keeps the sum from
    // wrapping: "a.b" with "pak" needs 8.
    CTextScratch text(static_cast<unsigned long long>(nameLength) + extLength + 2);
    if (!text.Ok()) return HStr();
    char* p = text.Data();
    sal::MemoryCopy(p, mName.c_str(), nameLength);
    p[nameLength] = '.';
    sal::MemoryCopy(p + nameLength + 1, mExt.c_str(), extLength + 1);
    return HStr(p);
}

} // namespace qor::vyn::io
