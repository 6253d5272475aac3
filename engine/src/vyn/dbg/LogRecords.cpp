// The log and watch services' wire records.
#include "vyn/dbg/LogRecords.h"

#include <cstring>

#include "sal/libc/libc.h"

namespace qor::vyn::dbg {

namespace {

// Packs log lines, log trees and watch values into flat byte records for sending. Each builder
// cuts its strings with CutLength, writes a header of little-endian fields, lays the
// zero-terminated strings behind it and returns the bytes used; the caller's buffer must hold the
// header and the full string area. Null strings count as empty. Offsets count from the start of
// the string area, not of the record.
void PutU32(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

void PutI32(std::uint8_t* at, int value) { PutU32(at, static_cast<std::uint32_t>(value)); }

const char* OrEmpty(const char* text) { return text ? text : ""; }

// Copies `length` bytes of `text` and a terminator to `at`.
void PutString(std::uint8_t* at, const char* text, int length)
{
    if (length > 0) std::memcpy(at, text, static_cast<std::size_t>(length));
    at[length] = 0;
}

std::uint8_t ToByte(float channel)
{
    // The negated test also catches NaN, whose conversion to an integer is undefined. In range the
    // fraction is dropped: 0.5 gives 127.
    if (!(channel > 0.0f)) return 0;
    if (channel >= 1.0f) return 255;
    return static_cast<std::uint8_t>(channel * 255.0f);
}

} // namespace

void LogFreeMemory(std::uint32_t timeMs, int& first, int& second)
{
    static bool sRead = false;
    static std::uint32_t sReadAt = 0;
    static int sFirst = 0, sSecond = 0;
    // Later calls reuse the shared pair until kFreeMemoryRefreshMs has passed; a time before the
    // last read forces a new one.
    if (!sRead || timeMs - sReadAt >= kFreeMemoryRefreshMs || timeMs < sReadAt) {
        int a = 0, b = 0;
        sal::GetFreeMemory(&a, &b);
        sFirst = a;
        sSecond = b;
        sReadAt = timeMs;
        sRead = true;
    }
    first = sFirst;
    second = sSecond;
}

void IndentMore(char (&indent)[kIndentBuffer])
{
    const std::size_t length = std::strlen(indent);
    // The text's length is the depth; a step that would pass kMaxIndent changes nothing.
    if (length + 2 > static_cast<std::size_t>(kMaxIndent)) return;
    indent[length] = ' ';
    indent[length + 1] = ' ';
    indent[length + 2] = 0;
}

void IndentLess(char (&indent)[kIndentBuffer])
{
    const std::size_t length = std::strlen(indent);
    if (length >= 2) indent[length - 2] = 0;
}

int CutLength(const char* text, int limit)
{
    if (!text || limit <= 0) return 0;
    int length = static_cast<int>(strnlen(text, static_cast<std::size_t>(limit)));
    // text[length] is the first byte left out. With "abc", the bytes C3 A9 and a limit of 4 it is
    // A9, so the loop steps back to the lead byte at 3 and neither byte is kept.
    if (length < limit || text[length] == 0) return length;
    // Cut before a continuation byte's lead so no sequence is split.
    while (length > 0 && (static_cast<std::uint8_t>(text[length]) & 0xC0u) == 0x80u) --length;
    return length;
}

int BuildLogLineMsg(std::uint8_t* out, const TLogLine& line)
{
    const char* text = OrEmpty(line.mText);
    const char* file = OrEmpty(line.mFile);
    const char* category = OrEmpty(line.mCategory);
    // Three terminators always fit; the message gives way first.
    int room = kLogAreaSize - 3;
    // Category and file are measured first and take their room away from the message: with lengths
    // 4 and 10 the message keeps at most kLogAreaSize - 17 bytes.
    const int categoryLength = CutLength(category, room);
    room -= categoryLength;
    const int fileLength = CutLength(file, room);
    room -= fileLength;
    const int textLength = CutLength(text, room);

    PutI32(out + 0, categoryLength);
    // The area holds message, file and category in that order. With lengths 2, 5 and 3 the file
    // starts at 3, the category at 9, and the area takes 13 bytes.
    PutI32(out + 4, textLength + 1 + fileLength + 1);
    PutI32(out + 8, textLength);
    PutI32(out + 12, 0);
    PutI32(out + 16, line.mLine);
    PutI32(out + 20, fileLength);
    PutI32(out + 24, textLength + 1);
    out[28] = line.mRed;
    out[29] = line.mGreen;
    out[30] = line.mBlue;
    out[31] = 0;
    PutU32(out + 32, line.mTime);
    PutI32(out + 36, line.mFreeMemA);
    PutI32(out + 40, line.mFreeMemB);
    std::uint8_t* area = out + kLogLineHeader;
    PutString(area, text, textLength);
    PutString(area + textLength + 1, file, fileLength);
    PutString(area + textLength + 1 + fileLength + 1, category, categoryLength);
    return kLogLineHeader + textLength + 1 + fileLength + 1 + categoryLength + 1;
}

int BuildLogTreeMsg(std::uint8_t* out, const TLogTree& tree)
{
    const int count = tree.mPathCount < 0 ? 0 : (tree.mPathCount > kMaxTreePath ? kMaxTreePath : tree.mPathCount);
    // The title leaves room for at least the leaf's node (header and terminator).
    const char* title = OrEmpty(tree.mTitle);
    const int titleLength = CutLength(title, kLogAreaSize - 1 - 9);
    std::uint8_t* area = out + kLogTreeHeader;
    PutString(area, title, titleLength);
    int used = titleLength + 1;
    int nodes = 0;
    for (int i = 0; i <= count; ++i) {
        const char* name = i < count ? OrEmpty(tree.mPath[i]) : OrEmpty(tree.mLeaf);
        // A node costs 9 bytes besides its name: length, offset and terminator. After a one-letter
        // title, used is 2, so "ab" gets length 3 and offset 10, and used becomes 13. Names that
        // no longer fit are left out, the leaf being last in line.
        const int room = kLogAreaSize - used - 9;
        if (room < 0) break;
        const int length = CutLength(name, room);
        PutI32(area + used, length + 1);
        PutI32(area + used + 4, used + 8);
        PutString(area + used + 8, name, length);
        used += 8 + length + 1;
        ++nodes;
    }
    PutI32(out + 0, tree.mValue);
    PutI32(out + 4, titleLength);
    PutI32(out + 8, 0);
    PutI32(out + 12, 0);
    out[16] = tree.mColor[2];
    out[17] = tree.mColor[1];
    out[18] = tree.mColor[0];
    out[19] = 0;
    PutI32(out + 20, nodes);
    PutI32(out + 24, titleLength + 1);
    return kLogTreeHeader + used;
}

void SplitLogTreePath(const char* path, char (&buffer)[kTreePathBuffer], TLogTree& tree)
{
    // A path longer than the buffer is cut, so the split walks only bytes it wrote.
    const int length = CutLength(OrEmpty(path), kTreePathBuffer - 1);
    std::memcpy(buffer, OrEmpty(path), static_cast<std::size_t>(length));
    buffer[length] = 0;
    int separators = 0;
    for (int i = 0; i < length; ++i)
        if (buffer[i] == '/') ++separators;
    // Past kMaxTreePath parts the rest of the path, slashes included, stays in the leaf. "a/b/c"
    // gives the parts "a" and "b" and the leaf "c"; "a/" gives "a" and an empty leaf. The parts
    // point into buffer, which must outlive the tree.
    if (separators > kMaxTreePath) separators = kMaxTreePath;
    tree.mPathCount = 0;
    char* at = buffer;
    for (int i = 0; i < separators && *at; ++i) {
        tree.mPath[tree.mPathCount++] = at;
        while (*at && *at != '/') ++at;
        if (*at == '/') *at++ = 0;
    }
    tree.mLeaf = at;
}

int BuildDebugWatchMsg(std::uint8_t* out, const char* name, const char* value, float red, float green, float blue)
{
    const int nameLength = CutLength(OrEmpty(name), kMaxWatchName);
    const int valueLength = CutLength(OrEmpty(value), kMaxWatchValue);
    out[0] = ToByte(red);
    out[1] = ToByte(green);
    out[2] = ToByte(blue);
    out[3] = 0;
    PutI32(out + 4, 0);
    // Name and value have separate limits. "fps" and "60" give sizes 4 and 3, with the value at
    // offset 4.
    PutI32(out + 8, nameLength + 1);
    PutI32(out + 12, nameLength + 1);
    PutI32(out + 16, valueLength + 1);
    PutString(out + kWatchHeader, OrEmpty(name), nameLength);
    PutString(out + kWatchHeader + nameLength + 1, OrEmpty(value), valueLength);
    return kWatchHeader + nameLength + 1 + valueLength + 1;
}

} // namespace qor::vyn::dbg
