/*
 * Lets the engine's streams work on memory: reads come from a fixed block and fall short at its
 * end, writes gather in one string and, if asked, also as separate pieces.
 */
#include "ToolRes.h"

#include <cstring>

namespace qor::tools {

unsigned int CCountingInputStream::Read(void* buffer, unsigned int count)
{
    const std::size_t left = mSize - mPosition;
    const std::size_t n = count < left ? count : left;
    if (n) std::memcpy(buffer, mData + mPosition, n);
    mPosition += n;
    return static_cast<unsigned int>(n);
}

unsigned int CStringOutputStream::Write(const void* buffer, unsigned int count)
{
    const char* text = static_cast<const char*>(buffer);
    mText.append(text, count);
    if (mKeepPieces) mPieces.emplace_back(text, count);
    return count;
}

} // namespace qor::tools
