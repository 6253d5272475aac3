// The logger chain, the logging entry points and the call-stack recorder.
#include "sal/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vyn/time/clock.h"

namespace qor::vyn::dbg {

namespace {
// Turns printf-style log calls into entries and hands them along a linked chain of loggers. The
// DoLog and DoLogValue functions gather their arguments and pass them to LogFormatted, which
// builds the text, finds its tag, fills a TEntry and gives it to LogEntry. The walk starts at
// sHead, and the pointer a logger returns picks the next one. With an empty chain a message is
// still formatted but goes nowhere, so AddLogger has to come first, as sal::Init does with the
// default logger.
CLogger sDefaultLogger;
// Loggers are linked through their own mNext and are not owned here, so one must be removed before
// it is destroyed.
CLogger* sHead = nullptr;
bool sCallStackStarted = false;

// Longest name taken as a tag.
constexpr int kMaxTagLength = 31;

// A tag is a short name of letters, digits, spaces, '_', '-' or '.' before ": ".
int FindTag(const char* text)
{
    // The terminator ends the loop, so text[i + 1] is always readable. "net: up" gives 3, while
    // "a:b: c" stops at the first colon and gives 0.
    for (int i = 0; i <= kMaxTagLength && text[i]; ++i) {
        const char c = text[i];
        if (c == ':' && text[i + 1] == ' ') return i;
        const bool nameChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                              c == '_' || c == '-' || c == '.';
        if (!nameChar) break;
    }
    // Zero means no tag; a text that starts with ": " gives it too.
    return 0;
}

// The plain conversions most log lines use (%d %i %u %s %c %%, without
// flags, width or precision), formatted without the C library's general
// machinery. -1 at the first other conversion: the caller formats the whole
// text again with vsnprintf. Otherwise the text's length (cut to size - 1).
int FormatPlain(char* out, std::size_t size, const char* format, va_list args)
{
    std::size_t at = 0;
    // One byte stays reserved for the terminator, so size must be at least 1.
    const std::size_t last = size - 1;
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            if (at < last) out[at++] = *f;
            continue;
        }
        // A lone '%' at the end reads the terminator here and takes the -1 path, so the loop never
        // steps past the format.
        const char c = *++f;
        if (c == 'd' || c == 'i' || c == 'u') {
            // A 32-bit value needs at most 10 digits.
            char digits[12];
            int n = 0;
            unsigned int magnitude;
            if (c == 'u') {
                magnitude = va_arg(args, unsigned int);
            } else {
                const int value = va_arg(args, int);
                if (value < 0 && at < last) out[at++] = '-';
                // Negating as unsigned keeps the lowest int defined, where -value would overflow.
                magnitude = value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
            }
            // Digits come out lowest first and are copied back in reverse: 120 is stored as "021".
            // Testing at the end lets 0 still give one digit.
            do {
                digits[n++] = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude);
            while (n > 0 && at < last) out[at++] = digits[--n];
        } else if (c == 's') {
            const char* text = va_arg(args, const char*);
            for (const char* p = text ? text : "(null)"; *p && at < last; ++p) out[at++] = *p;
        } else if (c == 'c') {
            const char character = static_cast<char>(va_arg(args, int));
            if (at < last) out[at++] = character;
        } else if (c == '%') {
            if (at < last) out[at++] = '%';
        } else {
            return -1;
        }
    }
    out[at] = 0;
    return static_cast<int>(at);
}

void LogFormatted(const char* file, int line, unsigned int library, int level, int kind, int intValue, float realValue,
                  const char* format, va_list args)
{
    char text[1024];
    va_list again;
    // FormatPlain may consume some arguments before it gives up, so the second attempt needs its
    // own untouched list.
    va_copy(again, args);
    int written = FormatPlain(text, sizeof(text), format ? format : "", args);
    if (written < 0) written = std::vsnprintf(text, sizeof(text), format ? format : "", again);
    va_end(again);
    if (written < 0) return;
    // Measured again because vsnprintf returns the uncut length, which can exceed the buffer.
    std::size_t length = std::strlen(text);
    // Removes one line ending, '\n' before '\r', so "up\r\n" becomes "up".
    if (length > 0 && text[length - 1] == '\n') text[--length] = '\0';
    if (length > 0 && text[length - 1] == '\r') text[--length] = '\0';
    CLogger::TEntry entry;
    entry.mLibrary = library;
    entry.mTime = static_cast<std::uint32_t>(time::GetCurrentMili());
    entry.mTagLength = FindTag(text);
    entry.mLevel = level;
    entry.mValueKind = kind;
    // Points into this function's stack buffer: a logger that keeps the text beyond the call must
    // copy it.
    entry.mText = text;
    entry.mFile = file ? file : "";
    entry.mLine = line;
    // For kind 0 no value is set, so mValueKind has to be checked before mValue is read.
    if (kind == 1) entry.mValue.mInt = intValue;
    if (kind == 2) entry.mValue.mReal = realValue;
    LogEntry(entry);
}
} // namespace

// Skips the tag and its ": "; for "net: up" that is 3 + 2 characters, leaving "up".
const char* CLogger::TEntry::Message() const { return mTagLength > 0 ? mText + mTagLength + 2 : mText; }

// The default handlers just pass the walk on; returning null instead ends it.
CLogger* CLogger::AddEntry(const TEntry&) { return mNext; }
CLogger* CLogger::BeginBlock() { return mNext; }
CLogger* CLogger::EndBlock() { return mNext; }
CLogger* CLogger::LogTree(const char*, int, const char*) { return mNext; }

const char* LogLevelToStr(int level)
{
    static const char* const kLevels[] = {"APPLICATION", "SYSTEM", "ERROR", "WARNING", "PROGRESS", "VERBOSE"};
    return level >= 0 && level < 6 ? kLevels[level] : "UNKNOW";
}

const char* QorLibToStr(unsigned int library)
{
    static const char* const kLibs[] = {"unknown", "vyn", "sal", "dtl", "gla", "numeric", "phy", "gal",
                                        "gfx",     "anm", "res", "gui", "com", "snd",     "gut", "dnl"};
    // The low byte does not affect the module name: 0x0312 becomes 3, "dtl".
    const unsigned int shifted = library >> 8;
    if (shifted < 16) return kLibs[shifted];
    if (shifted == 0x1001) return "3rd party: unknown";
    if (shifted == 0x1002) return "3rd party: zlib";
    if (library >= 0x10000000u) return "application";
    return "(no QorLibToStr)";
}

CLogger* GetDefaultDebugLogger() { return &sDefaultLogger; }

bool AddLogger(CLogger* logger)
{
    if (!logger) return false;
    // Linking a logger twice could make the chain a loop: the head would point to itself and a
    // walk would never end.
    if (IsLoggerAdded(logger)) return true;
    // The newest logger goes first and so sees entries before the older ones.
    logger->mNext = sHead;
    sHead = logger;
    return true;
}

void RemoveLogger(CLogger* logger)
{
    // Walking the links rather than the loggers lets the head be removed like any other; an
    // unknown logger changes nothing.
    for (CLogger** link = &sHead; *link; link = &(*link)->mNext) {
        if (*link != logger) continue;
        *link = logger->mNext;
        logger->mNext = nullptr;
        return;
    }
}

bool IsLoggerAdded(const CLogger* logger)
{
    for (const CLogger* l = sHead; l; l = l->mNext)
        if (l == logger) return true;
    return false;
}

void LogEntry(const CLogger::TEntry& entry)
{
    for (CLogger* l = sHead; l;) l = l->AddEntry(entry);
}

void BeginLogBlock()
{
    for (CLogger* l = sHead; l;) l = l->BeginBlock();
}

void EndLogBlock()
{
    for (CLogger* l = sHead; l;) l = l->EndBlock();
}

void DoLog(const char* file, int line, unsigned int library, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormatted(file, line, library, level, 0, 0, 0.0f, format, args);
    va_end(args);
}

void DoLogValue(const char* file, int line, unsigned int library, int level, int value, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormatted(file, line, library, level, 1, value, 0.0f, format, args);
    va_end(args);
}

void DoLogValue(const char* file, int line, unsigned int library, int level, float value, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormatted(file, line, library, level, 2, 0, value, format, args);
    va_end(args);
}

// File, line and library are dropped. The path goes out as formatted, cut to 1023 characters, with
// no tag search or line-ending removal.
void DoLogTree(const char*, int, unsigned int, int level, const char* format, ...)
{
    char path[1024];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(path, sizeof(path), format ? format : "", args);
    va_end(args);
    if (written < 0) return;
    for (CLogger* l = sHead; l;) l = l->LogTree("", level, path);
}

// Only raises the flag and always returns 1, which sal::Init counts as success.
int InitCallStack()
{
    sCallStackStarted = true;
    return 1;
}

void EndCallStack() { sCallStackStarted = false; }

bool IsCallStackStarted() { return sCallStackStarted; }

} // namespace qor::vyn::dbg
