/*
 * Feeds a loader from memory, collects a writer's output in memory, and uses the second to turn a
 * built document tree into its binary form.
 */
#include "ToolRes.h"

#include "res/util_io_edit.h"

#include <cstring>

namespace qor::tools {

unsigned int CCountingInputStream::Read(void* buffer, unsigned int count)
{
    // mPosition never passes mSize, so this cannot wrap; with 10 bytes, 8 taken and 4 asked for, 2
    // are given.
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

bool BinaryDocument(const res::EditRes& doc, bool built, res::ECompressionType compression, std::string& out,
                    std::string& error)
{
    if (!built) {
        error = "the document tree cannot be built";
        return false;
    }
    // Writing into a local stream first is what keeps `out` unchanged on a refusal.
    CStringOutputStream stream;
    if (!res::SaveRes(&stream, doc, compression, false)) {
        error = "the binary writer refused the document";
        return false;
    }
    out = std::move(stream.mText);
    return true;
}

} // namespace qor::tools
