#pragma once
// The wire records of the log and watch services, built into caller-owned
// buffers, and the splitting of a log tree path.
//
// Every record is little-endian. Strings carry their terminators; a string
// that does not fit its area is cut at a character boundary (never inside a
// UTF-8 sequence) and still terminated, so a record never passes its bound.

#include <cstdint>

namespace qor::vyn::dbg {

// "LogLine": 44 bytes of header, then the message, the source file and the
// category, each terminated, in a string area of at most kLogAreaSize bytes.
constexpr int kLogLineHeader = 44;
constexpr int kLogAreaSize = 4096;
constexpr int kLogLineMax = kLogLineHeader + kLogAreaSize;

struct TLogLine {
    const char* mCategory = "";
    const char* mText = "";
    std::uint32_t mTime = 0;
    int mFreeMemA = 0;
    int mFreeMemB = 0;
    std::uint8_t mRed = 0, mGreen = 0, mBlue = 0;
    const char* mFile = "";
    int mLine = 0;
};

// Writes the record into `out` (at least kLogLineMax bytes) and returns its
// size. Null strings count as empty. When the strings pass the area, the
// message is cut first, then the file name, then the category.
int BuildLogLineMsg(std::uint8_t* out, const TLogLine& line);

// "LogTree": 28 bytes of header, then the title and one node record per path
// name plus one for the leaf (4-byte size with terminator, 4-byte offset of
// the string, the string), in a string area of at most kLogAreaSize bytes.
constexpr int kLogTreeHeader = 28;
constexpr int kLogTreeMax = kLogTreeHeader + kLogAreaSize;
constexpr int kMaxTreePath = 50;

struct TLogTree {
    const char* mPath[kMaxTreePath] = {};
    int mPathCount = 0;
    const char* mLeaf = "";
    std::uint8_t mColor[3] = {0, 0, 0};
    const char* mTitle = "";
    int mValue = 0;
};

// Writes the record into `out` (at least kLogTreeMax bytes) and returns its
// size. The title is cut to leave room for the nodes; a node that finds no
// room for its header and terminator is left out, and the node count says
// how many were written.
int BuildLogTreeMsg(std::uint8_t* out, const TLogTree& tree);

// Splits `path` into at most kMaxTreePath names and a leaf, inside
// `buffer`, which holds the copy (a path longer than the buffer is cut to
// fit before it is split). The leaf is the rest after the last name taken,
// so past kMaxTreePath separators it still holds '/' characters. `tree`
// keeps pointers into `buffer`.
constexpr int kTreePathBuffer = 6500;
void SplitLogTreePath(const char* path, char (&buffer)[kTreePathBuffer], TLogTree& tree);

// "DebugWatchMsg": colour bytes, a reserved byte, then the name's offset and
// size and the value's offset and size (sizes with terminators), then both
// strings. The name is cut to kMaxWatchName characters, the value to
// kMaxWatchValue.
constexpr int kWatchHeader = 20;
constexpr int kMaxWatchName = 1023;
constexpr int kMaxWatchValue = 511;
constexpr int kWatchMsgMax = kWatchHeader + kMaxWatchName + 1 + kMaxWatchValue + 1;

// Colour channels are 0..1, each stored as the channel times 255 (clamped).
int BuildDebugWatchMsg(std::uint8_t* out, const char* name, const char* value, float red, float green, float blue);

// Indentation of the loggers' blocks: two spaces per open block, at most
// kMaxIndent characters. A block past the bound, or the end of one on a
// shorter text, leaves the indentation unchanged.
constexpr int kIndentBuffer = 255;
constexpr int kMaxIndent = kIndentBuffer - 1;
void IndentMore(char (&indent)[kIndentBuffer]);
void IndentLess(char (&indent)[kIndentBuffer]);

// The two free-memory figures a log line carries, read from the system at
// most every kFreeMemoryRefreshMs of entry time (a query per line would cost
// more than the line).
constexpr std::uint32_t kFreeMemoryRefreshMs = 250;
void LogFreeMemory(std::uint32_t timeMs, int& first, int& second);

// The length of `text` cut to at most `limit` bytes without splitting a
// UTF-8 sequence.
int CutLength(const char* text, int limit);

} // namespace qor::vyn::dbg
