// Decoding the debug services' records from their bytes.
#include "Records.h"

#include <cstdio>
#include <cstring>

#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/writer/CTextWriter.h"

namespace qdebug {

namespace {

// Bounds the string area of LogLine and LogTree, the part after the fixed header; the other
// records have no such limit.
constexpr std::size_t kMaxStringArea = 4096;

// A little-endian word at `at`; false when it does not lie inside.
bool Word(const std::uint8_t* bytes, std::size_t size, std::size_t at, std::uint32_t& out)
{
    // `at > size` is tested first so that the subtraction cannot wrap. With size 10, a word at 6
    // fits and one at 7 does not.
    if (at > size || size - at < 4) return false;
    out = std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8) | (std::uint32_t(bytes[at + 2]) << 16) |
          (std::uint32_t(bytes[at + 3]) << 24);
    return true;
}

// `length` bytes at `offset` of the area, then their terminator, with no
// zero among them.
bool Text(const std::uint8_t* area, std::size_t areaSize, std::uint32_t offset, std::uint32_t length, std::string& out,
          std::string& error, const char* what)
{
    // `>=` keeps one byte for the terminator: in an area of 10 with offset 4, length 5 fits with
    // its zero at index 9, while length 6 is refused. The offset is tested first so that the
    // subtraction cannot wrap.
    if (offset > areaSize || length >= areaSize - offset) {
        error = std::string(what) + " runs past the record";
        return false;
    }
    if (area[offset + length] != 0) {
        error = std::string(what) + " has no terminator";
        return false;
    }
    // An inner zero would make the text end early wherever it is printed through c_str().
    if (std::memchr(area + offset, 0, length)) {
        error = std::string(what) + " holds a zero byte";
        return false;
    }
    out.assign(reinterpret_cast<const char*>(area + offset), length);
    return true;
}

bool Fail(std::string& error, const char* reason)
{
    error = reason;
    return false;
}

} // namespace

bool DecodeLogLine(const std::uint8_t* bytes, std::size_t size, TLogLine& out, std::string& error)
{
    constexpr std::size_t kHeader = 44;
    // This check covers every fixed field, which is why the results of the Word calls below are
    // ignored.
    if (!bytes || size < kHeader) return Fail(error, "LogLine shorter than its 44-byte header");
    const std::uint8_t* area = bytes + kHeader;
    const std::size_t areaSize = size - kHeader;
    if (areaSize > kMaxStringArea) return Fail(error, "LogLine strings pass 4096 bytes");
    std::uint32_t catLen = 0, catOff = 0, textLen = 0, textOff = 0, fileLen = 0, fileOff = 0, line = 0, time = 0;
    std::uint32_t freeA = 0, freeB = 0;
    (void)Word(bytes, size, 0, catLen);
    (void)Word(bytes, size, 4, catOff);
    (void)Word(bytes, size, 8, textLen);
    (void)Word(bytes, size, 12, textOff);
    (void)Word(bytes, size, 16, line);
    (void)Word(bytes, size, 20, fileLen);
    (void)Word(bytes, size, 24, fileOff);
    (void)Word(bytes, size, 32, time);
    (void)Word(bytes, size, 36, freeA);
    (void)Word(bytes, size, 40, freeB);
    // Bytes 28 to 30 are the colour copied further down; this one fills up their word.
    if (bytes[31] != 0) return Fail(error, "LogLine reserved byte is not 0");
    // The three strings fill the area exactly, each after the other.
    const std::uint64_t total = std::uint64_t(catLen) + textLen + fileLen + 3;
    // Lengths leave out the terminators, hence the 3: "Net", "hi" and "a.c" need 3 + 2 + 3 + 3 =
    // 11 bytes. The sum is 64-bit, so huge lengths cannot wrap round to a matching total.
    if (total != areaSize) return Fail(error, "LogLine size does not match its strings");
    // Filled aside and copied to `out` at the end, so a refused record leaves the caller's value
    // as it was.
    TLogLine line_;
    if (!Text(area, areaSize, textOff, textLen, line_.mText, error, "LogLine text") ||
        !Text(area, areaSize, fileOff, fileLen, line_.mFile, error, "LogLine file") ||
        !Text(area, areaSize, catOff, catLen, line_.mCategory, error, "LogLine category"))
        return false;
    line_.mLine = static_cast<std::int32_t>(line);
    std::memcpy(line_.mColor, bytes + 28, 3);
    line_.mTimeMs = time;
    line_.mFree[0] = static_cast<std::int32_t>(freeA);
    line_.mFree[1] = static_cast<std::int32_t>(freeB);
    out = line_;
    return true;
}

bool DecodeLogTree(const std::uint8_t* bytes, std::size_t size, TLogTree& out, std::string& error)
{
    constexpr std::size_t kHeader = 28;
    if (!bytes || size < kHeader) return Fail(error, "LogTree shorter than its 28-byte header");
    const std::uint8_t* area = bytes + kHeader;
    const std::size_t areaSize = size - kHeader;
    if (areaSize > kMaxStringArea) return Fail(error, "LogTree strings pass 4096 bytes");
    std::uint32_t value = 0, titleLen = 0, titleOff = 0, count = 0, at = 0;
    (void)Word(bytes, size, 0, value);
    (void)Word(bytes, size, 4, titleLen);
    (void)Word(bytes, size, 8, titleOff);
    (void)Word(bytes, size, 20, count);
    (void)Word(bytes, size, 24, at);
    TLogTree tree;
    tree.mValue = static_cast<std::int32_t>(value);
    if (!Text(area, areaSize, titleOff, titleLen, tree.mTitle, error, "LogTree title")) return false;
    // Each node: its size (with the terminator), its offset, then the text.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t nodeSize = 0, nodeOff = 0;
        if (!Word(area, areaSize, at, nodeSize) || !Word(area, areaSize, std::size_t(at) + 4, nodeOff) ||
            nodeOff != std::uint64_t(at) + 8 || nodeSize < 1)
            return Fail(error, "LogTree node malformed");
        std::string node;
        if (!Text(area, areaSize, nodeOff, nodeSize - 1, node, error, "LogTree node")) return false;
        tree.mPath.push_back(node);
        // Cannot overflow, as Text has just shown that the node and its terminator end inside the
        // area.
        at = nodeOff + nodeSize;
    }
    // With no nodes, `at` is still the header's start offset, which must then equal the size of
    // the area.
    if (at != areaSize) return Fail(error, "LogTree has bytes after its nodes");
    out = tree;
    return true;
}

bool DecodeWatch(const std::uint8_t* bytes, std::size_t size, TWatch& out, std::string& error)
{
    constexpr std::size_t kHeader = 20;
    if (!bytes || size < kHeader) return Fail(error, "DebugWatchMsg shorter than its 20-byte header");
    const std::uint8_t* area = bytes + kHeader;
    const std::size_t areaSize = size - kHeader;
    std::uint32_t nameOff = 0, nameSize = 0, valueOff = 0, valueSize = 0;
    (void)Word(bytes, size, 4, nameOff);
    (void)Word(bytes, size, 8, nameSize);
    (void)Word(bytes, size, 12, valueOff);
    (void)Word(bytes, size, 16, valueSize);
    // Unlike the lengths in LogLine, these sizes include the terminator. Zero is refused here
    // because `nameSize - 1` below would wrap.
    if (nameSize < 1 || valueSize < 1 || bytes[3] != 0) return Fail(error, "DebugWatchMsg header out of place");
    // "fps" and "60" take 4 + 3 = 7 bytes, so the whole record is 27 bytes long.
    if (std::uint64_t(nameSize) + valueSize != areaSize) return Fail(error, "DebugWatchMsg size does not match");
    TWatch watch;
    if (!Text(area, areaSize, nameOff, nameSize - 1, watch.mName, error, "DebugWatchMsg name") ||
        !Text(area, areaSize, valueOff, valueSize - 1, watch.mValue, error, "DebugWatchMsg value"))
        return false;
    std::memcpy(watch.mColor, bytes, 3);
    out = watch;
    return true;
}

bool DecodeRemoveWatch(const std::uint8_t* bytes, std::size_t size, std::string& name, std::string& error)
{
    if (!bytes || size < 1) return Fail(error, "RemoveDebugWatchMsg is empty");
    // The whole record is the name and its terminator; a single zero byte decodes to an empty
    // name.
    return Text(bytes, size, 0, static_cast<std::uint32_t>(size - 1), name, error, "RemoveDebugWatchMsg name");
}

bool DecodeSuscribeAnswer(const std::uint8_t* bytes, std::size_t size, std::string& name, bool& subscribed,
                          std::string& error)
{
    constexpr std::size_t kField = 128;
    // A fixed 128-byte name field and one result byte. The name ends at the first zero, so it has
    // at most 127 characters, and what follows that zero in the field is ignored.
    if (!bytes || size != kField + 1) return Fail(error, "MsgSuscribeResponse is not 129 bytes");
    const void* end = std::memchr(bytes, 0, kField);
    if (!end) return Fail(error, "MsgSuscribeResponse name has no terminator");
    if (bytes[kField] > 1) return Fail(error, "MsgSuscribeResponse result is neither 0 nor 1");
    name.assign(reinterpret_cast<const char*>(bytes), static_cast<const std::uint8_t*>(end) - bytes);
    subscribed = bytes[kField] == 1;
    return true;
}

bool DecodeCommandOutput(const std::uint8_t* bytes, std::size_t size, std::vector<TOutputLine>& out, std::string& error)
{
    qor::res::CUnmanagedRes resource;
    // The size is tested before the cast to 32 bits, which would otherwise cut a larger one short.
    if (!bytes || size > 0xffffffffu ||
        !qor::vyn::CNetData::LoadRes(&resource, bytes, static_cast<std::uint32_t>(size)))
        return Fail(error, "CommandOutput is no binary resource");
    qor::vyn::CTextWriter lines;
    if (!lines.Init(qor::res::CResLock(&resource))) return Fail(error, "CommandOutput holds no lines");
    std::vector<TOutputLine> got;
    for (int i = 0; i < lines.GetLineCount(); ++i) {
        const auto& line = lines.GetLine(i);
        // A line without text becomes an empty string, since building a std::string from null is
        // undefined.
        got.push_back({static_cast<int>(line.mType), line.mText ? std::string(line.mText) : std::string()});
    }
    out.swap(got);
    return true;
}

std::string FormatLogLine(const TLogLine& line)
{
    char head[96];
    // Category "Net", time 1234 and free values 0 and 7 give "Net(  1234ms-[0/7]): " before the
    // text. The longest head is 42 characters, well within the buffer.
    std::snprintf(head, sizeof head, "(%6ums-[%d/%d]): ", unsigned(line.mTimeMs), int(line.mFree[0]),
                  int(line.mFree[1]));
    return line.mCategory + head + line.mText;
}

std::string FormatLogTree(const TLogTree& tree)
{
    std::string path;
    // The separator goes in once the path has some text: "a" and "b" with value 3 and title "t"
    // print as "tree a/b = 3 (t)".
    for (const std::string& node : tree.mPath) path += (path.empty() ? "" : "/") + node;
    return "tree " + path + " = " + std::to_string(tree.mValue) + (tree.mTitle.empty() ? "" : " (" + tree.mTitle + ")");
}

std::string FormatWatch(const TWatch& watch) { return "watch " + watch.mName + " = " + watch.mValue; }

std::string FormatOutputLine(const TOutputLine& line)
{
    // Any type other than 2 and 3 prints as normal, so an unknown kind still shows its text.
    const char* kind = line.mType == 2 ? "title" : line.mType == 3 ? "error" : "normal";
    return std::string(kind) + ": " + line.mText;
}

} // namespace qdebug
