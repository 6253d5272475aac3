// libFuzzer target: texts and paths of arbitrary bytes into the log and watch
// services' record builders and the path splitter. Every record must stay
// within its bound, with each string where its header says and terminated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vyn/dbg/LogRecords.h"

namespace {

using namespace qor::vyn::dbg;

// Unlike assert, this still checks when NDEBUG is set, and libFuzzer reports the abort as a crash.
void Require(bool condition)
{
    if (!condition) std::abort();
}

std::uint32_t U32(const std::uint8_t* at)
{
    // Little-endian at any alignment. The top byte is widened first, since 128 or more shifted by
    // 24 would overflow int.
    return at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t(at[3]) << 24);
}

// A string of `length` bytes at `at` inside [area, area + size), terminated.
void RequireString(const std::uint8_t* area, std::size_t size, std::uint32_t at, std::uint32_t length)
{
    // Must precede the two reads below. The strict bound leaves room for the terminator: length 3
    // at offset 0 needs a size of at least 4.
    Require(std::size_t(at) + length < size);
    Require(area[at + length] == 0);
    Require(std::memchr(area + at, 0, length) == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Three texts split at the first two zero bytes: text, file or title, path.
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t first = all.find('\0');
    const std::size_t second = first == std::string::npos ? std::string::npos : all.find('\0', first + 1);
    const std::string text = all.substr(0, first);
    // Without a second zero the count is huge and substr stops at the end. For the bytes a, b, 0,
    // c the text is "ab", the file "c", and the path the whole input, which c_str() cuts back to
    // "ab".
    const std::string file = first == std::string::npos ? "" : all.substr(first + 1, second - first - 1);
    const std::string path = second == std::string::npos ? all : all.substr(second + 1);

    static std::uint8_t line[kLogLineMax + 16];
    TLogLine entry;
    entry.mText = text.c_str();
    entry.mFile = file.c_str();
    entry.mCategory = path.c_str();
    const int lineSize = BuildLogLineMsg(line, entry);
    Require(lineSize >= kLogLineHeader && lineSize <= kLogLineMax);
    const std::uint8_t* area = line + kLogLineHeader;
    const std::size_t areaSize = std::size_t(lineSize - kLogLineHeader);
    // Header words pair a length with an offset counted from the header's end: 8 with 12, 20 with
    // 24, 0 with 4.
    RequireString(area, areaSize, U32(line + 12), U32(line + 8));
    RequireString(area, areaSize, U32(line + 24), U32(line + 20));
    RequireString(area, areaSize, U32(line + 4), U32(line + 0));

    static char buffer[kTreePathBuffer];
    TLogTree tree;
    SplitLogTreePath(path.c_str(), buffer, tree);
    Require(tree.mPathCount >= 0 && tree.mPathCount <= kMaxTreePath);
    tree.mTitle = text.c_str();
    static std::uint8_t record[kLogTreeMax + 16];
    const int treeSize = BuildLogTreeMsg(record, tree);
    Require(treeSize >= kLogTreeHeader && treeSize <= kLogTreeMax);
    const std::uint8_t* treeArea = record + kLogTreeHeader;
    const std::size_t treeAreaSize = std::size_t(treeSize - kLogTreeHeader);
    RequireString(treeArea, treeAreaSize, 0, U32(record + 4));
    std::uint32_t at = U32(record + 24);
    // A node is its string's size with terminator, the string's offset in the area, then the
    // string. "ab" at 6 has size 3 and offset 14, and the next node starts at 17.
    for (std::uint32_t i = 0; i < U32(record + 20); ++i) {
        Require(std::size_t(at) + 8 <= treeAreaSize);
        const std::uint32_t nodeSize = U32(treeArea + at);
        Require(nodeSize >= 1 && U32(treeArea + at + 4) == at + 8);
        RequireString(treeArea, treeAreaSize, at + 8, nodeSize - 1);
        at += 8 + nodeSize;
    }
    // The nodes must fill the area to its last byte; with no nodes, the start offset must already
    // be its end.
    Require(at == treeAreaSize);

    static std::uint8_t watch[kWatchMsgMax + 16];
    const int watchSize = BuildDebugWatchMsg(watch, path.c_str(), text.c_str(), 0.5f, 2.0f, -1.0f);
    Require(watchSize >= kWatchHeader && watchSize <= kWatchMsgMax);
    // Both sizes here count the terminator, unlike the log line's lengths, hence the - 1.
    RequireString(watch + kWatchHeader, std::size_t(watchSize - kWatchHeader), 0, U32(watch + 8) - 1);
    RequireString(watch + kWatchHeader, std::size_t(watchSize - kWatchHeader), U32(watch + 12), U32(watch + 16) - 1);
    return 0;
}
