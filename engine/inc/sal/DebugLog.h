#pragma once
// Logging entry points and the logger interface, and the call-stack
// recorder. Every entry goes to the loggers along their mNext chain: the
// logger added last receives it first and its answer says which logger gets
// it next (null stops it). The debug services add the real loggers (the file
// logger, the log service's logger); the system layer's default logger
// writes nothing and passes everything on.
//
// Main thread only.

#include <cstdint>

namespace qor::vyn::dbg {

// Entry levels.
enum ELogLevel : int {
    eLogApplication = 0,
    eLogSystem = 1,
    eLogError = 2,
    eLogWarning = 3,
    eLogProgress = 4,
    eLogVerbose = 5,
};

// Library categories: the library's number shifted left by 8 bits (the
// lowest 8 bits are free for the caller). Any category of at least
// eLibApplication belongs to the application.
enum ELogLibrary : std::uint32_t {
    eLibUnknown = 0u << 8,
    eLibVyn = 1u << 8,
    eLibSal = 2u << 8,
    eLibDtl = 3u << 8,
    eLibGla = 4u << 8,
    eLibNumeric = 5u << 8,
    eLibPhy = 6u << 8,
    eLibGal = 7u << 8,
    eLibGfx = 8u << 8,
    eLibAnm = 9u << 8,
    eLibRes = 10u << 8,
    eLibGui = 11u << 8,
    eLibCom = 12u << 8,
    eLibSnd = 13u << 8,
    eLibGut = 14u << 8,
    eLibDnl = 15u << 8,
    eLibApplication = 0x10000000u,
};

// The level's text ("UNKNOW" outside the table) and the category's text.
const char* LogLevelToStr(int level);
const char* QorLibToStr(unsigned int library);

class CLogger {
public:
    // One entry. The strings are the caller's and live only for the call.
    struct TEntry {
        std::uint32_t mLibrary = 0;
        std::uint32_t mTime = 0; // milliseconds of the engine's clock
        int mTagLength = 0;      // mText starts with a tag of this length and ": "; 0: no tag
        int mLevel = 0;
        int mValueKind = 0; // 0 none, 1 mValue.mInt, 2 mValue.mReal
        const char* mText = "";
        const char* mFile = "";
        int mLine = 0;
        union {
            int mInt;
            float mReal;
        } mValue = {0};

        // The text after the tag and its two separator characters.
        const char* Message() const;
    };

    CLogger() = default;
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;
    virtual ~CLogger() = default;

    // Each answers the logger that receives the same call next, null to stop
    // it there. The base writes nothing and answers mNext.
    virtual CLogger* AddEntry(const TEntry& entry);
    virtual CLogger* BeginBlock();
    virtual CLogger* EndBlock();
    virtual CLogger* LogTree(const char* title, int value, const char* path);

    // The logger after this one in the chain; set by AddLogger.
    CLogger* mNext = nullptr;
};

// The system layer's default logger (static, never freed).
CLogger* GetDefaultDebugLogger();

// Puts a logger (not owned) at the head of the chain. False for null; an
// added logger stays where it is (true). RemoveLogger unlinks it; nothing
// when it is not in the chain.
[[nodiscard]] bool AddLogger(CLogger* logger);
void RemoveLogger(CLogger* logger);
bool IsLoggerAdded(const CLogger* logger);

// Opens and closes an indentation block on every logger of the chain.
void BeginLogBlock();
void EndLogBlock();

// Logs a formatted entry (cut to 1023 bytes; one trailing line break is
// dropped since every logger ends its own lines). A text that starts with a
// short name and ": " carries that name as its tag, which a file logger's
// mask selects by. The value forms add an integer or a real value.
void DoLog(const char* file, int line, unsigned int library, int level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void DoLogValue(const char* file, int line, unsigned int library, int level, int value, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
void DoLogValue(const char* file, int line, unsigned int library, int level, float value, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// Files a text under a path of names ("a/b/leaf", formatted) with the level as
// its value; loggers that keep trees show it there.
void DoLogTree(const char* file, int line, unsigned int library, int level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Hands a finished entry to the chain; the text must not be null.
void LogEntry(const CLogger::TEntry& entry);

// Prepares the call-stack recording; non-zero on success. Records nothing in
// this configuration. EndCallStack ends it.
int InitCallStack();
void EndCallStack();
bool IsCallStackStarted();

} // namespace qor::vyn::dbg

// Logs from the calling place: QOR_LOG(eLibGui, eLogWarning, "fonts: %s", name).
#define QOR_LOG(library, level, ...)                                                                                   \
    ::qor::vyn::dbg::DoLog(__FILE__, __LINE__, ::qor::vyn::dbg::library, ::qor::vyn::dbg::level, __VA_ARGS__)
